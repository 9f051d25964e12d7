// `names` and `coefku`: the instrument's name tables and Ku table to and from the editors'
// files, through the same operations and file formats as the editor windows.

#include "i18n/messages.h"
#include "ownoptions.h"
#include "session.h"
#include "toolmessages.h"
#include "usb/instrumenttables.h"
#include "usb/tablefiles.h"

#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

// Prints one line as UTF-8 on stdout. fail() flushes stdout before it writes to stderr, so the
// lines said here come out ahead of the error that follows them.
void say(const QString& line) {
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
}

// The instrument ready for commands, each waited for as the tool waits for any.
class TableSession {
public:
    QString open() { return session_.open(); }
    // Adapts the session to the table functions, which want the result code of each command and
    // not just success or failure: kuFailure tells a refusal from other results by it. The lambda
    // holds `this`, so a runner must not outlive its TableSession.
    RunTableCommand runner() {
        return [this](const std::shared_ptr<UsbCommand>& c) {
            session_.run(c);
            return c->result.load();
        };
    }
    QString failure(const QString& what) const { return session_.failure(what); }

private:
    // Destroyed with the TableSession, which closes the device on the early returns of the
    // commands as well.
    Session session_;
};

// An editors' file, read and checked; empty with a message when it is not one.
std::optional<IniFile> loadChecked(const QString& path, bool (*accepted)(const IniFile&),
                                   int* exitCode) {
    // Three checks in turn, each with its own message: the path is a file, it loads as an INI
    // file, and the caller's test accepts the contents. A failure has been printed by the time
    // nullopt is returned, so callers just pass the exit code on. On success exitCode is left
    // untouched.
    IniFile ini;
    QString error;
    // isFile is also false for a directory, which therefore ends here and not in the loader.
    if (!QFileInfo(path).isFile()) {
        *exitCode = fail(path + QStringLiteral(": no such file"));
        return std::nullopt;
    }
    if (!TableFiles::loadIni(path, ini, &error)) {
        *exitCode = fail(path + QStringLiteral(": ") + error);
        return std::nullopt;
    }
    // The test decides which kind of file this is: the names command and the coefku command each
    // pass their own, so one loader serves both.
    if (!accepted(ini)) {
        *exitCode = fail(Msg(MsgId::FileUnreadable) + QStringLiteral(": ") + path);
        return std::nullopt;
    }
    return ini;
}

// Reads both tables before it touches the output. If the objects fail after the soils were read,
// the command ends with 1 and a file already at that path stays as it was.
int namesRead(const QString& output) {
    TableSession s;
    if (const QString problem = s.open(); !problem.isEmpty())
        return fail(problem);
    uint8_t soils[NameTableSize] = {};
    uint8_t objects[NameTableSize] = {};
    if (readNameTable(NameTable::Soils, soils, s.runner()) != UsbOk)
        return fail(s.failure(Msg(MsgId::ReadingSoilNames)));
    say(Msg(MsgId::SoilNamesRead));
    if (readNameTable(NameTable::Objects, objects, s.runner()) != UsbOk)
        return fail(s.failure(Msg(MsgId::ReadingObjectNames)));
    say(Msg(MsgId::ObjectNamesRead));
    QString error;
    // One file holds both tables, which is why nothing is saved after the first one alone.
    if (!TableFiles::writeFileAtomically(output, TableFiles::namesFileBytes(soils, objects),
                                         &error))
        return fail(output + QStringLiteral(": cannot write: ") + error);
    say(Msg(MsgId::NamesSavedToFile) + output);
    return 0;
}

// The unnamed flag is there because readOrWrite takes one function type for both commands. The
// names command has no --yes option, so it arrives as false.
int namesWrite(const QString& input, bool) {
    int rc = 1;
    // The file is loaded and checked before the session opens: a bad file is reported even with no
    // instrument plugged in.
    const auto ini = loadChecked(input, TableFiles::namesFileAccepted, &rc);
    if (!ini)
        return rc;
    uint8_t soils[NameTableSize];
    uint8_t objects[NameTableSize];
    TableFiles::namesFromFile(*ini, soils, objects);
    TableSession s;
    if (const QString problem = s.open(); !problem.isEmpty())
        return fail(problem);
    // The two tables go out one after the other. If the objects fail, the soil names have already
    // been written, and the line said in between tells the user so.
    if (writeNameTable(NameTable::Soils, soils, s.runner()) != UsbOk)
        return fail(s.failure(Msg(MsgId::WritingSoilNames)));
    say(Msg(MsgId::SoilNamesWritten));
    if (writeNameTable(NameTable::Objects, objects, s.runner()) != UsbOk)
        return fail(s.failure(Msg(MsgId::WritingObjectNames)));
    say(Msg(MsgId::ObjectNamesWritten));
    return 0;
}

// Taken from the default locale. The same separator is used for the file that is written, for
// reading cells back and for the values in messages.
QString decimalSeparator() {
    return QLocale().decimalPoint();
}

// The texts of a refused Ku command say that the instrument does not do it.
QString kuFailure(const TableSession& s, int result, const QString& what) {
    // A link error counts as a refusal here too. The step then moves into parentheses after the
    // "not supported" text; for other results the step stands alone. As failure() describes the
    // last command, call this before running another one.
    if (result == UsbRefused || result == UsbLinkError)
        return s.failure(Msg(MsgId::KuNotSupported) + QStringLiteral(" (") + what + u')');
    return s.failure(what);
}

int coefkuRead(const QString& output) {
    TableSession s;
    if (const QString problem = s.open(); !problem.isEmpty())
        return fail(problem);
    KuEntry table[10] = {};
    // The code is kept and not just compared with UsbOk, because kuFailure words the message by
    // it.
    if (const int result = readKuTable(table, s.runner()); result != UsbOk)
        return fail(kuFailure(s, result, Msg(MsgId::ReadingKu)));
    say(Msg(MsgId::KuRead));
    QString error;
    // Turns the entries into the cell texts that the coefficient file stores, with the locale's
    // separator; coefkuWrite goes the opposite way with textsToKu.
    const auto texts = TableFiles::kuToTexts(table, decimalSeparator());
    if (!TableFiles::writeFileAtomically(output, TableFiles::kuFileBytes(texts), &error))
        return fail(output + QStringLiteral(": cannot write: ") + error);
    say(Msg(MsgId::KuSavedToFile) + output);
    return 0;
}

// Writes a coefficient file only when every cell holds a number, after listing the entries
// that change; a set whose Ku leaves 0.80..1.10 over Evd 20..200 MPa is written only with
// --yes. Whatever stops it stops it before the first entry goes out.
int coefkuWrite(const QString& input, bool yes) {
    int rc = 1;
    const auto ini = loadChecked(input, TableFiles::kuFileAccepted, &rc);
    if (!ini)
        return rc;
    const auto texts = TableFiles::kuFromFile(*ini);
    const QString separator = decimalSeparator();
    // All cells without a number are gathered first, so one message names them together and the
    // user can correct the file in one go. An absent or empty cell is marked as such; another is
    // shown with its text, as in KEY "abc".
    if (const auto cells = TableFiles::kuCellsWithoutNumber(texts, separator); !cells.isEmpty()) {
        QStringList named;
        for (const TableFiles::KuCell& cell : cells) {
            const QString& text = texts[size_t(cell.row)][size_t(cell.column)];
            named << TableFiles::kuCellKey(cell) + (text.isEmpty()
                                                        ? QStringLiteral(" (missing or empty)")
                                                        : QStringLiteral(" \"") + text + u'"');
        }
        return fail(input + QStringLiteral(": not a number: ") + named.join(QStringLiteral(", ")) +
                    QStringLiteral("; nothing written"));
    }
    // Opened only after the file has passed, so a refusal up to this point needs no instrument.
    TableSession s;
    if (const QString problem = s.open(); !problem.isEmpty())
        return fail(problem);
    // What changes is told against what the instrument holds now.
    KuEntry before[TableFiles::KuRows] = {};
    if (const int result = readKuTable(before, s.runner()); result != UsbOk)
        return fail(kuFailure(s, result, Msg(MsgId::ReadingKu)));
    KuEntry table[TableFiles::KuRows];
    // The new table starts as a copy of what was read, so a field that textsToKu leaves alone
    // keeps the instrument's value and does not show up as a change.
    std::memcpy(table, before, sizeof table);
    TableFiles::textsToKu(texts, table, separator);
    QStringList implausible;
    // Plausibility is tested on the changes alone: an entry the instrument already holds, and the
    // file repeats, gives no warning and needs no --yes.
    for (const TableFiles::KuChange& change : TableFiles::kuChanges(before, table)) {
        // Rows count from 0 and are shown from 1 with two digits: row 0 gives "CoefKu_01: " and
        // row 9 gives "CoefKu_10: ".
        const QString row = QStringLiteral("CoefKu_%1: ").arg(change.row + 1, 2, 10, QChar(u'0'));
        say(row + TableFiles::describeKuChange(change, separator));
        if (!TableFiles::kuPlausible(change.after))
            implausible << row + TableFiles::describeKuRange(change.after, separator);
    }
    // By now the changes are listed on stdout, so the user has seen the new values before this
    // refusal or warning.
    if (!implausible.isEmpty()) {
        const QString warning =
            QStringLiteral("Ku outside %1 ... %2: ")
                .arg(TableFiles::formatKuValue(TableFiles::KuPlausibleLowest, separator),
                     TableFiles::formatKuValue(TableFiles::KuPlausibleHighest, separator)) +
            implausible.join(QStringLiteral("; "));
        if (!yes)
            return fail(warning +
                        QStringLiteral("; nothing written (--yes writes it all the same)"));
        // Used here for its output on stderr only; the 1 it returns is dropped and the write goes
        // on.
        fail(QStringLiteral("warning: ") + warning);
    }
    // The whole table is handed over and not just the changed entries, also when the file changes
    // nothing.
    if (const int result = writeKuTable(table, s.runner()); result != UsbOk)
        return fail(kuFailure(s, result, Msg(MsgId::WritingKu)));
    say(Msg(MsgId::KuWritten));
    return 0;
}

// "read -o FILE" or "write FILE": runs the one asked for, after the language is set.
int readOrWrite(const Cli::Parsed& p, int (*read)(const QString&),
                int (*write)(const QString&, bool yes)) {
    // Argument 0 is the action and argument 1, for write, the file. Each action refuses the option
    // that belongs to the other, and all these checks come before the language is set and the
    // instrument is reached.
    const QString action = p.argument(0);
    const QString output = p.value(QStringLiteral("o"));
    const QString name = p.command().name + u' ' + action;
    // Only coefku knows --yes (asking the parser about an option it lacks is a warning).
    const bool yes =
        std::any_of(p.command().options.begin(), p.command().options.end(),
                    [](const Cli::Option& o) { return o.names.contains(QStringLiteral("yes")); }) &&
        p.isSet(QStringLiteral("yes"));
    if (action == u"read") {
        if (yes)
            return p.wrongUse(name + QStringLiteral(" takes no --yes"));
        // The action itself counts as one argument, so a second one is already too many for read.
        if (p.arguments().size() > 1)
            return p.wrongUse(QStringLiteral("unexpected argument ") + p.argument(1));
        // options[0] is -o and arguments[1] is the file because tableCommand puts them there;
        // changing the order there would make these messages name the wrong thing.
        if (output.isEmpty())
            return p.wrongUse(name + QStringLiteral(" needs -o ") +
                              p.command().options[0].valueName);
    } else if (action == u"write") {
        if (p.isSet(QStringLiteral("o")))
            return p.wrongUse(name + QStringLiteral(" takes no -o"));
        if (p.arguments().size() < 2)
            return p.wrongUse(name + QStringLiteral(" needs ") + p.command().arguments[1].name);
    } else {
        return p.wrongUse(QStringLiteral("unknown action %1 (read or write)").arg(action));
    }
    // Must come before the call below, since the commands fetch their texts with Msg without
    // naming a language.
    LanguageFlag = p.language();
    return action == u"read" ? read(output) : write(p.argument(1), yes);
}

// The two table commands differ in their file and their operations only.
Cli::Command tableCommand(const QString& name, const QString& summary, const QString& file,
                          const QString& details, int (*run)(const Cli::Parsed&),
                          const QList<Cli::Option>& writeOptions = {}) {
    // The parser cannot demand the file or -o by itself, as each belongs to one form only;
    // readOrWrite checks them per action. Keep -o as the first option and the file as the second
    // argument, because readOrWrite finds them by position.
    Cli::Command c{
        .name = name,
        .summary = summary,
        .arguments = {{QStringLiteral("read|write"),
                       QStringLiteral("read: from the instrument into the file given by -o; "
                                      "write: from the file to the instrument")},
                      {file, QStringLiteral("the file to write to the instrument"), true}},
        .options = {{{QStringLiteral("o")},
                     file,
                     QStringLiteral("the file to write what is read"),
                     Cli::Use::InForms},
                    Cli::languageOption()},
        .details = details,
        .forms = {QStringLiteral("read -o ") + file, QStringLiteral("write ") + file},
        .run = run,
    };
    // Options of the write form only: written out in it.
    for (const Cli::Option& o : writeOptions) {
        // Works on the write form because that is the last in the list. For coefku it becomes
        // "write FILE.CoefKuVrk [--yes]".
        c.options.append(o);
        c.forms.last() += QStringLiteral(" [--") + o.names[0] + u']';
    }
    return c;
}

} // namespace

const Cli::Command& namesCommand() {
    // The lambda captures nothing, so it converts to the plain function pointer that `run` needs;
    // the two operations are named inside it.
    static const Cli::Command c = tableCommand(
        QStringLiteral("names"), QStringLiteral("the instrument's soil and object names"),
        QStringLiteral("FILE.NamesVrk"),
        QStringLiteral("read reads the soil and object name tables from the instrument into a "
                       "names file;\nwrite checks a names file and writes its twenty entries to "
                       "the instrument."),
        [](const Cli::Parsed& p) { return readOrWrite(p, namesRead, namesWrite); });
    return c;
}

const Cli::Command& coefkuCommand() {
    // The --yes option passed at the end is what readOrWrite looks for by name. Without it there,
    // the flag would reach coefkuWrite as false.
    static const Cli::Command c = tableCommand(
        QStringLiteral("coefku"), QStringLiteral("the instrument's Ku coefficients"),
        QStringLiteral("FILE.CoefKuVrk"),
        QStringLiteral("read reads the Ku coefficients from the instrument into a coefficient "
                       "file, with the decimal separator of the locale;\nwrite loads a "
                       "coefficient file and writes the ten entries to the instrument. Either "
                       "a point or a comma is taken as the decimal separator. A file with a "
                       "value that is not a number is refused; the entries that change are "
                       "listed (old -> new, with the Ku they give at Evd 20, 50, 100 and 200 "
                       "MPa), and a set whose Ku leaves 0.80 ... 1.10 anywhere over Evd "
                       "20-200 MPa is written only with --yes. A refused write writes nothing."),
        [](const Cli::Parsed& p) { return readOrWrite(p, coefkuRead, coefkuWrite); },
        {{{QStringLiteral("yes")},
          QString(),
          QStringLiteral("write also a set whose Ku leaves 0.80 ... 1.10 somewhere over Evd "
                         "20-200 MPa"),
          Cli::Use::InForms}});
    return c;
}
