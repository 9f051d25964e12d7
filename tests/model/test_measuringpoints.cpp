/*
 * Checks how a project's series become map points: converting stored positions to decimal degrees,
 * choosing a file format from the extension, writing GeoJSON and KML, and saving the bytes. Most
 * of the tests build an archive in memory, pass it with its comment bytes to collect, and feed the
 * result to toGeoJson and toKml. Both outputs are then parsed back with Qt's own readers through
 * the helpers here and compared with the on-screen series table, with evaluateAcceptance, or with
 * fixed expected text. Tests built on the Points fixture run under a Russian locale, so a number
 * formatted through the locale shows up as a wrong separator.
 */
#include "support/fixtures.h"

#include "i18n/messages.h"
#include "model/acceptance.h"
#include "model/comments.h"
#include "model/measuringpoints.h"
#include "model/model.h"
#include "model/resulttables.h"
#include "model/synth.h"
#include "platform/inifile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>

using namespace MeasuringPoints;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Both the user's locale and the C library's numeric locale with a decimal comma, so that a
// number that goes through either comes out wrong.
class CommaLocales : public ::testing::Test {
protected:
    void SetUp() override {
        // With a null second argument setlocale just reports the current setting. The returned
        // text may be overwritten by the next setlocale call, so it has to be copied into restore_
        // before the locale is changed.
        const char* previous = std::setlocale(LC_ALL, nullptr);
        restore_ = previous ? previous : "C";
        // A fatal failure here makes GoogleTest skip the test body, so no test passes merely
        // because the comma locale was not installed. TearDown still runs, which is why restore_
        // is filled first.
        ASSERT_NE(std::setlocale(LC_ALL, "ru_RU.UTF-8"), nullptr)
            << "ru_RU.UTF-8 is missing: scripts/install-deps generates it";
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    }
    // Both locales belong to the whole process, so later tests would inherit the comma if they
    // were not put back. The C library gets its saved setting again, while Qt's default becomes
    // the C locale whatever it was before.
    void TearDown() override {
        std::setlocale(LC_ALL, restore_.c_str());
        QLocale::setDefault(QLocale::c());
    }

private:
    std::string restore_;
};

// Scales the seventh decimal to the units place and asks whether a whole number is left.
// 37.6186167 gives 376186167 and passes; 55.75553333 gives 557555333.3 and fails. The tolerance
// absorbs the binary error of the product, which for values up to 180 is far smaller than 1e-3.
bool hasAtMostSevenDecimals(double v) {
    const double scaled = v * 1e7;
    return std::fabs(scaled - std::round(scaled)) < 1e-3;
}

// Null stands for a mean that the table shows as "---". A key that is absent gives an undefined
// value, which is neither a number nor null, so it is refused.
bool isNumberOrNull(const QJsonValue& v) {
    return v.isDouble() || v.isNull();
}

// JSON has a single number type, so 3 and 3.0 both pass here, while 3.5 does not, nor does the
// string "3".
bool isWholeNumber(const QJsonValue& v) {
    return v.isDouble() && v.toDouble() == std::floor(v.toDouble());
}

// The structure RFC 7946 asks of a FeatureCollection of Points, and our properties with their
// JSON types.
::testing::AssertionResult validGeoJson(const QByteArray& bytes) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return ::testing::AssertionFailure() << "not JSON: " << error.errorString().toStdString();
    if (!doc.isObject() || doc.object().value("type") != "FeatureCollection")
        return ::testing::AssertionFailure() << "not a FeatureCollection";
    if (!doc.object().value("features").isArray())
        return ::testing::AssertionFailure() << "no features array";
    const QJsonArray features = doc.object().value("features").toArray();
    for (qsizetype i = 0; i < features.size(); ++i) {
        // Starts each message with the index of the offending feature. The caller streams the
        // details onto the returned result and returns that.
        auto fail = [&]() { return ::testing::AssertionFailure() << "feature " << i << ": "; };
        const QJsonObject f = features[i].toObject();
        if (f.value("type") != "Feature")
            return fail() << "type is not Feature";
        const QJsonObject g = f.value("geometry").toObject();
        if (g.value("type") != "Point")
            return fail() << "geometry is not a Point";
        const QJsonArray c = g.value("coordinates").toArray();
        if (c.size() != 2 || !c[0].isDouble() || !c[1].isDouble())
            return fail() << "coordinates are not two numbers";
        // GeoJSON puts longitude before latitude, the reverse of how positions are usually spoken,
        // so the limits 180 and 90 below depend on this order.
        const double lon = c[0].toDouble(), lat = c[1].toDouble();
        // The comparisons are negated as a whole so that a NaN, for which every ordered comparison
        // is false, would be refused too.
        if (!(std::fabs(lon) <= 180) || !(std::fabs(lat) <= 90))
            return fail() << "position out of range: " << lon << ", " << lat;
        if (!hasAtMostSevenDecimals(lon) || !hasAtMostSevenDecimals(lat))
            return fail() << "more than 7 decimals: " << lon << ", " << lat;
        if (!f.value("properties").isObject())
            return fail() << "no properties object";
        const QJsonObject p = f.value("properties").toObject();
        // An absent key reads as undefined, which is not a string, so this loop also proves that
        // the properties are present. An empty comment is still a string and passes.
        for (const char* key : {"date", "time", "soil", "object", "comment"})
            if (!p.value(key).isString())
                return fail() << key << " is not a string";
        for (const char* key : {"series", "drops"})
            if (!isWholeNumber(p.value(key)))
                return fail() << key << " is not a whole number";
        for (const char* key : {"evd", "ku", "sv"})
            if (!isNumberOrNull(p.value(key)))
                return fail() << key << " is neither a number nor null";
    }
    // An empty features array gets here as well: a project without points is a valid document.
    return ::testing::AssertionSuccess();
}

// Does no checking of its own: bytes that are not JSON come back as an empty array, so call
// validGeoJson first.
QJsonArray features(const QByteArray& geoJson) {
    return QJsonDocument::fromJson(geoJson).object().value("features").toArray();
}

// One point as read back from KML. The data map goes from the name attribute of each Data element
// to its value text, and coordinates keeps the raw "longitude,latitude" text so that a test can
// check its form before converting it.
struct Placemark {
    QString name;
    std::map<QString, QString> data;
    QString coordinates;
};

// The placemarks of a KML document, read back with a conforming XML reader.
std::optional<QList<Placemark>> readKml(const QByteArray& kml, QString* error) {
    // Walks the start tags in document order. A Data element carries the name and the value inside
    // it the text, so dataName has to outlive the iteration that read it. Tags that come before
    // the first Placemark are ignored, since there is no entry yet to put them in.
    QList<Placemark> marks;
    QXmlStreamReader r(kml);
    QString dataName;
    bool sawRoot = false;
    while (!r.atEnd()) {
        if (r.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto n = r.name();
        if (n == u"kml") {
            // Elsewhere tags are matched by local name alone, so this is the one place where the
            // KML namespace is verified.
            sawRoot = r.namespaceUri() == u"http://www.opengis.net/kml/2.2";
        } else if (n == u"Placemark") {
            marks.append(Placemark{});
        } else if (n == u"name" && !marks.isEmpty()) {
            // readElementText reads up to the closing tag and raises a parse error if it meets a
            // child element, so markup that was written unescaped in a text surfaces as an error.
            marks.last().name = r.readElementText();
        } else if (n == u"Data" && !marks.isEmpty()) {
            dataName = r.attributes().value("name").toString();
        } else if (n == u"value" && !marks.isEmpty()) {
            marks.last().data[dataName] = r.readElementText();
        } else if (n == u"coordinates" && !marks.isEmpty()) {
            marks.last().coordinates = r.readElementText();
        }
    }
    // atEnd is also true after a parse error, so the loop ends the same way for a complete and a
    // broken document. The error has to be looked at before the marks are trusted, otherwise a
    // truncated list would be returned.
    if (r.hasError() || !sawRoot) {
        *error = r.hasError() ? r.errorString() : QStringLiteral("no kml root in its namespace");
        return std::nullopt;
    }
    return marks;
}

} // namespace

// The stored form packs degrees and minutes into one number, degrees times 100 plus minutes:
// 5545.332 is 55 degrees 45.332 minutes, so 55 + 45.332 / 60 = 55.7555333. An empty degrees means
// that the value must give no position at all.
struct DegreesCase {
    int kind;
    double stored;
    std::optional<double> degrees;
    const char* what;
};

class Degrees : public ::testing::TestWithParam<DegreesCase> {};

TEST_P(Degrees, FromDegreesAndMinutes) {
    const DegreesCase& c = GetParam();
    const auto got = decimalDegrees(c.kind, c.stored);
    // Has to be fatal: the lines below dereference both optionals, which is undefined when one of
    // them is empty.
    ASSERT_EQ(got.has_value(), c.degrees.has_value())
        << c.what << ": " << (got ? *got : 0.0) << " for " << c.stored;
    if (!got)
        return;
    EXPECT_NEAR(*got, *c.degrees, 1e-6) << c.what;
    EXPECT_TRUE(hasAtMostSevenDecimals(*got)) << c.what << ": " << *got;
    // A negative zero compares equal to 0.0 and would pass the check by distance, so the sign bit
    // is examined separately. The stored value -1e-9 exercises this.
    EXPECT_FALSE(std::signbit(*got) && *got == 0) << c.what << ": a negative zero";
}

// The sign covers degrees and minutes together: -7400.6 is -(74 + 0.6 / 60) = -74.01. The range
// applies to the converted value, so 9000.0 is the pole itself and accepted, while 9059.9999 comes
// to about 90.99 and is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, Degrees,
    ::testing::Values(
        DegreesCase{Model::Latitude, 5545.332, 55.7555333, "known latitude"},
        DegreesCase{Model::Longitude, 3737.117, 37.6186167, "known longitude"},
        DegreesCase{Model::Latitude, -3330.0, -33.5, "southern"},
        DegreesCase{Model::Longitude, -7400.6, -74.01, "western"},
        DegreesCase{Model::Latitude, 5559.99, 55.9998333, "minutes 59.99"},
        // The table rounds this to 56°00'00.0"; the point keeps its own position.
        DegreesCase{Model::Latitude, 5559.9999, 55.9999983, "minutes carried in the table"},
        DegreesCase{Model::Longitude, -17959.9999, -179.9999983, "carried to 180 in the table"},
        DegreesCase{Model::Latitude, 9000.0, 90.0, "north pole"},
        DegreesCase{Model::Longitude, 18000.0, 180.0, "antimeridian"},
        DegreesCase{Model::Latitude, 0.0, std::nullopt, "zero"},
        DegreesCase{Model::Longitude, -0.0, std::nullopt, "negative zero"},
        DegreesCase{Model::Latitude, kNaN, std::nullopt, "NaN"},
        DegreesCase{Model::Longitude, kInf, std::nullopt, "infinity"},
        DegreesCase{Model::Latitude, -kInf, std::nullopt, "minus infinity"},
        DegreesCase{Model::Latitude, 9100.0, std::nullopt, "latitude beyond 90"},
        DegreesCase{Model::Latitude, 9059.9999, std::nullopt, "carried beyond 90"},
        DegreesCase{Model::Longitude, 18100.0, std::nullopt, "longitude beyond 180"},
        DegreesCase{Model::Longitude, 1e300, std::nullopt, "huge"},
        // The table still shows 90°00'30.0" here, but no latitude lies beyond the pole.
        DegreesCase{Model::Latitude, 9000.5, std::nullopt, "half a minute past the pole"},
        DegreesCase{Model::Latitude, -1e-9, 0.0, "rounds to zero"}));

// The text after the last dot decides, in any letter case. A dot in a folder name does not count,
// so "dir.kml/A.GEOJSON" is GeoJSON; "p.json.bak" ends in bak and "geojson" has no dot, so neither
// has a format.
TEST(PointFormats, ByExtension) {
    const struct {
        const char* path;
        std::optional<Format> format;
    } cases[] = {
        {"a.geojson", Format::GeoJson}, {"dir.kml/A.GEOJSON", Format::GeoJson},
        {"x.Json", Format::GeoJson},    {"p.kml", Format::Kml},
        {"p.KmL", Format::Kml},         {"p.kmz", std::nullopt},
        {"p.txt", std::nullopt},        {"geojson", std::nullopt},
        {"p.json.bak", std::nullopt},   {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatOf(QString::fromUtf8(c.path)), c.format) << c.path;
}

// Adds nothing to the locale fixture; it gives these tests their suite name.
class Points : public CommaLocales {};

TEST_F(Points, SyntheticProjectMatchesTheSeriesTable) {
    auto a = makeArchive();
    synthesizeArchive(*a, 400, 7);
    const QByteArray comments = synthesizeComments(*a, 7);
    // The test goes on to index series 1, 4 and 9, so the generated project must be large enough
    // for that.
    ASSERT_GT(a->SeriesCount, 20u);
    // Positions the table shows as "---" leave their series out.
    a->Records[a->SeriesStart[1]].Latitude = 0;
    a->Records[a->SeriesStart[4]].Longitude = kNaN;
    // Series 9 is spoiled in both coordinates, at -91 degrees and at zero, yet it must count once:
    // the expected number left out is 3, not 4.
    a->Records[a->SeriesStart[9]].Latitude = -9100.0;
    a->Records[a->SeriesStart[9]].Longitude = 0;

    const Collected c = collect(*a, comments, LangEnglish);
    EXPECT_EQ(c.withoutCoordinates, 3);
    // Each series ends up either as a point or in the count of those left out.
    ASSERT_EQ(c.points.size() + 3, qsizetype(a->SeriesCount));

    const QByteArray json = toGeoJson(c);
    ASSERT_TRUE(validGeoJson(json));
    const QJsonArray f = features(json);
    ASSERT_EQ(f.size(), c.points.size());
    int withComment = 0;
    // Two indexes run side by side: k over all series of the archive, i over the features. i moves
    // on only for series that have a point, so the skip below must list exactly the series spoiled
    // above.
    qsizetype i = 0;
    for (int k = 0; k < int(a->SeriesCount); ++k) {
        if (k == 1 || k == 4 || k == 9)
            continue;
        const GaugeRecord& r = a->Records[a->SeriesStart[k]];
        const Table1Row row = table1Row(*a, k, LangEnglish);
        const QJsonObject p = f[i].toObject().value("properties").toObject();
        const QJsonArray xy = f[i].toObject().value("geometry")["coordinates"].toArray();
        ++i;
        SCOPED_TRACE(k);
        // Exact equality is intended: the coordinate must survive being written as text and parsed
        // again without losing a bit.
        EXPECT_EQ(xy[0].toDouble(), *decimalDegrees(Model::Longitude, r.Longitude));
        EXPECT_EQ(xy[1].toDouble(), *decimalDegrees(Model::Latitude, r.Latitude));
        EXPECT_EQ(QString::number(p["series"].toInteger()), row[0]);
        EXPECT_EQ(p["date"].toString(), row[1]);
        EXPECT_EQ(p["time"].toString(), row[2]);
        // The table writes a decimal comma here; the file has the same rounded number.
        ASSERT_TRUE(row[3].contains(u','));
        // Formats the JSON number with the table's number of decimals and swaps the point for a
        // comma: 40.3 becomes "40.3" and then "40,3". Equality with the cell shows that both were
        // rounded the same way.
        EXPECT_EQ(QString::number(p["evd"].toDouble(), 'f', 1).replace(u'.', u','), row[3]);
        EXPECT_EQ(QString::number(p["ku"].toDouble(), 'f', 2).replace(u'.', u','), row[4]);
        EXPECT_EQ(QString::number(p["sv"].toDouble(), 'f', 3).replace(u'.', u','), row[5]);
        // The table's soil and object cells begin with a space that the exported text does not
        // have.
        EXPECT_EQ(u' ' + p["soil"].toString(), row[8]);
        EXPECT_EQ(u' ' + p["object"].toString(), row[9]);
        EXPECT_EQ(QString::number(p["drops"].toInteger()), row[12]);
        withComment += p["comment"].toString().isEmpty() ? 0 : 1;
    }
    EXPECT_GT(withComment, 0) << "the synthetic comments reach the points";
    // No number is written with the comma of either locale.
    EXPECT_FALSE(QString::fromUtf8(json).contains(QRegularExpression("\\d,\\d")));

    QString error;
    const auto marks = readKml(toKml(c), &error);
    ASSERT_TRUE(marks) << error.toStdString();
    ASSERT_EQ(marks->size(), c.points.size());
    // The features were already matched against the table, so comparing the placemarks with them
    // ties the KML to the table too. This relies on both files listing the points in the same
    // order.
    for (qsizetype m = 0; m < marks->size(); ++m) {
        const QJsonObject p = f[m].toObject().value("properties").toObject();
        const QJsonArray xy = f[m].toObject().value("geometry")["coordinates"].toArray();
        const Placemark& pm = (*marks)[m];
        EXPECT_EQ(pm.name, QString::number(p["series"].toInteger()));
        // A decimal comma in either number would give more than two parts here, so the split also
        // checks the separator.
        const QStringList lonLat = pm.coordinates.split(u',');
        ASSERT_EQ(lonLat.size(), 2) << pm.coordinates.toStdString();
        // The default locale is Russian at this point, so the C locale is named explicitly to read
        // a decimal point.
        EXPECT_EQ(QLocale::c().toDouble(lonLat[0]), xy[0].toDouble());
        EXPECT_EQ(QLocale::c().toDouble(lonLat[1]), xy[1].toDouble());
        EXPECT_EQ(pm.data.at("evd"), QString::number(p["evd"].toDouble(), 'f', 1));
        EXPECT_EQ(pm.data.at("soil"), p["soil"].toString());
        EXPECT_EQ(pm.data.at("comment"), p["comment"].toString());
    }
}

// Collected keeps the means as text with a decimal point, already rounded, and both writers start
// from it. The test therefore checks the text first and then what becomes of it in JSON, where
// "---" turns into null.
TEST_F(Points, MeansRoundAsTheTableRoundsThem) {
    auto a = archiveWithSeries({1, 2, 3});
    for (int k = 0; k < 3; ++k) {
        a->Records[k].Latitude = 5545.332;
        a->Records[k].Longitude = 3737.117;
    }
    a->Records[0].MeanEvd = 40.25f; // a tie in binary too: the table shows 40,3
    // 0.955 has no exact binary value, so which way it rounds is not obvious. The expected text is
    // taken from the table cell below instead of being spelled out.
    a->Records[0].MeanKu = 0.955f;
    a->Records[0].MeanSV = -3.25f; // the table shows the magnitude
    a->Records[1].MeanEvd = std::numeric_limits<float>::quiet_NaN();
    a->Records[1].MeanKu = 0; // "---" in the table
    // Rounding to one decimal carries into a new digit, giving 1000.0, which must be written
    // without a thousands separator.
    a->Records[2].MeanEvd = 999.96f;

    const Collected c = collect(*a, {}, LangRussian);
    ASSERT_EQ(c.points.size(), 3);
    EXPECT_EQ(c.points[0].evd, "40.3");
    EXPECT_EQ(c.points[0].ku, table1Row(*a, 0, LangRussian)[4].replace(u',', u'.'));
    EXPECT_EQ(c.points[0].sv, "3.250");
    EXPECT_EQ(c.points[1].evd, "---");
    EXPECT_EQ(c.points[1].ku, "---");
    EXPECT_EQ(c.points[2].evd, "1000.0");

    const QByteArray json = toGeoJson(c);
    ASSERT_TRUE(validGeoJson(json));
    const QJsonArray f = features(json);
    const QJsonObject p0 = f[0].toObject().value("properties").toObject();
    // Parsing "40.3" gives the same double as the literal, so exact comparison holds. The
    // unrounded mean 40.25 would fail it.
    EXPECT_EQ(p0["evd"].toDouble(), 40.3);
    EXPECT_EQ(p0["sv"].toDouble(), 3.25);
    const QJsonObject p1 = f[1].toObject().value("properties").toObject();
    EXPECT_TRUE(p1["evd"].isNull());
    EXPECT_TRUE(p1["ku"].isNull());
    EXPECT_EQ(f[2].toObject().value("properties")["evd"].toDouble(), 1000.0);
    // The compact form has no spaces or line breaks, so the coordinate pair can be searched for as
    // one string, which fixes both the order and the digits.
    const QByteArray compact = QJsonDocument::fromJson(json).toJson(QJsonDocument::Compact);
    EXPECT_TRUE(compact.contains("\"coordinates\":[37.6186167,55.7555333]")) << compact.data();
}

// The comment gathers what could break a writer: quotes, tags, an ampersand, a closing value tag,
// the CDATA terminator, a Windows line end, a tab and a control character. Line ends come out as a
// single line feed in both formats, but the control character U+0002 survives only in JSON,
// because XML 1.0 cannot represent it.
TEST_F(Points, CommentWithMarkupAndCyrillicSurvivesBothFormats) {
    auto a = archiveWithSeries({5, 6});
    a->Records[0].Latitude = 5545.332;
    a->Records[0].Longitude = 3737.117;
    a->Records[1].Latitude = 5545.332; // no longitude: left out with its comment
    const QString comment =
        QString::fromUtf8("Сказал \"стоп\" <b>& 'x' </value>]]>\r\nвторая строка\t\u0002!");
    const QString expected = QString::fromUtf8("Сказал \"стоп\" <b>& 'x' </value>]]>\n"
                                               "вторая строка\t!");
    IniFile ini(QString(), IniFile::Encoding::Utf16LE);
    ASSERT_TRUE(putComment(*a, ini, 0, comment));
    ASSERT_TRUE(putComment(*a, ini, 1, QStringLiteral("never seen")));

    const Collected c = collect(*a, ini.toBytes(), LangEnglish);
    ASSERT_EQ(c.points.size(), 1);
    EXPECT_EQ(c.withoutCoordinates, 1);

    const QByteArray json = toGeoJson(c);
    ASSERT_TRUE(validGeoJson(json));
    const QString jsonComment =
        features(json)[0].toObject().value("properties").toObject().value("comment").toString();
    // The expected text is the KML one, so U+0002 is put back in front of the exclamation mark to
    // get what JSON holds.
    EXPECT_EQ(jsonComment, QString(expected).insert(expected.indexOf(u'!'), QChar(0x2)));
    // A series without a position must not leave its comment behind in the file, here or in the
    // KML below.
    EXPECT_FALSE(json.contains("never seen"));

    const QByteArray kml = toKml(c);
    QString error;
    const auto marks = readKml(kml, &error);
    ASSERT_TRUE(marks) << error.toStdString() << '\n' << kml.constData();
    ASSERT_EQ(marks->size(), 1);
    EXPECT_EQ((*marks)[0].name, "5");
    EXPECT_EQ((*marks)[0].data.at("comment"), expected);
    EXPECT_EQ((*marks)[0].coordinates, "37.6186167,55.7555333");
    EXPECT_FALSE(kml.contains("never seen"));
}

// With no points both writers must still produce complete documents: a features array that is
// present but empty, and a kml root in its namespace, which readKml insists on.
TEST_F(Points, EmptyProjectGivesEmptyDocuments) {
    auto a = makeArchive();
    const Collected c = collect(*a, {}, LangEnglish);
    EXPECT_TRUE(c.points.isEmpty());
    EXPECT_EQ(c.withoutCoordinates, 0);
    const QByteArray json = toGeoJson(c);
    EXPECT_TRUE(validGeoJson(json));
    EXPECT_TRUE(QJsonDocument::fromJson(json)["features"].isArray());
    QString error;
    const auto marks = readKml(toKml(c), &error);
    ASSERT_TRUE(marks) << error.toStdString();
    EXPECT_TRUE(marks->isEmpty());
}

TEST(PointFiles, WrittenWholeOrNotAtAll) {
    QTemporaryDir dir;
    const QString path = dir.filePath("p.geojson");
    QString error;
    ASSERT_TRUE(writePoints(path, "first", &error)) << error.toStdString();
    // Writes to a path that now exists; the new content has to replace the old.
    ASSERT_TRUE(writePoints(path, "second", &error)) << error.toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "second");

    const QString missing = dir.filePath("no/such/folder/p.kml");
    EXPECT_FALSE(writePoints(missing, "x", &error));
    EXPECT_TRUE(error.startsWith(missing + ": cannot write: ")) << error.toStdString();
    // The prefix ": cannot write: " is 16 characters long, so anything beyond that is the system's
    // reason.
    EXPECT_GT(error.size(), missing.size() + 16) << "the reason is given";
    EXPECT_FALSE(error.contains(u'\n'));
    EXPECT_FALSE(writePoints(dir.path(), "x", &error)) << "a folder is no file";
}

namespace {

// A series with a position, one without, and a comment: the files as they are written
// without requirements.
std::unique_ptr<Archive> smallSurvey(QByteArray* comments) {
    // The two records numbered 3 form one series with two drops, and the record numbered 8 is a
    // series of its own that stays without a position. One placemark is therefore expected, with
    // "drops" equal to 2.
    auto a = archiveWithSeries({3, 3, 8});
    a->Records[0].Latitude = a->Records[1].Latitude = -3330.0;
    a->Records[0].Longitude = a->Records[1].Longitude = 3737.117;
    IniFile ini(QString(), IniFile::Encoding::Utf16LE);
    // The function returns a value, and GoogleTest's ASSERT macros can be used only in functions
    // returning void, so the check is the non-fatal kind.
    EXPECT_TRUE(putComment(*a, ini, 0, QStringLiteral("north edge")));
    *comments = ini.toBytes();
    return a;
}

} // namespace

// The files as they were written before points carried verdicts, byte for byte: without
// requirements, and with a section "Acceptance" that sets no limit, nothing is added.
TEST(PointBytes, WithoutRequirementsTheFilesStayAsTheyWere) {
    // Compared byte for byte, so indentation, key order and the final line break all count.
    // QJsonObject keeps its keys sorted, which is why they are alphabetical here. Numbers lose
    // trailing zeros: the mean shown as 15.0 is written as 15.
    const QByteArray geoJson = R"({
    "features": [
        {
            "geometry": {
                "coordinates": [
                    37.6186167,
                    -33.5
                ],
                "type": "Point"
            },
            "properties": {
                "comment": "north edge",
                "date": "07.03.24",
                "drops": 2,
                "evd": 15,
                "ku": 0.95,
                "object": "---",
                "series": 3,
                "soil": "---",
                "sv": 3,
                "time": "09:05:41"
            },
            "type": "Feature"
        }
    ],
    "type": "FeatureCollection"
}
)";
    // Here the fields stand in the order they are written, not sorted, and the means are text that
    // keeps the table's decimals: 15.0, 0.95 and 3.000.
    const QByteArray kml = R"(<?xml version="1.0" encoding="UTF-8"?>
<kml xmlns="http://www.opengis.net/kml/2.2">
 <Document>
  <Placemark>
   <name>3</name>
   <ExtendedData>
    <Data name="series">
     <value>3</value>
    </Data>
    <Data name="date">
     <value>07.03.24</value>
    </Data>
    <Data name="time">
     <value>09:05:41</value>
    </Data>
    <Data name="evd">
     <value>15.0</value>
    </Data>
    <Data name="ku">
     <value>0.95</value>
    </Data>
    <Data name="sv">
     <value>3.000</value>
    </Data>
    <Data name="soil">
     <value>---</value>
    </Data>
    <Data name="object">
     <value>---</value>
    </Data>
    <Data name="drops">
     <value>2</value>
    </Data>
    <Data name="comment">
     <value>north edge</value>
    </Data>
   </ExtendedData>
   <Point>
    <coordinates>37.6186167,-33.5</coordinates>
   </Point>
  </Placemark>
 </Document>
</kml>
)";
    QByteArray comments;
    auto a = smallSurvey(&comments);
    const Collected plain = collect(*a, comments, LangEnglish);
    EXPECT_FALSE(plain.judged);
    EXPECT_EQ(toGeoJson(plain), geoJson);
    EXPECT_EQ(toKml(plain), kml);

    IniFile ini(QString(), IniFile::Encoding::Utf16LE);
    // Loads the existing comments before the requirements are added. Without them "north edge"
    // would be gone from the output and the comparison would fail for the wrong reason.
    ini.loadFromBytes(comments);
    AcceptanceRequirements onlyRule;
    onlyRule.rule = AcceptanceRequirements::Rule::Quantile;
    onlyRule.lots = AcceptanceRequirements::Lots::Object;
    ASSERT_TRUE(writeRequirements(ini, onlyRule));
    // Makes sure that the section really was stored; otherwise the second half would just repeat
    // the first.
    ASSERT_TRUE(ini.sectionExists(QString::fromUtf16(AcceptanceSection)));
    const Collected ruleOnly = collect(*a, ini.toBytes(), LangEnglish);
    EXPECT_EQ(toGeoJson(ruleOnly), geoJson);
    EXPECT_EQ(toKml(ruleOnly), kml);
}

namespace {

// The KML's declared styles (id → icon colour) and each placemark's style and verdict data.
struct KmlStyles {
    std::map<QString, QString> colours;
    QList<std::pair<QString, QString>> placemarks; // styleUrl, Data "verdict"
};

// Follows the same pattern as readKml: the latest Style id and Data name are remembered until the
// text that belongs to them arrives. Colours seen before any Style are ignored, and of the Data
// values only the verdict is kept.
KmlStyles kmlStyles(const QByteArray& kml) {
    KmlStyles s;
    QXmlStreamReader r(kml);
    QString style, dataName;
    while (!r.atEnd()) {
        if (r.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto n = r.name();
        if (n == u"Style")
            style = r.attributes().value("id").toString();
        else if (n == u"color" && !style.isEmpty())
            s.colours[style] = r.readElementText();
        else if (n == u"Placemark")
            s.placemarks.append(std::pair<QString, QString>());
        else if (n == u"styleUrl" && !s.placemarks.isEmpty())
            s.placemarks.last().first = r.readElementText();
        else if (n == u"Data")
            dataName = r.attributes().value("name").toString();
        else if (n == u"value" && dataName == u"verdict" && !s.placemarks.isEmpty())
            s.placemarks.last().second = r.readElementText();
    }
    // Non-fatal because the function returns a value. After a parse error the caller gets whatever
    // was read up to that point.
    EXPECT_FALSE(r.hasError()) << r.errorString().toStdString();
    return s;
}

} // namespace

// Each point carries the verdict evaluateAcceptance gives its series: stored requirements,
// and requirements a caller passes instead of them.
TEST_F(Points, VerdictsAgreeWithTheAcceptanceOfTheSeries) {
    auto a = makeArchive();
    synthesizeArchive(*a, 400, 11);
    ASSERT_GT(a->SeriesCount, 20u);
    a->Records[a->SeriesStart[2]].Latitude = 0; // no position: no point, no verdict
    a->Records[a->SeriesStart[5]].MeanKu = 0;   // Ku "---": no verdict under KuMin
    IniFile ini(QString(), IniFile::Encoding::Utf16LE);
    ini.loadFromBytes(synthesizeComments(*a, 11));

    // A limit in the middle of the project's values, so that both words occur.
    std::vector<double> evd;
    for (uint32_t k = 0; k < a->SeriesCount; ++k)
        evd.push_back(a->Records[a->SeriesStart[k]].MeanEvd);
    // Puts the middle value where a full sort would have put it, without ordering the rest, which
    // is enough to read a median.
    std::nth_element(evd.begin(), evd.begin() + long(evd.size() / 2), evd.end());
    AcceptanceRequirements stored;
    // Rounds the limit to one decimal, as the table shows this mean: 23.47 becomes 234.7, then
    // 235, then 23.5.
    stored.evdMin = std::round(evd[evd.size() / 2] * 10) / 10;
    stored.kuMin = 0.5;
    ASSERT_TRUE(writeRequirements(ini, stored));
    // Sets just the S/V limit. Series 5, which has no Ku, can then be judged as well, so every
    // point is expected to fail and none is left without a verdict.
    AcceptanceRequirements passed;
    passed.svMax = 0.001; // every S/V breaks it

    for (const auto& [requirements, fromFile] :
         {std::pair{stored, true}, std::pair{passed, false}}) {
        SCOPED_TRACE(fromFile ? "stored" : "passed");
        // Both calls receive the same bytes with the stored requirements in them, so the second
        // shows that requirements passed by the caller take precedence.
        const Collected c = fromFile ? collect(*a, ini.toBytes(), LangRussian)
                                     : collect(*a, ini.toBytes(), LangRussian, passed);
        ASSERT_TRUE(c.judged);
        const AcceptanceResult expected = evaluateAcceptance(*a, requirements, LangRussian);
        const QByteArray json = toGeoJson(c);
        ASSERT_TRUE(validGeoJson(json));
        const QJsonArray f = features(json);
        ASSERT_EQ(f.size() + 1, qsizetype(a->SeriesCount));
        const KmlStyles kml = kmlStyles(toKml(c));
        // KML writes colours as alpha, blue, green, red. "ff0000e0" is therefore an opaque red,
        // not a blue, and "ff00b000" is green.
        EXPECT_EQ(kml.colours, (std::map<QString, QString>{{"verdict-pass", "ff00b000"},
                                                           {"verdict-fail", "ff0000e0"},
                                                           {"verdict-none", "ffa0a0a0"}}));
        ASSERT_EQ(kml.placemarks.size(), f.size());
        std::map<QString, int> words;
        qsizetype i = 0;
        for (int k = 0; k < int(a->SeriesCount); ++k) {
            if (k == 2)
                continue;
            // The expected results are indexed by series, including the one without a position,
            // whereas features and placemarks are indexed by i, which skips it.
            const QString word =
                QString::fromLatin1(verdictWord(expected.series[size_t(k)].verdict));
            const QJsonObject p = f[i].toObject().value("properties").toObject();
            EXPECT_EQ(p["series"].toInteger(), expected.series[size_t(k)].seriesNo);
            EXPECT_EQ(p["verdict"].toString(), word) << "series " << k;
            EXPECT_EQ(kml.placemarks[i].first, QStringLiteral("#verdict-") + word)
                << "series " << k;
            EXPECT_EQ(kml.placemarks[i].second, word) << "series " << k;
            ++words[word];
            ++i;
        }
        if (fromFile) {
            EXPECT_GT(words["pass"], 0);
            EXPECT_GT(words["fail"], 0);
            // Series 5 is the one counted here. Series 2 has no point and so adds nothing to the
            // count.
            EXPECT_EQ(words["none"], 1) << "the series without a Ku";
        } else {
            EXPECT_EQ(words["fail"], f.size()) << "the passed requirements, not the stored ones";
        }
    }
}
