// Project files: open, save, save as, close, the save question, and the comment box.

#include "formmain.h"

#include "comments.h"
#include "dialogs.h"
#include "messages.h"
#include "projectfile.h"
#include "resultgrids.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSaveFile>

namespace {

// Section and key of the last folder used: AOpenExecute and ASaveAsExecute lead to its being
// written, dialogStart reads it back.
const QString Config = QStringLiteral("Config");
const QString LastReadPath = QStringLiteral("LastReadPath");

// Label and mask alternate between bars, so "label|*.vrk12|label|*.vrk" makes two choices.
QString openFilter() {
    return Tr(u"Файлы проектов (*.vrk12)|*.vrk12|Проекты со смартфона (*.vrk)|*.vrk|Все файлы "
              u"(*.*)|*.*",
              u"Projects Files (*.vrk12)|*.vrk12|Projects from a smartphone (*.vrk)|*.vrk|All "
              u"Files (*.*)|*.*");
}

// Smartphone projects are missing here because they are only read; saving goes to .vrk12.
QString saveFilter() {
    return Tr(u"Файлы проектов (*.vrk12)|*.vrk12|Все файлы (*.*)|*.*",
              u"Projects Files (*.vrk12)|*.vrk12|All Files (*.*)|*.*");
}

// The trailing slash lets a file name be appended directly: "/data/a.vrk12" gives "/data/".
QString folderOf(const QString& path) {
    return QFileInfo(path).absolutePath() + u'/';
}

// "Серий: 12, сбросов: 57)" — the tail of the open and save reports.
QString countsText(const Archive& a) {
    // The closing parenthesis matches the one the callers put in front of this text.
    return Msg(103) + QString::number(a.SeriesCount) + QStringLiteral(", ") + Msg(104) +
           QString::number(a.RecordCount) + u')';
}

enum class SaveOutcome { Saved, CreateFailed, WriteFailed };

} // namespace

// A remembered folder may have been deleted or unplugged since, so anything that is not a
// directory now gives way to DocumentsFolder. A folder that passes comes back with a slash at its
// end.
QString TForm1::documentsOrFallback(const QString& folder) const {
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return DocumentsFolder;
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

QPair<QString, QString> TForm1::dialogStart(const QString& newName) const {
    // The open project's folder and name; else the last folder used with a new name.
    if (!ProjectFileName.isEmpty())
        return {documentsOrFallback(folderOf(ProjectFileName)),
                QFileInfo(ProjectFileName).fileName()};
    return {documentsOrFallback(Settings.readString(Config, LastReadPath, DocumentsFolder)),
            newName};
}

// Loads the comment file afresh on each call, so a caller sees what was last written to disk. With
// no comment file name the store comes back empty.
IniFile TForm1::commentStore() const {
    IniFile ini(CommentEngine.CommentFileName, IniFile::Encoding::Utf16LE);
    if (!CommentEngine.CommentFileName.isEmpty())
        ini.load();
    return ini;
}

void TForm1::AOpenExecute(bool fromUser) {
    guarded("Form1::AOpenExecute", [&] {
        if (projectLocked())
            return;
        if (!fromUser) {
            // A command line file that cannot be opened falls through to the dialog below.
            if (openChosenFile(commandLineFile))
                return;
        } else if (Modified && !SaveRequest()) {
            return;
        }
        // The dialog comes back for as long as the chosen file cannot be opened at all.
        for (;;) {
            const auto [folder, proposed] = dialogStart(QString());
            const QString path = Dialogs::openFileName(Msg(84), folder, proposed, openFilter());
            if (path.isEmpty() || openChosenFile(path))
                return;
        }
    });
}

// True means the file has been dealt with, not that it was loaded: a damaged project is reported
// here and also gives true, so the dialog does not return. False makes AOpenExecute ask for
// another file.
bool TForm1::openChosenFile(const QString& path) {
    // An import serves the window's messages while it works; nothing else may touch the
    // project meanwhile.
    ProjectLock lock(this);
    // An unsaved comment edit belongs to the project being replaced.
    TimerWriteComment.stop();
    Archive& a = archive();
    // The old project is given up before the new file is tried, so it is gone even when opening
    // fails. Clearing Modified with it avoids a save question about data that no longer exists.
    a.zeroRecordsAndCounts();
    Modified = false;
    ProjectFileName = path;
    NewApplicationTitle();
    // Stored before the file is opened, so the folder is remembered even if opening fails.
    Settings.writeString(Config, LastReadPath, folderOf(path));

    // A smartphone project (exactly ".vrk") is converted first; the file written is then
    // opened like any project, and the status names the ".vrk" file.
    const QString shownName = QFileInfo(path).fileName();
    QString projectPath = path;
    // "a.vrk12" does not end in ".vrk", so ordinary projects skip the conversion.
    if (path.endsWith(QStringLiteral(".vrk"))) {
        TProjectConverter converter(a, *this);
        projectPath = converter.Convert(path);
        if (projectPath.isEmpty() || !QFileInfo::exists(projectPath)) {
            // The converter explains its own failures, all but a document it cannot follow.
            if (converter.lastParserResult() != ConvResult::Ok) {
                const QString text = Tr(u"Файл проекта смартфона не удалось прочитать: ",
                                        u"The smartphone project could not be read: ") +
                                     shownName;
                PrintStatusBarGeneral(text);
                Dialogs::warning(text);
            }
            return false;
        }
        ProjectFileName = projectPath;
        NewApplicationTitle();
        // The converter was given this same archive, so it is emptied again before the converted
        // file is read into it.
        a.zeroRecordsAndCounts();
    }

    QFile probe(projectPath);
    if (!probe.open(QIODevice::ReadOnly))
        return false;
    // Closed before readProjectFile opens the same path itself.
    probe.close();

    const ProjectReadResult r = readProjectFile(projectPath, a);
    if (r.error == ProjectReadError::CannotOpen)
        return false;
    if (!r.ok()) {
        // The archive is empty now; the tables must not go on showing the old project.
        DataClear(true);
        CommentEngine.CommentFileName.clear();
        Dialogs::warning(Msg(86) + QStringLiteral(": ") + shownName);
        return true;
    }

    DataTable1Fill();
    // The comments arrive as one block of bytes and go into a working file, which commentStore
    // reads and writeArchive later packs into the project again. The file must be in place before
    // StringGrid1Click looks for a comment.
    if (!r.comments.isEmpty()) {
        if (CommentEngine.CommentFileName.isEmpty()) {
            if (!CreateTempDir())
                return true;
            CommentEngine.CommentFileName = TempFolder + QString::fromUtf16(CommentFileBaseName);
        }
        QSaveFile out(CommentEngine.CommentFileName);
        // A short write counts as failure. QSaveFile puts the new file in place only on commit, so
        // a half-written one never appears under the name.
        if (out.open(QIODevice::WriteOnly) && out.write(r.comments) == r.comments.size())
            out.commit();
        else
            out.cancelWriting();
        StringGrid1Click(); // shows the comment of the current series
    } else {
        // Without this a project that has no comments would show, and later save, those of the
        // project opened before it.
        if (!CommentEngine.CommentFileName.isEmpty())
            QFile::remove(CommentEngine.CommentFileName);
        CommentEngine.CommentFileName.clear();
    }
    PrintStatusBarGeneral(Msg(92) + shownName + QStringLiteral("\"(") + countsText(a));
    LampOn(QColor()); // the button face
    return true;
}

namespace {
// Packs the archive and the bytes of the comment file into one project file. Text still waiting in
// the comment box is not in that file yet, so the save commands run TimerWriteCommentTimer first.
SaveOutcome writeArchive(const Archive& a, const QString& path, const QString& commentFile,
                         int* commentSize) {
    QByteArray comments;
    if (!commentFile.isEmpty()) {
        QFile f(commentFile);
        if (f.open(QIODevice::ReadOnly))
            comments = f.readAll();
    }
    *commentSize = int(comments.size());
    bool createFailed = false;
    if (writeProjectFile(path, a, comments, nullptr, &createFailed))
        return SaveOutcome::Saved;
    return createFailed ? SaveOutcome::CreateFailed : SaveOutcome::WriteFailed;
}
} // namespace

// Saves without any dialog for a new place and leaves ProjectFileName as it is, so the open
// project keeps its own name.
bool TForm1::SaveArchiveFile(const QString& fileName) {
    return guarded(
        "Form1::SaveArchiveFile",
        [&] {
            return finishSave(writeArchive(archive(), fileName, CommentEngine.CommentFileName,
                                           &CommentEngine.CommentSize) == SaveOutcome::Saved,
                              fileName);
        },
        false);
}

// Modified is cleared only on success; SaveRequest relies on this to tell whether the save went
// through.
bool TForm1::finishSave(bool saved, const QString& fileName) {
    if (!saved) {
        Dialogs::warning(Msg(82) + QStringLiteral(": ") + fileName);
        return false;
    }
    Modified = false;
    NewApplicationTitle();
    PrintStatusBarGeneral(Msg(93) + fileName + QStringLiteral("\" (") + countsText(archive()));
    return true;
}

void TForm1::ASaveExecute() {
    guarded("Form1::ASaveExecute", [&] {
        if (archive().RecordCount == 0) {
            Dialogs::information(Msg(98));
            return;
        }
        // Writes a pending comment edit now; otherwise up to 30 seconds of waiting text would be
        // missing from the saved file.
        if (TimerWriteComment.isActive())
            TimerWriteCommentTimer();
        // A project just read from the instrument has no name yet and takes this way.
        if (ProjectFileName.isEmpty()) {
            ASaveAsExecute();
            return;
        }
        // A file that cannot even be created (a vanished folder, a read-only medium) is
        // offered a new place; a failure while writing is reported and leaves the old file.
        const SaveOutcome outcome = writeArchive(
            archive(), ProjectFileName, CommentEngine.CommentFileName, &CommentEngine.CommentSize);
        if (outcome == SaveOutcome::CreateFailed)
            ASaveAsExecute();
        else
            finishSave(outcome == SaveOutcome::Saved, ProjectFileName);
    });
}

void TForm1::ASaveAsExecute() {
    guarded("Form1::ASaveAsExecute", [&] {
        if (archive().RecordCount == 0) {
            Dialogs::information(Msg(98));
            return;
        }
        // When ASaveExecute leads here the timer has already been stopped, so the comment is not
        // written twice.
        if (TimerWriteComment.isActive())
            TimerWriteCommentTimer();
        for (;;) {
            // The time-based name is used only when no project file is open: a save at 14:07
            // proposes a name ending in ".1407.vrk12".
            const auto [folder, proposed] =
                dialogStart(QDateTime::currentDateTime().toString(QStringLiteral("yyMMdd.hhmm")) +
                            QStringLiteral(".vrk12"));
            QString path = Dialogs::saveFileName(Msg(5), folder, proposed, saveFilter(),
                                                 QStringLiteral("vrk12"));
            if (path.isEmpty())
                return;
            // A name typed as "field" becomes "field.vrk12".
            if (!path.endsWith(QStringLiteral(".vrk12")))
                path += QStringLiteral(".vrk12");
            Settings.writeString(Config, LastReadPath, folderOf(path));

            const SaveOutcome outcome = writeArchive(archive(), path, CommentEngine.CommentFileName,
                                                     &CommentEngine.CommentSize);
            if (outcome == SaveOutcome::CreateFailed) {
                const auto answer = Dialogs::message(
                    QMessageBox::Warning, Msg(82),
                    {Dialogs::Answer::Abort, Dialogs::Answer::Retry, Dialogs::Answer::Ignore},
                    Dialogs::Answer::Retry);
                // Retry shows the file dialog again. Abort and Ignore both give up, leaving
                // ProjectFileName and Modified untouched, so a SaveRequest that led here returns
                // false.
                if (answer == Dialogs::Answer::Retry)
                    continue;
                return;
            }
            ProjectFileName = path;
            finishSave(outcome == SaveOutcome::Saved, path);
            return;
        }
    });
}

void TForm1::ACloseExecute() {
    guarded("Form1::ACloseExecute", [&] {
        // Asked first, while the data still exists to be saved.
        if (Modified && !SaveRequest())
            return;
        // A timer left running could put the old text into the comments of the next project.
        TimerWriteComment.stop();
        DataClear(true);
        archive().clearCounts();
        ProjectFileName.clear();
        CommentEngine.CommentFileName.clear();
        Modified = false;
        NewApplicationTitle();
    });
}

// True means the caller may discard the project. Answering No leaves Modified set, so the caller
// has to clear it, as ACloseExecute and openChosenFile do.
bool TForm1::SaveRequest() {
    return guarded(
        "Form1::SaveRequest",
        [&] {
            if (!Dialogs::askYesNo(Msg(155), true))
                return true; // the changes are to be dropped
            ASaveExecute();
            // Still modified: the write failed or the Save As dialog was cancelled.
            return !Modified;
        },
        false);
}

void TForm1::MemoCommentChange() {
    if (CommentEngine.MemoFilling || archive().RecordCount == 0)
        return;
    // Every keystroke restarts the wait, so the file is written once the typing stops.
    TimerWriteComment.start(30000);
    // Only the first change rebuilds the title, not every keystroke.
    if (!Modified) {
        Modified = true;
        NewApplicationTitle();
    }
}

void TForm1::TimerWriteCommentTimer() {
    guarded("Form1::TimerWriteCommentTimer", [&] {
        // Stopped first because the save commands also call this directly; the timer must not fire
        // again for the same text.
        TimerWriteComment.stop();
        if (archive().RecordCount == 0)
            return;
        if (CommentEngine.CommentFileName.isEmpty()) {
            if (!CreateTempDir())
                return;
            CommentEngine.CommentFileName = TempFolder + QString::fromUtf16(CommentFileBaseName);
        }
        IniFile store = commentStore();
        // The text is filed under CurrentSeries, so the box must still hold that series' comment
        // when this runs.
        putComment(archive(), store, CommentEngine.CurrentSeries, MemoComment->toPlainText());
    });
}

void TForm1::closeProject() {
    ACloseExecute();
}

// Any answer but Yes keeps the existing file.
bool TForm1::askOverwrite(const QString& text) {
    return Dialogs::message(QMessageBox::Warning, text, {Dialogs::Answer::Yes, Dialogs::Answer::No},
                            Dialogs::Answer::No) == Dialogs::Answer::Yes;
}

void TForm1::status(const QString& text) {
    PrintStatusBarGeneral(text);
}

void TForm1::message(const QString& text) {
    Dialogs::warning(text);
}

void TForm1::progress(int position, bool visible) {
    // The bar is shared with the download and the memory dump, which set other maximums. The range
    // comes before the value because QProgressBar ignores a value outside it: with a maximum of 12
    // left over, 57 would not show.
    ProgressBar1->setMaximum(100);
    ProgressBar1->setValue(position);
    ProgressBar1->setVisible(visible);
}

void TForm1::clearPanel1() {
    StatusPanel1Text->clear();
}

// User actions can run inside this call, which is why openChosenFile holds its ProjectLock during
// an import.
void TForm1::processEvents() {
    QCoreApplication::processEvents();
}

QString TForm1::temporaryFolder() {
    // An empty text tells the caller that the folder could not be created.
    return CreateTempDir() ? TempFolder : QString();
}

bool TForm1::saveArchive(const QString& path) {
    return SaveArchiveFile(path);
}

QString TForm1::GetComment(int k) {
    return guarded(
        "Form1::GetComment",
        [&] {
            if (archive().RecordCount == 0 || CommentEngine.CommentFileName.isEmpty())
                return QString();
            // The leading :: is needed: a plain GetComment would find this member instead of the
            // free function.
            return ::GetComment(archive(), commentStore(), k);
        },
        QString());
}
