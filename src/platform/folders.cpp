#include "platform/folders.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace Folders {

namespace {

// Our form of a folder: '/' separators and one trailing '/'; empty stays empty.
QString withSlash(const QString& folder) {
    if (folder.isEmpty())
        return {};
    QString out = QDir::fromNativeSeparators(folder);
    if (!out.endsWith(u'/'))
        out += u'/';
    return out;
}

QString joinPath(const QString& folder, const QString& name) {
    return withSlash(folder) + name;
}

// A name is taken when anything is there, a dangling symbolic link included.
bool occupied(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// The canonical form of an existing folder with a trailing '/', else empty. This is what
// the old program meant by the "long" path: no 8.3 names, no links, no "..".
QString canonicalFolder(const QString& folder) {
    if (folder.isEmpty())
        return {};
    const QFileInfo info(folder);
    if (!info.isDir())
        return {};
    return withSlash(info.canonicalFilePath());
}

bool sameFolder(const QString& a, const QString& b) {
#ifdef Q_OS_WIN
    return a.compare(b, Qt::CaseInsensitive) == 0;
#else
    return a == b;
#endif
}

QString makeUnder(const QString& base) {
    if (base.isEmpty())
        return {};
    const QString folder = withSlash(base) + QStringLiteral("Velmira/VRK-12/");
    if (QDir().mkpath(folder) && QFileInfo(folder).isDir())
        return folder;
    return {};
}

bool removeFile(const QFileInfo& entry) {
    const QString path = entry.absoluteFilePath();
    if (QFile::remove(path))
        return true;
    // A read-only file cannot be deleted on Windows; the old program's files were never
    // meant to be kept that way, so lift the flag once and try again. Never through a link.
    if (entry.isSymLink())
        return false;
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner |
                                    QFileDevice::WriteUser);
    return QFile::remove(path);
}

constexpr double MsecsPerDay = 24.0 * 60 * 60 * 1000;
constexpr double StaleAfterDays = 7;

// The lock of a run's folder, not yet taken.
std::unique_ptr<QLockFile> lockOf(const QString& folder) {
    auto lock = std::make_unique<QLockFile>(tempDirLockFile(folder));
    // A copy may run for weeks: only a gone owner makes its lock stale, never the lock's age.
    lock->setStaleLockTime(0);
    return lock;
}

// Takes the lock unless a running copy holds it. A lock file that does not name its owner (cut
// short by a power cut) would block its number for good; once it is older than the age rule it
// is removed, which still fails while a live owner has it open.
bool take(QLockFile& lock, const QString& folder) {
    if (lock.tryLock(0))
        return true;
    if (lock.error() != QLockFile::LockFailedError || lock.getLockInfo(nullptr, nullptr, nullptr))
        return false;
    const QDateTime written = QFileInfo(tempDirLockFile(folder)).lastModified();
    if (written.isValid() &&
        double(written.msecsTo(QDateTime::currentDateTime())) / MsecsPerDay <= StaleAfterDays)
        return false;
    return lock.removeStaleLockFile() && lock.tryLock(0);
}

} // namespace

QString programFolder() {
    QString folder;
    if (QCoreApplication::instance())
        folder = QCoreApplication::applicationDirPath();
#ifdef Q_OS_LINUX
    if (folder.isEmpty()) {
        const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
        if (!exe.isEmpty())
            folder = QFileInfo(exe).absolutePath();
    }
#endif
    if (folder.isEmpty())
        folder = QDir::currentPath();
    return withSlash(folder);
}

QString documentsFolderUnder(const QString& documentsBase, const QString& fallbackBase) {
    QString folder = makeUnder(documentsBase);
    if (folder.isEmpty())
        folder = makeUnder(fallbackBase);
    return folder;
}

QString documentsFolder() {
    return documentsFolderUnder(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                                QDir::homePath());
}

void migrateOldSettings(const QString& programFolder, const QString& documentsFolder) {
    try {
        if (!programFolder.isEmpty()) {
            const QString oldIni = joinPath(programFolder, settingsFileName());
            if (!documentsFolder.isEmpty() && QFileInfo(oldIni).isFile()) {
                const QString newIni = joinPath(documentsFolder, settingsFileName());
                const QString oldCanonical = QFileInfo(oldIni).canonicalFilePath();
                const QString newCanonical = QFileInfo(newIni).canonicalFilePath();
                // Program and documents folder may be one and the same (a portable copy):
                // then the file is already where it belongs and must not be deleted.
                if (newCanonical.isEmpty() || !sameFolder(oldCanonical, newCanonical)) {
                    if (occupied(newIni))
                        QFile::remove(oldIni);
                    else
                        QFile::rename(oldIni, newIni);
                }
            }
            for (const char* name : {"Language/English.ini", "Language/Russian.ini"}) {
                const QString obsolete = joinPath(programFolder, QString::fromLatin1(name));
                if (QFileInfo(obsolete).isFile())
                    QFile::remove(obsolete);
            }
        }
    } catch (...) {
        // Start-up goes on without the migration; the old settings stay where they were.
    }
}

bool deleteDirAndFiles(const QString& folder, double maxAgeDays, const QDateTime& now) {
    const QFileInfo info(folder);
    if (!info.exists() && !info.isSymLink())
        return true;
    if (!info.isDir() || info.isSymLink())
        return false;

    const QDir dir(info.absoluteFilePath());
    const QFileInfoList entries = dir.entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);

    // A link to a folder is an entry of this folder like a file: removed, never entered, so
    // nothing outside the folder is ever touched.
    for (const QFileInfo& entry : entries) {
        if (entry.isDir() && !entry.isSymLink()) {
            if (!deleteDirAndFiles(entry.absoluteFilePath(), maxAgeDays, now))
                return false;
        }
    }

    bool allRemoved = true;
    for (const QFileInfo& entry : entries) {
        if (entry.isDir() && !entry.isSymLink())
            continue;
        if (maxAgeDays > 0) {
            const QDateTime modified = entry.lastModified();
            // A file without a time (a dangling link) has no owner left to protect.
            if (modified.isValid() && double(modified.msecsTo(now)) / MsecsPerDay <= maxAgeDays)
                return false; // still in use, by this copy of the program or another one
        }
        if (!removeFile(entry))
            allRemoved = false;
    }
    return QDir().rmdir(dir.absolutePath()) && allRemoved;
}

QString tempDirLockFile(const QString& folder) {
    QString path = QDir::fromNativeSeparators(folder);
    while (path.endsWith(u'/') && path.size() > 1)
        path.chop(1);
    return path + QStringLiteral(".lock");
}

TempDir createTempDir(const QString& programFolder, const QString& fallbackBase,
                      const std::function<bool(const QString& path)>& askRetry,
                      const QString& systemTemp) {
    const auto retry = [&askRetry](const QString& path) { return askRetry && askRetry(path); };

    QString base = canonicalFolder(systemTemp);
    QString program = canonicalFolder(programFolder);
    if (program.isEmpty())
        program = withSlash(QDir::cleanPath(QDir::fromNativeSeparators(programFolder)));
    if (base.isEmpty() || sameFolder(base, program))
        base = withSlash(QDir::cleanPath(QDir::fromNativeSeparators(fallbackBase)));
    if (base.isEmpty())
        return {};

    while (!(QDir().mkpath(base) && QFileInfo(base).isDir())) {
        if (!retry(base))
            return {};
    }

    const auto numbered = [&base](int n) { return base + QStringLiteral("Vrk12_%1").arg(n); };
    constexpr int MaxFolders = 1000;

    // Folders of earlier runs: one whose owner is gone goes when it is empty or stale. The lock is
    // held while it is cleared, so no copy starting meanwhile can take it half cleared; a folder
    // whose lock is taken belongs to a running copy and is not touched.
    for (int n = 0; n < MaxFolders && occupied(numbered(n)); ++n) {
        const auto lock = lockOf(numbered(n));
        if (take(*lock, numbered(n)))
            deleteDirAndFiles(numbered(n), StaleAfterDays);
    }

    for (int n = 0; n < MaxFolders; ++n) {
        const QString folder = numbered(n);
        if (occupied(folder))
            continue; // a running copy's, or kept by the age rule
        auto lock = lockOf(folder);
        for (;;) {
            if (!lock->isLocked()) {
                if (!take(*lock, folder) && lock->error() == QLockFile::LockFailedError)
                    break; // a running copy has this number, whether its folder is made or not
            }
            if (lock->isLocked()) {
                // mkdir, not mkpath: it fails on a folder that exists, so a folder made meanwhile
                // by an older version of the program, which takes no lock, is never shared.
                if (QDir().mkdir(folder))
                    return {folder + u'/', std::move(lock)};
                if (occupied(folder))
                    break;
            }
            if (!retry(folder + u'/'))
                return {};
        }
    }
    return {};
}

bool removeTempDir(const QString& folder, QLockFile* lock) {
    const bool removed = folder.isEmpty() || deleteDirAndFiles(folder, 0);
    if (lock)
        lock->unlock();
    return removed;
}

} // namespace Folders
