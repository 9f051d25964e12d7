// The instrument: the worker thread and its events, plug notices, the archive download and
// the memory dump.

#include "formmain.h"

#include "devicemonitor.h"
#include "dialogs.h"
#include "events.h"
#include "instrumentreads.h"
#include "messages.h"
#include "protocol.h"
#include "resultgrids.h"
#include "series.h"
#include "usbthread.h"
#include "windowusbui.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QProgressBar>

namespace {
constexpr int StepTimeoutMs = 1000;

// One command: set its event and wait for the worker's ready signal. A link error or a
// refusal also signals ready (after putting its text up), so the result decides as well:
// going on after a refused chunk would take whatever the buffer held as the instrument's data.
bool runStep(Event* command) {
    command->set();
    return EventWait(UsbEvents().UsbReadyEvent, StepTimeoutMs) == 0 && UsbResult.load() == 0;
}

// The same for the shared read loops, which name their commands by code.
bool runCommandStep(uint8_t code) {
    Events& ev = UsbEvents();
    switch (code) {
    case CodeFlashRd:
        return runStep(ev.RdFlashEvent);
    case CodeRdNextRec:
        return runStep(ev.rdNextRecEvent);
    case CodeEEPROMRd:
        return runStep(ev.RdEEPROMEvent);
    default:
        return false;
    }
}
} // namespace

void TForm1::startInstrumentLink() {
    guarded("Form1::startInstrumentLink", [&] {
        // One link per process: a second main window (only tests make one) has none.
        if (UsbEvents().UsbReadyEvent)
            return;
        setEventsExceptionReporter([](const QString& text) { Dialogs::warning(text); });
        UsbEvents().CreateMyEvents();
        usbUi_ = std::make_unique<WindowUsbUi>(this);
        usbThread_ = std::make_unique<USBThread>(UsbEvents(), *usbUi_);
        usbThread_->start();
        UsbEvents().CheckDeviceConnectEvent->set();
        // Every plug in or out makes the worker look again for the instrument.
        auto* monitor = new DeviceMonitor(this);
        connect(monitor, &DeviceMonitor::usbDevicesChanged, this, [] {
            if (UsbEvents().CheckDeviceConnectEvent)
                UsbEvents().CheckDeviceConnectEvent->set();
        });
    });
}

void TForm1::stopInstrumentLink(int timeoutMs) {
    if (!usbThread_)
        return;
    guarded("Form1::stopInstrumentLink", [&] {
        usbUi_->detach();
        UsbEvents().ResetEvents();
        // At close the worker gets half a second and the process goes on ending; when the
        // window itself goes away, the worker must be gone first.
        if (usbThread_->stop(timeoutMs)) {
            usbThread_.reset();
            UsbEvents().CloseMyEvents();
            DeviceConnected = false;
        }
    });
}

void TForm1::AGaugeReadExecute() {
    guarded("Form1::AGaugeReadExecute", [&] {
        Events& ev = UsbEvents();
        if (!ev.USBThreadBusyEvent || !ev.TrySetBusy())
            return;
        struct Busy {
            ~Busy() { UsbEvents().ResetBusy(); }
        } busy;
        if (Modified)
            SaveRequest();
        recordUndoForDownload();
        PrintStatusBarGeneral(Msg(99));
        auto failed = [&] {
            PrintStatusBarGeneral(Msg(148));
            ProgressBar1->hide();
        };

        ev.UsbReadyEvent->reset();
        if (!runStep(ev.rdCountEvent))
            return failed();

        Archive& a = archive();
        // From here on the open project is gone.
        a.SeriesCount = 0;
        TimerWriteComment.stop();
        DataClear(true);
        ProjectFileName.clear();
        CommentEngine.CommentFileName.clear();
        Modified = false;
        NewApplicationTitle();
        if (a.RecordCount == 0) {
            PrintStatusBarGeneral(Msg(98));
            return;
        }
        PrintStatusHistory(Msg(100));

        PrintStatusBarGeneral(Msg(105));
        if (!runStep(ev.SoilsRdEvent))
            return failed();
        PrintStatusBarGeneral(Msg(106));
        if (!runStep(ev.ObjRdEvent))
            return failed();

        PrintStatusBarGeneral(Msg(101));
        const int records = int(std::min<uint32_t>(a.RecordCount, MaxRecords));
        ProgressBar1->setMaximum(records);
        ProgressBar1->setValue(0);
        ProgressBar1->show();
        StatusPanel1Text->clear();
        if (!runStep(ev.RdTailEvent))
            return failed();

        if (!readArchiveRecords(a, records, runCommandStep,
                                [&](int done) { ProgressBar1->setValue(done); }))
            return failed();

        Modified = true;
        PrintStatusBarGeneral(Msg(102) + QStringLiteral(" (") + Msg(103) +
                              QString::number(a.SeriesCount) + QStringLiteral(", ") + Msg(104) +
                              QString::number(a.RecordCount) + u')');
        ProgressBar1->hide();
        DataTable1Fill();
        DataTable2Fill(StringGrid1->currentGridRow() - 2);
        NewApplicationTitle();
    });
}

void TForm1::recordUndoForDownload() {
    // The undo store takes its snapshot of the project about to be replaced here.
}

bool TForm1::dumpMemory(const QString& fileName, QFile& file, uint32_t size, bool eeprom) {
    PrintStatusBarGeneral(Msg(eeprom ? 140 : 142) + fileName + u'"');
    ProgressBar1->setMaximum(int(size));
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    StatusPanel1Text->clear();
    const MemoryReadEnd end =
        readMemory(eeprom ? CodeEEPROMRd : CodeFlashRd, size, runCommandStep,
                   [&](const uint8_t* bytes, int length, uint32_t address) {
                       if (file.write(reinterpret_cast<const char*>(bytes), length) != length)
                           return false;
                       ProgressBar1->setValue(int(address));
                       return true;
                   });
    if (end != MemoryReadEnd::Complete) {
        PrintStatusBarGeneral(end == MemoryReadEnd::CommandFailed ? Msg(148)
                                                                  : Msg(149) + fileName + u'"');
        return false;
    }
    ProgressBar1->setValue(ProgressBar1->maximum());
    PrintStatusBarGeneral(Msg(eeprom ? 141 : 143) + fileName + u'"');
    return true;
}

void TForm1::ARdFromEEPROMExecute() {
    guarded("Form1::ARdFromEEPROMExecute", [&] {
        Events& ev = UsbEvents();
        if (!ev.USBThreadBusyEvent || !ev.TrySetBusy())
            return;
        struct End {
            TForm1* w;
            ~End() {
                w->ProgressBar1->hide();
                UsbEvents().ResetBusy();
            }
        } end{this};
        const QString filter = Tr(u"Двоичные файлы (*.bin)|*.bin|Все файлы (*.*)|*.*",
                                  u"Binaries Files (*.bin)|*.bin|All Files (*.*)|*.*");
        struct Memory {
            const char* proposed;
            uint32_t size;
            bool eeprom;
        };
        for (const Memory& m :
             {Memory{"EEPROM.bin", EepromBytes, true}, Memory{"Flash.bin", FlashBytes, false}}) {
            const QString path =
                Dialogs::saveFileName(Msg(5), DocumentsFolder, QString::fromLatin1(m.proposed),
                                      filter, QStringLiteral("bin"));
            if (path.isEmpty())
                continue;
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                Dialogs::warning(Msg(82) + QStringLiteral(". \"") + path + u'"');
                return;
            }
            // A dump cut short keeps the chunks read so far; the Flash is not offered then.
            if (!dumpMemory(path, file, m.size, m.eeprom))
                return;
        }
    });
}
