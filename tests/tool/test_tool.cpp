// The command-line tool, run as a user runs it.

#include "model/projectfile.h"
#include "support/toolrun.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Keeps the suite's locale and the default time limit; a test that needs other variables calls
// runTool itself.
ToolRun tool(const QStringList& args) {
    return runTool(args);
}

// googletest makes a new fixture object for each test, so each one starts with an empty folder
// that is removed with its files afterwards.
class Tool : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const char* name) { return dir.filePath(name); }
};

} // namespace

TEST_F(Tool, SynthOfAFullArchiveChecksOk) {
    const QString file = path("a.vrk12");
    // 2047 is the largest count synth accepts; SynthRefusesImpossibleCounts tries 2048.
    ASSERT_EQ(tool({"synth", "-o", file, "--records", "2047"}).exitCode, 0);
    // The size is fixed per record: 2047 * 2484 = 5084748, and with 420 and 36 that makes 5085204
    // bytes.
    EXPECT_EQ(QFile(file).size(), 420 + 2047 * 2484 + 36);
    const ToolRun check = tool({"check", file});
    EXPECT_EQ(check.exitCode, 0);
    EXPECT_EQ(check.out, "ok\n");

    const QString withComments = path("c.vrk12");
    ASSERT_EQ(tool({"synth", "-o", withComments, "--records", "50", "--comments"}).exitCode, 0);
    // Comments must add to the bare size, which shows that the option stored something.
    EXPECT_GT(QFile(withComments).size(), 420 + 50 * 2484 + 36);
    EXPECT_EQ(tool({"check", withComments}).exitCode, 0);
    const ToolRun comments = tool({"comments", withComments});
    EXPECT_EQ(comments.exitCode, 0);
    EXPECT_FALSE(comments.out.isEmpty());
    // Equal counts fit lines that each hold one tab; a stray line break or tab inside a comment's
    // text would upset the balance.
    EXPECT_EQ(comments.out.count('\n'), comments.out.count('\t')) << "one line per comment";
}

TEST_F(Tool, SynthIsDeterministicForASeed) {
    ASSERT_EQ(tool({"synth", "-o", path("1"), "--records", "100", "--seed", "9"}).exitCode, 0);
    ASSERT_EQ(tool({"synth", "-o", path("2"), "--records", "100", "--seed", "9"}).exitCode, 0);
    // The other seed proves that the seed has an effect; without it, a tool that ignored the
    // option would pass.
    ASSERT_EQ(tool({"synth", "-o", path("3"), "--records", "100", "--seed", "10"}).exitCode, 0);
    QFile a(path("1")), b(path("2")), c(path("3"));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly) &&
                c.open(QIODevice::ReadOnly));
    const QByteArray first = a.readAll();
    EXPECT_EQ(first, b.readAll());
    EXPECT_NE(first, c.readAll());
}

TEST_F(Tool, TablesInBothLanguages) {
    const QString file = path("t.vrk12");
    ASSERT_EQ(tool({"synth", "-o", file, "--records", "40", "--seed", "3"}).exitCode, 0);

    const ToolRun info = tool({"info", file});
    EXPECT_EQ(info.exitCode, 0);
    EXPECT_TRUE(info.out.startsWith("records\t40\n")) << info.out.toStdString();

    const ToolRun ru = tool({"series", file, "--lang", "ru"});
    ASSERT_EQ(ru.exitCode, 0);
    const QStringList lines = ru.out.split('\n', Qt::SkipEmptyParts);
    EXPECT_TRUE(lines[0].startsWith(QString::fromUtf8("№ серии\tДата\t")));
    // 12 tabs make 13 columns, in the heading as well as in the other lines.
    for (const QString& line : lines)
        EXPECT_EQ(line.count('\t'), 12) << line.toStdString();
    // Two of the lines are not series. What is left has to agree with the count that `info`
    // prints.
    const int series = lines.size() - 2;
    EXPECT_GT(series, 3);
    EXPECT_TRUE(info.out.contains(QString("series\t%1\n").arg(series)));

    const ToolRun drops = tool({"drops", file, "0", "--lang", "en"});
    ASSERT_EQ(drops.exitCode, 0);
    const QStringList rows = drops.out.split('\n', Qt::SkipEmptyParts);
    // The table lies on its side: each row is one quantity, with its label first and the values in
    // the columns after it.
    ASSERT_EQ(rows.size(), 8);
    EXPECT_TRUE(rows[7].startsWith("Use in averaging\t"));

    const ToolRun curves = tool({"curves", file, "1", "--force", "--lang", "en"});
    ASSERT_EQ(curves.exitCode, 0);
    const QStringList cl = curves.out.split('\n', Qt::SkipEmptyParts);
    // Two heading lines and 400 samples.
    EXPECT_EQ(cl.size(), 402);
    EXPECT_TRUE(cl[0].startsWith("1-st impact"));
    EXPECT_TRUE(cl[1].startsWith("t1\tF1"));
    EXPECT_TRUE(
        cl[2].startsWith(QStringLiteral("0") + toolDecimalSeparator() + QStringLiteral("06\t")))
        << cl[2].toStdString();
    // The instrument's curves run below zero.
    bool negative = false;
    // Field 1 is the F1 column; the two heading lines are skipped.
    for (const QString& l : cl.mid(2))
        negative = negative || l.split('\t')[1].startsWith('-');
    EXPECT_TRUE(negative);
}

// The tool writes the user's decimal separator, whatever the locale does to the C library.
TEST_F(Tool, NumbersTakeTheSeparatorOfTheLocale) {
    const QString file = path("n.vrk12");
    ASSERT_EQ(tool({"synth", "-o", file, "--records", "12", "--seed", "4"}).exitCode, 0);
    // The locales are set per run: runTool inserts the caller's variables after its own, so these
    // win over the suite's locale.
    const struct {
        const char* locale;
        QChar separator;
    } cases[] = {{"C.UTF-8", u'.'}, {"ru_RU.UTF-8", u','}, {"de_DE.UTF-8", u','}};
    QString first;
    for (const auto& c : cases) {
        const ToolRun r = runTool({"drops", file, "0", "--lang", "en"},
                                  {{"LC_ALL", c.locale}, {"LANG", c.locale}});
        ASSERT_EQ(r.exitCode, 0) << c.locale << r.err.toStdString();
        // The Evd row: every value has exactly one separator, and no other.
        const QStringList rows = r.out.split('\n', Qt::SkipEmptyParts);
        ASSERT_GE(rows.size(), 3);
        // Drops the row's label and keeps the values.
        const QStringList evd = rows[1].split('\t').mid(1);
        ASSERT_FALSE(evd.isEmpty());
        for (const QString& value : evd) {
            EXPECT_EQ(value.count(c.separator), 1) << c.locale << ' ' << value.toStdString();
            EXPECT_FALSE(value.contains(c.separator == u'.' ? u',' : u'.'))
                << c.locale << ' ' << value.toStdString();
        }
        // The same values but for the separator (the labels may hold commas of their own).
        QString values;
        // Cuts off the label and turns the separator into a point, so 45,5 and 45.5 compare equal
        // across locales.
        for (const QString& row : rows)
            values += row.section('\t', 1).replace(c.separator, u'.') + '\n';
        // The first locale's values become the reference; they are not empty, as each row adds at
        // least a line break.
        if (first.isEmpty())
            first = values;
        EXPECT_EQ(values, first) << c.locale;
    }
}

TEST_F(Tool, DamagedOrMissingInputGetsOneLineAndExitCode1) {
    const QString file = path("d.vrk12");
    ASSERT_EQ(tool({"synth", "-o", file, "--records", "5"}).exitCode, 0);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Overwrites three bytes in the middle of a file of 420 + 5 * 2484 + 36 = 12876 bytes. The
    // length stays right, so only a look at the content can reveal the damage.
    f.seek(500);
    f.write("XYZ");
    f.close();
    for (const QStringList& args :
         {QStringList{"check", file}, QStringList{"series", file}, QStringList{"drops", file, "0"},
          QStringList{"info", path("missing.vrk12")}, QStringList{"drops", path("nope"), "0"}}) {
        const ToolRun r = tool(args);
        EXPECT_EQ(r.exitCode, 1) << args.join(' ').toStdString();
        // The tool therefore has to check its input before it prints the first line of a table.
        EXPECT_TRUE(r.out.isEmpty()) << "no partial table";
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
    }
    EXPECT_TRUE(tool({"check", file}).err.contains("checksum"));

    // Writes an intact file over the damaged one, so that the failures below come from the
    // arguments alone.
    ASSERT_EQ(tool({"synth", "-o", file, "--records", "5"}).exitCode, 0);
    const ToolRun badIndex = tool({"drops", file, "99"});
    EXPECT_EQ(badIndex.exitCode, 1);
    EXPECT_TRUE(badIndex.out.isEmpty());
    // `curves` is called without --force or --displacement here. This and the unknown command are
    // wrong use, which ends with another code than 1.
    EXPECT_NE(tool({"curves", file, "0"}).exitCode, 0);
    EXPECT_NE(tool({"frobnicate"}).exitCode, 0);
}

TEST_F(Tool, SynthRefusesImpossibleCounts) {
    EXPECT_EQ(tool({"synth", "-o", path("x"), "--records", "2048"}).exitCode, 1);
    // The count has to be refused before the output file is created.
    EXPECT_FALSE(QFile::exists(path("x")));
    EXPECT_EQ(tool({"synth", "-o", "/nonexistent/dir/x.vrk12", "--records", "3"}).exitCode, 1);
}
