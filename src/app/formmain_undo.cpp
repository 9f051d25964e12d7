// Undo and redo: the store's view of the window, the two commands and their hints.

#include "formmain.h"

#include "dialogs.h"
#include "mainwindowui.h"
#include "messages.h"
#include "resultgrids.h"
#include "skins.h"
#include "undoredo.h"
#include "undotexts.h"

#include <QAction>
#include <QCheckBox>

namespace {

// What the undo store reads from and restores into the window. Every change it makes goes
// through the window's handlers as the program, not the user: no undo step, no status text.
class MainWindowUndoView : public UndoView {
public:
    explicit MainWindowUndoView(TForm1* form) : w(form) {}

    UndoSettings settings() const override {
        UndoSettings s;
        s.language = LanguageFlag == LangEnglish ? 1 : 0;
        s.forceChart = w->CheckBoxF->isChecked();
        s.displacementChart = w->CheckBoxS->isChecked();
        s.skin = w->GetSkinNumber();
        s.rim = Skins::rim();
        return s;
    }
    UndoSelection selection() const override {
        const QRect r = w->StringGrid1->selectionGridRect();
        return {r.left(), r.top(), r.right(), r.bottom()};
    }
    void setLanguage(int language) override {
        if (language == 1)
            w->ALangEngExecute(false);
        else
            w->ALangRusExecute(false);
    }
    void setForceChart(bool shown) override {
        w->CheckBoxesSetting = true;
        w->CheckBoxF->setChecked(shown);
        w->CheckBoxesSetting = false;
        w->CheckBoxFClick(false);
    }
    void setDisplacementChart(bool shown) override {
        w->CheckBoxesSetting = true;
        w->CheckBoxS->setChecked(shown);
        w->CheckBoxesSetting = false;
        w->CheckBoxSClick(false);
    }
    void toggleRim() override { w->itmExtraBorderClick(false); }
    void setSkin(int skin) override { w->SetSkinNumber(skin); }
    void clearDisplay() override { w->DataClear(); }
    void showRestored(const UndoSelection& s) override {
        w->DataTable1Fill(false);
        if (w->archive().SeriesCount != 0) {
            w->StringGrid1->setSelectionGridRect(
                QRect(QPoint(s.left, s.top), QPoint(s.right, s.bottom)));
            // The series of the selection's top row, with its drops, curves and comment.
            w->StringGrid1Click();
        }
        w->NewApplicationTitle();
    }
    // While an instrument action holds the project, the commands stay disabled; the lock
    // takes their state from the store when it ends.
    void setUndoEnabled(bool enabled) override {
        if (!w->projectLocked())
            w->AUndo->setEnabled(enabled);
        w->updateUndoHints();
    }
    void setRedoEnabled(bool enabled) override {
        if (!w->projectLocked())
            w->ARedo->setEnabled(enabled);
        w->updateUndoHints();
    }

private:
    TForm1* w;
};

} // namespace

void TForm1::createUndo() {
    undoView_ = std::make_unique<MainWindowUndoView>(this);
    undo_ = std::make_unique<UndoRedo>(*document_, *undoView_, *ui_);
    AUndo->setEnabled(false);
    ARedo->setEnabled(false);
    connect(AUndo, &QAction::triggered, this, [this] { AUndoExecute(); });
    connect(ARedo, &QAction::triggered, this, [this] { ARedoExecute(); });
}

void TForm1::recordUndo(const UndoTexts& t) {
    // The snapshots live in the temporary folder; without one the program goes on without
    // undo history.
    if (!CreateTempDir())
        return;
    undo_->setFolder(TempFolder);
    // A comment still waiting for its timer belongs to the state being recorded.
    if (TimerWriteComment.isActive())
        TimerWriteCommentTimer();
    undo_->UndoSave(undoText(t.afterUndo), undoText(t.afterRedo), undoText(t.undoHint),
                    undoText(t.redoHint));
}

void TForm1::AUndoExecute() {
    guarded("Form1::AUndoExecute", [&] {
        if (projectLocked())
            return;
        if (TimerWriteComment.isActive())
            TimerWriteCommentTimer();
        undo_->Undo();
        NewApplicationTitle();
    });
}

void TForm1::ARedoExecute() {
    guarded("Form1::ARedoExecute", [&] {
        if (projectLocked())
            return;
        if (TimerWriteComment.isActive())
            TimerWriteCommentTimer();
        undo_->Redo();
        NewApplicationTitle();
    });
}

void TForm1::updateUndoHints() {
    const QString undoHint = undo_->GetUndoHint();
    const QString redoHint = undo_->GetRedoHint();
    AUndo->setToolTip(undoHint);
    AUndo->setStatusTip(undoHint);
    ARedo->setToolTip(redoHint);
    ARedo->setStatusTip(redoHint);
}
