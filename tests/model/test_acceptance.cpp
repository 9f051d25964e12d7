// Acceptance: series verdicts by the values the series table shows, lot statistics and lot
// verdicts under both rules, lots by object name, and the requirements kept in the comment
// file through the ini section, the open project and a project file.

#include "support/fixtures.h"

#include "i18n/messages.h"
#include "model/acceptance.h"
#include "model/comments.h"
#include "model/model.h"
#include "model/projectdocument.h"
#include "model/projectfile.h"
#include "model/resulttables.h"
#include "platform/cp1251.h"
#include "platform/inifile.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Stands for a missing Evd or S/V. A missing Ku is written as 0.0f instead, so the cases below use
// a different marker for each kind of value.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// One series of one drop (or of every drop left out).
struct SeriesPlan {
    // The defaults meet the limits used in the verdict table (Evd 40, Ku 0.95, S/V 3), so a case
    // names just the fields it is about and {} is a series that passes. Moving a default across
    // one of those limits changes verdicts in many cases at once.
    float evd = 50.0f;
    float ku = 0.98f;
    float sv = 2.5f;
    uint8_t object = 0;
    bool allLeftOut = false;
};

// An archive with one series per plan, numbered from 1; a left-out series has two drops, both
// left out.
std::unique_ptr<Archive> archiveOf(const std::vector<SeriesPlan>& plans) {
    // Two counters run here: i counts drops and no counts series. They part when a series is left
    // out: for {allLeftOut}, {} records 0 and 1 get number 1, and record 2 gets number 2.
    auto a = makeArchive();
    int i = 0;
    uint16_t no = 1;
    for (const SeriesPlan& s : plans) {
        for (int d = 0; d < (s.allLeftOut ? 2 : 1); ++d, ++i) {
            GaugeRecord& r = a->Records[i];
            r.SeriesNo = no;
            r.Evd = s.evd;
            r.Ku = s.ku;
            r.SV = s.sv;
            r.ObjectNo = s.object;
            r.Excluded = s.allLeftOut ? 1 : 0;
            // All drops carry the same time, so the series differ in number and never in date or
            // time.
            r.DateTime = GaugeDT{0, 0, 9, 7, 3, 24};
        }
        ++no;
    }
    // After the loops i is the number of drops, not of series. formAllSeries receives nothing but
    // the archive, so the records and their count must be in place before the call.
    a->RecordCount = uint32_t(i);
    formAllSeries(*a);
    return a;
}

using Req = AcceptanceRequirements;

// Takes the limits in a fixed order: Evd, Ku, S/V, V. An empty optional means the limit is not set
// and is not checked. The lot grouping keeps its default, one lot for the whole project; tests
// that want lots by object set r.lots themselves.
Req req(std::optional<double> evdMin, std::optional<double> kuMin, std::optional<double> svMax,
        std::optional<double> vMax, Req::Rule rule = Req::Rule::Each) {
    Req r;
    r.evdMin = evdMin;
    r.kuMin = kuMin;
    r.svMax = svMax;
    r.vMax = vMax;
    r.rule = rule;
    return r;
}

// "PFN": pass, fail, none per series.
std::string seriesLetters(const AcceptanceResult& result) {
    // Letters follow the order of result.series, so a wrong verdict shows its place in the failure
    // message: "FP" against "PP" points to the first series. A verdict that is neither Pass nor
    // Fail becomes N.
    std::string s;
    for (const SeriesAcceptance& x : result.series)
        s += x.verdict == SeriesVerdict::Pass ? 'P' : x.verdict == SeriesVerdict::Fail ? 'F' : 'N';
    return s;
}

const auto none = std::nullopt;
// Under this rule the minimums are held against the lot's q10 = mean - 1.2816 s instead of against
// each series. Evd 39, 50, 52, 51 gives mean 48, s 6.055 and q10 40.24, so a minimum of 40 is met
// although the first series fails. S/V still counts series by series, and with a single value
// there is no s, so a set minimum leaves the lot Incomplete.
constexpr auto Quantile = Req::Rule::Quantile;

// One row of the table. Under the Each rule a failed series rejects the lot, and a missing value
// without any failure makes it Incomplete: "NF" is Rejected, "NP" is Incomplete. A V limit is
// checked on the lot alone, so "PPP" can still be Rejected.
struct VerdictCase {
    // Becomes part of the test's name through the generator at the end of the table, so it must be
    // unique there and hold letters and digits only, without blanks or hyphens.
    const char* what;
    std::vector<SeriesPlan> series;
    Req requirements;
    std::string seriesVerdicts;
    LotVerdict lot;
    // Speaks of the first series alone. "FailAndNoneInALot" leaves it 0 although its lot is
    // rejected, because the failing series is the second one.
    unsigned firstFailed = 0; // the failed bits of the first series
};

class Verdicts : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(Verdicts, SeriesAndTheWholeProject) {
    const VerdictCase& c = GetParam();
    const auto a = archiveOf(c.series);
    const AcceptanceResult result = evaluateAcceptance(*a, c.requirements, LangEnglish);
    // Fatal checks, since the lines below index lots[0] and series[0] and would read past the end
    // of an empty result.
    ASSERT_EQ(result.series.size(), c.series.size());
    ASSERT_EQ(result.lots.size(), 1u);
    EXPECT_EQ(result.lots[0].name, u"Whole project");
    EXPECT_EQ(seriesLetters(result), c.seriesVerdicts);
    // Compared as words so that a mismatch prints a readable verdict. The std::string on one side
    // makes this a comparison of text, not of pointers.
    EXPECT_EQ(verdictWord(result.lots[0].verdict), std::string(verdictWord(c.lot)));
    EXPECT_EQ(result.series[0].failed, c.firstFailed);
    for (size_t k = 0; k < result.series.size(); ++k) {
        // The index counts from 0 and the series number from 1, as archiveOf numbers them. Mixing
        // the two would shift a verdict to the neighbouring series.
        EXPECT_EQ(result.series[k].index, int(k));
        EXPECT_EQ(result.series[k].seriesNo, int(k) + 1);
    }
}

// Every limit at equality, values the table rounds onto a limit or off it, missing values, a
// series with every drop left out (the table shows Evd 0.0 and S/V 0.000, Ku "---"), one
// series (no s), V at its limit and the quantile rule.
INSTANTIATE_TEST_SUITE_P(
    Table, Verdicts,
    ::testing::Values(
        VerdictCase{"EvdAtTheLimit",
                    {{.evd = 40.0f}},
                    req(40, none, none, none),
                    "P",
                    LotVerdict::Accepted},
        VerdictCase{"EvdShownOnTheLimit",
                    {{.evd = 39.96f}},
                    req(40, none, none, none),
                    "P",
                    LotVerdict::Accepted},
        VerdictCase{"EvdShownBelow",
                    {{.evd = 39.94f}},
                    req(40, none, none, none),
                    "F",
                    LotVerdict::Rejected,
                    CheckEvdMin},
        VerdictCase{"EvdLimitBetweenShownValues",
                    {{.evd = 39.96f}},
                    req(40.01, none, none, none),
                    "F",
                    LotVerdict::Rejected,
                    CheckEvdMin},
        VerdictCase{"KuAtTheLimit",
                    {{.ku = 0.95f}},
                    req(none, 0.95, none, none),
                    "P",
                    LotVerdict::Accepted},
        // 0.955f lies just below the tie and shows as 0.95; 0.945f shows as 0.94.
        VerdictCase{"KuJustBelowTheTie",
                    {{.ku = 0.955f}},
                    req(none, 0.95, none, none),
                    "P",
                    LotVerdict::Accepted},
        VerdictCase{"KuShownBelow",
                    {{.ku = 0.945f}},
                    req(none, 0.95, none, none),
                    "F",
                    LotVerdict::Rejected,
                    CheckKuMin},
        VerdictCase{
            "SVAtTheLimit", {{.sv = 3.0f}}, req(none, none, 3.0, none), "P", LotVerdict::Accepted},
        VerdictCase{"SVShownOnTheLimit",
                    {{.sv = 3.0004f}},
                    req(none, none, 3.0, none),
                    "P",
                    LotVerdict::Accepted},
        VerdictCase{"SVShownAbove",
                    {{.sv = 3.0006f}},
                    req(none, none, 3.0, none),
                    "F",
                    LotVerdict::Rejected,
                    CheckSVMax},
        VerdictCase{"NegativeSVByItsSize",
                    {{.sv = -3.2f}},
                    req(none, none, 3.0, none),
                    "F",
                    LotVerdict::Rejected,
                    CheckSVMax},
        VerdictCase{"KuMissing",
                    {{.ku = 0.0f}, {}},
                    req(none, 0.9, none, none),
                    "NP",
                    LotVerdict::Incomplete},
        VerdictCase{"EvdNotANumber",
                    {{.evd = kNaN}},
                    req(40, none, none, none),
                    "N",
                    LotVerdict::Incomplete},
        VerdictCase{"MissingValueOfAnUnsetLimit",
                    {{.ku = 0.0f}},
                    req(40, none, none, none),
                    "P",
                    LotVerdict::Accepted},
        VerdictCase{"FailBeatsMissing",
                    {{.evd = 30.0f, .ku = 0.0f}},
                    req(40, 0.9, none, none),
                    "F",
                    LotVerdict::Rejected,
                    CheckEvdMin},
        VerdictCase{"FailAndNoneInALot",
                    {{.ku = 0.0f}, {.evd = 20.0f}},
                    req(40, 0.9, none, none),
                    "NF",
                    LotVerdict::Rejected},
        VerdictCase{"EveryDropLeftOutFailsEvd",
                    {{.allLeftOut = true}},
                    req(40, none, none, none),
                    "F",
                    LotVerdict::Rejected,
                    CheckEvdMin},
        VerdictCase{"EveryDropLeftOutHasNoKu",
                    {{.allLeftOut = true}},
                    req(none, 0.9, none, none),
                    "N",
                    LotVerdict::Incomplete},
        VerdictCase{"EveryDropLeftOutPassesSV",
                    {{.allLeftOut = true}},
                    req(none, none, 3, none),
                    "P",
                    LotVerdict::Accepted},
        VerdictCase{"NoSeriesWithValues",
                    {{.evd = kNaN, .ku = 0.0f, .sv = kNaN}},
                    req(none, none, none, 10),
                    "P",
                    LotVerdict::Incomplete},
        VerdictCase{
            "OneSeriesEach", {{.evd = 50.0f}}, req(40, none, none, 10), "P", LotVerdict::Accepted},
        VerdictCase{"OneSeriesQuantile",
                    {{.evd = 50.0f}},
                    req(40, none, none, none, Quantile),
                    "P",
                    LotVerdict::Incomplete},
        VerdictCase{"OneSeriesQuantileWithoutMinimums",
                    {{.evd = 50.0f}},
                    req(none, none, 3, 10, Quantile),
                    "P",
                    LotVerdict::Accepted},
        // 40, 50, 60: mean 50, s 10, V 20 %, q10 37.184.
        VerdictCase{"VAtTheLimit",
                    {{.evd = 40}, {.evd = 50}, {.evd = 60}},
                    req(none, none, none, 20),
                    "PPP",
                    LotVerdict::Accepted},
        VerdictCase{"VAboveTheLimit",
                    {{.evd = 40}, {.evd = 50}, {.evd = 60}},
                    req(none, none, none, 19.99),
                    "PPP",
                    LotVerdict::Rejected},
        VerdictCase{"QuantileReached",
                    {{.evd = 40}, {.evd = 50}, {.evd = 60}},
                    req(37.18, none, none, none, Quantile),
                    "PPP",
                    LotVerdict::Accepted},
        VerdictCase{"QuantileMissedThoughEverySeriesPasses",
                    {{.evd = 40}, {.evd = 50}, {.evd = 60}},
                    req(38, none, none, none, Quantile),
                    "PPP",
                    LotVerdict::Rejected},
        VerdictCase{"QuantileOverlooksASeriesBelowTheMinimum",
                    {{.evd = 39}, {.evd = 50}, {.evd = 52}, {.evd = 51}},
                    req(40, none, none, none, Quantile),
                    "FPPP",
                    LotVerdict::Accepted,
                    CheckEvdMin},
        VerdictCase{"QuantileRejectsAnSVFailure",
                    {{.sv = 3.5f}, {}},
                    req(none, none, 3, none, Quantile),
                    "FP",
                    LotVerdict::Rejected,
                    CheckSVMax},
        VerdictCase{"QuantileKuTooFew",
                    {{.ku = 0.0f}, {.ku = 0.99f}, {.ku = 0.0f}},
                    req(40, 0.9, none, none, Quantile),
                    "NPN",
                    LotVerdict::Incomplete},
        VerdictCase{"QuantileIgnoresAMissingEvd",
                    {{.evd = kNaN}, {.evd = 50}, {.evd = 52}},
                    req(40, none, none, none, Quantile),
                    "NPP",
                    LotVerdict::Accepted}),
    [](const ::testing::TestParamInfo<VerdictCase>& info) { return info.param.what; });

// The number the table's text shows, for every float the table could round either way.
TEST(Acceptance, ShownValueIsTheTablesText) {
    // Picked for rounding: 0.25 and 40.25 at one decimal and 0.125 at two are exact ties in
    // binary, while 0.05f, 0.945f and 0.955f lie slightly off the tie their decimals suggest.
    // Negative values, both zeros and values that vanish in rounding are here too.
    std::vector<float> values{0.0f,   -0.0f,   0.04f,   -0.04f,  0.05f,   0.25f,   40.25f, 39.95f,
                              39.96f, 0.945f,  0.955f,  0.125f,  2.5f,    3.0005f, 1e-7f,  -7.25f,
                              1e6f,   299.95f, 0.0045f, 0.0055f, 123.45f, 0.995f};
    // A fixed start gives the same 3000 numbers on each run, so a failure can be repeated. The
    // unsigned product wraps modulo 2^32, which is well defined; a signed type would overflow.
    uint32_t x = 12345;
    for (int i = 0; i < 3000; ++i) {
        x = x * 1664525u + 1013904223u;
        // Gives 0.000 to 399.999 in steps of 0.001, so one and two decimals have something to
        // round.
        values.push_back(float(x % 400000) / 1000.0f);
    }
    for (float v : values) {
        for (int d = 1; d <= 3; ++d) {
            SCOPED_TRACE(testing::Message() << v << " with " << d << " decimals");
            QString text = Model::formatFixed(v, d);
            text.replace(u',', u'.');
            const auto shown = shownValue(v, d);
            ASSERT_TRUE(shown.has_value());
            // Exact equality is meant: 39.96f at one decimal reads "40.0", and shownValue must
            // give the very double 40.0 that a limit of 40 is compared with. A negative zero
            // equals zero here, so its sign is not checked.
            EXPECT_EQ(*shown, text.toDouble());
        }
    }
    EXPECT_FALSE(shownValue(kNaN, 1));
    // With the third argument true a zero counts as no value, as for Ku. The raw float decides,
    // not the rounded one: 0.004f also rounds to 0.00 but remains a value.
    EXPECT_FALSE(shownValue(0.0f, 2, true));
    EXPECT_TRUE(shownValue(0.004f, 2, true)); // "0.00": a value, not "---"
}

TEST(Acceptance, LotStatistics) {
    // Evd is missing in the fourth series and Ku in the second. Each quantity leaves out its own
    // gaps alone, so both have n = 3, taken from different series.
    const auto a = archiveOf({{.evd = 40, .ku = 0.9f},
                              {.evd = 50, .ku = 0.0f},
                              {.evd = 60, .ku = 0.96f},
                              {.evd = kNaN, .ku = 0.99f}});
    const AcceptanceResult r = evaluateAcceptance(*a, req(45, 0.95, none, none), LangEnglish);
    const LotStatistics& evd = r.lots[0].evd;
    EXPECT_EQ(evd.n, 3);
    EXPECT_DOUBLE_EQ(*evd.mean, 50);
    EXPECT_DOUBLE_EQ(*evd.min, 40);
    EXPECT_DOUBLE_EQ(*evd.max, 60);
    // The sample deviation, with n - 1 below: (100 + 0 + 100) / 2 = 100, so s is 10. V is s as a
    // percentage of the mean, 100 * 10 / 50 = 20.
    EXPECT_DOUBLE_EQ(*evd.sd, 10);
    EXPECT_DOUBLE_EQ(*evd.v, 20);
    EXPECT_DOUBLE_EQ(*evd.q10, 50 - 12.816);
    // A percentage of the values present: 40 is the one of three below the minimum of 45. The
    // series without Evd does not enter the divisor.
    EXPECT_DOUBLE_EQ(*evd.below, 100.0 / 3);
    const LotStatistics& ku = r.lots[0].ku;
    EXPECT_EQ(ku.n, 3);
    // The expected numbers are built from decimals, not floats. EXPECT_DOUBLE_EQ allows a few
    // units in the last place, so statistics taken from the raw 0.9f, which is about 0.89999998,
    // would fail; they must use the shown values.
    EXPECT_DOUBLE_EQ(*ku.mean, (0.9 + 0.96 + 0.99) / 3);
    EXPECT_DOUBLE_EQ(*ku.sd, std::sqrt((std::pow(0.9 - 0.95, 2) + std::pow(0.96 - 0.95, 2) +
                                        std::pow(0.99 - 0.95, 2)) /
                                       2));
    EXPECT_DOUBLE_EQ(*ku.below, 100.0 / 3);

    // One value: no s, V or q10; no minimum: no share below it.
    const LotStatistics one = lotStatistics({42.0}, std::nullopt);
    EXPECT_EQ(one.n, 1);
    EXPECT_DOUBLE_EQ(*one.mean, 42);
    EXPECT_FALSE(one.sd || one.v || one.q10 || one.below);
    const LotStatistics empty = lotStatistics({}, 40.0);
    EXPECT_EQ(empty.n, 0);
    EXPECT_FALSE(empty.mean || empty.min || empty.max || empty.below);
}

// Writes one name into the table of fixed-size entries. The entry is cleared first so no tail of a
// longer old name survives, and at most NameEntrySize - 1 bytes are copied so a closing zero
// remains. The entry number is not checked. User names start at object 5 with two entries each:
// entry 2 * (object - 5) is Russian, the next one English.
void setName(Archive& a, int entry, const QString& name) {
    const QByteArray bytes = Cp1251::encode(name);
    std::memset(a.ObjectNames + entry * NameEntrySize, 0, NameEntrySize);
    std::memcpy(a.ObjectNames + entry * NameEntrySize, bytes.constData(),
                size_t(std::min<qsizetype>(bytes.size(), NameEntrySize - 1)));
}

// Lots by the object name the table shows, in order of first appearance; a blank user name
// and object 0 both show no name and share the lot "---"; the same name under two numbers is
// one lot.
TEST(Acceptance, LotsByObjectInBothLanguages) {
    // The objects 1, 0, 5, 1, 6, 7, 2 are interleaved so that lots must gather series that are not
    // neighbours.
    auto a = archiveOf({{.evd = 50, .object = 1},
                        {.evd = 30, .object = 0},
                        {.evd = 45, .object = 5},
                        {.evd = 55, .object = 1},
                        {.evd = 60, .object = 6},
                        {.evd = 41, .object = 7},
                        {.evd = 48, .object = 2}});
    // The leading blank is deliberate: object 7 has the same name without it, and the two must
    // still meet in one lot under the name without the blank.
    setName(*a, 0, u" Насыпь"_s);     // object 5, Russian
    setName(*a, 1, u" Embankment"_s); // object 5, English
    setName(*a, 2, u" "_s);           // object 6: blank in both
    setName(*a, 3, u""_s);
    setName(*a, 4, u"Насыпь"_s); // object 7: the same names as 5
    setName(*a, 5, u"Embankment"_s);
    Req r = req(40, none, none, none);
    r.lots = Req::Lots::Object;
    struct Expected {
        int language;
        std::vector<QString> names;
    };
    for (const Expected& e :
         {Expected{LangRussian,
                   {u"Подстилающий слой"_s, u"---"_s, u"Насыпь"_s, u"Грунтовое основание"_s}},
          Expected{LangEnglish, {u"Subsoil"_s, u"---"_s, u"Embankment"_s, u"Subgrade"_s}}}) {
        SCOPED_TRACE(e.language);
        const AcceptanceResult result = evaluateAcceptance(*a, r, e.language);
        ASSERT_EQ(result.lots.size(), e.names.size());
        // The same for both languages: a change of language renames the lots but must not regroup
        // the series.
        const std::vector<std::vector<int>> members{{0, 3}, {1, 4}, {2, 5}, {6}};
        const LotVerdict verdicts[] = {LotVerdict::Accepted, LotVerdict::Rejected,
                                       LotVerdict::Accepted, LotVerdict::Accepted};
        for (size_t l = 0; l < e.names.size(); ++l) {
            EXPECT_EQ(result.lots[l].name, e.names[l]);
            EXPECT_EQ(result.lots[l].series, members[l]);
            EXPECT_EQ(result.lots[l].verdict, verdicts[l]);
            // Membership is stored both ways, as a list in the lot and as a lot number in the
            // series, and the two must agree.
            for (int k : members[l])
                EXPECT_EQ(result.series[size_t(k)].lot, int(l));
        }
        // The nameless lot holds Evd 30 and 60. Its mean of 45 is above the minimum of 40, yet the
        // lot is rejected, because the Each rule looks at the 30 by itself.
        EXPECT_EQ(result.lots[1].evd.n, 2);
        EXPECT_DOUBLE_EQ(*result.lots[1].evd.mean, 45);
    }
}

TEST(Acceptance, AProjectWithoutSeriesIsOneIncompleteLot) {
    const auto a = makeArchive();
    // With nothing measured the minimum of 40 is neither met nor missed, so the lot must not come
    // out as Accepted.
    const AcceptanceResult r = evaluateAcceptance(*a, req(40, none, none, none), LangRussian);
    EXPECT_TRUE(r.series.empty());
    ASSERT_EQ(r.lots.size(), 1u);
    EXPECT_EQ(r.lots[0].name, u"Весь проект");
    EXPECT_EQ(r.lots[0].verdict, LotVerdict::Incomplete);
}

TEST(Acceptance, ReasonsNameWhatFailedAndWhatIsMissing) {
    // The measured values are printed as the table rounds them, 38.24 as 38.2 and 3.4124 as 3.412.
    // The limit 39.95 keeps both its decimals, since 40.0 would name a limit nobody set, while 3
    // is filled up to 3.000.
    const auto a = archiveOf({{.evd = 38.24f, .ku = 0.0f, .sv = 3.4124f}, {}});
    const Req r = req(39.95, 0.95, 3, none);
    const AcceptanceResult result = evaluateAcceptance(*a, r, LangEnglish);
    EXPECT_EQ(seriesVerdictReason(result.series[0], r, LangEnglish),
              u"Evd 38.2 < 39.95; Ku: no value; S/V 3.412 > 3.000"_s);
    EXPECT_EQ(seriesVerdictReason(result.series[0], r, LangRussian),
              u"Evd 38.2 < 39.95; Kу: нет значения; S/V 3.412 > 3.000"_s);
    // A series that passes gives an empty reason. In the requirements text below, the unset V
    // limit leaves no trace either.
    EXPECT_TRUE(seriesVerdictReason(result.series[1], r, LangEnglish).isEmpty());
    EXPECT_EQ(requirementsText(r, LangEnglish), u"Evd ≥ 39.95 MPa; Ku ≥ 0.95; S/V ≤ 3.000 ms"_s);
}

// --- the requirements in the comment file ---

QString iniText(const IniFile& ini) {
    // Bytes that begin with FF FE are read as UTF-16: the two mark bytes are skipped and the rest
    // is halved to count code units. The cast takes the units in the machine's own byte order, so
    // it fits little-endian machines. Without the mark the bytes are read as UTF-8.
    const QByteArray bytes = ini.toBytes();
    return bytes.startsWith("\xFF\xFE")
               ? QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2),
                                    (bytes.size() - 2) / 2)
               : QString::fromUtf8(bytes);
}

TEST(Acceptance, RequirementsSurviveTheIniSection) {
    // The first two drops share number 3, so series index 0 is stored under the key 3: comments
    // are filed by series number, not by index.
    const auto a = archiveWithSeries({3, 3, 4});
    IniFile ini;
    putComment(*a, ini, 0, u"first\nline"_s);
    Req r = req(39.95, 0.95, 0.001, 20, Quantile);
    r.lots = Req::Lots::Object;
    ASSERT_TRUE(writeRequirements(ini, r));
    // The line break in the comment is stored as the character 1, which keeps the value on one
    // line; GetComment turns it back into \r\n. In the literal, \x01 ends because l is not a hex
    // digit; a text starting with a to f would be swallowed by the escape.
    EXPECT_EQ(iniText(ini), u"[Comment]\r\n3=first\x01line\r\n[Acceptance]\r\nEvdMin=39.95\r\n"
                            u"KuMin=0.95\r\nSVMax=0.001\r\nVMax=20\r\nRule=quantile\r\n"
                            u"Lots=object\r\n"_s);
    EXPECT_EQ(readRequirements(ini), r);

    // Unset limits lose their keys; defaults lose the section, the comments stay.
    r = req(40, none, none, none);
    ASSERT_TRUE(writeRequirements(ini, r));
    EXPECT_EQ(readRequirements(ini), r);
    // Rule and Lots are written even at their default values as long as a limit is set. The
    // section disappears when the requirements equal Req{}.
    EXPECT_EQ(ini.keys(QString::fromUtf16(AcceptanceSection)),
              (QStringList{u"EvdMin"_s, u"Rule"_s, u"Lots"_s}));
    ASSERT_TRUE(writeRequirements(ini, Req{}));
    EXPECT_FALSE(ini.sectionExists(QString::fromUtf16(AcceptanceSection)));
    EXPECT_EQ(GetComment(*a, ini, 0), u"first\r\nline"_s);
}

TEST(Acceptance, RequirementsReadFromAHandEditedSection) {
    IniFile ini;
    // Section, key and rule names match in any case, blanks around the equals sign are dropped and
    // a decimal comma is accepted. What can't be used leaves its setting at the default: "objects"
    // is not "object", so the lots stay Project. "nan" needs a rejection of its own, because
    // number parsers such as Qt's accept it, and no comparison with such a limit could hold.
    ini.loadFromBytes("[acceptance]\r\nevdmin = 40,5\r\nKuMin=abc\r\nSVMax=nan\r\nVMax=\r\n"
                      "Rule=QUANTILE\r\nLots=objects\r\n");
    const Req r = readRequirements(ini);
    EXPECT_EQ(r.evdMin, 40.5);
    EXPECT_FALSE(r.kuMin || r.svMax || r.vMax);
    EXPECT_EQ(r.rule, Quantile);
    EXPECT_EQ(r.lots, Req::Lots::Project);
    EXPECT_FALSE(readRequirements(IniFile()).any());
}

// The open project keeps the requirements in its comment file, made when first needed; saved
// and opened again they come back, and the comments read as before.
TEST(Acceptance, RequirementsGoThroughTheProjectAndItsFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ProjectDocument doc;
    // The lambda holds dir by reference, so dir is declared before doc and outlives it.
    doc.setCommentFolder([&] { return dir.path() + u'/'; });
    doc.replace(archiveWithSeries({7, 7, 8, 9}), QByteArray(), u"p.vrk12"_s, false);
    EXPECT_FALSE(doc.requirements().any());
    EXPECT_TRUE(doc.commentFileName().isEmpty());
    // Index 1 is the series numbered 8, as the two drops numbered 7 form index 0.
    ASSERT_TRUE(doc.setComment(1, u"wet\r\nclay"_s));
    // Taken before the requirements are set, as the reference for the comparison further down.
    const QByteArray commentsOnly = doc.commentBytes();

    Req r = req(45, 0.92, 3.5, 25, Quantile);
    r.lots = Req::Lots::Object;
    ASSERT_TRUE(doc.setRequirements(r));
    EXPECT_TRUE(doc.modified());
    EXPECT_EQ(doc.requirements(), r);
    EXPECT_EQ(doc.comment(1), u"wet\r\nclay"_s);

    const QString path = dir.filePath(u"p.vrk12"_s);
    ASSERT_TRUE(writeProjectFile(path, doc.archive(), doc.commentBytes()));
    auto back = makeArchive();
    const ProjectReadResult read = readProjectFile(path, *back);
    ASSERT_TRUE(read.ok());
    IniFile ini;
    ini.loadFromBytes(read.comments);
    EXPECT_EQ(readRequirements(ini), r);
    // A reader of the comment section alone sees exactly the comments it saw before.
    IniFile before;
    before.loadFromBytes(commentsOnly);
    const QString comment = QString::fromUtf16(CommentSection);
    // Keys are compared as well as texts, so an extra or lost entry in the comment section is
    // noticed even if each comment still reads the same.
    EXPECT_EQ(ini.keys(comment), before.keys(comment));
    for (uint32_t k = 0; k < back->SeriesCount; ++k)
        EXPECT_EQ(GetComment(*back, ini, int(k)), GetComment(*back, before, int(k)));

    // Opened again into a document: the same requirements.
    ProjectDocument reopened;
    // A folder of its own, so that the requirements must come from the bytes passed to replace and
    // can't be picked up from the comment file the first document left in dir.
    reopened.setCommentFolder([&] { return dir.path() + u"/again/"_s; });
    ASSERT_TRUE(QDir(dir.path()).mkdir(u"again"_s));
    // back is given away here, so the loop over its series has to come before this line.
    reopened.replace(std::move(back), read.comments, path, false);
    EXPECT_EQ(reopened.requirements(), r);
    EXPECT_EQ(reopened.comment(1), u"wet\r\nclay"_s);
}

TEST(Acceptance, RequirementsOfAProjectWithoutCommentsAndWithoutAFolder) {
    QTemporaryDir dir;
    ProjectDocument doc;
    doc.replace(archiveWithSeries({1}), QByteArray(), u"p.vrk12"_s, false);
    // No comment folder is set yet, so there is nowhere to keep the requirements: the call must
    // report failure and leave the project unmodified.
    EXPECT_FALSE(doc.setRequirements(req(40, none, none, none)));
    EXPECT_FALSE(doc.modified());
    // Unlike the test above, this folder comes without a closing slash, and the file name must
    // still be joined correctly.
    doc.setCommentFolder([&] { return dir.path(); });
    ASSERT_TRUE(doc.setRequirements(req(40, none, none, none)));
    EXPECT_EQ(doc.commentFileName(), dir.filePath(u"Comment.ini"_s));
    IniFile ini;
    ini.loadFromBytes(doc.commentBytes());
    EXPECT_EQ(ini.readString(u"Acceptance"_s, u"EvdMin"_s), u"40");
    EXPECT_TRUE(ini.keys(QString::fromUtf16(CommentSection)).isEmpty());

    // What is stored already changes nothing, not even the flag.
    doc.setModified(false);
    // True means that the requirements are stored, not that something changed; the modified flag
    // tells the latter. Going back to Req{} is a real change and sets the flag again.
    EXPECT_TRUE(doc.setRequirements(req(40, none, none, none)));
    EXPECT_FALSE(doc.modified());
    ASSERT_TRUE(doc.setRequirements(Req{}));
    EXPECT_TRUE(doc.modified());
    EXPECT_FALSE(doc.requirements().any());
}

} // namespace
