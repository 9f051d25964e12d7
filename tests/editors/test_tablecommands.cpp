// `vrk12-tool names` and `coefku` against the instrument simulator: files written, tables
// written and read back, and what a user sees when something goes wrong.

#include "platform/cp1251.h"
#include "support/toolrun.h"
#include "usb/tablefiles.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

using namespace Qt::StringLiterals;

namespace {

// GoogleTest builds a new fixture for each TEST_F, so a test starts with an empty folder and a
// simulator that holds no tables yet. Within one test, tables pass from one tool run to the next
// through the simulator's data folder, which is why a write can be followed by a separate read.
class TableCommands : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    // The simulator keeps what is written in a folder of this test's own.
    std::vector<std::pair<QString, QString>> env(const QString& fault = {}) const {
        // The "sim" folder named here is the one kept() looks in, so the two have to change
        // together. An empty fault leaves the simulator to answer normally.
        return {{"VRK12_LIBUSB", VRK12_SIM_LIBRARY},
                {"VRK12_SIM_DATA", path("sim")},
                {"VRK12_SIM_FAULT", fault}};
    }
    ToolRun run(const QStringList& args, const QString& fault = {}) const {
        return runTool(args, env(fault));
    }
    // A file that can't be opened gives the same empty array as an empty file. Tests use this to
    // show that no table was written, so a check that a table does exist needs a size or content
    // comparison.
    static QByteArray readAll(const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static bool write(const QString& file, const QByteArray& bytes) {
        return TableFiles::writeFileAtomically(file, bytes);
    }
    // The table the simulator keeps after a write (its data file).
    QByteArray kept(const char* name) const {
        return readAll(dir.filePath("sim/"_L1 + QLatin1String(name)));
    }

    // Expected texts are put together with the separator the tool itself uses, so the comparisons
    // hold whether the locale writes 0.800 or 0,800.
    QString sep() const { return QString(toolDecimalSeparator()); }
};

} // namespace

TEST_F(TableCommands, NamesWrittenThenReadGiveTheSameFile) {
    uint8_t soils[NameTableSize], objects[NameTableSize];
    TableFiles::namesToTable(TableFiles::defaultSoilNames(), soils);
    TableFiles::namesToTable(TableFiles::defaultObjectNames(), objects);
    // 19 characters and the blank put back in front fill an entry exactly.
    std::memcpy(soils + 9 * NameEntrySize, "Nineteen characters", 19);
    // The name copied in above starts at the first byte of its entry, without the leading blank.
    // The file made here is therefore the reference for the round trip, not the soils array, which
    // differs from what the instrument will hold.
    const QByteArray file = TableFiles::namesFileBytes(soils, objects);
    ASSERT_TRUE(write(path("in.NamesVrk"), file));

    const ToolRun w = run({"names", "write", path("in.NamesVrk"), "--lang", "en"});
    ASSERT_EQ(w.exitCode, 0) << w.err.toStdString();
    EXPECT_TRUE(w.out.contains(u"The names of the soils are saved in the device"_s));
    EXPECT_TRUE(w.out.contains(u"The names of the objects are saved in the device"_s));

    const ToolRun r = run({"names", "read", "-o", path("out.NamesVrk")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(readAll(path("out.NamesVrk")), file);

    // The instrument holds the entries as loaded: each with the blank put back in front.
    uint8_t expected[NameTableSize];
    IniFile ini;
    ini.loadFromBytes(file);
    uint8_t expectedObjects[NameTableSize];
    // The expected tables come from loading the file again, because loading is what puts the
    // blanks in front. Comparing with soils and objects directly would fail for the entry without
    // one.
    TableFiles::namesFromFile(ini, expected, expectedObjects);
    EXPECT_EQ(kept("soils.bin"),
              QByteArray(reinterpret_cast<const char*>(expected), NameTableSize));
    EXPECT_EQ(kept("objects.bin"),
              QByteArray(reinterpret_cast<const char*>(expectedObjects), NameTableSize));
    // Entries alternate Russian and English, so entry 9 counted from zero is name 4, language 1 (4
    // * 2 + 1). All 19 characters must survive beside the blank, with nothing cut off at the end.
    EXPECT_EQ(TableFiles::namesFromTable(expected)[4][1], u" Nineteen characters"_s);
}

TEST_F(TableCommands, CoefficientsWrittenThenReadGiveTheSameFile) {
    TableFiles::KuTexts texts = TableFiles::defaultKuTexts(sep());
    // The texts keep the tool's own form, one digit before the separator and four after it, so
    // that the file read back can match byte for byte. They stand for 12.346 and -0.035.
    texts[0] = {"1"_L1 + sep() + "2346e+01"_L1, "-3"_L1 + sep() + "5000e-02"_L1};
    texts[9][1] = "7"_L1 + sep() + "0000e+05"_L1;
    ASSERT_TRUE(write(path("in.CoefKuVrk"), TableFiles::kuFileBytes(texts)));

    // These sets give Ku far outside 0.80..1.10: written only with --yes.
    const ToolRun w = run({"coefku", "write", path("in.CoefKuVrk"), "--lang", "ru", "--yes"});
    ASSERT_EQ(w.exitCode, 0) << w.err.toStdString();
    EXPECT_TRUE(w.out.contains(u"Коэффициенты вычисления Kу записаны в прибор"_s));
    // The range follows from A0 + A1 * Evd: 12.346 - 0.035 * 200 = 5.346 and 12.346 - 0.035 * 20 =
    // 11.646. With a negative A1 the lowest Ku lies at the highest Evd. The text ends in "; "
    // because set 10 is out of range too and is listed after this one.
    EXPECT_TRUE(w.err.startsWith(u"vrk12-tool: warning: Ku outside 0"_s + sep() + u"800 ... 1"_s +
                                 sep() + u"100: CoefKu_01: Kу 5"_s + sep() + u"346 ... 11"_s +
                                 sep() + u"646 при Evd 20-200 МПа; "_s))
        << w.err.toStdString();

    const ToolRun r = run({"coefku", "read", "-o", path("out.CoefKuVrk")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(readAll(path("out.CoefKuVrk")), readAll(path("in.CoefKuVrk")));

    // Byte for byte in the instrument: the floats of the texts, A2 zero.
    const QByteArray table = kept("ku.bin");
    // The copy below takes sizeof ku bytes whatever the array holds, so a missing or short table
    // has to end the test here.
    ASSERT_EQ(table.size(), KuTableBytes);
    KuEntry ku[10];
    std::memcpy(ku, table.constData(), sizeof ku);
    EXPECT_EQ(ku[0].A0, 12.346f);
    EXPECT_EQ(ku[0].A1, -0.035f);
    EXPECT_EQ(ku[9].A1, 700000.0f);
    for (const KuEntry& e : ku)
        EXPECT_EQ(e.A2, 0.0f);
}

// A file with a value that is not a number is refused whole: its keys named, the instrument
// not even opened. A point and a comma are both decimal separators in every locale.
TEST_F(TableCommands, AFileWithAValueThatIsNotANumberWritesNothing) {
    // The instrument holds sets whose texts stand for them exactly.
    KuEntry plain[10];
    // Ku runs from 0.902 at 20 MPa to 0.920 at 200 MPa, inside the limits, so the write below
    // succeeds without --yes.
    for (KuEntry& e : plain)
        e = {0.9f, 1e-4f, 0};
    ASSERT_TRUE(write(path("plain.CoefKuVrk"),
                      TableFiles::kuFileBytes(TableFiles::kuToTexts(plain, sep()))));
    ASSERT_EQ(run({"coefku", "write", path("plain.CoefKuVrk")}).exitCode, 0);
    // Reading the sets back gives texts in the form the tool writes. They are the base for both
    // files below, so that only the values changed on purpose differ from what the instrument
    // holds.
    ASSERT_EQ(run({"coefku", "read", "-o", path("before.CoefKuVrk")}).exitCode, 0);
    IniFile before;
    before.loadFromBytes(readAll(path("before.CoefKuVrk")));
    const TableFiles::KuTexts original = TableFiles::kuFromFile(before);
    const QByteArray kept0 = kept("ku.bin");

    TableFiles::KuTexts texts = original;
    // Indexes count from zero and keys from one: texts[2][0] is CoefKu_03_A0 and texts[9][0] is
    // CoefKu_10_A0. The three cases are a number with a trailing letter, a word that some number
    // parsers accept, and an empty value.
    texts[2][0] = u"5,0000e+00x"_s;
    texts[3][1] = u"NAN"_s;
    texts[9][0] = QString();
    ASSERT_TRUE(write(path("bad.CoefKuVrk"), TableFiles::kuFileBytes(texts)));
    // --yes is given to show that it lets through an implausible Ku but not a text that is no
    // number.
    const ToolRun w = run({"coefku", "write", path("bad.CoefKuVrk"), "--yes"});
    EXPECT_EQ(w.exitCode, 1);
    EXPECT_EQ(w.err, "vrk12-tool: "_L1 + path("bad.CoefKuVrk") +
                         ": not a number: CoefKu_03_A0 \"5,0000e+00x\", CoefKu_04_A1 \"NAN\", "
                         "CoefKu_10_A0 (missing or empty); nothing written\n"_L1);
    EXPECT_TRUE(w.out.isEmpty()) << w.out.toStdString();
    EXPECT_EQ(kept("ku.bin"), kept0);

    // Point and comma mixed: the other locale's file writes as it reads.
    texts = original;
    // The new set gives Ku 0.852 to 0.870, within the limits, so neither --yes nor a warning comes
    // into it and the error output must stay empty.
    texts[0][0] = u"8,5000e-01"_s;
    texts[0][1] = u"1.0000e-04"_s;
    ASSERT_TRUE(write(path("mixed.CoefKuVrk"), TableFiles::kuFileBytes(texts)));
    const ToolRun m = run({"coefku", "write", path("mixed.CoefKuVrk"), "--lang", "en"});
    ASSERT_EQ(m.exitCode, 0) << m.err.toStdString();
    EXPECT_TRUE(m.err.isEmpty()) << m.err.toStdString();
    // The one entry that changes is listed, with its Ku.
    EXPECT_TRUE(m.out.startsWith(u"CoefKu_01: A0 "_s)) << m.out.toStdString();
    // The new value is shown with the tool's separator, not with the comma it has in the file.
    EXPECT_TRUE(m.out.contains(u" -> 8"_s + sep() + u"5000e-01; A1 "_s)) << m.out.toStdString();
    EXPECT_TRUE(m.out.contains(u"Ku at Evd 20/50/100/200 MPa: "_s)) << m.out.toStdString();
    EXPECT_FALSE(m.out.contains(u"CoefKu_02"_s)) << m.out.toStdString();
    KuEntry ku[10], was[10];
    ASSERT_EQ(kept("ku.bin").size(), KuTableBytes);
    std::memcpy(ku, kept("ku.bin").constData(), sizeof ku);
    std::memcpy(was, kept0.constData(), sizeof was);
    EXPECT_EQ(ku[0].A0, 0.85f);
    EXPECT_EQ(ku[0].A1, 1e-4f);
    EXPECT_EQ(ku[0].A2, 0.0f);
    // The nine other sets went through text and back, and must still have the same bits as before
    // the write.
    for (int n = 1; n < 10; ++n)
        EXPECT_EQ(std::memcmp(&ku[n], &was[n], sizeof(KuEntry)), 0) << n;
}

// A set whose Ku leaves 0.80..1.10 somewhere over Evd 20..200 MPa is written only with --yes;
// without it nothing is written.
TEST_F(TableCommands, AnImplausibleSetNeedsYes) {
    TableFiles::KuTexts texts;
    KuEntry table[10];
    for (int n = 0; n < 10; ++n)
        table[n] = {0.9f, 1e-4f, 0};
    // Fine at 20, 50 and 100 MPa, above 1.10 near 200 MPa only.
    table[4] = {0.9f, 0.0011f, 0};
    // Set 5 reaches 0.9 + 0.0011 * 200 = 1.120 but is only 1.010 at 100 MPa; it passes 1.10 near
    // 182 MPa. A check that stopped at 100 MPa would miss it.
    texts = TableFiles::kuToTexts(table, sep());
    ASSERT_TRUE(write(path("high.CoefKuVrk"), TableFiles::kuFileBytes(texts)));

    const ToolRun no = run({"coefku", "write", path("high.CoefKuVrk"), "--lang", "en"});
    EXPECT_EQ(no.exitCode, 1);
    // The whole message is compared, so it also shows that the nine plausible sets, at 0.902 to
    // 0.920, are not named.
    EXPECT_EQ(no.err, u"vrk12-tool: Ku outside 0"_s + sep() + u"800 ... 1"_s + sep() +
                          u"100: CoefKu_05: Ku 0"_s + sep() + u"922 ... 1"_s + sep() +
                          u"120 at Evd 20-200 MPa; nothing written (--yes writes it all the "
                          u"same)\n"_s);
    // The refused write was the first command of this test, so there is no earlier table that
    // could be mistaken for its result.
    EXPECT_TRUE(kept("ku.bin").isEmpty()) << "nothing was written";

    const ToolRun yes = run({"coefku", "write", path("high.CoefKuVrk"), "--lang", "en", "--yes"});
    ASSERT_EQ(yes.exitCode, 0) << yes.err.toStdString();
    EXPECT_TRUE(yes.err.contains(u"warning: Ku outside"_s)) << yes.err.toStdString();
    EXPECT_EQ(kept("ku.bin"), QByteArray(reinterpret_cast<const char*>(table), KuTableBytes));

    // Written once, the same file changes nothing and asks for nothing.
    const ToolRun again = run({"coefku", "write", path("high.CoefKuVrk"), "--lang", "en"});
    EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
    // Exact equality matters here: a list of changed sets in front of this line would mean the
    // tool saw a difference between the file and the instrument.
    EXPECT_EQ(again.out, u"The coefficients of calculating Ku are saved in the device\n"_s);
}

TEST_F(TableCommands, FailuresSayWhyAndExitWithOne) {
    // Both files have a section but no usable value, and are reported as damaged. This differs
    // from a coefficient file with a few bad values, where the keys are named.
    ASSERT_TRUE(write(path("empty.NamesVrk"), "[Name01]\r\nSoilRus=\r\n"));
    ASSERT_TRUE(write(path("empty.CoefKuVrk"), "[CoefKu]\r\n"));
    ASSERT_TRUE(write(path("old.NamesVrk"), "old"));
    // The message is only a part of the expected error output, and an empty fault means that the
    // failure comes from the file argument alone.
    struct Case {
        QStringList args;
        const char* fault;
        QString message;
    } cases[] = {
        {{"coefku", "read", "-o", path("old.NamesVrk"), "--lang", "en"},
         "refuse:1",
         u"The reading of coefficients is not supported by the device"_s},
        {{"coefku", "read", "-o", path("old.NamesVrk"), "--lang", "ru"},
         "refuse:1",
         u"Чтение коэффициентов не поддерживается прибором"_s},
        {{"names", "read", "-o", path("old.NamesVrk"), "--lang", "en"},
         "refuse:2",
         u"Reading the names of objects: Link Error. Reading the names of objects. Invalid command parameter"_s},
        {{"names", "read", "-o", path("old.NamesVrk")}, "timeout:1:10", u"USB read: "_s},
        {{"names", "write", path("empty.NamesVrk"), "--lang", "en"},
         "",
         u"File is not readable or damaged: "_s + path("empty.NamesVrk")},
        {{"coefku", "write", path("empty.CoefKuVrk"), "--lang", "en"},
         "",
         u"File is not readable or damaged: "_s + path("empty.CoefKuVrk")},
        {{"names", "write", path("missing.NamesVrk")}, "", u"no such file"_s},
        {{"names", "write", dir.path()}, "", u"no such file"_s},
        {{"coefku", "write", path("empty.NamesVrk"), "--lang", "en"},
         "",
         u"File is not readable or damaged"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString() + " " + c.fault);
        const ToolRun r = run(c.args, QString::fromLatin1(c.fault));
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
        // A second line would mean that the failure was reported twice or that the usage text was
        // added, which belongs to exit code 2.
        EXPECT_EQ(r.err.count(u'\n'), 1) << "one line";
    }
    // A read that failed left the old file alone.
    EXPECT_EQ(readAll(path("old.NamesVrk")), QByteArray("old"));
}

TEST_F(TableCommands, WrongUseShowsTheUsage) {
    // None of the files named here exist. Exit code 2 instead of 1 therefore shows that the
    // arguments are judged before a file is looked for. --yes is refused everywhere but in coefku
    // write.
    const QStringList wrong[] = {
        {"names"},
        {"names", "read"},
        {"names", "read", "-o"},
        {"names", "write"},
        {"names", "write", "a", "b"},
        {"coefku", "read", "x"},
        {"coefku", "write", "x", "-o", "y"},
        {"coefku", "delete", "x"},
        {"names", "read", "-o", "x", "--lang", "de"},
        {"names", "read", "-o", "x", "--fast"},
        {"names", "write", "x", "--yes"},
        {"coefku", "read", "-o", "x", "--yes"},
    };
    for (const QStringList& args : wrong) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        const ToolRun r = run(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.err.contains(u"usage: vrk12-tool "_s + args[0])) << r.err.toStdString();
    }
    // Help that was asked for is a success: it goes to the normal output with exit code 0, while
    // the same command without a subcommand would be wrong use.
    const ToolRun help = run({"coefku", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains(u"coefku write FILE.CoefKuVrk [--yes]"_s));
    EXPECT_TRUE(help.out.contains(u"  --yes"_s));
}
