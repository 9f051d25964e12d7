// Undo and redo through the main window: the commands, their hints and status texts, the
// undoable actions, and a download from the instrument simulator in between.

#include "support/appfixture.h"

#include "app/mainwindow/charts.h"

#include "app/mainwindow/resultgrids.h"
#include "undo/undoredo.h"
#include "usb/events.h"

#include <QChart>
#include <QCheckBox>
#include <QFile>
#include <QLineSeries>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

class TestUndo : public QObject {
    Q_OBJECT

    std::unique_ptr<AppFixture> f;
    std::unique_ptr<TForm1> w;

    void startEnglish(const QByteArray& simProject = {}) {
        f = std::make_unique<AppFixture>();
        f->writeSettings({{"Config", "LangId", "Eng"}});
        if (!simProject.isEmpty()) {
            QDir(f->dir.path()).mkpath("sim");
            qputenv("VRK12_SIM_PROJECT", simProject);
            qputenv("VRK12_SIM_DATA", f->path("sim").toLocal8Bit());
        }
        w = f->start();
    }
    // Serves `records` synthetic drops from the simulated instrument; waits for it to show up.
    std::unique_ptr<Archive> startServing(int records, int latencyUs = 0) {
        auto served = std::make_unique<Archive>();
        synthesizeArchive(*served, records, 77);
        QTemporaryDir* keep = new QTemporaryDir;
        keep->setAutoRemove(true);
        servedDir.reset(keep);
        const QString project = keep->path() + "/served.vrk12";
        if (!writeProjectFile(project, *served, {}))
            return nullptr;
        qputenv("VRK12_SIM_LATENCY_US", QByteArray::number(latencyUs));
        startEnglish(project.toLocal8Bit());
        if (!QTest::qWaitFor([] { return DeviceConnected.load(); }, 10000))
            return nullptr;
        (void)QTest::qWaitFor([this] { return w->statusText() == Msg(96, LangEnglish); }, 5000);
        return served;
    }
    std::unique_ptr<QTemporaryDir> servedDir;

    void open(const QString& file) {
        Dialogs::queueFileName(file);
        w->AOpen->trigger();
    }
    // What a project holds: the records in use, the count block and the name tables.
    QByteArray archiveBytes() const {
        const Archive& a = w->archive();
        return QByteArray(reinterpret_cast<const char*>(a.Records),
                          qsizetype(std::min<uint32_t>(a.RecordCount, MaxRecords)) *
                              qsizetype(sizeof(GaugeRecord))) +
               QByteArray(reinterpret_cast<const char*>(a.countBlock()), CountBlockSize) +
               QByteArray(reinterpret_cast<const char*>(a.SoilNames), 2 * NameTableSize);
    }
    QString commentBytes() const {
        return QString::fromLatin1(w->document().commentBytes().toHex());
    }
    int rows() const { return w->StringGrid1->tableModel()->dataRowCount(); }
    // Pixels of the curve chart's viewport, as last painted, in the displacement curves' colour.
    int curvePixels() const {
        QCoreApplication::processEvents();
        const QImage image = w->Chart1->viewport()->grab().toImage();
        const QRect plot = w->Chart1->mapFromScene(w->curveChart->plotArea()).boundingRect();
        int n = 0;
        for (int y = std::max(0, plot.top()); y <= std::min(image.height() - 1, plot.bottom()); ++y)
            for (int x = std::max(0, plot.left()); x <= std::min(image.width() - 1, plot.right());
                 ++x)
                n += image.pixelColor(x, y) == ChartColours::S;
        return n;
    }

private slots:
    void cleanup() {
        w.reset();
        f.reset();
        servedDir.reset();
        qunsetenv("VRK12_SIM_PROJECT");
        qunsetenv("VRK12_SIM_LATENCY_US");
    }

    void commandsStartDisabledWithTheDefaultHints() {
        startEnglish();
        QVERIFY(!w->AUndo->isEnabled());
        QVERIFY(!w->ARedo->isEnabled());
        QCOMPARE(w->AUndo->toolTip(), QString("Undo"));
        QCOMPARE(w->ARedo->toolTip(), QString("Redo"));
        QCOMPARE(shownCaption(w->ARedo->text()), QString("Redo"));
        // First in the Edit menu, then a separator.
        const QList<QAction*> edit = w->itmEdit->actions();
        QCOMPARE(edit.value(0), w->AUndo);
        QCOMPARE(edit.value(1), w->ARedo);
        QVERIFY(edit.value(2)->isSeparator());
        QCOMPARE(w->AUndo->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
        QCOMPARE(w->ARedo->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Y));
    }

    // Open a project, download, leave a drop out and delete a series: each edit is a step of
    // its own, so three Undos bring back the opened project as before the download, and three
    // Redos the download with the changes made since.
    void undoOfADownloadAndRedoWithTheChangesMadeSince() {
        const auto served = startServing(60);
        QVERIFY2(served, "the simulated instrument never showed up");
        const QString project = f->synthProject("site.vrk12", 30, 5, true);
        open(project);
        QVERIFY(w->archive().SeriesCount > 2);
        const QByteArray opened = archiveBytes();
        const QString openedComments = commentBytes();
        QVERIFY(!openedComments.isEmpty());
        const QString openedTitle = w->windowTitle();
        const int openedRows = rows();

        w->AGaugeRead->trigger();
        QCOMPARE(w->archive().RecordCount, 60u);
        QCOMPARE(w->AUndo->toolTip(), QString("Undo reading from the device"));
        QVERIFY(w->AUndo->isEnabled());

        // Leave out the second drop of the first series of three or more, then delete another.
        int k = 0;
        while (seriesDropCount(w->archive(), k) < 3)
            ++k;
        w->StringGrid1->setCurrentGridRow(k + 2);
        w->StringGrid2Click(7, 2);
        const SeriesRange range = seriesRange(w->archive(), k);
        QCOMPARE(int(w->archive().Records[range.first + 1].Excluded), 1);
        const uint32_t excludedSeriesNo = w->archive().Records[range.first + 1].SeriesNo;
        const int doomed = k == 0 ? 1 : 0;
        w->StringGrid1->setCurrentGridRow(doomed + 2);
        Dialogs::queueAnswer(Dialogs::Answer::Yes);
        w->ADeleteResults->trigger();
        const QByteArray changed = archiveBytes();
        const uint32_t seriesAfterDelete = w->archive().SeriesCount;
        QVERIFY(w->modified());

        w->AUndo->trigger();
        QCOMPARE(w->statusText(), QString("Deleting the series has been canceled"));
        w->AUndo->trigger();
        QCOMPARE(w->statusText(), QString("Leaving the drop out has been canceled"));
        w->AUndo->trigger();
        QCOMPARE(w->statusText(), QString("Reading from the device revoked"));
        QVERIFY(archiveBytes() == opened);
        QCOMPARE(commentBytes(), openedComments);
        QCOMPARE(w->projectFileName(), project);
        QCOMPARE(w->windowTitle(), openedTitle);
        QCOMPARE(rows(), openedRows);
        QVERIFY(!w->modified());
        QVERIFY(w->ARedo->isEnabled());
        QCOMPARE(w->ARedo->toolTip(), QString("Redo read from the device"));

        w->ARedo->trigger();
        QCOMPARE(w->statusText(), QString("Reading from the device restored"));
        w->ARedo->trigger();
        QCOMPARE(w->statusText(), QString("Leaving the drop out has been restored"));
        w->ARedo->trigger();
        QCOMPARE(w->statusText(), QString("Deleting the series has been restored"));
        QVERIFY(archiveBytes() == changed);
        QCOMPARE(w->archive().SeriesCount, seriesAfterDelete);
        bool excludedKept = false;
        for (uint32_t i = 0; i < w->archive().RecordCount; ++i)
            excludedKept |= w->archive().Records[i].SeriesNo == excludedSeriesNo &&
                            w->archive().Records[i].Excluded == 1;
        QVERIFY(excludedKept);
        QVERIFY(w->projectFileName().isEmpty());
        QVERIFY(w->modified());
        QCOMPARE(rows(), int(seriesAfterDelete));
        QVERIFY(!w->ARedo->isEnabled());
        QCOMPARE(w->ARedo->toolTip(), QString("Redo"));
    }

    // While a download runs, Undo and Redo are disabled and do nothing; afterwards they follow
    // the store again.
    void undoAndRedoAreLockedOutDuringADownload() {
        const auto served = startServing(400, 300);
        QVERIFY2(served, "the simulated instrument never showed up");
        open(f->synthProject("a.vrk12", 20, 3));
        open(f->synthProject("b.vrk12", 20, 4));
        w->AUndo->trigger(); // a redo step exists now
        QVERIFY(w->AUndo->isEnabled() && w->ARedo->isEnabled());
        bool checked = false, undoEnabled = true, redoEnabled = true;
        QByteArray during;
        QTimer::singleShot(300, w.get(), [&] {
            undoEnabled = w->AUndo->isEnabled();
            redoEnabled = w->ARedo->isEnabled();
            during = archiveBytes();
            w->AUndoExecute();
            w->ARedoExecute();
            checked = during == archiveBytes();
        });
        w->AGaugeRead->trigger();
        QVERIFY(!undoEnabled && !redoEnabled);
        QVERIFY(checked);
        QCOMPARE(w->archive().RecordCount, 400u);
        QVERIFY(w->AUndo->isEnabled());
        QVERIFY(!w->ARedo->isEnabled()); // the download's step forgot the redo step
    }

    // Two clicks on the S box are two steps; two undos bring the box back step by step.
    void displacementBoxClickedTwiceAndUndoneTwice() {
        startEnglish();
        open(f->synthProject("c.vrk12", 30, 2));
        QVERIFY(w->CheckBoxS->isChecked());
        w->CheckBoxS->click();
        QCOMPARE(w->statusText(), QString("The output of the displacement graph disabled"));
        QVERIFY(!w->SeriesS[0]->isVisible());
        w->CheckBoxS->click();
        QCOMPARE(w->statusText(), QString("The output of the displacement graph enabled"));
        QCOMPARE(w->AUndo->toolTip(), QString("Undo output of the displacement graph"));

        w->AUndo->trigger();
        QVERIFY(!w->CheckBoxS->isChecked());
        QVERIFY(!w->SeriesS[0]->isVisible());
        QCOMPARE(w->statusText(), QString("The output of the displacement graph disabled"));
        w->AUndo->trigger();
        QVERIFY(w->CheckBoxS->isChecked());
        QVERIFY(w->SeriesS[0]->isVisible());
        QCOMPARE(w->statusText(), QString("The output of the displacement graph enabled"));
        // Undoing did not record steps of its own: the open is next, then nothing.
        QCOMPARE(w->AUndo->toolTip(), QString("Undo project file opening"));
        w->AUndo->trigger();
        QVERIFY(!w->AUndo->isEnabled());
        QCOMPARE(w->AUndo->toolTip(), QString("Undo"));
        // Back to the empty start: nothing of the project is left on screen.
        QCoreApplication::processEvents();
        QCOMPARE(w->archive().SeriesCount, 0u);
        for (int k = 0; k < 10; ++k)
            QVERIFY2(w->SeriesS[k]->count() == 0 && w->SeriesF[k]->count() == 0,
                     "curves of the undone project still shown");
        QVERIFY(w->StringGrid2->item(1, 1)->text().isEmpty());

        // And forward again, in order.
        w->ARedo->trigger();
        QCOMPARE(w->statusText(), QString("Project file opening has been restored"));
        w->ARedo->trigger();
        QVERIFY(!w->CheckBoxS->isChecked());
        w->ARedo->trigger();
        QVERIFY(w->CheckBoxS->isChecked());
        QVERIFY(!w->ARedo->isEnabled());
    }

    // The language change comes back without the restart text and without a step of its own;
    // the status text is in the language of the change.
    void undoOfALanguageChange() {
        startEnglish();
        w->ALangRus->trigger();
        QCOMPARE(LanguageFlag.load(), int(LangRussian));
        QCOMPARE(w->statusText(), QString("Выбран русский язык"));
        QCOMPARE(w->AUndo->toolTip(), QString("Undo the language change"));
        w->AUndo->trigger();
        QCOMPARE(LanguageFlag.load(), int(LangEnglish));
        QCOMPARE(w->statusText(), QString("The language change has been canceled"));
        QVERIFY(!w->AUndo->isEnabled());
        QCOMPARE(w->ARedo->toolTip(), QString("Redo the language change"));
        QCOMPARE(f->settings().readString("Config", "LangId", ""), QString("Eng"));
        w->ARedo->trigger();
        QCOMPARE(LanguageFlag.load(), int(LangRussian));
        QCOMPARE(w->statusText(), QString("The language change has been restored"));
        QCOMPARE(w->AUndo->toolTip(), QString("Undo the language change"));
        QCOMPARE(w->ARedo->toolTip(), QString("Вернуть"));
    }

    // Cancelling the open dialog leaves the history alone; an open is one step even when the
    // dialog had to come back for a file that could not be opened.
    void openDialogCancelledOrRepeated() {
        startEnglish();
        open(f->synthProject("d.vrk12", 10, 1));
        QCOMPARE(w->AUndo->toolTip(), QString("Undo project file opening"));
        const QString undo01 = w->undoStore().stackFile("Undo", 1);
        const QByteArray before = [&] {
            QFile file(undo01);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        Dialogs::queueFileName(QString()); // cancelled
        w->AOpen->trigger();
        QFile file(undo01);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
        QVERIFY(!QFile::exists(w->undoStore().stackFile("Undo", 2)));

        Dialogs::queueFileName(f->path("missing.vrk12"));
        Dialogs::queueFileName(f->synthProject("e.vrk12", 12, 2));
        w->AOpen->trigger();
        QCOMPARE(w->archive().RecordCount, 12u);
        QVERIFY(QFile::exists(w->undoStore().stackFile("Undo", 2)));
        QVERIFY(!QFile::exists(w->undoStore().stackFile("Undo", 3)));
        w->AUndo->trigger();
        QCOMPARE(w->archive().RecordCount, 10u);
    }

    // Undoing the close of a project with comments brings the comment file back.
    void undoOfACloseRecreatesTheComments() {
        startEnglish();
        open(f->synthProject("g.vrk12", 30, 6, true));
        const QString comments = commentBytes();
        const QString commentFile = w->document().commentFileName();
        QVERIFY(!comments.isEmpty());
        QVERIFY(curvePixels() > 0);
        w->AClose->trigger();
        QVERIFY(!QFile::exists(commentFile));
        // What the screen shows: the closed project's curves are gone from the chart.
        QCOMPARE(curvePixels(), 0);
        QCOMPARE(w->archive().SeriesCount, 0u);
        QVERIFY(w->StringGrid1->tableModel()->gridText(2, 0).isEmpty());
        w->AUndo->trigger();
        QCOMPARE(w->statusText(), QString("The closure of the project has been canceled"));
        QCOMPARE(QFileInfo(w->document().commentFileName()).fileName(), QString("Comment.ini"));
        QCOMPARE(commentBytes(), comments);
        QVERIFY(rows() > 0);
        QVERIFY(curvePixels() > 0);
        // The comment box shows the comment of the selected series again.
        const int series = w->StringGrid1->currentGridRow() - 2;
        QCOMPARE(w->MemoComment->toPlainText(),
                 w->document().comment(series).replace("\r\n", "\n"));
    }

    // A pending comment edit is written before the state is recorded, so Undo and then Redo
    // bring it back rather than losing it.
    void aPendingCommentIsKeptAcrossUndoAndRedo() {
        startEnglish();
        open(f->synthProject("h.vrk12", 30, 7));
        w->CheckBoxF->click();
        w->MemoComment->setPlainText("pit wall soaked");
        QVERIFY(w->TimerWriteComment.isActive());
        w->AUndo->trigger();
        QVERIFY(w->CheckBoxF->isChecked());
        QVERIFY(w->document().comment(w->CommentEngine.CurrentSeries).isEmpty());
        w->ARedo->trigger();
        QCOMPARE(w->document().comment(w->CommentEngine.CurrentSeries), QString("pit wall soaked"));
        QCOMPARE(w->MemoComment->toPlainText(), QString("pit wall soaked"));
    }

    // The rim and the skin: each a step of its own with its texts.
    void rimAndSkinSteps() {
        startEnglish();
        w->itmExtraBorderClick(true);
        const QString afterToggle = w->statusText();
        QVERIFY(afterToggle == "The rim around the window is turned on" ||
                afterToggle == "The rim around the window is turned off");
        w->AUndo->trigger();
        QCOMPARE(w->statusText(), afterToggle == "The rim around the window is turned on"
                                      ? QString("The rim around the window is turned off")
                                      : QString("The rim around the window is turned on"));
        w->skinItems[3]->trigger();
        QCOMPARE(w->GetSkinNumber(), 3);
        QCOMPARE(w->AUndo->toolTip(), QString("Undo the skin selection"));
        QVERIFY(!w->ARedo->isEnabled()); // the new step forgot the rim's redo
        w->AUndo->trigger();
        QVERIFY(w->GetSkinNumber() != 3);
        QCOMPARE(w->ARedo->toolTip(), QString("Redo the skin selection"));
        // The skin change reports the skin it set, after the redo text.
        w->ARedo->trigger();
        QCOMPARE(w->GetSkinNumber(), 3);
        QCOMPARE(w->statusText(), "Skin selection: " + w->skinItems[3]->text().remove('&'));
    }

    // A damaged snapshot leaves the window exactly as it was and drops the history.
    void aDamagedSnapshotChangesNothing() {
        startEnglish();
        open(f->synthProject("i.vrk12", 30, 8, true));
        open(f->synthProject("j.vrk12", 20, 9, true));
        const QByteArray now = archiveBytes();
        const QString comments = commentBytes();
        const QString title = w->windowTitle();
        {
            QFile snapshot(w->undoStore().stackFile("Undo", 1));
            QVERIFY(snapshot.open(QIODevice::ReadWrite));
            QVERIFY(snapshot.resize(snapshot.size() - 3));
        }
        w->AUndo->trigger();
        QVERIFY(archiveBytes() == now);
        QCOMPARE(commentBytes(), comments);
        QCOMPARE(w->windowTitle(), title);
        QCOMPARE(rows(), int(w->archive().SeriesCount));
        QVERIFY(!w->AUndo->isEnabled());
        QVERIFY(!w->ARedo->isEnabled());
        QVERIFY(!QFile::exists(w->undoStore().stackFile("Undo", 2)));
    }
};

QTEST_MAIN(TestUndo)
#include "test_undo.moc"
