#include "support/usbthreadsupport.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTemporaryDir>
#include <QThread>

void ensureApp() {
    static int argc = 1;
    static char name[] = "test_usbthread";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance())
        return;
    // A runtime folder of our own: the numbers of the event sets then depend on this process
    // alone, not on copies of the program or other tests running beside it.
    static QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    new QCoreApplication(argc, argv);
}

void RecordingUi::record(const QString& call) {
    auto note = [this, call] {
        std::lock_guard lock(mutex_);
        calls_.append(call);
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            offThread_ = true;
    };
    if (QThread::currentThread() == QCoreApplication::instance()->thread())
        note();
    else
        QMetaObject::invokeMethod(QCoreApplication::instance(), note, Qt::BlockingQueuedConnection);
}

QStringList RecordingUi::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

bool RecordingUi::ranOffThread() const {
    std::lock_guard lock(mutex_);
    return offThread_;
}
