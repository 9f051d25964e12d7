/*
 * Turns an archive into the bytes of a project file and back. Both writers go through emitCovered,
 * which sends the checksummed part piece by piece to a sink, a memory buffer or a file, and append
 * the comments themselves. The reader checks signature, sizes and checksum in that order, and sets
 * the record count and forms the series only after everything has been read. Its result carries
 * the error and the sizes from which projectReadReason builds a message.
 */
#include "model/projectfile.h"

#include "model/checksum.h"
#include "model/series.h"

#include "i18n/messages.h"

#include <QFile>
#include <QLocale>
#include <QSaveFile>

#include <cstring>

// Fourteen characters and two zeros, filling the first four header words exactly.
const char ProjectSignature[16] = {'V', 'R', 'K', '-', '1', '2', ' ', 'A',
                                   'r', 'c', 'h', 'i', 'v', 'e', 0,   0};

namespace {

// Held as words so that it can be passed to checksumWords directly; eight of them make the 32
// bytes of ProjectHeaderSize.
struct Header {
    uint32_t words[8];
};

// Copies in the machine's byte order. On a little-endian machine this agrees with
// RecoveryStore::leftBehind, which decodes the record size low byte first.
void putU32(unsigned char* p, uint32_t v) {
    std::memcpy(p, &v, 4);
}

uint32_t getU32(const unsigned char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

Header makeHeader(const Archive& a, uint32_t commentBytes) {
    Header h{};
    std::memcpy(h.words, ProjectSignature, 16);
    // The same limit is applied in emitCovered and projectFileBytes. The three must agree, or the
    // announced size would differ from the bytes written.
    const uint32_t records = std::min<uint32_t>(a.RecordCount, MaxRecords);
    putU32(reinterpret_cast<unsigned char*>(&h.words[4]), ProjectNameTablesSize);
    putU32(reinterpret_cast<unsigned char*>(&h.words[5]), uint32_t(records * RecordBytes));
    putU32(reinterpret_cast<unsigned char*>(&h.words[6]), commentBytes);
    h.words[7] = 0;
    return h;
}

// Header, name tables, records and checksum, in file order; the comment block follows them.
template <typename Sink> bool emitCovered(const Archive& a, uint32_t commentBytes, Sink&& sink) {
    const Header h = makeHeader(a, commentBytes);
    const int64_t recordBytes =
        int64_t(std::min<uint32_t>(a.RecordCount, MaxRecords)) * RecordBytes;
    // The checksum runs over header, names and records in file order, and the reader must repeat
    // that order. A record of 2484 bytes is 621 whole words, so the division by 4 loses nothing.
    uint32_t crc = checksumWords(ChecksumInit, &h, 8);
    crc = checksumWords(crc, a.SoilNames, ProjectNameTablesSize / 4);
    crc = checksumWords(crc, a.Records, size_t(recordBytes / 4));
    unsigned char crcBytes[4];
    putU32(crcBytes, crc);
    // The chain stops at the first piece the sink refuses, so a failed write is not followed by
    // later pieces.
    return sink(&h, sizeof h) && sink(a.SoilNames, NameTableSize) &&
           sink(a.ObjectNames, NameTableSize) && sink(a.Records, recordBytes) && sink(crcBytes, 4);
}

} // namespace

static_assert(offsetof(Archive, ObjectNames) == offsetof(Archive, SoilNames) + NameTableSize,
              "the two name tables are read and checksummed as one block");

ProjectReadResult readProjectFile(const QString& path, Archive& a) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        a.zeroRecordsAndCounts();
        ProjectReadResult result;
        result.error = ProjectReadError::CannotOpen;
        return result;
    }
    return readProjectFile(file, a);
}

ProjectReadResult readProjectFile(QIODevice& file, Archive& a) {
    ProjectReadResult result;
    a.zeroRecordsAndCounts();

    // Clears whatever was already read into the archive, but keeps the sizes in the result,
    // because the error message quotes them. Before the size check expectedSize is still 0.
    auto fail = [&](ProjectReadError e) {
        a.zeroRecordsAndCounts();
        std::memset(a.SoilNames, 0, sizeof a.SoilNames);
        std::memset(a.ObjectNames, 0, sizeof a.ObjectNames);
        result.error = e;
        result.comments.clear();
        return result;
    };

    result.fileSize = file.size();

    unsigned char header[ProjectHeaderSize];
    if (file.read(reinterpret_cast<char*>(header), ProjectHeaderSize) != ProjectHeaderSize)
        return fail(ProjectReadError::TooShort);

    // The signature is a zero-terminated text: byte 14 must end it.
    if (std::memcmp(header, ProjectSignature, 15) != 0)
        return fail(ProjectReadError::Signature);
    const uint32_t nameBytes = getU32(header + 16);
    const uint32_t recordBytes = getU32(header + 20);
    const uint32_t commentBytes = getU32(header + 24);
    // This must hold before the read below, which places a fixed 420 bytes across both name
    // tables.
    if (nameBytes != ProjectNameTablesSize)
        return fail(ProjectReadError::NameTableSize);
    // Bounds the later read into the fixed Records array, so it has to come before it.
    if (recordBytes > MaxRecordBlock)
        return fail(ProjectReadError::RecordBlockTooLarge);
    // 64-bit sum: a huge comment size must not wrap around and look right.
    result.expectedSize = int64_t(ProjectNameTablesSize) + recordBytes + commentBytes + 36;
    // One record without comments needs 420 + 2484 + 0 + 36 = 2940 bytes, where 36 is the header
    // plus the checksum. A longer file is rejected just like a shorter one.
    if (result.fileSize != result.expectedSize)
        return fail(ProjectReadError::SizeMismatch);

    // Names and records go straight into the archive; the checksum is verified over them
    // there, and everything is zeroed again if it does not hold.
    unsigned char storedCrc[4];
    if (file.read(reinterpret_cast<char*>(a.SoilNames), ProjectNameTablesSize) !=
            ProjectNameTablesSize ||
        file.read(reinterpret_cast<char*>(a.Records), recordBytes) != qint64(recordBytes) ||
        file.read(reinterpret_cast<char*>(storedCrc), 4) != 4)
        return fail(ProjectReadError::ReadFailed);

    // The word count below is rounded down: 2486 bytes would give 621 words and leave two bytes
    // outside the checksum.
    if (recordBytes % 4 != 0)
        return fail(ProjectReadError::Checksum); // no writer makes such a block
    uint32_t crc = checksumWords(ChecksumInit, header, 8);
    crc = checksumWords(crc, a.SoilNames, ProjectNameTablesSize / 4);
    crc = checksumWords(crc, a.Records, recordBytes / 4);
    // The stored checksum is fed in as one more word. The test relies on a matching value bringing
    // the running result to 0, so the two are not compared directly.
    crc = checksumWords(crc, storedCrc, 1);
    if (crc != 0)
        return fail(ProjectReadError::Checksum);

    if (commentBytes > 0) {
        // The size check has already tied this length to the real file size, so a damaged header
        // cannot request a huge buffer here.
        result.comments = file.read(commentBytes);
        if (result.comments.size() != qint64(commentBytes))
            return fail(ProjectReadError::ReadFailed);
    }

    // Set last, since formAllSeries works from the records now counted: 4968 bytes give 2. The
    // failure paths above thus leave the count at 0.
    a.RecordCount = recordBytes / uint32_t(RecordBytes);
    formAllSeries(a);
    return result;
}

QString projectReadReason(const ProjectReadResult& r, int language) {
    const bool en = language == LangEnglish;
    // Both texts of a message must use the same placeholders, since the arguments are filled in
    // after the choice of language.
    const auto tr = [en](const char16_t* russian, const char16_t* english) {
        return QString::fromUtf16(en ? english : russian);
    };
    // Sizes as the user's file manager shows them in this language: 61,952 or 61 952.
    const QLocale locale(en ? QLocale::English : QLocale::Russian);
    const auto bytes = [&locale](int64_t n) { return locale.toString(qlonglong(n)); };
    switch (r.error) {
    case ProjectReadError::None:
        return tr(u"ошибок нет", u"ok");
    case ProjectReadError::CannotOpen:
        return tr(u"файл не открывается (нет прав на чтение, или он занят)",
                  u"the file cannot be opened (no right to read it, or it is in use)");
    case ProjectReadError::TooShort:
        return tr(u"длина файла всего %1 байт — меньше даже заголовка проекта (%2 байта)",
                  u"the file is only %1 bytes long — shorter than even a project's header "
                  u"(%2 bytes)")
            .arg(bytes(r.fileSize))
            .arg(ProjectHeaderSize);
    case ProjectReadError::Signature:
        return tr(u"это не файл проекта: он не начинается с \"VRK-12 Archive\"",
                  u"this is not a project file: it does not begin with \"VRK-12 Archive\"");
    case ProjectReadError::NameTableSize:
        return tr(u"заголовок файла повреждён: неверный размер таблиц названий",
                  u"the file's header is damaged: wrong size of the name tables");
    case ProjectReadError::RecordBlockTooLarge:
        return tr(u"заголовок файла повреждён: в нём больше %1 записей",
                  u"the file's header is damaged: it announces more than %1 records")
            .arg(MaxRecords);
    case ProjectReadError::SizeMismatch:
        // With 2940 bytes expected, a file of 2000 is reported as cut off, and one of 3000 as
        // having something added or a damaged header.
        if (r.fileSize < r.expectedSize)
            return tr(u"файл обрывается после %1 из %2 байт — возможно, он был обрезан при "
                      u"копировании",
                      u"the file ends after %1 of %2 bytes — it may have been cut off while "
                      u"copying")
                .arg(bytes(r.fileSize), bytes(r.expectedSize));
        return tr(u"длина файла %1 байт, а его заголовок обещает %2 — к файлу что-то дописано, "
                  u"или заголовок повреждён",
                  u"the file is %1 bytes long, but its header announces %2 — something was "
                  u"added to it, or the header is damaged")
            .arg(bytes(r.fileSize), bytes(r.expectedSize));
    case ProjectReadError::Checksum:
        return tr(u"контрольная сумма не совпадает: данные в файле повреждены",
                  u"the checksum does not match: the data in the file are damaged");
    case ProjectReadError::ReadFailed:
        return tr(u"файл не удалось дочитать до конца", u"the file could not be read to its end");
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new error lacks its text.
    return {};
}

QString projectReadErrorText(const ProjectReadResult& r) {
    return projectReadReason(r, LangEnglish);
}

QByteArray projectFileBytes(const Archive& a, const QByteArray& comments) {
    QByteArray out;
    out.reserve(
        qsizetype(projectFileSize(std::min<uint32_t>(a.RecordCount, MaxRecords), comments.size())));
    // Appending cannot report failure, so the sink returns true and the result of emitCovered is
    // not needed.
    emitCovered(a, uint32_t(comments.size()), [&](const void* p, int64_t n) {
        out.append(static_cast<const char*>(p), qsizetype(n));
        return true;
    });
    out.append(comments);
    return out;
}

bool writeProjectFile(const QString& path, const Archive& a, const QByteArray& comments,
                      QString* error, bool* createFailed) {
    QSaveFile file(path);
    // Cleared at the start, so that it stays false when the file was created but writing or
    // committing failed.
    if (createFailed)
        *createFailed = false;
    auto failed = [&] {
        // The error text is taken before cancelWriting, which can put its own message in its
        // place.
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    };
    if (!file.open(QIODevice::WriteOnly)) {
        if (createFailed)
            *createFailed = true;
        return failed();
    }
    // The comments are written only if the covered part went out whole. An empty block passes,
    // since writing 0 bytes returns 0.
    const bool written = emitCovered(a, uint32_t(comments.size()),
                                     [&](const void* p, int64_t n) {
                                         return file.write(static_cast<const char*>(p), n) == n;
                                     }) &&
                         file.write(comments) == comments.size();
    if (!written)
        return failed();
    // Until the commit succeeds the target keeps its old content. Writes may be buffered, so an
    // error can still appear here.
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}
