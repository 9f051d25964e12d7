#pragma once
// The project lock: while an instrument action or an import runs, the windows keep serving
// their messages (the worker's status texts, the progress bar), so without the lock every
// command would run in the middle of it and change the project under it. Any window takes it
// for the length of an action with a Hold; the main window answers lockedChanged by greying
// its commands and giving them back. A close asked for meanwhile is remembered here: the
// running action gives up at its next step, and the close runs once the lock is free.

#include <QObject>
#include <QPointer>

class ProjectLock : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    bool locked() const { return count_ > 0; }
    bool closePending() const { return closePending_; }
    void setClosePending(bool pending) { closePending_ = pending; }

    // Holds the lock for its lifetime; outliving the lock itself is harmless.
    class Hold {
    public:
        explicit Hold(ProjectLock& lock);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        QPointer<ProjectLock> lock_;
    };

signals:
    // Sent when the first hold starts and when the last one ends.
    void lockedChanged(bool locked);

private:
    int count_ = 0;
    bool closePending_ = false;
};
