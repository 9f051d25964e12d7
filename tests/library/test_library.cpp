// The measurement library against a real database: SQLite always, PostgreSQL when the run is
// started by pg_virtualenv (VRK12_TEST_DATABASE=postgres; the server's address comes from the
// PG* variables it sets). The same cases run on both.

#include "i18n/messages.h"
#include "library/library.h"
#include "model/acceptance.h"
#include "model/comments.h"
#include "model/projectfile.h"
#include "model/resulttables.h"
#include "model/series.h"
#include "model/synth.h"
#include "platform/inifile.h"
#include "support/fixtures.h"
#include "support/toolrun.h"
#include "support/vrkgenerator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <thread>

namespace {

bool onPostgres() {
    return qEnvironmentVariable("VRK12_TEST_DATABASE") == u"postgres";
}

// A plain connection beside the library's, for what a test does behind its back.
class RawConnection {
public:
    explicit RawConnection(const QString& sqlitePath) {
        static int counter = 0;
        name_ = QStringLiteral("raw-%1").arg(++counter);
        QSqlDatabase db = QSqlDatabase::addDatabase(
            onPostgres() ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), name_);
        if (!onPostgres())
            db.setDatabaseName(sqlitePath);
        ok_ = db.open();
    }
    ~RawConnection() {
        QSqlDatabase::database(name_, false).close();
        QSqlDatabase::removeDatabase(name_);
    }
    bool ok() const { return ok_; }
    bool exec(const QString& sql) {
        QSqlQuery q(QSqlDatabase::database(name_));
        const bool done = q.exec(sql);
        if (!done)
            ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
        return done;
    }
    qint64 number(const QString& sql) {
        QSqlQuery q(QSqlDatabase::database(name_));
        if (!q.exec(sql) || !q.next())
            return -1;
        return q.value(0).toLongLong();
    }

private:
    QString name_;
    bool ok_ = false;
};

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// What the library should know of a set of project files, worked out here without it: the
// distinct drops by their instrument bytes, the distinct series by their drops, and for each
// series the values of the source added last.
struct Expected {
    struct Series {
        float meanEvd = 0;
        int included = 0;
        int drops = 0;
        QString comment;
        QString project;
        int index = 0;
        std::optional<double> evd, ku;
        QString object;
    };
    std::set<QByteArray> drops;
    std::map<QByteArray, Series> series;

    void add(const Archive& a, const QByteArray& commentFile, const QString& project) {
        IniFile ini;
        ini.loadFromBytes(commentFile);
        for (uint32_t k = 0; k < a.SeriesCount; ++k) {
            const SeriesRange r = seriesRange(a, int(k));
            QByteArray key;
            Series s;
            for (int i = r.first; i < r.end; ++i) {
                QByteArray bytes(reinterpret_cast<const char*>(&a.Records[i]), sizeof(GaugeRecord));
                bytes[0] = 0;                                    // the exclusion flag
                bytes[offsetof(GaugeRecord, DropsInSeries)] = 0; // rewritten by series forming
                // The five means the program computes.
                std::memset(bytes.data() + offsetof(GaugeRecord, MeanF), 0, 4);
                std::memset(bytes.data() + offsetof(GaugeRecord, MeanS), 0, 16);
                drops.insert(bytes);
                key += bytes;
                s.included += a.Records[i].Excluded ? 0 : 1;
            }
            const GaugeRecord& f = a.Records[r.first];
            s.meanEvd = f.MeanEvd;
            s.drops = r.length();
            s.comment =
                GetComment(a, ini, int(k)).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            s.project = project;
            s.index = int(k);
            s.evd = shownValue(f.MeanEvd, 1);
            s.ku = shownValue(f.MeanKu, 2, true);
            s.object = table1Row(a, int(k), LangEnglish)[9].trimmed();
            series[key] = s;
        }
    }
};

class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        if (onPostgres()) {
            ASSERT_FALSE(qEnvironmentVariable("PGHOST").isEmpty() &&
                         qEnvironmentVariable("PGPORT").isEmpty())
                << "the PostgreSQL run needs the server pg_virtualenv starts";
            RawConnection raw(QString{});
            ASSERT_TRUE(raw.ok()) << "no PostgreSQL server to test against";
            raw.exec(QStringLiteral("SET client_min_messages TO WARNING"));
            raw.exec(QStringLiteral("DROP SCHEMA public CASCADE"));
            raw.exec(QStringLiteral("CREATE SCHEMA public"));
        }
    }

    QString sqlitePath() const { return dir_.filePath(QStringLiteral("library.sqlite")); }
    QString url() const {
        return onPostgres() ? QStringLiteral("postgresql://")
                            : QStringLiteral("sqlite:") + sqlitePath();
    }
    QString path(const QString& name) const { return dir_.filePath(name); }

    // Writes a synthetic project; returns its archive.
    std::unique_ptr<Archive> writeSynth(const QString& name, int records, uint64_t seed,
                                        QByteArray* comments = nullptr) {
        auto a = makeArchive();
        synthesizeArchive(*a, records, seed);
        const QByteArray c = synthesizeComments(*a, seed);
        EXPECT_TRUE(writeProjectFile(path(name), *a, c));
        if (comments)
            *comments = c;
        return a;
    }

    QTemporaryDir dir_;
};

TEST_F(LibraryTest, AddingAgainCopiesAndRedownloadsKeepEverySeriesOnceWithTheNewestValues) {
    Library::Database db;
    ASSERT_FALSE(db.open(url())) << url().toStdString();
    Expected expected;
    QByteArray c1, c2;
    auto a1 = writeSynth(QStringLiteral("a.vrk12"), 400, 11, &c1);
    auto a2 = writeSynth(QStringLiteral("b.vrk12"), 300, 12, &c2);
    QFile::copy(path(QStringLiteral("a.vrk12")), path(QStringLiteral("copy of a.vrk12")));
    // The re-download: the same drops, two of them left out now, another comment.
    auto again = makeArchive();
    std::memcpy(static_cast<void*>(again.get()), a1.get(), sizeof(Archive));
    int changedSeries = -1, includedBefore = 0;
    for (uint32_t k = 0; k < again->SeriesCount && changedSeries < 0; ++k) {
        const SeriesRange range = seriesRange(*again, int(k));
        if (range.length() < 3 || again->Records[range.first].Excluded != 0)
            continue;
        changedSeries = int(k);
        for (int i = range.first; i < range.end; ++i)
            includedBefore += again->Records[i].Excluded == 0 ? 1 : 0;
        again->Records[range.first].Excluded = 1;
        recalcSeries(*again, int(k));
    }
    ASSERT_GE(changedSeries, 0);
    IniFile ini;
    ini.loadFromBytes(c1);
    putComment(*again, ini, changedSeries, QStringLiteral("re-measured: 5% \"wet\"\nsecond line"));
    ASSERT_TRUE(
        writeProjectFile(path(QStringLiteral("z-redownload.vrk12")), *again, ini.toBytes()));
    ASSERT_TRUE(writeVrk(path(QStringLiteral("phone.vrk")), vrkGrid(4, 3)));

    struct Step {
        QString file;
        int seriesAdded;
        int seriesKnown;
        bool projectKnown;
    };
    const int s1 = int(a1->SeriesCount), s2 = int(a2->SeriesCount);
    const std::vector<Step> steps = {
        {QStringLiteral("a.vrk12"), s1, 0, false},
        {QStringLiteral("a.vrk12"), 0, s1, true},
        {QStringLiteral("copy of a.vrk12"), 0, s1, false},
        {QStringLiteral("b.vrk12"), s2, 0, false},
        {QStringLiteral("z-redownload.vrk12"), 0, s1, false},
        {QStringLiteral("phone.vrk"), 4, 0, false},
    };
    for (const Step& step : steps) {
        const Library::AddResult r = db.addFile(path(step.file));
        ASSERT_FALSE(r.error) << step.file.toStdString() << ": " << r.error.en.toStdString();
        EXPECT_EQ(r.seriesAdded, step.seriesAdded) << step.file.toStdString();
        EXPECT_EQ(r.seriesKnown, step.seriesKnown) << step.file.toStdString();
        EXPECT_EQ(r.projectKnown, step.projectKnown) << step.file.toStdString();
        if (step.file.startsWith(u'z')) {
            EXPECT_GE(r.seriesUpdated, 1);
        } else {
            EXPECT_EQ(r.seriesUpdated, 0) << step.file.toStdString();
        }
    }
    expected.add(*a1, c1, path(QStringLiteral("a.vrk12")));
    expected.add(*a2, c2, path(QStringLiteral("b.vrk12")));
    expected.add(*again, ini.toBytes(), path(QStringLiteral("z-redownload.vrk12")));
    const Library::Info info = db.info();
    ASSERT_FALSE(info.error) << info.error.en.toStdString();
    EXPECT_EQ(info.projects, 5);
    EXPECT_EQ(info.series, int64_t(expected.series.size()) + 4);
    EXPECT_EQ(info.drops, int64_t(expected.drops.size()) + 12);
    EXPECT_EQ(db.count({}), info.series);

    // Every series of a and b once, with the values of the source added last.
    Library::Query q;
    q.limit = 0;
    q.filter.project = QStringLiteral(".vrk12");
    Library::Error e;
    const auto rows = db.query(q, &e);
    ASSERT_FALSE(e) << e.en.toStdString();
    ASSERT_EQ(rows.size(), expected.series.size());
    std::map<std::pair<QString, int>, const Expected::Series*> bySource;
    for (const auto& [key, s] : expected.series)
        bySource[{s.project, s.index}] = &s;
    for (const Library::SeriesRow& row : rows) {
        const auto it = bySource.find({row.projectPath, row.seriesIndex});
        ASSERT_NE(it, bySource.end()) << row.projectPath.toStdString() << " " << row.seriesIndex;
        EXPECT_EQ(row.meanEvd, it->second->meanEvd);
        EXPECT_EQ(row.dropsIncluded, it->second->included);
        EXPECT_EQ(row.drops, it->second->drops);
        EXPECT_EQ(row.comment, it->second->comment);
    }
    // The changed series shows the re-download's exclusions and comment.
    const auto changed = std::find_if(rows.begin(), rows.end(), [&](const auto& r) {
        return r.comment.startsWith(QStringLiteral("re-measured"));
    });
    ASSERT_NE(changed, rows.end());
    EXPECT_EQ(changed->projectPath, path(QStringLiteral("z-redownload.vrk12")));
    EXPECT_EQ(changed->dropsIncluded, includedBefore - 1);

    // Removing the copy keeps its series (seen elsewhere); removing every source of a's series
    // takes them away with their drops.
    EXPECT_FALSE(db.removeProject(QStringLiteral("copy of a.vrk12")));
    EXPECT_EQ(db.info().series, info.series);
    EXPECT_FALSE(db.removeProject(path(QStringLiteral("a.vrk12"))));
    EXPECT_FALSE(db.removeProject(path(QStringLiteral("z-redownload.vrk12"))));
    EXPECT_EQ(db.info().series, info.series - s1);
    EXPECT_EQ(db.info().drops, info.drops - int64_t(a1->RecordCount));
    EXPECT_EQ(db.removeProject(QStringLiteral("nothing.vrk12")).kind, Library::ErrorKind::NotFound);
}

// A download taken while a series was still being measured, then the whole series: its first
// drops are the same drops, the longer series takes their place.
TEST_F(LibraryTest, ASeriesFoundLongerLaterReplacesTheShorterOne) {
    auto early = archiveWithSeries({1, 1, 1, 2});
    auto later = archiveWithSeries({1, 1, 1, 2});
    // The later download: series 2 is the same, series 1 has two drops more at its end.
    std::memmove(static_cast<void*>(&later->Records[5]), &later->Records[3], sizeof(GaugeRecord));
    for (int i = 3; i < 5; ++i) {
        later->Records[i] = later->Records[2];
        later->Records[i].Evd = 100.0f + float(i);
        later->Records[i].DropNo = uint8_t(i + 1);
    }
    later->RecordCount = 6;
    formAllSeries(*later);
    ASSERT_EQ(later->SeriesCount, 2u);
    ASSERT_EQ(seriesRange(*later, 0).length(), 5);
    ASSERT_TRUE(writeProjectFile(path(QStringLiteral("early.vrk12")), *early, QByteArray()));
    ASSERT_TRUE(writeProjectFile(path(QStringLiteral("later.vrk12")), *later, QByteArray()));
    Library::Database db;
    ASSERT_FALSE(db.open(url()));
    ASSERT_FALSE(db.addFile(path(QStringLiteral("early.vrk12"))).error);
    const Library::AddResult r = db.addFile(path(QStringLiteral("later.vrk12")));
    ASSERT_FALSE(r.error) << r.error.en.toStdString();
    EXPECT_EQ(r.seriesAdded, 1);
    EXPECT_EQ(r.seriesKnown, 1);
    EXPECT_EQ(r.dropsAdded, 2);
    const Library::Info info = db.info();
    EXPECT_EQ(info.series, 2);
    EXPECT_EQ(info.drops, 6);
    Library::Query q;
    q.sort = Library::SortColumn::SeriesNo;
    const auto rows = db.query(q);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].drops, 5);
    EXPECT_EQ(rows[0].meanEvd, later->Records[0].MeanEvd);
    EXPECT_EQ(rows[0].projectPath, path(QStringLiteral("later.vrk12")));
    // Only the later project holds the longer series: removing it leaves the second series.
    EXPECT_FALSE(db.removeProject(path(QStringLiteral("later.vrk12"))));
    EXPECT_EQ(db.info().series, 1);
    EXPECT_EQ(db.info().drops, 1);
}

// Six one-drop series with every filtered property chosen by hand.
struct FilterFixture {
    std::unique_ptr<Archive> archive = archiveWithSeries({1, 2, 3, 4, 5, 6});
    QByteArray comments;

    FilterFixture() {
        Archive& a = *archive;
        const float ku[] = {0.90f, 0.92f, 0.95f, 0.97f, 0.99f, 0.0f};
        const GaugeDT dates[] = {{0, 0, 9, 7, 3, 24},  {0, 0, 9, 8, 3, 24}, {0, 0, 9, 1, 4, 24},
                                 {0, 0, 9, 15, 5, 24}, {0, 0, 9, 1, 1, 25}, {0, 0, 9, 2, 2, 25}};
        // ±(degrees × 100 + minutes): 55°45' N 37°37' E ... and one without a position.
        const double lat[] = {5545.0, 5600.0, 0.0, 5930.0, -3352.0, 5545.5};
        const double lon[] = {3737.0, 3800.0, 0.0, 3018.0, 15112.0, 3737.5};
        for (int i = 0; i < 6; ++i) {
            GaugeRecord& r = a.Records[i];
            r.Ku = ku[i];
            r.DateTime = dates[i];
            r.Latitude = lat[i];
            r.Longitude = lon[i];
            r.ObjectNo = uint8_t(1 + i % 4); // Subsoil, Subgrade, Carrier layer, Surface layer
            r.SoilNo = uint8_t(1 + i % 2);   // Sand, Sandy loam
        }
        formAllSeries(a);
        IniFile ini;
        const QString texts[] = {QStringLiteral("100% done"),
                                 QStringLiteral("100 done"),
                                 QStringLiteral("a_b"),
                                 QStringLiteral("axb"),
                                 QStringLiteral("it's \"ok\"; DROP TABLE series; --"),
                                 QStringLiteral("Wet ground")};
        for (int k = 0; k < 6; ++k)
            putComment(a, ini, k, texts[k]);
        AcceptanceRequirements req;
        req.evdMin = 25;
        req.kuMin = 0.91;
        writeRequirements(ini, req);
        comments = ini.toBytes();
    }
};

TEST_F(LibraryTest, EachFilterLetsThroughExactlyItsSeries) {
    Library::Database db;
    ASSERT_FALSE(db.open(url()));
    FilterFixture fx;
    ASSERT_TRUE(writeProjectFile(path(QStringLiteral("road 7.vrk12")), *fx.archive, fx.comments));
    ASSERT_FALSE(db.addFile(path(QStringLiteral("road 7.vrk12"))).error);
    // A second project, so that --project has something to tell apart.
    auto other = writeSynth(QStringLiteral("other.vrk12"), 40, 3);
    ASSERT_FALSE(db.addFile(path(QStringLiteral("other.vrk12"))).error);

    using F = Library::LibraryFilter;
    auto with = [](auto set) {
        F f;
        f.project = QStringLiteral("road 7");
        set(f);
        return f;
    };
    struct Case {
        const char* name;
        F filter;
        std::vector<int> series;
    };
    const std::vector<Case> cases = {
        {"project", with([](F&) {}), {1, 2, 3, 4, 5, 6}},
        {"from", with([](F& f) { f.from = QDate(2024, 4, 1); }), {3, 4, 5, 6}},
        {"to", with([](F& f) { f.to = QDate(2024, 3, 8); }), {1, 2}},
        {"from and to",
         with([](F& f) { f.from = QDate(2024, 3, 8), f.to = QDate(2024, 5, 15); }),
         {2, 3, 4}},
        {"object, either language",
         with([](F& f) { f.object = QStringLiteral("SUBGRADE"); }),
         {2, 6}},
        {"object in Russian", with([](F& f) { f.object = QStringLiteral("несущий"); }), {3}},
        {"soil", with([](F& f) { f.soil = QStringLiteral("loam"); }), {2, 4, 6}},
        {"percent taken literally", with([](F& f) { f.text = QStringLiteral("100%"); }), {1}},
        {"underscore taken literally", with([](F& f) { f.text = QStringLiteral("a_b"); }), {3}},
        {"quotes and semicolons",
         with([](F& f) { f.text = QStringLiteral("'s \"ok\"; DROP TABLE series"); }),
         {5}},
        {"text, case ignored", with([](F& f) { f.text = QStringLiteral("wet"); }), {6}},
        {"evd range", with([](F& f) { f.evdMin = 20, f.evdMax = 40; }), {2, 3, 4}},
        {"ku range", with([](F& f) { f.kuMin = 0.92, f.kuMax = 0.97; }), {2, 3, 4}},
        {"ku missing never in a range", with([](F& f) { f.kuMax = 2; }), {1, 2, 3, 4, 5}},
        {"verdict fail", with([](F& f) { f.verdict = SeriesVerdict::Fail; }), {1, 2}},
        {"verdict pass", with([](F& f) { f.verdict = SeriesVerdict::Pass; }), {3, 4, 5}},
        {"verdict none", with([](F& f) { f.verdict = SeriesVerdict::None; }), {6}},
        {"box, corners in any order",
         with([](F& f) {
             f.box = Library::GeoBox{56.5, 38.5, 55.5, 37.0};
         }),
         {1, 2, 6}},
        {"box south and east",
         with([](F& f) {
             f.box = Library::GeoBox{-34, 151, -33, 152};
         }),
         {5}},
        {"two filters", with([](F& f) { f.evdMin = 30, f.soil = QStringLiteral("loam"); }), {4, 6}},
        {"nothing", with([](F& f) { f.object = QStringLiteral("%"); }), {}},
    };
    for (const Case& c : cases) {
        Library::Query q;
        q.filter = c.filter;
        q.sort = Library::SortColumn::SeriesNo;
        q.limit = 0;
        Library::Error e;
        std::vector<int> got;
        for (const auto& row : db.query(q, &e))
            got.push_back(row.seriesNo);
        EXPECT_FALSE(e) << c.name << ": " << e.en.toStdString();
        EXPECT_EQ(got, c.series) << c.name;
        EXPECT_EQ(db.count(c.filter), int64_t(c.series.size())) << c.name;
    }
    // The hostile text did nothing to the tables.
    EXPECT_EQ(db.count({}), 6 + int64_t(other->SeriesCount));

    // Paging and sorting: descending Evd, two rows from the second.
    Library::Query page;
    page.filter = with([](F&) {});
    page.sort = Library::SortColumn::Evd;
    page.descending = true;
    page.offset = 1;
    page.limit = 2;
    std::vector<int> got;
    for (const auto& row : db.query(page))
        got.push_back(row.seriesNo);
    EXPECT_EQ(got, (std::vector<int>{5, 4}));
}

TEST_F(LibraryTest, StatisticsAgreeWithTheLotStatisticsOfTheSeries) {
    Library::Database db;
    ASSERT_FALSE(db.open(url()));
    Expected expected;
    for (int i = 0; i < 3; ++i) {
        QByteArray c;
        const QString name = QStringLiteral("p%1.vrk12").arg(i);
        auto a = writeSynth(name, 500, 100 + uint64_t(i), &c);
        expected.add(*a, c, path(name));
        ASSERT_FALSE(db.addFile(path(name)).error);
    }
    std::map<QString, std::pair<std::vector<double>, std::vector<double>>> byObject;
    std::vector<double> evd, ku;
    for (const auto& [key, s] : expected.series) {
        if (s.evd)
            evd.push_back(*s.evd), byObject[s.object].first.push_back(*s.evd);
        if (s.ku)
            ku.push_back(*s.ku), byObject[s.object].second.push_back(*s.ku);
    }
    auto same = [](const LotStatistics& got, const LotStatistics& want, const std::string& what) {
        EXPECT_EQ(got.n, want.n) << what;
        auto near = [&](const std::optional<double>& g, const std::optional<double>& w,
                        const char* name) {
            ASSERT_EQ(g.has_value(), w.has_value()) << what << " " << name;
            if (g) {
                EXPECT_NEAR(*g, *w, 1e-9 * std::max(1.0, std::fabs(*w))) << what << " " << name;
            }
        };
        near(got.mean, want.mean, "mean");
        near(got.min, want.min, "min");
        near(got.max, want.max, "max");
        near(got.sd, want.sd, "s");
        near(got.v, want.v, "V");
        near(got.q10, want.q10, "q10");
    };
    const Library::Statistics all = db.statistics({});
    ASSERT_FALSE(all.error);
    ASSERT_EQ(all.groups.size(), 1u);
    EXPECT_EQ(all.groups[0].series, int(expected.series.size()));
    same(all.groups[0].evd, lotStatistics(evd, std::nullopt), "Evd");
    same(all.groups[0].ku, lotStatistics(ku, std::nullopt), "Ku");

    const Library::Statistics grouped = db.statistics({}, Library::Grouping::Object);
    ASSERT_EQ(grouped.groups.size(), byObject.size());
    for (const auto& g : grouped.groups) {
        const auto it = byObject.find(g.name[1]);
        ASSERT_NE(it, byObject.end()) << g.name[1].toStdString();
        same(g.evd, lotStatistics(it->second.first, std::nullopt), g.name[1].toStdString());
        same(g.ku, lotStatistics(it->second.second, std::nullopt), g.name[1].toStdString());
    }
}

TEST_F(LibraryTest, DamagedFileIsReportedAndLeftByteForByte) {
    if (onPostgres())
        GTEST_SKIP() << "a file of its own is SQLite's";
    // Not a database at all, and a database whose pages after the first were overwritten.
    const QString text = path(QStringLiteral("notes.sqlite"));
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("these are my notes, not a library\n").repeated(20));
    }
    {
        Library::Database db;
        ASSERT_FALSE(db.open(url()));
        writeSynth(QStringLiteral("p.vrk12"), 300, 5);
        ASSERT_FALSE(db.addFile(path(QStringLiteral("p.vrk12"))).error);
    }
    {
        QFile f(sqlitePath());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        QByteArray bytes = f.readAll();
        ASSERT_GT(bytes.size(), 8192);
        std::memset(bytes.data() + 4096, 0x5A, size_t(bytes.size() - 4096));
        f.seek(0);
        f.write(bytes);
    }
    for (const QString& file : {text, sqlitePath()}) {
        const QByteArray before = fileBytes(file);
        Library::Database db;
        Library::Error e = db.open(QStringLiteral("sqlite:") + file);
        if (!e)
            e = db.addFile(path(QStringLiteral("p.vrk12"))).error;
        EXPECT_EQ(e.kind, Library::ErrorKind::Damaged)
            << file.toStdString() << ": " << e.en.toStdString();
        EXPECT_TRUE(e.en.contains(file)) << e.en.toStdString();
        EXPECT_FALSE(e.ru.isEmpty());
        db.close();
        EXPECT_EQ(fileBytes(file), before) << file.toStdString();
    }
}

TEST_F(LibraryTest, NewerSchemaIsRefusedAndLeftAlone) {
    {
        Library::Database db;
        ASSERT_FALSE(db.open(url()));
        writeSynth(QStringLiteral("p.vrk12"), 100, 5);
        ASSERT_FALSE(db.addFile(path(QStringLiteral("p.vrk12"))).error);
    }
    {
        RawConnection raw(sqlitePath());
        ASSERT_TRUE(raw.ok());
        raw.exec(QStringLiteral("INSERT INTO schema_version (version) VALUES (%1)")
                     .arg(Library::SchemaVersion + 1));
    }
    const QByteArray before = onPostgres() ? QByteArray() : fileBytes(sqlitePath());
    Library::Database db;
    const Library::Error e = db.open(url());
    EXPECT_EQ(e.kind, Library::ErrorKind::NewerSchema) << e.en.toStdString();
    EXPECT_TRUE(e.en.contains(QStringLiteral("newer version"))) << e.en.toStdString();
    EXPECT_FALSE(db.isOpen());
    if (!onPostgres()) {
        EXPECT_EQ(fileBytes(sqlitePath()), before);
    }
    RawConnection raw(sqlitePath());
    EXPECT_EQ(raw.number(QStringLiteral("SELECT MAX(version) FROM schema_version")),
              Library::SchemaVersion + 1);
    EXPECT_GT(raw.number(QStringLiteral("SELECT COUNT(*) FROM drops")), 0);
}

TEST_F(LibraryTest, ServerGoneMidAddRollsBackAndSaysSo) {
    if (!onPostgres())
        GTEST_SKIP() << "a server of its own is PostgreSQL's";
    QStringList files;
    std::vector<int> seriesOf;
    for (int i = 0; i < 6; ++i) {
        const QString name = QStringLiteral("big%1.vrk12").arg(i);
        seriesOf.push_back(int(writeSynth(name, MaxRecords, 40 + uint64_t(i))->SeriesCount));
        files << path(name);
    }
    std::atomic<bool> opened{false}, done{false};
    Library::FolderAddResult result;
    std::thread adder([&] {
        Library::Database db;
        if (!db.open(url())) {
            opened = true;
            result = db.addPaths(files);
        }
        opened = true;
        done = true;
    });
    // Cut the adding connection while one of its transactions runs.
    RawConnection raw(QString{});
    while (!opened)
        QThread::yieldCurrentThread();
    bool cut = false;
    while (!done && !cut) {
        const qint64 pid = raw.number(QStringLiteral(
            "SELECT pid FROM pg_stat_activity WHERE pid <> pg_backend_pid() AND datname = "
            "current_database() AND backend_type = 'client backend' AND xact_start IS NOT NULL "
            "LIMIT 1"));
        if (pid > 0)
            cut = raw.number(QStringLiteral("SELECT pg_terminate_backend(%1)::int").arg(pid)) == 1;
    }
    adder.join();
    ASSERT_TRUE(cut) << "the add ended before it could be cut";
    EXPECT_EQ(result.error.kind, Library::ErrorKind::ServerGone) << result.error.en.toStdString();
    EXPECT_TRUE(result.error.en.contains(QStringLiteral("nothing of it was kept")))
        << result.error.en.toStdString();
    // Every project is there whole or not at all.
    Library::Database db;
    ASSERT_FALSE(db.open(url()));
    const auto projects = db.projects();
    EXPECT_EQ(int(projects.size()), result.filesAdded);
    for (const auto& p : projects) {
        const int i = int(files.indexOf(p.path));
        ASSERT_GE(i, 0);
        EXPECT_EQ(p.series, seriesOf[size_t(i)]) << p.path.toStdString();
    }
    EXPECT_EQ(db.info().drops, int64_t(result.filesAdded) * MaxRecords);
}

TEST_F(LibraryTest, TwoProcessesAddingTheSameFiftyProjectsLeaveNoDuplicate) {
    Expected expected;
    int64_t sightings = 0;
    QDir().mkpath(path(QStringLiteral("projects")));
    for (int i = 0; i < 50; ++i) {
        QByteArray c;
        const QString name = QStringLiteral("projects/p%1.vrk12").arg(i, 2, 10, QChar(u'0'));
        // Every fifth project is a copy of the one before: the same series under another name.
        auto a = writeSynth(name, 60, i % 5 == 4 ? uint64_t(i - 1) : uint64_t(i), &c);
        expected.add(*a, c, path(name));
        sightings += a->SeriesCount;
    }
    {
        Library::Database db; // made before, so that both processes find the schema
        ASSERT_FALSE(db.open(url()));
    }
    const QStringList args{QStringLiteral("library"), QStringLiteral("add"), QStringLiteral("--db"),
                           url(), path(QStringLiteral("projects"))};
    QProcess first, second;
    first.start(VRK12_TOOL, args);
    second.start(VRK12_TOOL, args);
    ASSERT_TRUE(first.waitForFinished(120000));
    ASSERT_TRUE(second.waitForFinished(120000));
    for (QProcess* p : {&first, &second}) {
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
        EXPECT_EQ(p->readAllStandardError(), QByteArray());
    }
    Library::Database db;
    ASSERT_FALSE(db.open(url()));
    const Library::Info info = db.info();
    EXPECT_EQ(info.projects, 50);
    EXPECT_EQ(info.series, int64_t(expected.series.size()));
    EXPECT_EQ(info.drops, int64_t(expected.drops.size()));
    RawConnection raw(sqlitePath());
    EXPECT_EQ(raw.number(QStringLiteral("SELECT COUNT(*) FROM sightings")), sightings);
}

TEST_F(LibraryTest, ToolQueryJsonAgreesWithTheProjects) {
    Expected expected;
    std::map<QString, std::unique_ptr<Archive>> archives;
    for (int i = 0; i < 3; ++i) {
        QByteArray c;
        const QString name = QStringLiteral("t%1.vrk12").arg(i);
        archives[path(name)] = writeSynth(name, 200, 70 + uint64_t(i), &c);
        expected.add(*archives[path(name)], c, path(name));
    }
    const ToolRun add = runTool({QStringLiteral("library"), QStringLiteral("add"),
                                 QStringLiteral("--db"), url(), dir_.path()});
    ASSERT_EQ(add.exitCode, 0) << add.err.toStdString();
    EXPECT_TRUE(add.out.contains(QStringLiteral("series added\t%1").arg(expected.series.size())))
        << add.out.toStdString();
    const ToolRun q =
        runTool({QStringLiteral("library"), QStringLiteral("query"), QStringLiteral("--db"), url(),
                 QStringLiteral("--format"), QStringLiteral("json"), QStringLiteral("--lang"),
                 QStringLiteral("en")});
    ASSERT_EQ(q.exitCode, 0) << q.err.toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(q.out.toUtf8()).array();
    ASSERT_EQ(rows.size(), qsizetype(expected.series.size()));
    for (const QJsonValue& v : rows) {
        const QJsonObject o = v.toObject();
        const QString project = o[QStringLiteral("project")].toString();
        const int k = o[QStringLiteral("seriesIndex")].toInt();
        ASSERT_TRUE(archives.count(project)) << project.toStdString();
        const Archive& a = *archives[project];
        const Table1Row want = table1Row(a, k, LangEnglish);
        const QJsonArray texts = o[QStringLiteral("texts")].toArray();
        ASSERT_EQ(texts.size(), Table1Columns);
        for (int c = 0; c < Table1Columns; ++c)
            EXPECT_EQ(texts[c].toString(), want[size_t(c)]) << "column " << c;
        const GaugeRecord& first = a.Records[seriesRange(a, k).first];
        const auto evd = shownValue(first.MeanEvd, 1);
        EXPECT_EQ(o[QStringLiteral("evd")].isNull(), !evd);
        if (evd) {
            EXPECT_DOUBLE_EQ(o[QStringLiteral("evd")].toDouble(), *evd);
        }
        EXPECT_EQ(o[QStringLiteral("drops")].toInt(), seriesRange(a, k).length());
        EXPECT_EQ(o[QStringLiteral("series")].toInt(), int(first.SeriesNo));
    }
    // Wrong use and a database that cannot be used.
    EXPECT_EQ(runTool({QStringLiteral("library"), QStringLiteral("query"), QStringLiteral("--db"),
                       url(), QStringLiteral("--evd-min"), QStringLiteral("forty")})
                  .exitCode,
              2);
    EXPECT_EQ(runTool({QStringLiteral("library"), QStringLiteral("info"), QStringLiteral("--db"),
                       QStringLiteral("mysql://x")})
                  .exitCode,
              2);
    const ToolRun damaged =
        runTool({QStringLiteral("library"), QStringLiteral("info"), QStringLiteral("--db"),
                 QStringLiteral("sqlite:") + path(QStringLiteral("t0.vrk12"))});
    EXPECT_EQ(damaged.exitCode, 1);
    EXPECT_TRUE(damaged.err.contains(QStringLiteral("left as it is"))) << damaged.err.toStdString();
}

TEST(LibraryUrl, ReadsBothKindsAndRefusesAPassword) {
    const struct {
        const char* text;
        bool ok;
        Library::DatabaseUrl::Kind kind;
        const char* user;
        const char* host;
        int port;
        const char* database;
        const char* again; // text() of the result
    } cases[] = {
        {"sqlite:/data/lab.sqlite", true, Library::DatabaseUrl::Kind::Sqlite, "", "", -1, "",
         "sqlite:/data/lab.sqlite"},
        {"postgresql://lab@db.example:5433/vrk12", true, Library::DatabaseUrl::Kind::Postgres,
         "lab", "db.example", 5433, "vrk12", "postgresql://lab@db.example:5433/vrk12"},
        {"postgres://db.example/vrk12", true, Library::DatabaseUrl::Kind::Postgres, "",
         "db.example", -1, "vrk12", "postgresql://db.example/vrk12"},
        {"postgresql://", true, Library::DatabaseUrl::Kind::Postgres, "", "", -1, "",
         "postgresql://"},
        {"postgresql://lab:secret@db.example/vrk12", false, {}, "", "", -1, "", ""},
        {"postgresql://db.example/a/b", false, {}, "", "", -1, "", ""},
        {"postgresql://lab:secret@db.example/a/b", false, {}, "", "", -1, "", ""},
        {"postgresql://lab:secret@db.example/vrk12?sslmode=require", false, {}, "", "", -1, "", ""},
        {"mysql://db.example/vrk12", false, {}, "", "", -1, "", ""},
        {"sqlite:", false, {}, "", "", -1, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Library::UrlParse p = Library::parseUrl(QString::fromUtf8(c.text));
        ASSERT_EQ(p.url.has_value(), c.ok);
        if (!c.ok) {
            EXPECT_FALSE(p.errorEn.isEmpty());
            EXPECT_FALSE(p.errorRu.isEmpty());
            // A refused URL is never echoed with its password.
            EXPECT_FALSE(p.errorEn.contains(QStringLiteral("secret"))) << p.errorEn.toStdString();
            continue;
        }
        EXPECT_EQ(p.url->kind, c.kind);
        EXPECT_EQ(p.url->user, QString::fromUtf8(c.user));
        EXPECT_EQ(p.url->host, QString::fromUtf8(c.host));
        EXPECT_EQ(p.url->port, c.port);
        EXPECT_EQ(p.url->database, QString::fromUtf8(c.database));
        EXPECT_EQ(p.url->text(), QString::fromUtf8(c.again));
    }
}

// The tool's filter options mean what the library's filter means: the rows of query --format
// json and of geojson against the library's own count, and the statistics as JSON.
TEST_F(LibraryTest, ToolFiltersSelectWhatTheLibrarySelects) {
    FilterFixture fx;
    ASSERT_TRUE(writeProjectFile(path(QStringLiteral("road 7.vrk12")), *fx.archive, fx.comments));
    const ToolRun add =
        runTool({QStringLiteral("library"), QStringLiteral("add"), QStringLiteral("--db"), url(),
                 path(QStringLiteral("road 7.vrk12"))});
    ASSERT_EQ(add.exitCode, 0) << add.err.toStdString();
    const struct {
        QStringList options;
        std::vector<int> series;
    } cases[] = {
        {{}, {1, 2, 3, 4, 5, 6}},
        {{QStringLiteral("--from"), QStringLiteral("2024-04-01")}, {3, 4, 5, 6}},
        {{QStringLiteral("--to"), QStringLiteral("08.03.2024")}, {1, 2}},
        {{QStringLiteral("--evd-min"), QStringLiteral("20,0"), QStringLiteral("--evd-max"),
          QStringLiteral("40")},
         {2, 3, 4}},
        {{QStringLiteral("--ku-min"), QStringLiteral("0.92"), QStringLiteral("--ku-max"),
          QStringLiteral("0,97")},
         {2, 3, 4}},
        {{QStringLiteral("--object"), QStringLiteral("subgrade")}, {2, 6}},
        {{QStringLiteral("--soil"), QStringLiteral("Супесь")}, {2, 4, 6}},
        {{QStringLiteral("--text"), QStringLiteral("100%")}, {1}},
        {{QStringLiteral("--verdict"), QStringLiteral("fail")}, {1, 2}},
        {{QStringLiteral("--bbox"), QStringLiteral("56.5,38.5,55.5,37")}, {1, 2, 6}},
        {{QStringLiteral("--project"), QStringLiteral("ROAD 7")}, {1, 2, 3, 4, 5, 6}},
        {{QStringLiteral("--project"), QStringLiteral("road 8")}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.join(u' ').toStdString());
        const QStringList base{QStringLiteral("library"), QStringLiteral("query"),
                               QStringLiteral("--db"), url()};
        const ToolRun json = runTool(base + c.options + QStringList{"--format", "json"});
        ASSERT_EQ(json.exitCode, 0) << json.err.toStdString();
        std::vector<int> got;
        for (const QJsonValue& v : QJsonDocument::fromJson(json.out.toUtf8()).array())
            got.push_back(v.toObject()[QStringLiteral("series")].toInt());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.series);
        // GeoJSON: the same series less the one without a position, longitude first.
        const ToolRun geo = runTool(base + c.options + QStringList{"--format", "geojson"});
        ASSERT_EQ(geo.exitCode, 0) << geo.err.toStdString();
        const QJsonArray features = QJsonDocument::fromJson(geo.out.toUtf8())
                                        .object()[QStringLiteral("features")]
                                        .toArray();
        std::vector<int> located;
        for (const QJsonValue& f : features) {
            const QJsonObject o = f.toObject();
            located.push_back(
                o[QStringLiteral("properties")].toObject()[QStringLiteral("series")].toInt());
            if (located.back() == 1) {
                const QJsonArray xy = o[QStringLiteral("geometry")]
                                          .toObject()[QStringLiteral("coordinates")]
                                          .toArray();
                EXPECT_NEAR(xy[0].toDouble(), 37 + 37 / 60.0, 1e-6);
                EXPECT_NEAR(xy[1].toDouble(), 55.75, 1e-6);
            }
        }
        std::sort(located.begin(), located.end());
        std::vector<int> expectedLocated;
        for (int n : c.series)
            if (n != 3)
                expectedLocated.push_back(n);
        EXPECT_EQ(located, expectedLocated);
    }
    // Bad filter values are wrong use, before the library is opened.
    for (const QStringList& bad :
         {QStringList{"--from", "2024-13-01"}, QStringList{"--bbox", "55,37,56"},
          QStringList{"--ku-min", "x"}, QStringList{"--verdict", "maybe"}}) {
        const ToolRun r = runTool(QStringList{"library", "query", "--db", url()} + bad);
        EXPECT_EQ(r.exitCode, 2) << bad.join(u' ').toStdString();
        EXPECT_TRUE(r.err.startsWith(QStringLiteral("vrk12-tool: bad value for ")))
            << r.err.toStdString();
    }
    // The statistics: Evd over the six series, and by soil.
    const ToolRun stats =
        runTool({QStringLiteral("library"), QStringLiteral("stats"), QStringLiteral("--db"), url(),
                 QStringLiteral("--by"), QStringLiteral("soil"), QStringLiteral("--format"),
                 QStringLiteral("json"), QStringLiteral("--lang"), QStringLiteral("en")});
    ASSERT_EQ(stats.exitCode, 0) << stats.err.toStdString();
    const QJsonArray groups = QJsonDocument::fromJson(stats.out.toUtf8()).array();
    ASSERT_EQ(groups.size(), 2);
    const LotStatistics sand = lotStatistics({10, 30, 50}, std::nullopt);
    const QJsonObject first = groups[0].toObject();
    EXPECT_EQ(first[QStringLiteral("group")].toString(), QStringLiteral("Sand"));
    EXPECT_DOUBLE_EQ(first[QStringLiteral("evd")].toObject()[QStringLiteral("mean")].toDouble(),
                     *sand.mean);
    EXPECT_NEAR(first[QStringLiteral("evd")].toObject()[QStringLiteral("q10")].toDouble(),
                *sand.q10, 1e-9);
    // Ku 0 shows as "---": the sandy loam lot has two values of its three series.
    const QJsonObject second = groups[1].toObject();
    EXPECT_EQ(second[QStringLiteral("series")].toInt(), 3);
    EXPECT_EQ(second[QStringLiteral("ku")].toObject()[QStringLiteral("n")].toInt(), 2);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
