// Undo and redo: the store's view of the window, the two commands and their hints.

#include "app/mainwindow/formmain.h"

#include "app/common/dialogs.h"
#include "app/mainwindow/mainwindowui.h"
#include "app/mainwindow/resultgrids.h"
#include "app/mainwindow/skins.h"
#include "app/mainwindow/undotexts.h"
#include "i18n/messages.h"
#include "undo/undoredo.h"

#include <QAction>
#include <QCheckBox>

// What the undo store reads from and restores into the window (a friend of the window). Every
// change it makes goes through the window's handlers as the program, not the user: no undo step, no
// status text.
class MainWindowUndoView : public UndoView {
public:
    explicit MainWindowUndoView(TForm1* form) : form_(form) {}

    UndoSettings settings() const override {
        UndoSettings s;
        s.language = LanguageFlag == LangEnglish ? 1 : 0;
        s.forceChart = form_->CheckBoxF->isChecked();
        s.displacementChart = form_->CheckBoxS->isChecked();
        s.skin = form_->GetSkinNumber();
        s.rim = Skins::rim();
        return s;
    }
    UndoSelection selection() const override {
        const QRect r = form_->StringGrid1->selectionGridRect();
        return {r.left(), r.top(), r.right(), r.bottom()};
    }
    void setLanguage(int language) override {
        if (language == 1)
            form_->ALangEngExecute(false);
        else
            form_->ALangRusExecute(false);
    }
    void setForceChart(bool shown) override {
        form_->CheckBoxesSetting = true;
        form_->CheckBoxF->setChecked(shown);
        form_->CheckBoxesSetting = false;
        form_->CheckBoxFClick(false);
    }
    void setDisplacementChart(bool shown) override {
        form_->CheckBoxesSetting = true;
        form_->CheckBoxS->setChecked(shown);
        form_->CheckBoxesSetting = false;
        form_->CheckBoxSClick(false);
    }
    void toggleRim() override { form_->itmExtraBorderClick(false); }
    void setSkin(int skin) override { form_->SetSkinNumber(skin); }
    void clearDisplay() override { form_->DataClear(); }
    void showRestored(const UndoSelection& s) override {
        form_->DataTable1Fill(false);
        if (form_->archive().SeriesCount != 0) {
            form_->StringGrid1->setSelectionGridRect(
                QRect(QPoint(s.left, s.top), QPoint(s.right, s.bottom)));
            // The series of the selection's top row, with its drops, curves and comment.
            form_->StringGrid1Click();
        }
        form_->NewApplicationTitle();
    }
    // While an instrument action holds the project, the commands stay disabled; the lock
    // takes their state from the store when it ends.
    void setUndoEnabled(bool enabled) override {
        if (!form_->projectLocked())
            form_->AUndo->setEnabled(enabled);
        form_->updateUndoHints();
    }
    void setRedoEnabled(bool enabled) override {
        if (!form_->projectLocked())
            form_->ARedo->setEnabled(enabled);
        form_->updateUndoHints();
    }

private:
    TForm1* form_;
};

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
