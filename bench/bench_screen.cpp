// Reading the instrument's screen (one command of 320 line exchanges, two transfers each)
// from the instrument simulator through the screen window, the main window's worker thread
// and events, as "Read screen image" does; automatic save and copy off, so the time is the
// read and the drawing of the picture.
// Targets: with no latency at most 50 µs of program overhead per line exchange; with 1000 µs
// per transfer at most 5 % over what the latencies add up to (640 ms).
// The counter overhead_us_per_command is (time - modelled latency) / 320; over_modelled_pct is
// how much longer than the modelled latency the read took.

#include "app/screen/formscreenshot.h"
#include "benchwindow.h"
#include "usb/events.h"
#include "usb/protocol.h"
#include "usb/screenread.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

constexpr int Commands = ScreenHeight;

// A main window attached to the simulator with the given latency, and its screen window
// open after its first read.
struct Window {
    QTemporaryDir dir;
    std::unique_ptr<TForm1> form;
    TfrmScreenshot* screen = nullptr;

    explicit Window(int latencyUs) {
        QDir(dir.path()).mkpath(QStringLiteral("sim"));
        qputenv("VRK12_LIBUSB", VRK12_SIM_LIBRARY);
        qputenv("VRK12_SIM_DATA", dir.filePath(QStringLiteral("sim")).toLocal8Bit());
        qputenv("VRK12_SIM_LATENCY_US", QByteArray::number(latencyUs));
        form = startBenchWindow(dir.path(), QStringLiteral("Eng"));
        form->Settings.writeString(QStringLiteral("Screenshot"), QStringLiteral("Autosave"),
                                   QStringLiteral("N"));
        form->Settings.writeString(QStringLiteral("Screenshot"), QStringLiteral("Autocopy"),
                                   QStringLiteral("N"));
        QDeadlineTimer deadline(10000);
        while (!DeviceConnected.load() && !deadline.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        form->AScreenshotExecute();
        screen = TfrmScreenshot::instance();
        // The first read of a new window starts from its timer.
        while (screen && (screen->Timer1.isActive() || screen->reading()) && !deadline.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
};

void BM_ReadScreen(benchmark::State& state) {
    const int latencyUs = int(state.range(0));
    Window w(latencyUs);
    if (!DeviceConnected.load() || !w.screen) {
        state.SkipWithError("the simulated instrument never showed up");
        return;
    }
    const double modelledS = 2.0 * Commands * latencyUs / 1e6;
    double overheadUs = 0, totalS = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        w.screen->BtnGetPictureClick();
        // The picture on screen is what the user waits for.
        QApplication::processEvents();
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(s);
        overheadUs += (s - modelledS) * 1e6 / Commands;
        totalS += s;
        if (w.screen->lastReadEnd() != ScreenReadEnd::Complete) {
            state.SkipWithError(("the read failed: " + w.form->statusText().toStdString()).c_str());
            return;
        }
    }
    reportTransferCounters(state, overheadUs, modelledS, totalS);
}
BENCHMARK(BM_ReadScreen)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(5);
BENCHMARK(BM_ReadScreen)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3);

// The same read without the window: the shared operation posted to the worker and waited for
// as the window does, with no progress shown and no picture drawn.
void BM_ReadScreenOperationOnly(benchmark::State& state) {
    Window w(int(state.range(0)));
    if (!DeviceConnected.load()) {
        state.SkipWithError("the simulated instrument never showed up");
        return;
    }
    QByteArray screen(ScreenBufferBytes, '\0');
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const ScreenReadEnd end = readScreen(screen, [](const std::shared_ptr<UsbCommand>& c) {
            return RunOnWorker(UsbEvents(), c, 5000) == UsbOk;
        });
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (end != ScreenReadEnd::Complete) {
            state.SkipWithError("the read failed");
            return;
        }
    }
}
BENCHMARK(BM_ReadScreenOperationOnly)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(5);
BENCHMARK(BM_ReadScreenOperationOnly)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3);

} // namespace

int main(int argc, char** argv) {
    startOnDisplayServer(argc, argv);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
