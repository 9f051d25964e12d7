/*
 * Keeps the dialog folder of the editors in one settings entry and asks the questions that come
 * before closing or writing. startFolder reads the entry that rememberFolder writes. closeQuestion
 * returns false to keep the editor open, and shows the closing text only once nothing stands in
 * the way.
 */
#include "app/editors/editorfiles.h"

#include "app/common/dialogs.h"
#include "app/common/windowcontext.h"
#include "platform/inifile.h"
#include "platform/userinterface.h"
#include "usb/events.h"

#include <QFileInfo>

namespace {
const QString Config = QStringLiteral("Config");
const QString LastReadPath = QStringLiteral("LastReadPath");
} // namespace

namespace EditorFiles {

QString startFolder(WindowContext& context) {
    QString folder = context.settings().readString(Config, LastReadPath);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = context.documentsFolder();
    if (!folder.isEmpty() && !folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

void rememberFolder(WindowContext& context, const QString& path) {
    // The file name is dropped: "/a/b.x" is stored as "/a/".
    context.settings().writeString(Config, LastReadPath, QFileInfo(path).absolutePath() + u'/');
}

bool closeQuestion(WindowContext& context, bool changed, const QString& question,
                   const QString& closedText, const std::function<bool()>& writeToDevice) {
    // With no instrument connected there is nowhere to write, so even a changed table closes
    // without a question.
    if (changed && DeviceConnected.load()) {
        const auto answer =
            Dialogs::message(QMessageBox::Warning, question,
                             {Dialogs::Answer::Yes, Dialogs::Answer::No, Dialogs::Answer::Cancel},
                             Dialogs::Answer::No);
        if (answer == Dialogs::Answer::Cancel)
            return false;
        // No skips the write and falls through to the closing text.
        if (answer == Dialogs::Answer::Yes && !writeToDevice())
            return false;
    }
    context.ui().status(closedText);
    return true;
}

bool confirmWrite(const QString& text, bool warning) {
    // After a warning the safe answer is the one Enter gives.
    return Dialogs::message(warning ? QMessageBox::Warning : QMessageBox::Question, text,
                            {Dialogs::Answer::Yes, Dialogs::Answer::Cancel},
                            warning ? Dialogs::Answer::Cancel : Dialogs::Answer::Yes) ==
           Dialogs::Answer::Yes;
}

} // namespace EditorFiles
