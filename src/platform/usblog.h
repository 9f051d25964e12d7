#pragma once
// The USB trace log "LogUSB.log" (LogBegin and LogUSBWrite of the old program): plain text
// in UTF-16LE code units without a byte-order mark, CR LF line ends, always appended. It
// grows without limit across runs, as it always did.
//
// Logging is on only when the setting Debug/LogUSB starts with an upper-case 'Y'. Each day
// of the log starts with a day mark (an empty line, then "========== dd.mm.yyyy =========="),
// and each trace line is "hh:mm:ss.zzz " + text. A file that cannot be opened costs only its
// lines; nothing is ever reported.
//
// Threads: begin() runs on the user-interface thread at start-up, before the USB worker
// exists; afterwards the worker is the only writer. Nothing with a thread affinity is kept
// (the file is opened per line), and a small lock keeps the state consistent should another
// thread write too. The setting provider and the clock run under that lock, on whatever
// thread writes: they must not call back into the log.

#include <QDateTime>
#include <QString>

#include <functional>
#include <mutex>

class UsbLog {
public:
    // path: the log file (program folder + "LogUSB.log"); clock: the current local time, for
    // tests (default QDateTime::currentDateTime).
    explicit UsbLog(QString path = {}, std::function<QDateTime()> clock = {});

    UsbLog(const UsbLog&) = delete;
    UsbLog& operator=(const UsbLog&) = delete;

    void setPath(const QString& path);
    QString path() const;

    // Where the setting Debug/LogUSB comes from (default "N" when none is set). It is asked at
    // begin() and again at every new day of the log.
    void setSettingProvider(std::function<QString()> provider);

    // LogBegin: reads the setting and sets or clears the logging flag; when on, appends the
    // day mark of today (a file that cannot be opened or created: the flag stays set and
    // nothing is written).
    void begin();

    // LogUSBWrite: when logging is on, appends "hh:mm:ss.zzz " + text + CR LF; the first line
    // of a new day is preceded by begin() (the setting is read again, and a day mark written).
    void write(const QString& text);

    bool enabled() const;

    // The bytes of one line as the file holds them: UTF-16LE, no BOM, CR LF appended.
    static QByteArray encodeLine(const QString& line);

private:
    void beginLocked(const QDateTime& now);
    bool append(const QByteArray& bytes) const;

    mutable std::mutex mutex_;
    QString path_;
    std::function<QDateTime()> clock_;
    std::function<QString()> settingProvider_;
    bool enabled_ = false;
    bool hasDay_ = false;
    qint64 day_ = 0; // Julian day of the last day mark or trace line
};

// The one log of the program, shared by the main window and the USB worker thread.
UsbLog& usbLog();

// LogUSBWrite(text) of the old program: usbLog().write(text).
void LogUSBWrite(const QString& text);
