#include "app/mainwindow/termination.h"

#include <QApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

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

// A modal window (the language chooser of the first start, a question) has a loop of its own
// that the main window's close would not end: it is closed first, as its close button would
// (a question then answers Cancel), and the main window once the loops have unwound.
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

void endOnSignals(QWidget& window, std::function<void()> endSession,
                  std::function<void()> keepUnsavedWork) {
    if (signalSocket[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM, 0, signalSocket) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalSocket[1], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window,
                     [&window, endSession = std::move(endSession)] {
                         char signalled = 0;
                         [[maybe_unused]] const auto read = ::read(signalSocket[1], &signalled, 1);
                         endSession();
                         closeWhenAsked(window, 100);
                     });
    struct sigaction action {};
    action.sa_handler = passOnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);

    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QObject::connect(
            app, &QGuiApplication::commitDataRequest, &window,
            [keep = std::move(keepUnsavedWork)](QSessionManager&) { keep(); },
            Qt::DirectConnection);
    }
}
