// Reading the archive and dumping the memory through the main window, with the instrument
// simulator on the other end of the real loader, protocol and worker thread.

#include "appfixture.h"

#include "events.h"
#include "resultgrids.h"

#include <QFile>
#include <QProgressBar>
#include <QTest>

class TestDownload : public QObject {
    Q_OBJECT

    std::unique_ptr<AppFixture> f;
    std::unique_ptr<TForm1> w;
    std::unique_ptr<Archive> served;

    // Starts a window whose instrument serves `records` synthetic drops.
    void startServing(int records, const QByteArray& fault = {}) {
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
        w = f->start();
        // The connect notice is complete once its status text shows.
        QTRY_COMPARE_WITH_TIMEOUT(w->statusText(), Msg(96, LangEnglish), 10000);
    }
    bool connected() const { return DeviceConnected.load(); }

private slots:
    void cleanup() {
        w.reset();
        f.reset();
        qunsetenv("VRK12_SIM_FAULT");
    }

    void emptyArchive() {
        startServing(0);
        QVERIFY2(connected(), "the simulated instrument never showed up");
        w->Modified = true;
        Dialogs::queueAnswer(Dialogs::Answer::No); // the save question
        w->AGaugeRead->trigger();
        QCOMPARE(w->statusText(), QString("Archive is empty"));
        QCOMPARE(w->archive().RecordCount, 0u);
        QVERIFY(!w->Modified);
        QVERIFY(w->ProjectFileName.isEmpty());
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
        QVERIFY(w->Modified);
        QVERIFY(w->ProjectFileName.isEmpty());
        QVERIFY(!w->ProgressBar1->isVisible());
        QCOMPARE(static_cast<Table1Model*>(w->StringGrid1->model())->dataRowCount(),
                 int(served->SeriesCount));
        QVERIFY(!UsbEvents().USBThreadBusyEvent->isSet());
    }

    void refusalAtTheThirdChunkOfRecordTenEndsTheDownload() {
        // Count, two name tables and the tail are commands 1 to 4; each record then takes
        // five chunks and the next address, so chunk 3 of record 10 is command 5 + 60 + 2.
        startServing(20, "refuse:67:2");
        QVERIFY2(connected(), "the simulated instrument never showed up");
        w->AGaugeRead->trigger();
        QCOMPARE(w->statusText(), QString("Error reading data from the device"));
        const Archive& a = w->archive();
        QCOMPARE(a.RecordCount, 20u);
        QCOMPARE(std::memcmp(a.Records, served->Records, 10 * sizeof(GaugeRecord)), 0);
        const auto* got = reinterpret_cast<const uint8_t*>(&a.Records[10]);
        const auto* want = reinterpret_cast<const uint8_t*>(&served->Records[10]);
        QCOMPARE(std::memcmp(got, want, 1000), 0); // the first two chunks landed
        QVERIFY(std::memcmp(got, want, sizeof(GaugeRecord)) != 0);
        QVERIFY(!w->Modified);
        const auto* table = static_cast<Table1Model*>(w->StringGrid1->model());
        QCOMPARE(table->dataRowCount(), 1); // the blank row of an empty table
        for (int col = 0; col < Table1Columns; ++col)
            QVERIFY(table->gridText(Table1HeaderRows, col).isEmpty());
        QVERIFY(!w->ProgressBar1->isVisible());
        QVERIFY(!UsbEvents().USBThreadBusyEvent->isSet());
    }

    void instrumentVanishingMidwayEndsTheDownload() {
        startServing(30, "vanish:40");
        QVERIFY2(connected(), "the simulated instrument never showed up");
        w->AGaugeRead->trigger();
        QCOMPARE(w->statusText(), QString("Error reading data from the device"));
        QVERIFY(!UsbEvents().USBThreadBusyEvent->isSet());
        QVERIFY(!w->ProgressBar1->isVisible());
    }

    void aSecondActionWhileOneRunsDoesNothing() {
        startServing(3);
        QVERIFY2(connected(), "the simulated instrument never showed up");
        QVERIFY(UsbEvents().TrySetBusy()); // an action under way
        w->AGaugeRead->trigger();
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
