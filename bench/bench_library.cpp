// The measurement library at its full size: 500 generated projects of 2047 records (about one
// million drops) added to SQLite, beside a bare loop of prepared inserts of the same rows in one
// transaction (target: the add within 1.5 × the loop); a query with two filters, first 200 rows
// (target 50 ms); the statistics of the whole library (target 300 ms); the same add against
// PostgreSQL when PGHOST is set (run the program under pg_virtualenv).
// VRK12_BENCH_PROJECTS sets another number of projects for a quick look.

#include "i18n/messages.h"
#include "library/library.h"
#include "libraryprojects.h"
#include "model/measuringpoints.h"
#include "model/model.h"
#include "model/synth.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Takes the count from the environment variable when it holds a whole number above zero. Unset,
// unreadable, zero or negative values give 500, so callers can rely on at least one project: "20"
// gives 20, "0" gives 500.
int projectCount() {
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("VRK12_BENCH_PROJECTS", &ok);
    return ok && n > 0 ? n : 500;
}

using Projects = LibraryBenchProjects;

// Built on first use and then shared by the add benchmarks, so they all write the same generated
// archives.
Projects& projects() {
    static Projects p;
    return p;
}

// One temporary folder for the whole run. It must outlive the single benchmarks because the
// queries open the file that the SQLite add left there; its contents are removed when the static
// is destroyed at exit.
QTemporaryDir& folder() {
    static QTemporaryDir d;
    return d;
}

// The library the queries run on: the last SQLite add.
QString& queryLibrary() {
    static QString url;
    return url;
}

// Adds the projects one by one through a single connection and returns the sum of the addArchive
// calls in seconds. Opening the database, obtaining each archive and closing at the end lie
// outside the sum. A failure aborts the program, so a partial add never yields a time.
double addAll(const QString& url, bool fresh) {
    // Starts from an empty SQLite library. "sqlite:" is 7 characters long, so mid(7) leaves the
    // plain path; the write-ahead log and shared-memory files beside it must go too, or they would
    // be left over from the deleted database. Other URLs pass through untouched, and their caller
    // does the clearing.
    if (fresh && url.startsWith(QLatin1String("sqlite:")))
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(url.mid(7) + QString::fromLatin1(suffix));
    Library::Database db;
    if (const Library::Error e = db.open(url)) {
        fprintf(stderr, "%s\n", qPrintable(e.en));
        std::abort();
    }
    const int n = projectCount();
    double seconds = 0;
    for (int p = 0; p < n; ++p) {
        // Fetched before the timer starts, so that generating the archive is not counted as adding
        // it.
        const Archive& a = projects().project(p);
        QElapsedTimer t;
        t.start();
        const Library::AddResult r =
            db.addArchive(a, QByteArray(), QStringLiteral("/bench/p%1.vrk12").arg(p));
        seconds += double(t.nsecsElapsed()) * 1e-9;
        // Each series of the archive has to be new to the library. A smaller count would mean less
        // work done than the drops counter claims.
        if (r.error || r.seriesAdded != int(a.SeriesCount)) {
            fprintf(stderr, "add failed: %s\n", qPrintable(r.error.en));
            std::abort();
        }
    }
    return seconds;
}

void BM_AddSqlite(benchmark::State& state) {
    const QString url = QStringLiteral("sqlite:") + folder().filePath(QStringLiteral("add.sqlite"));
    for (auto _ : state)
        state.SetIterationTime(addAll(url, true));
    // Set after the loop, when addAll has closed its connection; each repetition recreates the
    // same file, so the queries see one full set of projects.
    queryLibrary() = url;
    // With the default 500 projects of 2047 records this is 1,023,500 drops.
    state.counters["drops"] = double(projectCount()) * MaxRecords;
    state.counters["file_MB"] = double(QFileInfo(url.mid(7)).size()) / 1e6;
}

void BM_AddPostgres(benchmark::State& state) {
    // Without a server the benchmark is reported as skipped with an error instead of aborting the
    // run. After SkipWithError the iteration loop ends at once, hence its empty body.
    if (qEnvironmentVariable("PGHOST").isEmpty()) {
        state.SkipWithError("PGHOST not set: run under pg_virtualenv");
        for (auto _ : state) {
        }
        return;
    }
    for (auto _ : state) {
        {
            // A separate named connection that drops the tables, so each iteration adds to an
            // empty library. The inner block destroys the query and the connection object before
            // removeDatabase, which Qt requires to release the connection without a warning.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), "clean");
            db.open();
            QSqlQuery q(db);
            q.exec(QStringLiteral("DROP TABLE IF EXISTS schema_version, projects, series, drops, "
                                  "sightings"));
        }
        QSqlDatabase::removeDatabase("clean");
        // The clearing above is not in the reported time, which is only what addAll returns.
        state.SetIterationTime(addAll(QStringLiteral("postgresql://"), true));
    }
    state.counters["drops"] = double(projectCount()) * MaxRecords;
}

// The same rows as the add writes (series, drops, sightings), ready in memory, inserted by
// prepared statements in one transaction: what any add must at least spend.
void BM_BareInsertsSqlite(benchmark::State& state) {
    const QString path = folder().filePath(QStringLiteral("bare.sqlite"));
    for (auto _ : state) {
        // The reported time is the manual `seconds`; pausing also keeps the setup out of the
        // benchmark's own clocks. Each pause needs its resume: the project loop resumes before its
        // inserts and pauses after them, and the last resume follows removeDatabase.
        state.PauseTiming();
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(path + QString::fromLatin1(suffix));
        {
            Library::Database schema; // the same tables and indexes
            if (schema.open(QStringLiteral("sqlite:") + path))
                std::abort();
        }
        // Collects the insert time of each project and, at the end, the commit.
        double seconds = 0;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "bare");
            db.setDatabaseName(path);
            db.open();
            QSqlQuery q(db);
            q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
            q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
            // A negative value is a size in KiB, here 64 MiB, rather than a number of pages.
            q.exec(QStringLiteral("PRAGMA cache_size=-65536")); // as the library's connection
            // The parent row with id 1, which the series and sightings below refer to as their
            // project. It is written before the timed part.
            q.exec(QStringLiteral("INSERT INTO projects (id, path, path_fold, file_time, added, "
                                  "requirements) VALUES (1, 'p', 'p', '', '', '')"));
            // Three statements prepared once and executed again for each row, so SQL parsing is
            // not paid per insert.
            QSqlQuery series(db), drops(db), seen(db);
            // Has 32 columns, matched by position with the value list bound below; a column added
            // or moved here needs the same change there. RETURNING hands back the new id for the
            // drops and sightings.
            series.prepare(QStringLiteral(
                "INSERT INTO series (hash, project_id, series_index, series_no, date_time, dt, "
                "mean_f, mean_s, mean_evd, mean_ku, mean_sv, evd, ku, sv, soil_no, object_no, "
                "soil_ru, soil_en, object_ru, object_en, soil_fold, object_fold, lat_stored, "
                "lon_stored, lat, lon, drops, drops_included, excluded_mask, comment, "
                "comment_fold, verdict) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id"));
            // Has 20 columns, again bound by position only.
            drops.prepare(QStringLiteral(
                "INSERT INTO drops (hash, series_id, position, excluded, soil_no, object_no, "
                "drops_in_series, drop_no, date_time, series_no, base_diameter, latitude, "
                "longitude, fmax, smax, evd, ku, sv, force_curve, displacement_curve) VALUES (?, "
                "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
            seen.prepare(QStringLiteral("INSERT INTO sightings (series_id, project_id, "
                                        "series_index, seen) VALUES (?, ?, ?, ?)"));
            struct DropRow {
                QByteArray hash, force, displacement;
                QString date;
            };
            // One row of the series table, with `first` and `end` as the half-open range of its
            // records in the archive. The pairs hold the names in the two languages, index 0 going
            // to the _ru column and 1 to the _en column.
            struct SeriesRow {
                QByteArray hash, dt;
                QString date, soil[2], object[2], soilFold, objectFold;
                int first = 0, end = 0;
            };
            // Opens the one transaction that spans all projects; without it SQLite would commit
            // after each insert.
            q.exec(QStringLiteral("BEGIN"));
            for (int p = 0; p < projectCount(); ++p) {
                const Archive& a = projects().project(p);
                // The values ready before the clock runs.
                std::vector<DropRow> rows(a.RecordCount);
                for (uint32_t i = 0; i < a.RecordCount; ++i) {
                    const GaugeRecord& r = a.Records[i];
                    // The hash covers the raw bytes of the whole record. The view copies nothing,
                    // while the curves below are copied into byte arrays that the row owns.
                    rows[i].hash = QCryptographicHash::hash(
                        QByteArrayView(reinterpret_cast<const char*>(&r), sizeof r),
                        QCryptographicHash::Sha256);
                    rows[i].force = QByteArray(reinterpret_cast<const char*>(r.ForceCurve), 800);
                    rows[i].displacement =
                        QByteArray(reinterpret_cast<const char*>(r.DisplacementCurve), 800);
                    rows[i].date = QStringLiteral("2024-03-07 09:00:00");
                }
                std::vector<SeriesRow> list(a.SeriesCount);
                for (uint32_t k = 0; k < a.SeriesCount; ++k) {
                    const SeriesRange range = seriesRange(a, int(k));
                    const GaugeRecord& f = a.Records[range.first];
                    SeriesRow& s = list[k];
                    // The series borrows the hash and date of its first drop instead of computing
                    // its own.
                    s.hash = rows[size_t(range.first)].hash;
                    s.dt = QByteArray(reinterpret_cast<const char*>(&f.DateTime), 6);
                    s.date = rows[size_t(range.first)].date;
                    for (int l = 0; l < 2; ++l) {
                        s.soil[l] = Model::PreparePrintSoilName(a, f.SoilNo, l);
                        s.object[l] = Model::PreparePrintObjectName(a, f.ObjectNo, l);
                    }
                    s.soilFold = s.soil[0] + s.soil[1];
                    s.objectFold = s.object[0] + s.object[1];
                    s.first = range.first;
                    s.end = range.end;
                }
                // All values are ready by now, so from here the clock sees binding and inserting
                // only.
                state.ResumeTiming();
                QElapsedTimer t;
                t.start();
                for (uint32_t k = 0; k < a.SeriesCount; ++k) {
                    const SeriesRow& s = list[k];
                    const GaugeRecord& f = a.Records[s.first];
                    // The order follows the column list of the prepared statement. The plain means
                    // are written twice, as the mean and as the effective value, and so are the
                    // coordinates; the drop count also serves as the included count, with an
                    // exclusion mask of 0. The last value is a typed null, stored as NULL in
                    // `verdict`.
                    const QVariantList values{s.hash,
                                              1,
                                              int(k),
                                              int(f.SeriesNo),
                                              s.date,
                                              s.dt,
                                              f.MeanF,
                                              f.MeanS,
                                              f.MeanEvd,
                                              f.MeanKu,
                                              f.MeanSV,
                                              f.MeanEvd,
                                              f.MeanKu,
                                              f.MeanSV,
                                              f.SoilNo,
                                              f.ObjectNo,
                                              s.soil[0],
                                              s.soil[1],
                                              s.object[0],
                                              s.object[1],
                                              s.soilFold,
                                              s.objectFold,
                                              f.Latitude,
                                              f.Longitude,
                                              f.Latitude,
                                              f.Longitude,
                                              s.end - s.first,
                                              s.end - s.first,
                                              0,
                                              QStringLiteral(""),
                                              QStringLiteral(""),
                                              QVariant(QMetaType::fromType<int>())};
                    for (const QVariant& v : values)
                        series.addBindValue(v);
                    // The insert returns a row, so next() must succeed before the id can be read.
                    if (!series.exec() || !series.next())
                        std::abort();
                    const qint64 id = series.value(0).toLongLong();
                    // Releases the result row, so that the statement is no longer active when it
                    // runs again or when the transaction commits.
                    series.finish();
                    // Positions count from 0 within the series: a range with first 6 and end 9
                    // writes the records 6, 7 and 8 as positions 0, 1 and 2.
                    for (int i = s.first; i < s.end; ++i) {
                        const GaugeRecord& r = a.Records[i];
                        const DropRow& d = rows[size_t(i)];
                        const QVariantList dv{
                            d.hash,      id,         i - s.first,     r.Excluded,
                            r.SoilNo,    r.ObjectNo, r.DropsInSeries, r.DropNo,
                            d.date,      r.SeriesNo, r.BaseDiameter,  r.Latitude,
                            r.Longitude, r.Fmax,     r.Smax,          r.Evd,
                            r.Ku,        r.SV,       d.force,         d.displacement};
                        for (const QVariant& v : dv)
                            drops.addBindValue(v);
                        if (!drops.exec())
                            std::abort();
                    }
                    seen.addBindValue(id);
                    seen.addBindValue(1);
                    seen.addBindValue(int(k));
                    seen.addBindValue(s.date);
                    if (!seen.exec())
                        std::abort();
                }
                seconds += double(t.nsecsElapsed()) * 1e-9;
                state.PauseTiming();
            }
            QElapsedTimer t;
            t.start();
            // The commit belongs to the cost of the inserts, so it is timed and added although the
            // benchmark's own clock is paused.
            q.exec(QStringLiteral("COMMIT"));
            seconds += double(t.nsecsElapsed()) * 1e-9;
        }
        // Comes after the block that held the connection and its four queries; they must be gone
        // before the name is removed, and the next iteration uses the name again.
        QSqlDatabase::removeDatabase("bare");
        state.ResumeTiming();
        state.SetIterationTime(seconds);
    }
}

void BM_QueryTwoFilters(benchmark::State& state) {
    if (queryLibrary().isEmpty())
        queryLibrary() =
            QStringLiteral("sqlite:") + folder().filePath(QStringLiteral("add.sqlite"));
    // Opened once outside the loop, so connecting is not part of the query time.
    Library::Database db;
    if (db.open(queryLibrary()))
        std::abort();
    Library::Query q;
    q.filter.evdMin = 40;
    q.filter.object = QStringLiteral("subgrade");
    q.limit = 200;
    size_t rows = 0;
    for (auto _ : state)
        rows = db.query(q).size();
    // `rows` is what the limited query returned, `matching` the count for the same filter without
    // the limit, taken after the timed loop.
    state.counters["rows"] = double(rows);
    state.counters["matching"] = double(db.count(q.filter));
}

void BM_StatisticsWholeLibrary(benchmark::State& state) {
    Library::Database db;
    if (db.open(queryLibrary()))
        std::abort();
    int series = 0;
    for (auto _ : state)
        series = db.statistics({}).groups.at(0).series;
    state.counters["series"] = series;
}

// The order of registration matters: benchmarks run in this order, and the add leaves the library
// that the two query benchmarks open. One iteration per repetition makes each of the three figures
// a complete add to a new file.
BENCHMARK(BM_AddSqlite)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_BareInsertsSqlite)
    ->Unit(benchmark::kSecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3);
// No fixed iteration count and no manual time here: the benchmark library repeats these short
// calls until its measurement is long enough.
BENCHMARK(BM_QueryTwoFilters)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatisticsWholeLibrary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddPostgres)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    // Qt needs the application object to find and load its SQL driver plugins, so it is created
    // before any benchmark opens a database.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
