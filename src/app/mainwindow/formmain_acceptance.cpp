// Acceptance: the requirements dialog and its undo step, the verdict marks of table 1 and the
// lot statistics window.

#include "app/mainwindow/formmain.h"

#include "app/acceptance/lotstatistics.h"
#include "app/acceptance/requirementsdialog.h"
#include "app/acceptance/verdictmark.h"
#include "app/common/dialogs.h"
#include "app/mainwindow/resultgrids.h"
#include "app/mainwindow/undotexts.h"
#include "i18n/messages.h"

#include <QAction>

// Ties the project's acceptance requirements to the window. The dialog reports a choice by signal,
// and applyRequirements stores it in the document after recording an undo step. updateVerdictMarks
// evaluates the archive against the stored requirements and gives table 1 a mark and a hint for
// each series. The two commands and applyRequirements return early while the project is locked;
// updateVerdictMarks does not look at the lock.
void TForm1::AAcceptanceExecute() {
    guarded("Form1::AAcceptanceExecute", [&] {
        if (projectLocked() || archive().RecordCount == 0)
            return;
        if (RequirementsDialog* open = RequirementsDialog::instance()) {
            open->raise();
            open->activateWindow();
            return;
        }
        auto* dialog = new RequirementsDialog(context());
        connect(dialog, &RequirementsDialog::requirementsChosen, this,
                [this](const AcceptanceRequirements& r) { applyRequirements(r); });
        // open() returns without waiting for an answer, so the choice arrives through the signal
        // after this method has ended.
        dialog->open();
        dialog->activateWindow();
    });
}

bool TForm1::applyRequirements(const AcceptanceRequirements& requirements) {
    return guarded(
        "Form1::applyRequirements",
        [&] {
            // Tested again here because the project may have been locked or emptied since the
            // dialog was opened.
            if (projectLocked() || archive().RecordCount == 0)
                return false;
            // Confirming unchanged requirements must not leave an undo step that changes nothing.
            if (requirements == document_->requirements())
                return false;
            // The step holds the state before the change, so it has to be recorded before
            // setRequirements.
            recordUndo(UndoTextsOf::RequirementsChanged);
            if (!document_->setRequirements(requirements)) {
                Dialogs::warning(Tr(u"Требования приёмки не удалось записать.",
                                    u"The acceptance requirements could not be written."));
                return false;
            }
            const QString limits = requirementsText(requirements, LanguageFlag);
            PrintStatusBarGeneral(Tr(u"Требования приёмки: ", u"Acceptance requirements: ") +
                                  (limits.isEmpty() ? Tr(u"не заданы", u"none set") : limits));
            return true;
        },
        false);
}

void TForm1::ALotStatisticsExecute() {
    guarded("Form1::ALotStatisticsExecute", [&] {
        // Only the lock is tested here; updateProjectCommands disables the command while the
        // archive has no records.
        if (projectLocked())
            return;
        if (TfrmLotStatistics* open = TfrmLotStatistics::instance()) {
            open->show();
            open->raise();
            open->activateWindow();
            return;
        }
        auto* window = new TfrmLotStatistics(context());
        window->show();
        // The keyboard goes to the window just opened, so that Escape and Ctrl+C work there.
        window->activateWindow();
    });
}

void TForm1::updateVerdictMarks() {
    guarded("Form1::updateVerdictMarks", [&] {
        auto* model = StringGrid1->tableModel();
        const Archive& a = archive();
        const AcceptanceRequirements r =
            a.SeriesCount != 0 ? document_->requirements() : AcceptanceRequirements();
        // Rows that are not the archive's series (an empty table) carry no marks.
        if (!r.any() || uint32_t(model->dataRowCount()) != a.SeriesCount) {
            // Empty lists clear the marks of an earlier evaluation, for example after the last
            // requirement was removed.
            model->setVerdictMarks({}, {});
            return;
        }
        const int language = LanguageFlag;
        const AcceptanceResult result = evaluateAcceptance(a, r, language);
        std::vector<VerdictMark> marks;
        std::vector<QString> hints;
        marks.reserve(result.series.size());
        hints.reserve(result.series.size());
        // Both lists grow together, so mark i and hint i belong to the same series.
        for (const SeriesAcceptance& s : result.series) {
            marks.push_back(markOf(s.verdict));
            const QString reason = seriesVerdictReason(s, r, language);
            // A verdict V with reason R reads "V: R"; without a reason it is V alone, with no
            // trailing colon.
            hints.push_back(verdictText(s.verdict, language) +
                            (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason));
        }
        model->setVerdictMarks(std::move(marks), std::move(hints));
    });
}
