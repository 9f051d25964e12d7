// File → Export measuring points through the main window: the file the user gets, and what the
// status bar says.

#include "support/appfixture.h"

#include "model/measuringpoints.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QTest>

class TestPoints : public QObject {
    Q_OBJECT

private slots:
    void exportsTheOpenProjectsPointsWithAPendingComment() {
        AppFixture f;
        const QString project = f.synthProject("site.vrk12", 60, 4);
        auto w = f.startEnglishAndOpen(project);
        // A comment still being typed goes into the export.
        w->MemoComment->setPlainText("wet \"pit\" <b>");
        // Shows that the comment has not been stored yet. Without this check the test could pass
        // without covering a pending comment.
        QVERIFY(w->TimerWriteComment.isActive());
        const int series = w->CommentEngine.CurrentSeries;
        // Exported points carry the series number and not the index, so the number is looked up
        // here for the comparison further down.
        const uint32_t seriesNo = GetCurSeriesNum(w->archive(), series);

        Dialogs::queueFileName(f.path("out")); // no extension: GeoJSON
        w->AExportPoints->trigger();
        QFile file(f.path("out.geojson"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonDocument json = QJsonDocument::fromJson(file.readAll());
        QCOMPARE(json.object().value("type").toString(), QString("FeatureCollection"));
        const QJsonArray features = json.object().value("features").toArray();
        // Collected after the export, when the pending comment has been stored, so both sides are
        // built from the same comments.
        const auto expected =
            MeasuringPoints::collect(w->archive(), w->document().commentBytes(), LangEnglish);
        QCOMPARE(features.size(), expected.points.size());
        // No series may vanish silently: each is either a feature or counted as lacking
        // coordinates.
        QCOMPARE(int(features.size()) + expected.withoutCoordinates, int(w->archive().SeriesCount));
        QCOMPARE(w->statusText(), QString("Measuring points written: %1, series without "
                                          "coordinates: %2 — %3")
                                      .arg(features.size())
                                      .arg(expected.withoutCoordinates)
                                      .arg(f.path("out.geojson")));
        bool commentFound = false;
        for (const QJsonValue& feature : features) {
            const QJsonObject properties = feature.toObject().value("properties").toObject();
            // The quotes would break the JSON if they were not escaped, so the parsed text must
            // equal what was typed.
            if (properties.value("comment").toString() == "wet \"pit\" <b>")
                commentFound = true;
        }
        // The commented series is exported when it has coordinates.
        const bool hasPoint = std::any_of(expected.points.begin(), expected.points.end(),
                                          [&](const auto& p) { return p.seriesNo == seriesNo; });
        // Works in both directions: the comment must be there if its series has a point and must
        // be absent if it has none.
        QCOMPARE(commentFound, hasPoint);

        Dialogs::queueFileName(f.path("out.kml"));
        w->AExportPoints->trigger();
        QFile kml(f.path("out.kml"));
        QVERIFY(kml.open(QIODevice::ReadOnly));
        QVERIFY(kml.readAll().contains("<kml"));
    }

    // A name without a known extension gets the chosen filter's extension and format; a name
    // with one keeps it and its format, whatever the filter.
    void theChosenFilterDecidesTheFormat_data() {
        QTest::addColumn<QString>("typed");
        // The index of the filter chosen in the dialog: 0 is GeoJSON, 1 is KML.
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("written");
        QTest::addColumn<bool>("kml");
        QTest::newRow("KML filter, no extension") << "out" << 1 << "out.kml" << true;
        QTest::newRow("GeoJSON filter, no extension") << "out" << 0 << "out.geojson" << false;
        QTest::newRow("KML filter, .geojson") << "given.geojson" << 1 << "given.geojson" << false;
        // The extension is matched without regard to case and kept as typed, so capitals still
        // give KML against the GeoJSON filter.
        QTest::newRow("GeoJSON filter, .KML") << "given.KML" << 0 << "given.KML" << true;
        QTest::newRow("KML filter, .json") << "given.json" << 1 << "given.json" << false;
        // An unknown extension counts as part of the name: the filter's one is added after it, not
        // put in its place.
        QTest::newRow("KML filter, unknown extension") << "pts.txt" << 1 << "pts.txt.kml" << true;
    }
    void theChosenFilterDecidesTheFormat() {
        QFETCH(QString, typed);
        QFETCH(int, filter);
        QFETCH(QString, written);
        QFETCH(bool, kml);
        AppFixture f;
        const QString project = f.synthProject("site.vrk12", 30, 4);
        auto w = f.startEnglishAndOpen(project);
        Dialogs::queueFileName(f.path(typed), filter);
        w->AExportPoints->trigger();
        QFile file(f.path(written));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const auto points =
            MeasuringPoints::collect(w->archive(), w->document().commentBytes(), LangEnglish);
        // Without points both formats would be nearly empty, and the comparison below would prove
        // little.
        QVERIFY(!points.points.isEmpty());
        // Compared byte for byte with the converter's own output, so a right name with the wrong
        // format inside fails.
        QCOMPARE(file.readAll(),
                 kml ? MeasuringPoints::toKml(points) : MeasuringPoints::toGeoJson(points));
        // Exactly one file may appear. For "pts.txt" that is "pts.txt.kml", with no "pts.txt" left
        // beside it.
        QCOMPARE(QDir(f.dir.path()).entryList({"out*", "given*", "pts*"}, QDir::Files),
                 QStringList{written});
        QVERIFY(w->statusText().endsWith(f.path(written)));
    }

    // The export opens beside the project file and proposes its name; without a project file,
    // in the folder used last, proposing "points".
    void theDialogStartsBesideTheProject() {
        AppFixture f;
        // The folders have to exist before the project is written into one of them.
        QDir(f.dir.path()).mkpath("site");
        QDir(f.dir.path()).mkpath("elsewhere");
        // The dot inside the name matters: only the last extension may be replaced, giving
        // "Road.2.geojson" and not "Road.geojson".
        const QString project = f.synthProject("site/Road.2.vrk12", 30, 4);
        auto w = f.startEnglishAndOpen(project);
        QCOMPARE(w->projectFileName(), project);
        // Forgets the dialogs logged while opening, so the export's own call is entry 0.
        Dialogs::clearLog();
        Dialogs::queueFileName(QString());
        w->AExportPoints->trigger();
        QCOMPARE(Dialogs::fileDialogCalls().size(), 1);
        QCOMPARE(Dialogs::fileDialogCalls()[0].folder, f.path("site/"));
        QCOMPARE(Dialogs::fileDialogCalls()[0].proposedName, QString("Road.2.geojson"));

        // Takes away only the file name. The records stay loaded, so the export still runs but has
        // no project folder to start from.
        w->document().setFileName(QString());
        w->Settings.writeString("Config", "LastReadPath", f.path("elsewhere/"));
        Dialogs::queueFileName(QString());
        w->AExportPoints->trigger();
        QCOMPARE(Dialogs::fileDialogCalls().size(), 2);
        QCOMPARE(Dialogs::fileDialogCalls()[1].folder, f.path("elsewhere/"));
        QCOMPARE(Dialogs::fileDialogCalls()[1].proposedName, QString("points.geojson"));
        // Both dialogs were cancelled, so the proposed name must not have become a file.
        QVERIFY(!QFile::exists(f.path("site/Road.2.geojson")));
    }

    void anEmptyProjectIsRefused() {
        AppFixture f;
        f.writeSettings({{"Config", "LangId", "Eng"}});
        auto w = f.start();
        Dialogs::clearLog();
        // Without a project the command is disabled; run anyway, it refuses.
        QVERIFY(!w->AExportPoints->isEnabled());
        Dialogs::queueAnswer(Dialogs::Answer::Ok);
        // The handler is called directly because triggering a disabled action does nothing in Qt.
        w->AExportPointsExecute();
        // value() gives an empty string when no message was shown, so the check fails cleanly
        // where last() on an empty list would not.
        QCOMPARE(Dialogs::shownTexts().value(Dialogs::shownTexts().size() - 1),
                 QString("Archive is empty"));
        // The refusal comes before the user is asked for a file name.
        QVERIFY(Dialogs::fileDialogCalls().isEmpty());
    }
};

QTEST_MAIN(TestPoints)
#include "test_points.moc"
