#include "app/common/dialogs.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QThread>

#include <deque>
#include <optional>

namespace Dialogs {
namespace {

struct QueuedFile {
    QString path;
    int filter = 0;
};

struct State {
    QString title;
    QPointer<QWidget> parent;
    QPointer<QWidget> lastParent;
    std::deque<Answer> answers;
    std::deque<QueuedFile> fileNames;
    QStringList shown;
    QList<FileDialogCall> fileCalls;
    bool nonInteractive = false;
};

State& state() {
    static State s;
    return s;
}

QMessageBox::StandardButton toStandard(Answer a) {
    switch (a) {
    case Answer::Ok:
        return QMessageBox::Ok;
    case Answer::Yes:
        return QMessageBox::Yes;
    case Answer::No:
        return QMessageBox::No;
    case Answer::Cancel:
        return QMessageBox::Cancel;
    case Answer::Abort:
        return QMessageBox::Abort;
    case Answer::Retry:
        return QMessageBox::Retry;
    case Answer::Ignore:
        return QMessageBox::Ignore;
    case Answer::Discard:
        return QMessageBox::Discard;
    case Answer::None:
        break;
    }
    return QMessageBox::NoButton;
}

// Where a labelled button stands among the others, as its standard button would.
QMessageBox::ButtonRole roleOf(Answer a) {
    switch (a) {
    case Answer::Ok:
    case Answer::Yes:
        return QMessageBox::YesRole;
    case Answer::No:
        return QMessageBox::NoRole;
    case Answer::Discard:
        return QMessageBox::DestructiveRole;
    case Answer::Cancel:
    case Answer::Abort:
        return QMessageBox::RejectRole;
    case Answer::Retry:
    case Answer::Ignore:
        return QMessageBox::ActionRole;
    case Answer::None:
        break;
    }
    return QMessageBox::ActionRole;
}

// What a box closed without a button (Escape, the title bar) means.
Answer escapeAnswer(const QList<Answer>& buttons) {
    for (Answer a : {Answer::Cancel, Answer::No, Answer::Abort, Answer::Ok})
        if (buttons.contains(a))
            return a;
    return buttons.isEmpty() ? Answer::Ok : buttons.back();
}

std::optional<QueuedFile> takeFileName() {
    State& s = state();
    if (!s.fileNames.empty()) {
        QueuedFile file = s.fileNames.front();
        s.fileNames.pop_front();
        return file;
    }
    if (s.nonInteractive)
        return QueuedFile{};
    return std::nullopt;
}

// "kml" of a Qt filter "KML (*.kml)"; empty for "All files (*)".
QString suffixOfFilter(const QString& qtFilterEntry) {
    const qsizetype star = qtFilterEntry.indexOf(QStringLiteral("*."));
    if (star < 0)
        return {};
    QString suffix = qtFilterEntry.mid(star + 2);
    const qsizetype end = suffix.indexOf(QRegularExpression(QStringLiteral("[ )]")));
    return end < 0 ? suffix : suffix.left(end);
}

// A file dialog on the heap: a window that goes while the dialog is open takes the dialog with
// it, and accepted() then says no.
class FileDialog {
public:
    FileDialog(QWidget* parent, const QString& title, const QString& folder, const QString& filters)
        : dialog_(new QFileDialog(parent, title, folder, filters)) {}
    ~FileDialog() { delete dialog_.data(); }
    FileDialog(const FileDialog&) = delete;
    FileDialog& operator=(const FileDialog&) = delete;
    QFileDialog* get() const { return dialog_; }
    QFileDialog* operator->() const { return dialog_; }
    // Runs the dialog: true when a file was chosen and the dialog is still there to say which.
    bool accepted() const {
        return dialog_->exec() == QDialog::Accepted && dialog_ &&
               !dialog_->selectedFiles().isEmpty();
    }

private:
    QPointer<QFileDialog> dialog_;
};

// The window a box or file dialog stands over: the active window when it is one of ours that a
// box can stand over (not a menu or a tip), the main window otherwise. Once the box has been
// shown and closed, the window that asked has the keyboard back: a window manager would hand it
// to whatever window it likes, and the asking window would fall behind that.
class Asker {
public:
    Asker() {
        State& s = state();
        QWidget* active = QApplication::activeWindow();
        const Qt::WindowType type = active ? active->windowType() : Qt::Widget;
        active_ = active && active->isVisible() &&
                  (type == Qt::Window || type == Qt::Dialog || type == Qt::Tool);
        window_ = active_ ? active : s.parent.data();
        s.lastParent = window_;
    }
    ~Asker() {
        if (answered_ && active_ && window_ && window_->isVisible())
            window_->activateWindow();
    }
    Asker(const Asker&) = delete;
    Asker& operator=(const Asker&) = delete;
    QWidget* window() const { return window_; }
    // The box or dialog was shown and has closed.
    void answered() { answered_ = true; }

private:
    QPointer<QWidget> window_;
    bool active_ = false;
    bool answered_ = false;
};

} // namespace

void setApplicationTitle(const QString& title) {
    state().title = title;
}

QString applicationTitle() {
    return state().title;
}

void setParentWindow(QWidget* parent) {
    state().parent = parent;
}

Answer message(QMessageBox::Icon icon, const QString& text, const QList<Answer>& buttons,
               Answer defaultButton, const QMap<Answer, QString>& labels) {
    State& s = state();
    s.shown << text;
    Asker asker;
    if (!s.answers.empty()) {
        const Answer a = s.answers.front();
        s.answers.pop_front();
        return a;
    }
    if (s.nonInteractive)
        return escapeAnswer(buttons);

    // On the heap: a window that goes while the box is open takes its box with it.
    const QPointer<QMessageBox> box =
        new QMessageBox(icon, s.title, text, QMessageBox::NoButton, asker.window());
    // A labelled button is a button of its own: a platform theme gives standard buttons their
    // standard caption back when the box is shown.
    QMap<QAbstractButton*, Answer> answerOf;
    QMap<Answer, QPushButton*> buttonOf;
    for (Answer a : buttons) {
        QPushButton* button = labels.contains(a) ? box->addButton(labels.value(a), roleOf(a))
                                                 : box->addButton(toStandard(a));
        if (!button)
            continue;
        answerOf.insert(button, a);
        buttonOf.insert(a, button);
    }
    if (QPushButton* b = buttonOf.value(defaultButton))
        box->setDefaultButton(b);
    if (QPushButton* b = buttonOf.value(escapeAnswer(buttons)))
        box->setEscapeButton(b);
    box->setWindowModality(Qt::ApplicationModal);
    box->exec();
    asker.answered();
    if (!box)
        return escapeAnswer(buttons);
    const Answer answer = answerOf.value(box->clickedButton(), escapeAnswer(buttons));
    delete box;
    return answer;
}

void warning(const QString& text) {
    message(QMessageBox::Warning, text, {Answer::Ok}, Answer::Ok);
}

void information(const QString& text) {
    message(QMessageBox::Information, text, {Answer::Ok}, Answer::Ok);
}

bool askYesNo(const QString& text, bool defaultYes) {
    return message(QMessageBox::Question, text, {Answer::Yes, Answer::No},
                   defaultYes ? Answer::Yes : Answer::No) == Answer::Yes;
}

QString qtFilter(const QString& pipeFilter) {
    const QStringList parts = pipeFilter.split(u'|');
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        // "*.*" means every file on Windows; here it would miss names without a dot.
        QString patterns = QString(parts[i + 1]).replace(u';', u' ');
        patterns.replace(QStringLiteral("*.*"), QStringLiteral("*"));
        // Qt takes the patterns from the parentheses of the description.
        QString description = parts[i];
        const qsizetype open = description.lastIndexOf(u'(');
        if (open >= 0)
            description = description.left(open).trimmed();
        filters << description + QStringLiteral(" (") + patterns + u')';
    }
    return filters.join(QStringLiteral(";;"));
}

QString openFileName(const QString& title, const QString& folder, const QString& proposedName,
                     const QString& pipeFilter) {
    state().fileCalls << FileDialogCall{title, folder, proposedName, pipeFilter};
    Asker asker;
    if (const auto queued = takeFileName())
        return queued->path;
    const FileDialog dialog(asker.window(), title, folder, qtFilter(pipeFilter));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    if (!proposedName.isEmpty())
        dialog->selectFile(proposedName);
    const bool accepted = dialog.accepted();
    asker.answered();
    if (!accepted)
        return {};
    return dialog->selectedFiles().constFirst();
}

QString saveFileName(const QString& title, const QString& folder, const QString& proposedName,
                     const QString& pipeFilter, const QString& defaultSuffix) {
    return saveFileName(title, folder, proposedName, pipeFilter, defaultSuffix, nullptr);
}

QString saveFileName(const QString& title, const QString& folder, const QString& proposedName,
                     const QString& pipeFilter, const QString& defaultSuffix, int* chosenFilter) {
    state().fileCalls << FileDialogCall{title, folder, proposedName, pipeFilter};
    Asker asker;
    if (const auto queued = takeFileName()) {
        if (chosenFilter)
            *chosenFilter = queued->filter;
        return queued->path;
    }
    const QString filters = qtFilter(pipeFilter);
    const FileDialog dialog(asker.window(), title, folder, filters);
    QFileDialog* d = dialog.get();
    d->setAcceptMode(QFileDialog::AcceptSave);
    d->setFileMode(QFileDialog::AnyFile);
    d->setDefaultSuffix(defaultSuffix);
    if (chosenFilter)
        QObject::connect(d, &QFileDialog::filterSelected, d, [d](const QString& filter) {
            const QString suffix = suffixOfFilter(filter);
            if (!suffix.isEmpty())
                d->setDefaultSuffix(suffix);
        });
    if (!proposedName.isEmpty())
        d->selectFile(proposedName);
    const bool accepted = dialog.accepted();
    asker.answered();
    if (!accepted)
        return {};
    if (chosenFilter)
        *chosenFilter = std::max<int>(
            0, int(filters.split(QStringLiteral(";;")).indexOf(d->selectedNameFilter())));
    return d->selectedFiles().constFirst();
}

void queueAnswer(Answer a) {
    state().answers.push_back(a);
}

void queueFileName(const QString& path, int filter) {
    state().fileNames.push_back(QueuedFile{path, filter});
}

QStringList shownTexts() {
    return state().shown;
}

QList<FileDialogCall> fileDialogCalls() {
    return state().fileCalls;
}

QWidget* lastParent() {
    return state().lastParent;
}

void clearLog() {
    state().shown.clear();
    state().fileCalls.clear();
}

bool answersPending() {
    return !state().answers.empty() || !state().fileNames.empty();
}

void setNonInteractive(bool on) {
    state().nonInteractive = on;
}

bool isNonInteractive() {
    return state().nonInteractive;
}

} // namespace Dialogs

namespace {
// Exceptions escaping an operation are shown in a box captioned with the application title;
// one reported on another thread (the instrument's worker) is shown by the interface thread.
const bool exceptionReporterInstalled = [] {
    setExceptionReporter([](const QString& text) {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app || QThread::currentThread() == app->thread()) {
            Dialogs::warning(text);
            return;
        }
        QMetaObject::invokeMethod(
            app, [text] { Dialogs::warning(text); }, Qt::QueuedConnection);
    });
    return true;
}();
} // namespace
