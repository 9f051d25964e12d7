// Opening a full project through the main window: the undo snapshot of what was open, read,
// verify, form the series, fill both tables. Target: median at most 150 ms for 2047 records.
// Undo and redo of whole projects; the windows' refresh after a change of the acceptance
// requirements.

#include "benchwindow.h"
#include "model/projectfile.h"
#include "model/series.h"
#include "model/synth.h"

#include "app/acceptance/lotstatistics.h"
#include "app/mainwindow/charts.h"
#include "undo/undoredo.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

struct Window {
    QTemporaryDir dir;
    QString project;
    std::unique_ptr<TForm1> form;

    Window() {
        project = dir.filePath(QStringLiteral("full.vrk12"));
        auto a = std::make_unique<Archive>();
        synthesizeArchive(*a, MaxRecords, 7);
        writeProjectFile(project, *a, synthesizeComments(*a, 7));
        form = startBenchWindow(dir.path(), QStringLiteral("Rus"));
    }
};

// Made by the first benchmark that needs it and closed by main() while the application still
// runs: a window left to the static destructors would outlive QApplication.
std::unique_ptr<Window>& sharedWindow() {
    static std::unique_ptr<Window> w;
    return w;
}

Window& window() {
    std::unique_ptr<Window>& w = sharedWindow();
    if (!w)
        w = std::make_unique<Window>();
    return *w;
}

void BM_OpenFullProjectInMainWindow(benchmark::State& state) {
    Window& w = window();
    for (auto _ : state) {
        w.form->openChosenFile(w.project);
        if (w.form->archive().RecordCount != MaxRecords)
            state.SkipWithError("open failed");
        QApplication::processEvents(); // let the tables paint, as the user would see them
    }
}
BENCHMARK(BM_OpenFullProjectInMainWindow)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Drawing a 10-drop series: table 2, 20 curves of 400 points and the drop bars.
void BM_DataTable2FillTenDrops(benchmark::State& state) {
    Window& w = window();
    static const int series = [&w] {
        w.form->openChosenFile(w.project);
        const Archive& a = w.form->archive();
        for (uint32_t k = 0; k < a.SeriesCount; ++k)
            if (seriesDropCount(a, int(k)) == 10)
                return int(k);
        return -1;
    }();
    if (series < 0) {
        state.SkipWithError("no series of ten drops");
        return;
    }
    w.form->CommentEngine.CurrentSeries = series;
    for (auto _ : state) {
        w.form->DataTable2Fill(series);
        w.form->Chart1->repaint(); // the drawing itself, not just the data
        w.form->HistogramChart->repaint();
    }
}
BENCHMARK(BM_DataTable2FillTenDrops)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Undo of closing a full project with 200 comments: the snapshot read and checked, the
// project replaced, both tables and the charts filled and painted. Target: median at most
// 60 ms. Redo (closing again) runs outside the timing.
void BM_UndoCloseOfFullProjectInMainWindow(benchmark::State& state) {
    Window& w = window();
    w.form->openChosenFile(w.project);
    w.form->ACloseExecute();
    for (auto _ : state) {
        w.form->AUndoExecute();
        QApplication::processEvents(); // let the tables and charts paint
        state.PauseTiming();
        if (w.form->archive().RecordCount != MaxRecords)
            state.SkipWithError("undo failed");
        w.form->ARedoExecute();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_UndoCloseOfFullProjectInMainWindow)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The snapshot a user's action takes before it changes anything: a full project with 200
// comments. Target: median at most 20 ms.
void BM_UndoSaveOfFullProjectInMainWindow(benchmark::State& state) {
    Window& w = window();
    w.form->openChosenFile(w.project);
    for (auto _ : state)
        w.form->undoStore().UndoSave(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                     QStringLiteral("d"));
    w.form->undoStore().DeleteUndoRedo();
}
BENCHMARK(BM_UndoSaveOfFullProjectInMainWindow)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A change of the acceptance requirements on a full project with the lot statistics window
// open: the requirements written to the comment file, table 1's verdict marks and the window's
// table made again, both painted. Two sets of limits take turns (lots by object, so that the
// window has a row per object). Target: median at most 50 ms.
void BM_RequirementChangeRefreshesTheWindows(benchmark::State& state) {
    Window& w = window();
    w.form->openChosenFile(w.project);
    w.form->ALotStatisticsExecute();
    QApplication::processEvents();
    AcceptanceRequirements sets[2];
    sets[0].evdMin = 40.0;
    sets[0].kuMin = 0.95;
    sets[0].lots = AcceptanceRequirements::Lots::Object;
    sets[1] = sets[0];
    sets[1].svMax = 3.5;
    sets[1].vMax = 20.0;
    sets[1].rule = AcceptanceRequirements::Rule::Quantile;
    int turn = 0;
    for (auto _ : state) {
        if (!w.form->document().setRequirements(sets[turn]))
            state.SkipWithError("requirements not stored");
        turn = 1 - turn;
        QApplication::processEvents(); // let table 1 and the statistics window paint
    }
    if (QWidget* statistics = TfrmLotStatistics::instance())
        statistics->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
BENCHMARK(BM_RequirementChangeRefreshesTheWindows)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    sharedWindow().reset();
    return 0;
}
