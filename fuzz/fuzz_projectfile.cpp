// Arbitrary bytes as a project file: the reader must reject or accept them without reading
// or writing out of bounds. Built twice: as it stands (the gates: signature, sizes, checksum)
// and with the gates repaired before reading (PROJECT_REPAIR), so that mutations reach the
// records, the name tables, the series forming and the comment block behind them.
//
// The repair always recomputes the checksum. The size fields are rewritten only when they do
// not fit the input's length: a file whose sizes hold keeps them (checksum mode), any other
// gets the name-table size, a record block and a comment size that the length allows (size
// mode). Either way, what is accepted is shown and written back, and the written file must be
// read again alike.

#include "fuzzsupport.h"
#include "model/checksum.h"
#include "model/projectfile.h"

#include <QBuffer>

#include <cstdlib>
#include <cstring>

namespace {

#ifdef PROJECT_REPAIR
uint32_t getU32(const char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void putU32(char* p, uint32_t v) {
    std::memcpy(p, &v, 4);
}

void repair(QByteArray& bytes) {
    const int64_t fixed = ProjectHeaderSize + ProjectNameTablesSize + 4;
    if (bytes.size() < fixed)
        return;
    char* p = bytes.data();
    const int64_t room = bytes.size() - fixed; // for records and comments
    uint32_t records = getU32(p + 20);
    const uint32_t comments = getU32(p + 24);
    if (getU32(p + 16) != uint32_t(ProjectNameTablesSize) || records > MaxRecordBlock ||
        int64_t(records) + comments != room) {
        std::memcpy(p, ProjectSignature, 15);
        putU32(p + 16, ProjectNameTablesSize);
        // A record block the mutation left in range (even one that ends inside a record) is
        // kept; otherwise as many whole records as fit.
        if (records > room || records > MaxRecordBlock || records % 4 != 0)
            records = uint32_t(std::min<int64_t>(room / RecordBytes, MaxRecords) * RecordBytes);
        putU32(p + 20, records);
        putU32(p + 24, uint32_t(room - records));
    }
    if (records % 4 != 0)
        return;
    const size_t covered = size_t(ProjectHeaderSize + ProjectNameTablesSize + records);
    putU32(p + covered, checksumWords(ChecksumInit, p, covered / 4));
}
#endif

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Archive* const archive = new Archive();
    static Archive* const again = new Archive();
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
#ifdef PROJECT_REPAIR
    repair(bytes);
#endif
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const ProjectReadResult r = readProjectFile(buffer, *archive);
    if (!r.ok()) {
        if (archive->RecordCount != 0 || archive->SeriesCount != 0)
            std::abort();
        return 0;
    }
    fuzz::checkArchive(*archive);
    fuzz::showArchive(*archive, r.comments);

    // Saving what was opened gives a file that opens to the same project.
    QByteArray written = projectFileBytes(*archive, r.comments);
    QBuffer writtenBuffer(&written);
    writtenBuffer.open(QIODevice::ReadOnly);
    const ProjectReadResult back = readProjectFile(writtenBuffer, *again);
    if (!back.ok() || back.comments != r.comments || again->RecordCount != archive->RecordCount ||
        again->SeriesCount != archive->SeriesCount ||
        std::memcmp(again->SoilNames, archive->SoilNames, 2 * NameTableSize) != 0)
        std::abort();
    return 0;
}
