#pragma once
// "Add to the library" after a save or a download: when the switch of the settings' section
// "Library" is on, the project goes into the library in a thread of its own, so that a save
// does not wait for the database; the status bar then says what was added, or why nothing
// was. A failing add never touches the save or the download itself.

#include <QByteArray>
#include <QString>

struct Archive;
class WindowContext;

namespace LibraryAutoAdd {

// Starts the add of the project `a` with its comment file's bytes, saved at `path` (empty for
// a download not saved yet). False when the switch is off and nothing was started.
bool start(WindowContext& context, const Archive& a, const QByteArray& commentFile,
           const QString& path);
// Waits for the adds still running (at exit; in tests).
void waitForAll();

// The status texts, in the program's language.
QString addedText(int series, int seriesNew);
QString failedText(const QString& reason);

} // namespace LibraryAutoAdd
