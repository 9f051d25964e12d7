#pragma once
// A progress bar told of every few commands of a long read. QProgressBar paints at once when
// its value changes what it shows, and on a real display a paint costs more than a transfer:
// this shows a new value at most every `interval`, and always the first, the last and the end.

#include <QElapsedTimer>
#include <QPointer>
#include <QProgressBar>

#include <chrono>

class ProgressThrottle {
public:
    explicit ProgressThrottle(QProgressBar* bar,
                              std::chrono::milliseconds interval = std::chrono::milliseconds(40))
        : bar_(bar), intervalMs_(interval.count()) {}

    void setValue(int value) {
        last_ = value;
        if (!bar_)
            return;
        if (shown_.isValid() && shown_.elapsed() < intervalMs_ && value != bar_->maximum() &&
            value != bar_->minimum())
            return;
        bar_->setValue(value);
        shown_.start();
    }

    // Shows the last value told, if it is not on the bar yet.
    void flush() {
        if (bar_ && bar_->value() != last_)
            bar_->setValue(last_);
    }

private:
    QPointer<QProgressBar> bar_;
    qint64 intervalMs_;
    QElapsedTimer shown_;
    int last_ = 0;
};
