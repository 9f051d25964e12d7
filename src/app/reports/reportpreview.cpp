/*
 * A modal window that previews one report and lets the user search, print and export it. The
 * constructor lays the description out once, and the page view, the printer and the exports all
 * work from that one layout. The page view owns the current page, counted from 0, while this
 * window and its page box count from 1. Page changes from the buttons, the box or a search go
 * through setCurrentPage(), which moves the view and then brings the box into line.
 */
#include "app/reports/reportpreview.h"

#include "app/common/dialogs.h"
#include "app/reports/pageview.h"
#include "i18n/messages.h"
#include "reports/reportrender.h"

#include <QAction>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Report;

namespace {

// Held in a function so that it is built at first use. It is empty until setTestHook() fills it,
// and run() then takes the hook's path.
std::function<void(ReportPreview&)>& hook() {
    static std::function<void(ReportPreview&)> h;
    return h;
}

QString formatName(Format f) {
    switch (f) {
    case Format::Pdf:
        return QStringLiteral("PDF");
    case Format::Html:
        return QStringLiteral("HTML");
    case Format::Text:
        return Tr(u"Текст", u"Text");
    case Format::Odt:
        return QStringLiteral("OpenDocument");
    case Format::Csv:
        return QStringLiteral("CSV");
    case Format::Png:
        return QStringLiteral("PNG");
    case Format::Jpeg:
        return QStringLiteral("JPEG");
    case Format::Bmp:
        return QStringLiteral("BMP");
    // Yields an empty name. There is no default label, so a compiler can warn when a new format is
    // added without a name.
    case Format::Unknown:
        break;
    }
    return {};
}

} // namespace

ReportPreview::ReportPreview(Description description, QString baseName, QString folder, bool csv,
                             QWidget* parent)
    : QDialog(parent), description_(std::move(description)), baseName_(std::move(baseName)),
      folder_(std::move(folder)), csv_(csv) {
    setWindowTitle(Tr(u"Предварительный просмотр", u"Preview") + QStringLiteral(" - ") +
                   description_.title);
    setModal(true);
    // Must come before the printer setup, the page box range and the view, which all read it. The
    // view keeps only a pointer to this member.
    layout_ = layoutReport(description_);
    printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    preparePrinter(layout_, *printer_);

    auto* bar = new QToolBar(this);
    bar->addAction(Tr(u"Печать", u"Print"), this, [this] { print(); });
    auto* exportButton = new QToolButton(bar);
    exportButton->setText(Tr(u"Экспорт", u"Export"));
    exportButton->setPopupMode(QToolButton::InstantPopup);
    auto* exportMenu = new QMenu(exportButton);
    for (Format f : exportFormats())
        exportMenu->addAction(formatName(f), this, [this, f] { exportAs(f); });
    exportButton->setMenu(exportMenu);
    bar->addWidget(exportButton);
    bar->addSeparator();
    bar->addAction(QStringLiteral("+"), this, [this] { zoomIn(); });
    bar->addAction(QStringLiteral("−"), this, [this] { zoomOut(); });
    bar->addAction(Tr(u"По ширине", u"Fit width"), this, [this] { view_->setFitWidth(); });
    bar->addSeparator();
    // Finding waits for Enter (or F3): a search on every typed letter would jump from page to
    // page on the way to the word. Typing puts the old marks away.
    findBox_ = new QLineEdit(bar);
    findBox_->setObjectName(QStringLiteral("findBox"));
    findBox_->setPlaceholderText(Tr(u"Найти", u"Find"));
    findBox_->setMaximumWidth(180);
    bar->addWidget(findBox_);
    QAction* next =
        bar->addAction(Tr(u"Найти далее", u"Find next"), this, [this] { find(findBox_->text()); });
    next->setShortcut(QKeySequence(Qt::Key_F3));
    QAction* previous = bar->addAction(Tr(u"Найти ранее", u"Find previous"), this,
                                       [this] { find(findBox_->text(), true); });
    previous->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3));
    connect(findBox_, &QLineEdit::returnPressed, this, [this] { find(findBox_->text()); });
    connect(findBox_, &QLineEdit::textChanged, this, [this] { clearFind(); });
    bar->addSeparator();
    bar->addAction(QStringLiteral("|<"), this, [this] { setCurrentPage(1); });
    bar->addAction(QStringLiteral("<"), this, [this] { setCurrentPage(currentPage() - 1); });
    pageBox_ = new QSpinBox(bar);
    // A report without pages still gets the range 1 to 1.
    pageBox_->setRange(1, std::max(1, pageCount()));
    bar->addWidget(pageBox_);
    pageTotal_ = new QLabel(QStringLiteral(" / %1 ").arg(pageCount()), bar);
    bar->addWidget(pageTotal_);
    bar->addAction(QStringLiteral(">"), this, [this] { setCurrentPage(currentPage() + 1); });
    bar->addAction(QStringLiteral(">|"), this, [this] { setCurrentPage(pageCount()); });

    // Only the shown page is drawn, so a long report opens as fast as a short one.
    view_ = new PageView(this);
    view_->setReport(&layout_);
    // Connected only now because the handler reads view_. The setRange() call above already moved
    // the box from 0 to 1, which emits valueChanged.
    connect(pageBox_, &QSpinBox::valueChanged, this, [this](int page) {
        if (page != currentPage())
            setCurrentPage(page);
    });

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(bar);
    box->addWidget(view_, 1);
    resize(1000, 760);
}

ReportPreview::~ReportPreview() = default;

void ReportPreview::setTestHook(std::function<void(ReportPreview&)> h) {
    hook() = std::move(h);
}

// With a hook set, the window is shown without blocking, handed to the hook and closed as soon as
// the hook returns. Otherwise exec() holds the caller until the user closes the window.
void ReportPreview::run(ReportPreview& preview) {
    if (hook()) {
        preview.show();
        hook()(preview);
        preview.close();
        return;
    }
    preview.exec();
}

int ReportPreview::pageCount() const {
    return int(layout_.pages.size());
}

int ReportPreview::currentPage() const {
    return view_->page() + 1;
}

void ReportPreview::setCurrentPage(int page) {
    // Out-of-range requests are pulled back to the nearest page, so "<" on page 1 asks for 0 and
    // stays on page 1.
    view_->setPage(std::clamp(page, 1, std::max(1, pageCount())) - 1);
    updatePageLabel();
}

void ReportPreview::updatePageLabel() {
    // Without the blocker, setting the box would emit valueChanged and call back into the page
    // change.
    const QSignalBlocker block(pageBox_);
    pageBox_->setValue(currentPage());
}

// Looks at each page at most once, wrapping round at the ends, and returns whether a page held the
// text. A repeated search reaches the current page last, so a text found on one page only is found
// there again.
bool ReportPreview::find(const QString& text, bool backwards) {
    const int pages = pageCount();
    if (text.isEmpty() || pages == 0)
        return false;
    // A new text is looked for from the page shown on; the same text again moves on from it.
    const bool again = text == searched_;
    // Must follow the comparison above, because it empties searched_.
    clearFind();
    searched_ = text;
    const int current = currentPage() - 1;
    const int first = again ? current + (backwards ? -1 : 1) : current;
    for (int step = 0; step < pages; ++step) {
        // The second modulo handles negative values: in 5 pages, repeating backwards from index 0
        // starts at -1, which becomes 4, the last page.
        const int index = ((first + (backwards ? -step : step)) % pages + pages) % pages;
        if (layout_.pages[index].contains(text)) {
            highlight_ = text;
            // The page comes first, because changing it scrolls to the top; setHighlight() then
            // scrolls to the marked cell.
            setCurrentPage(index + 1);
            view_->setHighlight(highlight_);
            return true;
        }
    }
    Dialogs::information(Tr(u"Текст не найден: ", u"Text not found: ") + text);
    return false;
}

void ReportPreview::clearFind() {
    // Forgetting the text makes the next search start on the shown page, even if the same word is
    // typed again.
    searched_.clear();
    highlight_.clear();
    view_->setHighlight(highlight_);
}

QList<Format> ReportPreview::exportFormats() const {
    QList<Format> list = {Format::Pdf, Format::Html, Format::Text, Format::Odt};
    if (csv_)
        list << Format::Csv;
    list << Format::Png << Format::Jpeg << Format::Bmp;
    return list;
}

bool ReportPreview::exportTo(const QString& path) {
    // The explicit return type hands over a reference to the finished layout; without it the
    // lambda would return a copy.
    const ExportResult r = exportReport(
        description_, [this]() -> const Layout& { return layout_; }, path);
    if (!r.ok)
        Dialogs::warning(r.error);
    return r.ok;
}

void ReportPreview::exportAs(Format format) {
    const QString ext = extensionOf(format);
    // The extension carries its dot, so PDF gives "PDF (*.pdf)|*.pdf", and mid(1) below passes the
    // bare "pdf".
    const QString filter = QStringLiteral("%1 (*%2)|*%2").arg(formatName(format), ext);
    const QString path = Dialogs::saveFileName(Tr(u"Экспорт", u"Export"), folder_, baseName_ + ext,
                                               filter, ext.mid(1));
    // An empty path means no file was chosen. The result of exportTo() can be ignored, as it has
    // already shown any error.
    if (!path.isEmpty())
        exportTo(path);
}

void ReportPreview::print() {
    QPrintDialog dialog(printer_.get(), this);
    // The upper limit is at least 1, so the range stays valid for a report without pages.
    dialog.setMinMax(1, std::max(1, pageCount()));
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The dialog may change the paper; the report keeps its own.
    preparePrinter(layout_, *printer_);
    printLayout(layout_, *printer_);
}

void ReportPreview::zoomIn() {
    // Starts from the zoom in use, including one set by fit width, and leaves that mode. From 1.0
    // it goes to 1.25, and zoomOut() divides by the same factor to return.
    view_->zoomIn(1.25);
}

void ReportPreview::zoomOut() {
    view_->zoomOut(1.25);
}

double ReportPreview::zoomFactor() const {
    return view_->zoomFactor();
}
