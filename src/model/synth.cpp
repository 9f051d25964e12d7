/*
 * Makes artificial archives and series comments that depend only on the arguments, so the same
 * seed gives the same data again. synthesizeArchive invents series of one to ten drops with
 * plausible times, places, results and curves, then lets formAllSeries build the series table and
 * the means. synthesizeComments needs an archive whose series are already formed. Values come from
 * one running random sequence, so adding, removing or reordering a draw changes everything after
 * it.
 */
#include "model/synth.h"

#include "model/comments.h"
#include "model/model.h"
#include "model/series.h"
#include "platform/cp1251.h"
#include "platform/inifile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

// splitmix64: tiny, fast, and the same numbers on every compiler and library.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Keeps the top 53 bits, as many as a double holds exactly, and scales them by 2 to the power
    // -53. The result can be 0 but never 1.
    double uniform() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }
    double range(double lo, double hi) { return lo + (hi - lo) * uniform(); }
    // Both ends are included: integer(1, 10) takes a remainder of 0 to 9 and adds 1. hi must not
    // be below lo.
    int integer(int lo, int hi) { return lo + int(next() % uint64_t(hi - lo + 1)); }
    bool chance(double p) { return uniform() < p; }

private:
    uint64_t state_;
};

// Clears the whole entry first, so a short name leaves no bytes of an older one behind it. Names
// are cut at 20 bytes.
void putName(uint8_t* table, int entry, const char16_t* text) {
    const QByteArray bytes = Cp1251::encode(QString::fromUtf16(text));
    uint8_t* field = table + entry * NameEntrySize;
    std::memset(field, 0, NameEntrySize);
    std::memcpy(field, bytes.constData(), size_t(std::min<qsizetype>(bytes.size(), 20)));
}

// Limits the value before narrowing, so a peak beyond the 16-bit range flattens instead of
// changing sign.
int16_t clampSample(double v) {
    return int16_t(std::clamp(std::lround(v), -32768L, 32767L));
}

// The force pulse of the falling weight: a half sine below zero lasting the impact time, with
// a small ringing tail. The plate follows with a little delay and springs partly back.
void makeCurves(GaugeRecord& r, double fmaxN, double smaxMm, double impactMs, Random& rnd) {
    const double pi = std::numbers::pi;
    const double lag = 0.6 + rnd.range(0.0, 0.4);
    const double rebound = rnd.range(0.15, 0.35);
    for (int i = 0; i < CurvePoints; ++i) {
        const double t = 0.06 * (i + 1);
        double f = 0, s = 0;
        if (t < impactMs)
            f = -fmaxN * std::sin(pi * t / impactMs);
        else
            f = -fmaxN * 0.02 * std::sin(2 * pi * (t - impactMs) / 3.0) *
                std::exp(-(t - impactMs) / 2.0);
        // The plate goes down with the load, comes partly back as it eases, and keeps a
        // small set that fades.
        const double ts = t - lag;
        // The pieces meet without a jump. At ts = half the sine has reached 1 and the cosine piece
        // also starts at the full depth; at ts = impactMs the cosine is -1, which leaves smaxMm *
        // rebound, where the exponential fade begins.
        const double half = impactMs / 2;
        if (ts > 0 && ts < half)
            s = -smaxMm * std::sin(pi * ts / impactMs);
        else if (ts >= half && ts < impactMs)
            s = -smaxMm * (rebound + (1 - rebound) * (1 + std::cos(pi * (ts - half) / half)) / 2);
        else if (ts >= impactMs)
            s = -smaxMm * rebound * std::exp(-(ts - impactMs) / 8.0);
        // Noise of up to 8 N and 0.002 mm goes on before rounding. Force is stored in newtons and
        // displacement in thousandths of a millimetre, matching the factor 0.001 in curvePoints.
        f += rnd.range(-8.0, 8.0);
        s += rnd.range(-0.002, 0.002);
        r.ForceCurve[i] = clampSample(f);
        r.DisplacementCurve[i] = clampSample(s * 1000.0);
    }
}

} // namespace

void synthesizeArchive(Archive& a, int records, uint64_t seed) {
    records = std::clamp(records, 0, MaxRecords);
    // The constant differs from the one in synthesizeComments, so one seed passed to both starts
    // two different sequences.
    Random rnd(seed ^ 0x5652'4B31'32ull);
    a.zeroRecordsAndCounts();
    // Two names for each of five k values fill entries 0 to 9, the same range that the soil and
    // object numbers are drawn from below.
    for (int k = 0; k < 5; ++k) {
        for (int l = 0; l < 2; ++l) {
            putName(a.SoilNames, 2 * k + l, Model::DefaultSoilNames[k][l]);
            putName(a.ObjectNames, 2 * k + l, Model::DefaultObjectNames[k][l]);
        }
    }

    int day = 7, month = 3, year = 24, secondOfDay = 9 * 3600;
    double latitude = 5545.3417, longitude = 3737.1205;
    uint16_t seriesNo = uint16_t(rnd.integer(1, 40));
    int i = 0;
    while (i < records) {
        // The last series is cut to the records left: if 7 drops are drawn with 3 records to go,
        // it gets 3.
        const int drops = std::min(rnd.integer(1, 10), records - i);
        const double evdBase = rnd.range(25.0, 120.0);
        const uint8_t soil = uint8_t(rnd.integer(0, 9));
        const uint8_t object = uint8_t(rnd.integer(0, 9));
        latitude += rnd.range(-0.02, 0.02);
        longitude += rnd.range(-0.02, 0.02);
        for (int d = 0; d < drops; ++d, ++i) {
            GaugeRecord& r = a.Records[i];
            r.Excluded = rnd.chance(0.04) ? 1 : 0;
            r.SoilNo = soil;
            r.ObjectNo = object;
            r.DropNo = uint8_t(d + 1);
            r.SeriesNo = seriesNo;
            r.BaseDiameter = 300;
            // The fields run from seconds up to year. The starting value 9 * 3600 = 32400 splits
            // into 0 seconds, 0 minutes, 9 hours.
            r.DateTime = GaugeDT{uint8_t(secondOfDay % 60),
                                 uint8_t(secondOfDay / 60 % 60),
                                 uint8_t(secondOfDay / 3600),
                                 uint8_t(day),
                                 uint8_t(month),
                                 uint8_t(year)};
            r.Latitude = latitude;
            r.Longitude = longitude;
            // A 300 mm plate under the standard load gives Evd = 22.5 / Smax (mm).
            const double evd = evdBase * rnd.range(0.93, 1.07);
            // Displacement is derived from the wanted Evd, so the two agree: an Evd of 45 needs
            // 22.5 / 45 = 0.5 mm.
            const double smax = 22.5 / evd;
            const double fmax = 7070.0 * rnd.range(0.985, 1.015);
            const double impact = rnd.range(16.2, 17.8);
            r.Fmax = float(fmax);
            r.Smax = float(smax);
            r.Evd = float(22.5 / smax);
            r.Ku = float(0.86 + 0.0012 * evd + rnd.range(-0.01, 0.01));
            r.SV = float(rnd.range(2.0, 5.5));
            makeCurves(r, fmax, smax, impact, rnd);
            secondOfDay += rnd.integer(15, 40);
        }
        secondOfDay += rnd.integer(180, 900);
        // Tested only between series, so a series never changes date. One starting just before
        // 18:00 has at most nine gaps of 40 s and ends by about 18:06.
        if (secondOfDay >= 18 * 3600) { // the working day is over; go on the next morning
            secondOfDay = 8 * 3600 + rnd.integer(0, 1800);
            // Months end at day 28, which makes every date valid in February too without a
            // calendar.
            if (++day > 28) {
                day = 1;
                if (++month > 12) {
                    month = 1;
                    ++year;
                }
            }
        }
        // Neighbouring series must differ in number, because ResultCheck separates them by that
        // change alone.
        ++seriesNo;
    }
    // Set before formAllSeries, which reads the count to know how many records to group and where
    // the last run closes.
    a.RecordCount = uint32_t(records);
    formAllSeries(a);
}

// About three series in ten get a comment, keyed by series position. The text is drawn only for
// those chosen, from indexes 0 to 4, so the bounds must follow the length of `texts`.
QByteArray synthesizeComments(const Archive& a, uint64_t seed) {
    Random rnd(seed ^ 0xC0'33E7ull);
    IniFile ini(QString(), IniFile::Encoding::Utf16LE);
    static const char16_t* const texts[] = {
        u"Насыпь у опоры №3", u"Точка у края котлована\nповторить после дождя",
        u"Base course, km 12+400", u"Щебень фр. 20-40, после укатки",
        u"Check again: water in the pit"};
    for (uint32_t k = 0; k < a.SeriesCount; ++k) {
        if (!rnd.chance(0.3))
            continue;
        putComment(a, ini, int(k), QString::fromUtf16(texts[rnd.integer(0, 4)]));
    }
    return ini.toBytes();
}
