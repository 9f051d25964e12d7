/*
 * Words the place of a caught exception as a text and hands it to the caller's own reporter, else
 * the installed one, else the log.
 */
#include "platform/guarded.h"

#include <QDebug>

#include <mutex>

namespace {
std::mutex reporterMutex;
std::function<void(const QString&)>& reporterSlot() {
    static std::function<void(const QString&)> reporter;
    return reporter;
}
} // namespace

void setExceptionReporter(std::function<void(const QString&)> reporter) {
    std::lock_guard lock(reporterMutex);
    reporterSlot() = std::move(reporter);
}

void reportException(const char* where) {
    reportException(where, {});
}

void reportException(const char* where, const ExceptionReport& report) {
    const QString text = QStringLiteral("exception in %1()").arg(QString::fromLatin1(where));
    std::function<void(const QString&)> reporter = report;
    // Copied under the lock but called after its release, so a reporter may itself report or
    // install another without deadlock.
    if (!reporter) {
        std::lock_guard lock(reporterMutex);
        reporter = reporterSlot();
    }
    // guarded() calls this from its catch block, so a throwing reporter would otherwise escape it.
    try {
        if (reporter)
            reporter(text);
        else
            qWarning("%s", qPrintable(text));
    } catch (...) {
        // A report that fails itself has nowhere left to go.
    }
}
