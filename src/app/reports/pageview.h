#pragma once
// A scrolling view of one laid-out report page. Only the shown page is drawn, through the
// painter renderer at the current zoom; the drawing is kept until the page, the zoom, the marked
// text or the screen's scale changes, so scrolling does not lay out text again.

#include "reports/reportlayout.h"

#include <QScrollArea>

class PageView : public QScrollArea {
    Q_OBJECT
public:
    explicit PageView(QWidget* parent = nullptr);

    // The layout is not copied; it must outlive the view (or be replaced first).
    void setReport(const Report::Layout* layout);
    const Report::Layout* report() const { return layout_; }

    int page() const { return page_; } // 0-based
    // Clamped to the layout's pages; the view goes back to the top of the page.
    void setPage(int index);

    // Cells holding the text get the marker; the first of them is scrolled into view.
    void setHighlight(const QString& text);
    QString highlight() const { return highlight_; }

    // 1.0 shows the paper at its real size on the screen.
    double zoomFactor() const { return zoom_; }
    // Leaves the fit-width mode.
    void setZoomFactor(double zoom);
    void zoomIn(double factor);
    void zoomOut(double factor);
    // The page fills the view's width, also after the view is resized.
    void setFitWidth();
    bool fitsWidth() const { return fitWidth_; }

    // Room around the page, in screen pixels.
    static constexpr int Margin = 10;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Canvas;
    friend class Canvas;

    // Screen pixels per report pixel at the current zoom.
    double scale() const;
    QSize pageSize() const;
    void fit();
    void relayout();
    void scrollToHighlight();

    const Report::Layout* layout_ = nullptr;
    Canvas* canvas_ = nullptr;
    int page_ = 0;
    QString highlight_;
    double zoom_ = 1.0;
    bool fitWidth_ = true;
};
