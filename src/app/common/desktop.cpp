/*
 * Hands URLs to the desktop, or, while recording, lists them and reports success; openFile goes
 * through open, so files are recorded too.
 */
#include "app/common/desktop.h"

#include <QDesktopServices>
#include <QList>

namespace Desktop {
namespace {
bool recording = false;
QList<QUrl>& log() {
    static QList<QUrl> urls;
    return urls;
}
} // namespace

bool open(const QUrl& url) {
    if (recording) {
        log() << url;
        return true;
    }
    return QDesktopServices::openUrl(url);
}

bool openFile(const QString& path) {
    return open(QUrl::fromLocalFile(path));
}

QUrl mailtoUrl(const QString& address, const QString& subject) {
    return QUrl(QStringLiteral("mailto:") + address + QStringLiteral("?Subject=") +
                    QString::fromLatin1(QUrl::toPercentEncoding(subject)),
                QUrl::StrictMode);
}

void setRecording(bool on) {
    // The list is emptied on switching off as well, so recorded() has to be read before that.
    recording = on;
    log().clear();
}

QList<QUrl> recorded() {
    return log();
}
} // namespace Desktop
