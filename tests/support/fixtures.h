#pragma once
// Small archives built by hand for the tests.

#include "model/archive.h"
#include "model/series.h"

#include <QString>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <vector>

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

inline std::unique_ptr<Archive> makeArchive() {
    auto a = std::make_unique<Archive>();
    std::memset(static_cast<void*>(a.get()), 0, sizeof(Archive));
    return a;
}

// An archive whose records carry the given series numbers, with series formed. Evd of record
// i is 10 × (i + 1), Fmax 7000 + i, the other values simple multiples, so means are easy to
// predict.
inline std::unique_ptr<Archive> archiveWithSeries(std::initializer_list<int> seriesNumbers) {
    auto a = makeArchive();
    int i = 0;
    for (int no : seriesNumbers) {
        GaugeRecord& r = a->Records[i];
        r.SeriesNo = uint16_t(no);
        r.Evd = 10.0f * float(i + 1);
        r.Fmax = 7000.0f + float(i);
        r.Smax = 0.5f;
        r.Ku = 0.95f;
        r.SV = 3.0f;
        r.DateTime = GaugeDT{41, 5, 9, 7, 3, 24};
        r.ForceCurve[0] = int16_t(-100 * (i + 1));
        r.DisplacementCurve[0] = int16_t(-10 * (i + 1));
        ++i;
    }
    a->RecordCount = uint32_t(i);
    formAllSeries(*a);
    return a;
}

inline std::vector<int> seriesStarts(const Archive& a) {
    return std::vector<int>(a.SeriesStart, a.SeriesStart + a.SeriesCount);
}
