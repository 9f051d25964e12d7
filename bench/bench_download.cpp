// Reading the instrument's archive and its Flash from the simulator, three ways in one run:
// through the main window (its worker thread, events, status bar and progress, as "Read
// archive" and the memory dump do), as a whole `vrk12-tool` process, and by a bare client that
// makes only the library calls (the floor). Run on a real display server: without one the
// program starts itself again under xvfb-run, so the window pays for real painting.
//
// Targets: the window's download at most 1.2 × the tool's for the same archive; with 1000 µs
// per transfer, the window within 5 % of the bare client. Counters: overhead_us_per_command is
// (time - modelled latency) / commands; over_modelled_pct how far past the latencies added up.
// Compare the medians of the Window, Tool and Bare rows of one run.

#include "bareclient.h"
#include "benchwindow.h"
#include "model/projectfile.h"
#include "model/synth.h"
#include "usb/events.h"
#include "usb/instrumentreads.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

int downloadCommands(int records) {
    return 4 + records * 6 - 1; // count, names, tail; 5 chunks + next each
}
const int FlashCommands = int((FlashBytes + MemoryChunkBytes - 1) / MemoryChunkBytes);

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// A simulator serving a synthetic archive of `records` records with the given latency; the
// settings of the process point the library loader at it.
struct Served {
    QTemporaryDir dir;
    QString project;

    Served(int latencyUs, int records) {
        QDir(dir.path()).mkpath(QStringLiteral("sim"));
        project = dir.filePath(QStringLiteral("served.vrk12"));
        auto a = std::make_unique<Archive>();
        synthesizeArchive(*a, records, 7);
        writeProjectFile(project, *a, {});
        qputenv("VRK12_LIBUSB", VRK12_SIM_LIBRARY);
        qputenv("VRK12_SIM_PROJECT", project.toLocal8Bit());
        qputenv("VRK12_SIM_DATA", dir.filePath(QStringLiteral("sim")).toLocal8Bit());
        qputenv("VRK12_SIM_LATENCY_US", QByteArray::number(latencyUs));
    }
};

// The main window attached to it, shown, with the instrument found.
struct Window {
    Served served;
    std::unique_ptr<TForm1> form;

    Window(int latencyUs, int records) : served(latencyUs, records) {
        form = startBenchWindow(served.dir.path(), QStringLiteral("Eng"));
        QDeadlineTimer deadline(10000);
        while (!DeviceConnected.load() && !deadline.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
};

// The span of the transfers the simulator saw since the last look, in seconds (0 if none).
// Looked up at every call: the program unloads the simulator when its window closes and loads
// it again for the next one, perhaps at another address.
double transferSpan() {
    using Span = void (*)(long long*, long long*);
    const auto span = reinterpret_cast<Span>(
        QLibrary::resolve(QStringLiteral(VRK12_SIM_LIBRARY), "vrk12_sim_transfer_span"));
    long long first = -1, last = -1;
    if (span)
        span(&first, &last);
    return first >= 0 && last >= first ? double(last - first) / 1e9 : 0;
}

void finish(benchmark::State& state, int commands, int latencyUs, double totalS) {
    const double modelledS = 2.0 * commands * latencyUs / 1e6;
    const double perRun = state.iterations() ? totalS / double(state.iterations()) : 0;
    reportTransferCounters(state,
                           (perRun - modelledS) * 1e6 / commands * double(state.iterations()),
                           modelledS, totalS);
    state.counters["commands"] = commands;
}

void BM_DownloadWindow(benchmark::State& state) {
    const int latencyUs = int(state.range(0)), records = int(state.range(1));
    Window w(latencyUs, records);
    if (!DeviceConnected.load())
        return state.SkipWithError("the simulated instrument never showed up");
    double totalS = 0, spanS = 0;
    for (auto _ : state) {
        w.form->document().setModified(false); // no save question between rounds
        transferSpan();
        const auto start = std::chrono::steady_clock::now();
        w.form->AGaugeRead->trigger();
        spanS += transferSpan();
        // What the user waits for ends with the tables painted.
        QApplication::processEvents();
        const double s = seconds(start);
        state.SetIterationTime(s);
        totalS += s;
        if (int(w.form->archive().RecordCount) != records || !w.form->modified())
            return state.SkipWithError(
                ("the download failed: " + w.form->statusText().toStdString()).c_str());
    }
    finish(state, downloadCommands(records), latencyUs, totalS);
    // From the first transfer to the last, without the tables filled and painted after it.
    state.counters["transfers_ms"] =
        benchmark::Counter(spanS * 1e3, benchmark::Counter::kAvgIterations);
}

bool runTool(const QStringList& arguments) {
    QProcess tool;
    tool.start(QStringLiteral(VRK12_TOOL), arguments);
    return tool.waitForFinished(600000) && tool.exitStatus() == QProcess::NormalExit &&
           tool.exitCode() == 0;
}

void BM_DownloadTool(benchmark::State& state) {
    const int latencyUs = int(state.range(0)), records = int(state.range(1));
    Served served(latencyUs, records);
    const QString out = served.dir.filePath(QStringLiteral("out.vrk12"));
    double totalS = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const bool ok = runTool({QStringLiteral("download"), QStringLiteral("-o"), out,
                                 QStringLiteral("--lang"), QStringLiteral("en")});
        const double s = seconds(start);
        state.SetIterationTime(s);
        totalS += s;
        if (!ok)
            return state.SkipWithError("vrk12-tool download failed");
    }
    finish(state, downloadCommands(records), latencyUs, totalS);
}

void BM_DownloadBare(benchmark::State& state) {
    const int latencyUs = int(state.range(0)), records = int(state.range(1));
    Served served(latencyUs, records);
    bare::Client client(QStringLiteral(VRK12_SIM_LIBRARY));
    if (!client.ok())
        return state.SkipWithError("the simulator did not load");
    double totalS = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int commands = client.download(records);
        const double s = seconds(start);
        state.SetIterationTime(s);
        totalS += s;
        if (commands != downloadCommands(records))
            return state.SkipWithError("the bare download failed");
    }
    finish(state, downloadCommands(records), latencyUs, totalS);
}

// The Flash dump through the window: the EEPROM's file dialog is cancelled, the Flash's
// answered.
void BM_DumpWindow(benchmark::State& state) {
    const int latencyUs = int(state.range(0));
    Window w(latencyUs, 1);
    if (!DeviceConnected.load())
        return state.SkipWithError("the simulated instrument never showed up");
    const QString out = w.served.dir.filePath(QStringLiteral("Flash.bin"));
    double totalS = 0, spanS = 0;
    for (auto _ : state) {
        Dialogs::queueFileName(QString());
        Dialogs::queueFileName(out);
        transferSpan();
        const auto start = std::chrono::steady_clock::now();
        w.form->ARdFromEEPROMExecute();
        spanS += transferSpan();
        QApplication::processEvents();
        const double s = seconds(start);
        state.SetIterationTime(s);
        totalS += s;
        if (QFile(out).size() != qint64(FlashBytes))
            return state.SkipWithError(
                ("the dump failed: " + w.form->statusText().toStdString()).c_str());
    }
    finish(state, FlashCommands, latencyUs, totalS);
    state.counters["transfers_ms"] =
        benchmark::Counter(spanS * 1e3, benchmark::Counter::kAvgIterations);
}

void BM_DumpTool(benchmark::State& state) {
    const int latencyUs = int(state.range(0));
    Served served(latencyUs, 1);
    const QString out = served.dir.filePath(QStringLiteral("Flash.bin"));
    double totalS = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const bool ok = runTool({QStringLiteral("dump"), QStringLiteral("--flash"), out,
                                 QStringLiteral("--lang"), QStringLiteral("en")});
        const double s = seconds(start);
        state.SetIterationTime(s);
        totalS += s;
        if (!ok)
            return state.SkipWithError("vrk12-tool dump failed");
    }
    finish(state, FlashCommands, latencyUs, totalS);
}

void BM_DumpBare(benchmark::State& state) {
    const int latencyUs = int(state.range(0));
    Served served(latencyUs, 1);
    bare::Client client(QStringLiteral(VRK12_SIM_LIBRARY));
    if (!client.ok())
        return state.SkipWithError("the simulator did not load");
    double totalS = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int commands = client.dump(CodeFlashRd, FlashBytes);
        const double s = seconds(start);
        state.SetIterationTime(s);
        totalS += s;
        if (commands != FlashCommands)
            return state.SkipWithError("the bare dump failed");
    }
    finish(state, FlashCommands, latencyUs, totalS);
}

void fast(benchmark::internal::Benchmark* b) {
    b->Args({0, MaxRecords})
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3)
        ->Repetitions(5);
}
void slow(benchmark::internal::Benchmark* b) {
    b->Args({1000, 300})
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(3);
}

BENCHMARK(BM_DownloadWindow)->Apply(fast);
BENCHMARK(BM_DownloadTool)->Apply(fast);
BENCHMARK(BM_DownloadBare)->Apply(fast);
BENCHMARK(BM_DownloadWindow)->Apply(slow);
BENCHMARK(BM_DownloadBare)->Apply(slow);
BENCHMARK(BM_DumpWindow)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->Repetitions(3);
BENCHMARK(BM_DumpTool)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->Repetitions(3);
BENCHMARK(BM_DumpBare)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->Repetitions(3);
BENCHMARK(BM_DumpWindow)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(1);
BENCHMARK(BM_DumpBare)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(1);

} // namespace

int main(int argc, char** argv) {
    startOnDisplayServer(argc, argv);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
