// vrk12-tool verdict, run as a user runs it: its verdicts and statistics agree with a
// recomputation made here from the series table the tool prints, by the rules as written
// (values as the table shows them, n − 1 deviation, q10 = mean − 1.2816 s), its exit codes,
// and options over the requirements a project stores.

#include "model/acceptance.h"
#include "model/archive.h"
#include "model/projectfile.h"
#include "model/series.h"
#include "platform/inifile.h"
#include "support/toolrun.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using Value = std::optional<double>;

// Judges projects a second time, from the series table the tool prints, and holds the output of
// the verdict command to the result. seriesTable() turns the text into rows, seriesVerdict() and
// lotVerdict() apply the limits with the help of stats(), and compare() groups rows into lots and
// checks names, order, figures, verdicts and exit code. A value that is absent stays an empty
// optional all the way and must appear as null in the JSON. The inputs are the printed, rounded
// figures, so the tool has to judge those same figures to agree. Further tests cover exit codes,
// stored requirements and the text tables.
struct Row {
    int no = 0;
    Value evd, ku, sv;
    QString object;
};

Value tableNumber(QString text) {
    if (text == u"---")
        return std::nullopt;
    text.replace(toolDecimalSeparator(), u'.');
    bool ok = false;
    const double v = text.toDouble(&ok);
    EXPECT_TRUE(ok) << text.toStdString();
    return v;
}

// The series table as `vrk12-tool series` prints it.
std::vector<Row> seriesTable(const QString& file, const QString& lang) {
    const ToolRun r = runTool({u"series"_s, file, u"--lang"_s, lang});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    std::vector<Row> rows;
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    // The first two non-empty lines are headings. Blank lines were already dropped by the split,
    // so they do not shift this index.
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QStringList cells = lines[i].split(u'\t');
        EXPECT_EQ(cells.size(), 13);
        Row row;
        // value() gives an empty string for a column that is not there, so a short line leads to
        // test failures and not to an access out of range.
        row.no = cells.value(0).toInt();
        row.evd = tableNumber(cells.value(3));
        row.ku = tableNumber(cells.value(4));
        row.sv = tableNumber(cells.value(5));
        row.object = cells.value(9).trimmed();
        // Series without an object name share one lot called "---" when grouping by object, and
        // the JSON has to use that same name.
        if (row.object.isEmpty())
            row.object = u"---"_s;
        rows.push_back(row);
    }
    return rows;
}

// An empty limit means that the quantity is not judged. The same object supplies the command's
// options and the recomputation, so both sides work from one set of limits.
struct Limits {
    Value evdMin, kuMin, svMax, vMax;
    bool quantile = false;
    bool byObject = false;

    QStringList options() const {
        QStringList o;
        const auto add = [&](const char* name, Value v) {
            // The test is for presence, not for a non-zero number, so a limit of 0 is still passed
            // on. Seventeen significant digits bring a double back exactly.
            if (v)
                o << QString::fromLatin1(name) << QString::number(*v, 'g', 17);
        };
        add("--evd-min", evdMin);
        add("--ku-min", kuMin);
        add("--sv-max", svMax);
        add("--v-max", vMax);
        // Rule and grouping are passed even at their defaults, so values stored in the project
        // cannot take effect here. A limit left empty is not passed, and a stored one would then
        // apply.
        o << u"--rule"_s << (quantile ? u"quantile"_s : u"each"_s) << u"--by"_s
          << (byObject ? u"object"_s : u"project"_s);
        return o;
    }
};

// What cannot be computed stays empty: no values leave just n = 0, and a single value has no sd, v
// or q10. v is the deviation as a percentage of the mean, and below is the percentage of values
// under the minimum.
struct Stats {
    int n = 0;
    Value mean, min, max, sd, v, q10, below;
};

// For 40, 50, 60 and a minimum of 45 the mean is 50, the squares sum to 200, sd is sqrt(200 / 2) =
// 10, v is 20, q10 is 50 - 12.816 = 37.184 and below is 33.3.
Stats stats(const std::vector<double>& x, Value minimum) {
    Stats s;
    s.n = int(x.size());
    if (x.empty())
        return s;
    double sum = 0;
    for (double e : x)
        sum += e;
    s.mean = sum / s.n;
    s.min = *std::min_element(x.begin(), x.end());
    s.max = *std::max_element(x.begin(), x.end());
    if (minimum)
        s.below =
            100.0 *
            double(std::count_if(x.begin(), x.end(), [&](double e) { return e < *minimum; })) / s.n;
    // One value would make the divisor n - 1 zero.
    if (s.n > 1) {
        double squares = 0;
        for (double e : x)
            squares += (e - *s.mean) * (e - *s.mean);
        s.sd = std::sqrt(squares / (s.n - 1));
        // A zero mean leaves v empty instead of dividing by it.
        if (*s.mean != 0)
            s.v = *s.sd / *s.mean * 100.0;
        s.q10 = *s.mean - 1.2816 * *s.sd;
    }
    return s;
}

// A known breach outweighs a missing value: with limits on Evd and S/V, a series without Evd but
// with S/V too high is "fail", not "none". A value equal to its limit passes.
QString seriesVerdict(const Row& row, const Limits& l) {
    const bool fails = (l.evdMin && row.evd && *row.evd < *l.evdMin) ||
                       (l.kuMin && row.ku && *row.ku < *l.kuMin) ||
                       (l.svMax && row.sv && *row.sv > *l.svMax);
    if (fails)
        return u"fail"_s;
    const bool lacks = (l.evdMin && !row.evd) || (l.kuMin && !row.ku) || (l.svMax && !row.sv);
    return lacks ? u"none"_s : u"pass"_s;
}

// Members are positions in the row list, not printed series numbers, and are kept in table order
// because compare() matches them one by one with the JSON.
struct Lot {
    QString name;
    std::vector<int> members;
};

// Both statistics are filled in whatever the verdict, since compare() checks them separately.
// Missing values are left out of them and so do not count in n.
QString lotVerdict(const std::vector<Row>& rows, const Lot& lot, const Limits& l, Stats* evd,
                   Stats* ku) {
    std::vector<double> e, k;
    bool anyFail = false, anyNone = false, svFail = false, anyValue = false;
    for (int i : lot.members) {
        const Row& row = rows[size_t(i)];
        if (row.evd)
            e.push_back(*row.evd);
        if (row.ku)
            k.push_back(*row.ku);
        // Needed when V is the only limit: no series can then be "none", and a lot without a
        // single value would otherwise be accepted.
        anyValue = anyValue || row.evd || row.ku || row.sv;
        const QString v = seriesVerdict(row, l);
        anyFail = anyFail || v == u"fail";
        anyNone = anyNone || v == u"none";
        // Kept apart from anyFail because the quantile rule forgives single low Evd or Ku values,
        // yet still rejects a lot for one S/V above its limit.
        svFail = svFail || (l.svMax && row.sv && *row.sv > *l.svMax);
    }
    *evd = stats(e, l.evdMin);
    *ku = stats(k, l.kuMin);
    // The limit on V applies to Evd alone and needs at least two values, as there is no deviation
    // below that.
    const bool vHigh = l.vMax && evd->n >= 2 && evd->v && *evd->v > *l.vMax;
    // When each series must pass, rejection comes before incompleteness: one failed series rejects
    // the lot even if others lack values.
    if (!l.quantile) {
        if (anyFail || vHigh)
            return u"rejected"_s;
        return anyNone || !anyValue ? u"incomplete"_s : u"accepted"_s;
    }
    // Evd values of 40, 50 and 60 all meet a minimum of 40, but their q10 of 37.184 does not, so
    // this rule rejects a lot that the other would accept.
    if ((l.evdMin && evd->q10 && *evd->q10 < *l.evdMin) ||
        (l.kuMin && ku->q10 && *ku->q10 < *l.kuMin) || vHigh || svFail)
        return u"rejected"_s;
    // Fewer than two values give no q10, so a minimum cannot be judged. A missing S/V does not
    // make a lot incomplete under this rule.
    if ((l.evdMin && evd->n < 2) || (l.kuMin && ku->n < 2))
        return u"incomplete"_s;
    return u"accepted"_s;
}

void expectNumber(const QJsonValue& json, Value expected, const char* what) {
    SCOPED_TRACE(what);
    if (!expected) {
        EXPECT_TRUE(json.isNull()) << json.toDouble();
        return;
    }
    ASSERT_TRUE(json.isDouble());
    // The tolerance is relative above 1 and fixed below it: 1e-6 for a value of 1000, 1e-9 for
    // 0.5.
    EXPECT_NEAR(json.toDouble(), *expected, 1e-9 * std::max(1.0, std::fabs(*expected)));
}

void expectStats(const QJsonObject& json, const Stats& s) {
    // The default of -1 keeps a missing count from passing as zero.
    EXPECT_EQ(json[u"n"_s].toInt(-1), s.n);
    expectNumber(json[u"mean"_s], s.mean, "mean");
    expectNumber(json[u"min"_s], s.min, "min");
    expectNumber(json[u"max"_s], s.max, "max");
    expectNumber(json[u"sd"_s], s.sd, "sd");
    expectNumber(json[u"v"_s], s.v, "v");
    expectNumber(json[u"q10"_s], s.q10, "q10");
    expectNumber(json[u"below"_s], s.below, "below");
}

// Runs verdict --json and compares it with the recomputation; returns the verdicts of the lots.
QStringList compare(const QString& file, const Limits& l, const QString& lang) {
    const std::vector<Row> rows = seriesTable(file, lang);
    std::vector<Lot> lots;
    // The single project lot is created before the rows are read, so it exists even for an empty
    // table. Its name depends on the language.
    if (!l.byObject)
        lots.push_back({lang == u"ru" ? u"Весь проект"_s : u"Whole project"_s, {}});
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!l.byObject) {
            lots[0].members.push_back(int(i));
            continue;
        }
        // Object lots come in the order in which their names first appear in the table. The JSON
        // is compared by position, so the tool has to list them in that order too.
        auto lot = std::find_if(lots.begin(), lots.end(),
                                [&](const Lot& x) { return x.name == rows[i].object; });
        if (lot == lots.end())
            lot = lots.insert(lots.end(), Lot{rows[i].object, {}});
        lot->members.push_back(int(i));
    }

    const ToolRun r =
        runTool(QStringList{u"verdict"_s, file, u"--json"_s, u"--lang"_s, lang} + l.options());
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(r.out.toUtf8(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << r.out.toStdString();
    const QJsonArray jsonLots = doc[u"lots"_s].toArray();
    EXPECT_EQ(jsonLots.size(), qsizetype(lots.size()));
    QStringList verdicts;
    // The size check above does not stop the function, so the loop is held to the shorter list to
    // stay in range. The loop over series does the same.
    for (qsizetype n = 0; n < std::min(jsonLots.size(), qsizetype(lots.size())); ++n) {
        const QJsonObject json = jsonLots[n].toObject();
        const Lot& lot = lots[size_t(n)];
        SCOPED_TRACE(lot.name.toStdString());
        EXPECT_EQ(json[u"name"_s].toString(), lot.name);
        Stats evd, ku;
        const QString verdict = lotVerdict(rows, lot, l, &evd, &ku);
        EXPECT_EQ(json[u"verdict"_s].toString(), verdict);
        verdicts << verdict;
        expectStats(json[u"evd"_s].toObject(), evd);
        expectStats(json[u"ku"_s].toObject(), ku);
        const QJsonArray series = json[u"series"_s].toArray();
        EXPECT_EQ(series.size(), qsizetype(lot.members.size()));
        for (qsizetype s = 0; s < std::min(series.size(), qsizetype(lot.members.size())); ++s) {
            const QJsonObject js = series[s].toObject();
            const int k = lot.members[size_t(s)];
            const Row& row = rows[size_t(k)];
            // The index is the position in the table, counted from zero, while "no" is the printed
            // series number.
            EXPECT_EQ(js[u"index"_s].toInt(-1), k);
            EXPECT_EQ(js[u"no"_s].toInt(-1), row.no);
            expectNumber(js[u"evd"_s], row.evd, "evd");
            expectNumber(js[u"ku"_s], row.ku, "ku");
            expectNumber(js[u"sv"_s], row.sv, "sv");
            EXPECT_EQ(js[u"verdict"_s].toString(), seriesVerdict(row, l)) << "series " << k;
        }
    }
    // An incomplete lot counts like a rejected one: a single lot that is not accepted makes the
    // exit code 3.
    EXPECT_EQ(r.exitCode, verdicts.count(u"accepted"_s) == verdicts.size() ? 0 : 3)
        << r.err.toStdString();
    return verdicts;
}

// synth() names the file by its seed alone, so a second call with the same seed in one test
// replaces the first project. rewrite() changes a project in place, and its fatal checks leave
// only the helper, not the calling test.
class ToolVerdict : public ::testing::Test {
protected:
    QTemporaryDir dir;

    QString synth(int seed, int records, bool comments = false) {
        const QString file = dir.filePath(u"seed%1.vrk12"_s.arg(seed));
        QStringList args{u"synth"_s,
                         u"-o"_s,
                         file,
                         u"--records"_s,
                         QString::number(records),
                         u"--seed"_s,
                         QString::number(seed)};
        if (comments)
            args << u"--comments"_s;
        const ToolRun r = runTool(args);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return file;
    }

    // Rewrites a project through the model: `change` edits the archive, `comments` the bytes.
    void rewrite(const QString& file, const std::function<void(Archive&)>& change,
                 const std::function<QByteArray(const QByteArray&)>& comments = {}) {
        auto a = std::make_unique<Archive>();
        const ProjectReadResult read = readProjectFile(file, *a);
        ASSERT_TRUE(read.ok());
        change(*a);
        // Without a `comments` function the bytes that were read are written back as they were.
        ASSERT_TRUE(writeProjectFile(file, *a, comments ? comments(read.comments) : read.comments));
    }
};

} // namespace

// Several made-up projects, one with series that have no Ku or every drop left out, under
// limits that give every verdict.
TEST_F(ToolVerdict, AgreesWithARecomputationFromTheSeriesTable) {
    const QString damaged = synth(1, 400);
    rewrite(damaged, [](Archive& a) {
        for (int k : {0, 5}) { // every drop left out
            // The range is half-open: `end` is one past the last drop. recalcSeries() comes after
            // the loop so that it works on the changed drops.
            const SeriesRange range = seriesRange(a, k);
            for (int i = range.first; i < range.end; ++i)
                a.Records[i].Excluded = 1;
            recalcSeries(a, k);
        }
        for (int k : {2, 9}) { // no Ku
            const SeriesRange range = seriesRange(a, k);
            for (int i = range.first; i < range.end; ++i)
                a.Records[i].Ku = 0;
            recalcSeries(a, k);
        }
    });
    const std::vector<Limits> limits{
        {.evdMin = 50, .kuMin = 0.9, .svMax = 5},
        {.evdMin = 40, .kuMin = 0.9, .vMax = 30, .quantile = true, .byObject = true},
        {.svMax = 4.5, .vMax = 45, .byObject = true},
        {.kuMin = 0.93, .quantile = true},
        {.evdMin = 25, .svMax = 5.5, .byObject = true},
    };
    QStringList seen;
    for (const QString& file : {damaged, synth(2, 300), synth(3, 120)}) {
        for (size_t i = 0; i < limits.size(); ++i) {
            SCOPED_TRACE(file.toStdString() + " limits " + std::to_string(i));
            // Odd sets run in Russian and even ones in English, so the lot name and the table are
            // read in both languages. Three projects and five sets make 15 comparisons.
            seen << compare(file, limits[i], i % 2 ? u"ru"_s : u"en"_s);
        }
    }
    // The cases reach every lot verdict.
    EXPECT_TRUE(seen.contains(u"accepted"_s));
    EXPECT_TRUE(seen.contains(u"rejected"_s));
    EXPECT_TRUE(seen.contains(u"incomplete"_s));
}

TEST_F(ToolVerdict, ExitCodes) {
    const QString file = synth(4, 200);
    // The two limits are extreme on purpose, so the outcome does not hang on the exact values: S/V
    // up to 100 accepts, Evd of at least 1000 rejects.
    EXPECT_EQ(runTool({u"verdict"_s, file, u"--sv-max"_s, u"100"_s}).exitCode, 0);
    EXPECT_EQ(runTool({u"verdict"_s, file, u"--evd-min"_s, u"1000"_s}).exitCode, 3);

    const QString broken = dir.filePath(u"broken.vrk12"_s);
    {
        // The scope closes the file, so its text is on disk before the tool reads it.
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a project");
    }
    ToolRun r = runTool({u"verdict"_s, broken, u"--evd-min"_s, u"40"_s});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.startsWith(u"vrk12-tool: "_s + broken)) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());

    r = runTool({u"verdict"_s, file});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.startsWith(u"vrk12-tool: "_s + file +
                                 u" stores no requirements; give at least one of --evd-min, "
                                 u"--ku-min, --sv-max and --v-max\nusage: vrk12-tool verdict"_s))
        << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
    // The second case matters because "inf" can be parsed as a number and still has to be refused.
    // The last two give a valid limit, so the bad rule or grouping alone causes the error.
    for (const QStringList& wrong :
         {QStringList{u"--evd-min"_s, u"forty"_s}, QStringList{u"--v-max"_s, u"inf"_s},
          QStringList{u"--evd-min"_s, u"40"_s, u"--rule"_s, u"most"_s},
          QStringList{u"--evd-min"_s, u"40"_s, u"--by"_s, u"soil"_s}}) {
        SCOPED_TRACE(wrong.join(u' ').toStdString());
        r = runTool(QStringList{u"verdict"_s, file} + wrong);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.err.startsWith(u"vrk12-tool: bad value for --"_s)) << r.err.toStdString();
    }
    // A decimal comma is taken whatever the locale.
    r = runTool({u"verdict"_s, file, u"--json"_s, u"--ku-min"_s, u"0,5"_s});
    // The tool echoes the requirements it used, which shows how "0,5" was read. The verdict is not
    // looked at.
    EXPECT_EQ(QJsonDocument::fromJson(r.out.toUtf8())[u"requirements"_s][u"kuMin"_s].toDouble(),
              0.5);
}

// What the project stores is used; each option overrides its own part only; readers of the
// comments see the same comments as before.
TEST_F(ToolVerdict, OptionsOverrideStoredRequirements) {
    const QString file = synth(5, 300, true);
    const QString commentsBefore = runTool({u"comments"_s, file}).out;
    ASSERT_FALSE(commentsBefore.isEmpty());
    AcceptanceRequirements stored;
    // A minimum this high makes the project fail as stored, so the later change from exit code 3
    // to 0 shows that the option took over.
    stored.evdMin = 1000;
    stored.kuMin = 0.5;
    stored.rule = AcceptanceRequirements::Rule::Quantile;
    stored.lots = AcceptanceRequirements::Lots::Object;
    rewrite(
        file, [](Archive&) {},
        [&](const QByteArray& bytes) {
            // An empty file name is enough, as the INI text is loaded from bytes and returned as
            // bytes. The requirements are added to the existing comments, so these must be loaded
            // first.
            IniFile ini(QString(), IniFile::Encoding::Utf16LE);
            ini.loadFromBytes(bytes);
            EXPECT_TRUE(writeRequirements(ini, stored));
            return ini.toBytes();
        });
    EXPECT_EQ(runTool({u"comments"_s, file}).out, commentsBefore);

    ToolRun r = runTool({u"verdict"_s, file, u"--json"_s});
    EXPECT_EQ(r.exitCode, 3);
    QJsonObject req = QJsonDocument::fromJson(r.out.toUtf8())[u"requirements"_s].toObject();
    EXPECT_EQ(req[u"evdMin"_s].toDouble(), 1000);
    EXPECT_EQ(req[u"kuMin"_s].toDouble(), 0.5);
    // A limit that was not stored is reported as null, not as 0.
    EXPECT_TRUE(req[u"svMax"_s].isNull());
    EXPECT_EQ(req[u"rule"_s].toString(), u"quantile");
    EXPECT_EQ(req[u"lots"_s].toString(), u"object");
    EXPECT_GT(QJsonDocument::fromJson(r.out.toUtf8())[u"lots"_s].toArray().size(), 1);

    // Zero is given as a real limit that replaces the stored 1000; leaving the option out would
    // keep 1000. Ku is not mentioned, so its stored 0.5 must survive.
    r = runTool({u"verdict"_s, file, u"--json"_s, u"--evd-min"_s, u"0"_s, u"--rule"_s, u"each"_s,
                 u"--by"_s, u"project"_s});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString();
    const QJsonDocument doc = QJsonDocument::fromJson(r.out.toUtf8());
    req = doc[u"requirements"_s].toObject();
    EXPECT_EQ(req[u"evdMin"_s].toDouble(), 0);
    EXPECT_EQ(req[u"kuMin"_s].toDouble(), 0.5);
    EXPECT_EQ(req[u"rule"_s].toString(), u"each");
    EXPECT_EQ(doc[u"lots"_s].toArray().size(), 1);
    // The same through the recomputation, with the stored Ku minimum the options left alone.
    compare(file, {.evdMin = 0, .kuMin = 0.5}, u"en"_s);
}

// The tables in both languages, numbers with the locale's decimal separator.
TEST_F(ToolVerdict, TextTables) {
    const QString file = synth(6, 60);
    const QString sep = toolDecimalSeparator();
    const std::vector<Row> rows = seriesTable(file, u"en"_s);
    // The expected heads also fix the number of decimals: 40 is shown with one and 5.15 with
    // three, using the locale's separator although the options are typed with a point.
    const struct {
        QString lang, first, lot, head;
    } cases[] = {
        {u"en"_s, u"Requirements: Evd ≥ 40"_s + sep + u"0 MPa; S/V ≤ 5"_s + sep + u"150 ms"_s,
         u"Lot \"Whole project\": "_s, u"№ series\tEvd, MPa\tKu\tS/V, ms\tVerdict"_s},
        {u"ru"_s, u"Требования: Evd ≥ 40"_s + sep + u"0 МПа; S/V ≤ 5"_s + sep + u"150 мс"_s,
         u"Партия \"Весь проект\": "_s, u"№ серии\tEvd, МПа\tKу\tS/V, ms\tОценка"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang.toStdString());
        const ToolRun r = runTool({u"verdict"_s, file, u"--evd-min"_s, u"40"_s, u"--sv-max"_s,
                                   u"5.15"_s, u"--lang"_s, c.lang});
        // Either verdict is fine here, since only the layout is under test; other codes would mean
        // that no table was made.
        EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 3) << r.err.toStdString();
        // Empty parts are kept, unlike in seriesTable(), because the checks go by line position: 0
        // the requirements, 3 the lot, 4 the column heads, 5 the first series.
        const QStringList lines = r.out.split(u'\n');
        ASSERT_GT(lines.size(), 6);
        EXPECT_EQ(lines[0], c.first);
        EXPECT_TRUE(lines[3].startsWith(c.lot)) << lines[3].toStdString();
        EXPECT_EQ(lines[4], c.head);
        // One line per series, then the statistics' head and two rows.
        EXPECT_EQ(lines.size(), qsizetype(5 + rows.size() + 3 + 1));
        const QStringList firstSeries = lines[5].split(u'\t');
        ASSERT_EQ(firstSeries.size(), 5);
        EXPECT_EQ(firstSeries[0].toInt(), rows[0].no);
    }
}
