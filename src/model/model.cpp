/*
 * Turns raw record fields into display text and takes whole series out of an archive. Measured
 * values pass through small wrappers that choose the number of decimals and then through
 * formatFixed, which rounds on the decimal text. Dates and times are first brought into range by
 * CheckRecordsDateTime, and names come from the built-in arrays or from the archive's own tables.
 * The functions keep no state between calls; DeleteResult alone changes the archive it is given.
 */
#include "model/model.h"

#include "i18n/messages.h"
#include "platform/cp1251.h"

#include <QLocale>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace Model {

const char16_t* const BuiltInSoilNames[5][2] = {
    {u" ---", u" ---"},           {u" Песок", u" Sand"},
    {u" Супесь", u" Sandy loam"}, {u" Суглинок", u" Clay loam"},
    {u" Глина", u" Clay"},
};

const char16_t* const BuiltInObjectNames[5][2] = {
    {u" ---", u" ---"},
    {u" Подстилающий слой", u" Subsoil"},
    {u" Грунтовое основание", u" Subgrade"},
    {u" Несущий слой", u" Carrier layer"},
    {u" Поверхностный слой", u" Surface layer"},
};

const char16_t* const DefaultSoilNames[5][2] = {
    {u" Щебень", u" Rubble"},    {u" Гравий", u" Gravel"},    {u" Грунт №1", u" Soil #1"},
    {u" Грунт №2", u" Soil #2"}, {u" Грунт №3", u" Soil #3"},
};

const char16_t* const DefaultObjectNames[5][2] = {
    {u" Объект №1", u" Object #1"}, {u" Объект №2", u" Object #2"}, {u" Объект №3", u" Object #3"},
    {u" Объект №4", u" Object #4"}, {u" Объект №5", u" Object #5"},
};

namespace {

// Any value other than LangEnglish selects Russian, which keeps the result usable as an index into
// the name pairs.
int lang01(int language) {
    return language == LangEnglish ? 1 : 0;
}

QString nameFrom(const char16_t* const builtIn[5][2], const uint8_t* table, uint8_t number,
                 int language) {
    const int l = lang01(language);
    if (number < 5)
        return QString::fromUtf16(builtIn[number][l]);
    if (number <= 9) {
        // Each editable name takes two neighbouring entries, Russian first. Number 7 in English
        // gives 2 * (7 - 5) + 1 = entry 5.
        const int entry = 2 * (number - 5) + l;
        return Cp1251::decodeField(table + entry * NameEntrySize, NameEntrySize);
    }
    return QStringLiteral(" ---");
}

bool finite(float v) {
    return std::isfinite(v);
}

} // namespace

QString formatFixed(double value, int decimals, int minIntegerDigits) {
    if (!std::isfinite(value))
        return QStringLiteral("---");
    decimals = std::clamp(decimals, 0, 9);
    // Print more digits than needed and round half away from zero on the decimal text, the
    // way users expect 40.25 to show as 40.3 (binary rounding of the tie would give 40.2).
    // std::to_chars always writes '.', whatever locale the C library was set to (a
    // QApplication sets it from the environment, and printf would then write ',').
    char buf[400];
    // The spare digits keep the rounding done by to_chars away from the digit that decides below:
    // 0.15 is stored slightly low, prints as 0.1499..., and becomes 0.1 with one decimal. The
    // longest double has 309 integer digits, so with at most 29 decimals the text fits the buffer.
    const int extra = 20;
    const auto [end, error] = std::to_chars(buf, buf + sizeof buf - 1, std::fabs(value),
                                            std::chars_format::fixed, decimals + extra);
    if (error != std::errc())
        return QStringLiteral("---");
    *end = '\0';
    const char* dot = std::strchr(buf, '.');
    if (!dot)
        return QStringLiteral("---");
    std::string digits(buf, size_t(dot - buf)); // integer part
    digits.append(dot + 1, size_t(decimals));   // kept fraction digits
    // The first dropped digit alone decides. For 40.25 with one decimal, digits holds 402 and the
    // next digit is 5, so it becomes 403 and shows as 40.3.
    const bool roundUp = dot[1 + decimals] >= '5';
    if (roundUp) {
        int i = int(digits.size()) - 1;
        for (; i >= 0; --i) {
            if (digits[size_t(i)] == '9') {
                digits[size_t(i)] = '0';
            } else {
                ++digits[size_t(i)];
                break;
            }
        }
        // The carry ran past the first digit: 9.96 with one decimal goes from 99 to 00 and needs
        // the leading 1 to become 10.0.
        if (i < 0)
            digits.insert(digits.begin(), '1');
    }
    // Tested after rounding, so that -0.04 with one decimal shows as 0.0 without a sign.
    const bool isZero = digits.find_first_not_of('0') == std::string::npos;
    while (digits.size() < size_t(decimals + std::clamp(minIntegerDigits, 1, 20)))
        digits.insert(digits.begin(), '0');
    const size_t intLen = digits.size() - size_t(decimals);
    QString out;
    out.reserve(int(digits.size()) + 2);
    if (value < 0 && !isZero)
        out.append(u'-');
    out.append(QLatin1StringView(digits.data(), qsizetype(intLen)));
    if (decimals > 0) {
        out.append(QLocale().decimalPoint());
        out.append(QLatin1StringView(digits.data() + intLen, decimals));
    }
    return out;
}

QString formatTwoDigits(int value) {
    return value >= 0 && value < 10 ? QStringLiteral("0%1").arg(value) : QString::number(value);
}

QString PreparePrintSoilName(const Archive& a, uint8_t number, int language) {
    return nameFrom(BuiltInSoilNames, a.SoilNames, number, language);
}

QString PreparePrintObjectName(const Archive& a, uint8_t number, int language) {
    return nameFrom(BuiltInObjectNames, a.ObjectNames, number, language);
}

// Each field is checked by itself, without regard to the length of the month, and Year is passed
// through unchanged.
GaugeDT CheckRecordsDateTime(GaugeDT dt) {
    if (dt.Month == 0 || dt.Month > 12)
        dt.Month = 1;
    if (dt.Day == 0 || dt.Day > 31)
        dt.Day = 1;
    if (dt.Hour > 23)
        dt.Hour = 0;
    if (dt.Minute > 59)
        dt.Minute = 0;
    if (dt.Second > 59)
        dt.Second = 0;
    return dt;
}

QString PreparePrintDateDDMMYY(GaugeDT dt) {
    dt = CheckRecordsDateTime(dt);
    return formatTwoDigits(dt.Day) + u'.' + formatTwoDigits(dt.Month) + u'.' +
           formatTwoDigits(dt.Year);
}

QString PreparePrintTimeHHMMSS(GaugeDT dt) {
    dt = CheckRecordsDateTime(dt);
    return formatTwoDigits(dt.Hour) + u':' + formatTwoDigits(dt.Minute) + u':' +
           formatTwoDigits(dt.Second);
}

QString PreparePrintCoord(int kind, double value, int language) {
    const QString none = QStringLiteral("---");
    if (value == 0 || !std::isfinite(value))
        return none;
    const bool negative = value < 0;
    // The value is in minutes, so 1/1200 is 0.05 seconds, half of the last digit shown. 5545.3417
    // becomes 5545.34253, which gives 55 degrees, 45 minutes and int(205.5) = 205 tenths, or 20.5
    // seconds.
    double v = std::fabs(value) + 1.0 / 1200.0; // seconds come out rounded to a tenth
    // Larger values would not fit the int that takes the whole part.
    if (v >= 2147483647.0)
        return none;
    const int g = int(std::floor(v));
    int minutes = g % 100;
    int degrees = g / 100;
    // The rounding above can complete a minute: 5559.9995 becomes 5560.0003 and must read 56°00',
    // not 55°60'.
    if (minutes == 60) {
        ++degrees;
        minutes = 0;
    }
    if ((kind == Latitude && degrees > 90) || (kind != Latitude && degrees > 180))
        return none;
    const int tenths = int((v - g) * 600.0);
    const double seconds = tenths * 0.1;
    MsgId hemisphere;
    if (kind == Latitude)
        hemisphere = negative ? MsgId::HemisphereSouth : MsgId::HemisphereNorth;
    else
        hemisphere = negative ? MsgId::HemisphereWest : MsgId::HemisphereEast;
    return formatTwoDigits(degrees) + u'°' + formatTwoDigits(minutes) + u'\'' +
           formatFixed(seconds, 1, 2) + u'"' + u' ' + Msg(hemisphere, lang01(language));
}

QString PreparePrintDelta(float mean, float value) {
    if (!finite(value) || !finite(mean) || mean == 0)
        return QStringLiteral("---");
    // Deviations below one percent get a second decimal: with a mean of 40, a value of 40.2 shows
    // 0.50 and 42 shows 5.0.
    const float d = (value / mean - 1.0f) * 100.0f;
    return formatFixed(d, std::fabs(d) < 1.0f ? 2 : 1);
}

QString PreparePrintEvd(float v) {
    return finite(v) ? formatFixed(v, 1) : QStringLiteral("---");
}

QString PreparePrintKu(float v) {
    return finite(v) && v != 0 ? formatFixed(v, 2) : QStringLiteral("---");
}

QString PreparePrintSV(float v) {
    return finite(v) ? formatFixed(v, 3) : QStringLiteral("---");
}

QString PreparePrintF(float v) {
    return finite(v) ? formatFixed(double(v) * 0.001, 3) : QStringLiteral("---");
}

QString PreparePrintS(float v) {
    return finite(v) ? formatFixed(v, 3) : QStringLiteral("---");
}

// With series starting at 0, 3 and 7 and 10 records in all, removing series 1 moves records 7 to 9
// down to 3 and leaves the starts 0 and 3.
void DeleteResult(Archive& a, int k) {
    const int series = int(std::min<uint32_t>(a.SeriesCount, SeriesStartEntries));
    if (k < 0 || k >= series)
        return;
    // The range has to be read before the start table and the counts change.
    const SeriesRange r = seriesRange(a, k);
    const int records = int(std::min<uint32_t>(a.RecordCount, MaxRecords));
    const int n = r.length();
    // The two areas can overlap, which memmove allows and memcpy does not.
    std::memmove(static_cast<void*>(&a.Records[r.first]), &a.Records[r.end],
                 size_t(records - r.end) * sizeof(GaugeRecord));
    // Starts before k stay valid. From k on, each entry takes over its successor's start, less the
    // n records that are gone.
    for (int j = k; j < series - 1; ++j)
        a.SeriesStart[j] = uint16_t(a.SeriesStart[j + 1] - n);
    a.SeriesStart[series - 1] = 0;
    a.SeriesCount = uint32_t(series - 1);
    a.RecordCount = uint32_t(records - n);
}

} // namespace Model
