// The program: the main window and its start-up, nothing more.

#include "formmain.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// A signal handler may do next to nothing: it hands the signal on to the event loop.
int signalSocket[2] = {-1, -1};
void passOnSignal(int) {
    const char signalled = 1;
    [[maybe_unused]] const auto written = ::write(signalSocket[0], &signalled, 1);
}
} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vrk12"));
    TForm1 window;
    // Asked to end (kill, the end of the session): close as the window's close button does, so
    // unsaved changes are still offered for saving, a running instrument action ends first, the
    // settings are written and the temporary folder goes with its lock.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalSocket) == 0) {
        auto* notifier = new QSocketNotifier(signalSocket[1], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
            char signalled = 0;
            [[maybe_unused]] const auto read = ::read(signalSocket[1], &signalled, 1);
            window.close();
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
    window.CommandString(QApplication::arguments().mid(1));
    return QApplication::exec();
}
