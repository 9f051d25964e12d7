/*
 * Checks how a build date such as "Jun 17 2026" is cut into month, day and year, and how these are
 * put together for the version line and the about text in Russian and English. The tests run
 * tables of cases through static functions, so they share no state and can run in any order. Two
 * rules run through the tables: an unknown month counts as January wherever a number or a Russian
 * name is needed, and a date that cannot be cut into three fields is left out of the text.
 */
#include "platform/versioninfo.h"

#include <gtest/gtest.h>

#include <ostream>

// Readable failure messages for the Qt strings compared below.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

using namespace Qt::StringLiterals;

namespace {

// Language numbers as the functions take them: 0 gives the Russian texts, 1 the English ones.
constexpr int Ru = 0;
constexpr int En = 1;

// Blanks before a field are skipped, then the month takes at most three characters and the day at
// most two. In "June 17 2026" the month is "Jun", the day gets the remaining "e", and "17" becomes
// the year.
TEST(VersionInfo, SplitBuildDateLikeScanf) {
    struct Case {
        QString text;
        // False where fewer than three fields are found, as in "Jun 17"; the three texts are then
        // not compared.
        bool splits;
        QString month, day, year;
    };
    const Case cases[] = {
        {u"Jun 17 2026"_s, true, u"Jun"_s, u"17"_s, u"2026"_s},
        {u"Jan  7 2026"_s, true, u"Jan"_s, u"7"_s, u"2026"_s},
        {u" Jan  7 2026\n"_s, true, u"Jan"_s, u"7"_s, u"2026"_s},
        {u"June 17 2026"_s, true, u"Jun"_s, u"e"_s, u"17"_s}, // widths, not words
        {u"garbage"_s, true, u"gar"_s, u"ba"_s, u"ge"_s},     // as sscanf splits it
        {u"Jun 17"_s, false, {}, {}, {}},
        {u"Jun"_s, false, {}, {}, {}},
        {u""_s, false, {}, {}, {}},
        {u"   \t "_s, false, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto date = VersionInfo::splitBuildDate(c.text);
        // Must be fatal on a mismatch: after it, a date is present exactly when the case expects
        // one.
        ASSERT_EQ(date.has_value(), c.splits);
        if (date) {
            EXPECT_EQ(date->month3, c.month);
            EXPECT_EQ(date->day, c.day);
            EXPECT_EQ(date->year, c.year);
        }
    }
}

TEST(VersionInfo, MonthNumbers) {
    const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(VersionInfo::monthNumber(QString::fromLatin1(months[i])),
                  QString::asprintf("%02d", i + 1));
    // The match is case-sensitive, and the fallback "01" cannot be told from a real January.
    EXPECT_EQ(VersionInfo::monthNumber(u"Foo"_s), u"01"_s);
    EXPECT_EQ(VersionInfo::monthNumber(u"jun"_s), u"01"_s);
    EXPECT_EQ(VersionInfo::monthNumber(QString()), u"01"_s);
}

TEST(VersionInfo, VersionText) {
    struct Case {
        QString version, date;
        int language;
        // The month is padded but the day stays as it was cut: "Jan  7 2026" gives 7.01.2026 or
        // 2026/01/7. An empty version gives an empty text even with a good date.
        QString expected;
    };
    const Case cases[] = {
        {u"2.3.2.515"_s, u"Jun 17 2026"_s, Ru, u"2.3.2.515 от 17.06.2026"_s},
        {u"2.3.2.515"_s, u"Jun 17 2026"_s, En, u"2.3.2.515 from 2026/06/17"_s},
        {u"1.0.0.1"_s, u"Jan  7 2026"_s, Ru, u"1.0.0.1 от 7.01.2026"_s},
        {u"1.0.0.1"_s, u"Jan  7 2026"_s, En, u"1.0.0.1 from 2026/01/7"_s},
        {u"1.0.0.1"_s, u"Dec 31 2025"_s, En, u"1.0.0.1 from 2025/12/31"_s},
        {u"1.0.0.1"_s, u"Foo 17 2026"_s, Ru, u"1.0.0.1 от 17.01.2026"_s},
        {u"1.0.0.1"_s, u"Foo 17 2026"_s, En, u"1.0.0.1 from 2026/01/17"_s},
        {u"1.0.0.1"_s, u"Jun 17"_s, Ru, u"1.0.0.1"_s},
        {u"1.0.0.1"_s, u""_s, En, u"1.0.0.1"_s},
        {u""_s, u"Jun 17 2026"_s, Ru, u""_s},
        {u""_s, u"Jun 17"_s, En, u""_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.version + u" | "_s + c.date).toStdString());
        EXPECT_EQ(VersionInfo::versionText(c.version, c.date, c.language), c.expected);
    }
}

TEST(VersionInfo, AboutDatePart) {
    struct Case {
        QString date;
        int language;
        // nullopt means there is no date part at all, which the comparison keeps apart from an
        // empty text.
        std::optional<QString> expected;
    };
    // English copies the month letters as they stand, so "Foo" survives; Russian needs a name from
    // its list and falls back to January.
    const Case cases[] = {
        {u"Jun 17 2026"_s, Ru, u" от 17 июня 2026 г."_s},
        {u"Jun 17 2026"_s, En, u", 2026/Jun/17"_s},
        {u"Jan  7 2026"_s, Ru, u" от 7 января 2026 г."_s},
        {u"Jan  7 2026"_s, En, u", 2026/Jan/7"_s},
        {u"May  1 2027"_s, Ru, u" от 1 мая 2027 г."_s},
        {u"Dec 31 2025"_s, Ru, u" от 31 декабря 2025 г."_s},
        {u"Foo 17 2026"_s, Ru, u" от 17 января 2026 г."_s},
        {u"Foo 17 2026"_s, En, u", 2026/Foo/17"_s},
        {u"Jun 17"_s, Ru, std::nullopt},
        {u""_s, En, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date.toStdString());
        EXPECT_EQ(VersionInfo::aboutDatePart(c.date, c.language), c.expected);
    }
    // Russian dates take the month in the genitive. The order matches months below, since one
    // index picks from both.
    const QString genitive[] = {u"января"_s,   u"февраля"_s, u"марта"_s,  u"апреля"_s,
                                u"мая"_s,      u"июня"_s,    u"июля"_s,   u"августа"_s,
                                u"сентября"_s, u"октября"_s, u"ноября"_s, u"декабря"_s};
    const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(VersionInfo::aboutDatePart(QString::fromLatin1(months[i]) + u" 2 2026"_s, Ru),
                  u" от 2 "_s + genitive[i] + u" 2026 г."_s);
}

TEST(VersionInfo, ThisBuildsDateSplits) {
    const QString date = VersionInfo::buildDateText();
    // Three letters, two places for the day, four for the year and two blanks make 11, so a day
    // below 10 has to be padded.
    EXPECT_EQ(date.size(), 11);
    const auto split = VersionInfo::splitBuildDate(date);
    ASSERT_TRUE(split.has_value());
    // The date changes with the build, so the test asks only that something was added to the
    // version.
    EXPECT_NE(VersionInfo::versionText(u"1.0.0.1"_s, date, En), u"1.0.0.1"_s);
}

} // namespace
