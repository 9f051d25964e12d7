/*
 * Turns a range of series positions into the numbers and title texts a printed document needs.
 * rangeStatistics and protocolSeries both clamp the range to the series table and read the archive
 * through seriesRange and seriesDropCount without changing it. The former takes means and
 * uniformity from the used drops in one pass, then walks the series again for names, places and
 * dates; the latter keeps the used drops and averages each series on its own. Means are summed
 * afresh from the drops, so the Mean fields stored in the records play no part.
 */
#include "model/reportstats.h"

#include "i18n/messages.h"
#include "model/model.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <optional>

using namespace Model;

namespace {

// Half-open: `end` is one past the last record, and equal values mean no records.
struct RecordSpan {
    int first = 0, end = 0;
};

// An archive without records has no series here, whatever SeriesCount holds. Callers test for 0
// before clamping, since the bounds 0 and total - 1 would otherwise be reversed.
int seriesTotal(const Archive& a) {
    return a.RecordCount == 0 ? 0 : int(a.SeriesCount);
}

// Takes series positions and gives record indexes. If series 2 starts at record 12, and series 4
// at record 25 with 6 drops, the range 2 to 4 gives 12 to 31.
RecordSpan recordsOf(const Archive& a, int first, int last) {
    const int total = seriesTotal(a);
    if (total == 0 || first > last)
        return {};
    // The order test comes before the clamping: a reversed range stays empty, while positions 10
    // to 12 in a table of five series both become 4, the last one.
    first = std::clamp(first, 0, total - 1);
    last = std::clamp(last, 0, total - 1);
    const int begin = seriesRange(a, first).first;
    const int end = seriesRange(a, last).first + seriesDropCount(a, last);
    return {begin, std::max(begin, end)};
}

// Sample standard deviation divided by the mean. For 40 and 50 with mean 45 the squares add up to
// 50, the divisor is 1, and the result is 7.07 / 45, about 0.157. Counting at least two values
// keeps the divisor from reaching 0, and a zero mean divides by 1 instead.
float uniformity(const std::vector<float>& values, float mean) {
    const int m = std::max<int>(2, int(values.size()));
    float squares = 0;
    for (float v : values)
        squares += (v - mean) * (v - mean);
    const float e = mean == 0.0f ? 1.0f : mean;
    return std::sqrt(squares / float(m - 1)) / e;
}

// Distinct texts in the order they were first seen.
void addDistinct(QStringList& list, const QString& text) {
    if (!text.isEmpty() && !list.contains(text))
        list << text;
}

// Orders dates by day and ignores the time. Month values below 13 and days below 32 cannot spill
// into the next field: day 7, month 3, year 24 gives (24 * 13 + 3) * 32 + 7 = 10087.
int dateKey(GaugeDT dt) {
    dt = CheckRecordsDateTime(dt);
    return (dt.Year * 13 + dt.Month) * 32 + dt.Day;
}

} // namespace

QChar documentDecimalPoint(int language) {
    return language == LangEnglish ? u'.' : u',';
}

QString documentNumberText(const QString& text, int language) {
    QString out = text;
    return out.replace(QLocale().decimalPoint(), documentDecimalPoint(language));
}

QString documentFixed(double value, int decimals, int language) {
    return documentNumberText(formatFixed(value, decimals), language);
}

RangeStatistics rangeStatistics(const Archive& a, int first, int last, int language) {
    RangeStatistics s;
    const RecordSpan span = recordsOf(a, first, last);
    std::vector<float> evd, ku;
    float sumEvd = 0, sumKu = 0;
    for (int i = span.first; i < span.end; ++i) {
        const GaugeRecord& r = a.Records[i];
        // Excluded drops are left out of the statistics only; the title loop below still reads
        // names, places and dates from them.
        if (r.Excluded == 0) {
            evd.push_back(r.Evd);
            ku.push_back(r.Ku);
            sumEvd += r.Evd;
            sumKu += r.Ku;
        }
    }
    // The title values series by series: a range of several series names each distinct value.
    QStringList objects, soils, places, dates;
    std::optional<GaugeDT> earliest, latest;
    const int total = seriesTotal(a);
    if (span.end > span.first)
        for (int p = std::clamp(first, 0, total - 1); p <= std::clamp(last, 0, total - 1); ++p) {
            const int start = seriesRange(a, p).first;
            const int end = start + seriesDropCount(a, p);
            if (end <= start)
                continue;
            const GaugeRecord& head = a.Records[start];
            // A series is dated by its first record, so one that runs past midnight counts for the
            // day it began.
            addDistinct(dates, PreparePrintDateDDMMYY(head.DateTime));
            if (!earliest || dateKey(head.DateTime) < dateKey(*earliest))
                earliest = head.DateTime;
            if (!latest || dateKey(head.DateTime) > dateKey(*latest))
                latest = head.DateTime;
            // Each flag closes its field once the series has supplied a value. A number of 0 means
            // none is set, so the search goes on to the next drop.
            bool object = false, soil = false, place = false;
            for (int i = start; i < end; ++i) {
                const GaugeRecord& r = a.Records[i];
                if (!object && r.ObjectNo != 0) {
                    addDistinct(objects, PreparePrintObjectName(a, r.ObjectNo, language).trimmed());
                    object = true;
                }
                if (!soil && r.SoilNo != 0) {
                    addDistinct(soils, PreparePrintSoilName(a, r.SoilNo, language).trimmed());
                    soil = true;
                }
                // Both coordinates must be non-zero in the same record; halves from two drops are
                // never combined.
                if (!place && r.Latitude != 0 && r.Longitude != 0) {
                    addDistinct(places, documentNumberText(
                                            PreparePrintCoord(Latitude, r.Latitude, language) +
                                                QStringLiteral(", ") +
                                                PreparePrintCoord(Longitude, r.Longitude, language),
                                            language));
                    place = true;
                }
            }
        }
    s.object = objects.join(QStringLiteral(", "));
    s.soil = soils.join(QStringLiteral(", "));
    s.coordinate = places.join(QStringLiteral("; "));
    s.measDate = dates.join(QStringLiteral(", "));
    if (earliest) {
        s.dateRange = PreparePrintDateDDMMYY(*earliest);
        if (dateKey(*latest) != dateKey(*earliest))
            s.dateRange += QStringLiteral(" – ") + PreparePrintDateDDMMYY(*latest);
    }
    s.usedDrops = int(evd.size());
    // With no used drops the sums are 0 and n is 1, so the means and uniformity come out as 0
    // rather than NaN.
    const float n = float(std::max(1, s.usedDrops));
    s.meanEvd = sumEvd / n;
    s.meanKu = sumKu / n;
    s.vEvd = uniformity(evd, s.meanEvd);
    s.vKu = uniformity(ku, s.meanKu);
    return s;
}

// A series whose drops are all excluded still gets an entry, with an empty drop list and zero
// means, so the list has one entry per position in the clamped range.
std::vector<ProtocolSeries> protocolSeries(const Archive& a, int first, int last) {
    std::vector<ProtocolSeries> list;
    const int total = seriesTotal(a);
    if (total == 0 || first > last)
        return list;
    first = std::clamp(first, 0, total - 1);
    last = std::clamp(last, 0, total - 1);
    for (int p = first; p <= last; ++p) {
        ProtocolSeries s;
        s.position = p;
        s.seriesNo = int(GetCurSeriesNum(a, p));
        const int start = seriesRange(a, p).first;
        const int count = seriesDropCount(a, p);
        float sumS = 0, sumEvd = 0, sumKu = 0;
        for (int i = start; i < start + count; ++i) {
            const GaugeRecord& r = a.Records[i];
            if (r.Excluded != 0)
                continue;
            s.drops.push_back(ProtocolDrop{r.DropNo, r.Smax, r.Evd, r.Ku});
            sumS += r.Smax;
            sumEvd += r.Evd;
            sumKu += r.Ku;
        }
        const float n = float(std::max<size_t>(1, s.drops.size()));
        s.meanS = sumS / n;
        s.meanEvd = sumEvd / n;
        s.meanKu = sumKu / n;
        list.push_back(std::move(s));
    }
    return list;
}
