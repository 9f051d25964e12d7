/*
 * Holds the instrument's busy mark and the project lock for as long as the object lives, and hands
 * out a function that runs commands on the worker until they end, time out or the program starts
 * closing.
 */
#include "app/editors/instrumentaction.h"

#include "app/common/windowcontext.h"
#include "platform/userinterface.h"
#include "usb/events.h"

#include <QPointer>

InstrumentAction::InstrumentAction(WindowContext& context)
    : context_(context), projectLock_(&context.projectLock()) {
    // TrySetBusy has to come last: a refusal after it would leave the mark set, since the
    // destructor resets it only when busy_ is true.
    if (projectLock_->locked() || projectLock_->closePending() || !UsbEvents().TrySetBusy())
        return;
    busy_ = true;
    lock_.emplace(*projectLock_);
}

InstrumentAction::~InstrumentAction() {
    lock_.reset();
    if (busy_)
        UsbEvents().ResetBusy();
}

RunTableCommand InstrumentAction::runner() const {
    // The pointer becomes null if the lock is destroyed during a wait, which counts as closing.
    QPointer<ProjectLock> lock(projectLock_);
    return [lock](const std::shared_ptr<UsbCommand>& command) {
        if (!lock || lock->closePending())
            return -1;
        return RunOnWorker(UsbEvents(), command, TableCommandTimeoutMs,
                           [lock] { return !lock || lock->closePending(); });
    };
}

void InstrumentAction::timedOut(const QString& warning) {
    const bool closing = !projectLock_ || projectLock_->closePending();
    if (!closing)
        context_.ui().warning(warning);
    UsbEvents().ResetEvents();
}
