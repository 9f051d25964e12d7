/*
 * Turns library rows into CSV text, GeoJSON bytes or a PDF list, and writes files through
 * QSaveFile. toCsv() and toGeoJson() only build their result in memory; writeFile() stores ready
 * bytes, while writePdf() draws straight into its own save file. Both writers replace the target
 * only in commit(), so each earlier return leaves an existing file alone.
 */
#include "app/library/libraryexport.h"

#include "i18n/messages.h"

#include <QFontMetrics>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <algorithm>

namespace LibraryExport {

namespace {

// The quotes inside are doubled before the outer ones are added: the field 5" pipe becomes "5""
// pipe". A field without separator, quote or line break goes out unchanged.
QString csvField(QString text, QChar separator) {
    if (text.contains(separator) || text.contains(u'"') || text.contains(u'\n') ||
        text.contains(u'\r')) {
        text.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        return u'"' + text + u'"';
    }
    return text;
}

QJsonValue number(const std::optional<double>& v) {
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

} // namespace

// Follows the default QLocale: with a decimal comma, 12,5 would fall into two cells if the comma
// were the separator as well.
QChar csvSeparator() {
    return QLocale().decimalPoint() == u',' ? u';' : u',';
}

// The last line ends in CR LF too, and without rows the head line still comes out. Rows are not
// padded to the length of the head, and the encoding is left to the caller.
QString toCsv(const QStringList& header, const QList<QStringList>& rows, QChar separator) {
    QString csv;
    const auto line = [&](const QStringList& fields) {
        QStringList cells;
        cells.reserve(fields.size());
        for (const QString& f : fields)
            cells << csvField(f, separator);
        csv += cells.join(separator) + QStringLiteral("\r\n");
    };
    line(header);
    for (const QStringList& r : rows)
        line(r);
    return csv;
}

QByteArray toGeoJson(const std::vector<Library::SeriesRow>& rows, int language) {
    // Index into the two-language texts of a row: 1 is English, and any other language value takes
    // 0.
    const int lang = language == LangEnglish ? 1 : 0;
    QJsonArray features;
    for (const Library::SeriesRow& r : rows) {
        // Both coordinates are needed for a point. When no row has them, the result is still a
        // valid collection with an empty feature list.
        if (!r.latitude || !r.longitude)
            continue;
        const Table1Row t = Library::table1Texts(r, language);
        QJsonObject properties{
            {QStringLiteral("series"), r.seriesNo},
            {QStringLiteral("date"), t[1]},
            {QStringLiteral("time"), t[2]},
            {QStringLiteral("evd"), number(r.evd)},
            {QStringLiteral("ku"), number(r.ku)},
            {QStringLiteral("sv"), number(r.sv)},
            {QStringLiteral("soil"), r.soil[lang].trimmed()},
            {QStringLiteral("object"), r.object[lang].trimmed()},
            {QStringLiteral("drops"), r.drops},
            {QStringLiteral("comment"), r.comment},
            {QStringLiteral("project"), r.projectPath},
        };
        // A series not judged has no "verdict" key at all, unlike evd, ku and sv, which are always
        // there and may be null.
        if (r.verdict)
            properties.insert(QStringLiteral("verdict"), QLatin1String(verdictWord(*r.verdict)));
        features.append(QJsonObject{
            {QStringLiteral("type"), QStringLiteral("Feature")},
            {QStringLiteral("geometry"),
             QJsonObject{{QStringLiteral("type"), QStringLiteral("Point")},
                         {QStringLiteral("coordinates"), QJsonArray{*r.longitude, *r.latitude}}}},
            {QStringLiteral("properties"), properties},
        });
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("type"), QStringLiteral("FeatureCollection")},
                                     {QStringLiteral("features"), features}})
        .toJson(QJsonDocument::Indented);
}

bool writeFile(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile file(path);
    // The order matters: a short write stops before commit(), and the QSaveFile then drops its
    // temporary file when it is destroyed.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

bool writePdf(const QString& path, const QString& title, const QStringList& header,
              const QList<QStringList>& rows, QString* error, const QList<bool>& rightAligned) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    {
        // The writer and its painter live in this inner block, so that both are gone before the
        // file is committed below.
        QPdfWriter pdf(&file);
        pdf.setTitle(title);
        // Sets the unit of all the sizes below to 1/300 inch. A4 landscape less its margins is 273
        // mm wide, about 3224 units.
        pdf.setResolution(300);
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                      QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter));
        QPainter p;
        if (!p.begin(&pdf)) {
            if (error)
                *error = QStringLiteral("PDF");
            file.cancelWriting();
            return false;
        }
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSizeF(7);
        QFont bold = font;
        bold.setBold(true);
        QFont big = font;
        big.setPointSizeF(11);
        big.setBold(true);
        // Measured as the painter draws on this device.
        p.setFont(bold);
        const QFontMetrics fmBold = p.fontMetrics();
        p.setFont(font);
        const QFontMetrics fm = p.fontMetrics();
        const QRect page = p.viewport();
        const int gap = fm.horizontalAdvance(QStringLiteral("  "));
        const int lineHeight = fm.height() + fm.height() / 4;

        // Widths from the heads and the first rows; the last column (the project) takes the
        // rest of the line.
        const int columns = int(header.size());
        std::vector<int> width(size_t(columns), 0);
        for (int c = 0; c < columns; ++c)
            width[size_t(c)] = fmBold.horizontalAdvance(header[c]);
        // Measuring stops after 500 rows to bound the time for a long list. A wider text further
        // down is cut with an ellipsis by drawLine.
        const int sample = int(std::min<qsizetype>(rows.size(), 500));
        for (int r = 0; r < sample; ++r)
            for (int c = 0; c < columns && c < rows[r].size(); ++c)
                width[size_t(c)] = std::max(width[size_t(c)], fm.horizontalAdvance(rows[r][c]));
        // A little room over the measured text: the PDF engine's widths are not the screen's.
        for (int& w : width)
            w += gap / 2 + fm.averageCharWidth();
        int used = 0;
        for (int c = 0; c + 1 < columns; ++c) {
            // No column but the last may take more than a sixth of the page, about 537 units, so
            // one long text cannot push out the others.
            width[size_t(c)] = std::min(width[size_t(c)], page.width() / 6);
            used += width[size_t(c)] + gap;
        }
        // The project keeps a tenth of the line at least: the widest other column gives way.
        if (const int short_ = page.width() / 10 - (page.width() - used);
            short_ > 0 && columns > 1) {
            const auto widest = std::max_element(width.begin(), width.end() - 1);
            *widest = std::max(*widest / 3, *widest - short_);
            used = 0;
            for (int c = 0; c + 1 < columns; ++c)
                used += width[size_t(c)] + gap;
        }
        if (columns > 0)
            width[size_t(columns - 1)] = std::max(0, page.width() - used);

        // Draws one line of cells at y with the font now set in the painter; m must be the metrics
        // of that same font, or texts are cut at the wrong place. Missing cells stay blank, and
        // columns beyond the end of rightAligned go to the left. The last column loses its
        // beginning when too long, so the end of the project path, with the file name, stays
        // readable.
        const auto drawLine = [&](const QStringList& cells, int y, const QFontMetrics& m) {
            int x = page.left();
            for (int c = 0; c < columns; ++c) {
                const QString text = c < cells.size() ? cells[c] : QString();
                const int w = width[size_t(c)];
                const bool right = c < rightAligned.size() && rightAligned[c];
                p.drawText(
                    QRect(x, y, w - (right ? gap / 2 : 0), lineHeight),
                    (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                    m.elidedText(text, c + 1 == columns ? Qt::ElideLeft : Qt::ElideRight, w));
                x += w + gap;
            }
        };
        // Two lines are kept free at the bottom; the page number is drawn in that space.
        const int footer = lineHeight * 2;
        int pageNo = 0;
        int r = 0;
        // The body runs once even without rows, which gives a page with the title and the heads.
        // The writer begins on its first page, so newPage() is called from the second on.
        do {
            if (pageNo > 0)
                pdf.newPage();
            ++pageNo;
            int y = page.top();
            if (pageNo == 1) {
                p.setFont(big);
                p.drawText(QRect(page.left(), y, page.width(), lineHeight * 2),
                           Qt::AlignLeft | Qt::AlignVCenter, title);
                y += lineHeight * 2;
            }
            p.setFont(bold);
            drawLine(header, y, fmBold);
            y += lineHeight;
            p.drawLine(page.left(), y, page.right(), y);
            p.setFont(font);
            // Each page must take at least one row, or the outer loop would not end; an A4 page
            // with this small font has room for many.
            while (r < rows.size() && y + lineHeight <= page.bottom() - footer) {
                drawLine(rows[r], y, fm);
                y += lineHeight;
                ++r;
            }
            p.drawText(QRect(page.left(), page.bottom() - lineHeight, page.width(), lineHeight),
                       Qt::AlignRight | Qt::AlignVCenter, QString::number(pageNo));
        } while (r < rows.size());
        // Ending the painter writes the rest of the PDF, so it has to come before commit().
        p.end();
    }
    // Write errors during the drawing are not checked there: QSaveFile remembers them, and
    // commit() then fails.
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace LibraryExport
