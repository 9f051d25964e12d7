/*
 * Unpacks a zip archive below a folder in two passes: the first checks the member count, the
 * stored names and the stated sizes of the whole archive, the second writes the members in archive
 * order. libzip opens and decompresses, while a separate walk over the raw central directory looks
 * at the names as stored, and both must agree on the number of entries. The first pass keeps each
 * checked path and size in a Member, and the second pass goes by these records. A failure while
 * writing leaves the files written so far in place; clearing them is left to the caller.
 */
#include "model/zipextract.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <zip.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

uint16_t le16(const unsigned char* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
uint32_t le32(const unsigned char* p) {
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would be
    // shifted into the sign bit.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint64_t le64(const unsigned char* p) {
    return uint64_t(le32(p)) | (uint64_t(le32(p + 4)) << 32);
}

// A short read counts as a failure. The buffer is allocated before reading, so callers bound the
// size first.
bool readAt(QFile& f, int64_t offset, int64_t size, std::vector<unsigned char>& out) {
    out.resize(size_t(size));
    return f.seek(offset) && f.read(reinterpret_cast<char*>(out.data()), size) == size;
}

// The other two fields count only when readable is true, which is set after the last entry has
// been parsed.
struct CentralDirectory {
    bool readable = false;
    bool nameWithNul = false;
    int64_t entries = 0;
};

// libzip hands out member names as C strings and turns a NUL inside a name into a blank, so
// a name that the writer meant to end early looks harmless by the time we see it. We walk the
// central directory ourselves to see the names as they are stored.
CentralDirectory walkCentralDirectory(const QString& path) {
    CentralDirectory cd;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return cd;
    const int64_t size = f.size();
    constexpr int64_t EocdSize = 22;
    if (size < EocdSize)
        return cd;
    // The comment length is a 16-bit field, so the end record starts at most 22 + 65535 = 65557
    // bytes before the end of the file.
    const int64_t tailSize = std::min<int64_t>(size, EocdSize + 0xFFFF);
    std::vector<unsigned char> tail;
    if (!readAt(f, size - tailSize, tailSize, tail))
        return cd;
    // The end record closest to the end whose comment reaches exactly to the end of the file;
    // failing that, the last one at all.
    int64_t eocd = -1;
    // Starting 22 bytes before the end keeps the whole fixed part inside the buffer. With a tail
    // of 100 bytes and a comment of 10, the record is found at 68, as 68 + 22 + 10 = 100.
    for (int64_t p = tailSize - EocdSize; p >= 0; --p) {
        if (std::memcmp(&tail[size_t(p)], "PK\x05\x06", 4) != 0)
            continue;
        const int64_t commentEnd = p + EocdSize + le16(&tail[size_t(p) + 20]);
        if (commentEnd == tailSize) {
            eocd = p;
            break;
        }
        if (eocd < 0 && commentEnd <= tailSize)
            eocd = p;
    }
    if (eocd < 0)
        return cd;
    const unsigned char* e = &tail[size_t(eocd)];
    uint64_t entries = le16(e + 10);
    uint64_t cdSize = le32(e + 12);
    uint64_t cdOffset = le32(e + 16);
    // A field at its maximum means the real value stands in the Zip64 end record, reached through
    // a 20-byte locator directly before this end record.
    if (entries == 0xFFFF || cdSize == 0xFFFFFFFF || cdOffset == 0xFFFFFFFF) {
        const int64_t eocdAbs = size - tailSize + eocd;
        std::vector<unsigned char> loc, z64;
        if (eocdAbs < 20 || !readAt(f, eocdAbs - 20, 20, loc) ||
            std::memcmp(loc.data(), "PK\x06\x07", 4) != 0)
            return cd;
        const uint64_t z64Offset = le64(&loc[8]);
        // The offset is compared first and then subtracted, so a huge value cannot wrap around the
        // check.
        if (z64Offset > uint64_t(size) || uint64_t(size) - z64Offset < 56 ||
            !readAt(f, int64_t(z64Offset), 56, z64) ||
            std::memcmp(z64.data(), "PK\x06\x06", 4) != 0)
            return cd;
        entries = le64(&z64[32]);
        cdSize = le64(&z64[40]);
        cdOffset = le64(&z64[48]);
    }
    // A central directory is small next to the data; a huge one is not a phone's archive.
    constexpr uint64_t MaxDirectoryBytes = uint64_t(64) << 20;
    // These checks come before the directory is allocated and read. An entry takes at least 46
    // bytes, so 460 bytes hold 10 at most, and a count above 11 is refused.
    if (cdOffset > uint64_t(size) || cdSize > uint64_t(size) - cdOffset ||
        cdSize > MaxDirectoryBytes || entries > cdSize / 46 + 1)
        return cd;
    std::vector<unsigned char> dir;
    if (!readAt(f, int64_t(cdOffset), int64_t(cdSize), dir))
        return cd;
    uint64_t p = 0;
    for (uint64_t k = 0; k < entries; ++k) {
        // p never passes cdSize, because each step is checked below before it is added, so this
        // unsigned subtraction cannot wrap.
        if (cdSize - p < 46 || std::memcmp(&dir[size_t(p)], "PK\x01\x02", 4) != 0)
            return cd;
        const uint64_t nameLen = le16(&dir[size_t(p) + 28]);
        const uint64_t extraLen = le16(&dir[size_t(p) + 30]);
        const uint64_t commentLen = le16(&dir[size_t(p) + 32]);
        const uint64_t entrySize = 46 + nameLen + extraLen + commentLen;
        if (cdSize - p < entrySize)
            return cd;
        if (std::memchr(&dir[size_t(p) + 46], 0, size_t(nameLen)) != nullptr)
            cd.nameWithNul = true;
        p += entrySize;
    }
    cd.readable = true;
    cd.entries = int64_t(entries);
    return cd;
}

struct ZipCloser {
    // Discarding closes the archive without writing anything back to it.
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// What the first pass settled for the archive member with the same index.
struct Member {
    QString relative; // below the folder; empty for the folder itself
    bool directory = false;
    int64_t size = 0;
};

bool isSeparator(QChar c) {
    return c == u'/' || c == u'\\';
}

} // namespace

std::optional<QString> pathBelowFolder(const QString& name, bool leadingSeparatorAllowed) {
    if (name.contains(QChar(0)))
        return std::nullopt;
    if (!leadingSeparatorAllowed && !name.isEmpty() && isSeparator(name[0]))
        return std::nullopt;
    // Refuses "C:x" as well as "C:/x". The ASCII test is needed because isLetter() also accepts
    // letters of other scripts.
    if (name.size() >= 2 && name[1] == u':' && name[0].unicode() < 0x80 && name[0].isLetter())
        return std::nullopt;
    QStringList kept;
    qsizetype start = 0;
    // The end of the name acts as a last separator: in "a/b" the step i = 3 closes the part "b".
    // So "a//./b\c" becomes "a/b/c".
    for (qsizetype i = 0; i <= name.size(); ++i) {
        if (i < name.size() && !isSeparator(name[i]))
            continue;
        const QStringView part = QStringView(name).mid(start, i - start);
        start = i + 1;
        if (part.isEmpty() || part == u".")
            continue;
        // all_of is true for an empty part, so empty parts must be skipped before this. A ".." is
        // refused and not resolved, even in "a/../b".
        const bool onlyDotsAndBlanks =
            std::all_of(part.begin(), part.end(), [](QChar c) { return c == u'.' || c == u' '; });
        if (onlyDotsAndBlanks)
            return std::nullopt;
        kept << part.toString();
    }
    return kept.join(u'/');
}

ZipExtractResult extractZip(const QString& zipPath, const QString& folder, const ZipLimits& limits,
                            const std::function<void(int64_t i, int64_t n)>& beforeMember,
                            QString* error) {
    auto failed = [&](const QString& why) {
        if (error)
            *error = why;
        return ZipExtractResult::Failed;
    };
    int code = 0;
    const std::unique_ptr<zip_t, ZipCloser> zip(
        zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY, &code));
    if (!zip) {
        // Without an open archive there is only the code, so a temporary error object supplies the
        // text, which is copied before the object is released.
        zip_error_t e;
        zip_error_init_with_code(&e, code);
        const QString why = QString::fromUtf8(zip_error_strerror(&e));
        zip_error_fini(&e);
        return failed(why);
    }
    const int64_t n = zip_get_num_entries(zip.get(), 0);
    if (n < 2)
        return n < 0 ? failed(QStringLiteral("no member list")) : ZipExtractResult::TooFewMembers;
    if (n > limits.maxMembers)
        return failed(QStringLiteral("too many members"));

    const CentralDirectory raw = walkCentralDirectory(zipPath);
    // With differing counts, the names checked by the walk might not be the ones libzip extracts.
    if (!raw.readable || raw.entries != n)
        return failed(QStringLiteral("the central directory cannot be read"));
    if (raw.nameWithNul)
        return failed(QStringLiteral("a member name holds a NUL"));

    std::vector<Member> members(static_cast<size_t>(n));
    int64_t total = 0;
    for (int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(zip.get(), zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
            return failed(QStringLiteral("member %1 cannot be read").arg(i));
        const QString name = QString::fromUtf8(st.name);
        const auto relative = pathBelowFolder(name, false);
        if (!relative)
            return failed(QStringLiteral("refused member name: ") + name);
        Member& m = members[size_t(i)];
        m.relative = *relative;
        // A trailing separator marks a folder in a zip; a name such as "." that boils down to
        // nothing is the target folder itself. Neither counts towards the size limits.
        m.directory = name.isEmpty() || isSeparator(name.back()) || relative->isEmpty();
        if (!m.directory) {
            // Compared as unsigned, so a size too big for int64_t is refused before the cast
            // below.
            if (!(st.valid & ZIP_STAT_SIZE) || st.size > zip_uint64_t(limits.maxMemberBytes))
                return failed(QStringLiteral("member too large: ") + name);
            m.size = int64_t(st.size);
            total += m.size;
            // Checked after every addition: with the default limits eight members of 64 MiB just
            // fit, and any further byte fails.
            if (total > limits.maxTotalBytes)
                return failed(QStringLiteral("members too large in total"));
        }
    }

    const QDir root(folder);
    std::vector<char> chunk(size_t(64) * 1024);
    QString madeFolder; // members of one folder usually follow each other
    for (int64_t i = 0; i < n; ++i) {
        if (beforeMember)
            beforeMember(i, n);
        const Member& m = members[size_t(i)];
        if (m.directory) {
            if (!m.relative.isEmpty() && !root.mkpath(m.relative))
                return failed(QStringLiteral("cannot make folder ") + m.relative);
            continue;
        }
        const qsizetype slash = m.relative.lastIndexOf(u'/');
        // An archive need not list its folders, so they are made from the file paths. No slash
        // means the file lies directly in the target folder.
        if (slash > 0 && m.relative.left(slash) != madeFolder) {
            madeFolder = m.relative.left(slash);
            if (!root.mkpath(madeFolder))
                return failed(QStringLiteral("cannot make folder ") + madeFolder);
        }
        const std::unique_ptr<zip_file_t, ZipFileCloser> in(
            zip_fopen_index(zip.get(), zip_uint64_t(i), 0));
        if (!in)
            return failed(QString::fromUtf8(zip_strerror(zip.get())));
        QFile out(root.filePath(m.relative));
        // When two names lead to the same path, the later member replaces the earlier one.
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return failed(out.errorString());
        int64_t written = 0;
        for (;;) {
            // Reads on until libzip reports the end instead of stopping at the stated size, so
            // surplus data is noticed.
            const zip_int64_t got = zip_fread(in.get(), chunk.data(), chunk.size());
            if (got < 0)
                return failed(QString::fromUtf8(zip_file_strerror(in.get())));
            if (got == 0)
                break;
            written += got;
            // The size in the directory is what was checked against the limits; data that
            // runs past it is a damaged or hostile archive.
            if (written > m.size)
                return failed(QStringLiteral("member larger than stated: ") + m.relative);
            if (out.write(chunk.data(), got) != got)
                return failed(out.errorString());
        }
        if (written != m.size)
            return failed(QStringLiteral("member shorter than stated: ") + m.relative);
        // QFile buffers its writes; flushing here lets a late error, such as a full disk, still
        // fail the extraction.
        if (!out.flush())
            return failed(out.errorString());
    }
    return ZipExtractResult::Ok;
}
