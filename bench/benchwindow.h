#pragma once
// A main window for the benchmarks: settings, documents and temporary folders inside `folder`,
// a 1280 × 800 window in the given language ("Rus" or "Eng"), shown, no dialogs.

#include "dialogs.h"
#include "formmain.h"
#include "inifile.h"

#include <QApplication>
#include <QDir>

#include <benchmark/benchmark.h>

#include <memory>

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
