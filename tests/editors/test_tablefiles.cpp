// The editors' core without widgets: name entries, coefficient texts, the key filters, the two
// files and the names the save dialog ends with.

#include "i18n/messages.h"
#include "platform/cp1251.h"
#include "usb/tablefiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace TableFiles;
using namespace Qt::StringLiterals;

namespace {

class TableFilesTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    IniFile iniOf(const QByteArray& bytes) {
        IniFile ini;
        ini.loadFromBytes(bytes);
        return ini;
    }
    QByteArray readAll(const QString& file) {
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
};

void defaultTables(uint8_t* soils, uint8_t* objects) {
    namesToTable(defaultSoilNames(), soils);
    namesToTable(defaultObjectNames(), objects);
}

} // namespace

TEST_F(TableFilesTest, GridAndTableAgreeEntryForEntry) {
    NameTexts texts = defaultSoilNames();
    texts[2][1] = QString();
    uint8_t table[NameTableSize];
    std::memset(table, 0x55, sizeof table);
    namesToTable(texts, table);
    // Row 1's Russian name is entry 0, row 3's English name entry 5; the rest stays zero.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(table), 7), Cp1251::encode(u" Щебень"_s));
    EXPECT_EQ(table[7], 0);
    EXPECT_EQ(table[5 * NameEntrySize], 0);
    EXPECT_EQ(table[NameTableSize - 1], 0);
    EXPECT_EQ(namesFromTable(table), texts);
    EXPECT_TRUE(anyName(texts));
    EXPECT_FALSE(anyName(NameTexts{}));
}

TEST_F(TableFilesTest, AnEntryHoldsTwentyBytesAndItsZero) {
    struct Case {
        QString text;
        QByteArray entryText;
    } cases[] = {
        {u"Грунт"_s, Cp1251::encode(u"Грунт"_s)},
        {QString(25, u'Щ'), Cp1251::encode(QString(20, u'Щ'))},
        {u"12345678901234567890"_s, "12345678901234567890"},
        {u""_s, ""},
    };
    for (const Case& c : cases) {
        const QByteArray entry = nameEntry(c.text);
        ASSERT_EQ(entry.size(), NameEntrySize);
        EXPECT_EQ(entry.left(c.entryText.size()), c.entryText);
        EXPECT_EQ(entry.mid(c.entryText.size()), QByteArray(NameEntrySize - c.entryText.size(), 0));
    }
}

TEST_F(TableFilesTest, TheTwentyFirstCharacterIsRefusedButBackspaceAndTabPass) {
    const QString full(20, u'x');
    EXPECT_TRUE(nameKeyAccepted(QString(19, u'x'), u'y'));
    EXPECT_FALSE(nameKeyAccepted(full, u'y'));
    EXPECT_FALSE(nameKeyAccepted(full + u'x', u'я'));
    EXPECT_TRUE(nameKeyAccepted(full, u'\b'));
    EXPECT_TRUE(nameKeyAccepted(full, u'\t'));
}

// What an entry would not keep as shown: cut at 20 bytes, or a character outside
// Windows-1251 (one '?' for a character outside the basic plane).
TEST_F(TableFilesTest, NamesThatChangeOnWritingAreFound) {
    EXPECT_TRUE(hasWindows1251Form(u'Щ'));
    EXPECT_TRUE(hasWindows1251Form(u'№'));
    EXPECT_TRUE(hasWindows1251Form(u'€'));
    EXPECT_FALSE(hasWindows1251Form(u'é'));
    EXPECT_FALSE(hasWindows1251Form(QChar(0xFFFD))); // what byte 0x98 reads as
    EXPECT_EQ(charactersWithoutWindows1251Form(u"Zé😀rich é"_s), u"é😀"_s);
    EXPECT_TRUE(charactersWithoutWindows1251Form(u" Суглинок №2 €"_s).isEmpty());

    NameTexts texts = defaultSoilNames();
    texts[0][0] = u"Суглинок тяжелый пылеватый"_s; // 26 characters
    texts[2][1] = u"Café"_s;                       // replaced
    texts[3][0] = QString(20, u'Ж');               // just fits
    texts[4][1] = u"Zürich 😀 Zürich Zürich"_s;     // both
    const QList<NameChange> changes = nameChanges(texts);
    ASSERT_EQ(changes.size(), 3);
    EXPECT_EQ(changes[0].row, 0);
    EXPECT_EQ(changes[0].column, 0);
    EXPECT_EQ(changes[0].kept, u"Суглинок тяжелый пыл"_s);
    EXPECT_TRUE(changes[0].cut && !changes[0].replaced);
    EXPECT_EQ(changes[1].row, 2);
    EXPECT_EQ(changes[1].kept, u"Caf?"_s);
    EXPECT_TRUE(!changes[1].cut && changes[1].replaced);
    EXPECT_EQ(changes[2].kept, u"Z?rich ? Z?rich Z?ri"_s);
    EXPECT_TRUE(changes[2].cut && changes[2].replaced);
    // What is kept is what the table gets.
    uint8_t table[NameTableSize];
    namesToTable(texts, table);
    EXPECT_EQ(namesFromTable(table)[4][1], changes[2].kept);
    EXPECT_TRUE(nameChanges(defaultObjectNames()).isEmpty());
}

TEST_F(TableFilesTest, NamesFileSavedThenLoadedGivesTheSameTables) {
    uint8_t soils[NameTableSize], objects[NameTableSize];
    defaultTables(soils, objects);
    // A name that fills its entry, and one with blanks inside.
    std::memcpy(objects + 3 * NameEntrySize, "12345678901234567890", 20);
    const QByteArray bytes = namesFileBytes(soils, objects);
    // Windows-1251, as Windows machines keep it: "Щебень" is D9 E5 E1 E5 ED FC there.
    EXPECT_TRUE(bytes.contains("SoilRus=\xD9\xE5\xE1\xE5\xED\xFC\r\n"));
    EXPECT_TRUE(bytes.startsWith("[Name01]\r\n"));
    EXPECT_TRUE(bytes.contains("[Name05]\r\n"));

    ASSERT_TRUE(writeFileAtomically(path("a.namesvrk"), bytes));
    IniFile ini;
    ASSERT_TRUE(loadIni(path("a.namesvrk"), ini));
    ASSERT_TRUE(namesFileAccepted(ini));
    uint8_t soils2[NameTableSize], objects2[NameTableSize];
    namesFromFile(ini, soils2, objects2);
    EXPECT_EQ(std::memcmp(soils, soils2, NameTableSize), 0);
    // The full name came back with the blank in front, and so lost its last character.
    EXPECT_EQ(namesFromTable(objects2)[1][1], u" 1234567890123456789"_s);
    std::memcpy(objects + 3 * NameEntrySize, " 1234567890123456789", 20);
    EXPECT_EQ(std::memcmp(objects, objects2, NameTableSize), 0);
}

TEST_F(TableFilesTest, NamesFilesInEveryEncodingTheReaderKnows) {
    const QString text = u"[Name01]\r\nSoilRus=Торф\r\n"_s;
    QByteArray utf16("\xFF\xFE", 2);
    for (QChar c : text)
        utf16.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    for (const QByteArray& bytes : {Cp1251::encode(text), text.toUtf8(), utf16}) {
        const IniFile ini = iniOf(bytes);
        ASSERT_TRUE(namesFileAccepted(ini));
        uint8_t soils[NameTableSize], objects[NameTableSize];
        namesFromFile(ini, soils, objects);
        EXPECT_EQ(namesFromTable(soils)[0][0], u" Торф"_s);
    }
}

TEST_F(TableFilesTest, TheNamesFileCheck) {
    struct Case {
        const char* text;
        bool accepted;
    } cases[] = {
        {"[Name01]\nSoilRus=A\n", true},
        {"[Name05]\nObjectEng=x\n", true},
        {"[name03]\nobjectrus=x\n", true}, // ini names are not case-sensitive
        {"[Name01]\nSoilRus=\nSoilEng=\nObjectRus=  \nObjectEng=\n", false},
        {"[Name06]\nSoilRus=A\n", false},
        {"[Name01]\nOther=A\n", false},
        {"", false},
        {"\x89PNG\r\n\x1a\n\0\0\0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(namesFileAccepted(iniOf(QByteArray(c.text))), c.accepted);
    }
}

TEST_F(TableFilesTest, OnlyRowOneFilledLoadsEmptyEntriesElsewhere) {
    uint8_t soils[NameTableSize], objects[NameTableSize];
    namesFromFile(iniOf("[Name01]\r\nSoilEng=  Loam  \r\n"), soils, objects);
    const NameTexts s = namesFromTable(soils);
    EXPECT_EQ(s[0][1], u" Loam"_s);
    // Missing keys become a lone blank, as their empty value gets one too.
    EXPECT_EQ(s[0][0], u" "_s);
    EXPECT_EQ(namesFromTable(objects)[4][1], u" "_s);
}

TEST_F(TableFilesTest, ATwentyFiveCharacterNameIsCutToTwentyBytes) {
    uint8_t soils[NameTableSize], objects[NameTableSize];
    namesFromFile(iniOf(QByteArray("[Name02]\nObjectRus=") + QByteArray(25, 'W') + '\n'), soils,
                  objects);
    const uint8_t* entry = objects + 2 * NameEntrySize;
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(entry), NameEntrySize),
              QByteArray(" ") + QByteArray(19, 'W') + QByteArray(1, '\0'));
}

TEST_F(TableFilesTest, CoefficientsShowFourDecimalsAndASignedExponent) {
    struct Case {
        float value;
        const char* text; // with '.' for the separator
    } cases[] = {
        {12.3456f, "1.2346e+01"}, {0.0f, "0.0000e+00"},       {-0.0f, "0.0000e+00"},
        {1.0f, "1.0000e+00"},     {-0.00123f, "-1.2300e-03"}, {9.99996f, "1.0000e+01"},
        {1e-12f, "1.0000e-12"},   {3.0e38f, "3.0000e+38"},    {-250.5f, "-2.5050e+02"},
        {1.03125f, "1.0313e+00"}, // an exact tie rounds away from zero
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(formatCoefficient(c.value, u"."_s), QString::fromLatin1(c.text));
        QString comma = QString::fromLatin1(c.text);
        comma.replace(u'.', u',');
        EXPECT_EQ(formatCoefficient(c.value, u","_s), comma);
    }
    EXPECT_EQ(formatCoefficient(std::nanf(""), u"."_s), u"NAN"_s);
    EXPECT_EQ(formatCoefficient(-INFINITY, u"."_s), u"-INF"_s);
}

// A point and a comma are both decimal separators whatever the locale, so that a file written
// under another locale reads the same; the locale's own separator is taken as well.
TEST_F(TableFilesTest, CoefficientsParseWithAPointOrAComma) {
    struct Case {
        const char* text;
        const char* separator;
        bool valid;
        float value;
    } cases[] = {
        {"1,2346e+01", ",", true, 12.346f},
        {"1.2346e+01", ".", true, 12.346f},
        {"1,2346e+01", ".", true, 12.346f},
        {"1.2346e+01", ",", true, 12.346f},
        {"8,0000e-01", ".", true, 0.8f},
        {"1\xd9\xab"
         "5",
         "\xd9\xab", true, 1.5f}, // the Arabic separator of its locale
        {"1,5", "\xd9\xab", true, 1.5f},
        {"-2E3", ",", true, -2000},
        {"+0,25e-01", ",", true, 0.025f},
        {" 5 ", ".", true, 5},
        {",5", ",", true, 0.5f},
        {"5,", ",", true, 5},
        {"", ".", false, 0},
        {"e5", ".", false, 0},
        {"1e", ".", false, 0},
        {"1,5,5", ",", false, 0},
        {"1.5,5", ".", false, 0},
        {"1,5.5", ",", false, 0},
        {".", ",", false, 0},
        {"nan", ".", false, 0},
        {"inf", ".", false, 0},
        {"1e39", ".", false, 0},
        {"-1e39", ",", false, 0},
        {"0x10", ".", false, 0},
        {"1 2", ".", false, 0},
        {"NAN", ".", false, 0},
        {"-INF", ".", false, 0},
        {"--1", ".", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto v = parseCoefficient(QString::fromUtf8(c.text), QString::fromUtf8(c.separator));
        ASSERT_EQ(v.has_value(), c.valid);
        if (c.valid) {
            EXPECT_FLOAT_EQ(*v, c.value);
        }
    }
}

// The cells a write refuses: empty ones and those that are no number, named as the grid and
// the file name them.
TEST_F(TableFilesTest, CellsWithoutANumberAreNamed) {
    KuTexts texts = defaultKuTexts(u","_s);
    EXPECT_TRUE(kuCellsWithoutNumber(texts, u","_s).isEmpty());
    EXPECT_TRUE(kuCellsWithoutNumber(texts, u"."_s).isEmpty());
    texts[0][1] = QString();
    texts[2][0] = u"1,5,"_s;
    texts[9][1] = formatCoefficient(INFINITY, u","_s);
    const QList<KuCell> cells = kuCellsWithoutNumber(texts, u","_s);
    ASSERT_EQ(cells, (QList<KuCell>{{0, 1}, {2, 0}, {9, 1}}));
    EXPECT_EQ(kuCellName(cells[1]), u"3 A0"_s);
    EXPECT_EQ(kuCellKey(cells[2]), u"CoefKu_10_A1"_s);
}

// Ku is checked all over Evd 20..200 MPa, not only where it is shown: a parabola that peaks
// between 100 and 200 MPa is caught.
TEST_F(TableFilesTest, PlausibleKuStaysWithinItsRangeEverywhere) {
    const float k = 2.05e-5f; // Ku = 1.15 - k (Evd - 150)^2
    const KuEntry peak{1.15f - k * 22500.0f, 2.0f * k * 150.0f, -k};
    for (const int evd : {20, 50, 100, 200}) {
        SCOPED_TRACE(evd);
        const float ku = kuAt(peak, float(evd));
        EXPECT_TRUE(ku >= KuPlausibleLowest && ku <= KuPlausibleHighest) << ku;
    }
    struct Case {
        KuEntry entry;
        bool plausible;
        float lowest, highest;
    } cases[] = {
        {{1, 0, 0}, true, 1, 1},
        {{0.8f, 0, 0}, true, 0.8f, 0.8f},
        {{1.1f, 0, 0}, true, 1.1f, 1.1f},
        {{0.95f, 1e-4f, 0}, true, 0.952f, 0.97f},
        {{0.79f, 0, 0}, false, 0.79f, 0.79f},
        {{0.9f, 0.0011f, 0}, false, 0.922f, 1.12f}, // over the range only near 200 MPa
        {peak, false, 0.8035f, 1.15f},
        {{0, 0, 0}, false, 0, 0}, // no coefficients
        {{-5, 0, 0}, false, -5, -5},
        {{1e30f, 0, 0}, false, 1e30f, 1e30f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.highest);
        float lowest = 0, highest = 0;
        EXPECT_EQ(kuPlausible(c.entry, &lowest, &highest), c.plausible);
        EXPECT_NEAR(lowest, c.lowest, std::fabs(c.lowest) * 1e-3f + 1e-4f);
        EXPECT_NEAR(highest, c.highest, std::fabs(c.highest) * 1e-3f + 1e-4f);
    }
    // Ku that overflows the float or is not a number is never plausible.
    float lowest = 0, highest = 0;
    EXPECT_FALSE(kuPlausible({0, 3e38f, 0}, &lowest, &highest));
    EXPECT_FALSE(std::isfinite(highest));
    EXPECT_FALSE(kuPlausible({std::nanf(""), 0, 0}));
}

// The instrument's polynomial: A0 + A1 Evd + A2 Evd^2.
TEST_F(TableFilesTest, KuComesFromTheInstrumentsPolynomial) {
    EXPECT_FLOAT_EQ(kuAt({1, 0.5f, 0.25f}, 2), 3);
    EXPECT_FLOAT_EQ(kuAt({0.9f, 0.001f, 0}, 100), 1.0f);
}

// The entries a write changes, byte for byte, and how a change is told.
TEST_F(TableFilesTest, ChangedEntriesAreToldOldAndNew) {
    LanguageFlag = LangEnglish;
    KuEntry before[10], after[10];
    for (int n = 0; n < 10; ++n)
        before[n] = after[n] = {1, 0, 0};
    before[3].A2 = 5e-6f; // A2 goes to 0 with the write: a change too
    after[3].A2 = 0;
    after[7] = {0.9f, 0.001f, 0};
    const QList<KuChange> changes = kuChanges(before, after);
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(changes[0].row, 3);
    EXPECT_EQ(changes[1].row, 7);

    EXPECT_EQ(describeKuChange(changes[1], u","_s),
              u"A0 1,0000e+00 -> 9,0000e-01; A1 0,0000e+00 -> 1,0000e-03; Ku at Evd "
              u"20/50/100/200 MPa: 1,000/1,000/1,000/1,000 -> 0,920/0,950/1,000/1,100"_s);
    const QString a2 = describeKuChange(changes[0], u"."_s);
    EXPECT_TRUE(a2.contains(u"A2 5.0000e-06 -> 0.0000e+00"_s)) << a2.toStdString();
    EXPECT_TRUE(a2.contains(u"1.002/1.013/1.050/1.200 -> 1.000/1.000/1.000/1.000"_s))
        << a2.toStdString();
    EXPECT_EQ(describeKuRange({0.5f, 0.001f, 0}, u","_s),
              u"Ku 0,520 ... 0,700 at Evd 20-200 MPa"_s);
    LanguageFlag = LangRussian;
    EXPECT_TRUE(describeKuChange(changes[1], u","_s).contains(u"Kу при Evd 20/50/100/200 МПа"_s));
}

TEST_F(TableFilesTest, TextsThatDoNotParseKeepTheirCoefficientAndA2BecomesZero) {
    KuEntry table[10];
    for (int n = 0; n < 10; ++n)
        table[n] = {float(n), float(n) + 0.5f, 7.0f};
    KuTexts texts = kuToTexts(table, u","_s);
    EXPECT_EQ(texts[3][1], u"3,5000e+00"_s);
    texts[1][0] = u"1;5e+00"_s;
    texts[2][1] = QString();
    texts[4][0] = u"-4,25"_s;
    texts[5][1] = u"6.25"_s; // a point under a comma locale
    textsToKu(texts, table, u","_s);
    EXPECT_EQ(table[1].A0, 1.0f);
    EXPECT_EQ(table[5].A1, 6.25f);
    EXPECT_EQ(table[2].A1, 2.5f);
    EXPECT_EQ(table[4].A0, -4.25f);
    for (const KuEntry& e : table)
        EXPECT_EQ(e.A2, 0.0f);
}

// The grid shows four decimals; a text nobody changed writes the coefficient back as it was,
// not rounded to what is shown (with either separator), while a changed one is taken as typed.
TEST_F(TableFilesTest, UnchangedTextsKeepTheCoefficientUnrounded) {
    KuEntry table[10];
    for (int n = 0; n < 10; ++n)
        table[n] = {0.87654321f + float(n), 1.23456789e-4f, 0};
    const KuEntry original[10] = {table[0], table[1], table[2], table[3], table[4],
                                  table[5], table[6], table[7], table[8], table[9]};
    KuTexts texts = kuToTexts(table, u","_s);
    EXPECT_EQ(texts[0][0], u"8,7654e-01"_s);
    texts[1][0].replace(u',', u'.'); // the same value, the other separator
    texts[2][1] = u" 1,2346e-04 "_s; // blanks around: still as shown
    texts[3][0] = u"8,76540e-01"_s;  // another text of a near value: taken as typed
    textsToKu(texts, table, u","_s);
    EXPECT_EQ(std::memcmp(&table[0], &original[0], sizeof(KuEntry)), 0);
    EXPECT_EQ(table[1].A0, original[1].A0);
    EXPECT_EQ(table[2].A1, original[2].A1);
    EXPECT_EQ(table[3].A0, 0.87654f);
    EXPECT_NE(table[3].A0, original[3].A0);
    EXPECT_TRUE(kuChanges(original, table).size() == 1);
}

TEST_F(TableFilesTest, DefaultsAreZerosThatParse) {
    const KuTexts texts = defaultKuTexts(u","_s);
    KuEntry table[10];
    for (KuEntry& e : table)
        e = {1, 2, 3};
    textsToKu(texts, table, u","_s);
    EXPECT_EQ(texts[9][1], u"0,0000e+00"_s);
    for (const KuEntry& e : table) {
        EXPECT_EQ(e.A0, 0.0f);
        EXPECT_EQ(e.A1, 0.0f);
        EXPECT_EQ(e.A2, 0.0f);
    }
}

TEST_F(TableFilesTest, TheKuKeyFilter) {
    struct Case {
        char16_t key;
        const char16_t* becomes; // "S": the separator
    } cases[] = {
        {u',', u"S"},   {u'.', u"S"},   {u'ю', u"S"},   {u'7', u"7"},   {u'0', u"0"}, {u'+', u"+"},
        {u'-', u"-"},   {u'E', u"E"},   {u'e', u"E"},   {u'T', u"E"},   {u't', u"E"}, {u'Е', u"E"},
        {u'е', u"E"},   {u'У', u"E"},   {u'у', u"E"},   {u'x', u""},    {u'Ю', u""},  {u' ', u""},
        {u'\b', u"\b"}, {u'\t', u"\t"}, {u'\r', u"\r"}, {u'\n', u"\n"}, {u'б', u""},  {u'/', u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.key));
        QString expected = QString::fromUtf16(c.becomes);
        if (expected == u"S")
            expected = u"٫"_s; // any separator, here the Arabic one
        EXPECT_EQ(kuKeyText(QChar(c.key), u"٫"_s), expected);
    }
}

TEST_F(TableFilesTest, CoefficientFileKeysAndItsCheck) {
    KuTexts texts = defaultKuTexts(u","_s);
    texts[9][1] = u"-1,0000e-02"_s;
    const QByteArray bytes = kuFileBytes(texts);
    EXPECT_TRUE(bytes.startsWith("[CoefKu]\r\nCoefKu_01_A0=0,0000e+00\r\nCoefKu_01_A1="));
    EXPECT_TRUE(bytes.contains("CoefKu_10_A1=-1,0000e-02\r\n"));
    EXPECT_FALSE(bytes.contains("_A2"));
    ASSERT_TRUE(kuFileAccepted(iniOf(bytes)));
    EXPECT_EQ(kuFromFile(iniOf(bytes)), texts);

    // Only "_A2" of row 01: accepted, and every cell loads empty.
    const IniFile onlyA2 = iniOf("[CoefKu]\nCoefKu_01_A2=1.5\n");
    EXPECT_TRUE(kuFileAccepted(onlyA2));
    EXPECT_EQ(kuFromFile(onlyA2), KuTexts{});

    for (const char* refused : {"", "[CoefKu]\nCoefKu_11_A0=1\n", "[Other]\nCoefKu_01_A0=1\n",
                                "[CoefKu]\nCoefKu_01_A3=1\nCoefKu_02_A0=\n"}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(kuFileAccepted(iniOf(refused)));
    }
}

TEST_F(TableFilesTest, AFailedWriteLeavesTheOldFile) {
    const QString file = path("old.CoefKuVrk");
    ASSERT_TRUE(writeFileAtomically(file, "old"));
    QDir(dir.path()).mkdir("folder.CoefKuVrk");
    QString error;
    EXPECT_FALSE(writeFileAtomically(path("folder.CoefKuVrk"), "new", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(writeFileAtomically(path("missing/x.CoefKuVrk"), "new"));
    EXPECT_EQ(readAll(file), QByteArray("old"));
    IniFile ini;
    EXPECT_FALSE(loadIni(path("folder.CoefKuVrk"), ini, &error));
}

TEST_F(TableFilesTest, TheNamesTheSaveDialogEndsWith) {
    EXPECT_EQ(proposedFileName(QDateTime(QDate(2024, 3, 7), QTime(9, 5)), u".namesvrk"_s),
              u"240307.0905.namesvrk"_s);
    struct Case {
        const char* chosen;
        const char* again; // the dialog comes back with this name
        const char* final;
    } cases[] = {
        {"/d/p.vrk12", "/d/p.namesvrk", ""},
        {"/d/p.gndvrk", "/d/p.namesvrk", ""},
        {"/d/p.VRK12", "", "/d/p.VRK12.namesvrk"},
        {"/d/p.NamesVrk", "", "/d/p.NamesVrk"},
        {"/d/p.namesvrk", "", "/d/p.namesvrk"},
        {"/d/p.", "", "/d/p.namesvrk"},
        {"/d/p", "", "/d/p.namesvrk"},
        {"/d/p.txt", "", "/d/p.txt.namesvrk"},
        {"/d.x/p", "", "/d.x/p.namesvrk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        const QString chosen = QString::fromLatin1(c.chosen);
        EXPECT_EQ(renamedProjectChoice(chosen, u".namesvrk"_s), QString::fromLatin1(c.again));
        if (*c.final) {
            EXPECT_EQ(finalFileName(chosen, u".namesvrk"_s), QString::fromLatin1(c.final));
        }
    }
    EXPECT_EQ(renamedProjectChoice(u"/d/p.vrk12"_s, u".CoefKuVrk"_s), u"/d/p.CoefKuVrk"_s);
    EXPECT_EQ(finalFileName(u"/d/p.coefkuvrk"_s, u".CoefKuVrk"_s), u"/d/p.coefkuvrk"_s);
}
