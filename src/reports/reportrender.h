#pragma once
// The painter renderer: laid-out pages drawn onto any paint device. The preview, the printer,
// the PDF and the page images all go through paintPage.

#include "reports/reportlayout.h"

#include <QFont>
#include <QImage>
#include <QStringList>

class QPaintDevice;
class QPainter;
class QPrinter;

namespace Report {

// Draws page `index` with the painter's origin at the paper's top left corner; `scale` is
// device pixels per report pixel. Cells holding `highlight` get a marker background.
void paintPage(QPainter& painter, const Layout& layout, int index, double scale,
               const QString& highlight = {});

// The font a cell's text is drawn in on `device`: the style's, made smaller when one word of
// a wrapping cell is wider than `width` (the text box, in device pixels), since wrapping breaks
// between words only and the word would be cut at the frame.
QFont cellFont(const CellStyle& style, const QString& text, double width, QPaintDevice* device);

// A PDF with selectable text and embedded fonts, written whole or not at all.
bool writePdf(const Layout& layout, const QString& path, QString* error);

// One page as an image of `dpi` dots per inch, white paper.
QImage pageImage(const Layout& layout, int index, double dpi, const QString& highlight = {});

// Page images in the format of the path's extension. With more than one page, page N goes to
// the path with "-N" before the extension. The names written are returned in `written`.
bool writePageImages(const Layout& layout, const QString& path, double dpi, QString* error,
                     QStringList* written = nullptr);

// The printer gets the report's paper and orientation and prints its page range (all pages
// when none is set).
void printLayout(const Layout& layout, QPrinter& printer, const QString& highlight = {});

// The printer (or preview) set up for the layout's paper: full page, no margins of its own.
void preparePrinter(const Layout& layout, QPrinter& printer);

} // namespace Report
