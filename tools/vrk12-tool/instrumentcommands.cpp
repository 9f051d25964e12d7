#include "instrumentcommands.h"

#include "archive.h"
#include "events.h"
#include "instrumentreads.h"
#include "libusb.h"
#include "projectfile.h"
#include "protocol.h"
#include "toolmessages.h"

#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>

#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {

// The link's reports on a terminal: nothing is printed as it happens (the progress bar owns
// the line); the texts of the command that failed explain it afterwards.
class TerminalUsbUi : public UsbUi {
public:
    QStringList texts;

    void statusText(const QString& text) override { note(text); }
    void historyText(const QString&) override {}
    void errorText(const QString& text) override { note(text); }
    void panel1Text(const QString& text) override { note(text); }
    void lamp(uint32_t) override {}
    void deviceConnected(bool) override {}

private:
    void note(const QString& text) {
        if (!text.isEmpty() && !texts.contains(text))
            texts << text;
    }
};

// "[#######.............]  1234/2047 records" on stderr, redrawn only when it changes and
// only when somebody watches.
class ProgressLine {
public:
    ProgressLine(const char* unit, long long total) : unit_(unit), total_(total) {}
    ~ProgressLine() { finish(); }

    void show(long long done) {
        if (!tty_ || total_ <= 0)
            return;
        const int width = 30;
        const int filled = int(done * width / total_);
        const int percent = int(done * 100 / total_);
        if (percent == shownPercent_ && filled == shownFilled_)
            return;
        shownPercent_ = percent;
        shownFilled_ = filled;
        char bar[width + 1];
        std::memset(bar, '.', width);
        std::memset(bar, '#', size_t(filled));
        bar[width] = '\0';
        std::fprintf(stderr, "\r[%s] %3d%%  %lld/%lld %s", bar, percent, done, total_, unit_);
        std::fflush(stderr);
        drawn_ = true;
    }
    void finish() {
        if (drawn_)
            std::fputc('\n', stderr);
        drawn_ = false;
    }

private:
    const char* unit_;
    long long total_;
    int shownPercent_ = -1;
    int shownFilled_ = -1;
    bool drawn_ = false;
    const bool tty_ = isatty(fileno(stderr)) != 0;
};

// The USB library loaded and the instrument found, with the handlers' hooks pointing here.
// Commands run on this thread: the handler, then Error for a link error, as the worker does.
class Session {
public:
    Session() {
        CommandHooks.deviceConnected = [] { return true; };
        CommandHooks.resetEvents = nullptr;
        CommandHooks.signalReady = nullptr;
        // A failed transfer's own error text says more than the link error that follows it.
        // (A short transfer is logged as an error too; the link error covers that case.)
        LibUSB.setLogSink([this](const QString& line) {
            static const QRegularExpression failed(
                QStringLiteral("^LibUsb (Write|Read)Data\\(\\).* ERROR (LibUsb: )?(.*)$"));
            const QRegularExpressionMatch m = failed.match(line);
            if (!m.hasMatch() || m.captured(3).startsWith(QLatin1String("Error ")))
                return;
            ui.errorText((m.captured(1) == u"Write" ? QStringLiteral("USB write: ")
                                                    : QStringLiteral("USB read: ")) +
                         m.captured(3));
        });
    }
    ~Session() {
        LibUSB.CloseDevice();
        LibUSB.Unload();
        LibUSB.setLogSink(nullptr);
        CommandHooks.deviceConnected = nullptr;
    }

    // Empty when the instrument is ready, else what is wrong.
    QString open() {
        if (LibUSB.LoadLibusb(ui) != 0)
            return QStringLiteral("cannot load the USB library \"%1\"").arg(libusbLibraryName());
        if (LibUSB.CheckDevice(ui) != 0)
            return QStringLiteral("no instrument on the USB bus (is it plugged in and on?)");
        DeviceConnected = true;
        return QString();
    }

    bool run(const std::shared_ptr<UsbCommand>& command) {
        ui.texts.clear();
        UsbResult = -1; // a handler that gives up before the device opens leaves it alone
        runCommand(*command, ui);
        return command->succeeded();
    }

    // Why the last command failed.
    QString failure(const QString& what) const {
        // The presence test found the instrument, so "not connected" would mislead here: it
        // is there but could not be opened, most often for want of access rights.
        if (UsbResult.load() == UsbOpenFailed) {
            QStringList reasons{QStringLiteral(
                "the instrument is on the USB bus but could not be opened (no access rights? "
                "install the udev rule 60-vrk12.rules and plug it in again)")};
            for (const QString& text : ui.texts)
                if (text.startsWith(QLatin1String("LibUsb: ")))
                    reasons << text;
            return what + QStringLiteral(": ") + reasons.join(QStringLiteral("; "));
        }
        const QString reason =
            ui.texts.isEmpty()
                ? QStringLiteral("the instrument did not answer (result %1)").arg(UsbResult.load())
                : ui.texts.join(QStringLiteral("; "));
        return what + QStringLiteral(": ") + reason;
    }

    TerminalUsbUi ui;
};

} // namespace

int downloadArchive(const QString& output) {
    Session session;
    if (const QString problem = session.open(); !problem.isEmpty())
        return fail(problem);
    const auto run = [&](const std::shared_ptr<UsbCommand>& c) { return session.run(c); };

    Archive& a = mainArchive();
    std::unique_ptr<ProgressLine> progress;
    QString doing;
    ArchiveReadHooks hooks;
    hooks.step = [&](ArchiveStep step, const Archive& archive) {
        switch (step) {
        case ArchiveStep::Count:
            doing = QStringLiteral("reading the record count");
            break;
        case ArchiveStep::SoilNames:
        case ArchiveStep::ObjectNames:
            doing = QStringLiteral("reading the name tables");
            break;
        case ArchiveStep::Tail:
            doing = QStringLiteral("reading the archive's tail");
            break;
        case ArchiveStep::Records:
            doing = QStringLiteral("reading the records");
            progress = std::make_unique<ProgressLine>(
                "records", int(std::min<uint32_t>(archive.RecordCount, MaxRecords)));
            progress->show(0);
            break;
        }
    };
    hooks.progress = [&](int done) { progress->show(done); };
    if (!readArchive(a, run, hooks)) {
        if (progress)
            progress->finish();
        return fail(session.failure(doing));
    }
    const int records = int(std::min<uint32_t>(a.RecordCount, MaxRecords));
    if (progress)
        progress->show(records);
    // Written whole or not at all: a failed save leaves an existing file as it was.
    QString error;
    if (!writeProjectFile(output, a, QByteArray(), &error))
        return fail(output + QStringLiteral(": cannot write: ") + error);
    std::fprintf(stderr, "%d records in %u series\n", records, a.SeriesCount);
    return 0;
}

int dumpMemories(const QString& eepromFile, const QString& flashFile) {
    Session session;
    if (const QString problem = session.open(); !problem.isEmpty())
        return fail(problem);
    struct Memory {
        const char* name;
        const QString& file;
        uint8_t code;
        uint32_t size;
    };
    for (const Memory& m : {Memory{"EEPROM", eepromFile, CodeEEPROMRd, EepromBytes},
                            Memory{"Flash", flashFile, CodeFlashRd, FlashBytes}}) {
        if (m.file.isEmpty())
            continue;
        QSaveFile file(m.file);
        if (!file.open(QIODevice::WriteOnly))
            return fail(m.file + QStringLiteral(": cannot create: ") + file.errorString());
        ProgressLine progress("bytes", m.size);
        uint32_t failedAt = 0;
        const MemoryReadEnd end = readMemory(
            m.code, m.size, [&](const std::shared_ptr<UsbCommand>& c) { return session.run(c); },
            [&](const uint8_t* bytes, int length, uint32_t address) {
                if (file.write(reinterpret_cast<const char*>(bytes), length) != length)
                    return false;
                progress.show(address + uint32_t(length));
                return true;
            },
            &failedAt);
        progress.finish();
        // An incomplete image is never left behind under the chosen name.
        if (end == MemoryReadEnd::CommandFailed) {
            file.cancelWriting();
            return fail(session.failure(QStringLiteral("reading the %1 at 0x%2")
                                            .arg(QLatin1String(m.name))
                                            .arg(failedAt, 0, 16)));
        }
        if (end == MemoryReadEnd::SinkFailed || !file.commit())
            return fail(m.file + QStringLiteral(": cannot write: ") + file.errorString());
    }
    return 0;
}
