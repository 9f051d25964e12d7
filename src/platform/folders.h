#pragma once
// The program's working folders, as Windows used to give them: the folder of the program,
// the documents folder with the settings file, and a temporary folder of its own for every
// run (CheckAndCreateMyDoc, CreateTempDir and DeleteDirAndFiles of the old program).
//
// Every folder returned here ends with '/'. Nothing here shows a window: where the old
// program asked the user (Retry/Cancel), the caller passes the question in.

#include <QDateTime>
#include <QDir>
#include <QLockFile>
#include <QString>

#include <functional>
#include <memory>

namespace Folders {

// Name of the settings file, in the documents folder (formerly beside the program).
inline QString settingsFileName() {
    return QStringLiteral("VRK-12.ini");
}

// The folder of the running executable, with a trailing '/'. Works before a
// QCoreApplication exists (then from /proc/self/exe, or the current folder as a last resort).
QString programFolder();

// Documents folder: <system documents folder>/Velmira/VRK-12/, made with its parents if
// missing; when that fails (or the system has no documents folder), <home>/Velmira/VRK-12/,
// made too. Always ends with '/'. Empty only if even the fallback cannot be made.
QString documentsFolder();

// The rule of documentsFolder() over given bases: documentsBase + "Velmira/VRK-12/" if it
// can be made (documentsBase not empty), else fallbackBase + "Velmira/VRK-12/" if that can
// be made, else empty.
QString documentsFolderUnder(const QString& documentsBase, const QString& fallbackBase);

// The settings file left beside the program by an older version: if programFolder holds
// "VRK-12.ini" and documentsFolder already has one, the program-folder copy is deleted;
// otherwise it is moved into documentsFolder. Also deletes programFolder +
// "Language/English.ini" and "Language/Russian.ini" if present. Failures are silent.
void migrateOldSettings(const QString& programFolder, const QString& documentsFolder);

// DeleteDirAndFiles: clears a folder depth-first with an age limit in days (0 = no limit).
// Subfolders first, then every file whose age (now minus its modification time, in days,
// fractional) exceeds the limit is deleted; the first file NOT older than the limit stops the
// whole operation (false), leaving that folder and the rest in place. When all went through,
// the folder itself is removed (true). Symbolic links are removed as links, never followed.
// A folder that does not exist gives true; a path that is not a folder, or a file or folder
// that cannot be removed, gives false.
bool deleteDirAndFiles(const QString& folder, double maxAgeDays,
                       const QDateTime& now = QDateTime::currentDateTime());

// This run's temporary folder and the lock that tells every other copy of the program it is in
// use. The lock lives beside the folder ("<base>/Vrk12_<n>.lock" for "<base>/Vrk12_<n>/"), not
// in it: it is taken before the folder is made and released only after the folder is gone, so no
// copy ever sees the folder without its lock, and an empty folder stays truly empty.
struct TempDir {
    QString path;                    // ends with '/'; empty when none could be made
    std::unique_ptr<QLockFile> lock; // held; null when path is empty
};

// The lock file of a run's folder (with or without the trailing '/').
QString tempDirLockFile(const QString& folder);

// CreateTempDir: this run's temporary folder, base + "Vrk12_" + n + "/", with its lock held.
// base = systemTemp in its canonical form; if it does not exist or is the program folder,
// base = fallbackBase (on Linux e.g. QDir::homePath() + "/.cache/vrk12-tmp/"). The base is
// made if missing. Folders Vrk12_0, Vrk12_1, ... left by earlier runs are cleared with a limit
// of 7 days while they exist, but only those whose lock is free or stale (its owner is gone, or
// the lock file names no owner and is older than 7 days): the folder of a running copy is never
// touched, even when it is empty. Then the first Vrk12_n (n < 1000) that neither exists nor
// has its lock taken is locked and made.
// Whenever making a folder (or its lock) fails, askRetry(path) is called with that folder's path
// (ending with '/'): true tries again, false (Cancel) gives up with an empty result. The caller
// builds the question (MsgId::CannotCreateFolder + the path in double quotes). An empty
// askRetry counts as Cancel.
TempDir createTempDir(const QString& programFolder, const QString& fallbackBase,
                      const std::function<bool(const QString& path)>& askRetry,
                      const QString& systemTemp = QDir::tempPath());

// The end of a run: its folder is cleared with no age limit and removed while the lock is still
// held, and only then is the lock released, so no other copy can take the number of a folder
// that is half gone. The lock is released even when something could not be removed (the rest is
// then an earlier run's folder like any other). lock may be null. False when the folder could not
// be removed entirely.
bool removeTempDir(const QString& folder, QLockFile* lock);

} // namespace Folders
