/*
 * Adds a project to the library without holding up the window: start() gathers all it needs in the
 * caller's thread, and a new QThread opens its own database and does the add. The result returns
 * as a queued call to the window's thread, which shows it and reloads an open library window. Each
 * thread stays in a mutex-guarded list from before its start until it has finished, and
 * waitForAll() empties that list.
 */
#include "app/library/libraryautoadd.h"

#include "app/common/windowcontext.h"
#include "app/library/librarysettings.h"
#include "app/library/librarywindow.h"
#include "i18n/messages.h"
#include "model/archive.h"
#include "platform/userinterface.h"

#include <QMetaObject>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <memory>

namespace LibraryAutoAdd {

namespace {

QMutex runningMutex;
QList<QThread*> running;

} // namespace

QString addedText(int series, int seriesNew) {
    return Tr(u"Добавлено в библиотеку серий: %1 (новых: %2)",
              u"Added to the library: %1 series (%2 new)")
        .arg(series)
        .arg(seriesNew);
}

QString failedText(const QString& reason) {
    return Tr(u"Не добавлено в библиотеку: ", u"Not added to the library: ") + reason;
}

bool start(WindowContext& context, const Archive& a, const QByteArray& commentFile,
           const QString& path) {
    const LibrarySettings::Settings settings = LibrarySettings::read(context.settings());
    if (!settings.autoAdd)
        return false;
    const Library::UrlParse parsed = Library::parseUrl(settings.url);
    // The session passwords have no lock, so they are looked up here and not in the thread. They
    // are kept under the parsed URL's text(), not under the text of the settings.
    const QString password =
        parsed.url ? LibrarySettings::sessionPassword(parsed.url->text()) : QString();
    // The thread works on its own copy, so the caller may change or free the project at once.
    auto copy = std::make_shared<Archive>(a);
    QPointer<QWidget> window = context.window();
    WindowContext* ctx = &context;
    const QString url = settings.url;
    QThread* thread = QThread::create([copy, commentFile, path, url, password, window, ctx] {
        Library::AddResult r;
        {
            Library::Database db;
            if (Library::Error e = db.open(url, password))
                r.error = e;
            else
                r = db.addArchive(*copy, commentFile, path);
        }
        // The answer goes to the window's thread; a window gone by then takes none.
        QMetaObject::invokeMethod(
            window.data(),
            [r, window, ctx] {
                if (!window)
                    return;
                const int language = LanguageFlag;
                if (r.error) {
                    QString reason = r.error.text(language);
                    if (LibrarySettings::wantsPassword(r.error))
                        reason += Tr(u" (пароль можно ввести в окне «Библиотека»)",
                                     u" (the password can be given in the Library window)");
                    ctx->ui().error(failedText(reason));
                    return;
                }
                // With 2 series added and 3 already known this says 5 series (2 new).
                ctx->ui().status(addedText(r.seriesAdded + r.seriesKnown, r.seriesAdded));
                if (TfrmLibrary* open = TfrmLibrary::instance())
                    open->reload();
            },
            Qt::QueuedConnection);
    });
    {
        QMutexLocker lock(&runningMutex);
        // Listed before start(), so that waitForAll() cannot miss a thread that already runs.
        running << thread;
    }
    // With the QThread object as context this runs in the thread that called start(), through its
    // event loop, not in the worker.
    QObject::connect(thread, &QThread::finished, thread, [thread] {
        {
            QMutexLocker lock(&runningMutex);
            running.removeOne(thread);
        }
        thread->deleteLater();
    });
    thread->start();
    return true;
}

// The list is read anew on each turn, so an add started meanwhile is waited for too. The lock is
// not held during wait(), which may take long.
void waitForAll() {
    for (;;) {
        QThread* thread = nullptr;
        {
            QMutexLocker lock(&runningMutex);
            if (running.isEmpty())
                return;
            thread = running.first();
        }
        thread->wait();
        // Its finished() has to reach this thread before it leaves the list.
        {
            QMutexLocker lock(&runningMutex);
            if (running.contains(thread)) {
                running.removeOne(thread);
                thread->deleteLater();
            }
        }
    }
}

} // namespace LibraryAutoAdd
