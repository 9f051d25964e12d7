/*
 * Reads data from the instrument over USB into files: downloadArchive() makes a project file of
 * the records, and dumpMemories() saves raw images of the EEPROM and the Flash. Both open a
 * Session first and hand its run() to the reading function as a callback, so a failed command can
 * be explained through session.failure(). Progress comes back through callbacks to a ProgressLine
 * on stderr. Both return 0 on success and the result of fail() otherwise.
 */
#include "instrumentcommands.h"

#include "model/archive.h"
#include "model/projectfile.h"
#include "session.h"
#include "toolmessages.h"
#include "usb/events.h"
#include "usb/instrumentreads.h"
#include "usb/libusb.h"
#include "usb/protocol.h"

#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>

#include <cstdio>
#include <cstring>
#include <memory>

#include <unistd.h>

namespace {

// "[#######.............]  1234/2047 records" on stderr, redrawn only when it changes and
// only when somebody watches.
class ProgressLine {
public:
    // Keeps the pointer, not a copy of the text, so unit must outlive the object; the callers pass
    // string literals.
    ProgressLine(const char* unit, long long total) : unit_(unit), total_(total) {}
    ~ProgressLine() { finish(); }

    void show(long long done) {
        if (!tty_ || total_ <= 0)
            return;
        const int width = 30;
        // For 1234 of 2047 this gives 18 cells and 60 percent, both rounded down. done must stay
        // between 0 and total_, because filled is the number of cells written into the bar.
        const int filled = int(done * width / total_);
        const int percent = int(done * 100 / total_);
        // The count beside the bar moves only with these two: of 2047 records, about 20 pass
        // before the percentage changes.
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
    // Clearing drawn_ makes a second call do nothing, so the destructor adds no blank line after
    // an explicit finish().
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

} // namespace

int downloadArchive(const QString& output) {
    Session session;
    if (const QString problem = session.open(); !problem.isEmpty())
        return fail(problem);
    const auto run = [&](const std::shared_ptr<UsbCommand>& c) { return session.run(c); };

    const auto downloaded = std::make_unique<Archive>();
    Archive& a = *downloaded;
    // Stays null until the Records step, because the bar's total is known only once the record
    // count has been read. The hooks hold references to this and to doing, so both are declared
    // before readArchive() runs.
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
    // Relies on the Records step having been announced first, since that is what creates the bar.
    hooks.progress = [&](int done) { progress->show(done); };
    ArchiveReadFailure failure;
    if (!readArchive(a, run, hooks, &failure)) {
        // Ends the bar's line first, so that the error message starts on its own line.
        if (progress)
            progress->finish();
        // The index counts from 0 and the message from 1: index 0 is reported as record 1. Other
        // steps keep the text their hook call set.
        if (failure.step == ArchiveStep::Records)
            doing = QStringLiteral("reading record %1 of %2")
                        .arg(failure.record + 1)
                        .arg(failure.records);
        return fail(session.failure(doing));
    }
    // The same cap as for the bar's total, so the last show() reaches 100 percent and the summary
    // gives the capped number.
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
        // An empty name means this memory is not wanted. The EEPROM goes first and is committed
        // before the Flash is read, so a failure in the Flash leaves a finished EEPROM file in
        // place.
        if (m.file.isEmpty())
            continue;
        // QSaveFile collects the data in a temporary file and replaces the chosen one only in
        // commit(), so until then an existing file keeps its content.
        QSaveFile file(m.file);
        if (!file.open(QIODevice::WriteOnly))
            return fail(m.file + QStringLiteral(": cannot create: ") + file.errorString());
        ProgressLine progress("bytes", m.size);
        uint32_t failedAt = 0;
        const MemoryReadEnd end = readMemory(
            m.code, m.size, [&](const std::shared_ptr<UsbCommand>& c) { return session.run(c); },
            [&](const uint8_t* bytes, int length, uint32_t address) {
                // A short write counts as a failure; the file's own error text is then reported
                // below.
                if (file.write(reinterpret_cast<const char*>(bytes), length) != length)
                    return false;
                // The end of the block just written serves as the number of bytes done, which
                // takes addresses to start at 0.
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
        // The order matters: commit() puts the file in place, so it is reached only when neither
        // the reading nor the writing failed. Its own failure gets the same message.
        if (end == MemoryReadEnd::SinkFailed || !file.commit())
            return fail(m.file + QStringLiteral(": cannot write: ") + file.errorString());
    }
    return 0;
}
