#pragma once
// Every message box and file dialog of the program goes through here, captioned with the
// application title. Tests queue the answers in advance ("the next question gets Yes", "the
// next save dialog returns this path"), so no test ever blocks on a modal window.

#include <QMap>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include "platform/guarded.h"

#include <type_traits>

class QWidget;

namespace Dialogs {

enum class Answer { None, Ok, Yes, No, Cancel, Abort, Retry, Ignore, Discard };

// The caption of every box; the main window keeps it equal to its own title.
void setApplicationTitle(const QString& title);
QString applicationTitle();
// Parent of the boxes and dialogs when none of our windows is active (the main window once it
// exists). A box or dialog asked while one of our windows is active is parented to that window,
// so it opens over the window that asked, and that window has the keyboard back (and stays in
// front) when it closes.
void setParentWindow(QWidget* parent);

// A box with the given buttons; returns the button pressed (Cancel or the last button when
// the box is closed otherwise). `labels` names buttons whose standard caption would not say
// what they do ("Restore" for Yes).
Answer message(QMessageBox::Icon icon, const QString& text, const QList<Answer>& buttons,
               Answer defaultButton, const QMap<Answer, QString>& labels = {});

void warning(const QString& text);
void information(const QString& text);
// Yes/No question; true for Yes.
bool askYesNo(const QString& text, bool defaultYes);

// A file filter in the form "Description (*.a)|*.a|All Files (*.*)|*.*" becomes Qt's form.
QString qtFilter(const QString& pipeFilter);

// Open dialog: returns the chosen path or an empty text for Cancel.
QString openFileName(const QString& title, const QString& folder, const QString& proposedName,
                     const QString& pipeFilter);
// Save dialog with the platform's overwrite prompt and a default suffix (without the dot).
QString saveFileName(const QString& title, const QString& folder, const QString& proposedName,
                     const QString& pipeFilter, const QString& defaultSuffix);
// The same, also telling which filter was chosen (0-based, in the order of pipeFilter); the
// default suffix follows the chosen filter's first pattern ("*.kml" → "kml").
QString saveFileName(const QString& title, const QString& folder, const QString& proposedName,
                     const QString& pipeFilter, const QString& defaultSuffix, int* chosenFilter);

// --- answering in advance (tests) ---
// While a queued answer exists, the next box takes it instead of showing itself.
void queueAnswer(Answer a);
// The next file dialog returns this path (an empty text answers Cancel), chosen with filter
// `filter` (0-based) of its list.
void queueFileName(const QString& path, int filter = 0);
// Texts of every box shown (or answered in advance) since the last clear.
QStringList shownTexts();
// Titles, folders and proposed names the file dialogs were opened with.
struct FileDialogCall {
    QString title, folder, proposedName, filter;
};
QList<FileDialogCall> fileDialogCalls();
// The window the last box or file dialog was parented to (or, answered in advance, would have
// been); null when it has gone since.
QWidget* lastParent();
void clearLog();
// True while answers are queued but not yet used.
bool answersPending();
// When set, a box with nothing queued fails the test instead of blocking (Cancel is taken).
void setNonInteractive(bool on);
bool isNonInteractive();

} // namespace Dialogs
