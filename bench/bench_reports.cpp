// Whole-process timings of the report commands on a full 2047-record project, and the time
// from the Print Report command to the preview's first page.

#include "app/common/dialogs.h"
#include "app/mainwindow/formmain.h"
#include "app/reports/reportpreview.h"
#include "model/projectfile.h"
#include "model/synth.h"

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// One temporary directory for the project, the PDFs and the window's folders; it is created on
// first use and removed when the process exits.
QTemporaryDir& folder() {
    static QTemporaryDir dir;
    return dir;
}

// The lambda runs only on the first call, which writes the project; later calls just return the
// stored path.
QString fullProject() {
    static const QString path = [] {
        const QString file = folder().filePath(QStringLiteral("full.vrk12"));
        auto a = std::make_unique<Archive>();
        synthesizeArchive(*a, MaxRecords, 1);
        writeProjectFile(file, *a, QByteArray());
        return file;
    }();
    return path;
}

// Each pass starts a new process, so startup and loading the project count towards the time. The
// arguments are evaluated before the loop, which keeps the first call's project generation
// untimed.
void runTool(benchmark::State& state, const QStringList& args) {
    for (auto _ : state) {
        QProcess p;
        p.start(QStringLiteral(VRK12_TOOL), args);
        if (!p.waitForFinished(60000) || p.exitCode() != 0)
            state.SkipWithError("vrk12-tool failed");
    }
}

void ReportToPdf(benchmark::State& state) {
    runTool(state, {"report", fullProject(), "-o", folder().filePath("r.pdf")});
}
// Real time is used because the work happens in a child process. The count is fixed at 5 passes,
// each writing to the same output path.
BENCHMARK(ReportToPdf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void LogToPdf(benchmark::State& state) {
    runTool(state, {"protocol", fullProject(), "--log", "-o", folder().filePath("l.pdf"), "--field",
                    "ObjectName=Site"});
}
BENCHMARK(LogToPdf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// From the command to the preview with its first page painted.
void PreviewFirstPage(benchmark::State& state) {
    // Set before the window exists, so its creation and the opening of the project already run in
    // this mode.
    Dialogs::setNonInteractive(true);
    TForm1::Options o;
    o.programFolder = folder().filePath("program/");
    o.documentsFolder = folder().filePath("documents/");
    o.systemTempFolder = folder().path();
    TForm1 w(o);
    w.FormCreate();
    w.show();
    w.openChosenFile(fullProject());
    // Grabbing renders the widget into a pixmap, which forces the painting to happen inside the
    // hook.
    ReportPreview::setTestHook([](ReportPreview& p) { p.grab(); });
    for (auto _ : state)
        w.APrintExecute();
    // The hook is static and would outlive this function, so it is cleared.
    ReportPreview::setTestHook({});
}
BENCHMARK(PreviewFirstPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

// The application object must exist before any widget is created, so it comes before the
// benchmarks run. Qt takes its own options out of the arguments first, then the benchmark library
// reads what remains.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
