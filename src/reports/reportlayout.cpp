#include "reports/reportlayout.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImage>

#include <algorithm>

namespace Report {

namespace {

// Text is measured at eight times the report resolution: fine enough that the rounding of
// glyph advances at the renderers' resolutions never makes a line longer than measured.
constexpr double MeasureScale = 8.0;

int textFlags(const CellStyle& style) {
    return int(style.align) | (style.wrap ? int(Qt::TextWordWrap) : 0);
}

} // namespace

QFont reportFont(const CellStyle& style) {
    QFont f(style.family);
    f.setPointSizeF(style.pointSize);
    f.setBold(style.bold);
    f.setUnderline(style.underline);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::PreferOutline);
    return f;
}

double FontMeasurer::height(const QString& text, const CellStyle& style, double width) const {
    static const QImage device = [] {
        QImage img(1, 1, QImage::Format_ARGB32);
        const int dpm = int(PixelsPerInch * MeasureScale / 0.0254 + 0.5);
        img.setDotsPerMeterX(dpm);
        img.setDotsPerMeterY(dpm);
        return img;
    }();
    // Reports use a handful of fonts over thousands of cells: their metrics are kept.
    static thread_local QHash<QString, QFontMetricsF> metrics;
    const QString key = QStringLiteral("%1|%2|%3|%4")
                            .arg(style.family)
                            .arg(style.pointSize)
                            .arg(int(style.bold))
                            .arg(int(style.underline));
    auto it = metrics.find(key);
    if (it == metrics.end())
        it = metrics.insert(key, QFontMetricsF(reportFont(style), &device));
    const QFontMetricsF& fm = *it;
    const QString shown = text.isEmpty() ? QStringLiteral(" ") : text;
    const QRectF box(0, 0, std::max(1.0, width) * MeasureScale, 1e7);
    return fm.boundingRect(box, textFlags(style), shown).height() / MeasureScale;
}

Layout layoutReport(const Description& d) {
    return layoutReport(d, FontMeasurer());
}

bool Page::contains(const QString& needle) const {
    if (needle.isEmpty())
        return false;
    for (const PlacedCell& c : cells)
        if (c.text.contains(needle, Qt::CaseInsensitive))
            return true;
    return false;
}

QList<Row> shownDataRows(const QList<Row>& data) {
    QList<Row> rows = data;
    for (qsizetype i = rows.size() - 1; i > 0; --i) {
        const Row& before = data[i - 1];
        Row& row = rows[i];
        if (before.groupKey != row.groupKey)
            continue;
        for (qsizetype c = 0; c < row.cells.size() && c < before.cells.size(); ++c)
            if (row.cells[c].suppressRepeated && row.cells[c].text == before.cells[c].text)
                row.cells[c].text.clear();
    }
    return rows;
}

namespace {

class Paginator {
public:
    Paginator(const Description& d, const TextMeasurer& m) : d_(d), m_(m) {
        left_ = mmToPx(d.marginsMm.left());
        top_ = mmToPx(d.marginsMm.top());
        footerHeight_ = 0;
        for (const Row& r : d.pageFooter)
            footerHeight_ += rowHeight(r);
        bottom_ = d.pageHeightPx() - mmToPx(d.marginsMm.bottom()) - footerHeight_;
        layout_.title = d.title;
        layout_.pageSize = d.pageSize;
        layout_.orientation = d.orientation;
        layout_.widthPx = d.pageWidthPx();
        layout_.heightPx = d.pageHeightPx();
    }

    Layout run() {
        newPage();
        for (qsizetype i = 0; i < d_.beforeData.size(); ++i)
            placeFlowing(d_.beforeData[i], keptHeight(i));
        placeData();
        for (const Row& r : d_.summary)
            placeFlowing(r);
        placeFooters();
        return std::move(layout_);
    }

private:
    double rowHeight(const Row& r) const {
        double h = r.minHeight;
        for (const Cell& c : r.cells) {
            const double textWidth = c.width - 2 * CellPaddingX;
            h = std::max(h, m_.height(c.text, c.style, textWidth) + 2 * CellPaddingY);
        }
        return h;
    }

    void put(const Row& r, double x, double y, double h) {
        Page& page = layout_.pages.last();
        for (const Cell& c : r.cells) {
            page.cells.append(PlacedCell{QRectF(x, y, c.width, h), c.text, c.style});
            x += c.width;
        }
    }

    void newPage() {
        layout_.pages.append(Page());
        y_ = top_;
        // The report title comes before the page header on the first page.
        if (layout_.pages.size() == 1)
            for (const Row& r : d_.reportTitle) {
                const double h = rowHeight(r);
                put(r, left_ + r.x, y_, h);
                y_ += h;
            }
        // The page header waits for the first data row of the page: a page that the data band
        // does not reach (the summary's) shows no empty column heads.
        headerDue_ = !d_.pageHeaderFromPage2 || layout_.pages.size() > 1;
        contentTop_ = y_;
    }

    double headerHeight() const {
        double h = 0;
        for (const Row& r : d_.pageHeader)
            h += rowHeight(r);
        return h;
    }

    void placeHeader() {
        headerDue_ = false;
        for (const Row& r : d_.pageHeader) {
            const double h = rowHeight(r);
            put(r, left_ + r.x, y_, h);
            y_ += h;
        }
    }

    // The room row `index` of the part before the data needs on its page: its own height, and
    // while rows keep with the next, theirs and the first data row's.
    double keptHeight(qsizetype index) const {
        double h = 0;
        qsizetype i = index;
        for (; i < d_.beforeData.size(); ++i) {
            h += rowHeight(d_.beforeData[i]);
            if (!d_.beforeData[i].keepWithNext)
                return h;
        }
        if (!d_.data.isEmpty())
            h += rowHeight(d_.data.first());
        return h;
    }

    // A row that does not fit goes to a new page, unless the page holds nothing yet (a row
    // taller than a page is cut rather than pushed on forever). `needed`: the room the row
    // needs with the rows kept with it.
    void placeFlowing(const Row& r, double needed = -1) {
        const double h = rowHeight(r);
        if (y_ + std::max(h, needed) > bottom_ && y_ > contentTop_)
            newPage();
        put(r, left_ + r.x, y_, h);
        y_ += h;
    }

    void placeData() {
        const int columns = std::max(1, d_.dataColumns);
        int column = 0;
        double columnTop = y_;
        double lowest = y_;
        const Row* before = nullptr; // the row above in the same page column
        // A header from page 2 on: the part before the data brings its own heads to the page
        // where the data begins, wherever that is.
        if (d_.pageHeaderFromPage2)
            headerDue_ = false;
        for (const Row& source : d_.data) {
            const double h = rowHeight(source);
            const double header = headerDue_ ? headerHeight() : 0;
            if (y_ + header + h > bottom_ && y_ > columnTop) {
                if (column + 1 < columns) {
                    ++column;
                } else {
                    newPage();
                    column = 0;
                    columnTop = y_;
                    lowest = y_;
                }
                y_ = columnTop;
                before = nullptr;
            }
            if (headerDue_) {
                placeHeader();
                columnTop = y_;
                lowest = std::max(lowest, y_);
            }
            Row shown = source;
            // A value is suppressed only below its own first row in this page column, so every
            // page and column starts with the full texts.
            if (before && before->groupKey == source.groupKey)
                for (qsizetype c = 0; c < shown.cells.size() && c < before->cells.size(); ++c)
                    if (shown.cells[c].suppressRepeated &&
                        shown.cells[c].text == before->cells[c].text)
                        shown.cells[c].text.clear();
            put(shown, left_ + source.x + column * d_.dataColumnWidth, y_, h);
            y_ += h;
            lowest = std::max(lowest, y_);
            before = &source;
        }
        y_ = lowest;
        contentTop_ = std::min(contentTop_, y_);
    }

    void placeFooters() {
        const int total = int(layout_.pages.size());
        for (int p = 0; p < total; ++p) {
            if (d_.pageFooterFromPage2 && p == 0)
                continue;
            double y = d_.pageHeightPx() - mmToPx(d_.marginsMm.bottom()) - footerHeight_;
            for (const Row& source : d_.pageFooter) {
                Row r = source;
                for (Cell& c : r.cells)
                    c.text = c.text.replace(PageField, QString::number(p + 1))
                                 .replace(TotalPagesField, QString::number(total));
                const double h = rowHeight(r);
                double x = left_ + r.x;
                for (const Cell& c : r.cells) {
                    layout_.pages[p].cells.append(
                        PlacedCell{QRectF(x, y, c.width, h), c.text, c.style});
                    x += c.width;
                }
                y += h;
            }
        }
    }

    const Description& d_;
    const TextMeasurer& m_;
    Layout layout_;
    double left_ = 0, top_ = 0, bottom_ = 0, footerHeight_ = 0;
    double y_ = 0, contentTop_ = 0;
    bool headerDue_ = false;
};

} // namespace

Layout layoutReport(const Description& d, const TextMeasurer& measurer) {
    return Paginator(d, measurer).run();
}

} // namespace Report
