// The program: the main window and its start-up, nothing more.

#include "buildconfig.h"
#include "formmain.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// A signal handler may do next to nothing: it hands the signal on to the event loop.
int signalSocket[2] = {-1, -1};
void passOnSignal(int) {
    const char signalled = 1;
    [[maybe_unused]] const auto written = ::write(signalSocket[0], &signalled, 1);
}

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
// A modal window (the language chooser of the first start, a question) has a loop of its own
// that the main window's close would not end: it is closed first, as its close button would,
// and the main window once the loops have unwound.
void closeWhenAsked(QWidget& window, int attempts) {
    if (QWidget* modal = QApplication::activeModalWidget(); modal && attempts > 0) {
        modal->close();
        QTimer::singleShot(0, &window,
                           [&window, attempts] { closeWhenAsked(window, attempts - 1); });
        return;
    }
    window.close();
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
    // Asked to end (kill, the end of the session): close as the window's close button does, so
    // unsaved changes are still offered for saving, a running instrument action ends first, the
    // settings are written and the temporary folder goes with its lock.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalSocket) == 0) {
        auto* notifier = new QSocketNotifier(signalSocket[1], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
            char signalled = 0;
            [[maybe_unused]] const auto read = ::read(signalSocket[1], &signalled, 1);
            closeWhenAsked(window, 100);
        });
        struct sigaction action {};
        action.sa_handler = passOnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (const int signal : {SIGTERM, SIGINT, SIGHUP})
            sigaction(signal, &action, nullptr);
    }
    window.FormCreate();
    window.show();
    window.CommandString(commandLine.project);
    return QApplication::exec();
}
