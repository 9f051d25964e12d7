// The instrument: the worker thread and its events, plug notices, the archive download and
// the memory dump.

#include "app/mainwindow/formmain.h"

#include "app/common/dialogs.h"
#include "app/common/progressthrottle.h"
#include "app/common/windowcontext.h"
#include "app/mainwindow/resultgrids.h"
#include "app/mainwindow/undotexts.h"
#include "app/mainwindow/windowusbui.h"
#include "i18n/messages.h"
#include "model/series.h"
#include "platform/devicemonitor.h"
#include "usb/events.h"
#include "usb/instrumentreads.h"
#include "usb/libusb.h"
#include "usb/protocol.h"
#include "usb/usbthread.h"

#include <QAction>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLabel>
#include <QProgressBar>

namespace {
// An instrument that has not finished a command for this long has stopped answering. A
// command waits up to UsbTimeoutMs for its answer before it fails and is tried again, so a
// single silent answer must not count as a stall.
constexpr int StallTimeoutMs = UsbTimeoutMs + 1000;
} // namespace

int TForm1::runOnWorker(const std::shared_ptr<UsbOperation>& operation,
                        const std::function<void()>& watch) {
    if (projectLock_.closePending())
        return -1;
    // A link error or a refusal also ends the run (after putting its text up): going on after
    // a refused chunk would take whatever came as the instrument's data.
    return RunOnWorker(
        UsbEvents(), operation, StallTimeoutMs,
        [this] { return projectLock_.closePending() || readCancelRequested_; }, watch);
}

void TForm1::startInstrumentLink() {
    guarded("Form1::startInstrumentLink", [&] {
        // One link per process: a second main window (only tests make one) has none.
        if (UsbEvents().UsbReadyEvent)
            return;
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

bool TForm1::instrumentAvailable() {
    if (projectLocked() || !usbThread_ || !UsbEvents().USBThreadBusyEvent)
        return false;
    if (usbThread_->library() == USBThread::Library::Missing) {
        PrintErrorToStatusBar(
            Tr(u"Не удалось загрузить библиотеку USB: ", u"The USB library could not be loaded: ") +
            libusbLibraryName());
        return false;
    }
    if (!DeviceConnected.load()) {
        PrintErrorToStatusBar(instrumentNotConnectedText());
        return false;
    }
    return true;
}

void TForm1::AGaugeReadExecute() {
    guarded("Form1::AGaugeReadExecute", [&] {
        if (!instrumentAvailable() || !UsbEvents().TrySetBusy())
            return;
        // The archive is read into an archive of its own and replaces the open project only
        // once all of it has come: a download that fails part-way leaves the project as it
        // was, and no record of it survives under the new one's counts. The worker reads it
        // as one run; the archive and the failure are the run's until the run has ended.
        auto fresh = std::make_shared<std::unique_ptr<Archive>>(std::make_unique<Archive>());
        auto failure = std::make_shared<ArchiveReadFailure>();
        QString failureBox;
        bool complete = false;
        {
            struct Busy {
                ~Busy() { UsbEvents().ResetBusy(); }
            } busy;
            ProjectLock::Hold lock(projectLock_);
            if (modified() && !SaveRequest())
                return;
            CancellableRead cancellable(context());
            PrintStatusBarGeneral(Msg(MsgId::ReadingArchiveParameters));

            // On the worker: the steps and the record under way go into the run's counters.
            auto read = std::make_shared<UsbOperation>(
                [fresh, failure](const RunCommand& run, UsbOperation& self) {
                    ArchiveReadHooks hooks;
                    hooks.step = [&self](ArchiveStep step, const Archive& a) {
                        if (step == ArchiveStep::Tail)
                            self.maximum.store(int(std::min<uint32_t>(a.RecordCount, MaxRecords)));
                        self.step.store(int(step));
                    };
                    hooks.record = [&self](int record) { self.position.store(record + 1); };
                    return readArchive(**fresh, run, hooks, failure.get()) ? 0 : 1;
                });
            // Here: each step's status text, in order even when the worker passed several
            // between two looks, and the progress bar with the record under way.
            ProgressThrottle progress(ProgressBar1);
            int shown = int(ArchiveStep::Count);
            const auto watch = [&] {
                const int step = read->step.load();
                for (; shown < step; ++shown) {
                    switch (ArchiveStep(shown + 1)) {
                    case ArchiveStep::Count:
                        break;
                    case ArchiveStep::SoilNames:
                        PrintStatusHistory(Msg(MsgId::ArchiveParametersRead));
                        PrintStatusBarGeneral(Msg(MsgId::ReadingSoilNames));
                        break;
                    case ArchiveStep::ObjectNames:
                        PrintStatusBarGeneral(Msg(MsgId::ReadingObjectNames));
                        break;
                    case ArchiveStep::Tail:
                        PrintStatusBarGeneral(Msg(MsgId::ReadingData));
                        ProgressBar1->setMaximum(read->maximum.load());
                        ProgressBar1->setValue(0);
                        ProgressBar1->setFormat(Tr(u"запись %v из %m", u"record %v of %m"));
                        ProgressBar1->setTextVisible(true);
                        ProgressBar1->show();
                        StatusPanel1Text->clear();
                        break;
                    case ArchiveStep::Records:
                        break;
                    }
                }
                if (shown >= int(ArchiveStep::Tail))
                    progress.setValue(read->position.load());
            };
            const int result = runOnWorker(read, watch);
            ProgressBar1->hide();
            ProgressBar1->setTextVisible(false);
            if (result != 0) {
                // The run may have ended on its own at the cancel, with a failure of its own.
                if (readCancelRequested_) {
                    // Said at the cancel already, unless the run's last texts came after it.
                    if (statusText() != readCancelledText())
                        PrintStatusBarGeneral(readCancelledText());
                    return;
                }
                // A run that was given up on may still be writing its failure: what the
                // window saw of it says where it stood.
                ArchiveReadFailure stalled;
                if (result < 0) {
                    stalled.step = ArchiveStep(read->step.load());
                    stalled.record = std::max(read->position.load() - 1, 0);
                    stalled.records = read->maximum.load();
                    stalled.problem = ReadProblem::NoAnswer;
                }
                const ArchiveReadFailure& f = result < 0 ? stalled : *failure;
                PrintStatusHistory(archiveReadFailureDetail(f));
                PrintStatusBarGeneral(Msg(MsgId::DeviceReadError));
                if (!projectLock_.closePending())
                    failureBox = archiveReadFailureText(f);
            }
            complete = result == 0;
        }
        // Told once the busy mark and the lock are given back.
        if (!failureBox.isEmpty())
            Dialogs::warning(failureBox);
        // Nothing has changed unless all of it came: a cancelled save question, a failure and
        // a cancelled read leave the project, its title and the undo history as they were.
        if (!complete)
            return;
        // Undo brings back the project as it was before the download.
        recordUndo(UndoTextsOf::ArchiveRead);

        // The new project; the lock and the busy mark were given back before the tables fill.
        TimerWriteComment.stop();
        DataClear();
        // The run has ended: the worker no longer touches the archive.
        std::unique_ptr<Archive> archiveRead = std::move(*fresh);
        const bool any = archiveRead->RecordCount != 0;
        document_->replace(std::move(archiveRead), QByteArray(), QString(), any);
        if (!any) {
            NewApplicationTitle();
            PrintStatusBarGeneral(Msg(MsgId::ArchiveEmpty));
            return;
        }
        PrintStatusBarGeneral(
            Msg(MsgId::DataRead) + QStringLiteral(" (") + Msg(MsgId::SeriesCountPrefix) +
            QString::number(archive().SeriesCount) + QStringLiteral(", ") +
            Msg(MsgId::ImpactCountPrefix) + QString::number(archive().RecordCount) + u')');
        DataTable1Fill();
        DataTable2Fill(StringGrid1->currentGridRow() - 2);
        NewApplicationTitle();
        addToLibrary(QString());
    });
}

bool TForm1::dumpMemory(const QString& fileName, std::shared_ptr<QFile> file, uint32_t size,
                        bool eeprom) {
    CancellableRead cancellable(context());
    PrintStatusBarGeneral(Msg(eeprom ? MsgId::EepromReadStarted : MsgId::FlashReadStarted) +
                          fileName + u'"');
    ProgressBar1->setMaximum(int(size));
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    StatusPanel1Text->clear();
    // The worker reads and writes the chunks; the file is the run's until the run has ended.
    const uint8_t code = eeprom ? CodeEEPROMRd : CodeFlashRd;
    auto dump = std::make_shared<UsbOperation>([file, code, size](const RunCommand& run,
                                                                  UsbOperation& self) {
        MemoryReadEnd end =
            readMemory(code, size, run, [&](const uint8_t* bytes, int length, uint32_t address) {
                if (file->write(reinterpret_cast<const char*>(bytes), length) != length)
                    return false;
                self.position.store(int(address));
                return true;
            });
        // What was read is on disk before the run ends, also when it was cut short.
        if (!file->flush() && end == MemoryReadEnd::Complete)
            end = MemoryReadEnd::SinkFailed;
        file->close();
        return int(end);
    });
    file.reset();
    ProgressThrottle progress(ProgressBar1);
    const int result = runOnWorker(dump, [&] { progress.setValue(dump->position.load()); });
    // A run given up on (a cancel, a close, a stall) stops at its next command; until then the
    // worker may still be writing a chunk. What the file holds is told only once the run is
    // over and the file closed, so that it holds whole chunks when the user looks at it.
    QDeadlineTimer runEnd(StallTimeoutMs);
    while (!dump->finished() && !runEnd.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        EventWait(UsbEvents().UsbReadyEvent, 25);
    }
    const MemoryReadEnd end = result < 0 ? MemoryReadEnd::CommandFailed : MemoryReadEnd(result);
    if (end != MemoryReadEnd::Complete && readCancelRequested_) {
        // The file keeps the chunks read so far, as after a failure.
        if (statusText() != readCancelledText())
            PrintStatusBarGeneral(readCancelledText());
        return false;
    }
    if (end != MemoryReadEnd::Complete) {
        PrintStatusBarGeneral(end == MemoryReadEnd::CommandFailed
                                  ? Msg(MsgId::DeviceReadError)
                                  : Msg(MsgId::ReadToFileError) + fileName + u'"');
        return false;
    }
    ProgressBar1->setValue(ProgressBar1->maximum());
    PrintStatusBarGeneral(Msg(eeprom ? MsgId::EepromReadDone : MsgId::FlashReadDone) + fileName +
                          u'"');
    return true;
}

void TForm1::ARdFromEEPROMExecute() {
    guarded("Form1::ARdFromEEPROMExecute", [&] {
        if (!instrumentAvailable() || !UsbEvents().TrySetBusy())
            return;
        struct End {
            TForm1* w;
            ~End() {
                w->ProgressBar1->hide();
                UsbEvents().ResetBusy();
            }
        } end{this};
        ProjectLock::Hold lock(projectLock_);
        const QString filter = Tr(u"Двоичные файлы (*.bin)|*.bin|Все файлы (*.*)|*.*",
                                  u"Binaries Files (*.bin)|*.bin|All Files (*.*)|*.*");
        struct Memory {
            const char* proposed;
            uint32_t size;
            bool eeprom;
        };
        for (const Memory& m :
             {Memory{"EEPROM.bin", EepromBytes, true}, Memory{"Flash.bin", FlashBytes, false}}) {
            if (projectLock_.closePending())
                return;
            const QString path = Dialogs::saveFileName(Msg(MsgId::ActionSaveAs), DocumentsFolder,
                                                       QString::fromLatin1(m.proposed), filter,
                                                       QStringLiteral("bin"));
            if (path.isEmpty())
                continue;
            auto file = std::make_shared<QFile>(path);
            if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                Dialogs::warning(Msg(MsgId::CannotCreateFile) + QStringLiteral(". \"") + path +
                                 u'"');
                return;
            }
            // A dump cut short keeps the chunks read so far; the Flash is not offered then.
            if (!dumpMemory(path, std::move(file), m.size, m.eeprom))
                return;
        }
    });
}
