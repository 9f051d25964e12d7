// vrk12-tool report and protocol, run as a user runs them; PDFs are read back as text.

#include "model/acceptance.h"
#include "model/projectfile.h"
#include "platform/inifile.h"
#include "support/toolrun.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

namespace {

// Each test gets its own instance and with it a fresh temporary directory, removed when the test
// ends, so names such as r.pdf can recur between tests. The tool runs as a process; the helpers
// collect its table output and the files it writes, and several tests use one command's output as
// the expectation for another.
class ReportTool : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Builds a name only: nothing is created or checked, so tests can also ask for paths that do
    // not exist.
    QString path(const QString& name) const { return dir.filePath(name); }

    // Has `synth` write a project into the temporary directory. The name comes from the record
    // count, so two calls with the same count in one test share a file. A failed run is recorded
    // with EXPECT, since ASSERT cannot be used in a function that returns a value, and the name is
    // returned regardless.
    QString project(int records) {
        const QString file = path(QStringLiteral("p%1.vrk12").arg(records));
        const ToolRun r = runTool({"synth", "-o", file, "--records", QString::number(records)});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return file;
    }

    // The series table as the tool prints it: rows of tab-separated cells after two heads.
    QList<QStringList> seriesRows(const QString& file) {
        const ToolRun r = runTool({"series", file, "--lang", "en"});
        QList<QStringList> rows;
        // Blank lines are dropped before the two heads are skipped, so the 2 counts printed lines
        // only. Output of two lines or fewer gives an empty list.
        for (const QString& line : r.out.split(u'\n', Qt::SkipEmptyParts).mid(2))
            rows << line.split(u'\t');
        // Empty cells are kept by the tab split, so a column has the same index in every row;
        // tests rely on this for cells 0 to 2 and 12.
        return rows;
    }

    // The drops marked "+" (used in the means) in every series' drops table.
    int usedDrops(const QString& file) {
        int used = 0;
        const int series = int(seriesRows(file).size());
        // `drops` takes the zero-based index of a series, so the number of table rows gives the
        // whole range, 0 to series - 1.
        for (int k = 0; k < series; ++k) {
            const ToolRun r = runTool({"drops", file, QString::number(k)});
            // Only the last non-empty line is searched, one plus sign for each used drop; a plus
            // elsewhere in the output does not count. The output must have at least one non-empty
            // line for last().
            used += int(r.out.split(u'\n', Qt::SkipEmptyParts).last().count(u'+'));
        }
        return used;
    }

    // A file that cannot be opened gives an empty string, so a missing report shows up as failed
    // content checks in the caller.
    static QString readText(const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Returns an empty string when pdftotext is not installed, runs over 60 seconds or exits with
    // an error. The -layout option keeps the cells of a table row on one text line, which the row
    // patterns in the tests depend on; "-" sends the text to standard output.
    static QString pdfText(const QString& pdf) {
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {"-layout", pdf, "-"});
        if (!p.waitForFinished(60000) || p.exitCode() != 0)
            return {};
        return QString::fromUtf8(p.readAllStandardOutput());
    }
};

TEST_F(ReportTool, PdfHoldsEveryDataRow) {
    const QString file = project(300);
    const QString pdf = path("report.pdf");
    const ToolRun r = runTool({"report", file, "-o", pdf, "--lang", "en"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Even a run that succeeds must print nothing to standard error, so a mere warning fails the
    // test.
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    const QString text = pdfText(pdf);
    ASSERT_FALSE(text.isEmpty()) << "pdftotext (poppler-utils) is needed";
    const auto rows = seriesRows(file);
    // Keeps the row loop below from passing on an empty or very short table.
    ASSERT_GT(rows.size(), 30);
    int pages = 0;
    // Counts pages by their footers: a line holding nothing but "2 / 5" or "2/5" is one page. The
    // count is then checked against the document itself: with 5 such lines, "5/5" must occur and
    // the column heads must appear 5 times.
    for (const QString& line : text.split(u'\n'))
        if (QRegularExpression(QStringLiteral("^\\s*\\d+\\s*/\\s*\\d+\\s*$"))
                .match(line)
                .hasMatch())
            ++pages;
    EXPECT_GT(pages, 2);
    // pdftotext closes up the blanks around the slash.
    EXPECT_TRUE(text.contains(QStringLiteral("%1/%1").arg(pages)));
    // Unlike the column heads, the title must not be repeated on later pages.
    EXPECT_EQ(text.count(QStringLiteral("Measured values of the elastic modulus")), 1);
    // The heads on every page.
    EXPECT_EQ(text.count(QStringLiteral("Coordinates")), pages);
    for (const QStringList& row : rows) {
        // MultilineOption lets ^ match at every line start, not just at the start of the text.
        // Cells 1 and 2 are escaped because a point in them would otherwise match any character.
        // The closing \s keeps a value such as 1.2 from matching the beginning of 1.23.
        const QRegularExpression line(QStringLiteral("^\\s*%1\\s+%2\\s+%3\\s")
                                          .arg(row[0], QRegularExpression::escape(row[1]),
                                               QRegularExpression::escape(row[2])),
                                      QRegularExpression::MultilineOption);
        EXPECT_TRUE(line.match(text).hasMatch()) << row.join(' ').toStdString();
    }
}

TEST_F(ReportTool, HtmlTextCsvRowsAndCreationTime) {
    const QString file = project(60);
    const auto rows = seriesRows(file);
    // Fixes the creation time: 1709629620 seconds after the epoch is 5 March 2024, 9:07 UTC. Both
    // language forms of that date are compared exactly below.
    const std::vector<std::pair<QString, QString>> env = {{"SOURCE_DATE_EPOCH", "1709629620"}};
    ASSERT_EQ(runTool({"report", file, "-o", path("r.html"), "--lang", "en"}, env).exitCode, 0);
    const QString html = readText(path("r.html"));
    EXPECT_EQ(html.count(QStringLiteral("<table>")), 1);
    // The blank after "<th" keeps a "<thead" tag out of the count.
    EXPECT_EQ(html.count(QStringLiteral("<th ")), 12);
    EXPECT_EQ(html.count(QStringLiteral("<tr>")), rows.size() + 1);
    // One break for each series, the one between the two lines of its coordinates.
    EXPECT_EQ(html.count(QStringLiteral("<br>")), rows.size());
    EXPECT_TRUE(html.contains(QStringLiteral("(report created on 2024.03.05, 9:07)")));

    ASSERT_EQ(runTool({"report", file, "-o", path("r.txt"), "--lang", "ru", "--rows", "2-4"}, env)
                  .exitCode,
              0);
    const QStringList lines = readText(path("r.txt")).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2 + 1 + 3);
    EXPECT_EQ(lines[1], QStringLiteral("(отчет создан 5.03.2024, 9:07)"));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(lines[3 + i].startsWith(rows[2 + i][0] + u'\t'));

    ASSERT_EQ(runTool({"report", file, "-o", path("r.csv"), "--lang", "en"}).exitCode, 0);
    QFile csv(path("r.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // Kept as bytes rather than decoded, because the leading bytes and the CR LF pairs are
    // themselves under test.
    const QByteArray bytes = csv.readAll();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF\xE2\x84\x96 series,"));
    // Every record line ends in CR LF; the coordinates' line break stays inside quotes.
    EXPECT_EQ(bytes.count("\r\n"), rows.size() + 1);
}

TEST_F(ReportTool, PageImagesAndOpenDocument) {
    const QString file = project(200);
    // With several pages, the page number goes before the extension, and no file appears under the
    // plain name.
    ASSERT_EQ(runTool({"report", file, "-o", path("img.png")}).exitCode, 0);
    EXPECT_TRUE(QFile::exists(path("img-1.png")));
    EXPECT_TRUE(QFile::exists(path("img-2.png")));
    EXPECT_FALSE(QFile::exists(path("img.png")));
    // One series fits on one page, and then the image keeps exactly the name given.
    ASSERT_EQ(runTool({"report", file, "-o", path("one.jpg"), "--rows", "0-0"}).exitCode, 0);
    EXPECT_TRUE(QFile::exists(path("one.jpg")));
    ASSERT_EQ(runTool({"report", file, "-o", path("r.odt")}).exitCode, 0);
    QFile odt(path("r.odt"));
    ASSERT_TRUE(odt.open(QIODevice::ReadOnly));
    // A zip archive stores its entry names uncompressed, so the name can be found in the raw bytes
    // without unpacking.
    EXPECT_TRUE(odt.readAll().contains("content.xml"));
}

TEST_F(ReportTool, WrongUseAndFailures) {
    const QString file = project(20);
    struct Case {
        QStringList args;
        int exitCode;
        const char* message;
    };
    // In these cases, exit code 2 stands for arguments the command does not accept and 1 for a
    // well-formed request that cannot be carried out. Thus "--rows 5" gives 2 because it is not a
    // range, while "--rows 0-999" gives 1 because it reaches beyond this small project.
    const Case cases[] = {
        {{"report", file}, 2, "needs FILE and -o OUT"},
        {{"report", file, "-o", path("r.doc")}, 2, "unknown output format"},
        {{"report", file, "-o", path("r.pdf"), "--rows", "5"}, 2, "bad value for --rows"},
        {{"report", file, "-o", path("r.pdf"), "--rows", "0-999"}, 1, "the project has series"},
        {{"report", path("missing.vrk12"), "-o", path("r.pdf")}, 1, "missing.vrk12"},
        {{"report", file, "-o", path("no/folder/r.pdf")}, 1, "no/folder/r.pdf"},
        {{"protocol", file, "-o", path("p.pdf")}, 2, "exactly one of"},
        {{"protocol", file, "--log", "-o", path("p.pdf"), "--lang", "en"},
         1,
         "Fill in the required fields"},
        {{"protocol", file, "--evd", "-o", path("p.pdf"), "--field", "ObjectName=x", "--lang",
          "en"},
         1,
         "Fill in the required fields"},
        {{"protocol", file, "--log", "-o", path("p.pdf"), "--field", "Bad=x"}, 2, "bad --field"},
        {{"protocol", file, "--log", "-o", path("p.pdf"), "--last", "999", "--field",
          "ObjectName=x"},
         1,
         "no series 999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const ToolRun r = runTool(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        // Only a fragment is compared, so the wording around it can change freely.
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r.err.toStdString();
    }
    // All failing protocol cases that name an output share this path, so one check after the loop
    // shows that none of them left a file.
    EXPECT_FALSE(QFile::exists(path("p.pdf")));
    const ToolRun help = runTool({"protocol", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    // The help must contain this word letter for letter as spelled here.
    EXPECT_TRUE(help.out.contains("Humydity"));
}

TEST_F(ReportTool, ProtocolDocumentsHoldEveryUsedDrop) {
    const QString file = project(120);
    QStringList fields;
    // Each value names its own key, since arg() replaces both %1 marks: "ObjectName=Value of
    // ObjectName". A value found in the document therefore tells which field arrived.
    for (const char* key : {"ObjectName", "FirmName", "VrkSerNum", "Sertificat", "Post1", "Post2",
                            "Initials1", "Initials2"})
        fields << "--field" << QStringLiteral("%1=Value of %1").arg(key);
    const QString log = path("log.pdf"), ku = path("ku.html");
    ToolRun r = runTool(QStringList{"protocol", file, "--log", "-o", log, "--lang", "en"} + fields);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString text = pdfText(log);
    EXPECT_TRUE(text.contains("The journal of measurements by the method of dynamic loading"));
    EXPECT_TRUE(text.contains("Value of ObjectName"));
    EXPECT_TRUE(text.contains("Value of Initials2"));
    // One row per drop: every drop number line of the data band.
    static const QRegularExpression dataLine(
        QStringLiteral("^\\s*(\\d+\\s+)?\\d+\\s+\\d+[.,]\\d{3}(\\s|$)"),
        QRegularExpression::MultilineOption);
    // The pattern allows for a leading number that is absent on some rows: "7 1 0.312" and "2
    // 0.298" each count as one drop.
    int rows = 0;
    for (auto it = dataLine.globalMatch(text); it.hasNext(); it.next())
        ++rows;
    // The journal must hold as many rows as there are drops marked as used, so a drop left out of
    // the means must not add one.
    EXPECT_EQ(rows, usedDrops(file));

    r = runTool(QStringList{"protocol", file, "--ku", "-o", ku, "--first", "3", "--last", "4",
                            "--lang", "ru"} +
                fields);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString html = readText(ku);
    EXPECT_TRUE(html.contains(">Ku</th>"));
    EXPECT_TRUE(html.contains("Однородность коэффициента уплотнения"));
    const auto series = seriesRows(file);
    // Cell 12 is the drop count of a series. Indices 3 and 4 match --first 3 --last 4, as series
    // are numbered from zero and both ends are included.
    const int drops = series[3][12].toInt() + series[4][12].toInt();
    // Ten title/value rows (the date of measurement among them), the instrument's three, the
    // data rows and the two totals.
    EXPECT_GE(html.count("<tr><td"), 10 + 3 + 2 + 2);
    // The bounds leave room for drops that are not used: at least one row for each of the two
    // series, at most one for every drop. With 12 drops in all, between 17 and 27 rows are
    // accepted.
    EXPECT_LE(html.count("<tr><td"), 10 + 3 + drops + 2);
}

} // namespace

namespace {

// Stores requirements in a project file, as the program's requirements dialog leaves them.
void storeRequirements(const QString& file, const AcceptanceRequirements& r) {
    auto a = std::make_unique<Archive>();
    const ProjectReadResult read = readProjectFile(file, *a);
    // ASSERT leaves only this helper; the calling test goes on and fails at its own checks.
    ASSERT_TRUE(read.ok());
    IniFile ini(QString(), IniFile::Encoding::Utf16LE);
    // Writing replaces the whole comments block, so the existing text is loaded first and the
    // requirements are added to it.
    ini.loadFromBytes(read.comments);
    ASSERT_TRUE(writeRequirements(ini, r));
    QString error;
    ASSERT_TRUE(writeProjectFile(file, *a, ini.toBytes(), &error)) << error.toStdString();
}

// The lots and series of `verdict --json`.
QJsonArray verdictLots(const QStringList& args) {
    const ToolRun r = runTool(QStringList{"verdict"} + args + QStringList{"--json"});
    // Both codes mean that the judging itself worked: lots that do not pass are a normal result
    // here. Output that is not valid JSON gives an empty array.
    EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 3) << r.err.toStdString();
    return QJsonDocument::fromJson(r.out.toUtf8())["lots"].toArray();
}

} // namespace

// The summary as text holds each lot's line and statistics' n as `verdict` judges them, and
// lists exactly the series that do not pass; stored requirements and overriding options both.
TEST_F(ReportTool, AcceptanceSummaryAgreesWithTheVerdictCommand) {
    const QString file = project(300);
    AcceptanceRequirements stored;
    stored.evdMin = 60;
    stored.lots = AcceptanceRequirements::Lots::Object;
    storeRequirements(file, stored);
    // The first round relies on the stored requirements alone; the second overrides the grouping,
    // sets the rule and adds a Ku minimum typed with a decimal comma. Both commands get the same
    // options, so they must combine them with the stored values in the same way.
    for (const QStringList& options :
         {QStringList{},
          QStringList{"--ku-min", "0,93", "--by", "project", "--rule", "quantile"}}) {
        SCOPED_TRACE(options.join(' ').toStdString());
        const QJsonArray lots = verdictLots(QStringList{file} + options);
        ASSERT_FALSE(lots.isEmpty());
        const ToolRun r = runTool(
            QStringList{"report", file, "--acceptance", "-o", path("s.txt"), "--lang", "en"} +
            options);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const QStringList lines = readText(path("s.txt")).split(u'\n');
        EXPECT_EQ(lines.value(0), QStringLiteral("Acceptance summary"));
        std::set<QString> failing, listed;
        for (const QJsonValue lot : lots) {
            const QString head = QStringLiteral("Lot \"%1\" (series: %2): %3")
                                     .arg(lot["name"].toString())
                                     .arg(lot["series"].toArray().size())
                                     .arg(lot["verdict"].toString());
            const auto at = std::find_if(lines.begin(), lines.end(),
                                         [&](const QString& l) { return l.startsWith(head); });
            // Stops before `at` is dereferenced, which would be invalid at the end of the list.
            ASSERT_NE(at, lines.end()) << head.toStdString();
            // Its statistics follow: the heads, then Evd and Ku with their n.
            ASSERT_GT(lines.end() - at, 3);
            // The tab after the number makes the match exact: n = 1 does not match a line with 12.
            EXPECT_TRUE(
                at[2].startsWith(QStringLiteral("Evd, MPa\t%1\t").arg(lot["evd"]["n"].toInt())))
                << at[2].toStdString();
            EXPECT_TRUE(at[3].startsWith(QStringLiteral("Ku\t%1\t").arg(lot["ku"]["n"].toInt())))
                << at[3].toStdString();
            // Anything other than "pass" belongs in the list, so series without data are expected
            // there as well as failed ones.
            for (const QJsonValue s : lot["series"].toArray())
                if (s["verdict"] != "pass")
                    failing.insert(QString::number(s["no"].toInt()));
        }
        // Without a series that does not pass, the comparison of the two sets would show nothing.
        ASSERT_FALSE(failing.empty());
        const qsizetype list = lines.indexOf("Failing series and series without data");
        ASSERT_GE(list, 0);
        // Skips the title and the heads, then reads to the end of the file, so this table has to
        // be the last one. Sets are compared, so the order of the rows does not matter.
        for (const QString& line : lines.mid(list + 2))
            if (!line.isEmpty())
                listed.insert(line.section(u'\t', 0, 0));
        EXPECT_EQ(listed, failing);
    }

    // In Russian, the numbers carry a comma whatever the locale.
    ASSERT_EQ(
        runTool({"report", file, "--acceptance", "-o", path("s.pdf"), "--lang", "ru"}).exitCode, 0);
    const QString text = pdfText(path("s.pdf"));
    ASSERT_FALSE(text.isEmpty()) << "pdftotext (poppler-utils) is needed";
    EXPECT_TRUE(text.contains(u"Сводка приёмки"));
    // No options are given in this run, so the limit is the stored 60, printed with one decimal.
    EXPECT_TRUE(text.contains(u"Требования: Evd ≥ 60,0 МПа")) << text.toStdString();
    // No number with a point; the creation line's date has its own.
    const QString body =
        QString(text).remove(QRegularExpression(QStringLiteral("\\(отчет создан [^)]*\\)")));
    EXPECT_FALSE(body.contains(QRegularExpression("\\d\\.\\d"))) << text.toStdString();
}

// The archive report's verdict column from the stored requirements, or from an option; none
// without any.
TEST_F(ReportTool, ArchiveReportVerdictColumn) {
    const QString file = project(60);
    // Translates the verdicts in the JSON output into the words of the report's column.
    std::map<QString, QString> words{{"pass", "pass"}, {"fail", "fail"}, {"none", "no data"}};
    // Writes the report as text, drops the title and creation lines and returns the last cell of
    // each remaining line: the head first, then one cell for each series. Every call overwrites
    // r.txt.
    const auto lastColumn = [&](const QStringList& args) {
        EXPECT_EQ(runTool(QStringList{"report", file, "-o", path("r.txt"), "--lang", "en"} + args)
                      .exitCode,
                  0);
        QStringList cells;
        for (const QString& line : readText(path("r.txt")).split(u'\n', Qt::SkipEmptyParts).mid(2))
            cells << line.section(u'\t', -1);
        return cells;
    };
    // Has to run before the requirements are stored, because storing them changes the project file
    // for all later runs.
    const QStringList plain = lastColumn({});
    ASSERT_FALSE(plain.isEmpty());
    EXPECT_FALSE(plain.contains("Verdict"));

    QStringList expected{"Verdict"};
    // The verdicts are joined lot by lot and compared as an ordered list, so the lots must give
    // the series in the order of the report's rows.
    for (const QJsonValue lot : verdictLots({file, "--evd-min", "70"}))
        for (const QJsonValue s : lot["series"].toArray())
            expected << words[s["verdict"].toString()];
    EXPECT_EQ(lastColumn({"--evd-min", "70"}), expected);
    AcceptanceRequirements stored;
    stored.evdMin = 70;
    storeRequirements(file, stored);
    // The stored limit of 70 must give the same column as the option did.
    EXPECT_EQ(lastColumn({}), expected);
}

TEST_F(ReportTool, AcceptanceSummaryWrongUse) {
    const QString file = project(20);
    const struct {
        QStringList args;
        const char* message;
    } cases[] = {
        {{"report", file, "--acceptance", "-o", path("s.pdf")}, "stores no requirements"},
        {{"report", file, "--acceptance", "-o", path("s.pdf"), "--evd-min", "4O"},
         "bad value for --evd-min: 4O"},
        {{"report", file, "--acceptance", "-o", path("s.pdf"), "--evd-min", "40", "--rows", "0-1"},
         "--rows"},
        {{"report", file, "--acceptance", "-o", path("s.pdf"), "--evd-min", "40", "--rule", "all"},
         "--rule"},
    };
    // All of these are refused as wrong use: no requirements from either source, a letter O in
    // place of a zero, a row range together with --acceptance, and an unknown rule name.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const ToolRun r = runTool(c.args);
        EXPECT_EQ(r.exitCode, 2);
        // The program's name must come first, so nothing else may be printed to standard error
        // ahead of the message.
        EXPECT_TRUE(r.err.startsWith("vrk12-tool: ")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r.err.toStdString();
    }
    // The cases share one output path, and each must be refused without leaving a file there.
    EXPECT_FALSE(QFile::exists(path("s.pdf")));
}
