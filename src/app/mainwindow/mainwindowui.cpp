/*
 * Forwards the calls of two interfaces to the main form, so that callers need not know TForm1.
 * Most calls go straight through; progress and question hold the little logic there is.
 */
#include "app/mainwindow/mainwindowui.h"

#include "app/common/dialogs.h"
#include "app/mainwindow/formmain.h"

#include <QCoreApplication>
#include <QLabel>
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

void MainWindowUi::progress(int position, int maximum, bool visible) {
    QProgressBar* bar = form_->ProgressBar1;
    // Clears the panel's text once, as the bar comes up; later steps find the bar visible and
    // leave the text alone.
    if (visible && !bar->isVisible())
        form_->StatusPanel1Text->clear();
    // The maximum goes first because QProgressBar ignores a value outside its range.
    bar->setMaximum(maximum);
    bar->setValue(position);
    bar->setVisible(visible);
    // Lets the bar repaint while the caller is still working. Other pending events run here too,
    // so slots and user input may be handled before this call returns.
    QCoreApplication::processEvents();
}

void MainWindowUi::warning(const QString& text) {
    Dialogs::warning(text);
}

bool MainWindowUi::question(const QString& text, bool defaultYes, Look look) {
    if (look == Look::Question)
        return Dialogs::askYesNo(text, defaultYes);
    // Any answer other than Yes counts as no.
    return Dialogs::message(QMessageBox::Warning, text, {Dialogs::Answer::Yes, Dialogs::Answer::No},
                            defaultYes ? Dialogs::Answer::Yes : Dialogs::Answer::No) ==
           Dialogs::Answer::Yes;
}

QWidget* MainWindowContext::window() {
    return form_;
}

UserInterface& MainWindowContext::ui() {
    return form_->ui();
}

IniFile& MainWindowContext::settings() {
    return form_->Settings;
}

QString MainWindowContext::documentsFolder() const {
    return form_->DocumentsFolder;
}

ProjectDocument& MainWindowContext::document() {
    return form_->document();
}

ProjectLock& MainWindowContext::projectLock() {
    return form_->projectLock();
}

void MainWindowContext::beginCancellableRead() {
    form_->beginCancellableRead();
}

void MainWindowContext::endCancellableRead() {
    form_->endCancellableRead();
}

bool MainWindowContext::readCancelRequested() const {
    return form_->readCancelRequested_;
}

bool MainWindowContext::openProjectAt(const QString& path, int seriesIndex) {
    return form_->openProjectAt(path, seriesIndex);
}
