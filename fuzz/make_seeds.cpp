// Writes the generated seed corpora below the folder given on the command line: small valid
// project files, phone archives and their documents, instrument answers and undo snapshots. The
// checked-in seeds were made with it; run it again when a format changes, and keep every file small
// (a few KB): the fuzzer mutates from them, it does not need them big.

#include "model/comments.h"
#include "model/projectdocument.h"
#include "model/projectfile.h"
#include "model/synth.h"
#include "platform/inifile.h"
#include "platform/userinterface.h"
#include "support/vrkgenerator.h"
#include "undo/undoredo.h"
#include "usb/instrumentreads.h"
#include "usb/protocol.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

QString root;

// Creates missing parent folders and replaces an existing file. False, with the path on stderr,
// means the file did not open or took fewer bytes than given.
bool put(const QString& relative, const QByteArray& bytes) {
    const QString path = root + u'/' + relative;
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// Low byte first on every machine, since the bytes are shifted out by hand: 0x1234 becomes 34 12.
QByteArray u16(uint16_t v) {
    QByteArray b(2, '\0');
    b[0] = char(v & 0xFF);
    b[1] = char(v >> 8);
    return b;
}

QByteArray u32(uint32_t v) {
    QByteArray b(4, '\0');
    std::memcpy(b.data(), &v, 4);
    return b;
}

// The header is four bytes: start, code and a 16-bit count. The count is in words and is not
// derived from the payload, so callers must keep them in step: 16 bytes go with 8.
QByteArray answer(uint8_t code, uint16_t words, const QByteArray& payload) {
    return QByteArray(1, char(FrameStart)) + char(code) + u16(words) + payload;
}

// Puts an answer's length in bytes, header included, before it so that several can share one file.
// A record count answer has 4 + 4 bytes, so it starts with 08 00. Lengths must stay below 65536 to
// fit.
QByteArray frame(const QByteArray& bytes) {
    return u16(uint16_t(bytes.size())) + bytes;
}

bool projectFiles() {
    auto a = std::make_unique<Archive>();
    // "ok &=" runs put even when ok is already false, so one failed file does not keep the others
    // from being written.
    bool ok = true;
    // No records, only a comment block: the reader's smallest accepted file with every block.
    a->zeroRecordsAndCounts();
    IniFile comments(QString(), IniFile::Encoding::Utf16LE);
    // With no record to attach it to, the comment goes straight into the ini text, not through
    // putComment. Its lines are parted by U+0001, where texts given to putComment have a newline.
    comments.writeString(QStringLiteral("Comment"), QStringLiteral("1"),
                         QStringLiteral("Насыпь у опоры\u0001second line"));
    ok &= put(QStringLiteral("projectfile/comments-only.vrk12"),
              projectFileBytes(*a, comments.toBytes()));
    for (int records : {1, 2}) {
        synthesizeArchive(*a, records, uint64_t(records) * 7);
        IniFile c(QString(), IniFile::Encoding::Utf16LE);
        putComment(*a, c, 0, QStringLiteral("Base course, km 12+400\nrepeat"));
        ok &= put(QStringLiteral("projectfile/records-%1.vrk12").arg(records),
                  projectFileBytes(*a, c.toBytes()));
    }
    return ok;
}

// Takes the project by value, so the caller's own stays as it was. Empty curves are skipped,
// because resize(8) would give a drop without samples eight of them.
VrkProject shortCurves(VrkProject p) {
    // The import takes no document under 3000 bytes: pad to just above that.
    p.documentBytes = 3002;
    // Eight samples and zeros after them pack to almost nothing.
    for (VrkSeries& s : p.series)
        for (VrkDrop& d : s.drops)
            if (!d.curve.empty())
                d.curve.resize(8);
    return p;
}

bool phoneArchives() {
    bool ok = true;
    const QString tmp = root + QStringLiteral("/.seed.vrk");
    // Goes through a temporary file because writeVrk takes a path while put takes bytes. A failed
    // archive is reported by name and returns false, and the caller goes on with the next.
    auto archive = [&](const QString& name, const VrkProject& p) {
        QString error;
        QFile::remove(tmp);
        if (!writeVrk(tmp, p, &error)) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(name), qPrintable(error));
            return false;
        }
        QFile f(tmp);
        f.open(QIODevice::ReadOnly);
        const QByteArray bytes = f.readAll();
        f.close();
        QFile::remove(tmp);
        return put(QStringLiteral("import/") + name, bytes);
    };
    ok &= archive(QStringLiteral("one-drop.vrk"), shortCurves(vrkGrid(1, 1)));
    ok &= archive(QStringLiteral("two-series.vrk"), shortCurves(vrkGrid(2, 2)));
    VrkProject ku = shortCurves(vrkGrid(1, 2));
    ku.series[0].kuOnOneLine = true;
    ku.series[0].groundType = QStringLiteral("Щебень");
    ok &= archive(QStringLiteral("ku-one-line.vrk"), ku);
    // The document target packs the bytes itself beside the first drop's curve file.
    ok &= put(QStringLiteral("converter/one-series.json"), vrkDocument(shortCurves(vrkGrid(1, 2))));
    ok &= put(QStringLiteral("converter/two-series.json"), vrkDocument(ku));
    VrkProject noInner = shortCurves(vrkGrid(1, 1));
    noInner.series[0].drops[0].innerData = false;
    ok &= put(QStringLiteral("converter/no-samples.json"), vrkDocument(noInner));
    return ok;
}

bool answers() {
    bool ok = true;
    // A zero byte, a code, a 16-bit length, then the answer without a length prefix. The first
    // byte tells the file kinds apart: 0 here, 1 for the download, 2 for the dump. The length is
    // in bytes but the answer counts words: 32 against 16 for flash.
    auto single = [&](const QString& name, uint8_t code, uint16_t len, const QByteArray& a) {
        ok &=
            put(QStringLiteral("answers/") + name, QByteArray(1, '\0') + char(code) + u16(len) + a);
    };
    single(QStringLiteral("screen-line"), CodeScreenshotRd, 0,
           answer(CodeScreenshotRd, ScreenWidth, QByteArray(ScreenLineBytes, '\x1f')));
    single(QStringLiteral("eeprom"), CodeEEPROMRd, 16,
           answer(CodeEEPROMRd, 8, QByteArray(16, 'e')));
    single(QStringLiteral("flash"), CodeFlashRd, 32, answer(CodeFlashRd, 16, QByteArray(32, 'f')));
    single(QStringLiteral("tail"), CodeRdTail, 0, answer(CodeRdTail, 2, u32(0x1000)));
    single(QStringLiteral("next"), CodeRdNextRec, 0, answer(CodeRdNextRec, 2, u32(0x1A00)));
    single(QStringLiteral("count"), CodeRdCount, 0, answer(CodeRdCount, 2, u32(12)));
    single(QStringLiteral("soils"), CodeSoilsRd, 0,
           answer(CodeSoilsRd, NameAnswerPayload / 2, QByteArray(NameAnswerPayload, '\0')));
    single(QStringLiteral("soils-write"), CodeSoilsWr, 0, answer(CodeSoilsWr, 0, {}));
    single(QStringLiteral("objects"), CodeObjRd, 0,
           answer(CodeObjRd, NameAnswerPayload / 2, QByteArray(NameAnswerPayload, '\0')));
    single(QStringLiteral("objects-write"), CodeObjWr, 0, answer(CodeObjWr, 0, {}));
    single(QStringLiteral("ku"), CodeCoefKuRd, 0,
           answer(CodeCoefKuRd, KuTableBytes / 2, QByteArray(KuTableBytes, '\0')));
    single(QStringLiteral("ku-write"), CodeCoefKuWr, 0, answer(CodeCoefKuWr, 0, {}));
    // Built by hand because it carries no word count: the start byte, the code with its top bit
    // set and one more byte, three in all.
    single(QStringLiteral("refusal"), CodeRdCount, 0,
           QByteArray(1, char(FrameStart)) + char(CodeRdCount | 0x80) + char(2));

    // A download of one record, answer by answer as readArchive asks for them.
    auto a = std::make_unique<Archive>();
    synthesizeArchive(*a, 1, 3);
    QByteArray chain(1, '\1');
    chain += frame(answer(CodeRdCount, 2, u32(1)));
    chain += frame(answer(CodeSoilsRd, NameAnswerPayload / 2,
                          QByteArray(reinterpret_cast<const char*>(a->SoilNames), NameTableSize)));
    chain +=
        frame(answer(CodeObjRd, NameAnswerPayload / 2,
                     QByteArray(reinterpret_cast<const char*>(a->ObjectNames), NameTableSize)));
    chain += frame(answer(CodeRdTail, 2, u32(0x2000)));
    const auto* record = reinterpret_cast<const char*>(&a->Records[0]);
    // The last answer is shorter if the record does not divide evenly: two and a half chunks give
    // two full answers and a half one. Word counts are half the length, so lengths must be even.
    for (int offset = 0; offset < int(RecordBytes); offset += RecordChunkBytes) {
        const int length = std::min(RecordChunkBytes, int(RecordBytes) - offset);
        chain +=
            frame(answer(CodeFlashRd, uint16_t(length / 2), QByteArray(record + offset, length)));
    }
    ok &= put(QStringLiteral("answers/download"), chain);

    // A dump of two chunks: selector 2 × 9 → 549 bytes of EEPROM.
    QByteArray dump = QByteArray(1, '\2') + char(18);
    // A full chunk, then the rest of the 549 bytes. Two answers suffice only while
    // MemoryChunkBytes is at least 275: with 274 the rest would be 275, more than a chunk.
    dump += frame(answer(CodeEEPROMRd, MemoryChunkBytes / 2, QByteArray(MemoryChunkBytes, 'm')));
    dump += frame(answer(CodeEEPROMRd, (549 - MemoryChunkBytes) / 2,
                         QByteArray(549 - MemoryChunkBytes, 'n')));
    ok &= put(QStringLiteral("answers/dump"), dump);
    return ok;
}

// The windows as the undo store sees them: fixed settings and selection, nothing shown.
class SeedView : public UndoView {
public:
    // Public so that snapshots can set them before each save; the setters below do nothing, so
    // calls to them leave these values alone.
    UndoSettings current;
    UndoSelection selected;
    UndoSettings settings() const override { return current; }
    UndoSelection selection() const override { return selected; }
    void setLanguage(int) override {}
    void setForceChart(bool) override {}
    void setDisplacementChart(bool) override {}
    void toggleRim() override {}
    void setSkin(int) override {}
    void clearDisplay() override {}
    void showRestored(const UndoSelection&) override {}
    void setUndoEnabled(bool) override {}
    void setRedoEnabled(bool) override {}
};

class SeedUi : public UserInterface {
public:
    void status(const QString&) override {}
    void history(const QString&) override {}
    void error(const QString&) override {}
    void progress(int, int, bool) override {}
    void warning(const QString&) override {}
    bool question(const QString&, bool, Look) override { return false; }
};

// Undo snapshots as the store writes them: a project without series (header, selection and
// texts only), and one record in one series with a comment file.
bool snapshots() {
    // Declared first and so destroyed last: the folder is still there while the store and the
    // document are torn down.
    QTemporaryDir dir;
    if (!dir.isValid())
        return false;
    const QString folder = dir.path() + u'/';
    ProjectDocument document;
    document.setCommentFolder([folder] { return folder; });
    SeedView view;
    SeedUi ui;
    UndoRedo store(document, view, ui);
    store.setFolder(folder);
    bool ok = true;
    // Reads the first file of the Undo stack as it was written, then empties the stacks, so that
    // the next save can again be read from position 1.
    auto keep = [&](const QString& name) {
        QFile f(store.stackFile(QStringLiteral("Undo"), 1));
        ok &= f.open(QIODevice::ReadOnly) && put(QStringLiteral("snapshot/") + name, f.readAll());
        store.DeleteUndoRedo();
    };

    document.replace(nullptr, {}, QStringLiteral("Пустой.vrk12"), false);
    // The values are positional. The three flags are the opposite of those in the second snapshot,
    // so each is stored both set and clear.
    view.current = {1, true, false, 2, true};
    view.selected = {0, 2, 0, 2};
    // The document and the view have to be filled first: the call itself carries only the four
    // texts.
    store.UndoSave(QStringLiteral("Opening undone"), QStringLiteral("Opened again"),
                   QStringLiteral("Undo opening"), QStringLiteral("Redo opening"));
    keep(QStringLiteral("no-series"));

    auto a = std::make_unique<Archive>();
    synthesizeArchive(*a, 1, 5);
    IniFile comments(QString(), IniFile::Encoding::Utf16LE);
    // putComment needs the archive, so it has to run before the move below leaves the pointer
    // null.
    putComment(*a, comments, 0, QStringLiteral("Насыпь у опоры №3\nвторая строка"));
    document.replace(std::move(a), comments.toBytes(), QStringLiteral("/home/user/Объект 3.vrk12"),
                     true);
    view.current = {0, false, true, 0, false};
    view.selected = {1, 2, 6, 2};
    store.UndoSave(QStringLiteral("Удаление серии отменено"), QStringLiteral("Серия удалена"),
                   QStringLiteral("Отменить удаление"), QStringLiteral("Вернуть удаление"));
    keep(QStringLiteral("one-record"));
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS-FOLDER\n", argv[0]);
        return 2;
    }
    root = QString::fromLocal8Bit(argv[1]);
    // Added up rather than joined with ||, so all four run even if one fails. The exit code is 1
    // for any number of failures and 2 for wrong usage.
    const int failed =
        int(!projectFiles()) + int(!phoneArchives()) + int(!answers()) + int(!snapshots());
    const bool ok = failed == 0;
    return ok ? 0 : 1;
}
