// The status bar, the message history, the link lamp, the USB log and debug mode.

#include "app/mainwindow/formmain.h"

#include "app/common/dialogs.h"
#include "app/common/icons.h"
#include "app/mainwindow/formmain_widgets.h"
#include "app/mainwindow/formstatus.h"
#include "i18n/messages.h"
#include "platform/usblog.h"
#include "usb/events.h"

#include <QAction>
#include <QLabel>
#include <QProgressBar>
#include <QThread>
#include <QToolButton>

void TForm1::PrintStatusBarGeneral(const QString& text) {
    guarded("Form1::PrintStatusBarGeneral", [&] {
        sbStatus->setText(text);
        if (frmStatusWindow)
            frmStatusWindow->addLine(text);
        // Painted at the next round of messages: a long instrument action serves them every
        // few milliseconds, and painting at once costs a real display more than a transfer.
        sbStatus->update();
    });
}

void TForm1::PrintStatusHistory(const QString& text) {
    guarded("Form1::PrintStatusHistory", [&] {
        if (frmStatusWindow)
            frmStatusWindow->addLine(text);
    });
}

void TForm1::PrintErrorToStatusBar(const QString& text) {
    sbStatus->setText(text);
    ProgressBar1->hide();
    sbStatus->update();
}

QString TForm1::statusText() const {
    return sbStatus->text();
}

void TForm1::LampOn(const QColor& colour) {
    guarded("Form1::LampOn", [&] {
        // A red flash stays on screen a moment before the next colour replaces it.
        if (ShapeLink->colour() == QColor(Qt::red) && colour != QColor(Qt::red))
            QThread::msleep(10);
        ShapeLink->setColour(colour);
        ShapeLink->update();
    });
}

QColor TForm1::lampColour() const {
    return ShapeLink->colour();
}

void TForm1::LogBegin() {
    guarded("Form1::LogBegin", [&] {
        // At a day change the worker thread asks again; it reads the file itself rather
        // than the window's copy of the settings, which the interface thread writes to.
        usbLog().setSettingProvider([path = Settings.fileName()] {
            IniFile ini(path);
            ini.load();
            return ini.readString(QStringLiteral("Debug"), QStringLiteral("LogUSB"),
                                  QStringLiteral("N"));
        });
        usbLog().begin();
    });
}

void TForm1::SetDebugMode(bool on) {
    DebugMode = on;
    ARdFromEEPROM->setVisible(on);
    itmCmdSeparator->setVisible(on);
}

void TForm1::itmDebugModeOnOffClick() {
    guarded("Form1::itmDebugModeOnOffClick", [&] {
        if (DebugLocked) {
            Dialogs::information(Msg(MsgId::DebugModeByConfig));
            return;
        }
        const bool on = !DebugMode;
        SetDebugMode(on);
        itmDebugModeOnOff->setIcon(appIcon(on ? "ok" : "cross"));
        PrintStatusBarGeneral(Msg(on ? MsgId::DebugModeOn : MsgId::DebugModeOff));
    });
}

void TForm1::sbStatusClick() {
    guarded("Form1::sbStatusClick", [&] {
        if (frmStatusWindow)
            frmStatusWindow->toggleFromStatusButton();
    });
}

void TForm1::deviceConnectionChanged(bool connected) {
    guarded("Form1::deviceConnectionChanged", [&] {
        ImageUSB->setVisible(connected);
        StatusBar1->setPanelText(2, connected ? QString() : QStringLiteral("      "));
    });
}

void TForm1::beginCancellableRead() {
    readCancelRequested_ = false;
    if (!ACancelRead) {
        // Made at the first read: a window that never reads needs neither. Escape reaches it
        // wherever the focus is in this window, but only while a read runs.
        ACancelRead = new QAction(this);
        ACancelRead->setObjectName(QStringLiteral("ACancelRead"));
        ACancelRead->setShortcut(QKeySequence(Qt::Key_Escape));
        ACancelRead->setShortcutContext(Qt::WindowShortcut);
        addAction(ACancelRead);
        connect(ACancelRead, &QAction::triggered, this, [this] { cancelRead(); });
        CancelButton = new QToolButton(StatusBar1);
        CancelButton->setObjectName(QStringLiteral("CancelButton"));
        CancelButton->setDefaultAction(ACancelRead);
        CancelButton->setFocusPolicy(Qt::NoFocus);
        StatusBar1->setTrailingWidget(CancelButton);
    }
    const QString caption = Tr(u"Отмена", u"Cancel");
    ACancelRead->setText(caption);
    ACancelRead->setToolTip(caption + QStringLiteral(" (Esc)"));
    ACancelRead->setEnabled(true);
    StatusBar1->setTrailingWidget(CancelButton);
    CancelButton->show();
}

void TForm1::endCancellableRead() {
    readCancelRequested_ = false;
    ACancelRead->setEnabled(false);
    CancelButton->hide();
}

void TForm1::cancelRead() {
    guarded("Form1::cancelRead", [&] {
        if (!ACancelRead || !ACancelRead->isEnabled() || readCancelRequested_)
            return;
        readCancelRequested_ = true;
        PrintStatusBarGeneral(readCancelledText());
        // A wait under way is woken to notice.
        if (UsbEvents().UsbReadyEvent)
            UsbEvents().UsbReadyEvent->set();
    });
}

QString TForm1::readCancelledText() {
    return Tr(u"Чтение из прибора прервано пользователем",
              u"Reading from the instrument was cancelled");
}
