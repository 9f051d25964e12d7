#include "i18n/messages.h"

#include <gtest/gtest.h>

#include <climits>
#include <utility>

namespace {

// Every test that touches the global flag leaves it Russian, as the program starts.
class LanguageFlagTest : public ::testing::Test {
protected:
    void TearDown() override { LanguageFlag = LangRussian; }
};

bool HasCyrillic(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() >= 0x0400 && c.unicode() <= 0x04FF) {
            return true;
        }
    }
    return false;
}

struct Pair {
    int entry;
    const char16_t* russian;
    const char16_t* english;
};

// Entries whose texts are easy to get subtly wrong: look-alike letters, trailing blanks,
// the same text under two numbers, and the ends of the numbered blocks, where a missing or
// doubled entry shows as a shift.
const Pair kSpotChecks[] = {
    {0, u"ВРК-1.2. Динамический плотномер грунта", u"VRK-1.2. Drop weight tester"},
    {16, u"Чтение образа экрана", u"Screenshot"},
    {164, u"Экран прибора", u"Screenshot"},
    {25, u"Язык (Language)", u"Language (Язык)"},
    {62, u"Долгота", u"Longtitude"},
    {66, u"Коэф. уплотн. Kу", u"Compaction ratio Ku"},
    {72, u"Версия ", u"Version"},
    {81, u"Не могу создать временную папку", u"Can't create temporary folder "},
    {85, u"Удалить выбранные серии?", u"Delete the selected series?"},
    {92, u"Считан файл \"", u"File readed \""},
    {93, u"Сохранен файл \"", u"File saved \""},
    {96, u"Прибор подключен к USB-порту", u"The Instrument is connected to a USB port"},
    {105, u"Чтение названий грунтов", u"Reading soil names"},
    {186, u"Чтение названий грунтов", u"Reading soil names"},
    {106, u"Чтение названий объектов", u"Reading the names of objects"},
    {188, u"Чтение названий объектов", u"Reading the names of objects"},
    {134, u"Закрыть", u"Close"},
    {167, u"Закрыть", u"Close"},
    {150, u"Сформировать отчет по выделенному блоку? (\"Нет\" - по всему архиву)",
     u"Generate a report on the selected block? (\"No\" - for the entire archive)"},
    {180, u"Чтение строки скриншота", u"Reading the screenshot line"},
    {194, u"Ошибка структуры данных USB-команды", u"USB Command Data Structure error"},
    {198, u"Не удалось записать данные в прибор", u"Can't write data to instrument"},
    {199, u"ЮШ", u"S"},
    {202, u"ВД", u"E"},
};

TEST(Messages, SpotChecksInBothLanguages) {
    for (const Pair& p : kSpotChecks) {
        SCOPED_TRACE(p.entry);
        EXPECT_EQ(Msg(p.entry, LangRussian), QString::fromUtf16(p.russian));
        EXPECT_EQ(Msg(p.entry, LangEnglish), QString::fromUtf16(p.english));
    }
}

// Names reach the entry their text belongs to: the first and last names of the table and of
// the command-name block, and a name from the middle.
TEST(Messages, NamesAddressTheirEntries) {
    const struct {
        MsgId id;
        const char16_t* english;
    } cases[] = {
        {MsgId::ProgramName, u"VRK-1.2. Drop weight tester"},
        {MsgId::DeviceReadError, u"Error reading data from the device"},
        {MsgId::CommandNameFirst, u"Reading the screenshot line"},
        {MsgId::UsbWriteKu, u"Writing coefficients for calculating Ku"},
        {MsgId::HemisphereEast, u"E"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.id));
        EXPECT_EQ(Msg(c.id, LangEnglish), QString::fromUtf16(c.english));
        EXPECT_EQ(Msg(c.id, LangRussian), Msg(int(c.id), LangRussian));
    }
}

TEST(Messages, SameTextUnderTwoNumbersStaysTwoEntries) {
    // Same English, different Russian: merging them would lose the window caption.
    EXPECT_EQ(Msg(16, LangEnglish), Msg(164, LangEnglish));
    EXPECT_NE(Msg(16, LangRussian), Msg(164, LangRussian));
    // Same in both languages under two numbers: callers address either one.
    for (const auto& [a, b] : {std::pair{134, 167}, std::pair{105, 186}, std::pair{106, 188}}) {
        SCOPED_TRACE(a);
        EXPECT_EQ(Msg(a, LangRussian), Msg(b, LangRussian));
        EXPECT_EQ(Msg(a, LangEnglish), Msg(b, LangEnglish));
    }
}

// Catches swapped columns and a pasted text in the wrong language anywhere in the table.
// Only entry 25 names the other language in its English text.
TEST(Messages, EveryEntryHasBothTextsInTheirOwnScript) {
    for (int n = 0; n < MessageCount; ++n) {
        SCOPED_TRACE(n);
        const QString russian = Msg(n, LangRussian);
        const QString english = Msg(n, LangEnglish);
        EXPECT_FALSE(russian.isEmpty());
        EXPECT_FALSE(english.isEmpty());
        EXPECT_TRUE(HasCyrillic(russian));
        EXPECT_EQ(HasCyrillic(english), n == 25);
        // The coefficient is always written with a Latin K; a Cyrillic К looks the same
        // on screen but breaks searching and comparing.
        EXPECT_FALSE(russian.contains(u"Ку"));
    }
}

// These texts open a quotation the caller closes after the file or project name.
TEST(Messages, PrefixesThatOpenAQuoteDoSoInBothLanguages) {
    for (const int n : {74, 92, 93, 140, 141, 142, 143, 147, 149, 151, 175}) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(Msg(n, LangRussian).endsWith(u'"'));
        EXPECT_TRUE(Msg(n, LangEnglish).endsWith(u'"'));
    }
}

TEST_F(LanguageFlagTest, OutOfRangeGivesEmptyText) {
    for (const int language : {LangRussian, LangEnglish}) {
        LanguageFlag = language;
        for (const int n : {-1, MessageCount, INT_MIN, INT_MAX}) {
            SCOPED_TRACE(n);
            EXPECT_TRUE(Msg(n, language).isEmpty());
            EXPECT_TRUE(Msg(n).isEmpty());
        }
    }
}

TEST(Messages, UnknownLanguageFallsBackToRussian) {
    for (const int language : {-1, 2, 100}) {
        SCOPED_TRACE(language);
        EXPECT_EQ(Msg(96, language), Msg(96, LangRussian));
    }
}

// A switch takes effect on the next look-up: nothing is cached in between.
TEST_F(LanguageFlagTest, LookupsFollowTheFlag) {
    LanguageFlag = LangRussian;
    EXPECT_EQ(Msg(96), QString::fromUtf16(u"Прибор подключен к USB-порту"));
    EXPECT_EQ(Tr(u"Да", u"Yes"), QString::fromUtf16(u"Да"));

    EXPECT_EQ(Msg(MsgId::InstrumentConnected), Msg(96));

    LanguageFlag = LangEnglish;
    EXPECT_EQ(Msg(96), QString::fromUtf16(u"The Instrument is connected to a USB port"));
    EXPECT_EQ(Msg(MsgId::InstrumentConnected), Msg(96));
    EXPECT_EQ(Tr(u"Да", u"Yes"), QString::fromUtf16(u"Yes"));

    LanguageFlag = LangRussian;
    EXPECT_EQ(Msg(25), QString::fromUtf16(u"Язык (Language)"));
}

} // namespace
