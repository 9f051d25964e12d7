#include "app/mainwindow/windowusbui.h"

#include "app/mainwindow/formmain.h"
#include "platform/userinterface.h"
#include "usb/events.h"

#include <QLabel>
#include <QMetaObject>
#include <QThread>

void WindowUsbUi::onWindowThread(const std::function<void()>& call) {
    if (shared_->detached)
        return;
    // A call already on its way when the window detached is dropped when it arrives.
    auto guardedCall = [this, &call] {
        if (!shared_->detached)
            call();
    };
    UsbEvents().blockingCall(form_, guardedCall);
}

void WindowUsbUi::statusText(const QString& text) {
    onWindowThread([&] { form_->ui().status(text); });
}

void WindowUsbUi::historyText(const QString& text) {
    onWindowThread([&] { form_->ui().history(text); });
}

void WindowUsbUi::errorText(const QString& text) {
    onWindowThread([&] { form_->ui().error(text); });
}

void WindowUsbUi::panel1Text(const QString& text) {
    onWindowThread([&] { form_->StatusPanel1Text->setText(text); });
}

void WindowUsbUi::lamp(uint32_t rgb) {
    if (shared_->detached)
        return;
    if (QThread::currentThread() == form_->thread()) {
        form_->LampOn(QColor::fromRgb(QRgb(rgb)));
        return;
    }
    shared_->lampColour.store(rgb);
    if (shared_->lampPending.exchange(true))
        return; // the update on its way shows the newest colour
    // Posted to the window, the update goes with it if the window goes first.
    QMetaObject::invokeMethod(
        form_,
        [form = form_, shared = shared_] {
            shared->lampPending.store(false);
            if (!shared->detached)
                form->LampOn(QColor::fromRgb(QRgb(shared->lampColour.load())));
        },
        Qt::QueuedConnection);
}

void WindowUsbUi::deviceConnected(bool connected) {
    onWindowThread([&] { form_->deviceConnectionChanged(connected); });
}
