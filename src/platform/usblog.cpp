#include "platform/usblog.h"

#include <QFile>

#include <utility>

UsbLog::UsbLog(QString path, std::function<QDateTime()> clock)
    : path_(std::move(path)), clock_(std::move(clock)) {
    if (!clock_)
        clock_ = [] { return QDateTime::currentDateTime(); };
}

void UsbLog::setPath(const QString& path) {
    const std::lock_guard lock(mutex_);
    path_ = path;
}

QString UsbLog::path() const {
    const std::lock_guard lock(mutex_);
    return path_;
}

void UsbLog::setSettingProvider(std::function<QString()> provider) {
    const std::lock_guard lock(mutex_);
    settingProvider_ = std::move(provider);
}

bool UsbLog::enabled() const {
    const std::lock_guard lock(mutex_);
    return enabled_;
}

void UsbLog::begin() {
    const std::lock_guard lock(mutex_);
    beginLocked(clock_());
}

void UsbLog::write(const QString& text) {
    const std::lock_guard lock(mutex_);
    // Switched off, a line costs nothing: the clock (a time-zone lookup) is not even asked.
    if (!enabled_)
        return;
    const QDateTime now = clock_();
    const qint64 today = now.date().toJulianDay();
    if (!hasDay_) {
        day_ = today;
        hasDay_ = true;
    }
    if (today != day_) {
        beginLocked(now);
        // The setting may have been switched off meanwhile; then this line is not logged.
        if (!enabled_)
            return;
    }
    day_ = today;
    append(encodeLine(now.toString(QStringLiteral("hh:mm:ss.zzz")) + u' ' + text));
}

void UsbLog::beginLocked(const QDateTime& now) {
    const QString setting = settingProvider_ ? settingProvider_() : QStringLiteral("N");
    enabled_ = setting.startsWith(u'Y');
    if (!enabled_)
        return;
    // The day mark names a day, so the next line of another day needs a mark of its own,
    // even when no line fell on the day of this one.
    day_ = now.date().toJulianDay();
    hasDay_ = true;
    const QString mark = QStringLiteral("========== %1 ==========")
                             .arg(now.date().toString(QStringLiteral("dd.MM.yyyy")));
    append(encodeLine(QString()) + encodeLine(mark));
}

bool UsbLog::append(const QByteArray& bytes) const {
    if (path_.isEmpty())
        return false;
    QFile file(path_);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    return file.write(bytes) == bytes.size();
}

QByteArray UsbLog::encodeLine(const QString& line) {
    const QString full = line + QStringLiteral("\r\n");
    QByteArray out;
    out.reserve(full.size() * 2);
    for (const QChar c : full) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

UsbLog& usbLog() {
    static UsbLog log;
    return log;
}

void LogUSBWrite(const QString& text) {
    usbLog().write(text);
}
