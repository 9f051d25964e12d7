// vrk12-tool: the measurement core from the command line, for scripts and for checking
// project files from outside the program.

#include "buildconfig.h"
#include "commandline.h"
#include "i18n/messages.h"
#include "instrumentcommands.h"
#include "librarycommands.h"
#include "model/archive.h"
#include "model/comments.h"
#include "model/projectconverter.h"
#include "model/projectfile.h"
#include "model/resulttables.h"
#include "model/synth.h"
#include "ownoptions.h"
#include "platform/cp1251.h"
#include "platform/inifile.h"
#include "toolmessages.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

#include <unistd.h>

namespace {

// Adds the line feed itself, so callers pass lines without one. Writing by length keeps a text
// with a zero character whole.
void out(const QString& line) {
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
}

Cli::Argument projectArgument() {
    return {QStringLiteral("FILE"), QStringLiteral("the project file")};
}

// seriesIndex reads this as argument 1, so in a command's list it has to follow projectArgument.
Cli::Argument indexArgument() {
    return {QStringLiteral("INDEX"), QStringLiteral("the series, counted from 0")};
}

// What a command gets to work on. The archive sits on the heap, so moving a Loaded moves only a
// pointer and references to the archive stay good; in a Loaded returned by load it is never null.
struct Loaded {
    std::unique_ptr<Archive> archive;
    ProjectReadResult result;
};

// Gives either a project that was read or nullopt with the message printed and *exitCode set. On
// success *exitCode is not touched.
std::optional<Loaded> load(const QString& path, int* exitCode) {
    Loaded l;
    l.archive = std::make_unique<Archive>();
    l.result = readProjectFile(path, *l.archive);
    if (!l.result.ok()) {
        *exitCode = fail(path + QStringLiteral(": ") + projectReadErrorText(l.result));
        return std::nullopt;
    }
    return l;
}

// A command on a project file: the file is read first, and one that cannot be is a failure
// (exit 1) before anything else is looked at.
int withProject(const Cli::Parsed& p, int (*run)(const Cli::Parsed&, const Loaded&)) {
    // rc is returned only when load has failed and filled it; otherwise the command's own result
    // counts.
    int rc = 0;
    const auto project = load(p.argument(0), &rc);
    return project ? run(p, *project) : rc;
}

// Accepts 0 up to SeriesCount - 1: with three series 0, 1 and 2 pass, while "3" and "abc" get the
// same message. A project without series refuses every index.
std::optional<int> seriesIndex(const Cli::Parsed& p, const Archive& ar, int* exitCode) {
    bool ok = false;
    const int k = p.argument(1).toInt(&ok);
    // ok is tested first because toInt gives 0 for a text that is no number, and 0 would pass as
    // the first series.
    if (!ok || k < 0 || uint32_t(k) >= ar.SeriesCount) {
        *exitCode = fail(QStringLiteral("no series %1 (the project has %2)")
                             .arg(p.argument(1))
                             .arg(ar.SeriesCount));
        return std::nullopt;
    }
    return k;
}

// The auto parameter takes any range of QString, so header lines and table rows of different types
// share this one function.
QString joinRow(const auto& cells) {
    QStringList list;
    for (const QString& c : cells)
        list << c;
    return list.join(u'\t');
}

// The table is NameEntries fields of NameEntrySize bytes laid end to end, so entry e starts at e *
// NameEntrySize and the caller must pass the whole table. Each entry is added, even one that
// decodes to nothing, so a name's place in the line is its entry number.
QString nameTableLine(const uint8_t* table) {
    QStringList names;
    for (int e = 0; e < NameEntries; ++e)
        names << Cp1251::decodeField(table + e * NameEntrySize, NameEntrySize);
    return names.join(QStringLiteral(" | "));
}

// The checking has happened in load by the time this runs; a file that could not be read never
// gets here.
int checkProject(const Cli::Parsed&, const Loaded&) {
    out(QStringLiteral("ok"));
    return 0;
}

// The pattern of the command functions below: a static built at the first call, whose address
// stays valid for the list in commands(). The run lambda captures nothing, which is what lets it
// convert to the plain function pointer in Cli::Command.
const Cli::Command& checkCommand() {
    static const Cli::Command c{
        .name = QStringLiteral("check"),
        .summary = QStringLiteral("verify a project file; prints ok"),
        .arguments = {projectArgument()},
        // Accepted as by every command, so that scripts can pass it everywhere.
        .options = {Cli::languageOption()},
        .details = QStringLiteral("Reads FILE as the program opens a project and prints \"ok\"; "
                                  "a file the program would refuse exits with 1 and says why."),
        .run = [](const Cli::Parsed& p) { return withProject(p, checkProject); },
    };
    return c;
}

int printInfo(const Cli::Parsed&, const Loaded& project) {
    const Archive& ar = *project.archive;
    out(QStringLiteral("records\t%1").arg(ar.RecordCount));
    out(QStringLiteral("series\t%1").arg(ar.SeriesCount));
    out(QStringLiteral("soil names\t") + nameTableLine(ar.SoilNames));
    out(QStringLiteral("object names\t") + nameTableLine(ar.ObjectNames));
    // The size is that of the stored comment block in bytes, not the number of comments.
    out(QStringLiteral("comments\t%1")
            .arg(project.result.comments.isEmpty()
                     ? QStringLiteral("no")
                     : QStringLiteral("yes (%1 bytes)").arg(project.result.comments.size())));
    return 0;
}

const Cli::Command& infoCommand() {
    static const Cli::Command c{
        .name = QStringLiteral("info"),
        .summary = QStringLiteral("record and series counts, name tables, comments"),
        .arguments = {projectArgument()},
        // Accepted as by every command, so that scripts can pass it everywhere.
        .options = {Cli::languageOption()},
        .details = QStringLiteral("Prints the record and series counts, the soil and object "
                                  "names and whether the project has comments, one tab-separated "
                                  "line each."),
        .run = [](const Cli::Parsed& p) { return withProject(p, printInfo); },
    };
    return c;
}

// The headers are printed in any case, so a project without series gives the header lines alone.
int printSeries(const Cli::Parsed& p, const Loaded& project) {
    const int lang = p.language();
    for (const auto& row : table1Headers(lang))
        out(joinRow(row));
    // Counts in the unsigned type of SeriesCount, so the comparison mixes no signs; table1Row
    // wants an int.
    for (uint32_t k = 0; k < project.archive->SeriesCount; ++k)
        out(joinRow(table1Row(*project.archive, int(k), lang)));
    return 0;
}

const Cli::Command& seriesCommand() {
    static const Cli::Command c{
        .name = QStringLiteral("series"),
        .summary = QStringLiteral("the series table"),
        .arguments = {projectArgument()},
        .options = {Cli::languageOption()},
        .details = QStringLiteral("Prints the main window's series table, tab-separated, with its "
                                  "headers."),
        .run = [](const Cli::Parsed& p) { return withProject(p, printSeries); },
    };
    return c;
}

// The table's data comes one column per drop but is printed by rows, so the columns are all
// gathered before the first line goes out. With three drops each line has four cells: the label
// and one value per drop.
int printDrops(const Cli::Parsed& p, const Loaded& project) {
    int rc = 0;
    const auto k = seriesIndex(p, *project.archive, &rc);
    if (!k)
        return rc;
    const auto labels = table2Labels(p.language());
    const int drops = table2DropCount(*project.archive, *k);
    std::vector<std::array<QString, Table2Rows>> columns;
    // Drops are numbered from 1 here, although the series index counts from 0.
    for (int j = 1; j <= drops; ++j)
        columns.push_back(table2Column(*project.archive, *k, j));
    for (int row = 0; row < Table2Rows; ++row) {
        QStringList cells{labels[size_t(row)]};
        for (const auto& c : columns)
            cells << c[size_t(row)];
        out(cells.join(u'\t'));
    }
    return 0;
}

const Cli::Command& dropsCommand() {
    static const Cli::Command c{
        .name = QStringLiteral("drops"),
        .summary = QStringLiteral("the drops table of series INDEX (0-based)"),
        .arguments = {projectArgument(), indexArgument()},
        .options = {Cli::languageOption()},
        .details = QStringLiteral("Prints the drops table of one series as the main window shows "
                                  "it: a row label, then one column per drop, tab-separated."),
        .run = [](const Cli::Parsed& p) { return withProject(p, printDrops); },
    };
    return c;
}

int printCurves(const Cli::Parsed& p, const Loaded& project) {
    const bool force = p.isSet(QStringLiteral("force"));
    // One comparison catches both mistakes: neither flag gives false == false, both give true ==
    // true. The project has been read by then, so an unreadable file is reported before a missing
    // flag.
    if (force == p.isSet(QStringLiteral("displacement")))
        return fail(QStringLiteral("curves needs exactly one of --force and --displacement"));
    int rc = 0;
    const auto k = seriesIndex(p, *project.archive, &rc);
    if (!k)
        return rc;
    // force alone decides the kind, since the check above leaves --displacement as the only other
    // case.
    const auto lines = curveDataLines(
        *project.archive, *k, force ? CurveKind::Force : CurveKind::Displacement, p.language());
    for (const QString& line : lines)
        out(line);
    return 0;
}

// The two OneOf options have to stay next to each other to form one group in the usage line. That
// marking only affects the help; printCurves enforces the choice.
const Cli::Command& curvesCommand() {
    static const Cli::Command c{
        .name = QStringLiteral("curves"),
        .summary = QStringLiteral("curve data of every drop of series INDEX"),
        .arguments = {projectArgument(), indexArgument()},
        .options =
            {{{QStringLiteral("force")}, {}, QStringLiteral("the force curves"), Cli::Use::OneOf},
             {{QStringLiteral("displacement")},
              {},
              QStringLiteral("the displacement curves"),
              Cli::Use::OneOf},
             Cli::languageOption()},
        .details = QStringLiteral("Prints the curve data of every drop of one series, the force "
                                  "or the displacement over time, as the curve window exports "
                                  "it."),
        .run = [](const Cli::Parsed& p) { return withProject(p, printCurves); },
    };
    return c;
}

// The comments travel as the bytes of an ini text: each key of the comment section is a series
// number, and its value is the comment.
int printComments(const Cli::Parsed&, const Loaded& project) {
    IniFile ini;
    ini.loadFromBytes(project.result.comments);
    const QString section = QString::fromUtf16(CommentSection);
    for (const QString& key : ini.keys(section)) {
        QString text = OneToCRLF(ini.readString(section, key));
        // The pairs go first. Were single line feeds replaced before them, each pair would leave
        // its carriage return in the output. "a", CR, LF, "b" comes out as a\nb on one line.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\\n"));
        text.replace(u'\n', QStringLiteral("\\n"));
        out(key + u'\t' + text);
    }
    return 0;
}

const Cli::Command& commentsCommand() {
    static const Cli::Command c{
        .name = QStringLiteral("comments"),
        .summary = QStringLiteral("one line per comment: series number, tab, text"),
        .arguments = {projectArgument()},
        // Accepted as by every command, so that scripts can pass it everywhere.
        .options = {Cli::languageOption()},
        .details = QStringLiteral("Prints the project's comments, one line each: the series "
                                  "number, a tab and the text, its line breaks written \\n."),
        .run = [](const Cli::Parsed& p) { return withProject(p, printComments); },
    };
    return c;
}

// Checks run from form to content: unreadable numbers are wrong use with exit 2, then missing
// options and values out of range go through fail. Nothing is written until all have passed.
int synthesize(const Cli::Parsed& p) {
    // Numbers that are no numbers are wrong use, whatever else is missing.
    bool ok = true;
    // Optional, because 0 is a valid number of records and must not look like a missing option.
    // Being 64 bits wide, it also lets a number too large for an int reach the range check instead
    // of failing as unreadable.
    std::optional<long long> records;
    if (p.isSet(QStringLiteral("records")))
        records = p.value(QStringLiteral("records")).toLongLong(&ok);
    // ok starts as true and changes only when the option is given, so an absent --records passes
    // here and is caught as missing further down.
    if (!ok)
        return p.wrongUse(QStringLiteral("bad value for --records: ") +
                          p.value(QStringLiteral("records")));
    uint64_t seed = 1;
    if (p.isSet(QStringLiteral("seed")))
        seed = p.value(QStringLiteral("seed")).toULongLong(&ok);
    if (!ok)
        return p.wrongUse(QStringLiteral("bad value for --seed: ") +
                          p.value(QStringLiteral("seed")));
    // "-o" with an empty name counts as missing, the same as no -o at all.
    const QString output = p.value(QStringLiteral("o"));
    if (output.isEmpty() || !records)
        return fail(Cli::requirements(p.command()));
    // Has to come before the cast to int below, which could change a larger value.
    if (*records < 0 || *records > MaxRecords)
        return fail(QStringLiteral("--records must be 0..%1").arg(MaxRecords));
    auto archive = std::make_unique<Archive>();
    // The archive is filled first because the comments are made from it. Both use the same seed,
    // which is what makes the whole file repeatable.
    synthesizeArchive(*archive, int(*records), seed);
    const QByteArray comments =
        p.isSet(QStringLiteral("comments")) ? synthesizeComments(*archive, seed) : QByteArray();
    QString error;
    if (!writeProjectFile(output, *archive, comments, &error))
        return fail(output + QStringLiteral(": cannot write: ") + error);
    return 0;
}

// Required only shapes the usage and the text of Cli::requirements; it is synthesize that refuses
// to run without these options.
const Cli::Command& synthCommand() {
    static const Cli::Command c{
        .name = QStringLiteral("synth"),
        .summary = QStringLiteral("write a synthetic project"),
        .options = {{{QStringLiteral("o")},
                     QStringLiteral("FILE"),
                     QStringLiteral("the project file to write"),
                     Cli::Use::Required},
                    {{QStringLiteral("records")},
                     QStringLiteral("N"),
                     QStringLiteral("how many records (drops), 0 to %1").arg(MaxRecords),
                     Cli::Use::Required},
                    {{QStringLiteral("seed")},
                     QStringLiteral("S"),
                     QStringLiteral("the seed of the made-up values (default 1); the same seed "
                                    "gives the same file")},
                    {{QStringLiteral("comments")},
                     {},
                     QStringLiteral("give some of the series comments")},
                    Cli::languageOption()},
        .details = QStringLiteral("Writes a project of made-up series with one to ten drops each, "
                                  "with name tables, for trying the program and the tool."),
        .run = synthesize,
    };
    return c;
}

// The converter's window on a terminal: status texts and warnings on stderr, the progress
// only where someone watches, an existing output simply overwritten (there is nobody to ask).
class TerminalConverterHost : public ConverterHost, public UserInterface {
public:
    // Warnings and write errors, held back while the converter runs. convert gives the last one as
    // the reason of a failure, or prints them all as warnings after a success.
    QStringList messages;

    void beforeImport() override {}
    bool question(const QString&, bool, Look) override { return true; }
    // The percentage is wiped first, or the text would be appended to it on the same terminal
    // line.
    void status(const QString& text) override {
        endProgressLine();
        line(text);
    }
    void history(const QString&) override {}
    // Printed at once and not kept in messages, so convert does not repeat it as the reason of a
    // failure.
    void error(const QString& text) override { status(text); }
    void warning(const QString& text) override { messages << text; }
    // May be called as often as the converter likes: the terminal is written to only when the
    // whole percentage changes or the line is to go away.
    void progress(int position, int maximum, bool visible) override {
        if (!tty_)
            return;
        if (!visible) {
            endProgressLine();
            return;
        }
        // A maximum of 0 would divide by zero and counts as 0%. Fractions are cut off: 7 of 8
        // gives 87.
        const int percent = maximum > 0 ? position * 100 / maximum : 0;
        if (percent != shown_) {
            std::fprintf(stderr, "\r%3d%%", percent);
            std::fflush(stderr);
            shown_ = percent;
        }
    }
    // The folder is created when first asked for and the same one is returned afterwards;
    // QTemporaryDir deletes it with the host. The trailing slash lets a file name be appended
    // directly, and an empty string says that no folder could be made.
    QString temporaryFolder() override {
        if (!temp_)
            temp_.emplace();
        return temp_->isValid() ? temp_->path() + u'/' : QString();
    }
    // Writes the project with an empty comment block. The reason of a failure goes into messages,
    // where convert picks it up.
    bool saveArchive(const Archive& archive, const QString& path) override {
        QString error;
        if (writeProjectFile(path, archive, QByteArray(), &error))
            return true;
        messages << path + QStringLiteral(": cannot write: ") + error;
        return false;
    }

private:
    void line(const QString& text) {
        const QByteArray bytes = text.toUtf8();
        std::fprintf(stderr, "%s\n", bytes.constData());
    }
    // Five spaces cover the four columns of the percentage. Does nothing when none is showing, so
    // it can be called before any output.
    void endProgressLine() {
        if (shown_ >= 0)
            std::fputs("\r     \r", stderr);
        shown_ = -1;
    }

    // Empty until temporaryFolder is called, so a conversion that needs no folder creates none.
    std::optional<QTemporaryDir> temp_;
    // Tests stderr, where the progress goes; stdout may be piped to a script without turning the
    // progress off.
    const bool tty_ = isatty(fileno(stderr)) != 0;
    // The percentage now on the terminal, or -1 for none. Starting below 0 makes the first 0%
    // count as a change and be shown.
    int shown_ = -1;
};

// Puts the parser's result code into words. convert asks for it only when the converter left no
// message, and codes without a case of their own share the last text.
QString scannerFailure(int result) {
    switch (result) {
    case ConvResult::ShortRead:
        return QStringLiteral("the document could not be read to its end");
    case ConvResult::EndOfDocument:
        return QStringLiteral("the document has no series list or ends inside a series");
    case ConvResult::BadNumber:
        return QStringLiteral("a value in the document is not a number");
    default:
        return QStringLiteral("the document is not laid out as the phone writes it");
    }
}

int convert(const Cli::Parsed& p) {
    const QString input = p.argument(0);
    // isFile is false for a folder as well as for a missing path, so both stop here.
    if (!QFileInfo(input).isFile())
        return fail(input + QStringLiteral(": no such file"));
    // The default only appends "12": site.vrk becomes site.vrk12, in the same folder. An empty -o
    // means the default too.
    const QString output = p.value(QStringLiteral("o")).isEmpty() ? input + QStringLiteral("12")
                                                                  : p.value(QStringLiteral("o"));
    // Set before the converter is made, so the language is settled before it produces any text.
    LanguageFlag = p.language();
    auto archive = std::make_unique<Archive>();
    // One object serves as both interfaces the converter asks for, hence the two equal arguments
    // below. It is declared before the converter and so outlives it.
    TerminalConverterHost host;
    TProjectConverter converter(*archive, host, host);
    const QString written = converter.Convert(input, output);
    // An empty path is the converter's sign of failure; otherwise it is the path written, which
    // goes to stdout for scripts.
    if (written.isEmpty()) {
        if (!host.messages.isEmpty())
            return fail(input + QStringLiteral(": ") + host.messages.last());
        return fail(input + QStringLiteral(": ") + scannerFailure(converter.lastParserResult()));
    }
    // fail is used for its message alone. Its result is dropped, so warnings leave the exit code
    // at 0.
    for (const QString& m : host.messages)
        fail(QStringLiteral("warning: ") + m);
    out(written);
    return 0;
}

const Cli::Command& convertCommand() {
    static const Cli::Command c{
        .name = QStringLiteral("convert"),
        .summary = QStringLiteral("convert a smartphone project into a project file (OUT "
                                  "defaults to FILE.vrk12; an existing OUT is overwritten)"),
        .arguments = {{QStringLiteral("FILE.vrk"), QStringLiteral("the smartphone project")}},
        .options = {{{QStringLiteral("o")},
                     QStringLiteral("OUT"),
                     QStringLiteral("the project file to write (default: FILE.vrk12); an "
                                    "existing one is overwritten")},
                    Cli::languageOption()},
        .details = QStringLiteral(
            "Imports a smartphone project with the converter of the program's Open action. "
            "Status texts go to stderr, the progress too when stderr is a terminal; on success "
            "the written path is printed. A failure exits with 1 and says why."),
        .run = convert,
    };
    return c;
}

// The parser does not enforce -o, so it is checked here, before the instrument is approached.
int download(const Cli::Parsed& p) {
    const QString output = p.value(QStringLiteral("o"));
    if (output.isEmpty())
        return fail(Cli::requirements(p.command()));
    LanguageFlag = p.language();
    return downloadArchive(output);
}

const Cli::Command& downloadCommand() {
    static const Cli::Command c{
        .name = QStringLiteral("download"),
        .summary = QStringLiteral("read the instrument's archive into a project file"),
        .options = {{{QStringLiteral("o")},
                     QStringLiteral("FILE"),
                     QStringLiteral("the project file to write; written whole or not at all"),
                     Cli::Use::Required},
                    Cli::languageOption()},
        .details = QStringLiteral(
            "Reads the instrument's whole archive and writes it as a project file. A progress "
            "bar goes to stderr when it is a terminal; a failure exits with 1 and says why."),
        .run = download,
    };
    return c;
}

// An empty name means "skip this memory" to dumpMemories, so "--flash=" is the same as leaving
// --flash out, and at least one name must be non-empty.
int dump(const Cli::Parsed& p) {
    const QString eeprom = p.value(QStringLiteral("eeprom"));
    const QString flash = p.value(QStringLiteral("flash"));
    if (eeprom.isEmpty() && flash.isEmpty())
        return fail(QStringLiteral("dump needs --eeprom FILE, --flash FILE or both"));
    LanguageFlag = p.language();
    return dumpMemories(eeprom, flash);
}

// Neither option is marked Required, since either is enough by itself; dump checks that one is
// there.
const Cli::Command& dumpCommand() {
    static const Cli::Command c{
        .name = QStringLiteral("dump"),
        .summary = QStringLiteral("copy the instrument's EEPROM and/or Flash into files"),
        .options = {{{QStringLiteral("eeprom")},
                     QStringLiteral("FILE"),
                     QStringLiteral("write the EEPROM's bytes into FILE")},
                    {{QStringLiteral("flash")},
                     QStringLiteral("FILE"),
                     QStringLiteral("write the Flash's bytes into FILE")},
                    Cli::languageOption()},
        .details = QStringLiteral("Copies the instrument's memories byte for byte; at least one "
                                  "of --eeprom and --flash is needed. An incomplete image is "
                                  "never left behind under the chosen name."),
        .run = dump,
    };
    return c;
}

// Declared ahead because of a circle: commands() lists the help command, whose showHelp finds
// other commands through commands().
const Cli::Command& helpCommand();

// Every command, in the order of the list.
const QList<const Cli::Command*>& commands() {
    // Holds pointers to the statics inside the command functions, which live until the program
    // ends. Building a description must not call commands(), as that would enter this
    // initialisation a second time; helpCommand only stores the address of showHelp.
    static const QList<const Cli::Command*> all{
        &checkCommand(),    &infoCommand(),     &seriesCommand(),     &dropsCommand(),
        &curvesCommand(),   &commentsCommand(), &synthCommand(),      &convertCommand(),
        &downloadCommand(), &dumpCommand(),     &reportCommand(),     &protocolCommand(),
        &namesCommand(),    &coefkuCommand(),   &screenshotCommand(), &pointsCommand(),
        &verdictCommand(),  &libraryCommand(),  &helpCommand(),
    };
    return all;
}

// Names must match exactly, case included. Callers have to handle nullptr, which stands for an
// unknown command.
const Cli::Command* commandNamed(const QString& name) {
    for (const Cli::Command* c : commands())
        if (c->name == name)
            return c;
    return nullptr;
}

// The list is made from commands(), so a command added there appears here without further work.
QString globalHelp() {
    QString text = QStringLiteral("usage: vrk12-tool [-h | --help] [-v | --version] COMMAND "
                                  "[ARGUMENTS]\n\ncommands:\n");
    for (const Cli::Command* c : commands())
        text += Cli::listEntry(*c);
    text += u'\n' + Cli::wrapped(QStringLiteral("\"vrk12-tool help COMMAND\" or \"vrk12-tool "
                                                "COMMAND --help\" tells a command's arguments "
                                                "and options. The instrument commands use the "
                                                "USB library named by VRK12_LIBUSB (default "
                                                "libusb-0.1.so.4)."),
                                 0);
    return text;
}

// Wrong use before a command is known: the message and the list of commands, exit 2.
int globalWrongUse(const QString& why) {
    // Only the message is wanted; the exit code is the 2 below, not what fail returns.
    fail(why);
    const QByteArray text = globalHelp().toUtf8();
    // The help goes to stderr here, so a script reading stdout gets nothing it could mistake for a
    // result.
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
    return 2;
}

// COMMAND is optional, so without one the whole list is printed. An unknown name is wrong use and
// gives exit 2.
int showHelp(const Cli::Parsed& p) {
    if (p.arguments().isEmpty())
        return Cli::printOut(globalHelp());
    const Cli::Command* c = commandNamed(p.argument(0));
    if (!c)
        return globalWrongUse(QStringLiteral("unknown command ") + p.argument(0));
    return Cli::printOut(Cli::help(*c));
}

const Cli::Command& helpCommand() {
    static const Cli::Command c{
        .name = QStringLiteral("help"),
        .summary = QStringLiteral("this list, or what COMMAND does and its options"),
        .arguments = {{QStringLiteral("COMMAND"), QStringLiteral("the command to tell of"), true}},
        .run = showHelp,
    };
    return c;
}

} // namespace

int main(int argc, char** argv) {
    QStringList words;
    for (int i = 1; i < argc; ++i)
        words << QString::fromLocal8Bit(argv[i]);

    // The program's own options come before the command; everything after it is the command's.
    QCommandLineParser parser;
    // Reading stops at the first word that is no option. In "drops FILE 0 --lang en" all five
    // words stay positional; otherwise this parser would refuse --lang, which it does not know.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    const QCommandLineOption helpOption(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption versionOption(
        QStringList{QStringLiteral("v"), QStringLiteral("version")});
    parser.addOptions({helpOption, versionOption});
    // parse() takes its first element for the program's name and skips it, so one is put in front.
    // Unlike process(), it leaves messages and exit codes to this function.
    if (!parser.parse(QStringList{QStringLiteral("vrk12-tool")} + words)) {
        // Only the words before the command were read as options: the culprit is among them.
        for (const QString& w : words) {
            // A plain word ends the options, and so does "--"; a single "-" counts as a plain
            // word.
            if (!w.startsWith(u'-') || w == u"-" || w == u"--")
                break;
            // Cuts off a value, so "--help=x" is looked up as "--help".
            const QString typed = w.section(u'=', 0, 0);
            // Short options may be written together: "-hv" is known because each letter is h or v,
            // while "-hx" is not and is reported whole.
            const bool known = typed.startsWith(QLatin1String("--"))
                                   ? helpOption.names().contains(typed.mid(2)) ||
                                         versionOption.names().contains(typed.mid(2))
                                   : std::all_of(typed.begin() + 1, typed.end(),
                                                 [](QChar c) { return c == u'h' || c == u'v'; });
            if (!known)
                return globalWrongUse(QStringLiteral("unknown option ") + typed);
            // Neither option takes a value, so a known one with "=" must be the culprit:
            // "--help=x" gives "--help takes no value".
            if (w.contains(u'='))
                return globalWrongUse(typed + QStringLiteral(" takes no value"));
        }
        // Reached when the loop finds no culprit; the parser's own text is then the best there is.
        return globalWrongUse(parser.errorText());
    }
    const QStringList rest = parser.positionalArguments();
    // Tested before the version, so help wins when both are given. "vrk12-tool --help info" prints
    // the help of info, the same as "vrk12-tool help info".
    if (parser.isSet(helpOption)) {
        if (rest.isEmpty())
            return Cli::printOut(globalHelp());
        const Cli::Command* c = commandNamed(rest[0]);
        return c ? Cli::printOut(Cli::help(*c))
                 : globalWrongUse(QStringLiteral("unknown command ") + rest[0]);
    }
    // The literals are joined at compile time, so VRK_FILE_VERSION has to be a string literal.
    if (parser.isSet(versionOption))
        return Cli::printOut(QStringLiteral("vrk12-tool " VRK_FILE_VERSION "\n"));
    if (rest.isEmpty())
        return globalWrongUse(QStringLiteral("no command given"));
    const Cli::Command* command = commandNamed(rest[0]);
    if (!command)
        return globalWrongUse(QStringLiteral("unknown command ") + rest[0]);
    // The command's name is dropped, so argument 0 of the Parsed object is the first word after
    // it.
    return Cli::run(*command, rest.mid(1));
}
