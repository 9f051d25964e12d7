#include "app/mainwindow/formstatus.h"

#include "app/common/dialogs.h"
#include "app/common/helphook.h"
#include "app/mainwindow/dockstate.h"
#include "i18n/messages.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace {
constexpr int ClientWidth = 601;
constexpr int DefaultHeight = 150;
constexpr int SnapDelayMs = 1000;
} // namespace

TfrmStatus::TfrmStatus(QWidget* mainWindow, int height)
    : QWidget(mainWindow, Qt::Tool), MainWindow(mainWindow),
      Clock([] { return QDateTime::currentDateTime(); }) {
    setObjectName(QStringLiteral("frmStatus"));
    guarded("frmStatus::FormCreate", [&] {
        Memo1 = new QPlainTextEdit(this);
        Memo1->setObjectName(QStringLiteral("Memo1"));
        Memo1->setReadOnly(true);
        Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(Memo1);

        // A height stored on a larger monitor must not open the window past this one.
        const int screenHeight = screenRect().height();
        // A broken stored height (zero or less) falls back to the designed one.
        int h = height > 0 ? height : DefaultHeight;
        if (screenHeight > 0) {
            h = std::min(h, screenHeight);
        }
        Placing = true;
        resize(ClientWidth, h);
        Placing = false;

        TimerSaveFormParam.setInterval(SnapDelayMs);
        connect(&TimerSaveFormParam, &QTimer::timeout, this, &TfrmStatus::TimerSaveFormParamTimer);
        retranslate();
    });
}

TfrmStatus::~TfrmStatus() = default;

void TfrmStatus::retranslate() {
    setWindowTitle(Msg(MsgId::HistoryWindowTitle));
}

void TfrmStatus::setClock(std::function<QDateTime()> clock) {
    Clock = clock ? std::move(clock) : [] { return QDateTime::currentDateTime(); };
}

void TfrmStatus::addLine(const QString& text) {
    if (!Memo1) {
        return;
    }
    const QDateTime now = Clock();
    const qint64 today = now.date().toJulianDay();
    // Times alone are ambiguous only once a run crosses midnight; the first day needs no
    // date line.
    if (!DayKnown) {
        DayKnown = true;
        HistoryDay = today;
    } else if (today != HistoryDay) {
        HistoryDay = today;
        Memo1->appendPlainText(now.date().toString(QStringLiteral("dd.MM.yyyy")));
    }
    Memo1->appendPlainText(now.time().toString(QStringLiteral("hh:mm:ss,zzz")) +
                           QStringLiteral(": ") + text);
}

QRect TfrmStatus::screenRect() const {
    QScreen* s = MainWindow ? MainWindow->screen() : nullptr;
    if (!s) {
        s = QGuiApplication::primaryScreen();
    }
    return s ? s->geometry() : QRect();
}

QRect TfrmStatus::mainFrame() const {
    // While the main window is being resized its widget still has the old position (the new
    // one comes with the move that follows the resize); its window already has both. A snap
    // to the old position would send this window to a place it leaves again at once, and
    // such a stray place can land off the screen, where the window manager pushes it back
    // over the main window.
    if (const QWindow* handle = MainWindow->windowHandle()) {
        return handle->frameGeometry();
    }
    return MainWindow->frameGeometry();
}

void TfrmStatus::restartSnapTimer() {
    TimerSaveFormParam.start(SnapDelayMs);
}

void TfrmStatus::checkDockedState() {
    guarded("frmStatus::CheckDockedState", [&] {
        restartSnapTimer();
        if (!MainWindow) {
            return;
        }
        DockedState = ::checkDockedState(frameGeometry(), mainFrame());
    });
}

void TfrmStatus::snap() {
    TimerSaveFormParamTimer();
}

void TfrmStatus::TimerSaveFormParamTimer() {
    guarded("frmStatus::TimerSaveFormParamTimer", [&] {
        // A floating window stays where the user left it; every way back to docked restarts
        // the timer or snaps at once, so an idle timer would only tick for nothing.
        TimerSaveFormParam.stop();
        if (DockedState == 0) {
            return;
        }
        if (!MainWindow) {
            return;
        }
        setOuterGeometry(snapRect(DockedState, frameGeometry(), mainFrame()));
    });
}

void TfrmStatus::setOuterGeometry(const QRect& frame) {
    // move() places the outer frame, resize() the client: the frame's own thickness is what
    // the window manager added around the client.
    const QRect outer = frameGeometry();
    const QRect inner = geometry();
    const int extraW = outer.width() - inner.width();
    const int extraH = outer.height() - inner.height();
    Placing = true;
    move(frame.topLeft());
    resize(std::max(frame.width() - extraW, 1), std::max(frame.height() - extraH, 1));
    Placing = false;
}

void TfrmStatus::toggleFromStatusButton() {
    if (isVisible()) {
        hide();
        DockedState = 0;
        return;
    }
    if (MainWindow) {
        QRect placed;
        DockedState = placeForOpening(frameGeometry(), mainFrame(), screenRect(), &placed);
        if (DockedState != 0) {
            setOuterGeometry(placed);
        }
    }
    snap();
    show();
    // Until the window is shown its frame is unknown, so the snap above was made for a
    // frameless window; one more snap after the delay lines up the real frame.
    if (DockedState != 0) {
        restartSnapTimer();
    }
}

void TfrmStatus::mainWindowMoved(const QPoint& delta) {
    restartSnapTimer();
    if (DockedState & DockState::Docked) {
        // Resized at its top or left edge, the main window moves while its far edges stay:
        // carried by the distance alone, a window docked below or on the right would slide
        // over it, over its status bar. It goes to the edge it is docked to, in one step.
        QRect target = frameGeometry().translated(delta);
        if (MainWindow) {
            target = snapRect(DockedState, target, mainFrame());
        }
        setOuterGeometry(target);
    } else {
        checkDockedState();
    }
}

void TfrmStatus::userMovedOrResized() {
    if (Placing || !isVisible()) {
        return;
    }
    checkDockedState();
}

void TfrmStatus::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    userMovedOrResized();
}

void TfrmStatus::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    userMovedOrResized();
}

void TfrmStatus::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1) {
        HelpHook::open(QStringLiteral("mainwindow.html#history"));
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
