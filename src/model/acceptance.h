#pragma once
// Acceptance of the measured series against the project's requirements: a verdict per series,
// statistics and a verdict per lot (the whole project, or one lot per object name).
//
// The requirements live in the project's comment file, section "Acceptance" (keys EvdMin,
// KuMin, SVMax, VMax with a '.' decimal point, a missing key meaning "not set"; Rule each |
// quantile; Lots project | object), so that readers of section "Comment" never see them.
//
// A series is judged by its mean Evd, Ku and S/V exactly as the series table shows them
// (rounded to 1, 2 and 3 decimals, S/V as its absolute value); a value the table shows as
// "---" is missing.
//   series: fail when a set requirement is broken by a value that is there (Evd < EvdMin,
//           Ku < KuMin, S/V > SVMax; equality passes); else none when a value a set
//           requirement needs is missing; else pass.
//   lot statistics, for Evd and Ku over the lot's series that have the value: n, mean, min,
//           max, s (n − 1; none for n < 2), V = s / mean × 100 %, q10 = mean − 1.2816 s, and
//           the share of series below the minimum (% of n; none without that minimum).
//   lot, rule each: rejected when a series fails or V(Evd) > VMax (n ≥ 2); else incomplete
//           when a series has verdict none or no series of the lot has a value; else accepted.
//   lot, rule quantile: rejected when q10(Evd) < EvdMin or q10(Ku) < KuMin (where q10
//           exists), V(Evd) > VMax (n ≥ 2) or a series breaks SVMax; else incomplete when
//           n < 2 for a quantity whose minimum is set; else accepted.

#include "model/archive.h"

#include <QString>

#include <optional>
#include <vector>

class IniFile;

inline constexpr char16_t AcceptanceSection[] = u"Acceptance";

struct AcceptanceRequirements {
    enum class Rule { Each, Quantile };
    enum class Lots { Project, Object };

    std::optional<double> evdMin; // MPa
    std::optional<double> kuMin;
    std::optional<double> svMax; // ms
    std::optional<double> vMax;  // % (coefficient of variation of Evd over a lot)
    Rule rule = Rule::Each;
    Lots lots = Lots::Project;

    // Whether any of the four limits is set.
    bool any() const { return evdMin || kuMin || svMax || vMax; }
    bool operator==(const AcceptanceRequirements&) const = default;
};

// A limit as stored or typed: a number with a '.' or a ',' as its decimal point, blanks round
// it allowed; nullopt for anything else and for infinities and NaN.
std::optional<double> requirementValue(const QString& text);

// The requirements of section "Acceptance"; a key that is missing or no finite number leaves
// its limit unset, an unknown Rule or Lots word gives the default (each, project).
AcceptanceRequirements readRequirements(const IniFile& ini);
// Writes the requirements into section "Acceptance" in one write: a set limit as its shortest
// '.' text, an unset one removes its key; Rule and Lots are written while anything differs
// from the defaults, and the section goes when nothing is left in it. Other sections and other
// keys stay. False when the file could not be written.
bool writeRequirements(IniFile& ini, const AcceptanceRequirements& r);

// The requirements a series can break, as bits.
enum AcceptanceCheck : unsigned {
    CheckEvdMin = 1u << 0,
    CheckKuMin = 1u << 1,
    CheckSVMax = 1u << 2,
};

enum class SeriesVerdict { None, Pass, Fail };
enum class LotVerdict { Accepted, Rejected, Incomplete };

// The value a table text of `decimals` decimals shows for v (1 for Evd, 2 for Ku, 3 for S/V),
// as a number: rounded half away from zero as the table rounds, -0 as 0. Missing (nullopt)
// where the table shows "---": v not finite (and, for Ku, v = 0 — pass zeroIsMissing).
std::optional<double> shownValue(float v, int decimals, bool zeroIsMissing = false);

struct SeriesAcceptance {
    int index = 0;                     // position in the archive's series table
    int seriesNo = 0;                  // the number the series table shows
    int lot = 0;                       // index into AcceptanceResult::lots
    std::optional<double> evd, ku, sv; // as the series table shows them
    SeriesVerdict verdict = SeriesVerdict::None;
    unsigned failed = 0;  // AcceptanceCheck bits of the broken requirements
    unsigned missing = 0; // AcceptanceCheck bits of set requirements without a value
};

// One quantity over a lot; every optional is missing where the definition gives nothing.
struct LotStatistics {
    int n = 0;
    std::optional<double> mean, min, max;
    std::optional<double> sd;    // sample standard deviation (n − 1), n ≥ 2
    std::optional<double> v;     // sd / mean × 100 %
    std::optional<double> q10;   // mean − 1.2816 sd
    std::optional<double> below; // % of n below the minimum, when that minimum is set
};

// The statistics of `values` against an optional minimum.
LotStatistics lotStatistics(const std::vector<double>& values, std::optional<double> minimum);

struct LotAcceptance {
    QString name; // the object name (without the table's leading blank), "---" for series
                  // without one, or the whole project's name
    LotVerdict verdict = LotVerdict::Incomplete;
    LotStatistics evd, ku;
    bool vExceeded = false;  // V(Evd) > VMax with n ≥ 2
    bool q10EvdLow = false;  // rule quantile: q10(Evd) < EvdMin
    bool q10KuLow = false;   // rule quantile: q10(Ku) < KuMin
    std::vector<int> series; // indices into AcceptanceResult::series, in archive order
};

struct AcceptanceResult {
    AcceptanceRequirements requirements;
    std::vector<SeriesAcceptance> series; // one per series, in archive order (series[k])
    std::vector<LotAcceptance> lots;      // in order of first appearance
};

// Every series and lot of `a` judged by `r`; `language` (LangRussian or LangEnglish) names
// the lots: the object names as the series table shows them in that language, the whole
// project's lot by the catalogue. A project lot is there even without series.
AcceptanceResult evaluateAcceptance(const Archive& a, const AcceptanceRequirements& r,
                                    int language);

// The words of the verdicts in `language`, and the programmatic ones ("pass", "fail", "none",
// "accepted", "rejected", "incomplete").
QString verdictText(SeriesVerdict v, int language);
QString verdictText(LotVerdict v, int language);
const char* verdictWord(SeriesVerdict v);
const char* verdictWord(LotVerdict v);
// What a series broke or lacks, for a hint: "Evd 38.2 < 40.0; S/V 3.412 > 3.000" or the
// missing values; empty for a pass.
QString seriesVerdictReason(const SeriesAcceptance& s, const AcceptanceRequirements& r,
                            int language);
// What a lot broke, for a hint: "V 23.4 % > 20.0 %; q10 Evd 38.1 < 40.0"; empty when neither
// V nor a quantile did (the failing series tell the rest).
QString lotVerdictReason(const LotAcceptance& lot, const AcceptanceRequirements& r, int language);
// The set limits in words with the user's decimal separator: "Evd ≥ 40.0 MPa; Ku ≥ 0.95;
// S/V ≤ 3.000 ms; V ≤ 20.0 %"; empty when none is set.
QString requirementsText(const AcceptanceRequirements& r, int language);
// The rule and the lots: "Rule: each series; Lots: by object".
QString ruleText(const AcceptanceRequirements& r, int language);
