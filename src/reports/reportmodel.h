#pragma once
// A report as a description: bands of rows, each row a run of cells laid left to right. Every
// length is in report pixels (96 per inch), so a description reads like the reports it
// replaces; the layout step turns it into positioned cells on pages, and every renderer draws
// or writes those pages (or, for the structured formats, the description itself).

#include <QList>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QSizeF>

#include <QString>
#include <utility>

namespace Report {

constexpr double PixelsPerInch = 96.0;
constexpr double mmToPx(double mm) {
    return mm * PixelsPerInch / 25.4;
}

struct CellStyle {
    QString family = QStringLiteral("Arial");
    double pointSize = 10.0;
    bool bold = false;
    bool underline = false;
    Qt::Alignment align = Qt::AlignCenter;
    bool wrap = true;
    bool frame = true;
    // A line along the cell's bottom edge only (a signature line).
    bool bottomRule = false;
    // Leave out the frame's top or bottom edge, so that a cell reads as one with the cell
    // above or below it (a title standing beside several rows).
    bool openTop = false;
    bool openBottom = false;
    // A column head: <th> in HTML.
    bool head = false;
};

struct Cell {
    Cell(QString text_ = {}, double width_ = 0, CellStyle style_ = {}, bool suppress = false)
        : text(std::move(text_)), width(width_), style(std::move(style_)),
          suppressRepeated(suppress) {}
    QString text;
    double width = 0;
    CellStyle style;
    // The text is left blank where the row before (in the same data band, same group key)
    // showed the same text in this cell.
    bool suppressRepeated = false;
};

struct Row {
    Row(QList<Cell> cells_ = {}, double x_ = 0, double minHeight_ = 0, int table_ = 0,
        QString groupKey_ = {})
        : cells(std::move(cells_)), x(x_), minHeight(minHeight_), table(table_),
          groupKey(std::move(groupKey_)) {}
    QList<Cell> cells;
    double x = 0;         // offset of the first cell from the left margin
    double minHeight = 0; // the row grows beyond this to its tallest cell
    // Rows of one framed table share a table number (> 0); 0: loose text.
    int table = 0;
    // Data rows: repeated values are only suppressed within one group (e.g. one series).
    QString groupKey;
    // The structured renderers (HTML, text, CSV) take only this many cells of the row (all when
    // negative): the protocols' heads repeat once per data column on paper, once in a table.
    int structuredCells = -1;
    // Paper only: the row moves to the next page with the row after it rather than stand last
    // on a page (a table's title and column heads above its data).
    bool keepWithNext = false;
};

// The page footer's text may hold these two fields.
inline const QString PageField = QStringLiteral("[Page#]");
inline const QString TotalPagesField = QStringLiteral("[TotalPages#]");

struct Description {
    QString title; // document title (PDF metadata, HTML <title>)
    QPageSize pageSize = QPageSize(QPageSize::A4);
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QMarginsF marginsMm;

    QList<Row> reportTitle; // once, at the top of page 1
    QList<Row> beforeData;  // once, after the title (title/value tables, column heads)
    // Above the data band on every page that holds data rows (from page 2 when set below); a
    // page without data rows, such as one holding only the summary, has none.
    QList<Row> pageHeader;
    bool pageHeaderFromPage2 = false;
    QList<Row> data;     // the data band
    int dataColumns = 1; // > 1: the data band fills columns of dataColumnWidth, down then across
    double dataColumnWidth = 0;
    QList<Row> summary;    // once, after the data
    QList<Row> pageFooter; // at the bottom of every page, PageField/TotalPagesField filled in
    bool pageFooterFromPage2 = false;
    // Head rows and data rows as a spreadsheet table (CSV); empty when the report has none.
    // The data rows are the data band's unless csvData holds rows of its own.
    QList<Row> csvHeads;
    QList<Row> csvData;
    // The separator the document's numbers carry; the CSV's field separator follows it.
    QChar decimalPoint = u'.';

    double pageWidthPx() const; // the paper in report pixels, in its orientation
    double pageHeightPx() const;
    double printableWidthPx() const; // between the left and right margins
};

inline double Description::pageWidthPx() const {
    const QSizeF mm = pageSize.size(QPageSize::Millimeter);
    return mmToPx(orientation == QPageLayout::Landscape ? mm.height() : mm.width());
}
inline double Description::pageHeightPx() const {
    const QSizeF mm = pageSize.size(QPageSize::Millimeter);
    return mmToPx(orientation == QPageLayout::Landscape ? mm.width() : mm.height());
}
inline double Description::printableWidthPx() const {
    return pageWidthPx() - mmToPx(marginsMm.left() + marginsMm.right());
}

} // namespace Report
