// `names` and `coefku`: the instrument's name tables and Ku table to and from the editors'
// files, through the same operations and file formats as the editor windows.

#include "instrumenttables.h"
#include "messages.h"
#include "ownoptions.h"
#include "session.h"
#include "tablefiles.h"
#include "toolmessages.h"

#include <QFileInfo>
#include <QLocale>

#include <cstdio>
#include <optional>

namespace {

const char* const NamesUsage =
    "usage: vrk12-tool names read -o FILE.NamesVrk [--lang ru|en]\n"
    "       vrk12-tool names write FILE.NamesVrk [--lang ru|en]\n"
    "  read   reads the soil and object name tables from the instrument into a names file\n"
    "  write  checks a names file and writes its twenty entries to the instrument\n";

const char* const CoefKuUsage =
    "usage: vrk12-tool coefku read -o FILE.CoefKuVrk [--lang ru|en]\n"
    "       vrk12-tool coefku write FILE.CoefKuVrk [--lang ru|en]\n"
    "  read   reads the Ku coefficients from the instrument into a coefficient file, with the\n"
    "         decimal separator of the locale\n"
    "  write  loads a coefficient file and writes the ten entries to the instrument; a value\n"
    "         that is not a number keeps the coefficient the instrument has\n";

struct TableArgs {
    QString action; // "read" or "write"
    QString file;
};

void say(const QString& line) {
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
}

int usage(const char* text) {
    std::fputs(text, stderr);
    return 2;
}

// Parses "read -o FILE" or "write FILE" with an optional --lang; nothing after a message for
// wrong use. exitCode is set when the command is done (help, wrong use).
std::optional<TableArgs> parseArgs(const QStringList& args, const char* usageText, int* exitCode) {
    TableArgs t;
    QString output, lang;
    QStringList positional;
    for (int i = 0; i < args.size(); ++i) {
        const QString& s = args[i];
        if (s == u"-h" || s == u"--help") {
            std::fputs(usageText, stdout);
            *exitCode = 0;
            return std::nullopt;
        }
        if (s == u"-o" || s == u"--lang") {
            if (i + 1 >= args.size()) {
                fail(s + QStringLiteral(" needs a value"));
                *exitCode = usage(usageText);
                return std::nullopt;
            }
            (s == u"-o" ? output : lang) = args[++i];
        } else if (s.startsWith(u'-') && s.size() > 1) {
            fail(QStringLiteral("unknown option ") + s);
            *exitCode = usage(usageText);
            return std::nullopt;
        } else {
            positional << s;
        }
    }
    const bool readOk = positional.size() == 1 && positional[0] == u"read" && !output.isEmpty();
    const bool writeOk = positional.size() == 2 && positional[0] == u"write" && output.isEmpty();
    if ((!readOk && !writeOk) || (!lang.isEmpty() && lang != u"ru" && lang != u"en")) {
        *exitCode = usage(usageText);
        return std::nullopt;
    }
    t.action = positional[0];
    t.file = readOk ? output : positional[1];
    if (lang == u"ru")
        LanguageFlag = LangRussian;
    else if (lang == u"en")
        LanguageFlag = LangEnglish;
    else
        LanguageFlag = QLocale::system().language() == QLocale::Russian ? LangRussian : LangEnglish;
    return t;
}

// The instrument ready for commands, each waited for as the tool waits for any.
class TableSession {
public:
    QString open() { return session_.open(); }
    RunTableCommand runner() {
        return [this](const std::shared_ptr<UsbCommand>& c) {
            session_.run(c);
            return c->result.load();
        };
    }
    QString failure(const QString& what) const { return session_.failure(what); }

private:
    Session session_;
};

// An editors' file, read and checked; empty with a message when it is not one.
std::optional<IniFile> loadChecked(const QString& path, bool (*accepted)(const IniFile&),
                                   int* exitCode) {
    IniFile ini;
    QString error;
    if (!QFileInfo(path).isFile()) {
        *exitCode = fail(path + QStringLiteral(": no such file"));
        return std::nullopt;
    }
    if (!TableFiles::loadIni(path, ini, &error)) {
        *exitCode = fail(path + QStringLiteral(": ") + error);
        return std::nullopt;
    }
    if (!accepted(ini)) {
        *exitCode = fail(Msg(86) + QStringLiteral(": ") + path);
        return std::nullopt;
    }
    return ini;
}

int namesRead(const QString& output) {
    TableSession s;
    if (const QString problem = s.open(); !problem.isEmpty())
        return fail(problem);
    uint8_t soils[NameTableSize] = {};
    uint8_t objects[NameTableSize] = {};
    if (readNameTable(NameTable::Soils, soils, s.runner()) != UsbOk)
        return fail(s.failure(Msg(105)));
    say(Msg(108));
    if (readNameTable(NameTable::Objects, objects, s.runner()) != UsbOk)
        return fail(s.failure(Msg(106)));
    say(Msg(109));
    QString error;
    if (!TableFiles::writeFileAtomically(output, TableFiles::namesFileBytes(soils, objects),
                                         &error))
        return fail(output + QStringLiteral(": cannot write: ") + error);
    say(Msg(119) + output);
    return 0;
}

int namesWrite(const QString& input) {
    int rc = 1;
    const auto ini = loadChecked(input, TableFiles::namesFileAccepted, &rc);
    if (!ini)
        return rc;
    uint8_t soils[NameTableSize];
    uint8_t objects[NameTableSize];
    TableFiles::namesFromFile(*ini, soils, objects);
    TableSession s;
    if (const QString problem = s.open(); !problem.isEmpty())
        return fail(problem);
    if (writeNameTable(NameTable::Soils, soils, s.runner()) != UsbOk)
        return fail(s.failure(Msg(112)));
    say(Msg(115));
    if (writeNameTable(NameTable::Objects, objects, s.runner()) != UsbOk)
        return fail(s.failure(Msg(113)));
    say(Msg(116));
    return 0;
}

QString decimalSeparator() {
    return QLocale().decimalPoint();
}

// The texts of a refused Ku command say that the instrument does not do it.
QString kuFailure(const TableSession& s, int result, const QString& what) {
    if (result == UsbRefused || result == UsbLinkError)
        return s.failure(Msg(111) + QStringLiteral(" (") + what + u')');
    return s.failure(what);
}

int coefkuRead(const QString& output) {
    TableSession s;
    if (const QString problem = s.open(); !problem.isEmpty())
        return fail(problem);
    KuEntry table[10] = {};
    if (const int result = readKuTable(table, s.runner()); result != UsbOk)
        return fail(kuFailure(s, result, Msg(107)));
    say(Msg(110));
    QString error;
    const auto texts = TableFiles::kuToTexts(table, decimalSeparator());
    if (!TableFiles::writeFileAtomically(output, TableFiles::kuFileBytes(texts), &error))
        return fail(output + QStringLiteral(": cannot write: ") + error);
    say(Msg(121) + output);
    return 0;
}

int coefkuWrite(const QString& input) {
    int rc = 1;
    const auto ini = loadChecked(input, TableFiles::kuFileAccepted, &rc);
    if (!ini)
        return rc;
    const auto texts = TableFiles::kuFromFile(*ini);
    TableSession s;
    if (const QString problem = s.open(); !problem.isEmpty())
        return fail(problem);
    // What does not parse keeps the instrument's own coefficient, so that comes first.
    KuEntry table[10] = {};
    if (const int result = readKuTable(table, s.runner()); result != UsbOk)
        return fail(kuFailure(s, result, Msg(107)));
    const QString separator = decimalSeparator();
    for (int r = 0; r < TableFiles::KuRows; ++r)
        for (int c = 0; c < 2; ++c) {
            const QString& text = texts[size_t(r)][size_t(c)];
            if (!text.isEmpty() && !TableFiles::parseCoefficient(text, separator))
                fail(QStringLiteral("warning: CoefKu_%1_A%2 \"%3\" is not a number; the "
                                    "instrument's value is kept")
                         .arg(r + 1, 2, 10, QChar(u'0'))
                         .arg(c)
                         .arg(text));
        }
    TableFiles::textsToKu(texts, table, separator);
    if (const int result = writeKuTable(table, s.runner()); result != UsbOk)
        return fail(kuFailure(s, result, Msg(114)));
    say(Msg(117));
    return 0;
}

} // namespace

int namesCommand(const QStringList& args) {
    int rc = 0;
    const auto t = parseArgs(args, NamesUsage, &rc);
    if (!t)
        return rc;
    return t->action == u"read" ? namesRead(t->file) : namesWrite(t->file);
}

int coefkuCommand(const QStringList& args) {
    int rc = 0;
    const auto t = parseArgs(args, CoefKuUsage, &rc);
    if (!t)
        return rc;
    return t->action == u"read" ? coefkuRead(t->file) : coefkuWrite(t->file);
}
