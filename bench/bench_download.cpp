// Reading a full archive (2047 records, 12,282 commands) from the instrument simulator
// through the main window, its worker thread and events, as "Read archive" does.
// Targets: with no latency at most 50 µs of program overhead per command; with 1000 µs per
// transfer (two transfers a command) at most 5 % over what the latencies add up to.
// The counter overhead_us_per_command is (time - modelled latency) / 12,282; over_modelled_pct
// is how much longer than the modelled latency the download took. The simulator keeps its
// latency to a few microseconds (it spins the end of each wait), so what is left is ours.

#include "benchwindow.h"
#include "events.h"
#include "projectfile.h"
#include "synth.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

constexpr int Commands = 4 + MaxRecords * 6 - 1; // count, names, tail; 5 chunks + next each

// A main window attached to the simulator serving a full archive with the given latency.
struct Window {
    QTemporaryDir dir;
    std::unique_ptr<TForm1> form;

    explicit Window(int latencyUs) {
        QDir(dir.path()).mkpath(QStringLiteral("sim"));
        const QString project = dir.filePath(QStringLiteral("served.vrk12"));
        auto a = std::make_unique<Archive>();
        synthesizeArchive(*a, MaxRecords, 7);
        writeProjectFile(project, *a, {});
        qputenv("VRK12_LIBUSB", VRK12_SIM_LIBRARY);
        qputenv("VRK12_SIM_PROJECT", project.toLocal8Bit());
        qputenv("VRK12_SIM_DATA", dir.filePath(QStringLiteral("sim")).toLocal8Bit());
        qputenv("VRK12_SIM_LATENCY_US", QByteArray::number(latencyUs));
        form = startBenchWindow(dir.path(), QStringLiteral("Eng"));
        QDeadlineTimer deadline(10000);
        while (!DeviceConnected.load() && !deadline.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
};

void BM_DownloadFullArchive(benchmark::State& state) {
    const int latencyUs = int(state.range(0));
    Window w(latencyUs);
    if (!DeviceConnected.load()) {
        state.SkipWithError("the simulated instrument never showed up");
        return;
    }
    const double modelledS = 2.0 * Commands * latencyUs / 1e6;
    double overheadUs = 0, totalS = 0;
    for (auto _ : state) {
        w.form->document().setModified(false); // no save question between rounds
        const auto start = std::chrono::steady_clock::now();
        w.form->AGaugeRead->trigger();
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(s);
        overheadUs += (s - modelledS) * 1e6 / Commands;
        totalS += s;
        if (w.form->archive().RecordCount != MaxRecords || !w.form->modified()) {
            state.SkipWithError(
                ("the download failed: " + w.form->statusText().toStdString()).c_str());
            return;
        }
    }
    reportTransferCounters(state, overheadUs, modelledS, totalS);
}
BENCHMARK(BM_DownloadFullArchive)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(5);
BENCHMARK(BM_DownloadFullArchive)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
