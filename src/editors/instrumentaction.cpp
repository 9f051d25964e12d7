/*
 * Holds the instrument for one object's lifetime: busy flag first, then project lock, released in
 * reverse order.
 */
#include "instrumentaction.h"

#include "events.h"
#include "userinterface.h"

#include <QPointer>

InstrumentAction::InstrumentAction(TForm1* form) : form_(form) {
    // TrySetBusy is tested last, so an earlier refusal leaves no flag set.
    if (!form_ || form_->projectLocked() || form_->closePending() || !UsbEvents().TrySetBusy())
        return;
    busy_ = true;
    lock_.emplace(form_);
}

InstrumentAction::~InstrumentAction() {
    lock_.reset();
    if (busy_)
        UsbEvents().ResetBusy();
}

RunTableCommand InstrumentAction::runner() const {
    // The function captures a guarded window pointer, not this, so it can outlive the action.
    QPointer<TForm1> form(form_);
    return [form](const std::shared_ptr<UsbCommand>& command) {
        if (!form || form->closePending())
            return -1;
        return RunOnWorker(UsbEvents(), command, TableCommandTimeoutMs,
                           [form] { return !form || form->closePending(); });
    };
}

void InstrumentAction::timedOut(const QString& warning) {
    const bool closing = !form_ || form_->closePending();
    // A closing window gets no warning, but the events are still reset.
    if (!closing)
        form_->ui().warning(warning);
    UsbEvents().ResetEvents();
}
