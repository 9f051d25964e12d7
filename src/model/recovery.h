#pragma once
// Unsaved work kept where a crash, a power cut or the end of a desktop session cannot take it:
// while a project has unsaved changes, each run of the program keeps a copy of it in a folder
// beside the settings, and removes the copy once the project is saved, closed or dropped.
//
// A run owns one slot of that folder, "recovery-<n>", held by a lock for as long as the run
// lasts:
//   recovery-<n>.lock   the lock (its owner's process id, as every lock of the program)
//   recovery-<n>.vrk12  the project as a project file (archive and comment block), written
//                       beside its place and renamed into it, so it is always whole
//   recovery-<n>.ini    what the project file has no field for: the project's own file name,
//                       the selected rows, when it was written
// A slot whose files exist but whose lock is free belongs to a run that ended without saving
// (killed, crashed, the machine went down): the next start offers it.

#include "model/archive.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>

class QLockFile;

struct RecoveryInfo {
    QString projectFile; // the project's own file; empty for a project never saved
    int left = 0, top = 0, right = 0, bottom = 0; // the selection of table 1
    QDateTime written;
};

// A slot left by a run that has gone.
struct RecoverySlot {
    QString base; // folder + "recovery-<n>", without extension
    RecoveryInfo info;
    uint32_t recordCount = 0; // drops, from the file's header
};

class RecoveryStore {
public:
    // `folder`: where the slots live (made on demand).
    explicit RecoveryStore(const QString& folder);
    ~RecoveryStore();
    RecoveryStore(const RecoveryStore&) = delete;
    RecoveryStore& operator=(const RecoveryStore&) = delete;

    const QString& folder() const { return folder_; }

    // Writes this run's copy of the project, taking a slot first if the run has none. False
    // when it could not be written (no folder, a full disk); an older copy then stays.
    bool write(const Archive& archive, const QByteArray& comments, const RecoveryInfo& info);
    // Removes this run's copy (the project was saved, closed or dropped); the slot stays held.
    void remove();
    // True while this run has a copy on disk.
    bool hasCopy() const;

    // The slots of runs that have gone, newest first. Their locks are not taken: a slot is
    // looked at again by `take` before it is read or deleted.
    QList<RecoverySlot> leftBehind() const;
    // Reads a slot left behind into `archive` and `comments`; false when it is unreadable or its
    // owner turned out to be running after all.
    bool read(const RecoverySlot& slot, Archive& archive, QByteArray& comments) const;
    // Deletes a slot left behind (after it was restored into this run, or discarded).
    void discard(const RecoverySlot& slot) const;

private:
    bool takeSlot();

    QString folder_;
    QString base_;
    std::unique_ptr<QLockFile> lock_;
};
