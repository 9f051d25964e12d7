/*
 * Turns an archive's series into points and serialises them. collect filters and formats the
 * series into a Collected value, which toGeoJson or toKml turns into bytes in memory; writePoints
 * then puts such bytes on disk. Texts and means come from the series table's own row, so the
 * export shows the values the table shows. The functions share no mutable state, and a verdict is
 * present only in points collected with requirements set.
 */
#include "model/measuringpoints.h"

#include "i18n/messages.h"
#include "model/comments.h"
#include "model/model.h"
#include "model/resulttables.h"
#include "platform/inifile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSaveFile>
#include <QXmlStreamWriter>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace MeasuringPoints {

namespace {

// The table's text for a missing value. cForm and decimalDegrees compare against it exactly, so it
// has to match what the table functions return.
const QString None = QStringLiteral("---");

// A table number text ("40,3" in a Russian locale) in its '.' form; "---" stays.
QString cForm(const QString& tableText, int decimals) {
    if (tableText == None)
        return tableText;
    // The separator is dropped whatever character it is and put back by position, so decimals must
    // equal the digits the table prints. "40,3" with 1 becomes "403", then "40.3"; with 2 it would
    // become "4.03". A minus sign survives: "-0,5" gives "-05", then "-0.5".
    QString digits;
    digits.reserve(tableText.size());
    for (QChar c : tableText)
        if (c == u'-' || (c >= u'0' && c <= u'9'))
            digits.append(c);
    if (decimals > 0 && digits.size() > decimals)
        digits.insert(digits.size() - decimals, u'.');
    return digits;
}

// The JSON value of a '.' text: a number, or null for "---".
QJsonValue jsonNumber(const QString& text) {
    const QByteArray bytes = text.toLatin1();
    double value = 0;
    const auto [end, error] =
        std::from_chars(bytes.constData(), bytes.constData() + bytes.size(), value);
    // The whole text must be consumed. "---" fails because no digit follows the first minus, and
    // an empty text fails too. from_chars also accepts "inf" and "nan", which JSON cannot hold,
    // hence the finite test.
    if (error != std::errc() || end != bytes.constData() + bytes.size() || !std::isfinite(value))
        return QJsonValue(QJsonValue::Null);
    return value;
}

QString normalizedLineBreaks(QString text) {
    // Pairs go first: replacing lone CRs beforehand would turn each CR LF into two line feeds.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

// XML 1.0 has no place for most control characters and for unpaired surrogates.
QString xmlText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        // A valid pair is copied whole and the index moves past its second half. A lone half falls
        // through to the range test, where D800 to DFFF is in neither range, and is dropped.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out.append(c);
            out.append(text.at(++i));
            continue;
        }
        const bool allowed = u == 0x9 || u == 0xA || u == 0xD || (u >= 0x20 && u <= 0xD7FF) ||
                             (u >= 0xE000 && u <= 0xFFFD);
        if (allowed)
            out.append(c);
    }
    return out;
}

// Up to 7 decimals, no exponent, no trailing zeros, '.' whatever the locale.
QString coordinateText(double degrees) {
    QString s = QString::number(degrees, 'f', 7);
    // The loop ends at the '.' at the latest, so zeros of the integer part stay: "100.0000000"
    // becomes "100." and then "100".
    while (s.endsWith(u'0'))
        s.chop(1);
    if (s.endsWith(u'.'))
        s.chop(1);
    return s == u"-0" ? QStringLiteral("0") : s;
}

// The KML style of a verdict: "verdict-pass", "verdict-fail", "verdict-none".
QString styleId(SeriesVerdict v) {
    return QStringLiteral("verdict-") + QLatin1String(verdictWord(v));
}

// KML colours are aabbggrr: green for a pass, red for a fail, grey without a verdict.
const char* styleColour(SeriesVerdict v) {
    // Because of the byte order, the last pair is red: "ff0000e0" read as rrggbb would be blue.
    switch (v) {
    case SeriesVerdict::Pass:
        return "ff00b000";
    case SeriesVerdict::Fail:
        return "ff0000e0";
    case SeriesVerdict::None:
        break;
    }
    return "ffa0a0a0";
}

} // namespace

std::optional<double> decimalDegrees(int kind, double stored) {
    // The table's own test of a usable position, so that the export never shows a point the
    // table calls "---" nor leaves out one it shows.
    if (Model::PreparePrintCoord(kind, stored, LangEnglish) == None)
        return std::nullopt;
    // The split works on the magnitude, since floor of a negative value would round away from
    // zero: -55.45 would give -56 degrees. For 5545.3417 it yields 55 degrees and 45.3417 minutes,
    // so 55.755695; the sign is put back afterwards.
    const double magnitude = std::fabs(stored);
    const double degrees = std::floor(magnitude / 100.0);
    const double minutes = magnitude - degrees * 100.0;
    double value = std::round((degrees + minutes / 60.0) * 1e7) / 1e7;
    if (stored < 0)
        value = -value;
    const double limit = kind == Model::Latitude ? 90.0 : 180.0;
    // Minutes count towards the limit: a latitude stored as 9030 is 90.5 degrees and is refused.
    // The negated comparison also refuses NaN.
    if (!(std::fabs(value) <= limit))
        return std::nullopt;
    return value == 0 ? 0.0 : value; // never -0
}

// Parses the comment file just for its requirements; the other overload parses the same bytes
// again for the comments.
Collected collect(const Archive& a, const QByteArray& commentFile, int language) {
    IniFile comments;
    comments.loadFromBytes(commentFile);
    return collect(a, commentFile, language, readRequirements(comments));
}

Collected collect(const Archive& a, const QByteArray& commentFile, int language,
                  const AcceptanceRequirements& requirements) {
    Collected c;
    // With no records the result stays at its defaults, so judged is false even when requirements
    // were passed.
    if (a.RecordCount == 0)
        return c;
    IniFile comments;
    comments.loadFromBytes(commentFile);
    c.judged = requirements.any();
    // Evaluated once for the whole archive, then indexed by series number in the loop. Without
    // requirements the result stays empty and must not be indexed.
    const AcceptanceResult acceptance =
        c.judged ? evaluateAcceptance(a, requirements, language) : AcceptanceResult{};
    // The minimum is taken while still unsigned, so a huge stored count cannot become a negative
    // int.
    const int series = int(std::min<uint32_t>(a.SeriesCount, SeriesStartEntries));
    for (int k = 0; k < series; ++k) {
        const SeriesRange range = seriesRange(a, k);
        if (range.length() <= 0) { // a damaged series index: no record, so no position
            ++c.withoutCoordinates;
            continue;
        }
        // The first record of a series stands for all of it: position, series number and drop
        // count are taken from here.
        const GaugeRecord& r = a.Records[range.first];
        const auto latitude = decimalDegrees(Model::Latitude, r.Latitude);
        const auto longitude = decimalDegrees(Model::Longitude, r.Longitude);
        // One missing coordinate is enough to leave the series out, and it is counted once even if
        // both are missing.
        if (!latitude || !longitude) {
            ++c.withoutCoordinates;
            continue;
        }
        // The column numbers below and the decimals given to cForm depend on table1Row's layout; a
        // change there has to be followed here.
        const Table1Row row = table1Row(a, k, language);
        Point p;
        p.seriesNo = r.SeriesNo;
        p.date = row[1];
        p.time = row[2];
        p.latitude = *latitude;
        p.longitude = *longitude;
        p.evd = cForm(row[3], 1);
        p.ku = cForm(row[4], 2);
        p.sv = cForm(row[5], 3);
        p.soil = row[8].trimmed();
        p.object = row[9].trimmed();
        p.drops = r.DropsInSeries;
        p.comment = normalizedLineBreaks(GetComment(a, comments, k));
        if (c.judged)
            p.verdict = acceptance.series[size_t(k)].verdict;
        c.points.append(p);
    }
    return c;
}

QByteArray toGeoJson(const Collected& c) {
    QJsonArray features;
    for (const Point& p : c.points) {
        const QJsonObject geometry{
            {QStringLiteral("type"), QStringLiteral("Point")},
            {QStringLiteral("coordinates"), QJsonArray{p.longitude, p.latitude}},
        };
        // Means become JSON numbers or null, never the string "---". The series number is widened
        // to qint64 because an int cannot hold the upper half of uint32_t.
        QJsonObject properties{
            {QStringLiteral("series"), qint64(p.seriesNo)},
            {QStringLiteral("date"), p.date},
            {QStringLiteral("time"), p.time},
            {QStringLiteral("evd"), jsonNumber(p.evd)},
            {QStringLiteral("ku"), jsonNumber(p.ku)},
            {QStringLiteral("sv"), jsonNumber(p.sv)},
            {QStringLiteral("soil"), p.soil},
            {QStringLiteral("object"), p.object},
            {QStringLiteral("drops"), p.drops},
            {QStringLiteral("comment"), p.comment},
        };
        if (p.verdict)
            properties.insert(QStringLiteral("verdict"), QLatin1String(verdictWord(*p.verdict)));
        features.append(QJsonObject{
            {QStringLiteral("type"), QStringLiteral("Feature")},
            {QStringLiteral("geometry"), geometry},
            {QStringLiteral("properties"), properties},
        });
    }
    const QJsonObject collection{
        {QStringLiteral("type"), QStringLiteral("FeatureCollection")},
        {QStringLiteral("features"), features},
    };
    return QJsonDocument(collection).toJson(QJsonDocument::Indented);
}

QByteArray toKml(const Collected& c) {
    QByteArray bytes;
    QXmlStreamWriter w(&bytes);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(1);
    w.writeStartDocument();
    // Written before any element is open, so the declaration lands on the next one started, kml.
    w.writeDefaultNamespace(QStringLiteral("http://www.opengis.net/kml/2.2"));
    w.writeStartElement(QStringLiteral("kml"));
    w.writeStartElement(QStringLiteral("Document"));
    // These ids are what the styleUrl of each placemark refers to with a leading '#'; both sides
    // build them with styleId so that they match.
    if (c.judged)
        for (const SeriesVerdict v :
             {SeriesVerdict::Pass, SeriesVerdict::Fail, SeriesVerdict::None}) {
            w.writeStartElement(QStringLiteral("Style"));
            w.writeAttribute(QStringLiteral("id"), styleId(v));
            w.writeStartElement(QStringLiteral("IconStyle"));
            w.writeTextElement(QStringLiteral("color"), QLatin1StringView(styleColour(v)));
            w.writeEndElement(); // IconStyle
            w.writeEndElement(); // Style
        }
    // Values pass through xmlText because the writer escapes markup characters, but a control
    // character in a comment would still make the document malformed.
    auto data = [&](const char* name, const QString& value) {
        w.writeStartElement(QStringLiteral("Data"));
        w.writeAttribute(QStringLiteral("name"), QLatin1StringView(name));
        w.writeTextElement(QStringLiteral("value"), xmlText(value));
        w.writeEndElement();
    };
    for (const Point& p : c.points) {
        const QString series = QString::number(p.seriesNo);
        w.writeStartElement(QStringLiteral("Placemark"));
        w.writeTextElement(QStringLiteral("name"), series);
        // KML wants the style after the name and before the data.
        if (p.verdict)
            w.writeTextElement(QStringLiteral("styleUrl"), u'#' + styleId(*p.verdict));
        w.writeStartElement(QStringLiteral("ExtendedData"));
        data("series", series);
        data("date", p.date);
        data("time", p.time);
        data("evd", p.evd);
        data("ku", p.ku);
        data("sv", p.sv);
        data("soil", p.soil);
        data("object", p.object);
        data("drops", QString::number(p.drops));
        data("comment", p.comment);
        if (p.verdict)
            data("verdict", QLatin1String(verdictWord(*p.verdict)));
        w.writeEndElement(); // ExtendedData
        w.writeStartElement(QStringLiteral("Point"));
        // Longitude comes first, with no blank after the comma, since KML uses white space to
        // separate coordinate tuples.
        w.writeTextElement(QStringLiteral("coordinates"),
                           coordinateText(p.longitude) + u',' + coordinateText(p.latitude));
        w.writeEndElement(); // Point
        w.writeEndElement(); // Placemark
    }
    // Also closes the Document and kml elements, which are still open here.
    w.writeEndDocument();
    return bytes;
}

// Only the end of the path counts, so "a.kml.json" is GeoJson.
std::optional<Format> formatOf(const QString& path) {
    if (path.endsWith(QLatin1StringView(".geojson"), Qt::CaseInsensitive) ||
        path.endsWith(QLatin1StringView(".json"), Qt::CaseInsensitive))
        return Format::GeoJson;
    if (path.endsWith(QLatin1StringView(".kml"), Qt::CaseInsensitive))
        return Format::Kml;
    return std::nullopt;
}

// A known extension wins over the filter: "a.json" with the KML filter is still GeoJSON. Otherwise
// the extension is appended, not swapped: "site.v2" becomes "site.v2.kml".
SaveTarget saveTarget(const QString& chosenPath, Format chosenFilter) {
    if (const auto known = formatOf(chosenPath))
        return {chosenPath, *known};
    return {chosenPath +
                (chosenFilter == Format::Kml ? QStringLiteral(".kml") : QStringLiteral(".geojson")),
            chosenFilter};
}

bool writePoints(const QString& path, const QByteArray& bytes, QString* error) {
    // QSaveFile collects the data in a temporary file and replaces the target only in commit;
    // leaving this function earlier discards it. The caller may pass a null error pointer.
    QSaveFile file(path);
    auto failed = [&](const QString& reason) {
        if (error)
            *error = path + QStringLiteral(": cannot write: ") + reason;
        return false;
    };
    if (!file.open(QIODevice::WriteOnly))
        return failed(file.errorString());
    if (file.write(bytes) != bytes.size()) {
        // The reason is read before cancelWriting, which sets an error of its own.
        const QString reason = file.errorString();
        file.cancelWriting();
        return failed(reason);
    }
    // Data still buffered is flushed here, so a full disk may show up only now, after write
    // reported success.
    if (!file.commit())
        return failed(file.errorString());
    return true;
}

} // namespace MeasuringPoints
