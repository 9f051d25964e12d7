#pragma once
// The layout step: a description becomes pages of positioned cells. Pure computation apart
// from the text measurer, which tests replace by a fixed-pitch one to check page breaks and
// grown rows by numbers.

#include "reports/reportmodel.h"

#include <QFont>
#include <QRectF>
#include <QSizeF>

namespace Report {

// Room between a cell's frame and its text, in report pixels.
constexpr double CellPaddingX = 2.0;
constexpr double CellPaddingY = 1.0;

class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    // Height in report pixels of `text` set in `style`, wrapped (when the style wraps) to
    // `width`; explicit line breaks always start a new line. An empty text is one line high.
    virtual double height(const QString& text, const CellStyle& style, double width) const = 0;
};

// The real fonts, measured at a fine resolution without hinting, so that the renderers at
// any resolution set the text as it was measured.
class FontMeasurer : public TextMeasurer {
public:
    double height(const QString& text, const CellStyle& style, double width) const override;
};

// The font a style names; its point size is physical, so it scales with the device.
QFont reportFont(const CellStyle& style);

struct PlacedCell {
    QRectF rect; // report pixels from the paper's top left corner
    QString text;
    CellStyle style;
};

struct Page {
    QList<PlacedCell> cells;
    // The texts of the page, for finding (cell texts joined by line breaks).
    bool contains(const QString& needle) const;
};

struct Layout {
    QString title;
    QPageSize pageSize;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    double widthPx = 0, heightPx = 0;
    QList<Page> pages;
};

Layout layoutReport(const Description& d, const TextMeasurer& measurer);
// The same with the real fonts.
Layout layoutReport(const Description& d);

// The data band's rows as read from top to bottom: cells that suppress repeated values are
// left blank where the row before, in the same group, showed the same text.
QList<Row> shownDataRows(const QList<Row>& data);

} // namespace Report
