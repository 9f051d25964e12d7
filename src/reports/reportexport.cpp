/*
 * Turns a report description into a file, with the extension of the path picking the format. HTML,
 * plain text and CSV are built as strings straight from the description's rows, and the
 * OpenDocument text is made from the HTML; PDF and images are drawn from the laid-out pages, which
 * are requested through a callback only in those branches. HTML and plain text share one reading
 * order of the bands, while CSV takes its own head and data rows. The string formats and the
 * OpenDocument bytes all end in one whole-file write, and success or an error text comes back in
 * the result.
 */
#include "reports/reportexport.h"

#include "reports/reportrender.h"

#include <QBuffer>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextDocument>
#include <QTextDocumentWriter>

namespace Report {

namespace {

constexpr double ImageDpi = 150.0;

// Zero is a real count and gives an empty list; only a negative value means all cells. A count
// beyond the row's end also gives all of them, since mid() stops there.
QList<Cell> structuredCells(const Row& r) {
    return r.structuredCells < 0 ? r.cells : r.cells.mid(0, r.structuredCells);
}

// Every row the structured formats show, in reading order. The page header stands once after
// the title when paper shows it on the first page; from page 2 it only repeats what is
// already there.
QList<Row> readingOrder(const Description& d) {
    QList<Row> rows = d.reportTitle;
    if (!d.pageHeaderFromPage2)
        rows += d.pageHeader;
    rows += d.beforeData;
    // Repeated values are blanked over the whole band here, because there are no page or column
    // starts at which the full text would have to return.
    rows += shownDataRows(d.data);
    rows += d.summary;
    return rows;
}

QString htmlText(const QString& text) {
    // Escaping comes first; done after the replacements it would turn the inserted break tags into
    // visible text.
    QString s = text.toHtmlEscaped();
    // The pair goes before the single line feed, so that CR LF gives one break and leaves no stray
    // CR.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
    s.replace(u'\n', QStringLiteral("<br>"));
    return s;
}

QString alignOf(const CellStyle& s) {
    if (s.align & Qt::AlignLeft)
        return QStringLiteral("left");
    if (s.align & Qt::AlignRight)
        return QStringLiteral("right");
    return QStringLiteral("center");
}

QString styleOf(const CellStyle& s) {
    QString css = QStringLiteral("text-align:%1;font-size:%2pt").arg(alignOf(s)).arg(s.pointSize);
    if (s.bold)
        css += QStringLiteral(";font-weight:bold");
    if (s.underline)
        css += QStringLiteral(";text-decoration:underline");
    return css;
}

// RFC 4180: a field holding the separator, a quote or a line break is quoted, its quotes
// doubled.
QString csvField(QString text, QChar separator) {
    // With ';' as separator, the text a;b"c becomes "a;b""c", while a,b stays unquoted.
    if (text.contains(separator) || text.contains(u'"') || text.contains(u'\n') ||
        text.contains(u'\r')) {
        text.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        return u'"' + text + u'"';
    }
    return text;
}

bool writeBytes(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only in commit(). The
    // short-circuit order means a failed open or a short write returns without committing, so an
    // existing file at the path keeps its content.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace

Format formatOfPath(const QString& path) {
    // suffix() is the part after the last dot, so report.v2.PDF gives pdf; a name without a dot
    // gives an empty suffix and ends as Unknown.
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == u"pdf")
        return Format::Pdf;
    if (ext == u"html" || ext == u"htm")
        return Format::Html;
    if (ext == u"txt")
        return Format::Text;
    if (ext == u"odt")
        return Format::Odt;
    if (ext == u"csv")
        return Format::Csv;
    if (ext == u"png")
        return Format::Png;
    if (ext == u"jpg" || ext == u"jpeg")
        return Format::Jpeg;
    if (ext == u"bmp")
        return Format::Bmp;
    return Format::Unknown;
}

QString extensionOf(Format format) {
    switch (format) {
    case Format::Pdf:
        return QStringLiteral(".pdf");
    case Format::Html:
        return QStringLiteral(".html");
    case Format::Text:
        return QStringLiteral(".txt");
    case Format::Odt:
        return QStringLiteral(".odt");
    case Format::Csv:
        return QStringLiteral(".csv");
    case Format::Png:
        return QStringLiteral(".png");
    case Format::Jpeg:
        return QStringLiteral(".jpg");
    case Format::Bmp:
        return QStringLiteral(".bmp");
    case Format::Unknown:
        break;
    }
    return {};
}

QString toHtml(const Description& d) {
    QString html = QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
                                  "<title>%1</title>\n<style>\n"
                                  "body{font-family:Arial,sans-serif}\n"
                                  "table{border-collapse:collapse;margin:4px 0}\n"
                                  "th,td{border:1px solid black;padding:2px 4px}\n"
                                  "</style>\n</head>\n<body>\n")
                       .arg(d.title.toHtmlEscaped());
    // Number of the table whose tag is open, 0 for none. Rows numbered 1, 1, 2, 0, 2 give three
    // tables: a new number closes the old one, and so does a loose row.
    int openTable = 0;
    for (const Row& r : readingOrder(d)) {
        if (r.table != openTable && openTable != 0) {
            html += QStringLiteral("</table>\n");
            openTable = 0;
        }
        if (r.table == 0) {
            // A loose row is one paragraph; a signature's blank line stays visible.
            const QList<Cell> cells = structuredCells(r);
            // Also protects cells.first() below, which needs at least one cell.
            if (cells.isEmpty())
                continue;
            QStringList parts;
            for (const Cell& c : cells)
                parts << (c.style.bottomRule && c.text.isEmpty()
                              ? QStringLiteral("____________________")
                              : QStringLiteral("<span style=\"%1\">%2</span>")
                                    .arg(styleOf(c.style), htmlText(c.text)));
            // The paragraph has one alignment, so the first cell's decides for the whole row.
            html += QStringLiteral("<p style=\"text-align:%1\">%2</p>\n")
                        .arg(alignOf(cells.first().style), parts.join(u' '));
            continue;
        }
        if (openTable == 0) {
            html += QStringLiteral("<table>\n");
            openTable = r.table;
        }
        html += QStringLiteral("<tr>");
        for (const Cell& c : structuredCells(r)) {
            const QString tag = c.style.head ? QStringLiteral("th") : QStringLiteral("td");
            // One arg call with all the values replaces the markers in a single pass, so a cell
            // text containing "%1" stays as written; chained calls would substitute into it.
            html += QStringLiteral("<%1 style=\"%2\">%3</%1>")
                        .arg(tag, styleOf(c.style), htmlText(c.text));
        }
        html += QStringLiteral("</tr>\n");
    }
    if (openTable != 0)
        html += QStringLiteral("</table>\n");
    html += QStringLiteral("</body>\n</html>\n");
    return html;
}

QString toPlainText(const Description& d) {
    QString text;
    for (const Row& r : readingOrder(d)) {
        QStringList cells;
        for (const Cell& c : structuredCells(r)) {
            QString t = c.text;
            t.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
            t.replace(u'\n', u' ');
            cells << t;
        }
        // A row without cells still gives an empty line here.
        text += cells.join(u'\t') + u'\n';
    }
    return text;
}

QChar csvSeparator(const Description& d) {
    // With a decimal comma, 12,5 and 3,0 become 12,5;3,0 and need no quotes.
    return d.decimalPoint == u',' ? u';' : u',';
}

QString toCsv(const Description& d) {
    const QChar separator = csvSeparator(d);
    QString csv;
    // The data band is taken as it stands, not through shownDataRows, so repeated values remain in
    // every record and the table can be sorted or filtered.
    for (const QList<Row>* band : {&d.csvHeads, d.csvData.isEmpty() ? &d.data : &d.csvData})
        for (const Row& r : *band) {
            QStringList cells;
            for (const Cell& c : structuredCells(r))
                cells << csvField(c.text, separator);
            csv += cells.join(separator) + QStringLiteral("\r\n");
        }
    return csv;
}

ExportResult exportReport(const Description& d, const std::function<const Layout&()>& layout,
                          const QString& path) {
    ExportResult r;
    switch (formatOfPath(path)) {
    case Format::Pdf:
        r.ok = writePdf(layout(), path, &r.error);
        break;
    case Format::Html:
        r.ok = writeBytes(path, toHtml(d).toUtf8(), &r.error);
        break;
    case Format::Text:
        r.ok = writeBytes(path, toPlainText(d).toUtf8(), &r.error);
        break;
    case Format::Csv:
        // The byte order mark tells spreadsheets the text is UTF-8.
        r.ok = writeBytes(path, QByteArray("\xEF\xBB\xBF") + toCsv(d).toUtf8(), &r.error);
        break;
    case Format::Odt: {
        // The writer closes its device when done, so it writes to memory first.
        QTextDocument doc;
        doc.setHtml(toHtml(d));
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        // The format is named outright because a memory buffer has no file name to derive it from.
        QTextDocumentWriter writer(&buffer, "odf");
        if (!writer.write(&doc)) {
            r.error = QStringLiteral("cannot write the OpenDocument text");
            break;
        }
        r.ok = writeBytes(path, buffer.data(), &r.error);
        break;
    }
    case Format::Png:
    case Format::Jpeg:
    case Format::Bmp:
        // The image writer gets the list of written files to fill itself, so this branch returns
        // before the common ending, which would add the bare path.
        r.ok = writePageImages(layout(), path, ImageDpi, &r.error, &r.written);
        return r;
    case Format::Unknown:
        r.error = QStringLiteral("unknown format: ") + QFileInfo(path).suffix();
        return r;
    }
    // A failure names its file once: the path is put in front unless the error text already starts
    // with it.
    if (r.ok)
        r.written << path;
    else if (!r.error.startsWith(path))
        r.error = path + QStringLiteral(": ") + r.error;
    return r;
}

} // namespace Report
