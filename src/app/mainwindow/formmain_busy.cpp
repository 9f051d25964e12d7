// The project lock: while an instrument action or an import runs, the window keeps serving
// its messages (the worker's status texts, the progress bar), so without the lock every menu
// command and table click would run in the middle of it and change the project under it. And
// closing: a close asked for meanwhile ends the action first, then closes.

#include "app/mainwindow/formmain.h"

#include "app/common/dialogs.h"
#include "app/mainwindow/resultgrids.h"
#include "i18n/messages.h"
#include "undo/undoredo.h"
#include "usb/events.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTimer>
#include <QToolBar>

namespace {

// How long an action runs before the widgets it locks turn grey.
constexpr int LockLookDelayMs = 150;

// Swallows the user's input to a locked widget that does not look locked yet.
class InputBlocker : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::InputMethod:
        case QEvent::ContextMenu:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return true;
        default:
            return false;
        }
    }
};

} // namespace

void TForm1::lockProject() {
    QList<QObject*> items = {AOpen,
                             ASave,
                             ASaveAs,
                             AClose,
                             APrint,
                             APrintProtocol,
                             AExportPoints,
                             AAcceptanceSummary,
                             AAcceptance,
                             ALotStatistics,
                             ALibrary,
                             AUndo,
                             ARedo,
                             ACopyTable1,
                             ACopyBlockTable1,
                             ACopyTable2,
                             ACopyGraph,
                             ACopyGraphDataS,
                             ACopyGraphDataF,
                             ADeleteResults,
                             AGaugeRead,
                             AScreenshot,
                             AObjects,
                             ACoefKu,
                             ARdFromEEPROM,
                             ALangRus,
                             ALangEng,
                             itmExtraBorder,
                             itmRecent->menuAction(),
                             itmChartCopy,
                             itmDataChartCopyS,
                             itmDataChartCopyF,
                             StringGrid1,
                             StringGrid2,
                             MemoComment,
                             CheckBoxS,
                             CheckBoxF};
    for (QAction* skin : std::as_const(skinItems))
        items << skin;
    lockedItems_.clear();
    auto* blocker = new InputBlocker(this);
    lockInputBlocker_ = blocker;
    const auto block = [blocker](QWidget* widget) {
        widget->installEventFilter(blocker);
        for (QWidget* part : widget->findChildren<QWidget*>())
            part->installEventFilter(blocker);
    };
    for (QObject* item : std::as_const(items)) {
        lockedItems_.append({item, false});
        if (auto* action = qobject_cast<QAction*>(item)) {
            lockedItems_.back().second = action->isEnabled();
            // Its shortcut is swallowed here; the menus and the tool bars below.
            action->installEventFilter(blocker);
        } else if (auto* widget = qobject_cast<QWidget*>(item)) {
            lockedItems_.back().second = widget->isEnabled();
            block(widget);
        }
    }
    block(menuBar());
    for (QToolBar* bar : findChildren<QToolBar*>())
        block(bar);
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this] { greyLockedWidgets(); });
    timer->start(LockLookDelayMs);
    lockLookTimer_ = timer;
}

void TForm1::greyLockedWidgets() {
    if (!projectLocked())
        return;
    for (const auto& [item, wasEnabled] : std::as_const(lockedItems_)) {
        if (auto* action = qobject_cast<QAction*>(item.data()))
            action->setEnabled(false);
        else if (auto* widget = qobject_cast<QWidget*>(item.data()))
            widget->setEnabled(false);
    }
}

void TForm1::unlockProject() {
    // A filter that goes is taken off every object it watched.
    delete lockLookTimer_.data();
    delete lockInputBlocker_.data();
    for (const auto& [item, wasEnabled] : std::as_const(lockedItems_)) {
        if (auto* action = qobject_cast<QAction*>(item.data()))
            action->setEnabled(wasEnabled);
        else if (auto* widget = qobject_cast<QWidget*>(item.data()))
            widget->setEnabled(wasEnabled);
    }
    lockedItems_.clear();
    // The action may have brought a project or taken it away.
    updateProjectCommands();
    // The action may have recorded an undo step meanwhile: the two commands follow the store.
    AUndo->setEnabled(undo_->canUndo());
    ARedo->setEnabled(undo_->canRedo());
    // Likewise the recent projects, remembered by an open that ran under the lock.
    itmRecent->menuAction()->setEnabled(!recentProjects().isEmpty());
    // The close waited for the action; it runs now, from the event loop rather than from
    // inside whatever ended the action.
    if (projectLock_.closePending())
        QTimer::singleShot(0, this, [this] { close(); });
}

void TForm1::updateProjectCommands() {
    if (projectLocked())
        return; // the lock gives every command its state back when it ends
    const bool project = archive().RecordCount != 0;
    for (QAction* command : {ASave, ASaveAs, APrint, APrintProtocol, AExportPoints, ACopyTable1,
                             ACopyBlockTable1, ACopyTable2, ACopyGraph, ACopyGraphDataS,
                             ACopyGraphDataF, ADeleteResults, AAcceptance, ALotStatistics})
        command->setEnabled(project);
    AAcceptanceSummary->setEnabled(project && document_->requirements().any());
}

bool TForm1::FormCloseQuery() {
    return guarded(
        "Form1::FormCloseQuery",
        [&] {
            // An edit still waiting for its timer belongs to the project being closed.
            if (TimerWriteComment.isActive())
                TimerWriteCommentTimer();
            // Nobody is there to answer at the end of a session: the work goes to the
            // recovery copy, offered at the next start.
            if (sessionEnding_) {
                writeRecovery();
                return true;
            }
            return !modified() || SaveRequest();
        },
        true);
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (Exited) {
        event->accept();
        return;
    }
    if (projectLocked()) {
        // The action gives up at its next step (a wait under way is woken to notice).
        event->ignore();
        if (!projectLock_.closePending()) {
            projectLock_.setClosePending(true);
            PrintStatusBarGeneral(Tr(u"Программа закроется после завершения операции",
                                     u"The program will close when the operation has ended"));
            if (UsbEvents().UsbReadyEvent)
                UsbEvents().UsbReadyEvent->set();
        }
        return;
    }
    projectLock_.setClosePending(false);
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    // The worker may still be inside a transfer of an action that gave up; it ends within
    // the transfer's time-out, and nothing of the window may go before it has.
    stopInstrumentLink(-1);
    AExitExecute();
    event->accept();
}
