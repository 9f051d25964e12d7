/*
 * Tests the ini reader and writer both in memory and on disk. Text is parsed into lines that keep
 * their order and form; reads look keys up without regard to case, and changes touch only the
 * lines concerned. With a file name set, a change is written out at once unless an UpdateBatch is
 * open, in which case the outermost batch writes when it ends. Other cases cover encoding
 * detection, quoting, number parsing, failed writes and damaged input.
 */
#include "platform/cp1251.h"
#include "platform/inifile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <ostream>

// Readable failure messages for the Qt strings compared below.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

using namespace Qt::StringLiterals;

namespace {

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return file.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Low byte first. A character outside the basic plane is two QChar units in the string and so
// comes out as its surrogate pair.
QByteArray utf16le(const QString& text, bool bom) {
    QByteArray out;
    if (bom)
        out.append("\xFF\xFE", 2);
    for (const QChar c : text) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

QByteArray utf16be(const QString& text) {
    // The length is given explicitly, so the bytes are taken as they stand and no terminator is
    // looked for.
    QByteArray out("\xFE\xFF", 2);
    for (const QChar c : text) {
        out.append(char(c.unicode() >> 8));
        out.append(char(c.unicode() & 0xFF));
    }
    return out;
}

// The object has no file name, so later changes to it stay in memory.
IniFile parsed(const QByteArray& bytes) {
    IniFile ini;
    ini.loadFromBytes(bytes);
    return ini;
}

class IniFileOnDisk : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const QString& name = QStringLiteral("test.ini")) const {
        return dir.filePath(name);
    }
    QTemporaryDir dir;
};

TEST(IniFile, SectionsAndKeysIgnoreCase) {
    // Cyrillic names are used beside Latin ones because folding case for ASCII alone would pass
    // half of this table.
    const IniFile ini = parsed(u"[Main]\r\nPort=7\r\n[Объект]\r\nИмя=Песок\r\n"_s.toUtf8());
    struct Case {
        QString section, key, expected;
    };
    const Case cases[] = {
        {u"Main"_s, u"Port"_s, u"7"_s},      {u"MAIN"_s, u"port"_s, u"7"_s},
        {u"main"_s, u"PORT"_s, u"7"_s},      {u"Объект"_s, u"Имя"_s, u"Песок"_s},
        {u"ОБЪЕКТ"_s, u"имя"_s, u"Песок"_s}, {u"объект"_s, u"ИМЯ"_s, u"Песок"_s},
        {u"Main"_s, u"Имя"_s, u"<none>"_s},  {u"Other"_s, u"Port"_s, u"<none>"_s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ini.readString(c.section, c.key, u"<none>"_s), c.expected)
            << c.section.toStdString() << "/" << c.key.toStdString();
    }
    EXPECT_TRUE(ini.sectionExists(u"ОБЪЕКТ"_s));
    EXPECT_TRUE(ini.valueExists(u"MAIN"_s, u"port"_s));
}

TEST(IniFile, DuplicatesReadFirstAndWriteFirst) {
    IniFile ini = parsed("[A]\nk=1\nk=2\n[B]\nx=0\n[a]\nK=3\nm=4\n");
    EXPECT_EQ(ini.readString("A", "k"), "1");
    EXPECT_EQ(ini.readString("A", "m"), "4"); // the second [a] is part of the same section
    // The keys of all parts of the section are merged, each name once and in its first spelling.
    EXPECT_EQ(ini.keys("a"), QStringList({"k", "m"}));
    EXPECT_EQ(ini.sections(), QStringList({"A", "B"}));

    // Only the first k changes, and its key keeps its own spelling; the later duplicates keep
    // their values.
    ini.writeString("a", "K", "9");
    // A new key goes to the end of the first [A], not to the second part of the section further
    // down.
    ini.writeString("A", "new", "n");
    EXPECT_EQ(ini.toBytes(), "[A]\r\nk=9\r\nk=2\r\nnew=n\r\n[B]\r\nx=0\r\n[a]\r\nK=3\r\nm=4\r\n");

    // Removes all three of k=9, k=2 and K=3. Removing only the first would let the next read
    // return 2.
    ini.deleteKey("A", "k");
    EXPECT_FALSE(ini.valueExists("A", "k")) << "a stale duplicate must not come to light";
    // Both parts of the section go, header lines included.
    ini.eraseSection("a");
    EXPECT_EQ(ini.toBytes(), "[B]\r\nx=0\r\n");
}

TEST_F(IniFileOnDisk, WritingAKeyKeepsEveryOtherLineByteForByte) {
    const QByteArray before = "; settings of the companion\r\n"
                              "stray=before any section\r\n"
                              "\r\n"
                              "[Window]\r\n"
                              "  Left = 10 \r\n"
                              "# old comment\r\n"
                              "this line means nothing\r\n"
                              "Top=\"20\"\r\n"
                              "\r\n"
                              "\r\n"
                              "[Paths]\n" // a lone LF line end, as an editor may leave it
                              "Last=C:\\data\r\n";
    writeFile(path(), before);
    IniFile ini(path());
    ASSERT_TRUE(ini.load());
    EXPECT_EQ(ini.readString("Window", "Left"), "10");
    EXPECT_EQ(ini.readString("Window", "Top"), "20");
    // Lines before the first header are kept but belong to no section, not even to one with an
    // empty name.
    EXPECT_FALSE(ini.valueExists("", "stray"));

    // The new key is placed after the last line with text in its section and before the blank
    // lines, so the gap ahead of [Paths] remains.
    ASSERT_TRUE(ini.writeString("Window", "Width", "640"));
    // A section that does not exist yet is added at the end of the file.
    ASSERT_TRUE(ini.writeString("Fonts", "Size", "9"));
    // Spaces, quotes, comments and the meaningless line come back as they were. The header of
    // [Paths] shows the exception: its lone LF is written as CR LF.
    const QByteArray after = "; settings of the companion\r\n"
                             "stray=before any section\r\n"
                             "\r\n"
                             "[Window]\r\n"
                             "  Left = 10 \r\n"
                             "# old comment\r\n"
                             "this line means nothing\r\n"
                             "Top=\"20\"\r\n"
                             "Width=640\r\n"
                             "\r\n"
                             "\r\n"
                             "[Paths]\r\n"
                             "Last=C:\\data\r\n"
                             "[Fonts]\r\n"
                             "Size=9\r\n";
    EXPECT_EQ(readFile(path()), after);
}

TEST_F(IniFileOnDisk, Utf16WithBomRoundTrips) {
    // The encoding given here decides how the file is written.
    IniFile ini(path(), IniFile::Encoding::Utf16LE);
    ASSERT_TRUE(ini.writeString(u"Комментарии"_s, u"12"_s, u"Суглинок, слой 2 — «мокрый»"_s));

    const QByteArray bytes = readFile(path());
    ASSERT_GE(bytes.size(), 2);
    EXPECT_EQ(bytes.left(2), QByteArray("\xFF\xFE", 2));
    // One mark at the start, and the text after it in the same encoding.
    EXPECT_EQ(bytes, utf16le(u"[Комментарии]\r\n12=Суглинок, слой 2 — «мокрый»\r\n"_s, true));

    // No encoding is named this time, so reading has to go by the byte order mark.
    IniFile again(path());
    ASSERT_TRUE(again.load());
    EXPECT_EQ(again.readString(u"комментарии"_s, u"12"_s), u"Суглинок, слой 2 — «мокрый»"_s);
}

TEST(IniFile, ReadsEveryEncodingItMeets) {
    const QString text = u"[Comment]\r\n5=Проба №1\r\n"_s;
    // "н«Ё" in Windows-1251 is ED AB A8: the shape of a UTF-8 sequence, but one that would
    // encode a surrogate, so only a strict check sends it to the Windows code page.
    const QString lookalike = u"[Comment]\r\n5=н«Ё\r\n"_s;
    struct Case {
        const char* name;
        QByteArray bytes;
        QString expected;
    };
    // A mark decides first; without one, valid UTF-8 is read as such and the rest as Windows-1251.
    // In the last row ED AB A8 would be U+DAE8, inside the surrogate range, so it is not valid
    // UTF-8.
    const Case cases[] = {
        {"windows-1251", Cp1251::encode(text), u"Проба №1"_s},
        {"utf-8", text.toUtf8(), u"Проба №1"_s},
        {"utf-8 with bom", "\xEF\xBB\xBF" + text.toUtf8(), u"Проба №1"_s},
        {"utf-16le with bom", utf16le(text, true), u"Проба №1"_s},
        {"utf-16be with bom", utf16be(text), u"Проба №1"_s},
        {"windows-1251, lf only", Cp1251::encode(u"[Comment]\n5=Проба №1\n"_s), u"Проба №1"_s},
        {"windows-1251 like utf-8", Cp1251::encode(lookalike), u"н«Ё"_s},
    };
    for (const Case& c : cases) {
        const IniFile ini = parsed(c.bytes);
        EXPECT_EQ(ini.readString("comment", "5"), c.expected) << c.name;
        EXPECT_EQ(ini.keys("Comment"), QStringList{"5"}) << c.name;
    }
}

// Found by fuzzing: a UTF-16 byte order mark followed by another U+FEFF hid the first header,
// a write then added a second [Comment] section, and the written UTF-8 file began with the
// U+FEFF as a real mark, so the next read found the old section first: the new comment was lost.
TEST_F(IniFileOnDisk, ASecondByteOrderMarkDoesNotHideTheFirstSection) {
    // The file starts with FF FE twice: the first pair is the mark, the second is the character
    // U+FEFF in front of the header.
    const QByteArray bytes = QByteArray("\xFF\xFE", 2) +
                             utf16le(QString(QChar(0xFEFF)) + u"[Comment]\r\n1=old\r\n"_s, false);
    {
        // The inner block closes the file, so its bytes are on disk before IniFile loads it.
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    IniFile ini(path());
    ASSERT_TRUE(ini.load());
    EXPECT_EQ(ini.readString("Comment", "1"), u"old"_s);
    ASSERT_TRUE(ini.writeString("Comment", "1", u"new"_s));
    IniFile again(path());
    ASSERT_TRUE(again.load());
    // Reading the file anew is the real test: the value in memory would be right even if a second
    // section had been added.
    EXPECT_EQ(again.readString("Comment", "1"), u"new"_s);
    EXPECT_EQ(again.sections(), QStringList{"Comment"});
}

TEST(IniFile, Utf8IsWrittenWithoutBom) {
    IniFile ini;
    ini.writeString(u"Грунт"_s, "1", u"Щебень"_s);
    EXPECT_EQ(ini.toBytes(), u"[Грунт]\r\n1=Щебень\r\n"_s.toUtf8());
}

TEST_F(IniFileOnDisk, AnyValueWithoutLineBreaksReadsBackExactly) {
    // The last one: Windows-1251 has a no-break space (0xA0); it is part of the value, not
    // padding.
    const QString values[] = {
        "",           "plain",   "  two leading",
        "trailing  ", "\ttab\t", " ",
        "\"q\"",      "\"",      "\"\"",
        "\"open",     "close\"", " \"both\" ",
        "a=b=c",      "; semi",  "# hash",
        "[x]",        "1,5",     u"Глина «тяжёлая»"_s,
        "\"\"\"",     "x \" y",  u"\u00A0no-break blanks stay\u00A0"_s,
    };
    {
        IniFile ini(path());
        // Declared after `ini`, so it is destroyed first and writes all values in one go while the
        // object still exists.
        IniFile::UpdateBatch batch(ini);
        for (int i = 0; i < int(std::size(values)); ++i)
            ini.writeString("Values", QString::number(i), values[i]);
    }
    // The second pass loads what the first left, so the values have to survive several rounds of
    // loading and saving.
    for (const auto encoding : {IniFile::Encoding::Utf8, IniFile::Encoding::Utf16LE}) {
        IniFile ini(path(), encoding);
        ASSERT_TRUE(ini.load());
        ASSERT_TRUE(ini.save());
        IniFile again(path());
        ASSERT_TRUE(again.load());
        for (int i = 0; i < int(std::size(values)); ++i) {
            // The default tells a lost key from a stored empty value, which is the first entry of
            // the table.
            EXPECT_EQ(again.readString("Values", QString::number(i), "<none>"), values[i])
                << "value #" << i;
        }
    }
}

TEST(IniFile, LineBreaksInValuesCannotForgeLines) {
    IniFile ini;
    ini.writeString("A", "k", "one\r\n[B]\nx=1");
    // CR and LF each become one space, so the CR LF after "one" leaves two and the lone LF leaves
    // one.
    EXPECT_EQ(ini.readString("A", "k"), "one  [B] x=1");
    EXPECT_FALSE(ini.sectionExists("B"));
    // The whole value stays on a single line, so the file has no header for B.
    EXPECT_EQ(ini.toBytes(), "[A]\r\nk=one  [B] x=1\r\n");
}

TEST_F(IniFileOnDisk, FailedWriteReturnsFalseAndLeavesTheDiskAlone) {
    // Tests run as root, where permissions stop nothing; a directory in the way does.
    const QString blocked = path("blocked.ini");
    ASSERT_TRUE(QDir(dir.path()).mkdir("blocked.ini"));
    // Something inside keeps the directory from being replaced as an empty one.
    writeFile(blocked + "/inside.txt", "keep");

    IniFile ini(blocked);
    EXPECT_FALSE(ini.writeString("A", "k", "v"));
    EXPECT_TRUE(QFileInfo(blocked).isDir());
    EXPECT_EQ(readFile(blocked + "/inside.txt"), "keep");
    // A write through a temporary file has to remove that file again when the last step fails.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList()) << "temporary file left";

    // The change is still pending: once the obstacle is gone, the next write stores it.
    ASSERT_TRUE(QDir(blocked).removeRecursively());
    // The value equals the one already in memory. If that alone counted as no change, nothing
    // would be written and the failed write would be lost.
    EXPECT_TRUE(ini.writeString("A", "k", "v"));
    EXPECT_EQ(readFile(blocked), "[A]\r\nk=v\r\n");

    IniFile nowhere(dir.filePath("missing-folder/x.ini"));
    EXPECT_FALSE(nowhere.writeInteger("A", "n", 1));
    // A missing folder makes the write fail; it is not created on the way.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("missing-folder")));
}

TEST_F(IniFileOnDisk, LoadReportsOnlyUnreadableFiles) {
    IniFile ini(path());
    ini.loadFromBytes("[Old]\r\nk=1\r\n");
    EXPECT_TRUE(ini.load()) << "a missing file is an empty ini";
    // Loading replaces the content, so the old section goes even though there was no file to read.
    EXPECT_TRUE(ini.sections().isEmpty());

    ini.loadFromBytes("[Old]\r\nk=1\r\n");
    // A directory exists under that name but cannot be read as a file, which sets it apart from a
    // missing one.
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.ini"));
    ini.setFileName(path("folder.ini"));
    EXPECT_FALSE(ini.load());
    EXPECT_EQ(ini.readString("Old", "k"), "1") << "content must stay as it was";
}

TEST_F(IniFileOnDisk, DeleteAndEraseWriteOnlyWhenSomethingGoes) {
    IniFile ini(path());
    // True means that nothing failed, not that a key was there to delete.
    EXPECT_TRUE(ini.deleteKey("A", "k"));
    EXPECT_TRUE(ini.eraseSection("A"));
    EXPECT_FALSE(QFileInfo::exists(path())) << "nothing changed, nothing written";

    ASSERT_TRUE(ini.writeString("A", "k", "1"));
    ASSERT_TRUE(ini.writeString("A", "m", "2"));
    ASSERT_TRUE(ini.writeString("B", "n", "3"));
    // Deleting ignores case too, and each call writes the file at once because no batch is open.
    ASSERT_TRUE(ini.deleteKey("a", "K"));
    EXPECT_EQ(readFile(path()), "[A]\r\nm=2\r\n[B]\r\nn=3\r\n");
    ASSERT_TRUE(ini.eraseSection("b"));
    EXPECT_EQ(readFile(path()), "[A]\r\nm=2\r\n");
}

TEST_F(IniFileOnDisk, BatchWritesOnceWhenTheOutermostBatchEnds) {
    writeFile(path(), "[A]\r\nk=0\r\n");
    IniFile ini(path());
    ASSERT_TRUE(ini.load());
    {
        IniFile::UpdateBatch outer(ini);
        // Inside a batch true only says that the change was accepted; the file follows later.
        EXPECT_TRUE(ini.writeString("A", "k", "1"));
        {
            IniFile::UpdateBatch inner(ini);
            EXPECT_TRUE(ini.writeInteger("A", "n", 2));
            EXPECT_TRUE(ini.writeBool("B", "b", true));
        }
        EXPECT_EQ(readFile(path()), "[A]\r\nk=0\r\n") << "written before the outer batch ended";
        // n was added and is deleted within the same batch, so it never reaches the file.
        EXPECT_TRUE(ini.deleteKey("A", "n"));
        EXPECT_EQ(readFile(path()), "[A]\r\nk=0\r\n");
    }
    // The end of the outer batch wrote the final state once: k changed, b added and no trace of n.
    EXPECT_EQ(readFile(path()), "[A]\r\nk=1\r\n[B]\r\nb=1\r\n");

    const QString untouched = path("untouched.ini");
    IniFile quiet(untouched);
    {
        IniFile::UpdateBatch batch(quiet);
        // Nothing is there to delete, so the end of the batch has no change to write and no empty
        // file appears.
        quiet.deleteKey("A", "k");
    }
    EXPECT_FALSE(QFileInfo::exists(untouched));
}

TEST(IniFile, WithoutFileNameWritesSucceedInMemory) {
    IniFile ini;
    EXPECT_TRUE(ini.writeString("A", "k", "v"));
    EXPECT_TRUE(ini.save());
    // Without a name there is nothing to read, and the content must be kept. This differs from a
    // named file that is missing, where loading empties the object.
    EXPECT_TRUE(ini.load());
    EXPECT_EQ(ini.readString("A", "k"), "v");
}

TEST(IniFile, NumbersAndFlags) {
    struct Case {
        const char* value;
        int integer; // with default -7
        int flag;    // readBool with default false, then true: 0, 1, or -1 = the default
        double real; // with default -1.5
    };
    // Integers may be decimal or hexadecimal. Hexadecimal covers 32 bits and wraps, so 0xFFFFFFFF
    // is -1, while 0x100000000 and the decimal 2147483648 do not fit and give the default. Reals
    // take a point or a comma but not both, and no hexadecimal. A flag is a word such as yes or no
    // in any case, or an integer, where non-zero is true.
    const Case cases[] = {
        {"42", 42, 1, 42.0},
        {"  -13 ", -13, 1, -13.0},
        {"+8", 8, 1, 8.0},
        {"0", 0, 0, 0.0},
        {"1", 1, 1, 1.0},
        {"0x1F", 31, 1, -1.5},
        {"0XfF", 255, 1, -1.5},
        {"-0x10", -16, 1, -1.5},
        {"0xFFFFFFFF", -1, 1, -1.5},
        {"0x100000000", -7, -1, -1.5},
        {"2147483647", 2147483647, 1, 2147483647.0},
        {"-2147483648", -2147483647 - 1, 1, -2147483648.0},
        {"2147483648", -7, -1, 2147483648.0},
        {"12abc", -7, -1, -1.5},
        {"3.25", -7, -1, 3.25},
        {"3,25", -7, -1, 3.25},
        {"1.2,5", -7, -1, -1.5},
        {"nan", -7, -1, -1.5},
        {"", -7, -1, -1.5},
        {"0x", -7, -1, -1.5},
        {"-", -7, -1, -1.5},
        {"TRUE", -7, 1, -1.5},
        {"Yes", -7, 1, -1.5},
        {"false", -7, 0, -1.5},
        {"NO", -7, 0, -1.5},
        {"\"1\"", 1, 1, 1.0},
        {"\xEF\xBC\x91", -7, -1, -1.5}, // a full-width digit is not a number here
    };
    for (const Case& c : cases) {
        IniFile ini;
        // The value is placed in the file text as it is, so blanks and quotes pass through the
        // parser and not through the writer's quoting.
        ini.loadFromBytes(QByteArray("[N]\r\nv=") + c.value + "\r\n");
        SCOPED_TRACE(c.value);
        EXPECT_EQ(ini.readInteger("N", "v", -7), c.integer);
        // Both defaults are tried, because one alone could not tell a parsed value from a default
        // that happens to be equal.
        EXPECT_EQ(ini.readBool("N", "v", false), c.flag == -1 ? false : bool(c.flag));
        EXPECT_EQ(ini.readBool("N", "v", true), c.flag == -1 ? true : bool(c.flag));
        EXPECT_DOUBLE_EQ(ini.readFloat("N", "v", -1.5), c.real);
    }
    // A missing section and key give the default, just as an unreadable value does.
    const IniFile empty;
    EXPECT_EQ(empty.readInteger("N", "v", 5), 5);
    EXPECT_TRUE(empty.readBool("N", "v", true));
    EXPECT_DOUBLE_EQ(empty.readFloat("N", "v", 0.5), 0.5);
}

TEST(IniFile, WrittenNumbersAndFlagsReadBack) {
    IniFile ini;
    // The smallest int is written as a difference because 2147483648 does not fit an int literal.
    ini.writeInteger("N", "min", -2147483647 - 1);
    ini.writeBool("N", "on", true);
    ini.writeBool("N", "off", false);
    EXPECT_EQ(ini.readInteger("N", "min", 0), -2147483647 - 1);
    // Flags are stored as 1 and 0, not as words.
    EXPECT_EQ(ini.readString("N", "on"), "1");
    EXPECT_EQ(ini.readString("N", "off"), "0");
}

// Damaged files must parse without reading past the buffer; run under the sanitizers.
TEST(IniFile, AnyBytesParse) {
    const QByteArray seeds[] = {
        utf16le(u"[Комментарии]\r\n1=Песок\r\n"_s, true),
        utf16be(u"[A]\r\nk=v\r\n"_s),
        "\xEF\xBB\xBF[A]\r\nk=\xD0",
        "[\r\n]\r\n=\r\n[]\r\n=x\r\n[ ]x=y\r\n\"\r\n\r\r\r\n\n\n",
        Cp1251::encode(u"[Объект]\r\nимя=\"\"\r\n"_s),
    };
    for (const QByteArray& seed : seeds) {
        // Every prefix is tried, from empty to complete, so the input also ends inside a byte
        // order mark, a two-byte unit, a UTF-8 sequence and a header.
        for (qsizetype n = 0; n <= seed.size(); ++n) {
            const IniFile ini = parsed(seed.left(n));
            const QStringList sections = ini.sections();
            for (const QString& s : sections) {
                for (const QString& k : ini.keys(s))
                    ini.readString(s, k);
            }
            // The result is not needed; writing out has to cope with whatever was parsed.
            ini.toBytes();
        }
    }
    // The fixed seed gives the same sequence on each run, so a failing round can be repeated.
    QRandomGenerator random(1251);
    for (int round = 0; round < 500; ++round) {
        // Lengths run from 0 to 63, and the bytes start uninitialised because the loop below fills
        // them all.
        QByteArray bytes(random.bounded(64), Qt::Uninitialized);
        // The literal holds 17 characters that matter to the parser, the last one the zero written
        // out in it, so indexes 0 to 16 do not reach the terminator.
        for (char& b : bytes)
            b = "[]=;#\r\n \"a\xFF\xFE\xEF\xBB\xBF\xD0\x00"[random.bounded(17)];
        IniFile ini = parsed(bytes);
        ini.writeString("a", "a", "x");
        const IniFile again = parsed(ini.toBytes());
        // The random bytes may already hold such a section or key; what counts is that the written
        // text reads back as the object in memory does.
        EXPECT_EQ(again.readString("a", "a"), ini.readString("a", "a"));
    }
}

} // namespace
