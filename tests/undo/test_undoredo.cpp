// The undo and redo store: the snapshot bytes it writes, the stack files it keeps, what undo and
// redo bring back (archive, comment file, name, Modified, the one setting that differs), and
// what damaged, missing or unwritable snapshots leave behind. The windows are faked; the
// project document and the files are real.

#include "support/fixtures.h"

#include "i18n/messages.h"
#include "model/comments.h"
#include "model/projectdocument.h"
#include "model/synth.h"
#include "platform/guarded.h"
#include "platform/inifile.h"
#include "platform/userinterface.h"
#include "undo/undoredo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <optional>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// --- fakes -----------------------------------------------------------------------------------

// The windows as the store sees them. The setters act like the program (the setting changes)
// and are logged in order together with clearing and refilling the display; the command
// states are kept apart, as the last value each command was given.
struct FakeView : UndoView {
    // The setters below change this as the program would, so a restore that applied two settings
    // would leave both changed here and both named in `calls`.
    UndoSettings current;
    UndoSelection shownSelection;
    QStringList calls;
    // Empty until the store gives the command a state. A test can reset it and then see whether a
    // later call set it again, because an empty optional does not equal false.
    std::optional<bool> undoEnabled;
    std::optional<bool> redoEnabled;

    UndoSettings settings() const override { return current; }
    UndoSelection selection() const override { return shownSelection; }
    void setLanguage(int language) override {
        calls << QStringLiteral("language %1").arg(language);
        current.language = language;
    }
    void setForceChart(bool shown) override {
        calls << QStringLiteral("force %1").arg(int(shown));
        current.forceChart = shown;
    }
    void setDisplacementChart(bool shown) override {
        calls << QStringLiteral("displacement %1").arg(int(shown));
        current.displacementChart = shown;
    }
    // Carries no target value, so the log line is plain "rim". Calling it when the rim already
    // matches the snapshot would turn it the wrong way.
    void toggleRim() override {
        calls << QStringLiteral("rim");
        current.rim = !current.rim;
    }
    void setSkin(int skin) override {
        calls << QStringLiteral("skin %1").arg(skin);
        current.skin = skin;
    }
    void clearDisplay() override { calls << QStringLiteral("clear"); }
    void showRestored(const UndoSelection& s) override {
        calls
            << QStringLiteral("show %1 %2 %3 %4").arg(s.left).arg(s.top).arg(s.right).arg(s.bottom);
        shownSelection = s;
    }
    // Not logged in `calls`, so tests that compare the exact order of restore calls do not depend
    // on when the commands are switched.
    void setUndoEnabled(bool enabled) override { undoEnabled = enabled; }
    void setRedoEnabled(bool enabled) override { redoEnabled = enabled; }
};

// Status texts are kept apart from the other messages, so that a test can demand exactly one
// status for a restored step and none for a refused one. A question is answered with false.
struct FakeUi : UserInterface {
    QStringList statuses;
    QStringList other;
    void status(const QString& text) override { statuses << text; }
    void history(const QString& text) override { other << "history:" + text; }
    void error(const QString& text) override { other << "error:" + text; }
    void progress(int, int, bool) override {}
    void warning(const QString& text) override { other << "warning:" + text; }
    bool question(const QString& text, bool, Look) override {
        other << "question:" + text;
        return false;
    }
};

// --- bytes and files -------------------------------------------------------------------------

QByteArray le32(uint32_t v) {
    QByteArray b;
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
    return b;
}

QByteArray le16(uint16_t v) {
    QByteArray b;
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
    return b;
}

// Writes code units without a byte order mark or a closing zero: "О" (U+041E) becomes 1E 04. The
// length has to be stored elsewhere, which the snapshot header does.
QByteArray utf16le(const QString& text) {
    QByteArray b;
    for (QChar c : text)
        b += le16(c.unicode());
    return b;
}

// Starts at the highest byte and shifts down to the lowest. The cast to uint8_t matters: a byte
// such as 0xD2 held in a signed char would be extended with ones and spoil the upper bits. The
// caller makes sure that four bytes exist at `at`.
uint32_t get32(const QByteArray& b, int at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | uint8_t(b[at + i]);
    return v;
}

// Overwrites four bytes in place and does not grow the array. Calling data() on the array detaches
// it first, so a copy sharing its bytes, such as `sound` in the damage tests, stays as it was.
void set32(QByteArray& b, int at, uint32_t v) {
    const QByteArray bytes = le32(v);
    std::memcpy(b.data() + at, bytes.constData(), 4);
}

// Copies the bytes, so the result stays valid after the archive it came from is changed or given
// away.
QByteArray raw(const void* p, qsizetype n) {
    return QByteArray(static_cast<const char*>(p), n);
}

// A file that cannot be opened gives the same empty result as an empty file. Tests that go on to
// use the bytes therefore check first that there are some.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Truncates first, because a damaged snapshot is often shorter than the sound one it replaces and
// the old tail would otherwise remain.
bool writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Where two byte arrays first differ, for a failure message.
std::string firstDifference(const QByteArray& actual, const QByteArray& expected) {
    // Compares only the common length. If one array is the start of the other, no byte differs and
    // the two sizes are reported instead.
    const qsizetype n = std::min(actual.size(), expected.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (actual[i] != expected[i])
            return "first difference at offset " + std::to_string(i) + ": " +
                   std::to_string(uint8_t(actual[i])) + " instead of " +
                   std::to_string(uint8_t(expected[i]));
    }
    return "sizes " + std::to_string(actual.size()) + " and " + std::to_string(expected.size());
}

// --- archives --------------------------------------------------------------------------------

// Records carrying the given series numbers, series formed, name tables filled from `seed` so
// that two archives' tables differ.
std::unique_ptr<Archive> archiveOf(const std::vector<int>& seriesNumbers, uint8_t seed) {
    // Every record gets its own values, for instance Evd 10, 20, 30 and first force samples -100,
    // -200, -300, so that swapped or shifted records show up in a byte comparison. The numbers {5,
    // 5, 7} give three records in two series.
    auto a = makeArchive();
    int i = 0;
    for (int no : seriesNumbers) {
        GaugeRecord& r = a->Records[i];
        r.SeriesNo = uint16_t(no);
        r.Evd = 10.0f * float(i + 1);
        r.Fmax = 7000.0f + float(i);
        r.Smax = 0.5f;
        r.DateTime = GaugeDT{41, 5, 9, 7, 3, 24};
        r.ForceCurve[0] = int16_t(-100 * (i + 1));
        ++i;
    }
    // The count has to be set before the series are formed, since forming them works on the
    // records counted.
    a->RecordCount = uint32_t(i);
    formAllSeries(*a);
    for (int j = 0; j < NameTableSize; ++j) {
        // The casts wrap at 256, so the tables hold bytes of every kind, zeros included: with seed
        // 0x31 (49), entry 207 is 49 + 207 = 256 and is stored as 0.
        a->SoilNames[j] = uint8_t(seed + j);
        a->ObjectNames[j] = uint8_t(seed * 3 + 2 * j);
    }
    return a;
}

// A byte copy, right only as long as Archive is plain data that owns nothing through pointers.
// Tests take it before open(), which moves the original into the document.
std::unique_ptr<Archive> copyOf(const Archive& a) {
    auto c = makeArchive();
    std::memcpy(static_cast<void*>(c.get()), &a, sizeof(Archive));
    return c;
}

// The bytes of a comment file holding the given comments of series k.
QByteArray commentFile(const Archive& a, std::initializer_list<std::pair<int, QString>> comments) {
    // The index counts formed series from 0 and is not the SeriesNo of the records: for {5, 5, 7},
    // index 1 means the series numbered 7. The file is put together here and only its bytes are
    // handed on.
    IniFile ini(QString(), IniFile::Encoding::Utf16LE);
    for (const auto& [k, text] : comments)
        putComment(a, ini, k, text);
    return ini.toBytes();
}

// Unlike stateOf(), this also takes in the records beyond RecordCount, so it notices a refused
// restore that wrote into unused room.
QByteArray wholeArchive(const Archive& a) {
    return raw(&a, sizeof(Archive));
}

// What the user has of a project: name tables, counts and the records counted; the comment
// file and its bytes; the name; the Modified flag.
struct DocState {
    // Joined in the order soil names, object names, count block, records. An offset reported by
    // sameState() counts from the start of this joined array, not from the start of the archive.
    QByteArray archive;
    QString commentFile;
    QByteArray comments;
    QString fileName;
    bool modified = false;
};

// The comment bytes are read from the disk and not from the document, so a state matches only if
// the file itself was brought back. Records above RecordCount are left out, as they are no part of
// the project; the limit of MaxRecords keeps a wrong count from reading past the array.
DocState stateOf(const ProjectDocument& d) {
    const Archive& a = d.archive();
    DocState s;
    s.archive = raw(a.SoilNames, NameTableSize) + raw(a.ObjectNames, NameTableSize) +
                raw(a.countBlock(), CountBlockSize) +
                raw(a.Records, std::min<uint32_t>(a.RecordCount, MaxRecords) * RecordBytes);
    s.commentFile = d.commentFileName();
    s.comments = s.commentFile.isEmpty() ? QByteArray() : readAll(s.commentFile);
    s.fileName = d.fileName();
    s.modified = d.modified();
    return s;
}

::testing::AssertionResult sameState(const DocState& actual, const DocState& expected) {
    auto fail = [] { return ::testing::AssertionFailure(); };
    if (actual.archive != expected.archive)
        return fail() << "archive differs, " << firstDifference(actual.archive, expected.archive);
    if (actual.commentFile != expected.commentFile)
        return fail() << "comment file " << actual.commentFile.toStdString() << " instead of "
                      << expected.commentFile.toStdString();
    if (actual.comments != expected.comments)
        return fail() << "comment bytes differ, "
                      << firstDifference(actual.comments, expected.comments);
    if (actual.fileName != expected.fileName)
        return fail() << "file name " << actual.fileName.toStdString() << " instead of "
                      << expected.fileName.toStdString();
    if (actual.modified != expected.modified)
        return fail() << "Modified " << actual.modified << " instead of " << expected.modified;
    return ::testing::AssertionSuccess();
}

// A snapshot as the format defines it, built field by field.
struct SnapshotContent {
    const Archive* archive = nullptr; // null: written without blocks
    QByteArray comments;
    // In file order: status after undo, status after redo, undo hint, redo hint, project file
    // name. The first four are the arguments of UndoSave(); the fifth comes from the document.
    std::array<QString, 5> texts;
    UndoSettings settings;
    bool modified = false;
    UndoSelection selection;
};

// The sizes are written as plain numbers and not through the program's constants, so a constant
// that changes by mistake makes the comparison fail instead of moving both sides. The header takes
// 52 bytes: ten 32-bit sizes, the language at 40, flags at 44 to 46, the skin at 48 and the rim at
// 50.
QByteArray expectedSnapshot(const SnapshotContent& c) {
    const bool blocks = c.archive != nullptr;
    // Without an archive all five block sizes are zero and the blocks are left out, even if
    // comments were given. Settings, rectangle and texts are written either way.
    const uint32_t records = blocks ? c.archive->RecordCount : 0;
    QByteArray b;
    b += le32(blocks ? 210 : 0);
    b += le32(blocks ? 210 : 0);
    // The size is in bytes, not in records: three records give 3 * 2484 = 7452.
    b += le32(records * 2484);
    b += le32(blocks ? 6146 : 0);
    b += le32(blocks ? uint32_t(c.comments.size()) : 0);
    // Text lengths count UTF-16 units, not bytes. "Ок.vrk12" is entered as 8 and takes 16 bytes at
    // the end of the file.
    for (const QString& t : c.texts)
        b += le32(uint32_t(t.size()));
    b += le32(uint32_t(c.settings.language));
    b += char(c.modified);
    b += char(c.settings.forceChart);
    b += char(c.settings.displacementChart);
    // A zero byte at offset 47 puts the 16-bit skin at the even offset 48. The zero byte after the
    // rim flag likewise fills the header up to 52.
    b += char(0);
    b += le16(uint16_t(c.settings.skin));
    b += char(c.settings.rim);
    b += char(0);
    if (blocks) {
        b += raw(c.archive->SoilNames, 210);
        b += raw(c.archive->ObjectNames, 210);
        b += raw(c.archive->Records, qsizetype(records) * 2484);
        b += raw(c.archive->countBlock(), 6146);
        b += c.comments;
    }
    // The rectangle lies between the blocks and the texts. Since the blocks vary in size, its
    // place can be found only by adding up the sizes in the header.
    b += le32(uint32_t(c.selection.left));
    b += le32(uint32_t(c.selection.top));
    b += le32(uint32_t(c.selection.right));
    b += le32(uint32_t(c.selection.bottom));
    for (const QString& t : c.texts)
        b += utf16le(t);
    return b;
}

// Parses `bytes` placed so that they end where an inaccessible page begins: a read past the
// end faults instead of going unnoticed.
SnapshotReadError parseAtPageEnd(const QByteArray& bytes, UndoSnapshot& out) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    // Whole pages for the bytes plus one spare page, so even an empty array has mapped room before
    // the guard. With 4096-byte pages, 14070 bytes need 4 pages and give a span of 20480; the
    // guard page is mapped on top of that.
    const size_t span = (size_t(bytes.size()) + page - 1) / page * page + page;
    void* base =
        mmap(nullptr, span + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED)
        std::abort();
    char* guard = static_cast<char*>(base) + span;
    if (mprotect(guard, page, PROT_NONE) != 0)
        std::abort();
    // The last byte lies directly before the guard page, so reading a single byte too many faults.
    // The start is therefore usually not aligned.
    char* start = guard - bytes.size();
    std::memcpy(start, bytes.constData(), size_t(bytes.size()));
    // fromRawData() makes no copy, so the parser reads the mapped memory itself. An ordinary
    // QByteArray would have readable bytes behind its end and hide an overrun.
    const SnapshotReadError result =
        parseSnapshot(QByteArray::fromRawData(start, bytes.size()), out);
    // `out` outlives this mapping. Whatever the parser stores there has to be its own copy, or the
    // caller's checks would read unmapped memory.
    munmap(base, span + page);
    return result;
}

// Lowers the largest file this process may write, as a full disk would stop a write half way.
class FileSizeLimit {
public:
    // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write fails with an error the store can handle. Only the soft limit is lowered;
    // the hard one is kept so that the destructor can raise the soft one again.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lower{bytes, old_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &lower);
    }
    ~FileSizeLimit() {
        // The limit goes back before the handler, so at no moment is the low limit in force
        // together with the deadly default action.
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    // A copy would restore the limit and the handler a second time, perhaps in the middle of
    // another limit's life.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

// Indexed by LanguageFlag: 0 is Russian, 1 is English.
const QString undoDefault[2] = {QStringLiteral("Отменить"), QStringLiteral("Undo")};
const QString redoDefault[2] = {QStringLiteral("Вернуть"), QStringLiteral("Redo")};

// --- the fixture -----------------------------------------------------------------------------

// The program's temporary folder is a QTemporaryDir: the comment file and the snapshots lie in
// it side by side, as they do in the program.
class UndoStore : public ::testing::Test {
protected:
    // The folder ends in a slash because file names are simply appended to it. The document and
    // the store get the same one. The language is a global of the program, so its value is kept
    // and put back in TearDown().
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        folder = dir.path() + u'/';
        document.setCommentFolder([f = folder] { return f; });
        store.setFolder(folder);
        savedLanguage = LanguageFlag.load();
        LanguageFlag = LangEnglish;
        // Collects reported exceptions instead of letting them pass unseen; TearDown() fails the
        // test if there were any.
        setExceptionReporter([this](const QString& text) { exceptions << text; });
    }
    void TearDown() override {
        // The reporter holds a pointer to this fixture and has to be removed before the fixture is
        // destroyed.
        setExceptionReporter({});
        LanguageFlag = savedLanguage;
        EXPECT_TRUE(exceptions.isEmpty()) << exceptions.join(u"; ").toStdString();
    }

    // Takes the archive over, so the caller's pointer is empty afterwards. Anything a test needs
    // from the archive, such as comment bytes or a copy, has to be taken before this call.
    void open(std::unique_ptr<Archive> a, const QByteArray& comments, const QString& name,
              bool modified) {
        ASSERT_TRUE(document.replace(std::move(a), comments, name, modified));
    }
    // Derives all four texts from one tag, so a status or hint tells which step it came from:
    // save("2") is later seen as "undo 2", "redo 2", "hint undo 2" and "hint redo 2".
    void save(const QString& tag) {
        store.UndoSave("undo " + tag, "redo " + tag, "hint undo " + tag, "hint redo " + tag);
    }
    QString path(const QString& name) const { return folder + name; }
    // The store's files and whatever else is named like them.
    QStringList storeFiles() const {
        // Folders are listed too, because some tests put one in a snapshot's place, and so are
        // leftovers such as "Undo01.part". Sorted by name, the two-digit numbers come out in stack
        // order, with Redo files before Undo files.
        return QDir(folder).entryList({QStringLiteral("Undo*"), QStringLiteral("Redo*")},
                                      QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    }

    QTemporaryDir dir;
    QString folder;
    ProjectDocument document;
    FakeView view;
    FakeUi ui;
    // Declared after the document and the fakes it is built from, so it is constructed after them
    // and destroyed before them.
    UndoRedo store{document, view, ui};
    QStringList exceptions;
    int savedLanguage = 0;
};

// --- the snapshot's bytes --------------------------------------------------------------------

struct LayoutCase {
    const char* name;
    std::vector<int> seriesNumbers;
    UndoSettings settings;
    bool modified;
    UndoSelection selection;
};

// googletest finds this through the type's namespace and prints the name instead of a dump of the
// struct's bytes. The other PrintTo functions do the same for their types.
void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.name;
}

class SnapshotLayout : public UndoStore, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(SnapshotLayout, HeaderBlocksRectangleAndTextsInTheirPlaces) {
    const LayoutCase& c = GetParam();
    auto a = archiveOf(c.seriesNumbers, 0x31);
    // open() moves the archive away, so the expected bytes are built from a copy taken beforehand.
    const auto written = copyOf(*a);
    const QByteArray comments =
        commentFile(*a, {{0, QStringLiteral("Насыпь у опоры №3\nвторая строка")}});
    // The texts differ in content, and Cyrillic letters take two bytes in UTF-16, so a mix-up of
    // order or of units and bytes cannot go unnoticed. The last one goes in as the document's file
    // name, not as an argument.
    const std::array<QString, 5> texts = {
        QStringLiteral("Удаление серии отменено"), QStringLiteral("Серия удалена снова"),
        QStringLiteral("Отменить удаление серии"), QStringLiteral("Вернуть удаление серии"),
        QStringLiteral("Ок.vrk12")};
    open(std::move(a), comments, texts[4], c.modified);
    view.current = c.settings;
    view.shownSelection = c.selection;

    store.UndoSave(texts[0], texts[1], texts[2], texts[3]);

    const QByteArray bytes = readAll(path(QStringLiteral("Undo01")));
    const QByteArray expected =
        expectedSnapshot({written.get(), comments, texts, c.settings, c.modified, c.selection});
    // Compared as a bool, so that a failure prints the first differing offset and not thousands of
    // bytes.
    EXPECT_TRUE(bytes == expected) << firstDifference(bytes, expected);
    // The same, spelled out where a mistake would hide: the count block's size, and the file
    // name closing the file as UTF-16LE.
    EXPECT_EQ(bytes.mid(12, 4).toHex(), "02180000");
    EXPECT_EQ(bytes.right(16).toHex(), "1e043a042e00760072006b0031003200");
    EXPECT_EQ(storeFiles(), QStringList{"Undo01"});
}

// Values such as skin 0x0102 and bottom 0x010004 have unequal bytes, so a swapped byte order or a
// cut to 16 bits shows. The second case turns each flag the other way round. The names become part
// of the test names and have to be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    UndoStore, SnapshotLayout,
    ::testing::Values(
        LayoutCase{"TwoSeriesEnglishRimOn",
                   {5, 5, 7},
                   {1, false, true, 0x0102, true},
                   true,
                   {2, 0x0103, 6, 0x010004}},
        LayoutCase{"OneSeriesRussianRimOff", {9}, {0, true, false, 0, false}, false, {1, 2, 1, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UndoStore, ArchiveWithoutSeriesIsWrittenWithoutBlocksAndRestoresEmpty) {
    // A comment file is still there from the project before; it is not part of the snapshot.
    auto empty = archiveOf({}, 0x41);
    IniFile leftover(QString(), IniFile::Encoding::Utf16LE);
    leftover.writeString(QStringLiteral("Comment"), QStringLiteral("5"), QStringLiteral("old"));
    open(std::move(empty), leftover.toBytes(), QStringLiteral("Пустой.vrk12"), true);
    ASSERT_TRUE(QFile::exists(path(QStringLiteral("Comment.ini"))));
    view.current = {1, true, false, 7, false};
    view.shownSelection = {0, 2, 0, 2};
    const std::array<QString, 5> texts = {QStringLiteral("a"), QStringLiteral("бв"), QString(),
                                          QStringLiteral("hint"), QStringLiteral("Пустой.vrk12")};

    store.UndoSave(texts[0], texts[1], texts[2], texts[3]);

    const QByteArray bytes = readAll(path(QStringLiteral("Undo01")));
    // The five block sizes fill the first 20 bytes. They are zero although name tables and a
    // comment file existed when the step was saved.
    EXPECT_EQ(bytes.left(20), QByteArray(20, '\0'));
    const QByteArray expected =
        expectedSnapshot({nullptr, {}, texts, view.current, true, view.shownSelection});
    EXPECT_TRUE(bytes == expected) << firstDifference(bytes, expected);

    // A full project comes in; undoing brings back the empty one.
    auto full = makeArchive();
    synthesizeArchive(*full, 40, 5);
    // Taken before the archive is moved. Twice NameTableSize covers both tables, because the
    // object names follow the soil names directly.
    const QByteArray names = raw(full->SoilNames, 2 * NameTableSize);
    const QByteArray fullComments = commentFile(*full, {{0, QStringLiteral("Полный")}});
    open(std::move(full), fullComments, QStringLiteral("Полный.vrk12"), false);
    ASSERT_TRUE(QFile::exists(path(QStringLiteral("Comment.ini"))));

    store.Undo();

    const Archive& a = document.archive();
    EXPECT_EQ(a.RecordCount, 0u);
    EXPECT_EQ(a.SeriesCount, 0u);
    // The snapshot carries no count block and no records, so the restore has to clear these
    // itself. The whole record area is checked, not only the part counted, to catch leftovers of
    // the full project.
    EXPECT_EQ(raw(a.countBlock(), CountBlockSize), QByteArray(CountBlockSize, '\0'));
    EXPECT_TRUE(raw(a.Records, MaxRecordBlock) == QByteArray(MaxRecordBlock, '\0'))
        << "records left in memory";
    // The empty snapshot has no name tables to bring back, so those of the project that was open
    // before the undo stay.
    EXPECT_TRUE(raw(a.SoilNames, 2 * NameTableSize) == names) << "name tables not kept";
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("Comment.ini"))));
    EXPECT_TRUE(document.commentFileName().isEmpty());
    EXPECT_EQ(document.fileName(), QStringLiteral("Пустой.vrk12"));
    // Modified comes back because no setting was changed between saving and undoing; RestoreOrder
    // shows the other case.
    EXPECT_TRUE(document.modified());
    EXPECT_EQ(ui.statuses, QStringList{"a"});
}

// --- the stacks ------------------------------------------------------------------------------

TEST_F(UndoStore, HundredStepsKeepNinetyNineAndTheHundredthUndoFindsNothing) {
    open(archiveOf({1, 1, 2}, 7), {}, QStringLiteral("step0"), false);
    // The name is set before each save, so snapshot i holds the file name "step i" together with
    // the text "undo i". A hundred saves are one more than the stack holds.
    for (int i = 1; i <= 100; ++i) {
        document.setFileName(QStringLiteral("step%1").arg(i));
        save(QString::number(i));
    }
    document.setFileName(QStringLiteral("now"));

    QStringList undoFiles;
    // Undo01 is the newest step and higher numbers are older. The first save has dropped off the
    // end, which is why Undo99 holds "step2" and not "step1".
    for (int n = 1; n <= 99; ++n)
        undoFiles << QStringLiteral("Undo%1").arg(n, 2, 10, QLatin1Char('0'));
    EXPECT_EQ(storeFiles(), undoFiles);
    UndoSnapshot oldest;
    ASSERT_EQ(readSnapshot(path(QStringLiteral("Undo99")), oldest), SnapshotReadError::None);
    EXPECT_EQ(oldest.texts[0], QStringLiteral("undo 2"));
    EXPECT_EQ(oldest.texts[4], QStringLiteral("step2"));

    // Runs 99 times, from "undo 100" down to "undo 2", and so uses up everything the stack kept.
    for (int n = 100; n >= 2; --n) {
        ui.statuses.clear();
        store.Undo();
        ASSERT_EQ(ui.statuses, QStringList{QStringLiteral("undo %1").arg(n)});
        ASSERT_EQ(document.fileName(), QStringLiteral("step%1").arg(n));
    }
    EXPECT_EQ(view.undoEnabled, false);
    EXPECT_EQ(view.redoEnabled, true);
    // Nothing fell off the redo end: Redo99 is the state before the first undo.
    EXPECT_EQ(storeFiles().size(), 100);
    UndoSnapshot newest;
    ASSERT_EQ(readSnapshot(path(QStringLiteral("Redo99")), newest), SnapshotReadError::None);
    EXPECT_EQ(newest.texts[4], QStringLiteral("now"));

    const QStringList files = storeFiles();
    ui.statuses.clear();
    view.calls.clear();
    // Emptied so that the check after the next call proves that the store gave the state anew, and
    // is not met by the false left from the loop.
    view.undoEnabled.reset();
    store.Undo();
    EXPECT_EQ(view.undoEnabled, false);
    EXPECT_TRUE(ui.statuses.isEmpty());
    EXPECT_TRUE(view.calls.isEmpty());
    EXPECT_EQ(document.fileName(), QStringLiteral("step2"));
    EXPECT_EQ(storeFiles(), files);
}

TEST_F(UndoStore, NewStepAfterUndoForgetsEveryRedoStep) {
    open(archiveOf({1, 2}, 7), {}, QStringLiteral("a"), false);
    save(QStringLiteral("1"));
    document.setFileName(QStringLiteral("b"));
    save(QStringLiteral("2"));
    document.setFileName(QStringLiteral("c"));
    store.Undo();
    store.Undo();
    // Two undos leave three redo files, as the numbering starts at 00. Both undo steps are used
    // up, so the next save starts again at Undo01.
    ASSERT_EQ(storeFiles(), (QStringList{"Redo00", "Redo01", "Redo02"}));

    document.setFileName(QStringLiteral("d"));
    save(QStringLiteral("3"));

    EXPECT_EQ(storeFiles(), QStringList{"Undo01"});
    EXPECT_EQ(view.redoEnabled, false);
    EXPECT_EQ(view.undoEnabled, true);
    EXPECT_EQ(store.GetRedoHint(), QStringLiteral("Redo"));
    ui.statuses.clear();
    // With the redo steps gone, this call must show no status and leave the name "d" alone.
    store.Redo();
    EXPECT_TRUE(ui.statuses.isEmpty());
    EXPECT_EQ(document.fileName(), QStringLiteral("d"));
}

class UndoRedoInLanguage : public UndoStore, public ::testing::WithParamInterface<int> {};

TEST_P(UndoRedoInLanguage, TwoUndosAndTwoRedosBringStatesAndTextsBackInOrder) {
    LanguageFlag = GetParam();
    auto a = archiveOf({5, 5, 7, 9}, 3);
    const QByteArray comments = commentFile(
        *a, {{0, QStringLiteral("Насыпь")}, {2, QStringLiteral("Щебень\nвторая строка")}});
    open(std::move(a), comments, QStringLiteral("Проект.vrk12"), false);
    view.shownSelection = {1, 2, 5, 2};
    // Each state is taken just before the save that stores it, so s0 belongs to step 1 and s1 to
    // step 2.
    const DocState s0 = stateOf(document);
    save(QStringLiteral("1"));

    // A drop left out and a comment written.
    ASSERT_TRUE(document.toggleExclusion(0, 1));
    ASSERT_TRUE(document.setComment(1, QStringLiteral("Новый")));
    view.shownSelection = {1, 3, 5, 3};
    const DocState s1 = stateOf(document);
    save(QStringLiteral("2"));

    // Two series deleted, then saved under another name.
    ASSERT_TRUE(document.deleteSeries(0, 1));
    document.setFileName(QStringLiteral("Копия.vrk12"));
    document.setModified(false);
    view.shownSelection = {2, 2, 6, 2};
    // No save follows this state. The first undo has to store it as a redo step, or the last redo
    // could not bring it back.
    const DocState s2 = stateOf(document);

    struct Step {
        void (UndoRedo::*command)();
        const DocState* state;
        const char* status;
        UndoSelection selection;
        bool undoEnabled, redoEnabled;
    };
    // An undo shows the text of the step it takes back, so returning to s1 says "undo 2". A redo
    // to s1 says "redo 1", because it repeats what step 1 had announced. Each command goes off
    // exactly when its end of the stack is reached.
    const Step steps[] = {
        {&UndoRedo::Undo, &s1, "undo 2", {1, 3, 5, 3}, true, true},
        {&UndoRedo::Undo, &s0, "undo 1", {1, 2, 5, 2}, false, true},
        {&UndoRedo::Redo, &s1, "redo 1", {1, 3, 5, 3}, true, true},
        {&UndoRedo::Redo, &s2, "redo 2", {2, 2, 6, 2}, true, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.status);
        ui.statuses.clear();
        (store.*step.command)();
        EXPECT_TRUE(sameState(stateOf(document), *step.state));
        EXPECT_EQ(ui.statuses, QStringList{QString::fromUtf8(step.status)});
        EXPECT_EQ(view.shownSelection, step.selection);
        EXPECT_EQ(view.undoEnabled, step.undoEnabled);
        EXPECT_EQ(view.redoEnabled, step.redoEnabled);
    }
    // After the second redo nothing is left to repeat, so the redo hint is the default, while step
    // 2 is again the newest step to undo.
    EXPECT_EQ(store.GetRedoHint(), redoDefault[GetParam()]);
    EXPECT_EQ(store.GetUndoHint(), QStringLiteral("hint undo 2"));
    EXPECT_EQ(QFileInfo(document.commentFileName()).absolutePath(), QDir(folder).absolutePath());
}

TEST_P(UndoRedoInLanguage, HintsComeFromTheNewestUndoAndTheCurrentRedoStep) {
    LanguageFlag = GetParam();
    const QString undoDef = undoDefault[GetParam()], redoDef = redoDefault[GetParam()];
    EXPECT_EQ(store.GetUndoHint(), undoDef);
    EXPECT_EQ(store.GetRedoHint(), redoDef);

    open(archiveOf({1}, 1), {}, QStringLiteral("a"), false);
    // Both steps share their status texts and differ only in the hints, which are what this test
    // follows.
    store.UndoSave(QStringLiteral("s"), QStringLiteral("t"), QStringLiteral("Отменить правку"),
                   QStringLiteral("Вернуть правку"));
    store.UndoSave(QStringLiteral("s"), QStringLiteral("t"), QStringLiteral("Отменить удаление"),
                   QStringLiteral("Вернуть удаление"));
    struct Expect {
        const char* after;
        QString undo, redo;
    };
    // The first row has no command and checks the hints as they stand after the two saves. Later
    // rows build on the rows before them, so their order matters.
    const std::pair<void (UndoRedo::*)(), Expect> steps[] = {
        {nullptr, {"two steps", QStringLiteral("Отменить удаление"), redoDef}},
        {&UndoRedo::Undo,
         {"one undo", QStringLiteral("Отменить правку"), QStringLiteral("Вернуть удаление")}},
        {&UndoRedo::Undo, {"two undos", undoDef, QStringLiteral("Вернуть правку")}},
        {&UndoRedo::Redo,
         {"one redo", QStringLiteral("Отменить правку"), QStringLiteral("Вернуть удаление")}},
    };
    for (const auto& [command, expect] : steps) {
        SCOPED_TRACE(expect.after);
        if (command)
            (store.*command)();
        EXPECT_EQ(store.GetUndoHint(), expect.undo);
        EXPECT_EQ(store.GetRedoHint(), expect.redo);
    }

    // A step with empty texts: the defaults.
    store.UndoSave({}, {}, {}, {});
    EXPECT_EQ(store.GetUndoHint(), undoDef);
    EXPECT_EQ(store.GetRedoHint(), redoDef);
    ui.statuses.clear();
    store.Undo();
    // One status is still sent, with an empty text; there is no default for it as there is for the
    // hints.
    EXPECT_EQ(ui.statuses, QStringList{QString()});
    EXPECT_EQ(store.GetRedoHint(), redoDef);

    // No temporary folder: the defaults, and nothing is written.
    UndoRedo homeless(document, view, ui);
    homeless.UndoSave(QStringLiteral("s"), QStringLiteral("t"), QStringLiteral("u"),
                      QStringLiteral("v"));
    EXPECT_EQ(homeless.GetUndoHint(), undoDef);
    EXPECT_EQ(homeless.GetRedoHint(), redoDef);
    EXPECT_FALSE(homeless.canUndo());
}

INSTANTIATE_TEST_SUITE_P(UndoStore, UndoRedoInLanguage, ::testing::Values(0, 1),
                         [](const auto& info) {
                             return std::string(info.param == 0 ? "Russian" : "English");
                         });

// --- what a restore applies ------------------------------------------------------------------

struct OrderCase {
    // `applied` lists the one setter call expected between "clear" and "show", or nothing.
    // `modifiedRestored` is true only for the case in which no setting differs.
    const char* name;
    UndoSettings now; // the snapshot holds {0, true, true, 3, false}
    QStringList applied;
    bool modifiedRestored;
};

void PrintTo(const OrderCase& c, std::ostream* os) {
    *os << c.name;
}

class RestoreOrder : public UndoStore, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(RestoreOrder, OnlyTheFirstDifferingSettingIsApplied) {
    const OrderCase& c = GetParam();
    const UndoSettings saved{0, true, true, 3, false};
    open(archiveOf({4, 4}, 2), {}, QStringLiteral("a"), true);
    view.current = saved;
    view.shownSelection = {1, 2, 5, 2};
    save(QStringLiteral("1"));
    // The snapshot was saved with Modified set. Clearing it here makes visible whether the undo
    // brings it back: true afterwards means restored, false means left alone.
    document.setModified(false);
    view.current = c.now;
    view.calls.clear();

    store.Undo();

    // The display is cleared first and filled last, with at most one setting applied between.
    EXPECT_EQ(view.calls, QStringList{"clear"} + c.applied + QStringList{"show 1 2 5 2"});
    EXPECT_EQ(document.modified(), c.modifiedRestored);
    EXPECT_EQ(ui.statuses, QStringList{"undo 1"});
}

// Together the cases fix the order of precedence: language, force chart, displacement chart, rim,
// skin. In "ForceChartAndLater" four settings differ, yet only "force 1" is expected.
INSTANTIATE_TEST_SUITE_P(
    UndoStore, RestoreOrder,
    ::testing::Values(
        OrderCase{"NothingDiffers", {0, true, true, 3, false}, {}, true},
        OrderCase{"LanguageOnly", {1, true, true, 3, false}, {"language 0"}, false},
        OrderCase{"EverythingDiffers", {1, false, false, 4, true}, {"language 0"}, false},
        OrderCase{"ForceChartAndLater", {0, false, false, 4, true}, {"force 1"}, false},
        OrderCase{"ForceChartOnly", {0, false, true, 3, false}, {"force 1"}, false},
        OrderCase{
            "DisplacementChartAndLater", {0, true, false, 4, true}, {"displacement 1"}, false},
        OrderCase{"RimAndSkin", {0, true, true, 4, true}, {"rim"}, false},
        OrderCase{"SkinOnly", {0, true, true, 4, false}, {"skin 3"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UndoStore, UndoingACloseBringsTheCommentFileBack) {
    auto a = archiveOf({3, 3, 4}, 9);
    const QByteArray comments =
        commentFile(*a, {{1, QStringLiteral("Точка у края котлована\nповторить после дождя")}});
    open(std::move(a), comments, QStringLiteral("Объект.vrk12"), true);
    const DocState before = stateOf(document);
    save(QStringLiteral("close"));
    // Closing removes Comment.ini, so the undo has to create the file again from the snapshot, not
    // merely leave it in place.
    document.close();
    ASSERT_FALSE(QFile::exists(path(QStringLiteral("Comment.ini"))));

    store.Undo();

    EXPECT_EQ(readAll(path(QStringLiteral("Comment.ini"))), comments);
    EXPECT_EQ(document.commentFileName(), path(QStringLiteral("Comment.ini")));
    // The document gives line breaks back as CR LF, although the text went in with a single LF.
    EXPECT_EQ(document.comment(1),
              QStringLiteral("Точка у края котлована\r\nповторить после дождя"));
    EXPECT_TRUE(sameState(stateOf(document), before));
}

// --- damaged, missing and unwritable snapshots -----------------------------------------------

int countBlockAt(const QByteArray& b) {
    return 52 + int(get32(b, 0) + get32(b, 4) + get32(b, 8));
}
// Goes through a signed 64-bit sum so that a negative delta subtracts as expected, then stores the
// low 32 bits.
void addTo32(QByteArray& b, int at, int delta) {
    set32(b, at, uint32_t(int64_t(get32(b, at)) + delta));
}

struct Damage {
    const char* name;
    void (*apply)(QByteArray&);
};

// Each damage on a sound snapshot of three records in two series with a comment file. Where a
// size changes, another changes against it where it can, so that the file length alone does
// not give the damage away.
const Damage damages[] = {
    {"Empty", [](QByteArray& b) { b.clear(); }},
    {"CutInsideHeader", [](QByteArray& b) { b.truncate(40); }},
    {"HeaderOnly", [](QByteArray& b) { b.truncate(52); }},
    {"CutInsideNameTables", [](QByteArray& b) { b.truncate(52 + 300); }},
    {"CutInsideRecords", [](QByteArray& b) { b.truncate(52 + 420 + 1000); }},
    {"CutInsideCountBlock", [](QByteArray& b) { b.truncate(countBlockAt(b) + 100); }},
    {"LastByteMissing", [](QByteArray& b) { b.chop(1); }},
    {"SoilNamesSizeOneMore",
     [](QByteArray& b) {
         // 211 bytes of soil names against one comment byte less: the sum stays the same, and so
         // does the file length the header calls for.
         addTo32(b, 0, 1);
         addTo32(b, 16, -1);
     }},
    {"ObjectNamesSizeOneLess",
     [](QByteArray& b) {
         addTo32(b, 4, -1);
         addTo32(b, 16, 1);
     }},
    {"CountBlockSizeOneMore",
     [](QByteArray& b) {
         addTo32(b, 12, 1);
         addTo32(b, 16, -1);
     }},
    {"RecordsNotWholeRecords",
     [](QByteArray& b) {
         // 7452 becomes 7454, which 2484 does not divide.
         addTo32(b, 8, 2);
         addTo32(b, 16, -2);
     }},
    {"RecordsAboveTheMaximum",
     [](QByteArray& b) {
         const uint32_t old = get32(b, 8);
         // Still a whole number of records, 5087232 bytes, with zeros appended for the difference
         // so that the file length agrees with the header.
         set32(b, 8, 2048 * 2484);
         b.append(QByteArray(qsizetype(2048 * 2484 - old), '\0'));
     }},
    {"BlocksWithoutRecords",
     [](QByteArray& b) {
         // The records are cut out behind the header and both name tables, at 472. Their size is
         // read before it is set to zero; the other way round nothing would be removed.
         b.remove(52 + 420, get32(b, 8));
         set32(b, 8, 0);
     }},
    {"CommentBlockPastTheEnd", [](QByteArray& b) { addTo32(b, 16, 1000); }},
    {"RecordCountOneMore", [](QByteArray& b) { addTo32(b, countBlockAt(b) + 4, 1); }},
    {"RecordCountOneLess", [](QByteArray& b) { addTo32(b, countBlockAt(b) + 4, -1); }},
    {"SeriesCountZero", [](QByteArray& b) { set32(b, countBlockAt(b), 0); }},
    {"SeriesCountAboveRecordCount",
     [](QByteArray& b) { set32(b, countBlockAt(b), get32(b, countBlockAt(b) + 4) + 1); }},
    {"TextLongerThanAnyWritten",
     [](QByteArray& b) {
         // Each missing character needs two more bytes. The first text, "undo damaged", has 12
         // characters, so 2 * (32769 - 12) = 65514 bytes are appended to keep the length in step.
         const uint32_t old = get32(b, 20);
         set32(b, 20, 32769);
         b.append(QByteArray(2 * qsizetype(32769 - old), 'x'));
     }},
    {"LanguageTwo", [](QByteArray& b) { set32(b, 40, 2); }},
    {"ModifiedFlagTwo", [](QByteArray& b) { b[44] = 2; }},
    {"ForceChartFlagTwo", [](QByteArray& b) { b[45] = 2; }},
    {"DisplacementChartFlagTwo", [](QByteArray& b) { b[46] = 2; }},
    {"RimFlagTwo", [](QByteArray& b) { b[50] = 2; }},
    {"TrailingByte", [](QByteArray& b) { b.append('\0'); }},
    {"TrailingCharacter", [](QByteArray& b) { b.append("x\0", 2); }},
    // A soil names size that is neither 210 nor 0, with no other block: the file's length
    // agrees with the header, so only the size itself tells.
    {"SoilNamesSizeAloneTwo",
     [](QByteArray& b) {
         b = QByteArray(52, '\0');
         set32(b, 0, 2);
         // Two bytes for the block and 16 for the rectangle. All texts are empty, so the file has
         // 52 + 18 = 70 bytes.
         b.append(QByteArray(2 + 16, '\0'));
     }},
};

void PrintTo(const Damage& d, std::ostream* os) {
    *os << d.name;
}

class DamagedSnapshot : public UndoStore, public ::testing::WithParamInterface<Damage> {
protected:
    void SetUp() override {
        UndoStore::SetUp();
        // {5, 5, 7} with both series commented: the damages that shorten the comment block need it
        // to be there, and those on the counts expect three records in two series.
        auto snap = archiveOf({5, 5, 7}, 0x21);
        const QByteArray comments = commentFile(
            *snap, {{0, QStringLiteral("Насыпь у опоры")}, {1, QStringLiteral("Щебень")}});
        open(std::move(snap), comments, QStringLiteral("Было.vrk12"), false);
        view.current = {0, true, true, 2, false};
        view.shownSelection = {1, 2, 5, 2};
        save(QStringLiteral("damaged"));
        // Kept in memory, so that each test damages its own copy. An empty result would mean that
        // the save failed and would make every damage pointless.
        sound = readAll(path(QStringLiteral("Undo01")));
        ASSERT_FALSE(sound.isEmpty());

        // The state now differs in everything a restore would touch.
        auto now = makeArchive();
        synthesizeArchive(*now, 12, 3);
        const QByteArray nowComments = commentFile(*now, {{0, QStringLiteral("Сейчас")}});
        open(std::move(now), nowComments, QStringLiteral("Стало.vrk12"), true);
        view.current = {0, false, true, 2, false};
        view.shownSelection = {1, 4, 5, 4};
        view.calls.clear();
    }

    QByteArray sound;
};

TEST_P(DamagedSnapshot, UndoChangesNothingAndEmptiesTheStore) {
    QByteArray bytes = sound;
    GetParam().apply(bytes);
    ASSERT_TRUE(writeAll(path(QStringLiteral("Undo01")), bytes));
    // Taken in addition to the state, so that a restore which began to copy before it noticed the
    // damage is caught even in unused records.
    const QByteArray archiveBefore = wholeArchive(document.archive());
    const DocState before = stateOf(document);
    const UndoSettings settingsBefore = view.current;

    store.Undo();

    EXPECT_TRUE(wholeArchive(document.archive()) == archiveBefore) << "archive changed";
    EXPECT_TRUE(sameState(stateOf(document), before));
    EXPECT_EQ(view.calls, QStringList());
    EXPECT_EQ(view.current, settingsBefore);
    // The whole store goes, including any redo step the undo may have written before it read the
    // damaged file.
    EXPECT_EQ(storeFiles(), QStringList());
    EXPECT_EQ(view.undoEnabled, false);
    EXPECT_EQ(view.redoEnabled, false);
}

TEST_P(DamagedSnapshot, ParsingRejectsItWithoutReadingPastTheBytes) {
    QByteArray bytes = sound;
    GetParam().apply(bytes);
    // Runs in a child process, so a read into the guard page ends only the child and is reported
    // as a wrong exit. Exit code 0 requires both the Damaged result and that no archive was handed
    // out; _Exit() leaves without running destructors or exit handlers.
    EXPECT_EXIT(
        {
            UndoSnapshot s;
            const SnapshotReadError e = parseAtPageEnd(bytes, s);
            std::_Exit(e == SnapshotReadError::Damaged && !s.archive ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(UndoStore, DamagedSnapshot, ::testing::ValuesIn(damages),
                         [](const auto& info) { return std::string(info.param.name); });

// The counterpart to the damage tests: a sound snapshot, ending directly at the guard page, must
// be accepted with every field intact, the empty third text included.
TEST_F(UndoStore, SoundSnapshotParsesBackToWhatWasSaved) {
    auto a = archiveOf({5, 5, 7}, 0x21);
    const auto written = copyOf(*a);
    const QByteArray comments = commentFile(*a, {{1, QStringLiteral("Щебень")}});
    open(std::move(a), comments, QStringLiteral("Было.vrk12"), true);
    view.current = {1, false, true, 0x0203, true};
    view.shownSelection = {1, 3, 5, 3};
    store.UndoSave(QStringLiteral("а"), QStringLiteral("б"), QString(), QStringLiteral("г"));

    UndoSnapshot s;
    ASSERT_EQ(parseAtPageEnd(readAll(path(QStringLiteral("Undo01"))), s), SnapshotReadError::None);
    ASSERT_TRUE(s.archive);
    EXPECT_TRUE(raw(s.archive->Records, 3 * RecordBytes) == raw(written->Records, 3 * RecordBytes));
    EXPECT_EQ(s.archive->SeriesCount, 2u);
    EXPECT_TRUE(raw(s.archive->SoilNames, 2 * NameTableSize) ==
                raw(written->SoilNames, 2 * NameTableSize));
    EXPECT_EQ(s.comments, comments);
    EXPECT_EQ(s.settings, view.current);
    EXPECT_TRUE(s.modified);
    EXPECT_EQ(s.selection, view.shownSelection);
    EXPECT_EQ(s.texts, (std::array<QString, 5>{QStringLiteral("а"), QStringLiteral("б"), QString(),
                                               QStringLiteral("г"), QStringLiteral("Было.vrk12")}));
}

TEST_F(UndoStore, DamagedRedoStepChangesNothingAndEmptiesTheStore) {
    open(archiveOf({1, 2}, 5), {}, QStringLiteral("a"), false);
    save(QStringLiteral("1"));
    ASSERT_TRUE(document.toggleExclusion(1, 1));
    store.Undo();
    // After one undo, Redo01 holds the state from before it, which is what the next redo reads.
    QByteArray redo = readAll(path(QStringLiteral("Redo01")));
    ASSERT_FALSE(redo.isEmpty());
    // Offset 44 is the Modified flag, for which 2 is no allowed value. The rest of the snapshot
    // stays sound.
    redo[44] = 2;
    ASSERT_TRUE(writeAll(path(QStringLiteral("Redo01")), redo));
    const QByteArray archiveBefore = wholeArchive(document.archive());
    const DocState before = stateOf(document);
    view.calls.clear();

    store.Redo();

    EXPECT_TRUE(wholeArchive(document.archive()) == archiveBefore) << "archive changed";
    EXPECT_TRUE(sameState(stateOf(document), before));
    EXPECT_EQ(view.calls, QStringList());
    EXPECT_EQ(storeFiles(), QStringList());
    EXPECT_EQ(view.undoEnabled, false);
    EXPECT_EQ(view.redoEnabled, false);
}

TEST_F(UndoStore, MissingNewestStepLeavesEverythingAndTheOtherStepsAlone) {
    auto a = archiveOf({1, 2}, 5);
    const QByteArray comments = commentFile(*a, {{0, QStringLiteral("к")}});
    open(std::move(a), comments, QStringLiteral("a"), false);
    save(QStringLiteral("1"));
    document.setFileName(QStringLiteral("b"));
    save(QStringLiteral("2"));
    document.setFileName(QStringLiteral("c"));
    // Undo02, the step with name "a", is still whole. The undo must not skip to it, since that
    // would go back two steps at once.
    ASSERT_TRUE(QFile::remove(path(QStringLiteral("Undo01"))));
    const QByteArray older = readAll(path(QStringLiteral("Undo02")));
    const DocState before = stateOf(document);
    view.calls.clear();

    store.Undo();

    EXPECT_TRUE(sameState(stateOf(document), before));
    EXPECT_EQ(view.calls, QStringList());
    EXPECT_TRUE(ui.statuses.isEmpty());
    EXPECT_EQ(storeFiles(), QStringList{"Undo02"});
    EXPECT_EQ(readAll(path(QStringLiteral("Undo02"))), older);
    // The command goes off although an older step still lies in the folder.
    EXPECT_EQ(view.undoEnabled, false);
}

TEST_F(UndoStore, NewestStepThatCannotBeOpenedLeavesEverythingAndTheStoreAlone) {
    open(archiveOf({1, 2}, 5), {}, QStringLiteral("a"), false);
    save(QStringLiteral("1"));
    document.setFileName(QStringLiteral("b"));
    save(QStringLiteral("2"));
    document.setFileName(QStringLiteral("c"));
    // A folder where the snapshot should be: it exists, but no file can be opened there.
    ASSERT_TRUE(QFile::remove(path(QStringLiteral("Undo01"))));
    ASSERT_TRUE(QDir().mkdir(path(QStringLiteral("Undo01"))));
    const QByteArray older = readAll(path(QStringLiteral("Undo02")));
    const DocState before = stateOf(document);
    view.calls.clear();

    store.Undo();

    EXPECT_TRUE(sameState(stateOf(document), before));
    EXPECT_EQ(view.calls, QStringList());
    EXPECT_EQ(readAll(path(QStringLiteral("Undo02"))), older);
    // Lists the folder standing in for Undo01 as well, and shows that the refused undo left no
    // redo file behind.
    EXPECT_EQ(storeFiles(), (QStringList{"Undo01", "Undo02"}));
}

// After a failed write the store is empty, both commands are off, and no snapshot file lies
// under a stack name or beside it half written.
void expectEmptiedByFailedWrite(const FakeView& view, const QString& folder) {
    // Looks at files only, because the tests calling this may have put a folder in the way, and
    // that folder is still there.
    const QStringList left =
        QDir(folder).entryList({QStringLiteral("Undo*"), QStringLiteral("Redo*")}, QDir::Files);
    EXPECT_EQ(left, QStringList());
    EXPECT_EQ(view.undoEnabled, false);
    EXPECT_EQ(view.redoEnabled, false);
}

TEST_F(UndoStore, FolderInTheWayOfTheNewSnapshotEmptiesTheStore) {
    open(archiveOf({1, 2}, 5), {}, QStringLiteral("a"), false);
    save(QStringLiteral("1"));
    // A new snapshot is first written under this name. The folder makes opening it fail, while the
    // older Undo01 is still sound, and yet that one has to go too.
    ASSERT_TRUE(QDir().mkdir(path(QStringLiteral("Undo01.part"))));
    document.setFileName(QStringLiteral("b"));

    save(QStringLiteral("2"));

    expectEmptiedByFailedWrite(view, folder);
    EXPECT_FALSE(store.canUndo());
    EXPECT_EQ(document.fileName(), QStringLiteral("b"));
}

TEST_F(UndoStore, SnapshotCutShortByAFullDiskIsNeverKept) {
    open(archiveOf({1, 2}, 5), {}, QStringLiteral("a"), false);
    save(QStringLiteral("1"));
    open(archiveOf({1, 1, 2}, 6), {}, QStringLiteral("b"), false);
    {
        // The snapshot of three records is about 14 KB; the disk takes 8 KB of it.
        FileSizeLimit limit(8192);
        // Header, name tables, records and count block alone make 52 + 420 + 7452 + 6146 = 14070
        // bytes, so the limit strikes within the records, after a good part has already been
        // written.
        save(QStringLiteral("2"));
    }
    expectEmptiedByFailedWrite(view, folder);

    // With room again the store works as before.
    save(QStringLiteral("3"));
    UndoSnapshot s;
    EXPECT_EQ(readSnapshot(path(QStringLiteral("Undo01")), s), SnapshotReadError::None);
    EXPECT_EQ(storeFiles(), QStringList{"Undo01"});
}

TEST_F(UndoStore, ReadOnlyFolderEmptiesTheStore) {
    open(archiveOf({1, 2}, 5), {}, QStringLiteral("a"), false);
    const QFileDevice::Permissions old = QFile::permissions(folder);
    // The execute right stays so that the folder can still be entered; only creating and removing
    // files in it is forbidden.
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    QFile probe(path(QStringLiteral("probe")));
    // Some users, root for one, may write in spite of the permissions, and then there is no
    // failure to test. The probe file is removed and the permissions are put back before skipping.
    if (probe.open(QIODevice::WriteOnly)) {
        probe.close();
        probe.remove();
        QFile::setPermissions(folder, old);
        GTEST_SKIP() << "this user writes into read-only folders";
    }

    save(QStringLiteral("1"));

    // Restored before the checks, so that the temporary folder can be removed at the end whatever
    // they find.
    QFile::setPermissions(folder, old);
    expectEmptiedByFailedWrite(view, folder);
}

TEST_F(UndoStore, RedoStepThatCannotBeWrittenStopsTheUndo) {
    open(archiveOf({1, 2}, 5), {}, QStringLiteral("a"), false);
    save(QStringLiteral("1"));
    ASSERT_TRUE(document.toggleExclusion(0, 0));
    document.setFileName(QStringLiteral("b"));
    // Undo has to store the present state as a redo step before it restores anything. Blocking
    // that write must stop it while the document and the display are still untouched.
    ASSERT_TRUE(QDir().mkdir(path(QStringLiteral("Redo00.part"))));
    const QByteArray archiveBefore = wholeArchive(document.archive());
    const DocState before = stateOf(document);
    view.calls.clear();

    store.Undo();

    EXPECT_TRUE(wholeArchive(document.archive()) == archiveBefore) << "archive changed";
    EXPECT_TRUE(sameState(stateOf(document), before));
    EXPECT_EQ(view.calls, QStringList());
    expectEmptiedByFailedWrite(view, folder);
}

} // namespace
