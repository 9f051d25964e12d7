// vrk12-tool points: the measuring points of a project as GeoJSON and KML, run as a user runs
// it.

#include "model/archive.h"
#include "model/projectfile.h"
#include "support/toolrun.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

namespace {

class ToolPoints : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const char* name) { return dir.filePath(name); }

    // A full synthetic project (2047 records, with comments) in which every 7th series has lost
    // its position; returns the series count, and the count of series without one in *skipped.
    int fullProject(const QString& file, int* skipped) {
        // The fixed seed gives every run the same project, so the counts that the test relies on
        // do not vary.
        const ToolRun synth =
            runTool({"synth", "-o", file, "--records", "2047", "--seed", "5", "--comments"});
        EXPECT_EQ(synth.exitCode, 0) << synth.err.toStdString();
        auto a = std::make_unique<Archive>();
        const ProjectReadResult read = readProjectFile(file, *a);
        EXPECT_TRUE(read.ok());
        *skipped = 0;
        // Starts at series 0, so the count is the series number divided by 7, rounded up: 210
        // series would give 30. The latitude changed is that of the series' first record. Odd k
        // get 0.0 and even k 9100.0 (0 and 14 the latter, 7 and 21 the former), and the tool is
        // expected to leave out both kinds.
        for (uint32_t k = 0; k < a->SeriesCount; k += 7, ++*skipped)
            a->Records[a->SeriesStart[k]].Latitude = k % 2 ? 0.0 : 9100.0;
        QString error;
        // The comments that were read go back in with the changed archive; without them the later
        // check that comments reach the output would fail.
        EXPECT_TRUE(writeProjectFile(file, *a, read.comments, &error)) << error.toStdString();
        return int(a->SeriesCount);
    }
};

// A file that cannot be opened gives empty bytes, which the JSON and XML readers then report as a
// parse error.
QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST_F(ToolPoints, FullProjectAsGeoJsonAndKml) {
    const QString project = path("full.vrk12");
    int skipped = 0;
    const int series = fullProject(project, &skipped);
    // Floors on the size, so that the checks below run over many points and a fair number of
    // left-out series.
    ASSERT_GT(series, 200);
    ASSERT_GT(skipped, 20);
    const int points = series - skipped;

    const QString geojson = path("points.geojson");
    const ToolRun r = runTool({"points", project, "-o", geojson, "--lang", "ru"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The whole line is compared, and it is English although the run asks for --lang ru.
    EXPECT_EQ(r.out, QStringLiteral("%1 points written to %2, %3 series without coordinates\n")
                         .arg(points)
                         .arg(geojson)
                         .arg(skipped));
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();

    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(contents(geojson), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    EXPECT_EQ(doc["type"], "FeatureCollection");
    const QJsonArray features = doc["features"].toArray();
    // One feature per series with a position: the series left out must not appear as empty
    // features.
    ASSERT_EQ(features.size(), points);
    int commented = 0, kuNumbers = 0;
    for (const QJsonValue& f : features) {
        const QJsonArray xy = f["geometry"]["coordinates"].toArray();
        // The size is asserted first because the next two checks index into the array.
        ASSERT_EQ(xy.size(), 2);
        // The synthetic project lies near 37.6° E, 55.8° N: longitude first.
        EXPECT_NEAR(xy[0].toDouble(), 37.6, 0.5);
        EXPECT_NEAR(xy[1].toDouble(), 55.8, 0.5);
        const QJsonValue p = f["properties"];
        // Numbers whatever the locale; Ku is null where the table shows "---" (a series whose
        // only drop is left out of the means has a zero Ku).
        EXPECT_TRUE(p["evd"].isDouble() && p["sv"].isDouble());
        EXPECT_TRUE(p["ku"].isDouble() || p["ku"].isNull());
        kuNumbers += p["ku"].isDouble() ? 1 : 0;
        EXPECT_TRUE(p["series"].isDouble() && p["drops"].isDouble());
        commented += p["comment"].toString().isEmpty() ? 0 : 1;
    }
    EXPECT_GT(commented, 0) << "the project's comments reach the file";
    // Null is accepted for single points above, so this makes sure that numbers are the rule and a
    // file full of nulls does not pass.
    EXPECT_GT(kuNumbers, points / 2);

    // An independent reader, where there is one.
    const QString python = QStandardPaths::findExecutable("python3");
    // Without python3 this part is passed over silently and the test goes on with the KML.
    if (!python.isEmpty()) {
        QProcess p;
        // With -c, the argument after the program text is sys.argv[1]. A failed assert ends Python
        // with a non-zero code and a traceback, which the check of the exit code then shows.
        p.start(python, {"-c",
                         "import json,sys\n"
                         "d=json.load(open(sys.argv[1],encoding='utf-8'))\n"
                         "f=d['features']\n"
                         "assert all(-180<=x['geometry']['coordinates'][0]<=180 and "
                         "-90<=x['geometry']['coordinates'][1]<=90 for x in f)\n"
                         "print(d['type'],len(f))",
                         geojson});
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()).trimmed(),
                  QStringLiteral("FeatureCollection %1").arg(points));
    }

    // The upper-case ending checks that the format is chosen whatever the case of the extension.
    const QString kml = path("points.KML");
    const ToolRun k = runTool({"points", project, "-o", kml});
    ASSERT_EQ(k.exitCode, 0) << k.err.toStdString();
    EXPECT_TRUE(k.out.startsWith(QStringLiteral("%1 points written to ").arg(points)));
    QXmlStreamReader reader(contents(kml));
    int placemarks = 0, coordinates = 0;
    // atEnd() also turns true after an XML error, so the loop ends on a broken file as well;
    // hasError() below tells the two apart. name() is the local name without a prefix, so the
    // counting needs no namespace.
    while (!reader.atEnd())
        if (reader.readNext() == QXmlStreamReader::StartElement) {
            placemarks += reader.name() == u"Placemark";
            coordinates += reader.name() == u"coordinates";
        }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    EXPECT_EQ(placemarks, points);
    EXPECT_EQ(coordinates, points);
}

TEST_F(ToolPoints, WrongUseAndFailuresGetOneClearLine) {
    const QString project = path("small.vrk12");
    ASSERT_EQ(runTool({"synth", "-o", project, "--records", "20"}).exitCode, 0);
    // Code 2 is for a command line the tool rejects, 1 for a sound one whose files cannot be read
    // or written.
    const struct {
        QStringList args;
        int exitCode;
        const char* message;
    } cases[] = {
        {{"points", project, "-o", path("p.txt")}, 2, "unknown output format"},
        {{"points", project, "-o", path("p.kmz")}, 2, "unknown output format"},
        {{"points", project}, 2, "needs FILE and -o OUT"},
        {{"points", project, "-o", path("p.kml"), "--lang", "fr"}, 2, "bad value for --lang"},
        {{"points", project, "-o", path("p.kml"), "--frobnicate"}, 2, "unknown option"},
        {{"points", path("missing.vrk12"), "-o", path("p.kml")}, 1, "missing.vrk12"},
        {{"points", project, "-o", path("no/such/folder/p.geojson")}, 1, "cannot write"},
    };
    for (const auto& c : cases) {
        const ToolRun r = runTool(c.args);
        const std::string what = c.args.join(' ').toStdString();
        EXPECT_EQ(r.exitCode, c.exitCode) << what;
        EXPECT_TRUE(r.out.isEmpty()) << what;
        const QString first = r.err.section(u'\n', 0, 0);
        EXPECT_TRUE(first.startsWith("vrk12-tool: ") && first.contains(c.message))
            << what << ": " << r.err.toStdString();
        // Only these failures must consist of a single line. In the cases with code 2 more may
        // follow, so there just the first line is checked.
        if (c.exitCode == 1) {
            EXPECT_EQ(r.err.count(u'\n'), 1) << what << ": " << r.err.toStdString();
        }
    }
    EXPECT_FALSE(QFile::exists(path("p.txt")));
    // Three of the cases name p.kml, among them the one whose project is missing, so nothing may
    // be created before the input has been read.
    EXPECT_FALSE(QFile::exists(path("p.kml")));
}

// With requirements, stored or given, each feature and placemark carries its series' verdict,
// as `vrk12-tool verdict --json` gives it; without any the files hold none.
TEST_F(ToolPoints, VerdictsAsTheVerdictCommandGivesThem) {
    const QString project = path("judged.vrk12");
    ASSERT_EQ(runTool({"synth", "-o", project, "--records", "300", "--seed", "9"}).exitCode, 0);

    // The control: the same project without limits, whose file must not contain the word at all.
    const ToolRun plain = runTool({"points", project, "-o", path("plain.geojson")});
    ASSERT_EQ(plain.exitCode, 0) << plain.err.toStdString();
    EXPECT_FALSE(contents(path("plain.geojson")).contains("verdict"));

    // A comma in a limit whatever the locale, as verdict takes it.
    const QStringList limits{"--evd-min", "60,5", "--sv-max", "4"};
    const ToolRun judged = runTool(QStringList{"verdict", project, "--json"} + limits);
    // The verdict command may end with 0 or 3 here; with either code its JSON is read below.
    ASSERT_TRUE(judged.exitCode == 0 || judged.exitCode == 3) << judged.err.toStdString();
    // Keyed by series number, so the lookup depends neither on the lots nor on the order in which
    // the two commands list the series.
    std::map<int, QString> expected; // series number → verdict
    for (const QJsonValue lot : QJsonDocument::fromJson(judged.out.toUtf8())["lots"].toArray())
        for (const QJsonValue s : lot["series"].toArray())
            expected[s["no"].toInt()] = s["verdict"].toString();

    const ToolRun r = runTool(QStringList{"points", project, "-o", path("v.geojson")} + limits);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonArray features =
        QJsonDocument::fromJson(contents(path("v.geojson")))["features"].toArray();
    ASSERT_FALSE(features.isEmpty());
    std::map<QString, int> words;
    for (const QJsonValue f : features) {
        const int no = f["properties"]["series"].toInt();
        // Checked before the lookup, because operator[] would add an empty verdict for an unknown
        // series, and that would equal a verdict missing from the feature.
        ASSERT_TRUE(expected.count(no)) << no;
        EXPECT_EQ(f["properties"]["verdict"].toString(), expected[no]) << "series " << no;
        ++words[f["properties"]["verdict"].toString()];
    }
    // Both verdicts have to occur, or the comparison above could hold for a project in which the
    // limits separate nothing.
    EXPECT_GT(words["pass"], 0);
    EXPECT_GT(words["fail"], 0);

    const ToolRun k = runTool(QStringList{"points", project, "-o", path("v.kml")} + limits);
    ASSERT_EQ(k.exitCode, 0) << k.err.toStdString();
    QXmlStreamReader reader(contents(path("v.kml")));
    QStringList styles, urls;
    while (!reader.atEnd())
        if (reader.readNext() == QXmlStreamReader::StartElement) {
            if (reader.name() == u"Style")
                styles << reader.attributes().value("id").toString();
            else if (reader.name() == u"styleUrl")
                urls << reader.readElementText();
        }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    // The list is compared in order and in full, so all three styles are expected, each once.
    EXPECT_EQ(styles, (QStringList{"verdict-pass", "verdict-fail", "verdict-none"}));
    // Equal sizes are needed before the loop, which pairs placemark i with feature i and so also
    // demands the same order in both formats. A feature with "pass" needs the address
    // "#verdict-pass".
    ASSERT_EQ(urls.size(), features.size());
    for (qsizetype i = 0; i < urls.size(); ++i)
        EXPECT_EQ(urls[i], "#verdict-" + features[i]["properties"]["verdict"].toString());

    const ToolRun bad = runTool({"points", project, "-o", path("bad.kml"), "--ku-min", "x"});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(bad.err.startsWith("vrk12-tool: bad value for --ku-min: x"))
        << bad.err.toStdString();
    // The bad limit must be noticed before the output file is created.
    EXPECT_FALSE(QFile::exists(path("bad.kml")));
}
