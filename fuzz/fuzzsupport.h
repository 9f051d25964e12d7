#pragma once
// What the fuzz targets share: a converter host that answers without a window, a scratch
// folder per process, and the checks of an archive that a reader or the import accepted.

#include "model/archive.h"
#include "model/comments.h"
#include "model/projectconverter.h"
#include "model/resulttables.h"
#include "platform/inifile.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdio>
#include <cstdlib>

namespace fuzz {

// A folder of this process for the files the import needs on disk. Memory-backed when the
// system has one: every execution writes and deletes an archive and its members.
inline const QString& scratchFolder() {
    // Never destroyed: the exit handler that removes the folder still needs its name.
    static const QString* const folder = [] {
        // VRK_FUZZ_SCRATCH lets scripts/fuzz-all keep it beside the run, where a crashed run's
        // leftovers are removed with the rest.
        QString base = qEnvironmentVariable("VRK_FUZZ_SCRATCH");
        if (base.isEmpty())
            base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm")
                                                             : QDir::tempPath();
        auto* f = new QString(base + QStringLiteral("/vrk-fuzz-%1/")
                                         .arg(QString::number(QCoreApplication::applicationPid())));
        QDir().mkpath(*f);
        std::atexit([] { QDir(scratchFolder()).removeRecursively(); });
        return f;
    }();
    return *folder;
}

// Everything an accepted archive must satisfy, whichever parser filled it.
inline void checkArchive(const Archive& a) {
    if (a.RecordCount > uint32_t(MaxRecords) || a.SeriesCount > a.RecordCount)
        std::abort();
}

// Shows what a user would see of an accepted archive: the series table, the drops table and
// the curve export of the first series, and every comment of the comment block. Bounded, so
// that a large archive does not slow the run down.
inline void showArchive(const Archive& a, const QByteArray& comments) {
    const int shown = int(std::min<uint32_t>(a.SeriesCount, 8));
    IniFile store;
    store.loadFromBytes(comments);
    for (int k = 0; k < shown; ++k) {
        (void)table1Row(a, k, k & 1);
        const int drops = table2DropCount(a, k);
        if (drops < 0 || drops > MaxDropsInSeries)
            std::abort();
        for (int j = 1; j <= drops; ++j)
            (void)table2Column(a, k, j);
        (void)GetComment(a, store, k);
    }
    if (a.SeriesCount > 0)
        (void)curveDataLines(a, 0, CurveKind::Force, 1);
}

// The import's window: no questions, no boxes, the temporary folder in the scratch folder,
// and "saving" checks the archive the import built instead of writing it.
class SilentHost : public ConverterHost, public UserInterface {
public:
    void beforeImport() override {}
    bool question(const QString&, bool, Look) override { return false; }
    // VRK_FUZZ_VERBOSE=1 shows what the user would be told, for reproducing a finding.
    void status(const QString& text) override { tell("status", text); }
    void history(const QString& text) override { tell("history", text); }
    void error(const QString& text) override { tell("error", text); }
    void warning(const QString& text) override { tell("message", text); }
    void progress(int position, int maximum, bool) override {
        if (position < 0 || position > maximum)
            std::abort();
    }
    QString temporaryFolder() override { return scratchFolder() + QStringLiteral("tmp/"); }
    bool saveArchive(const Archive& a, const QString&) override {
        tell("saving",
             QStringLiteral("%1 records in %2 series").arg(a.RecordCount).arg(a.SeriesCount));
        // A phone series without drops is still counted here (it starts where the next one
        // does and vanishes from the written file), so the series may outnumber the records.
        if (a.RecordCount > uint32_t(MaxRecords) || a.SeriesCount > uint32_t(SeriesStartEntries))
            std::abort();
        for (uint32_t k = 0; k < a.SeriesCount; ++k) {
            if (a.SeriesStart[k] > a.RecordCount ||
                (k > 0 && a.SeriesStart[k] < a.SeriesStart[k - 1]))
                std::abort();
        }
        for (uint32_t i = 0; i < a.RecordCount; ++i) {
            const GaugeRecord& r = a.Records[i];
            if (r.DropsInSeries < 1 || r.DropsInSeries > MaxDropsInSeries || r.DropNo < 1 ||
                r.DropNo > r.DropsInSeries || r.SoilNo > 9 || r.ObjectNo > 9)
                std::abort();
        }
        for (const uint8_t* table : {a.SoilNames, a.ObjectNames}) {
            for (int e = 0; e < NameEntries; ++e) {
                if (table[e * NameEntrySize + NameEntrySize - 1] != 0)
                    std::abort();
            }
        }
        if (a.SeriesCount <= a.RecordCount)
            showArchive(a, {});
        return true;
    }

private:
    static void tell(const char* kind, const QString& text) {
        static const bool verbose = qEnvironmentVariableIntValue("VRK_FUZZ_VERBOSE") != 0;
        if (verbose)
            std::fprintf(stderr, "%s: %s\n", kind, qPrintable(text));
    }
};

// Runs the whole import of the archive file `vrkPath` as the Open dialog would.
inline void importArchive(const QString& vrkPath) {
    static Archive* const archive = new Archive();
    static SilentHost host;
    TProjectConverter converter(*archive, host, host);
    // Small limits: a member of a few bytes may claim to unpack to megabytes, and the run is
    // about the parser, not about filling the disk.
    ZipLimits limits;
    limits.maxMemberBytes = int64_t(1) << 20;
    limits.maxTotalBytes = int64_t(4) << 20;
    limits.maxMembers = 256;
    converter.setZipLimits(limits);
    (void)converter.Convert(vrkPath, scratchFolder() + QStringLiteral("never-written.vrk12"));
}

} // namespace fuzz
