// Work is never lost by a stray key or an ending session: the save question's Cancel and
// Escape, undo of the edits made on the tables, and the recovery copy after a SIGTERM or a
// crash (the last ones also against a second process of this very program, killed for real).

#include "support/appfixture.h"

#include "app/mainwindow/resultgrids.h"
#include "app/mainwindow/termination.h"
#include "model/recovery.h"
#include "usb/events.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <functional>

namespace {

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// What a project holds: the records in use, the count block and the name tables.
QByteArray archiveBytes(const Archive& a) {
    return QByteArray(reinterpret_cast<const char*>(a.Records),
                      qsizetype(std::min<uint32_t>(a.RecordCount, MaxRecords)) *
                          qsizetype(sizeof(GaugeRecord))) +
           QByteArray(reinterpret_cast<const char*>(a.countBlock()), CountBlockSize) +
           QByteArray(reinterpret_cast<const char*>(a.SoilNames), 2 * NameTableSize);
}

// Presses `key` in the next message box that shows itself, as a person at the keyboard would,
// and records what the box said and offered. Any further modal window (a file dialog that
// should not have come) is recorded and closed, so a fault fails the test instead of hanging it.
class KeyAtNextBox : public QObject {
public:
    explicit KeyAtNextBox(Qt::Key key) : key_(key) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { look(); });
        timer_.start();
    }
    QString text;
    QStringList buttons;
    QString defaultButton;
    QStringList unexpected;

private:
    void look() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box || pressed_) {
            unexpected << modal->metaObject()->className();
            modal->close();
            return;
        }
        pressed_ = true;
        text = box->text();
        for (QAbstractButton* b : box->buttons())
            buttons << b->text().remove(u'&');
        if (box->defaultButton())
            defaultButton = box->defaultButton()->text().remove(u'&');
        QTest::keyClick(box, key_);
    }
    Qt::Key key_;
    bool pressed_ = false;
    QTimer timer_;
};

// The box and dialog wrapper shows real boxes for the time being.
struct RealBoxes {
    RealBoxes() { Dialogs::setNonInteractive(false); }
    ~RealBoxes() { Dialogs::setNonInteractive(true); }
};

} // namespace

class TestDataSafety : public QObject {
    Q_OBJECT

    std::unique_ptr<AppFixture> f;
    std::unique_ptr<TForm1> w;
    std::unique_ptr<QTemporaryDir> servedDir;

    void startEnglish() {
        f = std::make_unique<AppFixture>();
        f->writeSettings({{"Config", "LangId", "Eng"}});
        w = f->start();
    }
    void open(const QString& file) {
        Dialogs::queueFileName(file);
        w->AOpen->trigger();
    }
    // Serves `records` synthetic drops from the simulated instrument; waits for it to show up.
    std::unique_ptr<Archive> serve(int records) {
        auto served = std::make_unique<Archive>();
        synthesizeArchive(*served, records, 41);
        servedDir = std::make_unique<QTemporaryDir>();
        const QString project = servedDir->path() + "/served.vrk12";
        if (!writeProjectFile(project, *served, {}))
            return nullptr;
        qputenv("VRK12_SIM_PROJECT", project.toLocal8Bit());
        qputenv("VRK12_SIM_LATENCY_US", "0");
        return served;
    }
    bool waitForInstrument() {
        return QTest::qWaitFor([] { return DeviceConnected.load(); }, 10000);
    }
    // A series with at least three drops, selected; its range.
    SeriesRange selectSeriesWithDrops() {
        int k = 0;
        while (seriesDropCount(w->archive(), k) < 3)
            ++k;
        w->StringGrid1->setCurrentGridRow(k + 2);
        return seriesRange(w->archive(), k);
    }
    // A click of the mouse on a cell of table 2, as the user leaves a drop out.
    void clickTable2(int row, int column) {
        TStringGrid2* grid = w->StringGrid2;
        const QRect cell = grid->visualRect(grid->model()->index(row, column));
        QVERIFY2(cell.isValid(), qPrintable(QString("rows %1 columns %2 size %3x%4")
                                                .arg(grid->rowCount())
                                                .arg(grid->columnCount())
                                                .arg(grid->width())
                                                .arg(grid->height())));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    }

private slots:
    void init() { Dialogs::clearLog(); }
    void cleanup() {
        w.reset();
        f.reset();
        servedDir.reset();
        qunsetenv("VRK12_SIM_PROJECT");
        qunsetenv("VRK12_SIM_LATENCY_US");
    }

    // Escape at the save question is Cancel for every action that asks it: the project, its
    // file on disk and the window stay exactly as they were, and the action goes no further.
    void escapeAtTheSaveQuestionKeepsEverything_data() {
        QTest::addColumn<QString>("action");
        QTest::newRow("close") << "close";
        QTest::newRow("open") << "open";
        QTest::newRow("exit") << "exit";
        QTest::newRow("recent project") << "recent";
        QTest::newRow("download") << "download";
    }
    void escapeAtTheSaveQuestionKeepsEverything() {
        QFETCH(QString, action);
        const bool download = action == "download";
        if (download)
            QVERIFY(serve(30));
        startEnglish();
        if (download)
            QVERIFY2(waitForInstrument(), "the simulated instrument never showed up");
        const QString file = f->synthProject("site.vrk12", 40, 3, true);
        const QString other = f->synthProject("other.vrk12", 12, 4);
        open(other);
        open(file); // "other" is now a recent project
        const SeriesRange range = selectSeriesWithDrops();
        w->StringGrid2Click(7, 2); // a drop left out
        QCOMPARE(int(w->archive().Records[range.first + 1].Excluded), 1);
        QVERIFY(w->modified());
        const QByteArray project = archiveBytes(w->archive());
        const QByteArray onDisk = fileBytes(file);
        const QString title = w->windowTitle();
        QVERIFY(title.endsWith(" *"));
        Dialogs::clearLog();

        RealBoxes real;
        KeyAtNextBox escape(Qt::Key_Escape);
        if (action == "close")
            w->AClose->trigger();
        else if (action == "open")
            w->AOpen->trigger();
        else if (action == "exit")
            w->AExit->trigger();
        else if (action == "recent")
            w->openRecentProject(other);
        else
            w->AGaugeRead->trigger();
        QCoreApplication::processEvents();

        QCOMPARE(escape.text, QString("Data changed. Save to file?"));
        escape.buttons.sort();
        QCOMPARE(escape.buttons, QStringList({"Cancel", "No", "Yes"}));
        QCOMPARE(escape.defaultButton, QString("Yes"));
        QVERIFY2(escape.unexpected.isEmpty(), qPrintable(escape.unexpected.join(", ")));
        QVERIFY(Dialogs::fileDialogCalls().isEmpty());
        QVERIFY(archiveBytes(w->archive()) == project);
        QCOMPARE(w->projectFileName(), file);
        QVERIFY(w->modified());
        QCOMPARE(w->windowTitle(), title);
        QVERIFY(w->isVisible());
        QVERIFY(!w->exited());
        QVERIFY(fileBytes(file) == onDisk);
    }

    // Enter takes the preselected Yes: the project is saved, then the action goes on.
    void enterAtTheSaveQuestionSavesAndGoesOn() {
        startEnglish();
        const QString file = f->synthProject("site.vrk12", 40, 5);
        open(file);
        const SeriesRange range = selectSeriesWithDrops();
        w->StringGrid2Click(7, 2);
        const QByteArray changed = archiveBytes(w->archive());
        RealBoxes real;
        KeyAtNextBox enter(Qt::Key_Return);
        w->AClose->trigger();
        QCOMPARE(enter.text, QString("Data changed. Save to file?"));
        QCOMPARE(w->archive().RecordCount, 0u);
        Archive reread;
        QVERIFY(readProjectFile(file, reread).ok());
        QCOMPARE(int(reread.Records[range.first + 1].Excluded), 1);
        QVERIFY(archiveBytes(reread) == changed);
    }

    // No at the question drops the changes, as before.
    void noAtTheSaveQuestionDropsTheChanges() {
        startEnglish();
        const QString file = f->synthProject("site.vrk12", 40, 6);
        open(file);
        const QByteArray onDisk = fileBytes(file);
        selectSeriesWithDrops();
        w->StringGrid2Click(7, 2);
        Dialogs::queueAnswer(Dialogs::Answer::No);
        w->AClose->trigger();
        QCOMPARE(w->archive().RecordCount, 0u);
        QVERIFY(!w->modified());
        QVERIFY(fileBytes(file) == onDisk);
    }

    // Leaving a drop out with the mouse is a step of its own: Ctrl+Z takes back that drop, not
    // the open before it, and Ctrl+Y brings the edit back with its unsaved mark.
    void leavingADropOutIsUndoneAndRedoneFromTheKeyboard() {
        startEnglish();
        const QString file = f->synthProject("site.vrk12", 40, 7);
        w->resize(1400, 900); // room for every drop column
        w->activateWindow();  // shortcuts go to the active window
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        open(file);
        const SeriesRange range = selectSeriesWithDrops();
        const QByteArray opened = archiveBytes(w->archive());
        const QString openedTitle = w->windowTitle();
        clickTable2(7, 2);
        QCOMPARE(int(w->archive().Records[range.first + 1].Excluded), 1);
        const QByteArray left = archiveBytes(w->archive());
        const QString leftTitle = w->windowTitle();
        QVERIFY(leftTitle.endsWith(" *"));
        QCOMPARE(w->AUndo->toolTip(), QString("Undo leaving the drop out"));

        // The keys go where the user's focus is: the table just clicked.
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : w.get();
        QTest::keyClick(focus, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(w->statusText(), QString("Leaving the drop out has been canceled"));
        QVERIFY(archiveBytes(w->archive()) == opened);
        QCOMPARE(w->windowTitle(), openedTitle);
        QVERIFY(!w->modified());

        focus = QApplication::focusWidget() ? QApplication::focusWidget() : w.get();
        QTest::keyClick(focus, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(w->statusText(), QString("Leaving the drop out has been restored"));
        QVERIFY(archiveBytes(w->archive()) == left);
        QCOMPARE(int(w->archive().Records[range.first + 1].Excluded), 1);
        QVERIFY(w->modified());
        QCOMPARE(w->windowTitle(), leftTitle);

        // Taking it back in is a step too; then the open is next.
        clickTable2(7, 2);
        QCOMPARE(int(w->archive().Records[range.first + 1].Excluded), 0);
        QCOMPARE(w->AUndo->toolTip(), QString("Undo taking the drop back in"));
        w->AUndo->trigger();
        QVERIFY(archiveBytes(w->archive()) == left);
        w->AUndo->trigger();
        QVERIFY(archiveBytes(w->archive()) == opened);
        QCOMPARE(w->AUndo->toolTip(), QString("Undo project file opening"));
    }

    // An edit made after an undo that is no step of its own (a comment) is part of the state
    // the next undo leaves: Redo brings it back, with its unsaved mark.
    void anEditAfterAnUndoSurvivesTheNextUndoAndRedo() {
        startEnglish();
        open(f->synthProject("a.vrk12", 30, 13));
        open(f->synthProject("b.vrk12", 20, 14));
        w->AUndo->trigger(); // back to a.vrk12, a redo step waiting
        QCOMPARE(w->archive().RecordCount, 30u);
        w->StringGrid1->setCurrentGridRow(3);
        w->MemoComment->setPlainText("soft spot");
        QVERIFY(w->modified());
        const QByteArray edited = archiveBytes(w->archive());
        const QString title = w->windowTitle();

        w->AUndo->trigger(); // the open of a.vrk12: the window empties
        QCOMPARE(w->archive().RecordCount, 0u);
        w->ARedo->trigger();
        QVERIFY(archiveBytes(w->archive()) == edited);
        QCOMPARE(w->document().comment(1), QString("soft spot"));
        QVERIFY(w->modified());
        QCOMPARE(w->windowTitle(), title);
        // And the open of b.vrk12 is still the step after it.
        QCOMPARE(w->ARedo->toolTip(), QString("Redo project file opening"));
        w->ARedo->trigger();
        QCOMPARE(w->archive().RecordCount, 20u);
    }

    // Deleting series is a step: undone, the series and their comments are back.
    void deletingSeriesIsUndone() {
        startEnglish();
        const QString file = f->synthProject("site.vrk12", 40, 8, true);
        open(file);
        const QByteArray opened = archiveBytes(w->archive());
        const QByteArray comments = w->document().commentBytes();
        QVERIFY(!comments.isEmpty());
        const uint32_t series = w->archive().SeriesCount;
        w->StringGrid1->setCurrentGridRow(3);
        Dialogs::queueAnswer(Dialogs::Answer::Yes);
        w->ADeleteResults->trigger();
        QCOMPARE(w->archive().SeriesCount, series - 1);
        const QByteArray deleted = archiveBytes(w->archive());
        QCOMPARE(w->AUndo->toolTip(), QString("Undo deleting the series"));
        w->AUndo->trigger();
        QCOMPARE(w->statusText(), QString("Deleting the series has been canceled"));
        QVERIFY(archiveBytes(w->archive()) == opened);
        QCOMPARE(w->document().commentBytes(), comments);
        QVERIFY(!w->modified());
        w->ARedo->trigger();
        QVERIFY(archiveBytes(w->archive()) == deleted);
        QVERIFY(w->modified());
    }

    // SIGTERM with unsaved work: no question, the window closes, and the next start offers the
    // work back whole: archive, comments (one still being typed), file name and selection.
    void sigtermKeepsTheWorkForTheNextStart() {
        startEnglish();
        const QString file = f->synthProject("site.vrk12", 60, 9, true);
        open(file);
        const SeriesRange range = selectSeriesWithDrops();
        const int row = w->StringGrid1->currentGridRow();
        w->StringGrid2Click(7, 2);
        w->MemoComment->setPlainText("water in the pit");
        QVERIFY(w->TimerWriteComment.isActive());
        const QByteArray project = archiveBytes(w->archive());
        endOnSignals(
            *w, [this] { w->endSession(); }, [this] { w->writeRecovery(); });
        Dialogs::clearLog();

        std::raise(SIGTERM);
        QVERIFY(QTest::qWaitFor([&] { return w->exited(); }, 10000));
        QVERIFY(Dialogs::shownTexts().isEmpty());
        QVERIFY(!w->isVisible());
        // The end of this run.
        w.reset();

        w = f->start();
        Dialogs::queueAnswer(Dialogs::Answer::Yes);
        QVERIFY(w->offerRecovery());
        QVERIFY(
            Dialogs::shownTexts().last().startsWith("Restore the unsaved project \"site.vrk12\""));
        QVERIFY(archiveBytes(w->archive()) == project);
        QCOMPARE(int(w->archive().Records[range.first + 1].Excluded), 1);
        QCOMPARE(w->projectFileName(), file);
        QVERIFY(w->modified());
        QVERIFY(w->windowTitle().endsWith(" *"));
        QCOMPARE(w->StringGrid1->currentGridRow(), row);
        QCOMPARE(w->MemoComment->toPlainText(), QString("water in the pit"));
        // What was restored is this run's unsaved work now; the slot it came from is gone.
        RecoveryStore other(w->recoveryStore()->folder());
        QVERIFY(other.leftBehind().isEmpty());
        QVERIFY(w->recoveryStore()->hasCopy());
        // Saved, the copy goes.
        w->ASave->trigger();
        QVERIFY(!w->modified());
        QVERIFY(QTest::qWaitFor([&] { return !w->recoveryStore()->hasCopy(); }, 5000));
    }

    // Discard deletes the copy for good; Cancel (and Escape) keeps it for the next start; the
    // copy of a copy of the program that still runs is never offered.
    void theOfferAnswered() {
        startEnglish();
        open(f->synthProject("site.vrk12", 30, 10));
        selectSeriesWithDrops();
        w->StringGrid2Click(7, 2);
        w->writeRecovery();
        QVERIFY(w->recoveryStore()->hasCopy());
        const QString folder = w->recoveryStore()->folder();
        // Still running: nothing to offer to a second window.
        {
            RecoveryStore probe(folder);
            QVERIFY(probe.leftBehind().isEmpty());
        }
        // The run ends without its exit (a crash): the copy stays behind.
        w.reset();
        RecoveryStore probe(folder);
        QCOMPARE(probe.leftBehind().size(), 1);

        w = f->start();
        {
            RealBoxes real;
            KeyAtNextBox escape(Qt::Key_Escape);
            QVERIFY(!w->offerRecovery());
            escape.buttons.sort();
            QCOMPARE(escape.buttons, QStringList({"Cancel", "Discard", "Restore"}));
        }
        QCOMPARE(w->archive().RecordCount, 0u);
        w.reset();
        QCOMPARE(probe.leftBehind().size(), 1);

        w = f->start();
        Dialogs::queueAnswer(Dialogs::Answer::Discard);
        QVERIFY(!w->offerRecovery());
        QVERIFY(probe.leftBehind().isEmpty());
        QCOMPARE(QDir(folder).entryList({"*.vrk12"}, QDir::Files).size(), 0);
    }

    // A run that exits through the save question leaves no copy behind, whatever the answer.
    void anOrdinaryExitLeavesNoCopy() {
        startEnglish();
        open(f->synthProject("site.vrk12", 30, 11));
        selectSeriesWithDrops();
        w->StringGrid2Click(7, 2);
        w->writeRecovery();
        const QString folder = w->recoveryStore()->folder();
        QVERIFY(w->recoveryStore()->hasCopy());
        Dialogs::queueAnswer(Dialogs::Answer::No);
        w->AExit->trigger();
        QVERIFY(w->exited());
        w.reset();
        QCOMPARE(QDir(folder).entryList({"*.vrk12"}, QDir::Files).size(), 0);
    }

    // Another process of this program, as a user's would be, with unsaved work: SIGTERM ends it
    // with status 0 and no question; kill -9 after a download ends it without a word. Either
    // way the next start gets the work back.
    void aRealProcessEndedBySignals_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("SIGTERM after leaving a drop out") << "term";
        QTest::newRow("kill -9 after a download") << "kill";
    }
    void aRealProcessEndedBySignals() {
        QFETCH(QString, how);
        const auto served = serve(80);
        QVERIFY(served);
        f = std::make_unique<AppFixture>();
        f->writeSettings({{"Config", "LangId", "Eng"}});
        const QString project = f->synthProject("site.vrk12", 50, 12, true);

        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VRK12_RECOVERY_CHILD", f->dir.path());
        env.insert("VRK12_RECOVERY_CHILD_DOES", how);
        env.insert("VRK12_RECOVERY_CHILD_PROJECT", project);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {"childWithUnsavedWork"});
        QVERIFY(child.waitForStarted());
        QByteArray said;
        QVERIFY(QTest::qWaitFor(
            [&] {
                child.waitForReadyRead(50);
                said += child.readAllStandardOutput();
                return said.contains("READY") || child.state() == QProcess::NotRunning;
            },
            60000));
        QVERIFY2(said.contains("READY"), said.constData());

        QElapsedTimer ending;
        ending.start();
        if (how == "term")
            child.terminate(); // SIGTERM
        else
            child.kill(); // SIGKILL
        QVERIFY(child.waitForFinished(20000));
        said += child.readAllStandardOutput();
        if (how == "term") {
            qInfo("SIGTERM to exit: %lld ms", ending.elapsed());
            QCOMPARE(child.exitStatus(), QProcess::NormalExit);
            QVERIFY2(child.exitCode() == 0, said.constData());
            QVERIFY2(said.contains("BOXES: \n") || said.contains("BOXES: \r\n"), said.constData());
        }

        w = f->start();
        Dialogs::queueAnswer(Dialogs::Answer::Yes);
        QVERIFY(w->offerRecovery());
        QVERIFY(w->modified());
        if (how == "kill") {
            // The download, byte for byte.
            QCOMPARE(w->archive().RecordCount, served->RecordCount);
            for (uint32_t i = 0; i < served->RecordCount; ++i)
                QVERIFY(std::memcmp(&w->archive().Records[i], &served->Records[i],
                                    sizeof(GaugeRecord)) == 0);
            QVERIFY(w->projectFileName().isEmpty());
        } else {
            Archive opened;
            QVERIFY(readProjectFile(project, opened).ok());
            int changed = 0;
            for (uint32_t i = 0; i < opened.RecordCount; ++i)
                changed += opened.Records[i].Excluded != w->archive().Records[i].Excluded;
            QCOMPARE(changed, 1);
            QCOMPARE(w->projectFileName(), project);
        }
    }

    // The other process of the test above (skipped when run on its own).
    void childWithUnsavedWork() {
        const QString dir = qEnvironmentVariable("VRK12_RECOVERY_CHILD");
        if (dir.isEmpty())
            QSKIP("started only by aRealProcessEndedBySignals");
        const QString how = qEnvironmentVariable("VRK12_RECOVERY_CHILD_DOES");
        TForm1::Options o;
        o.programFolder = dir + "/program/";
        o.documentsFolder = dir + "/documents/";
        o.systemTempFolder = dir + "/tmp";
        Dialogs::setNonInteractive(true);
        QGuiApplication::setQuitOnLastWindowClosed(false);
        w = std::make_unique<TForm1>(o);
        w->FormCreate();
        w->show();
        endOnSignals(
            *w, [this] { w->endSession(); }, [this] { w->writeRecovery(); });
        if (how == "kill") {
            QVERIFY(waitForInstrument());
            w->AGaugeRead->trigger();
            QVERIFY(w->archive().RecordCount > 0);
        } else {
            open(qEnvironmentVariable("VRK12_RECOVERY_CHILD_PROJECT"));
            selectSeriesWithDrops();
            w->StringGrid2Click(7, 2);
        }
        QVERIFY(w->modified());
        QVERIFY(QTest::qWaitFor([&] { return w->recoveryStore()->hasCopy(); }, 10000));
        Dialogs::clearLog();
        std::fputs("READY\n", stdout);
        std::fflush(stdout);
        QVERIFY(QTest::qWaitFor([&] { return w->exited(); }, 60000));
        std::fputs(qPrintable("BOXES: " + Dialogs::shownTexts().join(" | ") + "\n"), stdout);
        std::fflush(stdout);
    }
};

QTEST_MAIN(TestDataSafety)
#include "test_datasafety.moc"
