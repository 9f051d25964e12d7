/*
 * Judges measured series and the lots they form against limits kept in an INI section, and words
 * the outcome for display. Limits are parsed by one routine whether stored or typed, and go back
 * as text that reads as the same number. Evaluation runs in two passes: series are first rounded
 * as displayed, judged and assigned to a lot, then the lots are judged from those finished series
 * results. The text functions do no judging; they read the bits and flags the judges left, so they
 * need the same requirements the evaluation used.
 */
#include "model/acceptance.h"

#include "i18n/messages.h"
#include "model/model.h"
#include "platform/inifile.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace {

// The section and key names are shared by the reader and the writer. Changing one makes values
// already stored under the old name read as unset.
const QString section = QString::fromUtf16(AcceptanceSection);
const QString keyEvdMin = QStringLiteral("EvdMin");
const QString keyKuMin = QStringLiteral("KuMin");
const QString keySVMax = QStringLiteral("SVMax");
const QString keyVMax = QStringLiteral("VMax");
const QString keyRule = QStringLiteral("Rule");
const QString keyLots = QStringLiteral("Lots");

// Number of sample standard deviations subtracted from the mean to get q10: mean 45 and sd 4 give
// 45 − 5.1264 = 39.8736.
constexpr double QuantileFactor = 1.2816;

std::optional<double> readLimit(const IniFile& ini, const QString& key) {
    // A file edited by hand under a Russian locale may carry a decimal comma.
    return ini.valueExists(section, key) ? requirementValue(ini.readString(section, key))
                                         : std::nullopt;
}

// The shortest text that reads back as the same double, always with '.'.
QString limitText(double value) {
    // The shortest form of a double needs at most 24 characters, as in "-2.2250738585072014e-308",
    // so 64 leaves ample room.
    char buf[64];
    const auto [end, error] = std::to_chars(buf, buf + sizeof buf, value);
    // Seventeen significant digits also read back as the same double, so the fallback keeps the
    // promise, only with longer text.
    if (error != std::errc())
        return QString::number(value, 'g', 17);
    return QString::fromLatin1(buf, end - buf);
}

// An infinity or NaN is treated as unset, because requirementValue would refuse it on the next
// read. Deleting the key, rather than skipping it, keeps an earlier limit from surviving after the
// user cleared it.
void putLimit(IniFile& ini, const QString& key, std::optional<double> value) {
    if (value && std::isfinite(*value))
        ini.writeString(section, key, limitText(*value));
    else
        ini.deleteKey(section, key);
}

QString number(double v, int decimals) {
    return Model::formatFixed(v, decimals);
}

// A limit with the decimals of its quantity, or more when it has more: 40 as "40.0", 39.95
// as "39.95" (not rounded onto the shown value it is compared with).
QString limitNumber(double limit, int decimals) {
    // Decimals are added until rounding gives the limit back exactly. For 39.95 starting at 1
    // decimal, 399.5 rounds to 400 and gives 40.0, no match; at 2 decimals 3995 / 100 equals 39.95
    // and the loop stops. Exact comparison works because dividing a whole number by a power of ten
    // yields the same double as parsing that decimal text. A limit such as 1/3 never matches and
    // ends at six decimals.
    while (decimals < 6) {
        const double scale = std::pow(10.0, decimals);
        if (std::round(limit * scale) / scale == limit)
            break;
        ++decimals;
    }
    return Model::formatFixed(limit, decimals);
}

} // namespace

std::optional<double> requirementValue(const QString& text) {
    QString t = text.trimmed();
    // Both separators become '.', so "39,95" reads as 39.95, while "1,234.5" turns into "1.234.5"
    // and is refused rather than misread.
    t.replace(u',', u'.');
    bool ok = false;
    const double value = t.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

AcceptanceRequirements readRequirements(const IniFile& ini) {
    AcceptanceRequirements r;
    r.evdMin = readLimit(ini, keyEvdMin);
    r.kuMin = readLimit(ini, keyKuMin);
    r.svMax = readLimit(ini, keySVMax);
    r.vMax = readLimit(ini, keyVMax);
    const QString rule = ini.readString(section, keyRule).trimmed();
    // Only the non-default word is looked for, without regard to case; r already holds the
    // defaults for everything else.
    if (rule.compare(u"quantile", Qt::CaseInsensitive) == 0)
        r.rule = AcceptanceRequirements::Rule::Quantile;
    const QString lots = ini.readString(section, keyLots).trimmed();
    if (lots.compare(u"object", Qt::CaseInsensitive) == 0)
        r.lots = AcceptanceRequirements::Lots::Object;
    return r;
}

bool writeRequirements(IniFile& ini, const AcceptanceRequirements& r) {
    // Every change in memory first, then one write of the whole file.
    IniFile::UpdateBatch batch(ini);
    putLimit(ini, keyEvdMin, r.evdMin);
    putLimit(ini, keyKuMin, r.kuMin);
    putLimit(ini, keySVMax, r.svMax);
    putLimit(ini, keyVMax, r.vMax);
    // The comparison covers the limits as well as the two choices. With only EvdMin set to 40, the
    // section therefore holds EvdMin=40, Rule=each and Lots=project.
    if (r == AcceptanceRequirements{}) {
        ini.deleteKey(section, keyRule);
        ini.deleteKey(section, keyLots);
    } else {
        ini.writeString(section, keyRule,
                        r.rule == AcceptanceRequirements::Rule::Quantile
                            ? QStringLiteral("quantile")
                            : QStringLiteral("each"));
        ini.writeString(section, keyLots,
                        r.lots == AcceptanceRequirements::Lots::Object ? QStringLiteral("object")
                                                                       : QStringLiteral("project"));
    }
    // Checked after all removals. A key that this code does not know keeps the section alive.
    if (ini.sectionExists(section) && ini.keys(section).isEmpty())
        ini.eraseSection(section);
    return ini.save();
}

std::optional<double> shownValue(float v, int decimals, bool zeroIsMissing) {
    // Zero is tested before rounding: with zeroIsMissing an exact 0 is missing, but 0.004 at 2
    // decimals is a present value of 0.
    if (!std::isfinite(v) || (zeroIsMissing && v == 0))
        return std::nullopt;
    // The table's own text, read back: the verdict can never disagree with what it shows.
    QString text = Model::formatFixed(v, decimals);
    text.replace(QLocale().decimalPoint(), QStringLiteral("."));
    bool ok = false;
    const double shown = text.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    // A small negative value reads back as -0.0, which compares equal to 0 and is replaced by
    // plain zero.
    return shown == 0 ? 0.0 : shown;
}

// For 40, 44, 48 and a minimum of 42: mean 44, one of three below (33.3 %), squares 16 + 0 + 16 =
// 32, sd = √(32 / 2) = 4, V = 9.09 % and q10 = 44 − 5.1264 = 38.8736.
LotStatistics lotStatistics(const std::vector<double>& values, std::optional<double> minimum) {
    LotStatistics s;
    s.n = int(values.size());
    // Has to precede values.front() and the division by n, neither of which is valid for an empty
    // list.
    if (s.n == 0)
        return s;
    double sum = 0, lo = values.front(), hi = values.front();
    int below = 0;
    for (double x : values) {
        sum += x;
        lo = std::min(lo, x);
        hi = std::max(hi, x);
        if (minimum && x < *minimum)
            ++below;
    }
    const double mean = sum / s.n;
    s.mean = mean;
    s.min = lo;
    s.max = hi;
    if (minimum)
        s.below = below * 100.0 / s.n;
    // The deviations need the finished mean, hence a second loop. A single value would make the
    // divisor n − 1 zero, so sd, V and q10 stay empty.
    if (s.n >= 2) {
        double squares = 0;
        for (double x : values)
            squares += (x - mean) * (x - mean);
        const double sd = std::sqrt(squares / (s.n - 1));
        s.sd = sd;
        // V is a ratio to the mean and has no meaning at mean 0; sd and q10 are still given.
        if (mean != 0)
            s.v = sd * 100.0 / mean;
        s.q10 = mean - QuantileFactor * sd;
    }
    return s;
}

namespace {

// Bits are only added, so s must arrive with both masks at zero. The broken argument is computed
// before check is entered, which is why the calls test both optionals themselves before
// dereferencing them.
void judgeSeries(SeriesAcceptance& s, const AcceptanceRequirements& r) {
    const auto check = [&](std::optional<double> limit, std::optional<double> value, bool broken,
                           unsigned bit) {
        if (!limit)
            return;
        if (!value)
            s.missing |= bit;
        else if (broken)
            s.failed |= bit;
    };
    check(r.evdMin, s.evd, s.evd && r.evdMin && *s.evd < *r.evdMin, CheckEvdMin);
    check(r.kuMin, s.ku, s.ku && r.kuMin && *s.ku < *r.kuMin, CheckKuMin);
    check(r.svMax, s.sv, s.sv && r.svMax && *s.sv > *r.svMax, CheckSVMax);
    // A failure outranks a gap: with Evd too low and a required Ku missing, both masks are set and
    // the verdict is Fail. With no limits set both masks stay zero, so even a series without
    // values passes.
    s.verdict = s.failed    ? SeriesVerdict::Fail
                : s.missing ? SeriesVerdict::None
                            : SeriesVerdict::Pass;
}

// Reads the verdict and failed bits of the lot's series, so judgeSeries must have run on them
// first.
void judgeLot(LotAcceptance& lot, const std::vector<SeriesAcceptance>& all,
              const AcceptanceRequirements& r) {
    std::vector<double> evd, ku;
    evd.reserve(lot.series.size());
    ku.reserve(lot.series.size());
    bool anyFail = false, anyNone = false, anySVFail = false, anyValue = false;
    for (int i : lot.series) {
        const SeriesAcceptance& s = all[size_t(i)];
        // Missing values are left out instead of counting as zero, so the n of Evd and of Ku can
        // differ from each other and from the number of series.
        if (s.evd)
            evd.push_back(*s.evd);
        if (s.ku)
            ku.push_back(*s.ku);
        anyValue = anyValue || s.evd || s.ku || s.sv;
        anyFail = anyFail || s.verdict == SeriesVerdict::Fail;
        anyNone = anyNone || s.verdict == SeriesVerdict::None;
        // S/V has no lot statistics; the quantile rule sees it only through this flag.
        anySVFail = anySVFail || (s.failed & CheckSVMax) != 0;
    }
    lot.evd = lotStatistics(evd, r.evdMin);
    lot.ku = lotStatistics(ku, r.kuMin);
    lot.vExceeded = r.vMax && lot.evd.n >= 2 && lot.evd.v && *lot.evd.v > *r.vMax;
    if (r.rule == AcceptanceRequirements::Rule::Each) {
        // Here anyValue matters when no limits are set: series without values then pass, and the
        // lot would otherwise be accepted with nothing measured. It also leaves a project without
        // series incomplete.
        if (anyFail || lot.vExceeded)
            lot.verdict = LotVerdict::Rejected;
        else if (anyNone || !anyValue)
            lot.verdict = LotVerdict::Incomplete;
        else
            lot.verdict = LotVerdict::Accepted;
        // Leaving here keeps both q10 flags false under this rule, although q10 itself is in the
        // statistics.
        return;
    }
    // The quantile rule looks at the spread, not at single series. Evd values 40, 44, 48 all pass
    // a minimum of 40, yet q10 is 38.87 and the lot is rejected; conversely, one low Evd does not
    // reject a lot by itself.
    lot.q10EvdLow = r.evdMin && lot.evd.q10 && *lot.evd.q10 < *r.evdMin;
    lot.q10KuLow = r.kuMin && lot.ku.q10 && *lot.ku.q10 < *r.kuMin;
    if (lot.q10EvdLow || lot.q10KuLow || lot.vExceeded || anySVFail)
        lot.verdict = LotVerdict::Rejected;
    else if ((r.evdMin && lot.evd.n < 2) || (r.kuMin && lot.ku.n < 2))
        lot.verdict = LotVerdict::Incomplete;
    else
        lot.verdict = LotVerdict::Accepted;
}

// Objects with a blank name all get the same placeholder, so their series gather in one lot.
QString objectLotName(const Archive& a, uint8_t objectNo, int language) {
    const QString name = Model::PreparePrintObjectName(a, objectNo, language).trimmed();
    return name.isEmpty() ? QStringLiteral("---") : name;
}

} // namespace

AcceptanceResult evaluateAcceptance(const Archive& a, const AcceptanceRequirements& r,
                                    int language) {
    AcceptanceResult result;
    result.requirements = r;
    // The cap is applied while the count is still unsigned, so a large SeriesCount cannot turn
    // negative in the conversion to int.
    const int count =
        a.RecordCount == 0 ? 0 : int(std::min<uint32_t>(a.SeriesCount, SeriesStartEntries));
    result.series.resize(size_t(count));
    const bool byObject = r.lots == AcceptanceRequirements::Lots::Object;
    // The project lot is created before the loop because the series keep their default lot index 0
    // and are filed there directly.
    if (!byObject) {
        LotAcceptance whole;
        whole.name = Msg(MsgId::AcceptanceWholeProject, language);
        result.lots.push_back(std::move(whole));
    }
    // The lot of each object number, found once: the name depends on the number alone.
    std::array<int, 256> lotOfObject;
    // -1 marks a number not yet looked up; 256 entries cover the whole range of uint8_t.
    lotOfObject.fill(-1);
    for (int k = 0; k < count; ++k) {
        SeriesAcceptance& s = result.series[size_t(k)];
        s.index = k;
        const SeriesRange range = seriesRange(a, k);
        uint8_t objectNo = 0;
        // An empty range has no first record to read. Its series keeps number 0 and no values, and
        // by object it is filed under object number 0.
        if (range.length() > 0) {
            const GaugeRecord& rec = a.Records[range.first];
            s.seriesNo = rec.SeriesNo;
            s.evd = shownValue(rec.MeanEvd, 1);
            s.ku = shownValue(rec.MeanKu, 2, true);
            s.sv = shownValue(std::fabs(rec.MeanSV), 3);
            objectNo = rec.ObjectNo;
        }
        judgeSeries(s, r);
        if (byObject) {
            // A reference, so the index assigned below stays in the table for later series with
            // this number.
            int& lot = lotOfObject[objectNo];
            if (lot < 0) {
                const QString name = objectLotName(a, objectNo, language);
                // Lots are told apart by name, not number: if objects 3 and 7 have the same name,
                // 7 finds the lot 3 created and shares it.
                const auto same =
                    std::find_if(result.lots.begin(), result.lots.end(),
                                 [&](const LotAcceptance& l) { return l.name == name; });
                // When nothing matches, this is the old size, which is the index the new lot is
                // about to get. It must be taken before push_back, which invalidates the iterator.
                lot = int(same - result.lots.begin());
                if (same == result.lots.end()) {
                    LotAcceptance lotOfName;
                    lotOfName.name = name;
                    result.lots.push_back(std::move(lotOfName));
                }
            }
            s.lot = lot;
        }
        result.lots[size_t(s.lot)].series.push_back(k);
    }
    for (LotAcceptance& lot : result.lots)
        judgeLot(lot, result.series, r);
    return result;
}

QString verdictText(SeriesVerdict v, int language) {
    switch (v) {
    case SeriesVerdict::Pass:
        return Msg(MsgId::AcceptanceSeriesPass, language);
    case SeriesVerdict::Fail:
        return Msg(MsgId::AcceptanceSeriesFail, language);
    case SeriesVerdict::None:
        // None leaves the switch and shares the final return, so a value outside the enumeration
        // also gets a text.
        break;
    }
    return Msg(MsgId::AcceptanceSeriesNone, language);
}

QString verdictText(LotVerdict v, int language) {
    switch (v) {
    case LotVerdict::Accepted:
        return Msg(MsgId::AcceptanceLotAccepted, language);
    case LotVerdict::Rejected:
        return Msg(MsgId::AcceptanceLotRejected, language);
    case LotVerdict::Incomplete:
        break;
    }
    return Msg(MsgId::AcceptanceLotIncomplete, language);
}

// These words do not depend on the language, and being literals they need no freeing.
const char* verdictWord(SeriesVerdict v) {
    switch (v) {
    case SeriesVerdict::Pass:
        return "pass";
    case SeriesVerdict::Fail:
        return "fail";
    case SeriesVerdict::None:
        break;
    }
    return "none";
}

const char* verdictWord(LotVerdict v) {
    switch (v) {
    case LotVerdict::Accepted:
        return "accepted";
    case LotVerdict::Rejected:
        return "rejected";
    case LotVerdict::Incomplete:
        break;
    }
    return "incomplete";
}

namespace {

QString kuName(int language) {
    // The second literal ends in a Cyrillic letter that looks like a Latin y, so the two names
    // never compare equal.
    return language == LangEnglish ? QStringLiteral("Ku") : QStringLiteral("Kу");
}

} // namespace

QString seriesVerdictReason(const SeriesAcceptance& s, const AcceptanceRequirements& r,
                            int language) {
    const QString ku = kuName(language);
    const QString noValue = Msg(MsgId::AcceptanceNoValue, language);
    QStringList parts;
    const auto part = [&](unsigned bit, const QString& name, std::optional<double> value,
                          std::optional<double> limit, const char* relation, int decimals) {
        // The optionals are tested again so that a result paired with other requirements cannot
        // dereference an empty limit.
        if ((s.failed & bit) && value && limit)
            parts << QStringLiteral("%1 %2 %3 %4")
                         .arg(name, number(*value, decimals), QLatin1String(relation),
                              limitNumber(*limit, decimals));
        else if (s.missing & bit)
            parts << name + QStringLiteral(": ") + noValue;
    };
    part(CheckEvdMin, QStringLiteral("Evd"), s.evd, r.evdMin, "<", 1);
    part(CheckKuMin, ku, s.ku, r.kuMin, "<", 2);
    part(CheckSVMax, QStringLiteral("S/V"), s.sv, r.svMax, ">", 3);
    return parts.join(QStringLiteral("; "));
}

QString lotVerdictReason(const LotAcceptance& lot, const AcceptanceRequirements& r, int language) {
    QStringList parts;
    // A '%' not followed by a digit is no placeholder for arg, so the percent signs come through
    // as typed.
    if (lot.vExceeded && lot.evd.v && r.vMax)
        parts
            << QStringLiteral("V %1 % > %2 %").arg(number(*lot.evd.v, 1), limitNumber(*r.vMax, 1));
    if (lot.q10EvdLow && lot.evd.q10 && r.evdMin)
        parts << QStringLiteral("q10 Evd %1 < %2")
                     .arg(number(*lot.evd.q10, 1), limitNumber(*r.evdMin, 1));
    if (lot.q10KuLow && lot.ku.q10 && r.kuMin)
        parts << QStringLiteral("q10 %1 %2 < %3")
                     .arg(kuName(language), number(*lot.ku.q10, 2), limitNumber(*r.kuMin, 2));
    return parts.join(QStringLiteral("; "));
}

QString requirementsText(const AcceptanceRequirements& r, int language) {
    QStringList parts;
    if (r.evdMin)
        parts << QStringLiteral("Evd ≥ %1 %2")
                     .arg(limitNumber(*r.evdMin, 1), Msg(MsgId::UnitMPa, language));
    if (r.kuMin)
        parts << QStringLiteral("%1 ≥ %2").arg(kuName(language), limitNumber(*r.kuMin, 2));
    if (r.svMax)
        parts << QStringLiteral("S/V ≤ %1 %2")
                     .arg(limitNumber(*r.svMax, 3), Msg(MsgId::AcceptanceMs, language));
    if (r.vMax)
        parts << QStringLiteral("V ≤ %1 %").arg(limitNumber(*r.vMax, 1));
    return parts.join(QStringLiteral("; "));
}

// Both choices are stated even at their defaults and with no limit set, unlike requirementsText,
// which can be empty.
QString ruleText(const AcceptanceRequirements& r, int language) {
    const auto m = [&](MsgId id) { return Msg(id, language); };
    return m(MsgId::AcceptanceRule) + QStringLiteral(": ") +
           m(r.rule == AcceptanceRequirements::Rule::Quantile ? MsgId::AcceptanceRuleQuantile
                                                              : MsgId::AcceptanceRuleEach) +
           QStringLiteral("; ") + m(MsgId::AcceptanceLots) + QStringLiteral(": ") +
           m(r.lots == AcceptanceRequirements::Lots::Object ? MsgId::AcceptanceLotsObject
                                                            : MsgId::AcceptanceLotsProject);
}
