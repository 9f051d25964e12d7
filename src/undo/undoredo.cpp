/*
 * Keeps the undo history as numbered files, so a step costs disk space rather than memory and
 * moving between the stacks is only a matter of renaming. UndoSave clears redo, shifts the undo
 * files up and lets save write the current state as number 1. Undo and Redo go through restore,
 * which reads and checks the whole snapshot, runs the caller's last step, and only then changes
 * document and view; afterwards the files are shifted to match. The file names are the only record
 * of the stacks, so the order of the renames matters. A failed save or a damaged snapshot empties
 * both stacks.
 */
#include "undo/undoredo.h"

#include "i18n/messages.h"
#include "model/archive.h"
#include "model/projectdocument.h"
#include "platform/guarded.h"
#include "platform/userinterface.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace {

// Five sizes (20 bytes), five lengths (20), the language (4), four flag bytes, the skin (2) and
// two bytes for rim and reserve: 52. The offsets in parseHeader, save and text all rest on this
// layout.
constexpr int HeaderSize = 52;
constexpr int SelectionSize = 16;
constexpr int TextCount = 5;
// Two digits in the file name. Shifting up deletes number 99 first, so the oldest step falls off
// when a full stack gets a new one.
constexpr int MaxLevels = 99;
// Longer than any status text, hint or path the program writes; a length beyond it is damage.
constexpr uint32_t MaxTextLength = 32768;

// Writes the lowest byte first whatever the machine's own byte order: 0x01020304 becomes 04 03 02
// 01.
void putU32(char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = char((v >> (8 * i)) & 0xFF);
}
void putU16(char* p, uint16_t v) {
    p[0] = char(v & 0xFF);
    p[1] = char(v >> 8);
}
// Starts at the highest byte and shifts it up. The cast to uint8_t matters where char is signed:
// without it a byte such as 0xFF would extend its sign over the bytes already gathered.
uint32_t getU32(const char* p) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | uint8_t(p[i]);
    return v;
}
uint16_t getU16(const char* p) {
    return uint16_t(uint8_t(p[0]) | (uint8_t(p[1]) << 8));
}

// Lengths count UTF-16 units, not visible characters, so a surrogate pair counts as two and the
// byte count is exactly twice size().
QByteArray utf16le(const QString& text) {
    QByteArray bytes(text.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        putU16(bytes.data() + 2 * i, text.at(i).unicode());
    return bytes;
}
// The caller must have checked that 2 * length bytes are there; nothing here looks at the end of
// the buffer.
QString fromUtf16le(const char* p, uint32_t length) {
    QString text(qsizetype(length), Qt::Uninitialized);
    for (uint32_t i = 0; i < length; ++i)
        text[qsizetype(i)] = QChar(getU16(p + 2 * i));
    return text;
}

// The header's values as they stood in the file. The flags stay numbers rather than bool so that
// headerSound can still tell a 2 from a 1 and refuse it. When writing, save uses only the sizes
// from here.
struct Header {
    uint32_t sizes[5] = {};
    uint32_t lengths[TextCount] = {};
    uint32_t language = 0;
    uint8_t modified = 0, forceChart = 0, displacementChart = 0;
    uint16_t skin = 0;
    uint8_t rim = 0;

    // Summed in 64 bits, because five 32-bit sizes read from a damaged file could wrap round in 32
    // bits and pass for a small total.
    uint64_t blockBytes() const {
        uint64_t n = 0;
        for (uint32_t s : sizes)
            n += s;
        return n;
    }
};

// Only decodes and judges nothing. The reserved bytes 47 and 51 are skipped. `p` must point to
// HeaderSize bytes.
Header parseHeader(const char* p) {
    Header h;
    for (int i = 0; i < 5; ++i)
        h.sizes[i] = getU32(p + 4 * i);
    for (int i = 0; i < TextCount; ++i)
        h.lengths[i] = getU32(p + 20 + 4 * i);
    h.language = getU32(p + 40);
    h.modified = uint8_t(p[44]);
    h.forceChart = uint8_t(p[45]);
    h.displacementChart = uint8_t(p[46]);
    h.skin = getU16(p + 48);
    h.rim = uint8_t(p[50]);
    return h;
}

// Indexes into Header::sizes, and also the order of the blocks in the file. Changing it changes
// the format.
enum Block { SoilBlock, ObjectBlock, RecordsBlock, CountsBlock, CommentBlock };

// Whether the header describes a file the writer can have produced, `fileSize` bytes long.
bool headerSound(const Header& h, qint64 fileSize) {
    // One non-zero size is enough to demand the whole set: a header with only a comment size fails
    // at the soil table. The comment size itself may be 0 and has no limit of its own; the total
    // below bounds it.
    const bool any = h.blockBytes() != 0;
    if (any) {
        // Blocks come all together, for an archive with series.
        if (h.sizes[SoilBlock] != uint32_t(NameTableSize) ||
            h.sizes[ObjectBlock] != uint32_t(NameTableSize) ||
            h.sizes[CountsBlock] != uint32_t(CountBlockSize))
            return false;
        if (h.sizes[RecordsBlock] == 0 || h.sizes[RecordsBlock] % RecordBytes != 0 ||
            h.sizes[RecordsBlock] > MaxRecordBlock)
            return false;
    }
    if (h.language > 1 || h.modified > 1 || h.forceChart > 1 || h.displacementChart > 1 ||
        h.rim > 1)
        return false;
    // Exact equality ties all sizes to the real file length, so the buffers parseWith later
    // allocates from them cannot exceed the file. The smallest sound file is 52 + 16 = 68 bytes,
    // with no blocks and no texts; one record without comments or texts gives 68 + 210 + 210 +
    // 2484 + 6146 = 9118.
    uint64_t total = uint64_t(HeaderSize) + h.blockBytes() + SelectionSize;
    for (uint32_t length : h.lengths) {
        if (length > MaxTextLength)
            return false;
        total += 2ull * length;
    }
    return total == uint64_t(fileSize);
}

// Pads to two digits, so number 1 of "Undo" is Undo01. The folder must already end with its
// separator.
QString stackName(const QString& folder, const QString& base, int number) {
    return folder + base + QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
}

} // namespace

const char16_t* const UndoRedo::DefaultUndoHint[2] = {u"Отменить", u"Undo"};
const char16_t* const UndoRedo::DefaultRedoHint[2] = {u"Вернуть", u"Redo"};

namespace {

// Reads a snapshot of `total` bytes through `read(destination, count)`, which answers whether
// exactly `count` bytes came. The blocks go straight into their places in a fresh archive.
template <typename Read> SnapshotReadError parseWith(qint64 total, Read&& read, UndoSnapshot& out) {
    char head[HeaderSize];
    if (total < HeaderSize || !read(head, HeaderSize))
        return SnapshotReadError::Damaged;
    const Header h = parseHeader(head);
    if (!headerSound(h, total))
        return SnapshotReadError::Damaged;

    // Everything is gathered in a local snapshot and moved to `out` at the very end, so a failure
    // half way leaves the caller's object as it was.
    UndoSnapshot s;
    if (h.sizes[SoilBlock] != 0) {
        // Every byte of the archive is either read below or zeroed here.
        auto archive = std::make_unique_for_overwrite<Archive>();
        // Divides without remainder, as headerSound has checked. With 4968 bytes there are 2
        // records, so the memset clears from Records[2] to the end, and with a full table it
        // clears nothing. Without it the tail would hold leftover memory, since the archive is
        // created uninitialised.
        const uint32_t records = h.sizes[RecordsBlock] / uint32_t(RecordBytes);
        std::memset(static_cast<void*>(&archive->Records[records]), 0,
                    size_t(MaxRecords - int(records)) * sizeof(GaugeRecord));
        if (!read(archive->SoilNames, NameTableSize) ||
            !read(archive->ObjectNames, NameTableSize) ||
            !read(archive->Records, h.sizes[RecordsBlock]) ||
            !read(archive->countBlock(), CountBlockSize))
            return SnapshotReadError::Damaged;
        // The counts must agree with the records the snapshot holds.
        if (archive->RecordCount != records || archive->SeriesCount == 0 ||
            archive->SeriesCount > records)
            return SnapshotReadError::Damaged;
        s.comments = QByteArray(qsizetype(h.sizes[CommentBlock]), Qt::Uninitialized);
        if (!read(s.comments.data(), s.comments.size()))
            return SnapshotReadError::Damaged;
        s.archive = std::move(archive);
    }
    char rect[SelectionSize];
    if (!read(rect, SelectionSize))
        return SnapshotReadError::Damaged;
    // Coordinates are stored as unsigned bit patterns; the cast back restores negative ones, so
    // 0xFFFFFFFF is -1 again.
    s.selection = {int32_t(getU32(rect)), int32_t(getU32(rect + 4)), int32_t(getU32(rect + 8)),
                   int32_t(getU32(rect + 12))};
    for (int i = 0; i < TextCount; ++i) {
        QByteArray text(2 * qsizetype(h.lengths[i]), Qt::Uninitialized);
        if (!read(text.data(), text.size()))
            return SnapshotReadError::Damaged;
        s.texts[size_t(i)] = fromUtf16le(text.constData(), h.lengths[i]);
    }
    s.settings.language = int(h.language);
    s.settings.forceChart = h.forceChart != 0;
    s.settings.displacementChart = h.displacementChart != 0;
    s.settings.skin = h.skin;
    s.settings.rim = h.rim != 0;
    s.modified = h.modified != 0;
    out = std::move(s);
    return SnapshotReadError::None;
}

} // namespace

SnapshotReadError parseSnapshot(const QByteArray& bytes, UndoSnapshot& out) {
    qint64 at = 0;
    return parseWith(
        bytes.size(),
        [&](void* destination, qint64 count) {
            // Compares with what is left instead of adding to `at`, so a huge count cannot
            // overflow the sum.
            if (count < 0 || count > bytes.size() - at)
                return false;
            std::memcpy(destination, bytes.constData() + at, size_t(count));
            at += count;
            return true;
        },
        out);
}

SnapshotReadError readSnapshot(const QString& path, UndoSnapshot& out) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return SnapshotReadError::CannotOpen;
    return parseWith(
        f.size(),
        [&](void* destination, qint64 count) {
            // An empty text or comment asks for 0 bytes, which counts as success without touching
            // the file. A short read counts as failure and ends as Damaged, not as CannotOpen.
            return count == 0 || f.read(static_cast<char*>(destination), count) == count;
        },
        out);
}

UndoRedo::UndoRedo(ProjectDocument& document, UndoView& view, UserInterface& ui)
    : document_(document), view_(view), ui_(ui) {}

// An empty folder stays empty instead of turning into "/", because emptiness is what the other
// methods test to see that there is no store.
void UndoRedo::setFolder(const QString& folder) {
    folder_ = folder.isEmpty() || folder.endsWith(u'/') ? folder : folder + u'/';
}

QString UndoRedo::stackFile(const QString& base, int number) const {
    return stackName(folder_, base, number);
}

bool UndoRedo::canUndo() const {
    return !folder_.isEmpty() && QFile::exists(stackFile(QStringLiteral("Undo"), 1));
}

// Tests number 1, not 0: after one undo and one redo, Redo00 remains alone, holding the current
// state, and there is nothing to redo.
bool UndoRedo::canRedo() const {
    return !folder_.isEmpty() && QFile::exists(stackFile(QStringLiteral("Redo"), 1));
}

void UndoRedo::updateCommands() {
    view_.setUndoEnabled(canUndo());
    view_.setRedoEnabled(canRedo());
}

// Moves the stack by one number: +1 frees the lowest place and drops number 99, -1 closes the gap
// at the bottom and drops number 0. Gaps are skipped. Callers check first that a folder is set.
void UndoRedo::shift(const QString& base, int direction) {
    guarded("UndoRedo::__Shift", [&] {
        if (direction > 0) {
            QFile::remove(stackFile(base, MaxLevels));
            // Runs from the top down, so each target has already been vacated; QFile::rename does
            // not overwrite an existing file. Going upwards would find Undo02 still in the way of
            // Undo01.
            for (int n = MaxLevels; n >= 1; --n)
                if (QFile::exists(stackFile(base, n - 1)))
                    QFile::rename(stackFile(base, n - 1), stackFile(base, n));
        } else {
            QFile::remove(stackFile(base, 0));
            // The same rule mirrored: from the bottom up, Redo01 goes to 00 before Redo02 goes to
            // 01.
            for (int n = 1; n <= MaxLevels; ++n)
                if (QFile::exists(stackFile(base, n)))
                    QFile::rename(stackFile(base, n), stackFile(base, n - 1));
        }
    });
}

// `from` is 1 for undo, whose stack starts there, and 0 for redo, where Redo00 also has to go.
void UndoRedo::deleteAll(const QString& base, int from) {
    guarded(base == u"Undo" ? "UndoRedo::__AllUndoDelete" : "UndoRedo::__AllRedoDelete", [&] {
        if (folder_.isEmpty())
            return;
        for (int n = from; n <= MaxLevels; ++n)
            QFile::remove(stackFile(base, n));
        // Half-written snapshots of an interrupted save.
        for (const QFileInfo& part :
             QDir(folder_).entryInfoList({base + QStringLiteral("*.part")},
                                         QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (part.isDir())
                QDir(part.filePath()).removeRecursively();
            else
                QFile::remove(part.filePath());
        }
    });
}

// Also the way out for save and restore when they fail: a stack with a missing or damaged step
// could restore states out of order. Without a folder no files are touched, but both commands are
// still disabled.
void UndoRedo::DeleteUndoRedo() {
    guarded("UndoRedo::DeleteUndoRedo", [&] {
        deleteAll(QStringLiteral("Undo"), 1);
        deleteAll(QStringLiteral("Redo"), 0);
        view_.setUndoEnabled(false);
        view_.setRedoEnabled(false);
    });
}

// Collects sizes and encoded texts first, because the header that precedes them needs their
// lengths, then writes header, blocks, selection and texts in the order parseWith reads them. The
// fifth text, the project's file name, is taken from the document and not from the caller.
bool UndoRedo::save(const QString& path, const std::array<QString, 4>& texts) {
    const bool ok = guarded(
        "UndoRedo::__UndoRedoSave",
        [&] {
            const Archive& a = document_.archive();
            Header h;
            QByteArray comments;
            // Without series all five sizes keep their 0 and the block writes are skipped; restore
            // then keeps the current name tables.
            const bool blocks = a.SeriesCount != 0;
            if (blocks) {
                comments = document_.commentBytes();
                h.sizes[SoilBlock] = NameTableSize;
                h.sizes[ObjectBlock] = NameTableSize;
                h.sizes[RecordsBlock] =
                    std::min<uint32_t>(a.RecordCount, MaxRecords) * uint32_t(RecordBytes);
                h.sizes[CountsBlock] = CountBlockSize;
                h.sizes[CommentBlock] = uint32_t(comments.size());
            }
            std::array<QByteArray, TextCount> encoded;
            for (int i = 0; i < 4; ++i)
                encoded[size_t(i)] = utf16le(texts[size_t(i)]);
            encoded[4] = utf16le(document_.fileName());
            const UndoSettings settings = view_.settings();

            // Zeroed so that the reserved bytes have a fixed value.
            char header[HeaderSize] = {};
            for (int i = 0; i < 5; ++i)
                putU32(header + 4 * i, h.sizes[i]);
            for (int i = 0; i < TextCount; ++i)
                putU32(header + 20 + 4 * i, uint32_t(encoded[size_t(i)].size() / 2));
            // Language and flags are brought to 0 or 1, since headerSound refuses anything
            // greater.
            putU32(header + 40, settings.language == 1 ? 1 : 0);
            header[44] = document_.modified() ? 1 : 0;
            header[45] = settings.forceChart ? 1 : 0;
            header[46] = settings.displacementChart ? 1 : 0;
            putU16(header + 48, uint16_t(settings.skin));
            header[50] = settings.rim ? 1 : 0;

            const UndoSelection sel = view_.selection();
            char rect[SelectionSize];
            putU32(rect, uint32_t(sel.left));
            putU32(rect + 4, uint32_t(sel.top));
            putU32(rect + 8, uint32_t(sel.right));
            putU32(rect + 12, uint32_t(sel.bottom));

            // Written beside its place and renamed into it, so a full disk never leaves a
            // half snapshot under a stack name.
            const QString part = path + QStringLiteral(".part");
            QFile f(part);
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
                return false;
            auto put = [&](const void* data, qint64 n) {
                return n == 0 || f.write(static_cast<const char*>(data), n) == n;
            };
            bool written = put(header, HeaderSize);
            if (written && blocks) {
                written = put(a.SoilNames, NameTableSize) && put(a.ObjectNames, NameTableSize) &&
                          put(a.Records, h.sizes[RecordsBlock]) &&
                          put(a.countBlock(), CountBlockSize) &&
                          put(comments.constData(), comments.size());
            }
            written = written && put(rect, SelectionSize);
            for (const QByteArray& text : encoded)
                written = written && put(text.constData(), text.size());
            // Closed before the error is looked at, so that a failure on closing also counts, and
            // before the rename, which an open file can block on Windows.
            f.close();
            if (!written || f.error() != QFileDevice::NoError) {
                QFile::remove(part);
                return false;
            }
            // The old file has to go first, as QFile::rename fails when the target exists. This
            // happens on a repeated undo, when Redo00 is already there.
            QFile::remove(path);
            if (!QFile::rename(part, path)) {
                QFile::remove(part);
                return false;
            }
            return true;
        },
        false);
    if (!ok)
        DeleteUndoRedo();
    return ok;
}

// `beforeChange` runs between the check and the first change. There Undo can still save the old
// state, and a refusal leaves document and display untouched.
bool UndoRedo::restore(const QString& path, const std::function<bool()>& beforeChange) {
    enum class Outcome { Restored, Untouched, Damaged };
    const Outcome outcome = guarded(
        "UndoRedo::__UndoRedoRead",
        [&] {
            UndoSnapshot s;
            const SnapshotReadError read = readSnapshot(path, s);
            if (read == SnapshotReadError::CannotOpen)
                return Outcome::Untouched;
            if (read != SnapshotReadError::None)
                return Outcome::Damaged;
            if (!beforeChange())
                return Outcome::Untouched;

            // The whole snapshot is in memory and sound; only now does the state change.
            view_.clearDisplay();
            const bool blocks = s.archive != nullptr;
            std::unique_ptr<Archive> archive = std::move(s.archive);
            if (!blocks) {
                // No series: records and counts zero, the name tables stay as they are.
                archive = std::make_unique<Archive>(); // zeroed
                std::memcpy(archive->SoilNames, document_.archive().SoilNames, NameTableSize);
                std::memcpy(archive->ObjectNames, document_.archive().ObjectNames, NameTableSize);
            }
            // File name and modified mark are passed through unchanged for now; the snapshot's own
            // values are applied further down.
            document_.replace(std::move(archive), s.comments, document_.fileName(),
                              document_.modified());

            // At most one setting differs, as each action changes at most one.
            const UndoSettings now = view_.settings();
            if (s.settings.language != now.language)
                view_.setLanguage(s.settings.language);
            else if (s.settings.forceChart != now.forceChart)
                view_.setForceChart(s.settings.forceChart);
            else if (s.settings.displacementChart != now.displacementChart)
                view_.setDisplacementChart(s.settings.displacementChart);
            else if (s.settings.rim != now.rim)
                view_.toggleRim();
            else if (s.settings.skin != now.skin)
                view_.setSkin(s.settings.skin);
            else
                document_.setModified(s.modified);

            document_.setFileName(s.texts[4]);
            view_.showRestored(s.selection);
            return Outcome::Restored;
        },
        Outcome::Damaged);
    if (outcome == Outcome::Damaged)
        DeleteUndoRedo();
    return outcome == Outcome::Restored;
}

// Fetches one text without loading the blocks, so a hint does not cost a full read. An index
// outside 0 to 4, a file that won't open, a short read and an empty text all give an empty string.
QString UndoRedo::text(const QString& path, int n) const {
    return guarded(
        "UndoRedo::__GetStr",
        [&] {
            if (n < 0 || n >= TextCount)
                return QString();
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                return QString();
            const QByteArray head = f.read(HeaderSize);
            if (head.size() != HeaderSize)
                return QString();
            const Header h = parseHeader(head.constData());
            if (h.lengths[n] == 0 || h.lengths[n] > MaxTextLength)
                return QString();
            // The texts follow the selection, and each takes two bytes per unit. Without blocks,
            // and with first lengths of 5 and 7, text 2 begins at 68 + 10 + 14 = 92.
            qint64 offset = HeaderSize + SelectionSize + qint64(h.blockBytes());
            for (int i = 0; i < n; ++i)
                offset += 2 * qint64(h.lengths[i]);
            if (!f.seek(offset))
                return QString();
            const QByteArray bytes = f.read(2 * qint64(h.lengths[n]));
            if (bytes.size() != 2 * qint64(h.lengths[n]))
                return QString();
            return fromUtf16le(bytes.constData(), h.lengths[n]);
        },
        QString());
}

// Must be called before the action changes anything, as it stores the state found now. Without a
// folder it does nothing.
void UndoRedo::UndoSave(const QString& afterUndo, const QString& afterRedo, const QString& undoHint,
                        const QString& redoHint) {
    guarded("UndoRedo::UndoSave", [&] {
        if (folder_.isEmpty())
            return;
        // A new action leaves the old redo steps without a state to start from, so they go before
        // the new step is written.
        deleteAll(QStringLiteral("Redo"), 0);
        shift(QStringLiteral("Undo"), +1);
        if (save(stackFile(QStringLiteral("Undo"), 1),
                 {afterUndo, afterRedo, undoHint, redoHint})) {
            // The commands are set directly, as Undo01 has just been written and the redo files
            // are gone. If save failed, it has already disabled both.
            view_.setUndoEnabled(true);
            view_.setRedoEnabled(false);
        }
    });
}

// With states S0, S1, S2 and actions A1, A2 between them, the first undo at S2 leaves Redo00 = S1
// with A2's texts and Redo01 = S2 with empty texts. The second leaves Redo00 = S0 with A1's texts,
// Redo01 = S1 with A2's and Redo02 = S2.
void UndoRedo::Undo() {
    guarded("UndoRedo::Undo", [&] {
        const QString undo01 = stackFile(QStringLiteral("Undo"), 1);
        const QString redo00 = stackFile(QStringLiteral("Redo"), 0);
        if (folder_.isEmpty() || !QFile::exists(undo01)) {
            view_.setUndoEnabled(false);
            return;
        }
        // The current state becomes the redo target, once the step is known to be sound. An
        // earlier undo left a Redo00 that described the state of then: whatever changed since
        // (a comment typed, anything not recorded as a step) is taken into it, with the texts
        // of the step it leads to kept.
        const bool restored = restore(undo01, [&] {
            // Read before save replaces Redo00, or the texts would be lost. On the first undo
            // there is no Redo00 and they stay empty.
            std::array<QString, 4> texts;
            if (QFile::exists(redo00))
                for (int i = 0; i < 4; ++i)
                    texts[size_t(i)] = text(redo00, i);
            if (!save(redo00, texts))
                return false;
            ui_.status(text(undo01, 0));
            return true;
        });
        if (!restored)
            return;
        // The order counts: Redo00 moves to Redo01 first, then Undo01 takes the free place with
        // its texts, and only then do the older undo steps move down. Shifting undo earlier would
        // push Undo01 to number 0.
        shift(QStringLiteral("Redo"), +1);
        QFile::rename(undo01, redo00);
        shift(QStringLiteral("Undo"), -1);
        updateCommands();
    });
}

// The reverse of Undo. It saves nothing: Redo00, with the texts of the action being redone,
// becomes Undo01 as it is, so changes made since the undo that were not recorded as a step do not
// get into it.
void UndoRedo::Redo() {
    guarded("UndoRedo::Redo", [&] {
        const QString redo01 = stackFile(QStringLiteral("Redo"), 1);
        const QString redo00 = stackFile(QStringLiteral("Redo"), 0);
        if (folder_.isEmpty() || !QFile::exists(redo01)) {
            view_.setRedoEnabled(false);
            return;
        }
        const bool restored = restore(redo01, [&] {
            // The status comes from Redo00, not from the file being restored, because Redo00
            // carries the texts of the action that leads to Redo01.
            ui_.status(text(redo00, 1));
            return true;
        });
        if (!restored)
            return;
        // Undo01 must be free before Redo00 is renamed to it, and Redo00 must be gone before the
        // redo stack moves down, since that shift deletes number 0.
        shift(QStringLiteral("Undo"), +1);
        QFile::rename(redo00, stackFile(QStringLiteral("Undo"), 1));
        shift(QStringLiteral("Redo"), -1);
        updateCommands();
    });
}

// An empty stored hint counts as none and also gives the default. The default follows LanguageFlag
// at the time of the call, while a stored hint keeps the wording it was saved with.
QString UndoRedo::hint(const char* where, const QString& file, int n,
                       const char16_t* const defaults[2]) const {
    const QString fallback = QString::fromUtf16(defaults[LanguageFlag == 1 ? 1 : 0]);
    return guarded(
        where,
        [&] {
            const QString hint = folder_.isEmpty() ? QString() : text(file, n);
            return hint.isEmpty() ? fallback : hint;
        },
        fallback);
}

QString UndoRedo::GetUndoHint() const {
    return hint("UndoRedo::GetUndoHint", stackFile(QStringLiteral("Undo"), 1), 2, DefaultUndoHint);
}

// Reads Redo00, where Undo puts the snapshot of the step just undone; text 3 is that action's redo
// hint.
QString UndoRedo::GetRedoHint() const {
    return hint("UndoRedo::GetRedoHint", stackFile(QStringLiteral("Redo"), 0), 3, DefaultRedoHint);
}
