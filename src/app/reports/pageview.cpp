/*
 * Shows one page of a laid-out report as a sheet of paper inside a scroll area. The view holds the
 * state (layout, page index, zoom, marked text), and its inner canvas reads that state back each
 * time it paints. Changes of layout or zoom go through relayout(), which resizes the canvas and
 * drops its kept image. A new page or mark only drops the image, since the paper size stays the
 * same.
 */
#include "app/reports/pageview.h"

#include "reports/reportrender.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

using namespace Report;

namespace {

constexpr double MinZoom = 0.1;
constexpr double MaxZoom = 10.0;
// Above this many device pixels the page is drawn straight into the exposed part of the widget
// instead of into a kept image.
constexpr qint64 CachePixelBudget = 16'000'000;

} // namespace

// The page on its sheet of paper; the area around it shows the view's background.
class PageView::Canvas : public QWidget {
public:
    explicit Canvas(PageView* view) : QWidget(view), view_(view) {}

    // The image check in paintEvent compares only size and screen ratio, so a change of page,
    // marked text or layout must come through here to be seen.
    void invalidate() {
        image_ = QImage();
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        const Layout* layout = view_->layout_;
        if (!layout || layout->pages.isEmpty())
            return;
        const QRect paper(QPoint(Margin, Margin), view_->pageSize());
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::Shadow));
        // With a one-pixel pen drawRect covers one pixel more than the rectangle's width and
        // height, so this frame lies just outside the paper on all four sides.
        painter.drawRect(paper.adjusted(-1, -1, 0, 0));
        const double dpr = devicePixelRatioF();
        const QSize device(int(std::ceil(paper.width() * dpr)),
                           int(std::ceil(paper.height() * dpr)));
        // Widening to 64 bits before multiplying keeps a huge page from overflowing int. A sheet
        // of 4000 by 4000 device pixels is exactly 16,000,000 and is still cached.
        if (qint64(device.width()) * device.height() <= CachePixelBudget) {
            if (image_.isNull() || image_.size() != device || imageRatio_ != dpr) {
                image_ = QImage(device, QImage::Format_RGB32);
                image_.setDevicePixelRatio(dpr);
                image_.fill(Qt::white);
                QPainter p(&image_);
                paintPage(p, *layout, view_->page_, view_->scale(), view_->highlight_);
                imageRatio_ = dpr;
            }
            painter.drawImage(paper.topLeft(), image_);
            return;
        }
        // A very large zoom: only the exposed part, every time.
        image_ = QImage();
        const QRect exposed = event->rect() & paper;
        painter.fillRect(exposed, Qt::white);
        // The clip is set in widget coordinates, so it has to come before the translate that moves
        // the origin to the paper's corner.
        painter.setClipRect(exposed);
        painter.translate(paper.topLeft());
        paintPage(painter, *layout, view_->page_, view_->scale(), view_->highlight_);
    }

private:
    // Kept apart from the parent, because setWidget() moves the canvas under the scroll area's
    // viewport.
    PageView* view_;
    QImage image_;
    double imageRatio_ = 0;
};

PageView::PageView(QWidget* parent) : QScrollArea(parent) {
    setBackgroundRole(QPalette::Dark);
    setAlignment(Qt::AlignCenter);
    setWidgetResizable(false);
    canvas_ = new Canvas(this);
    setWidget(canvas_);
    relayout();
}

void PageView::setReport(const Layout* layout) {
    layout_ = layout;
    page_ = 0;
    relayout();
}

void PageView::setPage(int index) {
    const int pages = layout_ ? int(layout_->pages.size()) : 0;
    // With no pages the upper bound is held at 0, since std::clamp needs its bounds in order.
    const int page = std::clamp(index, 0, std::max(0, pages - 1));
    if (page != page_) {
        page_ = page;
        canvas_->invalidate();
    }
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
}

void PageView::setHighlight(const QString& text) {
    if (text != highlight_) {
        highlight_ = text;
        canvas_->invalidate();
    }
    scrollToHighlight();
}

void PageView::setZoomFactor(double zoom) {
    // Cleared before the early return and before relayout(), which would otherwise compute the
    // zoom again from the width.
    fitWidth_ = false;
    zoom = std::clamp(zoom, MinZoom, MaxZoom);
    if (zoom == zoom_)
        return;
    zoom_ = zoom;
    relayout();
}

void PageView::zoomIn(double factor) {
    setZoomFactor(zoom_ * factor);
}

void PageView::zoomOut(double factor) {
    setZoomFactor(zoom_ / factor);
}

void PageView::setFitWidth() {
    fitWidth_ = true;
    relayout();
}

void PageView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    if (fitWidth_)
        relayout();
}

double PageView::scale() const {
    return zoom_ * logicalDpiX() / PixelsPerInch;
}

QSize PageView::pageSize() const {
    // An empty QSize is -1 by -1, so without a layout relayout() makes the canvas 19 by 19 pixels.
    if (!layout_)
        return {};
    return QSize(int(std::lround(layout_->widthPx * scale())),
                 int(std::lround(layout_->heightPx * scale())));
}

void PageView::fit() {
    if (!layout_ || layout_->widthPx <= 0)
        return;
    // The vertical scroll bar's room is always left, so that its coming and going does not
    // change the fit.
    const int room =
        width() - 2 * frameWidth() - verticalScrollBar()->sizeHint().width() - 2 * Margin - 2;
    // Screen width of the page at zoom 1. With 900 pixels of room and a page 600 wide, the zoom
    // becomes 1.5.
    const double perZoom = layout_->widthPx * logicalDpiX() / PixelsPerInch;
    zoom_ = std::clamp(std::max(1, room) / perZoom, MinZoom, MaxZoom);
}

void PageView::relayout() {
    if (fitWidth_)
        fit();
    const QSize size = pageSize() + QSize(2 * Margin, 2 * Margin);
    if (size != canvas_->size())
        canvas_->setFixedSize(size);
    // Needed even when the size is unchanged, as a new layout may use the same paper.
    canvas_->invalidate();
}

void PageView::scrollToHighlight() {
    if (!layout_ || highlight_.isEmpty() || page_ >= layout_->pages.size())
        return;
    for (const PlacedCell& c : layout_->pages[page_].cells) {
        if (!c.text.contains(highlight_, Qt::CaseInsensitive))
            continue;
        const double s = scale();
        const QPointF centre = c.rect.center() * s + QPointF(Margin, Margin);
        // The margins are half the cell plus the page margin, so the whole cell comes into view:
        // one 200 wide at scale 1.5 asks for 160 pixels on either side of its centre.
        ensureVisible(int(centre.x()), int(centre.y()), int(c.rect.width() * s / 2) + Margin,
                      int(c.rect.height() * s / 2) + Margin);
        return;
    }
}
