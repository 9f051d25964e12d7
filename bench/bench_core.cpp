// Opening a full project: read, verify, form the series. Target: the whole open of a
// 2047-record file (about 5 MB) within 10 ms. Judging a full project's series and lots against
// its requirements: within 5 ms.

#include "i18n/messages.h"
#include "model/acceptance.h"
#include "model/checksum.h"
#include "model/projectfile.h"
#include "model/series.h"
#include "model/synth.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// The project file is written once, with comments, into a directory that lives as long as this
// object. If writing fails the process aborts rather than timing a missing file.
struct FullProject {
    QTemporaryDir dir;
    QString path;
    FullProject() {
        path = dir.filePath("full.vrk12");
        auto a = std::make_unique<Archive>();
        synthesizeArchive(*a, MaxRecords, 1);
        if (!writeProjectFile(path, *a, synthesizeComments(*a, 1)))
            std::abort();
    }
};

// The static local delays the generation until a benchmark first asks for the file.
const FullProject& fullProject() {
    static const FullProject p;
    return p;
}

// The path is fetched before the loop, so generating the project is not timed. Every pass reads
// into the same archive object, and the record count is checked as well as the result, so a short
// read cannot pass for a full one.
void BM_OpenFullProject(benchmark::State& state) {
    const QString path = fullProject().path;
    auto a = std::make_unique<Archive>();
    for (auto _ : state) {
        const ProjectReadResult r = readProjectFile(path, *a);
        if (!r.ok() || a->RecordCount != MaxRecords)
            state.SkipWithError("open failed");
        // Keeps the compiler from discarding work whose result is otherwise unused.
        benchmark::DoNotOptimize(a->SeriesCount);
    }
    state.SetBytesProcessed(state.iterations() * projectFileSize(MaxRecords, 0));
}
BENCHMARK(BM_OpenFullProject)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The same archive is used throughout, so passes after the first form the series over those
// already formed.
void BM_FormSeries(benchmark::State& state) {
    auto a = std::make_unique<Archive>();
    synthesizeArchive(*a, MaxRecords, 1);
    for (auto _ : state) {
        formAllSeries(*a);
        benchmark::DoNotOptimize(a->SeriesCount);
    }
}
BENCHMARK(BM_FormSeries)->Unit(benchmark::kMicrosecond);

// Every limit set, lots by object: the most work a window asks for on each change.
void BM_EvaluateAcceptance(benchmark::State& state) {
    auto a = std::make_unique<Archive>();
    synthesizeArchive(*a, MaxRecords, 1);
    AcceptanceRequirements r;
    r.evdMin = 45;
    r.kuMin = 0.92;
    r.svMax = 4.5;
    r.vMax = 30;
    r.rule = AcceptanceRequirements::Rule::Quantile;
    r.lots = AcceptanceRequirements::Lots::Object;
    for (auto _ : state) {
        // The result is local to the pass, so freeing it is part of the measured time.
        const AcceptanceResult result = evaluateAcceptance(*a, r, LangRussian);
        benchmark::DoNotOptimize(result.lots.data());
    }
    state.counters["series"] = double(a->SeriesCount);
}
BENCHMARK(BM_EvaluateAcceptance)->Unit(benchmark::kMicrosecond);

// Builds a block of the largest record size with the same contents on each call, so both checksum
// benchmarks work on identical data.
std::vector<unsigned char> recordBlock() {
    std::vector<unsigned char> data(static_cast<size_t>(MaxRecordBlock));
    // The product is shifted before the cast keeps its low 8 bits, so each byte is bits 13 to 20
    // of the product: i = 0 gives 0, i = 1 gives 187, i = 2 gives 119.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 2654435761u >> 13);
    return data;
}

// The checksum takes a count of 4-byte words, hence the division by 4, while the throughput is
// reported in bytes.
void BM_Checksum(benchmark::State& state) {
    const auto data = recordBlock();
    for (auto _ : state)
        benchmark::DoNotOptimize(checksumWords(ChecksumInit, data.data(), data.size() / 4));
    state.SetBytesProcessed(state.iterations() * int64_t(data.size()));
}
BENCHMARK(BM_Checksum)->Unit(benchmark::kMillisecond);

// Uses the same block, start value and word count as BM_Checksum, so the two rows differ only in
// the function called.
void BM_ChecksumBitwise(benchmark::State& state) {
    const auto data = recordBlock();
    for (auto _ : state)
        benchmark::DoNotOptimize(checksumWordsBitwise(ChecksumInit, data.data(), data.size() / 4));
    state.SetBytesProcessed(state.iterations() * int64_t(data.size()));
}
BENCHMARK(BM_ChecksumBitwise)->Unit(benchmark::kMillisecond);

} // namespace
