#pragma once
// A main window for the benchmarks: settings, documents and temporary folders inside `folder`,
// a 1280 × 800 window in the given language ("Rus" or "Eng"), shown, no dialogs.

#include "app/common/dialogs.h"
#include "app/mainwindow/formmain.h"
#include "platform/inifile.h"

#include <QApplication>
#include <QDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include <unistd.h>

// Windows are measured where users see them: on a display server. Without one (and without a
// platform chosen by QT_QPA_PLATFORM) the benchmark starts itself again under xvfb-run; if that
// cannot be done it goes on as it is.
inline void startOnDisplayServer(int argc, char** argv) {
    if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") ||
        std::getenv("QT_QPA_PLATFORM") || std::getenv("VRK12_BENCH_RESTARTED"))
        return;
    setenv("VRK12_BENCH_RESTARTED", "1", 1);
    std::vector<char*> args{const_cast<char*>("xvfb-run"), const_cast<char*>("-a"),
                            const_cast<char*>("-s"), const_cast<char*>("-screen 0 1280x900x24")};
    for (int i = 0; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    execvp("xvfb-run", args.data());
}

inline std::unique_ptr<TForm1> startBenchWindow(const QString& folder, const QString& langId) {
    Dialogs::setNonInteractive(true);
    QDir(folder).mkpath(QStringLiteral("documents"));
    IniFile settings(folder + QStringLiteral("/documents/VRK-12.ini"));
    settings.writeString(QStringLiteral("Config"), QStringLiteral("LangId"), langId);
    settings.writeInteger(QStringLiteral("FormMain"), QStringLiteral("Width"), 1280);
    settings.writeInteger(QStringLiteral("FormMain"), QStringLiteral("Height"), 800);
    TForm1::Options o;
    o.programFolder = folder + QStringLiteral("/");
    o.documentsFolder = folder + QStringLiteral("/documents/");
    o.systemTempFolder = folder;
    auto form = std::make_unique<TForm1>(o);
    form->FormCreate();
    form->show();
    QApplication::processEvents();
    return form;
}

// The counters of a transfer benchmark: the program's overhead per command and, with a modelled
// latency, how far the whole run went past the latencies added up.
inline void reportTransferCounters(benchmark::State& state, double overheadUs, double modelledS,
                                   double totalS) {
    state.counters["overhead_us_per_command"] =
        benchmark::Counter(overheadUs, benchmark::Counter::kAvgIterations);
    state.counters["modelled_s"] = modelledS;
    if (modelledS > 0 && state.iterations() > 0)
        state.counters["over_modelled_pct"] =
            (totalS / double(state.iterations()) / modelledS - 1) * 100;
}
