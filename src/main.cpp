// The program: the main window and its start-up, nothing more.

#include "app/mainwindow/formmain.h"
#include "app/mainwindow/termination.h"
#include "buildconfig.h"
#include "i18n/messages.h"

#include <QApplication>
#include <QCommandLineParser>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

const char* const Help =
    "usage: vrk12 [-h | --help] [-v | --version] [QT-OPTIONS] [--] [PROJECT]\n"
    "\n"
    "  Opens the main window, and in it PROJECT when one is named: a project file, or a\n"
    "  smartphone project to convert. The words of PROJECT are joined with blanks, so a\n"
    "  name with blanks needs no quotes; after \"--\" a name may start with \"-\".\n"
    "\n"
    "options:\n"
    "  -h, --help     print this help\n"
    "  -v, --version  print the program's version\n"
    "  Qt's own options (-platform NAME, -style NAME, -qwindowtitle TITLE, ...) are taken\n"
    "  before these.\n";

void print(FILE* stream, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

// What is wrong with the words, said with the word as typed: an option the program does not
// have ("-lang", "--bogus"), or a value given to one of its options ("--help=1").
QString wrongUse(const QStringList& arguments) {
    for (const QString& w : arguments.mid(1)) {
        if (w == u"--")
            break;
        if (!w.startsWith(u'-') || w == u"-")
            continue;
        const QString typed = w.section(u'=', 0, 0);
        const bool known = typed == u"--help" || typed == u"--version" ||
                           (!typed.startsWith(QLatin1String("--")) &&
                            std::all_of(typed.begin() + 1, typed.end(),
                                        [](QChar c) { return c == u'h' || c == u'v'; }));
        if (!known)
            return QStringLiteral("unknown option ") + typed;
        if (w.contains(u'='))
            return typed + QStringLiteral(" takes no value");
    }
    return QStringLiteral("wrong use");
}

// The command line after Qt's own options: the project's words, or the exit code when the
// program is to end at once (0 after the help or the version, 2 after wrong use, which is
// reported unless `quiet`).
struct CommandLine {
    QStringList project;
    std::optional<int> exitCode;
};

CommandLine readCommandLine(const QStringList& arguments, bool quiet) {
    QCommandLineParser parser;
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    parser.addOptions({help, version});
    CommandLine c;
    if (!parser.parse(arguments)) {
        if (!quiet)
            print(stderr, QStringLiteral("vrk12: ") + wrongUse(arguments) + u'\n' +
                              QString::fromLatin1(Help));
        c.exitCode = 2;
    } else if (parser.isSet(help)) {
        print(stdout, QString::fromLatin1(Help));
        c.exitCode = 0;
    } else if (parser.isSet(version)) {
        print(stdout, QStringLiteral("vrk12 " VRK_FILE_VERSION "\n"));
        c.exitCode = 0;
    }
    c.project = parser.positionalArguments();
    return c;
}
} // namespace

int main(int argc, char** argv) {
    // --help and --version need no display: answered before the GUI starts when every word is
    // one of ours. Anything else (Qt's options among them) waits for QApplication.
    {
        QStringList words;
        for (int i = 0; i < argc; ++i)
            words << QString::fromLocal8Bit(argv[i]);
        if (readCommandLine(words, true).exitCode == 0)
            return 0;
    }
    QApplication app(argc, argv); // takes Qt's own options out of argv
    QApplication::setApplicationName(QStringLiteral("vrk12"));
    const CommandLine commandLine = readCommandLine(QApplication::arguments(), false);
    if (commandLine.exitCode)
        return *commandLine.exitCode;
    TForm1 window;
    // Asked to end (kill, the end of the session): the window closes without asking anybody;
    // unsaved work is kept as a recovery copy, offered at the next start.
    endOnSignals(
        window, [&window] { window.endSession(); }, [&window] { window.writeRecovery(); });
    window.FormCreate();
    window.show();
    // Work a run before this one could not save comes first; a project named on the command
    // line would otherwise replace it without a question.
    if (window.offerRecovery()) {
        if (!commandLine.project.isEmpty())
            window.PrintStatusHistory(Tr(u"Не открыт, так как восстановлен несохраненный проект: ",
                                         u"Not opened, since an unsaved project was restored: ") +
                                      commandLine.project.join(u' '));
    } else {
        window.CommandString(commandLine.project);
    }
    return QApplication::exec();
}
