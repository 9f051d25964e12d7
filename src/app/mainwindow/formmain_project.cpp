// Project files: open, save, save as, close, the save question, and the comment box.

#include "app/mainwindow/formmain.h"

#include "app/common/dialogs.h"
#include "app/mainwindow/resultgrids.h"
#include "app/mainwindow/undotexts.h"
#include "i18n/messages.h"
#include "model/projectfile.h"
#include "platform/userinterface.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>

#include <cstring>
#include <functional>

namespace {

const QString Config = QStringLiteral("Config");
const QString LastReadPath = QStringLiteral("LastReadPath");

QString openFilter() {
    return Tr(u"Файлы проектов (*.vrk12)|*.vrk12|Проекты со смартфона (*.vrk)|*.vrk|Все файлы "
              u"(*.*)|*.*",
              u"Projects Files (*.vrk12)|*.vrk12|Projects from a smartphone (*.vrk)|*.vrk|All "
              u"Files (*.*)|*.*");
}

QString saveFilter() {
    return Tr(u"Файлы проектов (*.vrk12)|*.vrk12|Все файлы (*.*)|*.*",
              u"Projects Files (*.vrk12)|*.vrk12|All Files (*.*)|*.*");
}

QString folderOf(const QString& path) {
    return QFileInfo(path).absolutePath() + u'/';
}

// "Серий: 12, сбросов: 57)" — the tail of the open and save reports.
QString countsText(const Archive& a) {
    return Msg(MsgId::SeriesCountPrefix) + QString::number(a.SeriesCount) + QStringLiteral(", ") +
           Msg(MsgId::ImpactCountPrefix) + QString::number(a.RecordCount) + u')';
}

enum class SaveOutcome { Saved, CreateFailed, WriteFailed };

// The project side of a smartphone import run from the window.
class WindowConverterHost : public ConverterHost {
public:
    WindowConverterHost(TForm1& form, std::function<void()> closeOpenProject,
                        std::function<QString()> temporaryFolder)
        : form_(form), close_(std::move(closeOpenProject)),
          temporaryFolder_(std::move(temporaryFolder)) {}

    void beforeImport() override { close_(); }
    QString temporaryFolder() override { return temporaryFolder_(); }
    bool saveArchive(const Archive& converted, const QString& path) override {
        // The converted project is written without comments; the open one's stay where they
        // are.
        return guarded(
            "Form1::SaveArchiveFile",
            [&] {
                bool createFailed = false;
                const bool saved =
                    writeProjectFile(path, converted, QByteArray(), nullptr, &createFailed);
                if (!saved) {
                    form_.ui().warning(Msg(MsgId::CannotCreateFile) + QStringLiteral(": ") + path);
                    return false;
                }
                form_.ui().status(Msg(MsgId::FileSaved) + path + QStringLiteral("\" (") +
                                  countsText(converted));
                return true;
            },
            false);
    }

private:
    TForm1& form_;
    const std::function<void()> close_;
    const std::function<QString()> temporaryFolder_;
};

} // namespace

QString TForm1::documentsOrFallback(const QString& folder) const {
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return DocumentsFolder;
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

QPair<QString, QString> TForm1::dialogStart(const QString& newName) const {
    // The open project's folder and name; else the last folder used with a new name.
    const QString& project = document_->fileName();
    if (!project.isEmpty())
        return {documentsOrFallback(folderOf(project)), QFileInfo(project).fileName()};
    return {documentsOrFallback(Settings.readString(Config, LastReadPath, DocumentsFolder)),
            newName};
}

void TForm1::AOpenExecute(bool fromUser) {
    guarded("Form1::AOpenExecute", [&] {
        if (projectLocked())
            return;
        // One Open is one undo step, however often the dialog has to come back: a file that
        // cannot be opened records none.
        if (!fromUser) {
            if (openChosenFile(commandLineFile))
                return;
        } else if (modified() && !SaveRequest()) {
            return;
        }
        // The dialog comes back for as long as the chosen file cannot be opened at all.
        for (;;) {
            const auto [folder, proposed] = dialogStart(QString());
            const QString path =
                Dialogs::openFileName(Msg(MsgId::OpenFileTitle), folder, proposed, openFilter());
            if (path.isEmpty() || openChosenFile(path))
                return;
        }
    });
}

bool TForm1::openChosenFile(const QString& path, bool recordUndoStep) {
    // An import serves the window's messages while it works; nothing else may touch the
    // project meanwhile.
    ProjectLock::Hold lock(projectLock_);
    // The undo step is recorded only once the open project is about to change: a file that
    // cannot be opened or is rejected leaves the project, the title and the undo history as
    // they were.
    bool recorded = !recordUndoStep;
    const auto recordStep = [&] {
        if (!recorded)
            recordUndo(UndoTextsOf::ProjectOpened);
        recorded = true;
    };
    Settings.writeString(Config, LastReadPath, folderOf(path));

    // A smartphone project (exactly ".vrk") is converted first, into an archive of its own;
    // the file written is then opened like any project, and the status names the ".vrk" file.
    const QString shownName = QFileInfo(path).fileName();
    QString projectPath = path;
    if (path.endsWith(QStringLiteral(".vrk"))) {
        auto converted = std::make_unique<Archive>();
        // The import closes the open project as Close does (its changes were offered for
        // saving before the file was chosen); undoing the import is one step.
        const auto closeOpen = [this, &recordStep] {
            guarded("Form1::ACloseExecute", [&] {
                recordStep();
                closeDocument();
            });
        };
        const auto temporaryFolder = [this] { return CreateTempDir() ? TempFolder : QString(); };
        WindowConverterHost host(*this, closeOpen, temporaryFolder);
        TProjectConverter converter(*converted, host, ui());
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
    }

    QFile probe(projectPath);
    if (!probe.open(QIODevice::ReadOnly))
        return false;
    probe.close();

    // Read into an archive of its own: the open project is replaced only by a whole one.
    auto fresh = std::make_unique<Archive>();
    std::memcpy(fresh->SoilNames, archive().SoilNames, NameTableSize);
    std::memcpy(fresh->ObjectNames, archive().ObjectNames, NameTableSize);
    const ProjectReadResult r = readProjectFile(projectPath, *fresh);
    if (r.error == ProjectReadError::CannotOpen)
        return false;
    if (!r.ok()) {
        // Why, in words the user can act on: cut short, damaged, not a project at all.
        QString reason = projectReadReason(r, LanguageFlag);
        if (!reason.isEmpty())
            reason[0] = reason[0].toUpper();
        PrintStatusBarGeneral(Msg(MsgId::FileUnreadable) + QStringLiteral(": ") + shownName);
        Dialogs::warning(Msg(MsgId::FileUnreadable) + QStringLiteral(": ") + shownName +
                         QStringLiteral(".\n") + reason + u'.');
        return true;
    }

    recordStep();
    // An unsaved comment edit belongs to the project being replaced.
    TimerWriteComment.stop();
    document_->startOver(path);
    if (projectPath != path)
        document_->setFileName(projectPath);
    if (!document_->replace(std::move(fresh), r.comments, document_->fileName(), false))
        PrintStatusHistory(Tr(u"Комментарии проекта не удалось сохранить во временной папке",
                              u"The project's comments could not be kept in the temporary folder"));
    NewApplicationTitle();
    DataTable1Fill();
    if (!r.comments.isEmpty())
        StringGrid1Click(); // shows the comment of the current series
    rememberRecentProject(document_->fileName());
    PrintStatusBarGeneral(Msg(MsgId::FileRead) + shownName + QStringLiteral("\"(") +
                          countsText(archive()));
    LampOn(QColor()); // the button face
    return true;
}

namespace {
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

bool TForm1::SaveArchiveFile(const QString& fileName) {
    return guarded(
        "Form1::SaveArchiveFile",
        [&] {
            return finishSave(writeArchive(archive(), fileName, document_->commentFileName(),
                                           &CommentEngine.CommentSize) == SaveOutcome::Saved,
                              fileName);
        },
        false);
}

bool TForm1::finishSave(bool saved, const QString& fileName) {
    if (!saved) {
        Dialogs::warning(Msg(MsgId::CannotCreateFile) + QStringLiteral(": ") + fileName);
        return false;
    }
    document_->setModified(false);
    NewApplicationTitle();
    rememberRecentProject(fileName);
    PrintStatusBarGeneral(Msg(MsgId::FileSaved) + fileName + QStringLiteral("\" (") +
                          countsText(archive()));
    addToLibrary(fileName);
    return true;
}

void TForm1::ASaveExecute() {
    guarded("Form1::ASaveExecute", [&] {
        if (archive().RecordCount == 0) {
            Dialogs::information(Msg(MsgId::ArchiveEmpty));
            return;
        }
        if (TimerWriteComment.isActive())
            TimerWriteCommentTimer();
        const QString project = document_->fileName();
        if (project.isEmpty()) {
            ASaveAsExecute();
            return;
        }
        // A file that cannot even be created (a vanished folder, a read-only medium) is
        // offered a new place; a failure while writing is reported and leaves the old file.
        const SaveOutcome outcome = writeArchive(archive(), project, document_->commentFileName(),
                                                 &CommentEngine.CommentSize);
        if (outcome == SaveOutcome::CreateFailed)
            ASaveAsExecute();
        else
            finishSave(outcome == SaveOutcome::Saved, project);
    });
}

void TForm1::ASaveAsExecute() {
    guarded("Form1::ASaveAsExecute", [&] {
        if (archive().RecordCount == 0) {
            Dialogs::information(Msg(MsgId::ArchiveEmpty));
            return;
        }
        if (TimerWriteComment.isActive())
            TimerWriteCommentTimer();
        for (;;) {
            const auto [folder, proposed] =
                dialogStart(QDateTime::currentDateTime().toString(QStringLiteral("yyMMdd.hhmm")) +
                            QStringLiteral(".vrk12"));
            QString path = Dialogs::saveFileName(Msg(MsgId::ActionSaveAs), folder, proposed,
                                                 saveFilter(), QStringLiteral("vrk12"));
            if (path.isEmpty())
                return;
            if (!path.endsWith(QStringLiteral(".vrk12")))
                path += QStringLiteral(".vrk12");
            Settings.writeString(Config, LastReadPath, folderOf(path));

            const SaveOutcome outcome = writeArchive(archive(), path, document_->commentFileName(),
                                                     &CommentEngine.CommentSize);
            if (outcome == SaveOutcome::CreateFailed) {
                const auto answer = Dialogs::message(
                    QMessageBox::Warning, Msg(MsgId::CannotCreateFile),
                    {Dialogs::Answer::Abort, Dialogs::Answer::Retry, Dialogs::Answer::Ignore},
                    Dialogs::Answer::Retry);
                if (answer == Dialogs::Answer::Retry)
                    continue;
                return;
            }
            document_->setFileName(path);
            finishSave(outcome == SaveOutcome::Saved, path);
            return;
        }
    });
}

void TForm1::ACloseExecute() {
    guarded("Form1::ACloseExecute", [&] {
        if (modified() && !SaveRequest())
            return;
        recordUndo(UndoTextsOf::ProjectClosed);
        closeDocument();
    });
}

void TForm1::closeDocument() {
    TimerWriteComment.stop();
    DataClear();
    document_->close();
    NewApplicationTitle();
}

bool TForm1::SaveRequest() {
    return guarded(
        "Form1::SaveRequest",
        [&] {
            // Cancel (and Escape, and closing the box) abandons whatever asked: a question
            // that can lose work must never take a stray key as "drop the changes".
            const Dialogs::Answer answer = Dialogs::message(
                QMessageBox::Question, Msg(MsgId::SaveChangesQuestion),
                {Dialogs::Answer::Yes, Dialogs::Answer::No, Dialogs::Answer::Cancel},
                Dialogs::Answer::Yes);
            if (answer == Dialogs::Answer::No)
                return true; // the changes are to be dropped
            if (answer != Dialogs::Answer::Yes)
                return false;
            ASaveExecute();
            // Still modified: the write failed or the Save As dialog was cancelled.
            return !modified();
        },
        false);
}

void TForm1::MemoCommentChange() {
    if (CommentEngine.MemoFilling || archive().RecordCount == 0)
        return;
    // Every keystroke restarts the wait, so the file is written once the typing stops.
    TimerWriteComment.start(30000);
    document_->setModified(true);
}

void TForm1::TimerWriteCommentTimer() {
    guarded("Form1::TimerWriteCommentTimer", [&] {
        TimerWriteComment.stop();
        if (archive().RecordCount == 0)
            return;
        document_->setComment(CommentEngine.CurrentSeries, MemoComment->toPlainText());
    });
}

QString TForm1::GetComment(int k) {
    return guarded(
        "Form1::GetComment", [&] { return document_->comment(k); }, QString());
}
