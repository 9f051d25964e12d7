// File → Export measuring points through the main window: the file the user gets, and what the
// status bar says.

#include "appfixture.h"

#include "measuringpoints.h"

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
        QVERIFY(w->TimerWriteComment.isActive());
        const int series = w->CommentEngine.CurrentSeries;
        const uint32_t seriesNo = GetCurSeriesNum(w->archive(), series);

        Dialogs::queueFileName(f.path("out")); // no extension: GeoJSON
        w->AExportPoints->trigger();
        QFile file(f.path("out.geojson"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonDocument json = QJsonDocument::fromJson(file.readAll());
        QCOMPARE(json.object().value("type").toString(), QString("FeatureCollection"));
        const QJsonArray features = json.object().value("features").toArray();
        const auto expected =
            MeasuringPoints::collect(w->archive(), w->document().commentBytes(), LangEnglish);
        QCOMPARE(features.size(), expected.points.size());
        QCOMPARE(int(features.size()) + expected.withoutCoordinates, int(w->archive().SeriesCount));
        QCOMPARE(w->statusText(), QString("Measuring points written: %1, series without "
                                          "coordinates: %2 — %3")
                                      .arg(features.size())
                                      .arg(expected.withoutCoordinates)
                                      .arg(f.path("out.geojson")));
        bool commentFound = false;
        for (const QJsonValue& feature : features) {
            const QJsonObject properties = feature.toObject().value("properties").toObject();
            if (properties.value("comment").toString() == "wet \"pit\" <b>")
                commentFound = true;
        }
        // The commented series is exported when it has coordinates.
        const bool hasPoint = std::any_of(expected.points.begin(), expected.points.end(),
                                          [&](const auto& p) { return p.seriesNo == seriesNo; });
        QCOMPARE(commentFound, hasPoint);

        Dialogs::queueFileName(f.path("out.kml"));
        w->AExportPoints->trigger();
        QFile kml(f.path("out.kml"));
        QVERIFY(kml.open(QIODevice::ReadOnly));
        QVERIFY(kml.readAll().contains("<kml"));
    }

    void anEmptyProjectIsRefused() {
        AppFixture f;
        f.writeSettings({{"Config", "LangId", "Eng"}});
        auto w = f.start();
        Dialogs::clearLog();
        Dialogs::queueAnswer(Dialogs::Answer::Ok);
        w->AExportPoints->trigger();
        QCOMPARE(Dialogs::shownTexts().value(Dialogs::shownTexts().size() - 1),
                 QString("Archive is empty"));
        QVERIFY(Dialogs::fileDialogCalls().isEmpty());
    }
};

QTEST_MAIN(TestPoints)
#include "test_points.moc"
