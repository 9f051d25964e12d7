#pragma once
// The modal report preview: pages, zoom, printing through the system's print dialog, finding a
// text and the exports, each proposing the report's base name with its extension.

#include "reports/reportexport.h"
#include "reports/reportlayout.h"

#include <QDialog>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class PageView;
class QPrinter;
class QSpinBox;

// Where a report's export dialogs open, and the name they propose without its extension.
struct ReportExportStart {
    QString folder, baseName;
};

class ReportPreview : public QDialog {
    Q_OBJECT
public:
    // `csv`: the report has a spreadsheet form (the archive report).
    ReportPreview(Report::Description description, QString baseName, QString folder, bool csv,
                  QWidget* parent = nullptr);
    ~ReportPreview() override;

    // Shows the preview modally. Tests set a hook that gets the preview instead, shown but not
    // modal, and closes it when the hook returns.
    static void run(ReportPreview& preview);
    static void setTestHook(std::function<void(ReportPreview&)> hook);

    const Report::Layout& layout() const { return layout_; }
    int pageCount() const;
    int currentPage() const; // 1-based
    void setCurrentPage(int page);
    // The next page holding `text` (wrapping), shown with the text marked: a text not searched
    // for just before is looked for from the current page on, the same text again from the
    // page after it (before it, backwards). False, marks gone and the user told, when no page
    // holds it. Enter and F3 in the window search forwards, Shift+F3 backwards.
    bool find(const QString& text, bool backwards = false);
    QString marked() const { return highlight_; }
    // Writes the report to `path` in the format of its extension; the user is told of a
    // failure.
    bool exportTo(const QString& path);
    // The save dialog for one format, proposing base name + extension.
    void exportAs(Report::Format format);
    void print();
    void zoomIn();
    void zoomOut();
    double zoomFactor() const;
    // The exports the Export button offers.
    QList<Report::Format> exportFormats() const;

private:
    void updatePageLabel();
    // Takes the marks away; the next search starts afresh.
    void clearFind();

    Report::Description description_;
    Report::Layout layout_;
    QString baseName_, folder_;
    bool csv_;
    QString highlight_, searched_;
    std::unique_ptr<QPrinter> printer_;
    PageView* view_ = nullptr;
    QSpinBox* pageBox_ = nullptr;
    QLabel* pageTotal_ = nullptr;
    QLineEdit* findBox_ = nullptr;
};
