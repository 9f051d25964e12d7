#pragma once
// The project file (".vrk12"): a 32-byte header, the two name tables, the records back to
// back, a checksum, and the comment file's bytes unchanged at the end.
//
//   0   16  "VRK-12 Archive" and two zero bytes
//   16   4  size of the name tables, always 420
//   20   4  D = RecordCount × 2484
//   24   4  K = size of the comment block
//   28   4  reserved, 0
//   32 420  SoilNames, ObjectNames
//   452  D  records
//   +D   4  checksum over everything above
//   +4   K  comment block (not covered by the checksum)

#include "model/archive.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

constexpr int ProjectHeaderSize = 32;
constexpr int ProjectNameTablesSize = 2 * NameTableSize; // 420
extern const char ProjectSignature[16];

// Size of a project file with `records` records and a comment block of `commentBytes`.
constexpr int64_t projectFileSize(int64_t records, int64_t commentBytes) {
    return ProjectNameTablesSize + records * RecordBytes + commentBytes + 36;
}

enum class ProjectReadError {
    None,
    CannotOpen,          // the file cannot be opened at all
    TooShort,            // fewer than 32 bytes of header
    Signature,           // not "VRK-12 Archive"
    NameTableSize,       // name-table size other than 420
    RecordBlockTooLarge, // more than 2047 records
    SizeMismatch,        // the file is not 420 + D + K + 36 bytes long
    Checksum,            // the checksum over header, names and records is wrong
    ReadFailed,          // a read came back short
};

struct ProjectReadResult {
    ProjectReadError error = ProjectReadError::None;
    QByteArray comments; // the comment block (empty when K = 0)
    int64_t fileSize = 0;
    int64_t expectedSize = 0; // what the header promises, for the size message
    bool ok() const { return error == ProjectReadError::None; }
};

// Reads and verifies a project into `a`: zeroes the record slots and the count block first,
// then reads names and records, sets RecordCount and forms the series. On any failure the
// archive is left empty (counts 0, records and name tables zero).
ProjectReadResult readProjectFile(const QString& path, Archive& a);
// The same over an open device positioned at its start (size() must be the whole file).
ProjectReadResult readProjectFile(QIODevice& file, Archive& a);

// Why a file was rejected, in words a user can act on, in `language` (LangRussian or
// LangEnglish): "the file ends after 12,288 of 61,952 bytes — it may have been cut off while
// copying". Lower case, no full stop: it follows a file name.
QString projectReadReason(const ProjectReadResult& r, int language);
// The same in English (for the command-line tool and logs).
QString projectReadErrorText(const ProjectReadResult& r);

// Writes the first RecordCount records, the name tables and the comment block as a project
// file. The file is written beside the target and renamed over it only when complete, so an
// existing project is never left truncated. Returns false on any failure, with the system's
// reason in *error when given. *createFailed tells a file that could not even be created
// (no such folder, no right to write there) from one whose writing failed.
bool writeProjectFile(const QString& path, const Archive& a, const QByteArray& comments,
                      QString* error = nullptr, bool* createFailed = nullptr);

// The bytes writeProjectFile writes (used where a file is not wanted, e.g. tests).
QByteArray projectFileBytes(const Archive& a, const QByteArray& comments);
