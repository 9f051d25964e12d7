// The Library window's Add folder…: every project under a folder goes into the library in a
// thread of its own with its own connection, a progress bar and Cancel (the file in progress
// rolls back, the ones done stay); the status bar, or an error, says what was added.

#include "app/common/windowcontext.h"
#include "app/library/librarysettings.h"
#include "app/library/librarywindow.h"
#include "i18n/messages.h"
#include "platform/guarded.h"
#include "platform/userinterface.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>

namespace {

// The count stands after the noun, so one wording serves every number in both languages: 1 gives
// "files: 1", 5 gives "files: 5".
QString filesText(int n) {
    return Tr(u"файлов: %1", u"files: %1").arg(n);
}

} // namespace

// Prepares the widgets on the window's thread, then hands the work to a worker that reports back
// through queued calls. A non-null addThread_ marks a running add, so a second call does nothing
// until addDone has cleared it.
void TfrmLibrary::addFolder(const QString& folder) {
    guarded("frmLibrary::addFolder", [&] {
        if (addThread_ || !db_->isOpen())
            return;
        // The address and password are copied here so that the worker opens a connection from its
        // own values and leaves db_ to the window.
        const QString url = db_->url().text();
        const QString password = LibrarySettings::sessionPassword(url);
        // Each run gets a fresh flag, so an earlier cancel cannot stop it. Window and worker share
        // its ownership, so it lives as long as either still needs it.
        cancel_ = std::make_shared<std::atomic<bool>>(false);
        auto cancel = cancel_;
        QPointer<TfrmLibrary> self(this);
        // A range of 0 to 0 shows a busy bar until the first report brings a total.
        progressAdd->setRange(0, 0);
        progressAdd->setValue(0);
        progressAdd->show();
        btnCancelAdd->show();
        btnCancelAdd->setEnabled(true);
        btnAddFolder->setEnabled(false);
        btnSettings->setEnabled(false);
        context_.ui().status(Tr(u"Добавление в библиотеку: ", u"Adding to the library: ") +
                             QDir::toNativeSeparators(folder));
        addThread_ = QThread::create([self, cancel, url, password, folder] {
            Library::Database db;
            Library::FolderAddResult r;
            QString openError;
            // A failed opening travels in r.error, so addDone reports it the same way as a failed
            // add.
            if (Library::Error e = db.open(url, password)) {
                r.error = e;
            } else {
                r = db.addPaths({folder}, [self, cancel](int done, int total, const QString& file) {
                    // This callback runs in the worker, and widgets may be touched only from their
                    // own thread, hence the queued call.
                    QMetaObject::invokeMethod(
                        self.data(),
                        [self, done, total, file] {
                            if (!self)
                                return;
                            // With a total of 0 the range would be 0 to 0, the busy bar again; the
                            // lower bound of 1 prevents that.
                            self->progressAdd->setRange(0, std::max(1, total));
                            self->progressAdd->setValue(done);
                            self->progressAdd->setFormat(
                                QStringLiteral("%1 / %2  ").arg(done).arg(total) +
                                QFileInfo(file).fileName());
                        },
                        Qt::QueuedConnection);
                    // False asks addPaths to stop, so a cancel takes effect at its next progress
                    // report.
                    return !cancel->load();
                });
            }
            // Queued behind the progress calls to the same window, so addDone runs after the last
            // of them and no late report changes the bar.
            QMetaObject::invokeMethod(
                self.data(),
                [self, r] {
                    if (self)
                        self->addDone(r, QString());
                },
                Qt::QueuedConnection);
        });
        addThread_->start();
    });
}

// Only raises the flag and returns at once; the thread and the widgets are cleaned up when addDone
// arrives.
void TfrmLibrary::cancelAdd() {
    if (!addThread_)
        return;
    cancel_->store(true);
    btnCancelAdd->setEnabled(false);
}

void TfrmLibrary::addDone(const Library::FolderAddResult& r, const QString&) {
    if (addThread_) {
        // The queued result can arrive before the thread has quite finished, and deleting a
        // running QThread aborts the program.
        addThread_->wait();
        delete addThread_;
        addThread_ = nullptr;
    }
    progressAdd->hide();
    btnCancelAdd->hide();
    btnAddFolder->setEnabled(db_->isOpen());
    btnSettings->setEnabled(true);
    const int lang = LanguageFlag;
    // The total counts new and already known series: 3 added and 2 known read "5 series (3 new)".
    QString text = Tr(u"В библиотеку добавлено: %1, серий %2 (новых %3)",
                      u"Added to the library: %1, %2 series (%3 new)")
                       .arg(filesText(r.filesAdded))
                       .arg(r.seriesAdded + r.seriesKnown)
                       .arg(r.seriesAdded);
    if (!r.failed.empty()) {
        QStringList names;
        for (const Library::AddResult& f : r.failed)
            names << QFileInfo(f.projectPath).fileName() + QStringLiteral(" (") +
                         f.error.text(lang) + u')';
        text += Tr(u"; не добавлены: ", u"; not added: ") + names.join(QStringLiteral(", "));
    }
    // A cancel also arrives as an error, but it goes to the status bar and leaves the problem line
    // empty; other errors appear in both places.
    if (r.error.kind == Library::ErrorKind::Cancelled)
        text += Tr(u"; прервано, последний файл не добавлен",
                   u"; cancelled, the file in progress was not added");
    else if (r.error)
        text += QStringLiteral("; ") + r.error.text(lang);
    if (r.error && r.error.kind != Library::ErrorKind::Cancelled)
        context_.ui().error(text);
    else
        context_.ui().status(text);
    showProblem(r.error && r.error.kind != Library::ErrorKind::Cancelled ? text : QString());
    reload();
    emit addFinished();
}
