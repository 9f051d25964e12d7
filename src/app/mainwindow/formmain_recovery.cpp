// Unsaved work kept against a crash, a power cut and the end of the desktop session: the copy
// beside the settings, the end of a session that waits for nobody, and the offer at start-up.

#include "app/mainwindow/formmain.h"

#include "app/common/dialogs.h"
#include "app/mainwindow/resultgrids.h"
#include "app/mainwindow/undotexts.h"
#include "i18n/messages.h"
#include "model/projectfile.h"
#include "model/recovery.h"

#include <QFileInfo>
#include <QLocale>

namespace {
// Long enough that a burst of edits is written once, short enough that a crash right after an
// edit rarely loses it.
constexpr int RecoveryDelayMs = 1000;
} // namespace

void TForm1::startRecovery() {
    recovery_ = std::make_unique<RecoveryStore>(DocumentsFolder + QStringLiteral("Recovery/"));
    recoveryTimer_.setSingleShot(true);
    recoveryTimer_.setInterval(RecoveryDelayMs);
    connect(&recoveryTimer_, &QTimer::timeout, this, [this] { writeRecovery(); });
    const auto schedule = [this] { scheduleRecovery(); };
    connect(document_, &ProjectDocument::modifiedChanged, this, schedule);
    connect(document_, &ProjectDocument::archiveReplaced, this, schedule);
    connect(document_, &ProjectDocument::seriesChanged, this, schedule);
    connect(document_, &ProjectDocument::seriesDeleted, this, schedule);
    connect(document_, &ProjectDocument::fileNameChanged, this, schedule);
}

void TForm1::scheduleRecovery() {
    if (recovery_ && !Exited)
        recoveryTimer_.start();
}

void TForm1::writeRecovery() {
    guarded("Form1::writeRecovery", [&] {
        recoveryTimer_.stop();
        if (!recovery_)
            return;
        if (!modified() || archive().RecordCount == 0) {
            recovery_->remove();
            return;
        }
        // A comment still being typed is part of the unsaved work.
        if (TimerWriteComment.isActive())
            TimerWriteCommentTimer();
        RecoveryInfo info;
        info.projectFile = document_->fileName();
        const QRect r = StringGrid1->selectionGridRect();
        info.left = r.left();
        info.top = r.top();
        info.right = r.right();
        info.bottom = r.bottom();
        if (!recovery_->write(archive(), document_->commentBytes(), info) && !recoveryFailed_) {
            // Said once: a full disk would otherwise repeat it after every edit.
            recoveryFailed_ = true;
            PrintStatusHistory(Tr(u"Не удалось записать копию несохраненного проекта в ",
                                  u"The copy of the unsaved project could not be written to ") +
                               recovery_->folder());
        } else {
            recoveryFailed_ = false;
        }
    });
}

void TForm1::dropRecovery() {
    recoveryTimer_.stop();
    if (recovery_)
        recovery_->remove();
}

void TForm1::endSession() {
    // From here on nothing waits for a person: a question still open is closed as its Cancel,
    // a running instrument action gives up, and the close writes the copy instead of asking.
    sessionEnding_ = true;
    writeRecovery();
}

bool TForm1::offerRecovery() {
    return guarded(
        "Form1::offerRecovery",
        [&] {
            if (!recovery_ || projectLocked())
                return false;
            for (const RecoverySlot& slot : recovery_->leftBehind()) {
                const QString name = slot.info.projectFile.isEmpty()
                                         ? Tr(u"без имени", u"untitled")
                                         : QFileInfo(slot.info.projectFile).fileName();
                const QLocale locale(LanguageFlag == LangEnglish ? QLocale::English
                                                                 : QLocale::Russian);
                const QString when = locale.toString(slot.info.written, QLocale::ShortFormat);
                const QString text =
                    Tr(u"Восстановить несохраненный проект «%1» (сбросов: %2, сохранен "
                       u"программой %3)?\n\nПрограмма была закрыта, не сохранив его. "
                       u"«Отказаться» удаляет эту копию навсегда; «Отмена» оставляет ее до "
                       u"следующего запуска.",
                       u"Restore the unsaved project \"%1\" (%2 drops, kept by the program on "
                       u"%3)?\n\nThe program ended without saving it. \"Discard\" deletes this "
                       u"copy for good; \"Cancel\" keeps it for the next start.")
                        .arg(name)
                        .arg(slot.recordCount)
                        .arg(when);
                const Dialogs::Answer answer = Dialogs::message(
                    QMessageBox::Question, text,
                    {Dialogs::Answer::Yes, Dialogs::Answer::Discard, Dialogs::Answer::Cancel},
                    Dialogs::Answer::Yes,
                    {{Dialogs::Answer::Yes, Tr(u"Восстановить", u"Restore")},
                     {Dialogs::Answer::Discard, Tr(u"Отказаться", u"Discard")}});
                if (answer == Dialogs::Answer::Discard) {
                    recovery_->discard(slot);
                    continue;
                }
                if (answer != Dialogs::Answer::Yes)
                    continue;
                if (restoreRecovery(slot))
                    return true;
            }
            return false;
        },
        false);
}

bool TForm1::restoreRecovery(const RecoverySlot& slot) {
    auto fresh = std::make_unique<Archive>();
    std::memcpy(fresh->SoilNames, archive().SoilNames, NameTableSize);
    std::memcpy(fresh->ObjectNames, archive().ObjectNames, NameTableSize);
    QByteArray comments;
    if (!recovery_->read(slot, *fresh, comments)) {
        Dialogs::warning(Tr(u"Копию несохраненного проекта не удалось прочитать: ",
                            u"The copy of the unsaved project could not be read: ") +
                         QFileInfo(slot.base).fileName());
        return false;
    }
    // Undo goes back to what was open before, as after an open.
    recordUndo(UndoTextsOf::ProjectOpened);
    TimerWriteComment.stop();
    document_->replace(std::move(fresh), comments, slot.info.projectFile, true);
    DataTable1Fill(false);
    const int rows = int(archive().SeriesCount) + 1;
    const QRect wanted(QPoint(slot.info.left, slot.info.top),
                       QPoint(slot.info.right, slot.info.bottom));
    if (archive().SeriesCount != 0) {
        if (wanted.top() >= 2 && wanted.bottom() <= rows && wanted.isValid())
            StringGrid1->setSelectionGridRect(wanted);
        else
            StringGrid1->setCurrentGridRow(rows);
        StringGrid1Click();
    }
    NewApplicationTitle();
    // The restored project is this run's unsaved work now; the copy it came from goes only
    // once this run's own copy holds it.
    writeRecovery();
    if (recovery_->hasCopy())
        recovery_->discard(slot);
    PrintStatusBarGeneral(Tr(u"Несохраненный проект восстановлен", u"Unsaved project restored"));
    return true;
}
