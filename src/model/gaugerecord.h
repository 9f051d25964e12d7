#pragma once
// The instrument's drop record. The same 2484 bytes travel unchanged from the instrument's
// Flash through the download into memory, into project files and into undo snapshots, so the
// layout below is the file format: packed, little-endian, IEEE 754.

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little,
              "records are stored little-endian and copied as raw bytes");

constexpr int CurvePoints = 400;
constexpr int MaxDropsInSeries = 10;

#pragma pack(push, 1)

// Instrument clock at the drop; stored as delivered, corrected only for display.
struct GaugeDT {
    uint8_t Second;
    uint8_t Minute;
    uint8_t Hour;
    uint8_t Day;
    uint8_t Month;
    uint8_t Year; // years since 2000
};

struct GaugeRecord {
    uint8_t Excluded; // non-zero: left out of the series means
    uint8_t SoilNo;
    uint8_t ObjectNo;
    uint8_t Reserved1[9];
    uint8_t DropsInSeries;
    uint8_t DropNo;
    GaugeDT DateTime;
    uint16_t SeriesNo;
    int16_t BaseDiameter;
    double Latitude;  // ±(degrees × 100 + minutes)
    double Longitude; // ±(degrees × 100 + minutes)
    float MeanF;
    float Fmax; // N
    float Smax; // mm
    float Evd;  // MPa
    uint8_t Reserved2[4];
    float Ku;
    float SV;                        // ms
    int16_t ForceCurve[CurvePoints]; // N
    uint8_t Reserved3[800];
    int16_t DisplacementCurve[CurvePoints]; // µm
    float MeanS;
    float MeanEvd;
    float MeanKu;
    float MeanSV;
};

#pragma pack(pop)

static_assert(sizeof(GaugeDT) == 6);
static_assert(offsetof(GaugeDT, Second) == 0);
static_assert(offsetof(GaugeDT, Minute) == 1);
static_assert(offsetof(GaugeDT, Hour) == 2);
static_assert(offsetof(GaugeDT, Day) == 3);
static_assert(offsetof(GaugeDT, Month) == 4);
static_assert(offsetof(GaugeDT, Year) == 5);

static_assert(sizeof(GaugeRecord) == 2484);
static_assert(offsetof(GaugeRecord, Excluded) == 0);
static_assert(offsetof(GaugeRecord, SoilNo) == 1);
static_assert(offsetof(GaugeRecord, ObjectNo) == 2);
static_assert(offsetof(GaugeRecord, Reserved1) == 3);
static_assert(offsetof(GaugeRecord, DropsInSeries) == 12);
static_assert(offsetof(GaugeRecord, DropNo) == 13);
static_assert(offsetof(GaugeRecord, DateTime) == 14);
static_assert(offsetof(GaugeRecord, SeriesNo) == 20);
static_assert(offsetof(GaugeRecord, BaseDiameter) == 22);
static_assert(offsetof(GaugeRecord, Latitude) == 24);
static_assert(offsetof(GaugeRecord, Longitude) == 32);
static_assert(offsetof(GaugeRecord, MeanF) == 40);
static_assert(offsetof(GaugeRecord, Fmax) == 44);
static_assert(offsetof(GaugeRecord, Smax) == 48);
static_assert(offsetof(GaugeRecord, Evd) == 52);
static_assert(offsetof(GaugeRecord, Reserved2) == 56);
static_assert(offsetof(GaugeRecord, Ku) == 60);
static_assert(offsetof(GaugeRecord, SV) == 64);
static_assert(offsetof(GaugeRecord, ForceCurve) == 68);
static_assert(offsetof(GaugeRecord, Reserved3) == 868);
static_assert(offsetof(GaugeRecord, DisplacementCurve) == 1668);
static_assert(offsetof(GaugeRecord, MeanS) == 2468);
static_assert(offsetof(GaugeRecord, MeanEvd) == 2472);
static_assert(offsetof(GaugeRecord, MeanKu) == 2476);
static_assert(offsetof(GaugeRecord, MeanSV) == 2480);
