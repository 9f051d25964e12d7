// Reading the archive and dumping the memory through the main window, with the instrument
// simulator on the other end of the real loader, protocol and worker thread.

#include "appfixture.h"

#include "events.h"
#include "resultgrids.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTest>
#include <QTimer>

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

    // A download that fails part-way leaves the open project exactly as it was: no record of
    // the instrument's, nor of an earlier project, survives under the other's counts.
    void aFailedDownloadLeavesTheOpenProjectAsItWas_data() {
        QTest::addColumn<QByteArray>("fault");
        // Count, two name tables and the tail are commands 1 to 4; each record then takes
        // five chunks and the next address, so chunk 3 of record 10 is command 5 + 60 + 2.
        QTest::newRow("refused chunk") << QByteArray("refuse:67:2");
        QTest::newRow("refused name table") << QByteArray("refuse:2");
        QTest::newRow("instrument vanishing") << QByteArray("vanish:40");
        QTest::newRow("bad next address") << QByteArray("badcount:12");
        // A sample of the sweep that the tool's tests run over every command.
        QTest::newRow("refused count") << QByteArray("refuse:1");
        QTest::newRow("no answer to the tail") << QByteArray("timeout:4:100");
        // Silent for the transfer's whole time-out: the window gives up after a second.
        QTest::newRow("silent in record 3") << QByteArray("timeout:20");
        QTest::newRow("vanishing at the first chunk") << QByteArray("vanish:5");
        QTest::newRow("refused last chunk") << QByteArray("refuse:123");
    }
    void aFailedDownloadLeavesTheOpenProjectAsItWas() {
        QFETCH(QByteArray, fault);
        startServing(20, fault);
        QVERIFY2(connected(), "the simulated instrument never showed up");
        const auto before = openProject();
        QVERIFY(before->RecordCount == 25);
        const QString project = w->projectFileName();
        const QString firstCell = table1Text(0, 0);
        w->AGaugeRead->trigger();
        QCOMPARE(w->statusText(), QString("Error reading data from the device"));
        QVERIFY(sameArchive(w->archive(), *before));
        QCOMPARE(w->projectFileName(), project);
        QVERIFY(!w->modified());
        QCOMPARE(table1Text(0, 0), firstCell);
        QVERIFY(!w->ProgressBar1->isVisible());
        QVERIFY(!UsbEvents().USBThreadBusyEvent->isSet());
        QVERIFY(w->AOpen->isEnabled() && w->StringGrid1->isEnabled());
        // Saved now, the file is the project that was open, not a mixture.
        w->ASaveExecute();
        auto saved = std::make_unique<Archive>();
        QVERIFY(readProjectFile(project, *saved).ok());
        QVERIFY(sameArchive(*saved, *before));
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
        startServing(3, "refuse:51");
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
