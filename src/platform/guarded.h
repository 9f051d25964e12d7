#pragma once
// The program's one way of dealing with an exception that escapes an operation: the operation
// is abandoned, the user is told "exception in Form1::AOpenExecute()" and the operation's
// neutral result stands in for its own. The user-interface layer installs how the text is
// shown (a message box); without a reporter it goes to the log.

#include <QString>

#include <functional>
#include <type_traits>

// Shows texts "exception in <where>()". Safe to call from any thread; the reporter decides
// where the text is shown.
void setExceptionReporter(std::function<void(const QString&)> reporter);
void reportException(const char* where);
// The same text told to `report` (a layer that shows its troubles its own way: the status bar
// of the instrument link, the converter's host); the installed reporter when it is empty.
using ExceptionReport = std::function<void(const QString&)>;
void reportException(const char* where, const ExceptionReport& report);

// Runs f; an escaping exception is reported for `where` ("Form1::DataTable1Fill") and the
// operation's neutral value is returned.
template <typename F, typename R = std::invoke_result_t<F>>
R guarded(const char* where, F&& f, R neutral = R()) {
    try {
        return f();
    } catch (...) {
        reportException(where);
        return neutral;
    }
}
template <typename F>
requires std::is_void_v<std::invoke_result_t<F>>
void guarded(const char* where, F&& f) {
    try {
        f();
    } catch (...) {
        reportException(where);
    }
}

// As guarded(), with the text told to `report`.
template <typename F, typename R = std::invoke_result_t<F>>
R guardedTo(const ExceptionReport& report, const char* where, F&& f, R neutral = R()) {
    try {
        return f();
    } catch (...) {
        reportException(where, report);
        return neutral;
    }
}
template <typename F>
requires std::is_void_v<std::invoke_result_t<F>>
void guardedTo(const ExceptionReport& report, const char* where, F&& f) {
    try {
        f();
    } catch (...) {
        reportException(where, report);
    }
}
