// The command lines of vrk12-tool and vrk12 as users type them: help, version, the option
// forms users expect, wrong use, and the tool's bash completion.

#include "support/toolrun.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A program run in a folder of our choice, ended by force when it takes too long.
ToolRun runIn(const QString& folder, const QString& program, const QStringList& args,
              const std::vector<std::pair<QString, QString>>& set = {},
              const QStringList& unset = {}) {
    // The process lives only as long as this call, so two runs share nothing but the files left in
    // the folder.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", toolLocale());
    env.insert("LANG", toolLocale());
    // Names are removed before the pairs of set go in, so a name in both lists ends up set. The
    // locale is inserted even earlier, and either list can override it.
    for (const QString& name : unset)
        env.remove(name);
    for (const auto& [name, value] : set)
        env.insert(name, value);
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(folder);
    p.start(program, args);
    ToolRun r;
    // waitForFinished gives false when the program could not be started as well as when 60000 ms
    // have passed, so both end up in this branch as a test failure.
    if (!p.waitForFinished(60000)) {
        p.kill();
        // The second wait collects the killed process; a QProcess destroyed while its program
        // still runs prints a warning and waits itself.
        p.waitForFinished(5000);
        ADD_FAILURE() << program.toStdString() << " did not end within a minute";
        // ADD_FAILURE records the failure but does not leave the function. The caller goes on with
        // a ToolRun as constructed, so its own checks may fail too.
        return r;
    }
    // exitCode() means something only after a normal exit. A crash becomes -2, which matches none
    // of the codes 0 and 2 that the tests here expect.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// The option names of a help text's "options:" section, as typed ("-o", "--lang", "-h").
QSet<QString> helpOptions(const QString& help) {
    QSet<QString> names;
    // Section 1 onwards is everything after the heading. A help text without that heading gives an
    // empty string, hence an empty set, and the comparison in the caller fails.
    const QString section = help.section(u"\noptions:\n"_s, 1);
    // Exactly two blanks, a dash and a non-blank start a term, which then runs to the next double
    // blank or the line's end. A line "  -h, --help  show this" captures "-h, --help", split below
    // into two names. A placeholder such as FILE is split off too, but dropped because it has no
    // dash. Deeper indented continuation lines do not match.
    static const QRegularExpression term(u"^  (-\\S.*?)(?:  |$)"_s,
                                         QRegularExpression::MultilineOption);
    for (auto it = term.globalMatch(section); it.hasNext();)
        for (const QString& word : it.next().captured(1).split(QRegularExpression(u"[ ,]+"_s)))
            if (word.startsWith(u'-'))
                names << word;
    return names;
}

// The commands of the tool's list ("  check FILE ...").
QSet<QString> listedCommands(const QString& help) {
    QSet<QString> names;
    // The third character must be a lower-case letter, so neither option lines ("  -h") nor deeper
    // indented text count as commands. The searched text runs from the heading to the end of the
    // help, not just to the next heading.
    static const QRegularExpression entry(u"^  ([a-z]+)\\b"_s, QRegularExpression::MultilineOption);
    for (auto it = entry.globalMatch(help.section(u"\ncommands:\n"_s, 1)); it.hasNext();)
        names << it.next().captured(1);
    return names;
}

// A set as sorted, blank-separated text, for comparisons that read well when they fail.
std::string sorted(const QSet<QString>& set) {
    // A QSet iterates in no fixed order, so without the sort two equal sets could give different
    // text.
    QStringList list(set.begin(), set.end());
    list.sort();
    return list.join(u' ').toStdString();
}

// GoogleTest builds a new fixture object for each test, so each test has its own temporary folder,
// deleted with its files when the test ends.
class ToolCli : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name) { return dir.filePath(name); }

    // A small project, made once per test.
    QString project() {
        const QString file = path(u"p.vrk12"_s);
        // The file itself is the mark that the project was made: a second call in the same test
        // finds it and returns the same path without running the tool again.
        if (!QFile::exists(file)) {
            const ToolRun r = runTool({"synth", "-o", file, "--records", "30"});
            // EXPECT and not ASSERT, because ASSERT returns without a value and so does not
            // compile in a function that returns a QString.
            EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        }
        return file;
    }
};

} // namespace

TEST_F(ToolCli, HelpAndVersionGoToStdout) {
    // Adjacent literals are joined before the u prefix and the _s suffix take effect, so the macro
    // has to expand to a string literal. The result is the complete line, newline included.
    const QString version = u"vrk12-tool " VRK12_VERSION "\n"_s;
    const struct {
        QStringList args;
        QString starts; // the output's first characters; empty: the version line alone
    } cases[] = {
        {{"--version"}, {}},
        {{"-v"}, {}},
        {{"--help"}, u"usage: vrk12-tool [-h | --help]"_s},
        {{"-h"}, u"usage: vrk12-tool [-h | --help]"_s},
        {{"help"}, u"usage: vrk12-tool [-h | --help]"_s},
        {{"help", "report"}, u"usage: vrk12-tool report FILE -o OUT [--lang ru|en]"_s},
        {{"report", "--help"}, u"usage: vrk12-tool report FILE -o OUT [--lang ru|en]"_s},
        {{"report", "-h"}, u"usage: vrk12-tool report FILE -o OUT [--lang ru|en]"_s},
        {{"--help", "report"}, u"usage: vrk12-tool report FILE -o OUT [--lang ru|en]"_s},
        // Asked for help, the user gets it even with a mistake beside it.
        {{"report", "--bogus", "--help"}, u"usage: vrk12-tool report FILE -o OUT"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const ToolRun r = runTool(c.args);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        // The version has to be the whole output, to the last character, while a help text is
        // checked only by how it starts; its options are compared in the next test.
        if (c.starts.isEmpty())
            EXPECT_EQ(r.out.toStdString(), version.toStdString());
        else
            EXPECT_TRUE(r.out.startsWith(c.starts)) << r.out.toStdString();
    }
    // The list names every command, and the instrument's library variable.
    const QString list = runTool({"--help"}).out;
    // Equality works both ways: a command missing from the tool's list fails, and so does a new
    // one that is not yet entered here.
    EXPECT_EQ(sorted(listedCommands(list)),
              sorted({"check", "info", "series", "drops", "curves", "comments", "synth", "convert",
                      "download", "dump", "report", "protocol", "names", "coefku", "screenshot",
                      "points", "verdict", "library", "help"}));
    EXPECT_TRUE(list.contains(u"VRK12_LIBUSB"_s));
}

TEST_F(ToolCli, EveryCommandsHelpShowsItsOwnOptions) {
    const struct {
        const char* command;
        const char* usage; // how its usage line starts
        // Without -h and --help, which every command has and which are added where the sets are
        // compared.
        QSet<QString> options;
    } commands[] = {
        {"check", "check FILE [--lang ru|en]", {"--lang"}},
        {"info", "info FILE [--lang ru|en]", {"--lang"}},
        {"series", "series FILE [--lang ru|en]", {"--lang"}},
        {"drops", "drops FILE INDEX [--lang ru|en]", {"--lang"}},
        {"curves",
         "curves FILE INDEX --force|--displacement",
         {"--force", "--displacement", "--lang"}},
        {"comments", "comments FILE [--lang ru|en]", {"--lang"}},
        {"synth",
         "synth -o FILE --records N [--seed S] [--comments]",
         {"-o", "--records", "--seed", "--comments", "--lang"}},
        {"convert", "convert FILE.vrk [-o OUT] [--lang ru|en]", {"-o", "--lang"}},
        {"download", "download -o FILE [--lang ru|en]", {"-o", "--lang"}},
        {"dump", "dump [--eeprom FILE] [--flash FILE]", {"--eeprom", "--flash", "--lang"}},
        {"report",
         "report FILE -o OUT [--lang ru|en] [--rows FIRST-LAST]",
         {"-o", "--lang", "--rows", "--acceptance", "--evd-min", "--ku-min", "--sv-max", "--v-max",
          "--rule", "--by"}},
        {"protocol",
         "protocol FILE --log|--evd|--ku -o OUT [--first K] [--last K]",
         {"--log", "--evd", "--ku", "-o", "--first", "--last", "--lang", "--field"}},
        {"names", "names read -o FILE.NamesVrk", {"-o", "--lang"}},
        {"coefku", "coefku read -o FILE.CoefKuVrk", {"-o", "--lang", "--yes"}},
        {"screenshot",
         "screenshot -o FILE [--double] [--lang ru|en]",
         {"-o", "--double", "--lang"}},
        {"points",
         "points FILE -o OUT [--evd-min X] [--ku-min X] [--sv-max X]",
         {"-o", "--evd-min", "--ku-min", "--sv-max", "--v-max", "--rule", "--by", "--lang"}},
        {"verdict",
         "verdict FILE [--evd-min X] [--ku-min X] [--sv-max X]",
         {"--evd-min", "--ku-min", "--sv-max", "--v-max", "--rule", "--by", "--json", "--lang"}},
        {"library",
         "library add [--db URL] PATH...",
         {"--db", "--from", "--to", "--object", "--soil", "--text", "--evd-min", "--evd-max",
          "--ku-min", "--ku-max", "--verdict", "--bbox", "--project", "--format", "--by",
          "--lang"}},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.command);
        const ToolRun help = runTool({c.command, "--help"});
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_TRUE(help.err.isEmpty()) << help.err.toStdString();
        EXPECT_TRUE(help.out.startsWith(u"usage: vrk12-tool "_s + QLatin1String(c.usage)))
            << help.out.toStdString();
        // The + unites the two sets. For check the expected text is "--help --lang -h", and an
        // option that the help shows but the table lacks fails just as a missing one does.
        EXPECT_EQ(sorted(helpOptions(help.out)), sorted(c.options + QSet<QString>{"-h", "--help"}))
            << help.out.toStdString();
        // "help report" and "report --help" have to print the same text, character for character.
        EXPECT_EQ(runTool({"help", c.command}).out.toStdString(), help.out.toStdString());

        // Wrong use shows the same usage lines as the help, after one line saying what is wrong.
        const ToolRun wrong = runTool({c.command, "--no-such-option"});
        EXPECT_EQ(wrong.exitCode, 2);
        EXPECT_TRUE(wrong.out.isEmpty()) << wrong.out.toStdString();
        // The usage lines are what stands before the first blank line of the help. Cutting at the
        // double newline also takes away the newline that ends the last usage line, so one is put
        // back: "usage: A\n\noptions:" becomes "usage: A\n".
        const QString usage = help.out.section(u"\n\n"_s, 0, 0) + u'\n';
        EXPECT_TRUE(
            wrong.err.startsWith(u"vrk12-tool: unknown option --no-such-option\n"_s + usage))
            << wrong.err.toStdString();
    }
}

TEST_F(ToolCli, WrongUseSaysWhatIsWrongAndExitsWith2) {
    // A project that really exists, so that in the cases naming it the mistake under test is the
    // only one.
    const QString p = project();
    const QString out = path(u"new.vrk12"_s);
    const struct {
        QStringList args;
        const char* message;
        const char* usage; // how the usage on stderr starts
    } cases[] = {
        {{}, "no command given", "usage: vrk12-tool [-h"},
        {{"frobnicate"}, "unknown command frobnicate", "usage: vrk12-tool [-h"},
        {{"help", "frobnicate"}, "unknown command frobnicate", "usage: vrk12-tool [-h"},
        {{"--bogus", "check", p}, "unknown option --bogus", "usage: vrk12-tool [-h"},
        {{"series", p, "--bogus"}, "unknown option --bogus", "usage: vrk12-tool series"},
        {{"series", p, "-x"}, "unknown option -x", "usage: vrk12-tool series"},
        {{"series", p, "-lang", "en"}, "unknown option -lang", "usage: vrk12-tool series"},
        {{"series", p, "--lang"}, "--lang needs a value", "usage: vrk12-tool series"},
        {{"series", p, "--lang", "fr"}, "bad value for --lang: fr", "usage: vrk12-tool series"},
        {{"series", p, "--lang=fr"}, "bad value for --lang: fr", "usage: vrk12-tool series"},
        {{"check"}, "check needs FILE", "usage: vrk12-tool check"},
        {{"drops", p}, "drops needs FILE and INDEX", "usage: vrk12-tool drops"},
        {{"check", p, "extra"}, "unexpected argument extra", "usage: vrk12-tool check"},
        {{"synth", "-o", out, "--records", "x"},
         "bad value for --records: x",
         "usage: vrk12-tool synth"},
        {{"synth", "-o", out, "--records", "5", "--seed", "-1"},
         "bad value for --seed: -1",
         "usage: vrk12-tool synth"},
        {{"synth", "-o", out, "--records", "5", "--comments=yes"},
         "--comments takes no value",
         "usage: vrk12-tool synth"},
        {{"report", p, "-o"}, "-o needs a value", "usage: vrk12-tool report"},
        {{"dump", "--eeprom"}, "--eeprom needs a value", "usage: vrk12-tool dump"},
        {{"names", "delete", "x"},
         "unknown action delete (read or write)",
         "usage: vrk12-tool names"},
        {{"coefku", "write", "x", "-o", "y"},
         "coefku write takes no -o",
         "usage: vrk12-tool coefku"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const ToolRun r = runTool(c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        const QStringList lines = r.err.split(u'\n');
        // value() gives an empty string for a missing line where operator[] would assert, so a
        // tool that prints nothing fails these checks without ending the test program. The first
        // line must match in full, the second only at its start.
        EXPECT_EQ(lines.value(0).toStdString(), "vrk12-tool: " + std::string(c.message))
            << r.err.toStdString();
        EXPECT_TRUE(lines.value(1).startsWith(QLatin1String(c.usage))) << r.err.toStdString();
        // The colon tells the message from the usage: "usage: vrk12-tool check" has a blank after
        // the name and is not counted. A second complaint about the same command line would make
        // the count 2.
        EXPECT_EQ(r.err.count(u"vrk12-tool: "_s), 1) << "one line says what is wrong";
    }
    // Three of the synth cases name this file with a mistake further along the line, so the
    // arguments have to be judged before the output is created.
    EXPECT_FALSE(QFile::exists(out));
}

TEST_F(ToolCli, OptionsInEveryUsualForm) {
    const QString p = project();
    // The reference the other forms are compared with. It must succeed and print something, or
    // equal but empty outputs would pass below.
    const ToolRun spaced = runTool({"drops", p, "0", "--lang", "en"});
    ASSERT_EQ(spaced.exitCode, 0) << spaced.err.toStdString();
    ASSERT_FALSE(spaced.out.isEmpty());
    for (const QStringList& args :
         {QStringList{"drops", p, "0", "--lang=en"}, QStringList{"drops", "--lang", "en", p, "0"},
          QStringList{"drops", p, "--lang", "ru", "0", "--lang", "en"}}) {
        // Three things are covered: the value joined by "=", the option ahead of the operands, and
        // the option given twice. In the last form ru comes first and en second, and the output
        // must equal the en one, so the later value wins.
        SCOPED_TRACE(args.join(u' ').toStdString());
        const ToolRun r = runTool(args);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(r.out.toStdString(), spaced.out.toStdString());
    }

    // "-oFILE" and "--records=N" write the same file as the spaced forms.
    ASSERT_EQ(
        runTool({"synth", "-o", path(u"a.vrk12"_s), "--records", "12", "--seed", "7"}).exitCode, 0);
    ASSERT_EQ(runTool({"synth", u"-o"_s + path(u"b.vrk12"_s), "--records=12", "--seed=7"}).exitCode,
              0);
    QFile a(path(u"a.vrk12"_s)), b(path(u"b.vrk12"_s));
    // Both files are read as raw bytes, so the comparison also demands that synth gives the same
    // bytes for the same count and seed, whatever the file is called.
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    // EXPECT_TRUE on the comparison keeps a failure to one sentence; EXPECT_EQ would print both
    // files' bytes.
    EXPECT_TRUE(a.readAll() == b.readAll()) << "the two forms wrote different files";

    // "--" ends the options: a file whose name starts with a dash.
    ASSERT_TRUE(QFile::copy(p, path(u"-dash.vrk12"_s)));
    // The name has to reach the tool bare, so the tool runs inside the folder. A full path would
    // start with the folder's name and not with the dash that matters here.
    const ToolRun dash =
        runIn(dir.path(), QStringLiteral(VRK12_TOOL), {"check", "--", "-dash.vrk12"});
    EXPECT_EQ(dash.exitCode, 0) << dash.err.toStdString();
    EXPECT_EQ(dash.out.toStdString(), "ok\n");
    // The counterpart: without "--" the same name is read as an option, which is wrong use.
    EXPECT_EQ(runIn(dir.path(), QStringLiteral(VRK12_TOOL), {"check", "-dash.vrk12"}).exitCode, 2);
}

// The program itself: help, version and wrong use end it before any window opens.
TEST(ProgramCli, HelpVersionAndWrongUseEndAtOnce) {
    // HOME and XDG_CONFIG_HOME point here, so the runs do not depend on settings in the home
    // folder of whoever runs the tests.
    QTemporaryDir home;
    // The offscreen platform lets a Qt program start on a machine without a display.
    const std::vector<std::pair<QString, QString>> offscreen{
        {"QT_QPA_PLATFORM", "offscreen"}, {"HOME", home.path()}, {"XDG_CONFIG_HOME", home.path()}};
    const QString program = QStringLiteral(VRK12_PROGRAM);
    const QString version = u"vrk12 " VRK12_VERSION "\n"_s;

    ToolRun r = runIn(home.path(), program, {"--version"}, offscreen);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.toStdString(), version.toStdString());

    // Qt's own options are taken by Qt first; the rest is the program's.
    r = runIn(home.path(), program, {"-platform", "offscreen", "-v"}, offscreen);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.toStdString(), version.toStdString());

    // No display at all: the version needs none.
    r = runIn(home.path(), program, {"--version"}, {{"HOME", home.path()}},
              {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"});
    // This run gets its own short list instead of offscreen: runIn applies set after unset, so
    // offscreen would bring QT_QPA_PLATFORM back after its removal.
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.toStdString(), version.toStdString());

    r = runIn(home.path(), program, {"--help"}, offscreen);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(u"usage: vrk12 "_s)) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(u"--version"_s));

    // The unknown option has to be found on its own, after ordinary words, and after an option
    // that Qt has already taken out of the list.
    for (const QStringList& args : {QStringList{"--bogus"}, QStringList{"My", "project", "--bogus"},
                                    QStringList{"-platform", "offscreen", "--bogus"}}) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        r = runIn(home.path(), program, args, offscreen);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        // Qt may add remarks of its own about the session; ours is one line and the usage.
        EXPECT_TRUE(r.err.contains(u"vrk12: unknown option --bogus\nusage: vrk12 "_s))
            << r.err.toStdString();
    }
}

// Asks a real bash what it would offer. SetUp fills a folder with one file of each kind,
// complete() loads the completion in a fresh shell started in that folder and calls its function,
// and the tests compare the offers as sets.
class Completion : public ::testing::Test {
protected:
    void SetUp() override {
        bash = QStandardPaths::findExecutable(u"bash"_s);
        // A skip in SetUp also keeps the test body from running, so complete() is not reached with
        // an empty path to bash.
        if (bash.isEmpty())
            GTEST_SKIP() << "no bash";
        for (const char* name :
             {"a.pdf", "b.vrk12", "c.txt", "d.NamesVrk", "e.vrk", "f g.kml", "h.PDF"}) {
            // Opening for writing is enough to create the empty file; only the names matter.
            // "h.PDF" checks that the ending is matched whatever its case, and "f g.kml" that a
            // name with a blank stays one offer.
            QFile f(dir.filePath(QString::fromUtf8(name)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        ASSERT_TRUE(QDir(dir.path()).mkdir(u"sub"_s));
    }

    // What bash offers for the last of the words (the words as COMP_WORDS holds them).
    QSet<QString> complete(const QStringList& words) {
        // The first argument is the completion file; after the shift "$@" holds just the words.
        // complete -p prints the registration, from which the function's name is cut: "complete -F
        // _f vrk12-tool" becomes "_f vrk12-tool", then "_f". COMP_CWORD is the index of the last
        // word, so for three words it is 2, and COMP_POINT puts the cursor at the end of the line.
        const QString script = uR"(
source "$1" || exit 3
shift
registered=$(complete -p vrk12-tool) || exit 4
function=${registered#*-F }
function=${function%% *}
COMP_WORDS=("$@")
COMP_CWORD=$(($# - 1))
COMP_LINE="$*"
COMP_POINT=${#COMP_LINE}
COMPREPLY=()
"$function"
printf '%s\n' "${COMPREPLY[@]}"
)"_s;
        // The two --no options keep the user's bash set-up out. After the script, bash takes the
        // next argument as $0 and numbers the rest from $1, so the word "bash" is needed to make
        // the completion file $1.
        const ToolRun r = runIn(
            dir.path(), bash,
            QStringList{"--norc", "--noprofile", "-c", script, "bash", VRK12_COMPLETION} + words);
        // 3 means that the completion file could not be sourced, 4 that it registers nothing for
        // vrk12-tool.
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        // With no offers printf still prints one empty line, which SkipEmptyParts drops, so
        // "nothing offered" comes back as an empty set. An offer made twice counts once.
        QSet<QString> offered;
        for (const QString& line : r.out.split(u'\n', Qt::SkipEmptyParts))
            offered << line;
        return offered;
    }

    QString bash;
    QTemporaryDir dir;
};

TEST_F(Completion, CommandsOptionsValuesAndFiles) {
    using S = QSet<QString>;
    // An empty last word stands for a cursor after a blank. Bash breaks words at "=", so
    // "--lang=e" arrives as the three words "--lang", "=" and "e", as in the case that offers only
    // "en".
    const struct {
        QStringList words;
        QSet<QString> offered;
    } cases[] = {
        {{"vrk12-tool", "rep"}, S{"report"}},
        {{"vrk12-tool", "report", "--l"}, S{"--lang"}},
        {{"vrk12-tool", "c"}, S{"check", "curves", "comments", "convert", "coefku"}},
        {{"vrk12-tool", "--v"}, S{"--version"}},
        {{"vrk12-tool", "help", "sc"}, S{"screenshot"}},
        {{"vrk12-tool", "report", "b.vrk12", "--lang", ""}, S{"ru", "en"}},
        {{"vrk12-tool", "report", "b.vrk12", "--lang", "=", "e"}, S{"en"}},
        {{"vrk12-tool", "synth", "--"}, S{"--records", "--seed", "--comments", "--lang", "--help"}},
        {{"vrk12-tool", "protocol", "b.vrk12", "--field", "Ini"}, S{"Initials1=", "Initials2="}},
        // Files by what the command takes, and folders to go on in.
        {{"vrk12-tool", "check", ""}, S{"b.vrk12", "sub"}},
        {{"vrk12-tool", "check", "b.vrk12", ""}, S{}},
        {{"vrk12-tool", "report", "b.vrk12", "-o", ""}, S{"a.pdf", "c.txt", "h.PDF", "sub"}},
        {{"vrk12-tool", "points", "b.vrk12", "-o", ""}, S{"f g.kml", "sub"}},
        {{"vrk12-tool", "convert", ""}, S{"e.vrk", "sub"}},
        {{"vrk12-tool", "names", ""}, S{"read", "write"}},
        {{"vrk12-tool", "names", "--lang", "en", "write", ""}, S{"d.NamesVrk", "sub"}},
        {{"vrk12-tool", "names", "read", "-o", "d"}, S{"d.NamesVrk"}},
        {{"vrk12-tool", "drops", "--lang", "en", "b.vrk12", ""}, S{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words.join(u' ').toStdString());
        // The sets must be equal, so an unsuitable file among the offers fails too: "a.pdf" for
        // check, for example.
        EXPECT_EQ(sorted(complete(c.words)), sorted(c.offered));
    }
}

// The completion knows what the tool knows: the commands of its list and every option of each
// command's help.
TEST_F(Completion, KeepsUpWithTheToolsHelp) {
    const QSet<QString> commands = listedCommands(runTool({"--help"}).out);
    // A floor for the parsing: if the list came back empty, the loop below would check nothing and
    // pass.
    ASSERT_GT(commands.size(), 10);
    EXPECT_EQ(sorted(complete({"vrk12-tool", ""})), sorted(commands));
    for (const QString& command : commands) {
        SCOPED_TRACE(command.toStdString());
        // A lone dash is the shortest beginning of every option, long or short, so one call brings
        // all the command's options.
        const QSet<QString> offered = complete({"vrk12-tool", command, "-"});
        const QString help = runTool({"help", command}).out;
        // This goes one way only: each option of the help must be offered, but an extra offer does
        // not fail. The short -h is excused, --help is not.
        for (const QString& option : helpOptions(help)) {
            if (option != u"-h") {
                EXPECT_TRUE(offered.contains(option)) << option.toStdString();
            }
        }
    }
}
