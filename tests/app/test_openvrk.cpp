// The Open action handing a smartphone project to the converter and opening its result.

#include "support/appfixture.h"

#include "app/mainwindow/resultgrids.h"
#include "support/vrkgenerator.h"

#include <QFile>
#include <QProgressBar>
#include <QTest>

class TestOpenVrk : public QObject {
    Q_OBJECT

private slots:
    void init() { Dialogs::clearLog(); }

    // The fixture is declared before the window, so the window is destroyed first, while the
    // fixture it was started from still exists.
    void smartphoneProjectIsConvertedAndOpened() {
        AppFixture f;
        f.writeSettings({{"Config", "LangId", "Eng"}});
        const QString vrk = f.path("site.vrk");
        // 3 series of 4 impacts each, hence the 12 records and 3 series expected below.
        QVERIFY(writeVrk(vrk, vrkGrid(3, 4)));
        auto w = f.start();
        // The name has to be queued before the trigger, because the action asks for it while it
        // runs.
        Dialogs::queueFileName(vrk);
        w->AOpen->trigger();
        // The open project is the converted file beside the source, not the .vrk that was picked.
        QCOMPARE(w->projectFileName(), f.path("site.vrk12"));
        QVERIFY(QFile::exists(f.path("site.vrk12")));
        QCOMPARE(w->archive().RecordCount, 12u);
        QCOMPARE(w->archive().SeriesCount, 3u);
        QCOMPARE(static_cast<Table1Model*>(w->StringGrid1->model())->dataRowCount(), 3);
        QVERIFY(w->statusText().startsWith("File readed \"site.vrk\"(Series: 3, impacts: 12)"));
        QVERIFY(!w->ProgressBar1->isVisible());
        // The converter's working folder must be gone once the project is open.
        QVERIFY(!QFileInfo::exists(w->TempFolder + "Conv"));

        // Again: the converted file exists; "No" opens it as it is.
        Dialogs::queueFileName(vrk);
        Dialogs::queueAnswer(Dialogs::Answer::No);
        w->AOpen->trigger();
        QCOMPARE(Dialogs::shownTexts().last(),
                 QString("The converted project file already exists. Overwrite it?"));
        QCOMPARE(w->archive().RecordCount, 12u);
    }

    // The content is of the same kind as in the test above, and only the capital extension
    // differs: the file skips the converter, goes to the project reader and is refused by its
    // first bytes.
    void capitalExtensionIsReadAsAProjectFile() {
        AppFixture f;
        f.writeSettings({{"Config", "LangId", "Eng"}});
        const QString vrk = f.path("SITE.VRK");
        QVERIFY(writeVrk(vrk, vrkGrid(2, 2)));
        auto w = f.start();
        Dialogs::queueFileName(vrk);
        w->AOpen->trigger();
        QCOMPARE(Dialogs::shownTexts().last(),
                 QString("File is not readable or damaged: SITE.VRK.\nThis is not a project file: "
                         "it does not begin with \"VRK-12 Archive\"."));
        // The refused file leaves no records behind.
        QCOMPARE(w->archive().RecordCount, 0u);
    }
};

QTEST_MAIN(TestOpenVrk)
#include "test_openvrk.moc"
