/*
 * Passes the status, history, error and progress calls on to the main form and warnings to
 * Dialogs, keeping no state beyond the form pointer.
 */
#include "mainwindowui.h"

#include "dialogs.h"
#include "formmain.h"

#include <QProgressBar>

void MainWindowUi::status(const QString& text) {
    form_->PrintStatusBarGeneral(text);
}

void MainWindowUi::history(const QString& text) {
    form_->PrintStatusHistory(text);
}

void MainWindowUi::error(const QString& text) {
    form_->PrintErrorToStatusBar(text);
}

// The maximum is set first: QProgressBar ignores a value outside its range.
void MainWindowUi::progress(int position, int maximum, bool visible) {
    form_->ProgressBar1->setMaximum(maximum);
    form_->ProgressBar1->setValue(position);
    form_->ProgressBar1->setVisible(visible);
}

void MainWindowUi::warning(const QString& text) {
    Dialogs::warning(text);
}

bool MainWindowUi::question(const QString& text, bool defaultYes) {
    return Dialogs::askYesNo(text, defaultYes);
}
