// Converting a smartphone project of 200 series of 10 drops (2000 curve files), against
// plain `unzip -o` of the same archive as the yardstick. Target: the conversion's median at
// most twice the unzip time. Run with --benchmark_repetitions=5.

#include "model/projectconverter.h"
#include "model/projectfile.h"
#include "support/vrkgenerator.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

// The archive is written into a temporary directory that is deleted with this object, so the path
// in vrk is valid only while the object lives. A failed write aborts the process, because neither
// benchmark would have an input to time.
struct GridArchive {
    QTemporaryDir dir;
    QString vrk;
    GridArchive() {
        vrk = dir.filePath("grid.vrk");
        if (!writeVrk(vrk, vrkGrid(200, 10)))
            std::abort();
    }
};

// Built on the first call and kept until the process exits, so both benchmarks unpack the same
// file. Both call it before their timed loop, which keeps the generation out of the figures.
const GridArchive& gridArchive() {
    static const GridArchive a;
    return a;
}

// Plays both roles the converter asks for, host and user interface. Questions are answered yes and
// messages are dropped, so no pass waits for a user.
class BenchHost : public ConverterHost, public UserInterface {
public:
    explicit BenchHost(QString temp) : temp_(std::move(temp)) {}
    void beforeImport() override {}
    bool question(const QString&, bool, Look) override { return true; }
    void status(const QString&) override {}
    void history(const QString&) override {}
    void error(const QString&) override {}
    void warning(const QString&) override {}
    void progress(int, int, bool) override {}
    // The folder is created on demand at each call; an empty string tells the caller that it could
    // not be made.
    QString temporaryFolder() override { return QDir().mkpath(temp_) ? temp_ : QString(); }
    bool saveArchive(const Archive& archive, const QString& path) override {
        return writeProjectFile(path, archive, QByteArray());
    }

private:
    QString temp_;
};

void BM_ConvertGrid(benchmark::State& state) {
    const GridArchive& g = gridArchive();
    // One archive serves all passes, while the converter is built anew in each, so its
    // construction and destruction are timed too.
    auto archive = std::make_unique<Archive>();
    BenchHost host(g.dir.filePath("tmp/"));
    for (auto _ : state) {
        TProjectConverter c(*archive, host, host);
        if (c.Convert(g.vrk).isEmpty())
            state.SkipWithError("conversion failed");
    }
}
// Wall-clock time is needed for a like comparison: unzip works in a child process, whose CPU time
// the benchmark thread's clock would not show.
BENCHMARK(BM_ConvertGrid)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_UnzipGrid(benchmark::State& state) {
    const GridArchive& g = gridArchive();
    const QString unzip = QStandardPaths::findExecutable(QStringLiteral("unzip"));
    if (unzip.isEmpty()) {
        state.SkipWithError("unzip not found");
        return;
    }
    const QString out = g.dir.filePath("unzipped");
    for (auto _ : state) {
        QProcess p;
        p.start(unzip,
                {QStringLiteral("-o"), QStringLiteral("-q"), g.vrk, QStringLiteral("-d"), out});
        // The wait returns false after 60 s or if the process never started, and then the exit
        // code is not looked at.
        if (!p.waitForFinished(60000) || p.exitCode() != 0)
            state.SkipWithError("unzip failed");
        // The conversion removes what it unpacked; so does this run, untimed.
        state.PauseTiming();
        // Without this, each pass after the first would overwrite existing files instead of
        // creating them.
        QDir(out).removeRecursively();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_UnzipGrid)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

} // namespace
