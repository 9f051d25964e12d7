/*
 * Paints positioned cells with QPainter, scaling report pixels to device pixels, and offers that
 * as PDF, page images and printing. Each output function derives its scale from the resolution and
 * hands paintPage the pages; paintPage asks cellFont for a size that keeps long words inside the
 * cell. The file writers return false on failure and store a message through `error`, which must
 * not be null. A printer goes through preparePrinter before printLayout, since cells count from
 * the paper's corner.
 */
#include "reports/reportrender.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace Report {

namespace {

const QColor MarkerColour(255, 235, 90);

// These are the flags the layout step measures with; other flags here would break lines
// differently from the measured text, and the row heights would no longer match.
int textFlags(const CellStyle& style) {
    return int(style.align) | (style.wrap ? int(Qt::TextWordWrap) : 0);
}

// The margins are zero because the cell rectangles already include the report's margins; setting
// them here as well would shift the page twice.
QPageLayout pageLayoutOf(const Layout& layout) {
    return QPageLayout(layout.pageSize, layout.orientation, QMarginsF(0, 0, 0, 0),
                       QPageLayout::Millimeter);
}

} // namespace

QFont cellFont(const CellStyle& style, const QString& text, double width, QPaintDevice* device) {
    QFont font = reportFont(style);
    if (!style.wrap || width <= 0)
        return font;
    static const QRegularExpression space(QStringLiteral("\\s+"));
    const QStringList words = text.split(space, Qt::SkipEmptyParts);
    const auto widest = [&] {
        const QFontMetricsF metrics(font, device);
        double w = 0;
        for (const QString& word : words)
            w = std::max(w, metrics.horizontalAdvance(word));
        return w;
    };
    // Sizes do not scale the width exactly (glyphs snap to whole pixels on a coarse device):
    // shrink, measure again, a few times at most.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const double w = widest();
        if (w <= width || font.pointSizeF() <= 4.0)
            break;
        // A word 120 wide in a box of 100 takes 10 points to 8.33; one 101 wide takes them to 9.5,
        // as 0.95 is the mildest factor. Fonts at 4 points or less have left the loop, so the
        // lower bound cannot enlarge them.
        font.setPointSizeF(std::max(4.0, font.pointSizeF() * std::min(0.95, width / w)));
    }
    return font;
}

void paintPage(QPainter& painter, const Layout& layout, int index, double scale,
               const QString& highlight) {
    if (index < 0 || index >= layout.pages.size())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    QPen pen(Qt::black);
    pen.setWidthF(std::max(1.0, scale * 0.75));
    // A font's points become pixels by the device's resolution, the cells by `scale`. A page
    // drawn at another scale than the device's own (the preview at any zoom but 100 %) gets
    // its fonts sized to match, or the text outgrows its cells and is cut at their edges.
    double fontScale = 1.0;
    // At a scale of 1.5 on a 96 dpi device the factor is 1.5; in the PDF, 12.5 * 96 / 1200 gives 1
    // and the points stay as they are.
    if (const QPaintDevice* device = painter.device(); device && device->logicalDpiY() > 0)
        fontScale = scale * PixelsPerInch / device->logicalDpiY();
    if (std::abs(fontScale - 1.0) < 1e-3)
        fontScale = 1.0;
    for (const PlacedCell& c : layout.pages[index].cells) {
        const QRectF r(c.rect.x() * scale, c.rect.y() * scale, c.rect.width() * scale,
                       c.rect.height() * scale);
        // The marker goes down first, so that the cell's edges and text stay visible on it.
        if (!highlight.isEmpty() && c.text.contains(highlight, Qt::CaseInsensitive))
            painter.fillRect(r, MarkerColour);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        if (c.style.frame) {
            painter.drawLine(r.topLeft(), r.bottomLeft());
            painter.drawLine(r.topRight(), r.bottomRight());
            if (!c.style.openTop)
                painter.drawLine(r.topLeft(), r.topRight());
            if (!c.style.openBottom)
                painter.drawLine(r.bottomLeft(), r.bottomRight());
        }
        if (c.style.bottomRule)
            painter.drawLine(r.bottomLeft(), r.bottomRight());
        // Empty text is skipped after the edges are drawn, so a suppressed repeated value still
        // shows its box.
        if (c.text.isEmpty())
            continue;
        // The layout step took the same padding off the width, and added it to the height, when it
        // measured the row.
        const QRectF textBox = r.adjusted(CellPaddingX * scale, CellPaddingY * scale,
                                          -CellPaddingX * scale, -CellPaddingY * scale);
        CellStyle style = c.style;
        style.pointSize *= fontScale;
        painter.setFont(cellFont(style, c.text, textBox.width(), painter.device()));
        painter.drawText(textBox, textFlags(c.style), c.text);
    }
    painter.restore();
}

bool writePdf(const Layout& layout, const QString& path, QString* error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    {
        // The block ends the painter and destroys the writer before the commit, so the document is
        // complete when the file takes its final name.
        QPdfWriter pdf(&file);
        pdf.setResolution(1200);
        pdf.setTitle(layout.title);
        pdf.setCreator(QStringLiteral("VRK-1.2"));
        pdf.setPageLayout(pageLayoutOf(layout));
        QPainter painter;
        if (!painter.begin(&pdf)) {
            *error = QStringLiteral("cannot start the PDF");
            file.cancelWriting();
            return false;
        }
        const double scale = pdf.resolution() / PixelsPerInch;
        for (int p = 0; p < layout.pages.size(); ++p) {
            if (p > 0)
                pdf.newPage();
            paintPage(painter, layout, p, scale);
        }
        painter.end();
    }
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

QImage pageImage(const Layout& layout, int index, double dpi, const QString& highlight) {
    const double scale = dpi / PixelsPerInch;
    QImage img(QSize(int(layout.widthPx * scale + 0.5), int(layout.heightPx * scale + 0.5)),
               QImage::Format_RGB32);
    const int dpm = int(dpi / 0.0254 + 0.5);
    img.setDotsPerMeterX(dpm);
    img.setDotsPerMeterY(dpm);
    img.fill(Qt::white);
    QPainter painter(&img);
    paintPage(painter, layout, index, scale, highlight);
    return img;
}

bool writePageImages(const Layout& layout, const QString& path, double dpi, QString* error,
                     QStringList* written) {
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    const QString stem = suffix.isEmpty() ? path : path.left(path.size() - suffix.size() - 1);
    const QByteArray format =
        suffix.toLower() == u"jpg" ? QByteArray("JPEG") : suffix.toUpper().toLatin1();
    const int pages = int(layout.pages.size());
    for (int p = 0; p < pages; ++p) {
        const QString name =
            pages == 1 ? path : QStringLiteral("%1-%2.%3").arg(stem).arg(p + 1).arg(suffix);
        QSaveFile file(name);
        // The commit runs only after the file was opened and the image encoded. A failure ends the
        // loop: this page's target is left as it was, while pages committed earlier stay on disk
        // and in `written`.
        if (!file.open(QIODevice::WriteOnly) ||
            !pageImage(layout, p, dpi).save(&file, format.constData()) || !file.commit()) {
            *error = name + QStringLiteral(": ") +
                     (file.errorString().isEmpty() ? QStringLiteral("cannot write the image")
                                                   : file.errorString());
            return false;
        }
        if (written)
            *written << name;
    }
    return true;
}

void preparePrinter(const Layout& layout, QPrinter& printer) {
    // Full page puts the painter's origin at the corner of the paper rather than of the printable
    // area, which is where the cell rectangles start counting.
    printer.setFullPage(true);
    printer.setPageLayout(pageLayoutOf(layout));
    printer.setDocName(layout.title);
}

void printLayout(const Layout& layout, QPrinter& printer, const QString& highlight) {
    QPainter painter;
    if (!painter.begin(&printer))
        return;
    const int pages = int(layout.pages.size());
    int first = 1, last = pages;
    // Page numbers count from 1 here. The range is clipped to the layout: with 10 pages, 8 to 15
    // prints 8 to 10, and an end of 0 means the last page.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = std::max(1, printer.fromPage());
        last = std::min(pages, printer.toPage() > 0 ? printer.toPage() : pages);
    }
    const double scale = printer.resolution() / PixelsPerInch;
    for (int p = first; p <= last; ++p) {
        if (p > first)
            printer.newPage();
        paintPage(painter, layout, p - 1, scale, highlight);
    }
    painter.end();
}

} // namespace Report
