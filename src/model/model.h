#pragma once
// Record fields as the tables, clipboard exports and reports show them, and the removal of
// whole series. The text forms never change a record.

#include "model/archive.h"

#include <QString>

namespace Model {

// Built-in soil and object names 0..4 and the defaults of the editable names 5..9, each as a
// Russian/English pair; every text begins with a blank.
extern const char16_t* const BuiltInSoilNames[5][2];
extern const char16_t* const BuiltInObjectNames[5][2];
extern const char16_t* const DefaultSoilNames[5][2];
extern const char16_t* const DefaultObjectNames[5][2];

// Name of soil `number` in `language` (0 Russian, 1 English): 0..4 built in, 5..9 from the
// archive's SoilNames. A number above 9 has no name: " ---".
QString PreparePrintSoilName(const Archive& a, uint8_t number, int language);
QString PreparePrintObjectName(const Archive& a, uint8_t number, int language);

// Month 0 or above 12 → 1, Day 0 or above 31 → 1, Hour > 23, Minute > 59, Second > 59 → 0.
GaugeDT CheckRecordsDateTime(GaugeDT dt);
QString PreparePrintDateDDMMYY(GaugeDT dt); // 07.03.24
QString PreparePrintTimeHHMMSS(GaugeDT dt); // 09:05:41

enum CoordKind { Latitude = 0, Longitude = 1 };
// ±(degrees × 100 + minutes) as 55°45'20.5" N; "---" for 0 or out of range.
QString PreparePrintCoord(int kind, double value, int language);
// Deviation of a drop's value from the series mean in percent.
QString PreparePrintDelta(float mean, float value);
QString PreparePrintEvd(float v); // "0.0"
QString PreparePrintKu(float v);  // "0.00", "---" also for 0
QString PreparePrintSV(float v);  // "0.000"
QString PreparePrintF(float v);   // newtons shown as kN, "0.000"
QString PreparePrintS(float v);   // "0.000"

// Removes series k, moving the later records down. Indices outside the series table are
// ignored.
void DeleteResult(Archive& a, int k);

// A decimal number with `decimals` digits after the separator, rounded, no grouping, a minus
// sign only when the rounded value is not zero, and the decimal separator of the user's
// locale (QLocale()); at least minIntegerDigits digits before the separator.
QString formatFixed(double value, int decimals, int minIntegerDigits = 1);
// At least two digits, as in dates.
QString formatTwoDigits(int value);

} // namespace Model
