#pragma once
// One instrument action of an editor window: it runs only when the instrument is connected,
// nothing else uses it and the project is not locked; meanwhile it holds the busy mark and the
// project lock, and waits for each command serving the window's messages. A close of the
// program asked for meanwhile makes every later command give up at once.

#include "app/common/projectlock.h"
#include "usb/instrumenttables.h"

#include <optional>

class WindowContext;

class InstrumentAction {
public:
    explicit InstrumentAction(WindowContext& context);
    ~InstrumentAction();
    InstrumentAction(const InstrumentAction&) = delete;
    InstrumentAction& operator=(const InstrumentAction&) = delete;

    bool started() const { return busy_; }
    // Runs a command on the worker with the editors' time-out.
    RunTableCommand runner() const;
    // A command did not end: the warning (unless the program is closing, when nobody should
    // be asked anything), and the commands still waiting are dropped.
    void timedOut(const QString& warning);

private:
    WindowContext& context_;
    QPointer<ProjectLock> projectLock_;
    bool busy_ = false;
    std::optional<ProjectLock::Hold> lock_;
};
