// The editors' core without widgets: name entries, coefficient texts, the key filters, the two
// files and the names the save dialog ends with.

#include "cp1251.h"
#include "tablefiles.h"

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

TEST_F(TableFilesTest, CoefficientsParseWithTheLocaleSeparatorOnly) {
    struct Case {
        const char* text;
        const char* separator;
        bool valid;
        float value;
    } cases[] = {
        {"1,2346e+01", ",", true, 12.346f},
        {"1.2346e+01", ".", true, 12.346f},
        {"1,2346e+01", ".", false, 0},
        {"1.2346e+01", ",", false, 0},
        {"-2E3", ",", true, -2000},
        {"+0,25e-01", ",", true, 0.025f},
        {" 5 ", ".", true, 5},
        {",5", ",", true, 0.5f},
        {"5,", ",", true, 5},
        {"", ".", false, 0},
        {"e5", ".", false, 0},
        {"1e", ".", false, 0},
        {"1,5,5", ",", false, 0},
        {"nan", ".", false, 0},
        {"inf", ".", false, 0},
        {"1e39", ".", false, 0},
        {"0x10", ".", false, 0},
        {"1 2", ".", false, 0},
        {"NAN", ".", false, 0},
        {"--1", ".", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto v =
            parseCoefficient(QString::fromLatin1(c.text), QString::fromLatin1(c.separator));
        ASSERT_EQ(v.has_value(), c.valid);
        if (c.valid) {
            EXPECT_FLOAT_EQ(*v, c.value);
        }
    }
}

TEST_F(TableFilesTest, TextsThatDoNotParseKeepTheirCoefficientAndA2BecomesZero) {
    KuEntry table[10];
    for (int n = 0; n < 10; ++n)
        table[n] = {float(n), float(n) + 0.5f, 7.0f};
    KuTexts texts = kuToTexts(table, u","_s);
    EXPECT_EQ(texts[3][1], u"3,5000e+00"_s);
    texts[1][0] = u"1.5e+00"_s; // a point under a comma locale
    texts[2][1] = QString();
    texts[4][0] = u"-4,25"_s;
    textsToKu(texts, table, u","_s);
    EXPECT_EQ(table[1].A0, 1.0f);
    EXPECT_EQ(table[2].A1, 2.5f);
    EXPECT_EQ(table[4].A0, -4.25f);
    for (const KuEntry& e : table)
        EXPECT_EQ(e.A2, 0.0f);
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
