// Reading the archive and dumping the memory through the main window, with the instrument
// simulator on the other end of the real loader, protocol and worker thread.

#include "support/appfixture.h"

#include "app/mainwindow/formstatus.h"
#include "app/mainwindow/resultgrids.h"
#include "usb/events.h"

#include <QFile>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QToolButton>

class TestDownload : public QObject {
    Q_OBJECT

    std::unique_ptr<AppFixture> f;
    std::unique_ptr<TForm1> w;
    std::unique_ptr<Archive> served;

    // Starts a window whose instrument serves `records` synthetic drops, each transfer taking
    // `latencyUs` (so that a download lasts long enough to do things meanwhile).
    void startServing(int records, const QByteArray& fault = {}, int latencyUs = 0) {
        f = std::make_unique<AppFixture>();
        f->writeSettings({{"Config", "LangId", "Eng"}});
        served = std::make_unique<Archive>();
        synthesizeArchive(*served, records, 77);
        const QString project = f->path("served.vrk12");
        QVERIFY(writeProjectFile(project, *served, {}));
        QDir(f->dir.path()).mkpath("sim");
        qputenv("VRK12_SIM_PROJECT", project.toLocal8Bit());
        qputenv("VRK12_SIM_DATA", f->path("sim").toLocal8Bit());
        qputenv("VRK12_SIM_FAULT", fault);
        qputenv("VRK12_SIM_LATENCY_US", QByteArray::number(latencyUs));
        w = f->start();
        // The connect notice is complete once its status text shows.
        QTRY_COMPARE_WITH_TIMEOUT(w->statusText(), Msg(96, LangEnglish), 10000);
    }
    bool connected() const { return DeviceConnected.load(); }

    // Opens a project of 25 drops through the Open dialog; returns its archive as read.
    std::unique_ptr<Archive> openProject() {
        const QString file = f->synthProject("open.vrk12", 25, 5, true);
        Dialogs::queueFileName(file);
        w->AOpen->trigger();
        auto copy = std::make_unique<Archive>(w->archive());
        return copy;
    }
    bool sameArchive(const Archive& a, const Archive& b) {
        return a.RecordCount == b.RecordCount && a.SeriesCount == b.SeriesCount &&
               std::memcmp(&a, &b, sizeof(Archive)) == 0;
    }
    // The same fault on `times` requests in a row from the one in `fault` on: "refuse:67:2"
    // three times is "refuse:67:2,refuse:68:2,refuse:69:2". Each command is tried three times,
    // so three in a row fail it for good.
    static QByteArray repeated(const QByteArray& fault, int times = 3) {
        const QList<QByteArray> parts = fault.split(':');
        QList<QByteArray> items;
        for (int k = 0; k < times; ++k) {
            QList<QByteArray> item = parts;
            item[1] = QByteArray::number(parts[1].toInt() + k);
            items << item.join(':');
        }
        return items.join(',');
    }
    QByteArray fileBytes(const QString& path) const {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // What the user sees of the project besides its data: the title and the undo command.
    struct Face {
        QString title, undoHint, redoHint, file;
        bool modified, undoEnabled;
        bool operator==(const Face&) const = default;
    };
    Face face() const {
        return {w->windowTitle(),     w->AUndo->toolTip(), w->ARedo->toolTip(),
                w->projectFileName(), w->modified(),       w->AUndo->isEnabled()};
    }
    QString table1Text(int row, int column) const {
        return static_cast<Table1Model*>(w->StringGrid1->model())
            ->gridText(Table1HeaderRows + row, column);
    }

private slots:
    void cleanup() {
        w.reset();
        f.reset();
        qunsetenv("VRK12_SIM_FAULT");
        qunsetenv("VRK12_SIM_LATENCY_US");
        qunsetenv("VRK12_SIM_PRESENT");
    }

    void emptyArchive() {
        startServing(0);
        QVERIFY2(connected(), "the simulated instrument never showed up");
        w->document().setModified(true);
        Dialogs::queueAnswer(Dialogs::Answer::No); // the save question
        w->AGaugeRead->trigger();
        QCOMPARE(w->statusText(), QString("Archive is empty"));
        QCOMPARE(w->archive().RecordCount, 0u);
        QVERIFY(!w->modified());
        QVERIFY(w->projectFileName().isEmpty());
    }

    void downloadGivesTheServedRecordsByteForByte_data() {
        QTest::addColumn<int>("records");
        QTest::newRow("one") << 1;
        QTest::newRow("forty") << 40;
        QTest::newRow("full") << 2047;
    }
    void downloadGivesTheServedRecordsByteForByte() {
        QFETCH(int, records);
        startServing(records);
        QVERIFY2(connected(), "the simulated instrument never showed up");
        w->AGaugeRead->trigger();
        const Archive& a = w->archive();
        QCOMPARE(a.RecordCount, uint32_t(records));
        QCOMPARE(std::memcmp(a.Records, served->Records, size_t(records) * sizeof(GaugeRecord)), 0);
        QCOMPARE(std::memcmp(a.SoilNames, served->SoilNames, 2 * NameTableSize), 0);
        QCOMPARE(a.SeriesCount, served->SeriesCount);
        QCOMPARE(
            w->statusText(),
            QString("Data readed (Series: %1, impacts: %2)").arg(served->SeriesCount).arg(records));
        QVERIFY(w->modified());
        QVERIFY(w->projectFileName().isEmpty());
        QVERIFY(!w->ProgressBar1->isVisible());
        QCOMPARE(static_cast<Table1Model*>(w->StringGrid1->model())->dataRowCount(),
                 int(served->SeriesCount));
        QVERIFY(!UsbEvents().USBThreadBusyEvent->isSet());
    }

    // A download that fails part-way leaves the open project exactly as it was (its data,
    // title and undo history: no undo step of a download that never came), and says in plain
    // words what was being read, what happened and what to do; the link's own terms go to the
    // history. Each command is tried three times: these faults last three requests in a row,
    // or the instrument vanishes.
    void aFailedDownloadLeavesTheOpenProjectAsItWas_data() {
        QTest::addColumn<QByteArray>("fault");
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("happened");
        // Count, two name tables and the tail are commands 1 to 4; each record then takes
        // five chunks and the next address, so chunk 3 of record 10 is command 5 + 60 + 2.
        QTest::newRow("refused chunk") << repeated("refuse:67:2") << "record 11 of 20"
                                       << "refused the request";
        QTest::newRow("refused name table") << repeated("refuse:2") << "the soil names"
                                            << "refused the request";
        QTest::newRow("instrument vanishing") << QByteArray("vanish:40") << "record 6 of 20"
                                              << "unplugged";
        QTest::newRow("garbled chunk") << repeated("badcount:12") << "record 2 of 20"
                                       << "incomplete or garbled";
        // A sample of the sweep that the tool's tests run over every command.
        QTest::newRow("refused count")
            << repeated("refuse:1") << "the number of records in the archive"
            << "refused the request";
        QTest::newRow("no answer to the tail")
            << repeated("timeout:4:100") << "where the archive lies in the instrument's memory"
            << "did not answer";
        QTest::newRow("silent in record 3") << repeated("timeout:20:300") << "record 3 of 20"
                                            << "did not answer";
        QTest::newRow("vanishing at the first chunk") << QByteArray("vanish:5") << "record 1 of 20"
                                                      << "unplugged";
        QTest::newRow("refused last chunk") << repeated("refuse:123") << "record 20 of 20"
                                            << "refused the request";
    }
    void aFailedDownloadLeavesTheOpenProjectAsItWas() {
        QFETCH(QByteArray, fault);
        QFETCH(QString, what);
        QFETCH(QString, happened);
        startServing(20, fault);
        QVERIFY2(connected(), "the simulated instrument never showed up");
        const auto before = openProject();
        QVERIFY(before->RecordCount == 25);
        const QString project = w->projectFileName();
        const QString firstCell = table1Text(0, 0);
        const Face faceBefore = face();
        Dialogs::clearLog();
        w->AGaugeRead->trigger();
        QCOMPARE(w->statusText(), QString("Error reading data from the device"));
        QVERIFY(sameArchive(w->archive(), *before));
        QVERIFY(face() == faceBefore);
        QCOMPARE(w->AUndo->toolTip(), QString("Undo project file opening"));
        QCOMPARE(w->projectFileName(), project);
        QVERIFY(!w->modified());
        QCOMPARE(table1Text(0, 0), firstCell);
        QVERIFY(!w->ProgressBar1->isVisible());
        QVERIFY(!w->CancelButton->isVisible());
        QVERIFY(!UsbEvents().USBThreadBusyEvent->isSet());
        QVERIFY(w->AOpen->isEnabled() && w->StringGrid1->isEnabled());
        // One box, in plain words: what, what happened, what to do; no jargon.
        QCOMPARE(Dialogs::shownTexts().size(), 1);
        const QString box = Dialogs::shownTexts().first();
        QVERIFY2(box.contains("While reading " + what + ", "), qPrintable(box));
        QVERIFY2(box.contains(happened), qPrintable(box));
        QVERIFY2(box.contains("try again"), qPrintable(box));
        QVERIFY2(!box.contains("Rd") && !box.contains("Link Error"), qPrintable(box));
        // The technical text stays in the history.
        const QString history = w->frmStatusWindow->memo()->toPlainText();
        QVERIFY2(history.contains("Archive read failed: "), qPrintable(history));
        // Saved now, the file is the project that was open, not a mixture.
        w->ASaveExecute();
        auto saved = std::make_unique<Archive>();
        QVERIFY(readProjectFile(project, *saved).ok());
        QVERIFY(sameArchive(*saved, *before));
    }

    // A single glitch anywhere (a refusal, an answer cut short or garbled, the instrument
    // silent for the transfer's whole time-out) is tried again: the download completes, and
    // the project saved from it is the served one byte for byte.
    void aSingleGlitchIsSurvived_data() {
        QTest::addColumn<QByteArray>("fault");
        QTest::newRow("refused count") << QByteArray("refuse:1");
        QTest::newRow("refused name table twice") << repeated("refuse:3", 2);
        QTest::newRow("short tail") << QByteArray("short:4");
        QTest::newRow("refused chunk") << QByteArray("refuse:67:2");
        QTest::newRow("garbled chunk") << QByteArray("badcount:12");
        QTest::newRow("bad next address") << QByteArray("badcount:10");
        QTest::newRow("bad start of the last chunk") << QByteArray("badstart:123");
        // The transfer's own time-out: longer than the window waits for one command.
        QTest::newRow("silent in record 3") << QByteArray("timeout:20");
    }
    void aSingleGlitchIsSurvived() {
        QFETCH(QByteArray, fault);
        startServing(20, fault);
        QVERIFY2(connected(), "the simulated instrument never showed up");
        openProject();
        Dialogs::clearLog();
        w->AGaugeRead->trigger();
        QCOMPARE(w->statusText(),
                 QString("Data readed (Series: %1, impacts: 20)").arg(served->SeriesCount));
        QVERIFY(Dialogs::shownTexts().isEmpty());
        QCOMPARE(w->AUndo->toolTip(), QString("Undo reading from the device"));
        const QString saved = f->path("downloaded.vrk12");
        Dialogs::queueFileName(saved);
        w->ASaveAsExecute();
        QCOMPARE(fileBytes(saved), fileBytes(f->path("served.vrk12")));
    }

    // Cancel (the status bar's button, or Escape in the window) stops a download part-way and
    // leaves the project exactly as before the attempt; meanwhile the progress says which
    // record of how many is being read.
    void cancellingADownloadLeavesTheProjectAsItWas_data() {
        QTest::addColumn<bool>("escape");
        QTest::newRow("button") << false;
        QTest::newRow("Escape") << true;
    }
    void cancellingADownloadLeavesTheProjectAsItWas() {
        QFETCH(bool, escape);
        startServing(150, {}, 1000); // about two seconds
        QVERIFY2(connected(), "the simulated instrument never showed up");
        const auto before = openProject();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        const Face faceBefore = face();
        Dialogs::clearLog();
        QString progressText;
        bool buttonShown = false;
        QTimer::singleShot(600, [&] {
            progressText = w->ProgressBar1->text();
            buttonShown = w->CancelButton && w->CancelButton->isVisible();
            if (escape)
                QTest::keyClick(w.get(), Qt::Key_Escape);
            else if (w->CancelButton)
                w->CancelButton->click();
        });
        w->AGaugeRead->trigger();
        QVERIFY(buttonShown);
        const QRegularExpression recordOf("^record ([0-9]+) of 150$");
        const auto match = recordOf.match(progressText);
        QVERIFY2(match.hasMatch(), qPrintable(progressText));
        QVERIFY(match.captured(1).toInt() >= 1 && match.captured(1).toInt() < 150);
        QCOMPARE(w->statusText(), QString("Reading from the instrument was cancelled"));
        QVERIFY(sameArchive(w->archive(), *before));
        QVERIFY(face() == faceBefore);
        QVERIFY(Dialogs::shownTexts().isEmpty());
        QVERIFY(!w->CancelButton->isVisible());
        QVERIFY(!w->ProgressBar1->isVisible());
        QVERIFY(!UsbEvents().USBThreadBusyEvent->isSet());
        // Escape does nothing once no read runs, and the next download is whole.
        QTest::keyClick(w.get(), Qt::Key_Escape);
        QCOMPARE(w->statusText(), QString("Reading from the instrument was cancelled"));
        w->AGaugeRead->trigger();
        QCOMPARE(w->archive().RecordCount, 150u);
        QCOMPARE(std::memcmp(w->archive().Records, served->Records, 150 * sizeof(GaugeRecord)), 0);
    }

    // A file that is rejected changes nothing: neither the open project, nor the title, nor
    // the undo history; the box says why in words the user can act on.
    void aRejectedFileChangesNothingAndSaysWhy_data() {
        QTest::addColumn<int>("cutAt"); // 0: the checksum spoilt instead
        QTest::addColumn<QString>("why");
        QTest::newRow("cut short") << 12288
                                   << "The file ends after 12,288 of %1 bytes — it may "
                                      "have been cut off while copying.";
        QTest::newRow("damaged") << 0 << "The checksum does not match";
    }
    void aRejectedFileChangesNothingAndSaysWhy() {
        QFETCH(int, cutAt);
        QFETCH(QString, why);
        f = std::make_unique<AppFixture>();
        w = f->startEnglishAndOpen(f->synthProject("open.vrk12", 25, 5, true));
        QCOMPARE(w->archive().RecordCount, 25u);
        const auto before = std::make_unique<Archive>(w->archive());
        const Face faceBefore = face();
        const QByteArray whole = fileBytes(f->synthProject("other.vrk12", 30, 8));
        QByteArray bad = whole;
        if (cutAt > 0)
            bad.truncate(cutAt);
        else
            bad[600] = char(bad[600] ^ 0x10);
        const QString path = f->path("bad.vrk12");
        {
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(bad);
        }
        Dialogs::clearLog();
        Dialogs::queueFileName(path);
        w->AOpen->trigger();
        QVERIFY(sameArchive(w->archive(), *before));
        QVERIFY(face() == faceBefore);
        QCOMPARE(Dialogs::shownTexts().size(), 1);
        const QString expected =
            why.contains("%1") ? why.arg(QLocale(QLocale::English).toString(whole.size())) : why;
        QVERIFY2(Dialogs::shownTexts().first().contains(expected),
                 qPrintable(Dialogs::shownTexts().first()));
        QVERIFY(Dialogs::shownTexts().first().contains("bad.vrk12"));
        // The next good file opens as one undo step.
        Dialogs::queueFileName(f->path("other.vrk12"));
        w->AOpen->trigger();
        QCOMPARE(w->archive().RecordCount, 30u);
        QCOMPARE(w->AUndo->toolTip(), QString("Undo project file opening"));
        w->AUndoExecute();
        QVERIFY(sameArchive(w->archive(), *before));
        QVERIFY(face().title == faceBefore.title);
    }

    // While a download runs, the window keeps serving its messages: every command that would
    // read or change the project is disabled meanwhile, and nothing done then changes it.
    void commandsDuringADownloadChangeNothing() {
        startServing(150, {}, 1000); // 150 records: about two seconds
        QVERIFY2(connected(), "the simulated instrument never showed up");
        openProject();
        const QList<QAction*> locked = {w->AOpen,          w->ASave,      w->ASaveAs,  w->AClose,
                                        w->ADeleteResults, w->AGaugeRead, w->ALangRus, w->ALangEng,
                                        w->ACopyTable1,    w->ACopyTable2};
        bool sawLocked = false;
        const auto dialogsBefore = Dialogs::fileDialogCalls().size();
        QTimer::singleShot(300, [&] {
            sawLocked = w->projectLocked();
            for (QAction* a : locked)
                if (a->isEnabled())
                    sawLocked = false;
            sawLocked = sawLocked && !w->StringGrid1->isEnabled() && !w->StringGrid2->isEnabled() &&
                        !w->MemoComment->isEnabled();
            // Whatever gets through anyway does nothing.
            Dialogs::queueFileName(f->synthProject("other.vrk12", 7, 9));
            for (QAction* a : locked)
                a->trigger();
            w->AOpenExecute(true);
            w->AGaugeReadExecute();
        });
        w->AGaugeRead->trigger();
        QVERIFY(sawLocked);
        const Archive& a = w->archive();
        QCOMPARE(a.RecordCount, 150u);
        QCOMPARE(std::memcmp(a.Records, served->Records, 150 * sizeof(GaugeRecord)), 0);
        QVERIFY(w->projectFileName().isEmpty());
        QVERIFY(w->modified());
        for (QAction* a : locked)
            QVERIFY2(a->isEnabled(), qPrintable(a->objectName()));
        QVERIFY(w->StringGrid1->isEnabled() && w->MemoComment->isEnabled());
        // No Open dialog came up; the answer queued for it is still there.
        QCOMPARE(Dialogs::fileDialogCalls().size(), dialogsBefore);
        QVERIFY(!Dialogs::openFileName({}, {}, {}, {}).isEmpty());
    }

    // Closing the window (its close button or File > Exit) during a download ends the
    // download and then the window; the worker is gone before the window is.
    void closingDuringADownloadEndsCleanly() {
        // A full archive at about 50 µs a transfer takes over a second; the close comes at
        // another moment of it in every run.
        for (int run = 0; run < 20; ++run) {
            startServing(2047, {}, 50);
            QVERIFY2(connected(), "the simulated instrument never showed up");
            const int after = 10 + 23 * run;
            QTimer::singleShot(after, [&, run] {
                if (run % 2 == 0)
                    w->close();
                else
                    w->AExit->trigger();
            });
            w->AGaugeRead->trigger();
            QTRY_VERIFY_WITH_TIMEOUT(w->exited(), 10000);
            QVERIFY(!w->isVisible());
            QVERIFY(!UsbEvents().UsbReadyEvent);    // the link was taken down
            QCOMPARE(w->archive().RecordCount, 0u); // the download was cut short
            cleanup();
        }
    }

    void aSaveThatFailsStopsTheDownload() {
        startServing(5);
        QVERIFY2(connected(), "the simulated instrument never showed up");
        const auto before = openProject();
        w->document().setFileName(f->path("gone/open.vrk12")); // its folder has vanished
        w->document().setModified(true);
        Dialogs::queueAnswer(Dialogs::Answer::Yes); // save the changes
        Dialogs::queueFileName(QString());          // ... but cancel the Save As it leads to
        w->AGaugeRead->trigger();
        QVERIFY(sameArchive(w->archive(), *before));
        QVERIFY(w->modified());
        QVERIFY(!UsbEvents().USBThreadBusyEvent->isSet());
        QVERIFY(w->AGaugeRead->isEnabled());
    }

    // Why nothing happens: no instrument, or no USB library.
    void readingWithoutAnInstrumentSaysWhy() {
        f = std::make_unique<AppFixture>();
        f->writeSettings({{"Config", "LangId", "Eng"}});
        qputenv("VRK12_SIM_PRESENT", "0");
        w = f->start();
        QTRY_VERIFY_WITH_TIMEOUT(
            (w->AGaugeRead->trigger(),
             w->statusText().startsWith("The device is not connected to the USB bus")),
            10000);
        QCOMPARE(w->archive().RecordCount, 0u);
    }
    void readingWithoutTheUsbLibrarySaysWhy() {
        f = std::make_unique<AppFixture>();
        f->writeSettings({{"Config", "LangId", "Eng"}});
        const QByteArray library = qgetenv("VRK12_LIBUSB");
        qputenv("VRK12_LIBUSB", f->path("no-such-libusb.so").toLocal8Bit());
        w = f->start();
        QTRY_VERIFY_WITH_TIMEOUT(
            (w->AGaugeRead->trigger(), w->statusText().startsWith("The USB library could not be "
                                                                  "loaded: ")),
            10000);
        QVERIFY(w->statusText().endsWith("no-such-libusb.so"));
        w.reset();
        qputenv("VRK12_LIBUSB", library);
    }

    // The instrument cannot be opened (no access rights, or gone between search and open):
    // the download fails and says so, and nothing is ever called on a missing handle.
    void anInstrumentThatCannotBeOpenedFailsTheDownload() {
        startServing(5, "open");
        QVERIFY2(connected(), "the simulated instrument never showed up");
        const auto before = openProject();
        w->AGaugeRead->trigger();
        QCOMPARE(w->statusText(), QString("Error reading data from the device"));
        // The worker's lamp colour is posted, not waited for: it shows with the next round of
        // messages.
        QTRY_COMPARE(w->lampColour(), QColor(Qt::black));
        QVERIFY(sameArchive(w->archive(), *before));
        QVERIFY(!UsbEvents().USBThreadBusyEvent->isSet());
    }

    void aSecondActionWhileOneRunsDoesNothing() {
        startServing(3);
        QVERIFY2(connected(), "the simulated instrument never showed up");
        QVERIFY(UsbEvents().TrySetBusy()); // an action under way
        w->AGaugeReadExecute();
        QCOMPARE(w->archive().RecordCount, 0u);
        QVERIFY(UsbEvents().USBThreadBusyEvent->isSet());
        UsbEvents().ResetBusy();
    }

    void eepromDump() {
        startServing(3);
        QVERIFY2(connected(), "the simulated instrument never showed up");
        const QString eeprom = f->path("EEPROM.bin");
        Dialogs::queueFileName(eeprom);
        Dialogs::queueFileName(QString()); // no Flash
        w->ARdFromEEPROMExecute();
        QCOMPARE(QFile(eeprom).size(), 65536);
        QCOMPARE(w->statusText(), "EEPROM content read into file \"" + eeprom + "\"");
        QCOMPARE(Dialogs::fileDialogCalls().last().proposedName, QString("Flash.bin"));
    }

    void eepromFailureAtChunk51KeepsWhatWasReadAndSkipsTheFlash() {
        startServing(3, repeated("refuse:51"));
        QVERIFY2(connected(), "the simulated instrument never showed up");
        const QString eeprom = f->path("EEPROM.bin");
        Dialogs::queueFileName(eeprom);
        const int dialogsBefore = int(Dialogs::fileDialogCalls().size());
        w->ARdFromEEPROMExecute();
        QCOMPARE(QFile(eeprom).size(), 50 * 508);
        QCOMPARE(w->statusText(), QString("Error reading data from the device"));
        QCOMPARE(int(Dialogs::fileDialogCalls().size()), dialogsBefore + 1); // no Flash dialog
        QVERIFY(!UsbEvents().USBThreadBusyEvent->isSet());
    }

    // A glitched chunk is read again: the image is whole.
    void eepromDumpSurvivesAGlitch() {
        startServing(3, "timeout:51:50");
        QVERIFY2(connected(), "the simulated instrument never showed up");
        const QString eeprom = f->path("EEPROM.bin");
        Dialogs::queueFileName(eeprom);
        Dialogs::queueFileName(QString()); // no Flash
        w->ARdFromEEPROMExecute();
        const QByteArray image = fileBytes(eeprom);
        QCOMPARE(image.size(), 65536);
        QVERIFY(image.startsWith("VRK-12 EEPROM"));
        // The same instrument without the glitch.
        cleanup();
        startServing(3);
        const QString clean = f->path("clean.bin");
        Dialogs::queueFileName(clean);
        Dialogs::queueFileName(QString());
        w->ARdFromEEPROMExecute();
        QCOMPARE(image, fileBytes(clean));
    }

    // Cancel stops a Flash dump: the file keeps whole chunks read so far, the Cancel button
    // goes again.
    void cancellingAFlashDump() {
        startServing(3, {}, 100); // about three seconds for the Flash
        QVERIFY2(connected(), "the simulated instrument never showed up");
        const QString flash = f->path("Flash.bin");
        Dialogs::queueFileName(QString()); // no EEPROM
        Dialogs::queueFileName(flash);
        QTimer::singleShot(300, [&] {
            if (w->CancelButton)
                w->CancelButton->click();
        });
        w->ARdFromEEPROMExecute();
        QCOMPARE(w->statusText(), QString("Reading from the instrument was cancelled"));
        const qint64 size = QFile(flash).size();
        QVERIFY2(size > 0 && size < 0x800000 && size % 508 == 0, qPrintable(QString::number(size)));
        QVERIFY(!w->CancelButton->isVisible());
        QVERIFY(!UsbEvents().USBThreadBusyEvent->isSet());
    }

    void dumpDialogsCancelledOrAFileThatCannotBeCreated() {
        startServing(3);
        QVERIFY2(connected(), "the simulated instrument never showed up");
        Dialogs::clearLog();
        // Cancelling the EEPROM still offers the Flash; cancelling both only ends the action.
        Dialogs::queueFileName(QString());
        Dialogs::queueFileName(QString());
        w->ARdFromEEPROMExecute();
        QCOMPARE(Dialogs::fileDialogCalls().size(), 2);
        QCOMPARE(Dialogs::fileDialogCalls().at(0).proposedName, QString("EEPROM.bin"));
        QCOMPARE(Dialogs::fileDialogCalls().at(1).proposedName, QString("Flash.bin"));
        QVERIFY(Dialogs::shownTexts().isEmpty());
        QVERIFY(!UsbEvents().USBThreadBusyEvent->isSet());

        // A file that cannot be created is reported and the Flash is not offered.
        Dialogs::clearLog();
        const QString blocked = f->path("no-such-folder/EEPROM.bin");
        Dialogs::queueFileName(blocked);
        w->ARdFromEEPROMExecute();
        QCOMPARE(Dialogs::fileDialogCalls().size(), 1);
        QCOMPARE(Dialogs::shownTexts(),
                 QStringList{Msg(82, LangEnglish) + ". \"" + blocked + "\""});
        QVERIFY(!QFile::exists(blocked));
        QVERIFY(!UsbEvents().USBThreadBusyEvent->isSet());
    }
};

QTEST_MAIN(TestDownload)
#include "test_download.moc"
