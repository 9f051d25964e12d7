// The File menu's recent projects: the last eight projects opened or saved, newest first, kept
// in the settings file's section "RecentProjects" (File1 … File8).

#include "app/mainwindow/formmain.h"

#include "app/common/dialogs.h"
#include "i18n/messages.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

namespace {
const QString Section = QStringLiteral("RecentProjects");
QString key(int n) {
    return QStringLiteral("File%1").arg(n);
}
} // namespace

QStringList TForm1::recentProjects() const {
    QStringList files;
    for (int n = 1; n <= MaxRecentProjects; ++n) {
        const QString file = Settings.readString(Section, key(n), QString());
        if (!file.isEmpty() && !files.contains(file))
            files << file;
    }
    return files;
}

void TForm1::storeRecentProjects(const QStringList& files) {
    IniFile::UpdateBatch batch(Settings);
    Settings.eraseSection(Section);
    for (int n = 1; n <= std::min(int(files.size()), MaxRecentProjects); ++n)
        Settings.writeString(Section, key(n), files[n - 1]);
}

void TForm1::rememberRecentProject(const QString& path) {
    guarded("Form1::rememberRecentProject", [&] {
        if (path.isEmpty())
            return;
        const QString file = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
        QStringList files = recentProjects();
        files.removeAll(file);
        files.prepend(file);
        storeRecentProjects(files);
        fillRecentMenu();
    });
}

void TForm1::fillRecentMenu() {
    guarded("Form1::fillRecentMenu", [&] {
        itmRecent->setTitle(Tr(u"Последние проекты", u"Recent projects"));
        itmRecent->clear();
        const QStringList files = recentProjects();
        for (int i = 0; i < files.size(); ++i) {
            // "&1 site.vrk12 — /home/…/folder": the number is the menu's Alt key.
            QString name = QFileInfo(files[i]).fileName();
            name.replace(u'&', QStringLiteral("&&"));
            QString folder = QDir::toNativeSeparators(QFileInfo(files[i]).absolutePath());
            folder.replace(u'&', QStringLiteral("&&"));
            QAction* item =
                itmRecent->addAction(QStringLiteral("&%1 %2 — %3").arg(i + 1).arg(name, folder));
            item->setData(files[i]);
            item->setStatusTip(files[i]);
            const QString file = files[i];
            connect(item, &QAction::triggered, this, [this, file] { openRecentProject(file); });
        }
        // While the project is locked the lock decides; it asks again when it ends.
        if (!projectLocked())
            itmRecent->menuAction()->setEnabled(!files.isEmpty());
    });
}

void TForm1::openRecentProject(const QString& path) {
    guarded("Form1::openRecentProject", [&] {
        if (projectLocked())
            return;
        if (!QFileInfo(path).isFile()) {
            QStringList files = recentProjects();
            files.removeAll(path);
            storeRecentProjects(files);
            fillRecentMenu();
            PrintStatusBarGeneral(Tr(u"Файл не найден и убран из списка последних проектов: ",
                                     u"File not found, removed from the recent projects: ") +
                                  path);
            return;
        }
        if (modified() && !SaveRequest())
            return;
        // As Open does with the chosen file; one that cannot be read is explained there, one
        // that cannot even be opened here.
        if (!openChosenFile(path))
            Dialogs::warning(Msg(MsgId::FileUnreadable) + QStringLiteral(": ") +
                             QFileInfo(path).fileName());
    });
}
