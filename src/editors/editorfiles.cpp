/*
 * Round-trips one settings entry, so the folder of the file last passed in becomes the next
 * starting folder.
 */
#include "editorfiles.h"

#include "formmain.h"

#include <QFileInfo>

namespace {
const QString Config = QStringLiteral("Config");
const QString LastReadPath = QStringLiteral("LastReadPath");
} // namespace

namespace EditorFiles {

QString startFolder(TForm1* form) {
    QString folder = form->Settings.readString(Config, LastReadPath);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = form->DocumentsFolder;
    // An empty path stays empty: a slash added to it would name the root folder.
    if (!folder.isEmpty() && !folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

void rememberFolder(TForm1* form, const QString& path) {
    form->Settings.writeString(Config, LastReadPath, QFileInfo(path).absolutePath() + u'/');
}

} // namespace EditorFiles
