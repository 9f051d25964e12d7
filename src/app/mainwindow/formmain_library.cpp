// The measurement library from the main window: the Library window, a project opened from it
// at a series, and the add after every save and every download.

#include "app/library/libraryautoadd.h"
#include "app/library/librarywindow.h"
#include "app/mainwindow/formmain.h"
#include "app/mainwindow/resultgrids.h"
#include "model/projectdocument.h"
#include "platform/guarded.h"

#include <QFileInfo>

void TForm1::ALibraryExecute() {
    guarded("Form1::ALibraryExecute", [&] {
        // The window opens projects: not while an instrument action holds this one.
        if (projectLocked())
            return;
        if (TfrmLibrary* open = TfrmLibrary::instance()) {
            open->show();
            open->raise();
            open->activateWindow();
            return;
        }
        auto* window = new TfrmLibrary(context());
        window->show();
        window->activateWindow();
    });
}

bool TForm1::openProjectAt(const QString& path, int seriesIndex) {
    return guarded(
        "Form1::openProjectAt",
        [&] {
            if (projectLocked())
                return false;
            // As a recent project opens: the save question first, Cancel keeps everything.
            openRecentProject(path);
            if (modified() || QFileInfo(document_->fileName()) != QFileInfo(path))
                return false;
            if (seriesIndex >= 0 && uint32_t(seriesIndex) < archive().SeriesCount)
                StringGrid1->setCurrentGridRow(seriesIndex + 2);
            return true;
        },
        false);
}

void TForm1::addToLibrary(const QString& path) {
    guarded("Form1::addToLibrary",
            [&] { LibraryAutoAdd::start(context(), archive(), document_->commentBytes(), path); });
}
