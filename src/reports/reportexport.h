#pragma once
// The structured renderers (HTML, plain text, CSV, OpenDocument text), which write the
// description itself, and the export of a report to a file whose extension picks the format.

#include "reports/reportlayout.h"

#include <QStringList>

#include <functional>

namespace Report {

enum class Format { Pdf, Html, Text, Odt, Csv, Png, Jpeg, Bmp, Unknown };

// By the extension, case-insensitively: .pdf .html/.htm .txt .odt .csv .png .jpg/.jpeg .bmp
Format formatOfPath(const QString& path);
// The extension a save dialog proposes for a format (with the dot).
QString extensionOf(Format format);

// UTF-8 HTML: each framed table a <table>, head cells <th>, others <td>, a line break inside a
// cell as <br>, a suppressed repeated value an empty cell; loose texts as paragraphs.
QString toHtml(const Description& d);
// One line per row, cells separated by tabs (a line break inside a cell becomes a blank).
QString toPlainText(const Description& d);
// The column heads and every data row as RFC 4180 CSV (CR LF line ends; a field holding the
// separator, a quote or a line break quoted, quotes doubled). The fields are separated by ';'
// where the document's numbers carry a decimal comma, so that a spreadsheet keeps each number
// in one cell, and by ',' otherwise.
QString toCsv(const Description& d);
// The field separator toCsv uses for the document.
QChar csvSeparator(const Description& d);

struct ExportResult {
    bool ok = false;
    QString error;
    QStringList written;
};

// Writes the report in the format of `path`. Formats drawn on pages ask `layout` for the laid
// out pages (so a caller that has them already pays nothing twice). Every file is written
// whole or not at all.
ExportResult exportReport(const Description& d, const std::function<const Layout&()>& layout,
                          const QString& path);

} // namespace Report
