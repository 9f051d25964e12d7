// The undo store with a full project: recording a step (the snapshot of a 2047-record archive
// with 200 comments, about 5 MB, written beside its place and renamed into it) and the first
// undo after it (the current state written as the redo step, the snapshot read, checked and
// restored, the comment file written back). The windows are stand-ins that do nothing; the
// files are real, in a temporary folder.

#include "model/comments.h"
#include "model/projectdocument.h"
#include "model/synth.h"
#include "platform/inifile.h"
#include "platform/userinterface.h"
#include "undo/undoredo.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

// Default settings and one fixed selection give each step the same view state, so iterations don't
// differ through the window.
class QuietView : public UndoView {
public:
    UndoSettings settings() const override { return {}; }
    UndoSelection selection() const override { return {1, 2, 6, 2}; }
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

class QuietUi : public UserInterface {
public:
    void status(const QString&) override {}
    void history(const QString&) override {}
    void error(const QString&) override {}
    void progress(int, int, bool) override {}
    void warning(const QString&) override {}
    bool question(const QString&, bool, Look) override { return false; }
};

// Member order matters: store is built from document, view and ui, so it must stay declared after
// them. Members are destroyed in reverse, so dir removes its files last.
struct FullStore {
    QTemporaryDir dir;
    QString folder;
    ProjectDocument document;
    QuietView view;
    QuietUi ui;
    UndoRedo store{document, view, ui};

    FullStore() {
        if (!dir.isValid())
            std::abort();
        // The trailing slash is needed because file names are appended directly to folder.
        folder = dir.path() + u'/';
        auto a = std::make_unique<Archive>();
        synthesizeArchive(*a, MaxRecords, 1);
        // Comments go to series 0 to 199, so with 199 series the last one, k = 199, would have
        // nowhere to belong. This must be tested before the archive is moved into the document.
        if (a->RecordCount != uint32_t(MaxRecords) || a->SeriesCount < 200)
            std::abort();
        IniFile comments(QString(), IniFile::Encoding::Utf16LE);
        for (int k = 0; k < 200; ++k)
            putComment(*a, comments, k,
                       QStringLiteral("Насыпь у опоры №%1\nщебень фр. 20-40, после укатки").arg(k));
        // The lambda keeps its own copy of the folder name, and is in place before replace hands
        // over the comments.
        document.setCommentFolder([f = folder] { return f; });
        if (!document.replace(std::move(a), comments.toBytes(),
                              folder + QStringLiteral("Объект.vrk12"), true))
            std::abort();
        store.setFolder(folder);
    }

    void save() {
        store.UndoSave(QStringLiteral("Удаление серии отменено"), QStringLiteral("Серия удалена"),
                       QStringLiteral("Отменить удаление серии"),
                       QStringLiteral("Вернуть удаление серии"));
    }
    // QFileInfo gives 0 for a file that does not exist, so a missing snapshot fails the caller's
    // size check.
    qint64 snapshotSize() const {
        return QFileInfo(store.stackFile(QStringLiteral("Undo"), 1)).size();
    }
};

void BM_UndoSaveFullProject(benchmark::State& state) {
    FullStore s;
    // One untimed save supplies the byte count used for the throughput.
    s.save();
    const qint64 bytes = s.snapshotSize();
    if (bytes < MaxRecordBlock)
        state.SkipWithError("no snapshot written");
    for (auto _ : state) {
        state.PauseTiming();
        // Clearing the steps off the clock makes each timed save record a first step instead of
        // adding to a growing stack.
        s.store.DeleteUndoRedo();
        state.ResumeTiming();
        s.save();
    }
    if (!s.store.canUndo())
        state.SkipWithError("no snapshot written");
    // The document does not change between saves, so one measured size stands for all: 10
    // iterations of 5,000,000 bytes count as 50,000,000.
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_UndoSaveFullProject)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_UndoFullProject(benchmark::State& state) {
    FullStore s;
    for (auto _ : state) {
        state.PauseTiming();
        s.store.DeleteUndoRedo();
        // Each undo needs a step to take back, so one is recorded while the clock is stopped and
        // Undo alone is timed.
        s.save();
        state.ResumeTiming();
        s.store.Undo();
    }
    // Checked once after the loop, on the state the last undo left.
    if (!s.store.canRedo() || s.document.archive().RecordCount != uint32_t(MaxRecords))
        state.SkipWithError("undo did not restore");
}
BENCHMARK(BM_UndoFullProject)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace
