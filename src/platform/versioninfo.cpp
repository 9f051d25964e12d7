/*
 * Turns a date text such as "Jun 17 2026" into the wording shown beside the version and in the
 * About window. Both formatters first cut the text into three fields with splitBuildDate; where a
 * month number or a Russian month name is needed, the abbreviation is looked up and its index
 * selects the result. Only the presence of three fields is checked, so an unknown month falls back
 * to January instead of failing. The functions keep no state and can be called in any order.
 */
#include "platform/versioninfo.h"

#include <array>

namespace VersionInfo {

namespace {

constexpr std::array<const char16_t*, 12> MonthsEn = {
    u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun", u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};

// The order must match MonthsEn, since one index serves both tables. The blanks around each name
// are part of the text: aboutDatePart adds none between day, month and year.
constexpr std::array<const char16_t*, 12> MonthsRuGenitive = {
    u" января ", u" февраля ", u" марта ",    u" апреля ",  u" мая ",    u" июня ",
    u" июля ",   u" августа ", u" сентября ", u" октября ", u" ноября ", u" декабря "};

// Index 0..11 of a month abbreviation, or nothing.
std::optional<int> monthIndex(const QString& month3) {
    for (int i = 0; i < int(MonthsEn.size()); ++i) {
        if (month3 == QStringView(MonthsEn[i]))
            return i;
    }
    return std::nullopt;
}

// White space as isspace() of the C locale knows it.
bool isCSpace(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

// One "%Ns" conversion: skips white space, then takes 1..width characters up to the next
// white space. Nothing when the text ends first.
std::optional<QString> scanField(const QString& text, qsizetype& pos, int width) {
    while (pos < text.size() && isCSpace(text[pos]))
        ++pos;
    const qsizetype start = pos;
    // pos is left just behind the last character taken, so what the width cuts off goes to the
    // next field: "June 7 2026" gives Jun, e and 7.
    while (pos < text.size() && pos - start < width && !isCSpace(text[pos]))
        ++pos;
    if (pos == start)
        return std::nullopt;
    return text.mid(start, pos - start);
}

} // namespace

std::optional<BuildDate> splitBuildDate(const QString& text) {
    qsizetype pos = 0;
    const auto month = scanField(text, pos, 3);
    if (!month)
        return std::nullopt;
    const auto day = scanField(text, pos, 2);
    if (!day)
        return std::nullopt;
    const auto year = scanField(text, pos, 4);
    if (!year)
        return std::nullopt;
    return BuildDate{*month, *day, *year};
}

QString monthNumber(const QString& month3) {
    const int index = monthIndex(month3).value_or(0);
    return QStringLiteral("%1").arg(index + 1, 2, 10, QChar(u'0'));
}

QString versionText(const QString& fileVersion, const QString& buildDate, int language) {
    if (fileVersion.isEmpty())
        return {};
    const auto date = splitBuildDate(buildDate);
    if (!date)
        return fileVersion;
    const QString month = monthNumber(date->month3);
    if (language == 0)
        return fileVersion + QStringLiteral(" от ") + date->day + u'.' + month + u'.' + date->year;
    return fileVersion + QStringLiteral(" from ") + date->year + u'/' + month + u'/' + date->day;
}

std::optional<QString> aboutDatePart(const QString& buildDate, int language) {
    const auto date = splitBuildDate(buildDate);
    if (!date)
        return std::nullopt;
    if (language == 0) {
        // The fallback to 0 also keeps the subscript inside MonthsRuGenitive.
        const int index = monthIndex(date->month3).value_or(0);
        return QStringLiteral(" от ") + date->day + QString::fromUtf16(MonthsRuGenitive[index]) +
               date->year + QStringLiteral(" г.");
    }
    return QStringLiteral(", ") + date->year + u'/' + date->month3 + u'/' + date->day;
}

QString buildDateText() {
    // The date is fixed when this source is compiled, so a build that does not recompile it keeps
    // the older date.
    return QString::fromLatin1(__DATE__);
}

} // namespace VersionInfo
