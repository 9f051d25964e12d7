// The Library window over a library of about 100,000 series (generated projects of 2047
// records added to SQLite once per run, in a temporary folder). Timed as the user waits:
// File → Library… of the main window until the table's viewport has painted its first page of
// rows; and a filter of two fields (Evd from–to and part of the object name, applied by Enter)
// until the new first page is painted. Target: at most 100 ms each.
// VRK12_BENCH_SERIES sets another size of the library for a quick look.

#include "benchwindow.h"

#include "app/common/windowcontext.h"
#include "app/library/librarymodel.h"
#include "app/library/librarywindow.h"
#include "library/library.h"
#include "libraryprojects.h"
#include "model/model.h"
#include "model/synth.h"
#include "platform/inifile.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

int seriesWanted() {
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("VRK12_BENCH_SERIES", &ok);
    return ok && n > 0 ? n : 100000;
}

using Projects = LibraryBenchProjects;

// Counts the paints of a widget; a paint event seen here is drawn when the event loop turn
// that delivered it returns.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

struct Bench {
    QTemporaryDir dir;
    QString url;
    int series = 0;
    std::unique_ptr<TForm1> form;

    Bench() {
        url = QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("library.sqlite"));
        {
            Library::Database db;
            if (const Library::Error e = db.open(url)) {
                fprintf(stderr, "%s\n", qPrintable(e.en));
                std::abort();
            }
            Projects projects;
            for (int p = 0; series < seriesWanted(); ++p) {
                const Library::AddResult r = db.addArchive(
                    projects.project(p), QByteArray(), QStringLiteral("/bench/p%1.vrk12").arg(p));
                if (r.error || r.seriesAdded == 0) {
                    fprintf(stderr, "add failed: %s\n", qPrintable(r.error.en));
                    std::abort();
                }
                series += r.seriesAdded;
            }
        }
        form = startBenchWindow(dir.path(), QStringLiteral("Rus"));
        form->context().settings().writeString(QString::fromUtf16(Library::SettingsSection),
                                               QString::fromUtf16(Library::SettingsUrlKey), url);
    }
};

std::unique_ptr<Bench>& shared() {
    static std::unique_ptr<Bench> b;
    return b;
}

Bench& bench() {
    if (!shared())
        shared() = std::make_unique<Bench>();
    return *shared();
}

// Turns the event loop until `counter` has seen a paint more than `before`; false after 10 s.
bool waitForPaint(const PaintCounter& counter, int before) {
    QElapsedTimer limit;
    limit.start();
    while (counter.paints <= before) {
        if (limit.elapsed() > 10000)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Whether the table shows rows of the library (not the "…" of a page not read).
bool showsRows(const TfrmLibrary* w) {
    const QModelIndex top = w->gridSeries->indexAt(QPoint(2, 2));
    return top.isValid() && top.data().toString() != QStringLiteral("…");
}

void closeLibraryWindow() {
    if (TfrmLibrary* w = TfrmLibrary::instance())
        w->close();
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
}

// The first page a user sees after File → Library….
void BM_OpenLibraryWindow(benchmark::State& state) {
    Bench& b = bench();
    closeLibraryWindow();
    int rows = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        b.form->ALibraryExecute();
        TfrmLibrary* w = TfrmLibrary::instance();
        PaintCounter counter;
        w->gridSeries->viewport()->installEventFilter(&counter);
        const bool painted = waitForPaint(counter, 0);
        const double seconds = double(t.nsecsElapsed()) * 1e-9;
        w->gridSeries->viewport()->removeEventFilter(&counter);
        if (!painted || !showsRows(w)) {
            state.SkipWithError("the table painted no rows");
            break;
        }
        state.SetIterationTime(seconds);
        rows = w->model()->rowCount();
        closeLibraryWindow();
    }
    state.counters["series"] = rows;
}

void pressEnter(QWidget* field) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(field, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(field, &release);
}

// Evd from–to and part of the object name, applied by Enter, until the new first page is
// painted; the fields are cleared again between the runs (not timed).
void BM_FilterTwoFields(benchmark::State& state) {
    Bench& b = bench();
    if (!TfrmLibrary::instance()) {
        b.form->ALibraryExecute();
        PaintCounter counter;
        TfrmLibrary::instance()->gridSeries->viewport()->installEventFilter(&counter);
        waitForPaint(counter, 0);
    }
    TfrmLibrary* w = TfrmLibrary::instance();
    PaintCounter counter;
    w->gridSeries->viewport()->installEventFilter(&counter);
    const QString decimal = QLocale().decimalPoint();
    int rows = 0;
    for (auto _ : state) {
        w->editEvdMin->setText(QStringLiteral("30"));
        w->editEvdMax->setText(QStringLiteral("60") + decimal + QStringLiteral("5"));
        w->editObject->setText(QStringLiteral("#2"));
        const int before = counter.paints;
        QElapsedTimer t;
        t.start();
        pressEnter(w->editObject);
        const bool painted = waitForPaint(counter, before);
        const double seconds = double(t.nsecsElapsed()) * 1e-9;
        if (!painted || !showsRows(w)) {
            state.SkipWithError("the filtered table painted no rows");
            break;
        }
        state.SetIterationTime(seconds);
        rows = w->model()->rowCount();
        w->btnClear->click();
        waitForPaint(counter, counter.paints);
    }
    w->gridSeries->viewport()->removeEventFilter(&counter);
    state.counters["matching"] = rows;
    state.counters["series"] = b.series;
}

BENCHMARK(BM_OpenLibraryWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_FilterTwoFields)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    closeLibraryWindow();
    shared().reset();
    benchmark::Shutdown();
    return 0;
}
