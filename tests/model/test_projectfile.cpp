/*
 * Checks the project file on disk: what is written comes back unchanged, damage is reported with
 * the matching error, and a failed write spares the old file. The damage cases build a good file
 * in memory, alter bytes at fixed offsets and read the result into an archive that already has
 * content, so they also show that a failed open empties it. The offsets in these tests spell out
 * the file layout: 452 bytes before the records, 2484 bytes for each record, a 4-byte checksum,
 * then the comments.
 */
#include "support/fixtures.h"

#include "model/projectfile.h"
#include "model/synth.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Comparing the count makes a short write fail, so a test does not go on with half a file.
bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Overwrites four bytes in the byte order of the host. The offset is not checked: offset + 4 must
// lie within the array.
void putU32(QByteArray& b, int offset, uint32_t v) {
    std::memcpy(b.data() + offset, &v, 4);
}

} // namespace

TEST(ProjectFile, WriteThenReadGivesBackRecordsNamesSeriesAndComments) {
    QTemporaryDir dir;
    const QString path = dir.filePath("p.vrk12");
    auto a = makeArchive();
    synthesizeArchive(*a, 300, 42);
    const QByteArray comments = synthesizeComments(*a, 42);
    ASSERT_FALSE(comments.isEmpty());
    ASSERT_TRUE(writeProjectFile(path, *a, comments));
    EXPECT_EQ(QFile(path).size(), projectFileSize(300, comments.size()));

    auto b = makeArchive();
    // Fresh slots could hold zeros anyway. The filler makes a slot that the reader skipped
    // distinguishable from one it cleared.
    std::memset(static_cast<void*>(b->Records), 0xAB, sizeof b->Records); // stale bytes
    const ProjectReadResult r = readProjectFile(path, *b);
    ASSERT_TRUE(r.ok()) << projectReadErrorText(r).toStdString();
    EXPECT_EQ(r.comments, comments);
    EXPECT_EQ(b->RecordCount, 300u);
    EXPECT_EQ(0, std::memcmp(a->Records, b->Records, 300 * sizeof(GaugeRecord)));
    EXPECT_EQ(0, std::memcmp(a->countBlock(), b->countBlock(), CountBlockSize));
    // A single comparison spans both name tables, which relies on ObjectNames following SoilNames
    // directly.
    EXPECT_EQ(0, std::memcmp(a->SoilNames, b->SoilNames, 2 * NameTableSize));
    // Slots past RecordCount are zeroed by the open, not left from before.
    EXPECT_EQ(b->Records[300].SeriesNo, 0);
    // Slot 2046 is the last one, so the clearing has to reach the end of the array.
    EXPECT_EQ(b->Records[2046].Reserved3[5], 0);
}

TEST(ProjectFile, OneRecordWithoutCommentsIs2940Bytes) {
    auto a = archiveWithSeries({5});
    // 452 bytes before the records, 2484 for the one record and 4 for the checksum make 2940.
    EXPECT_EQ(projectFileBytes(*a, {}).size(), 2940);
}

// One way to spoil a good file and the error it must lead to. The name becomes part of the test
// name, so it has to be unique and made of letters, digits and underscores.
struct Damage {
    const char* name;
    std::function<void(QByteArray&)> apply;
    ProjectReadError expected;
};

class ProjectFileRejects : public ::testing::TestWithParam<Damage> {};

TEST_P(ProjectFileRejects, DamagedFile) {
    auto a = makeArchive();
    synthesizeArchive(*a, 12, 3);
    // The added four bytes ensure that the comment block reaches commentOffset + 3, which one case
    // flips, whatever synthesizeComments() returns.
    QByteArray bytes = projectFileBytes(*a, synthesizeComments(*a, 1) + "tail");
    GetParam().apply(bytes);

    QTemporaryDir dir;
    const QString path = dir.filePath("d.vrk12");
    ASSERT_TRUE(writeBytes(path, bytes));
    auto b = makeArchive();
    synthesizeArchive(*b, 40, 9); // an archive with content: a failed open must empty it
    const ProjectReadResult r = readProjectFile(path, *b);
    EXPECT_EQ(r.error, GetParam().expected) << projectReadErrorText(r).toStdString();
    if (!r.ok()) {
        EXPECT_EQ(b->RecordCount, 0u);
        EXPECT_EQ(b->SeriesCount, 0u);
        EXPECT_EQ(b->Records[0].SeriesNo, 0);
        EXPECT_TRUE(r.comments.isEmpty());
    } else {
        EXPECT_EQ(b->RecordCount, 12u);
    }
}

// Where the comments begin in the 12-record file that DamagedFile builds: 452 + 12 * 2484 + 4 =
// 30264. It must follow the record count used there.
const int commentOffset = 456 + 12 * 2484;

// The header fields altered here are the name table size at 16, the record block size at 20 and
// the comment size at 24; the names start at 32. A case that is meant to get past the size check
// has to keep the sizes in the header and the length of the file in agreement.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProjectFileRejects,
    ::testing::Values(
        Damage{"intact", [](QByteArray&) {}, ProjectReadError::None},
        Damage{"one_byte_more", [](QByteArray& b) { b.append('\0'); },
               ProjectReadError::SizeMismatch},
        Damage{"one_byte_less", [](QByteArray& b) { b.chop(1); }, ProjectReadError::SizeMismatch},
        Damage{"byte_after_signature_text", [](QByteArray& b) { b[14] = 'x'; },
               ProjectReadError::Signature},
        Damage{"other_signature", [](QByteArray& b) { b[4] = '2'; }, ProjectReadError::Signature},
        Damage{"name_table_size", [](QByteArray& b) { putU32(b, 16, 421); },
               ProjectReadError::NameTableSize},
        Damage{"record_byte", [](QByteArray& b) { b[452 + 2484 + 60] ^= 1; },
               ProjectReadError::Checksum},
        Damage{"name_byte", [](QByteArray& b) { b[32 + 5] ^= 0x20; }, ProjectReadError::Checksum},
        Damage{"stored_checksum", [](QByteArray& b) { b[452 + 12 * 2484] ^= 1; },
               ProjectReadError::Checksum},
        Damage{"comment_byte_is_not_covered", [](QByteArray& b) { b[commentOffset + 3] ^= 1; },
               ProjectReadError::None},
        // The size check must not overflow on a comment size near 4 GiB.
        Damage{"huge_comment_size", [](QByteArray& b) { putU32(b, 24, 0xFFFFFFFFu); },
               ProjectReadError::SizeMismatch},
        Damage{"empty_file", [](QByteArray& b) { b.clear(); }, ProjectReadError::TooShort},
        Damage{"odd_record_block",
               [](QByteArray& b) {
                   // D not a multiple of 4, size made consistent: no writer makes this.
                   putU32(b, 20, 12 * 2484 + 2);
                   // Two bytes more match the enlarged block size of 29810, so the length is
                   // consistent and the file fails only at the checksum. The length is passed
                   // explicitly because the literal begins with a zero byte and would otherwise
                   // count as empty.
                   b.insert(452 + 12 * 2484, "\0\0", 2);
               },
               ProjectReadError::Checksum}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProjectFile, RecordBlockLimitIs2047Records) {
    QTemporaryDir dir;
    auto a = makeArchive();
    synthesizeArchive(*a, MaxRecords, 5);
    const QString full = dir.filePath("full.vrk12");
    ASSERT_TRUE(writeProjectFile(full, *a, {}));
    auto b = makeArchive();
    EXPECT_TRUE(readProjectFile(full, *b).ok());
    EXPECT_EQ(b->RecordCount, 2047u);
    EXPECT_EQ(int64_t(b->RecordCount) * 2484, 5084748);

    // One byte more of records, with the file size to match.
    QByteArray bytes = readAll(full);
    // 2047 * 2484 + 1. The byte inserted below lengthens the file by the same amount, so the limit
    // is what fails and not the size comparison.
    putU32(bytes, 20, 5084749);
    bytes.insert(452, '\0');
    const QString over = dir.filePath("over.vrk12");
    ASSERT_TRUE(writeBytes(over, bytes));
    EXPECT_EQ(readProjectFile(over, *b).error, ProjectReadError::RecordBlockTooLarge);
}

TEST(ProjectFile, MissingFileCannotBeOpened) {
    auto b = makeArchive();
    EXPECT_EQ(readProjectFile("/nonexistent/dir/x.vrk12", *b).error, ProjectReadError::CannotOpen);
}

TEST(ProjectFile, FailedWriteLeavesTheOldProjectIntact) {
    QTemporaryDir dir;
    const QString path = dir.filePath("site.vrk12");
    auto small = archiveWithSeries({1, 1, 2});
    ASSERT_TRUE(writeProjectFile(path, *small, "[Comment]\r\n1=x\r\n"));
    const QByteArray before = readAll(path);

    // Let the disk "fill up" after 1 MiB: the 5 MB project cannot be written.
    auto big = makeArchive();
    synthesizeArchive(*big, MaxRecords, 1);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    // Exceeding the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
    // write return an error that the code can handle.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = old;
    // Only the soft limit is lowered. The hard limit stays, so the old value can be restored
    // without privileges.
    limited.rlim_cur = 1 << 20;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    QString error;
    const bool written = writeProjectFile(path, *big, {}, &error);
    // The limit applies to the whole process, so it is lifted before the checks and before other
    // tests write files.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    EXPECT_FALSE(error.isEmpty());
    // The old project must survive byte for byte, so the new one may not be written over it in
    // place.
    EXPECT_EQ(readAll(path), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"site.vrk12"})
        << "no temporary file may be left behind";
}

TEST(ProjectFile, WriteIntoMissingFolderFails) {
    auto a = archiveWithSeries({1});
    QString error;
    EXPECT_FALSE(writeProjectFile("/nonexistent/dir/x.vrk12", *a, {}, &error));
    EXPECT_FALSE(error.isEmpty());
}
