#pragma once
// Asking the desktop to open a file, a web page or a mail form. Tests can watch instead of
// launching anything.

#include <QUrl>

namespace Desktop {
// Opens the URL with the desktop's handler; false when none accepted it.
bool open(const QUrl& url);
// A local file by path.
bool openFile(const QString& path);
// "mailto:" + address + "?Subject=" + subject, the subject percent-encoded.
QUrl mailtoUrl(const QString& address, const QString& subject);

// Tests: record the URLs instead of opening them.
void setRecording(bool on);
QList<QUrl> recorded();
} // namespace Desktop
