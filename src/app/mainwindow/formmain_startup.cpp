// Start-up, settings, folders, the window title and shutdown.

#include "app/mainwindow/formmain.h"

#include "app/common/dialogs.h"
#include "app/common/helphook.h"
#include "app/common/icons.h"
#include "app/help/helpwindow.h"
#include "app/mainwindow/formabout.h"
#include "app/mainwindow/formlanguage.h"
#include "app/mainwindow/formmain_widgets.h"
#include "app/mainwindow/formstatus.h"
#include "app/mainwindow/resultgrids.h"
#include "app/mainwindow/skins.h"
#include "buildconfig.h"
#include "i18n/messages.h"
#include "platform/folders.h"
#include "platform/usblog.h"
#include "platform/versioninfo.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QScreen>
#include <QSignalBlocker>
#include <QStatusBar>

#include <cmath>

namespace {
// Brings the main window up and takes it down: finds the folders, reads the settings, applies
// language, skin and bounds, builds the title, and at exit writes the settings back and removes
// the temporary folder. FormCreate drives the start in a fixed order, because the settings file
// lies in DocumentsFolder and the log setup needs the settings file name. LoadSettings and
// AExitExecute are a pair that share keys, units and defaults through Settings, so a key changed
// in one has to change in the other.
const QString Config = QStringLiteral("Config");
const QString FormMain = QStringLiteral("FormMain");
const QString SettingsFileName = QStringLiteral("VRK-12.ini");

// Folder names are joined to file names by plain concatenation, so they must end in a slash. An
// empty name stays empty; a slash added to it would name the root folder.
QString withSlash(QString folder) {
    if (!folder.isEmpty() && !folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}
} // namespace

// Each step feeds the next: ProgramFolder is needed by CheckAndCreateMyDoc and CreateTempDir,
// DocumentsFolder by LoadSettings. The folders given in options_ take precedence over those found
// by Folders.
void TForm1::FormCreate() {
    guarded("Form1::FormCreate", [&] {
        document_->setFileName(QString());
        ProgramFolder = withSlash(options_.programFolder.isEmpty() ? Folders::programFolder()
                                                                   : options_.programFolder);
        HelpFolder = ProgramFolder + QStringLiteral("Help/");
        CheckAndCreateMyDoc();
        CreateTempDir();
        LoadSettings();
        startRecovery();
        // The log lives beside the program; an installed program cannot write there, so it
        // then goes to the documents folder.
        const QString logFolder =
            QFileInfo(ProgramFolder).isWritable() ? ProgramFolder : DocumentsFolder;
        usbLog().setPath(logFolder + QStringLiteral("LogUSB.log"));
        // Comes after LoadSettings because LogBegin copies the settings file name for the worker
        // thread, and after setPath so that the log begins in the chosen folder.
        LogBegin();
        StringGrid2->clearSelectionRect();
        startInstrumentLink();
    });
    // The history window exists from start-up on, hidden until asked for.
    const int historyHeight =
        Settings.readInteger(QStringLiteral("frmStatus"), QStringLiteral("Height"), 150);
    // Until this line the status methods find no history window and skip it, so messages printed
    // earlier in the start reach the status bar but not the history.
    frmStatusWindow = new TfrmStatus(this, historyHeight);
    NewApplicationTitle();
}

// Joining with one blank turns the arguments "D:/My" and "pile.vrk12" into "D:/My pile.vrk12". A
// run of several blanks in an unquoted path comes back as one.
void TForm1::CommandString(const QStringList& arguments) {
    guarded("Form1::CommandString", [&] {
        if (arguments.isEmpty())
            return;
        // All arguments joined, so an unquoted path with blanks still names the file.
        commandLineFile = arguments.join(u' ');
        AOpenExecute(false);
    });
}

// Runs before LoadSettings, so that settings taken over from the program folder are in place when
// the file is read. The documents folder is created first, as it is the target of that move.
void TForm1::CheckAndCreateMyDoc() {
    guarded("Form1::CheckAndCreateMyDoc", [&] {
        DocumentsFolder = withSlash(options_.documentsFolder.isEmpty() ? Folders::documentsFolder()
                                                                       : options_.documentsFolder);
        QDir().mkpath(DocumentsFolder);
        Folders::migrateOldSettings(ProgramFolder, DocumentsFolder);
    });
}

// Can be called again at any time: while the folder exists it returns true and changes nothing.
// The result is false when no folder could be made, and TempFolder is then empty.
bool TForm1::CreateTempDir() {
    return guarded(
        "Form1::CreateTempDir",
        [&] {
            if (!TempFolder.isEmpty() && QFileInfo::exists(TempFolder))
                return true;
            // A folder that went away under us takes its number with it: a new one is chosen
            // like at start-up.
            tempFolderLock_.reset();
            const QString systemTemp =
                options_.systemTempFolder.isEmpty() ? QDir::tempPath() : options_.systemTempFolder;
            const QString fallback = QDir::homePath() + QStringLiteral("/.cache/vrk12-temp/");
            // The callback asks the user about a folder that cannot be created and returns true
            // for another try; Cancel, also the default answer, returns false.
            Folders::TempDir made = Folders::createTempDir(
                ProgramFolder, fallback,
                [](const QString& path) {
                    return Dialogs::message(QMessageBox::Warning,
                                            Msg(MsgId::CannotCreateFolder) + u'"' +
                                                QDir::toNativeSeparators(path) + u'"',
                                            {Dialogs::Answer::Retry, Dialogs::Answer::Cancel},
                                            Dialogs::Answer::Cancel) == Dialogs::Answer::Retry;
                },
                systemTemp);
            TempFolder = made.path;
            // The lock is kept as long as the folder is in use, and AExitExecute hands it to
            // removeTempDir before letting it go.
            tempFolderLock_ = std::move(made.lock);
            return !TempFolder.isEmpty();
        },
        false);
}

// Stored positions are relative to the available area of the screen, as AExitExecute writes them,
// so the screen's own left and top are added back at the move.
void TForm1::applyWindowBounds() {
    const QRect screen =
        this->screen() ? this->screen()->availableGeometry() : QRect(0, 0, 1920, 1080);
    int w = Settings.readInteger(FormMain, QStringLiteral("Width"), 0);
    int h = Settings.readInteger(FormMain, QStringLiteral("Height"), 0);
    if (w <= 0 || h <= 0) {
        // The first start: a usable window in the middle of the screen, not the smallest one
        // in a corner. Four fifths of the screen, at least 1024 x 700 where the screen has it.
        w = std::min(screen.width(), std::max(screen.width() * 4 / 5, 1024));
        h = std::min(screen.height(), std::max(screen.height() * 4 / 5, 700));
        w = std::max(w, minimumWidth());
        h = std::max(h, minimumHeight());
        resize(w, h);
        move(screen.left() + (screen.width() - w) / 2, screen.top() + (screen.height() - h) / 2);
        return;
    }
    // The upper bound is raised to the minimum size because std::clamp requires the low bound not
    // to exceed the high one, which a very small screen would break.
    w = std::clamp(w, minimumWidth(), std::max(minimumWidth(), screen.width()));
    h = std::clamp(h, minimumHeight(), std::max(minimumHeight(), screen.height()));
    resize(w, h);
    int left = Settings.readInteger(FormMain, QStringLiteral("Left"), 0);
    int top = Settings.readInteger(FormMain, QStringLiteral("Top"), 0);
    // Pulls a window back that would stick out: with a width of 1536 on a 1920 screen, a stored
    // 600 becomes 384. For a window wider than the screen the difference is negative and 0 is
    // used, which keeps its left edge in view.
    left = std::max(0, std::min(left, screen.width() - width()));
    top = std::max(0, std::min(top, screen.height() - height()));
    move(screen.left() + left, screen.top() + top);
}

void TForm1::LoadSettings() {
    guarded("Form1::LoadSettings", [&] {
        Settings.setFileName(DocumentsFolder + SettingsFileName);
        Settings.setWriteEncoding(IniFile::Encoding::Utf8);
        Settings.load();

        // A true value here locks debug mode on for the session: itmDebugModeOnOffClick then shows
        // a message instead of switching.
        DebugLocked = Settings.readBool(Config, QStringLiteral("SuperUser"), false);
        SetDebugMode(DebugLocked);
        itmDebugModeOnOff->setIcon(appIcon(DebugLocked ? "ok" : "cross"));

        applyWindowBounds();
        // The share of table 1 is stored in millionths, so the default 500000 means 0.5. The clamp
        // keeps both tables visible if the file holds an extreme value.
        const double ratio =
            Settings.readInteger(FormMain, QStringLiteral("Table1Width"), 500000) * 0.000001;
        Table1Ratio = std::clamp(ratio, 0.2, 0.8);
        // Asks whether the key exists, since the default 500000 looks the same as a stored one.
        table1FitsContent_ = !Settings.valueExists(FormMain, QStringLiteral("Table1Width"));
        layoutStateKnown_ = false;

        {
            // Setting the boxes must not run their handlers halfway, with one box restored and the
            // other not. The handlers are called once below, when both hold their final state.
            const QSignalBlocker blockS(CheckBoxS), blockF(CheckBoxF);
            CheckBoxesSetting = true;
            CheckBoxS->setChecked(Settings.readBool(Config, QStringLiteral("CheckBoxS"), true));
            CheckBoxF->setChecked(Settings.readBool(Config, QStringLiteral("CheckBoxF"), true));
            CheckBoxesSetting = false;
        }
        // The curves follow the boxes, as after an undo.
        CheckBoxSClick(false);
        CheckBoxFClick(false);

        // A missing key reads as "First" and brings up the language chooser. The chooser's
        // callback applies a language while the dialog is still open, so LanguageFlag is already
        // set when it returns.
        const QString langId =
            Settings.readString(Config, QStringLiteral("LangId"), QStringLiteral("First"));
        if (langId == u"First") {
            int chosen = -1;
            try {
                chosen = TfrmLanguage::choose(
                    this, [this](int language) { setLanguage(language, false); });
            } catch (...) {
                // Without the chooser the program still has to speak something.
                LanguageFlag = LangEnglish;
            }
            if (chosen < 0)
                setLanguage(LanguageFlag, false); // closed without a choice: keep the flag
            // Written at once, so later starts take the branch below. There, a value other than
            // "Rus" means English.
            Settings.writeString(Config, QStringLiteral("LangId"),
                                 LanguageFlag == LangRussian ? QStringLiteral("Rus")
                                                             : QStringLiteral("Eng"));
        } else {
            setLanguage(langId == u"Rus" ? LangRussian : LangEnglish, false);
        }

        StatusBar1->setPanelText(0, QString());
        sbStatus->setText(QString());

        // Skin and rim are read before the single call of apply, so the windows change their look
        // once.
        const int skin = Skins::numberOfName(Settings.readString(
            FormMain, QStringLiteral("Skin"), QStringLiteral("Acryl (internal)")));
        const bool rim = Settings.readBool(FormMain, QStringLiteral("Border"), true);
        Skins::apply(skin, rim);
        skinItems[skin]->setChecked(true);
        itmExtraBorder->setIcon(appIcon(rim ? "ok" : "cross"));

        // Counts starts: a missing key reads as 0, so the first start writes 1.
        Settings.writeInteger(Config, QStringLiteral("Uses"),
                              Settings.readInteger(Config, QStringLiteral("Uses"), 0) + 1);
    });
}

// The build date is worded for LanguageFlag, so a title holding this text has to be built again
// after a language change.
QString TForm1::GetVersionString() const {
    return guarded(
        "Form1::GetVersionString",
        [&] {
            return VersionInfo::versionText(QStringLiteral(VRK_FILE_VERSION),
                                            VersionInfo::buildDateText(), LanguageFlag);
        },
        QString());
}

// Sets the title and returns the bare project name, which is empty while no project file is named.
// A changed "pile.vrk12" gives the short program name followed by " - pile *", and returns "pile".
QString TForm1::NewApplicationTitle() {
    return guarded(
        "Form1::NewApplicationTitle",
        [&] {
            QString title;
            QString name;
            const QString& projectFile = document_->fileName();
            const bool modified = document_->modified();
            if (projectFile.isEmpty()) {
                // The full program name appears just for an unnamed, unchanged project; the star
                // goes with the short name. The version is shown in both cases.
                title = (modified ? Msg(MsgId::ProgramShortName) + QStringLiteral(" *")
                                  : Msg(MsgId::ProgramName)) +
                        QStringLiteral(" (") + GetVersionString() + u')';
            } else {
                name = QFileInfo(projectFile).fileName();
                const qsizetype at = name.indexOf(QStringLiteral(".vrk12"));
                if (at >= 0)
                    name.remove(at, 6);
                title = Msg(MsgId::ProgramShortName) + QStringLiteral(" - ") + name;
                if (modified)
                    title += QStringLiteral(" *");
            }
            setWindowTitle(title);
            Dialogs::setApplicationTitle(title);
            return name;
        },
        QString());
}

void TForm1::AExitExecute() {
    if (Exited)
        return;
    guarded("Form1::AExitExecute", [&] {
        {
            // The inner scope ends the batch before the recovery file and the temporary folder are
            // dealt with.
            IniFile::UpdateBatch batch(Settings);
            if (isMaximized()) {
                // Position, size and table share are left alone for a maximized window, so the
                // file keeps the values of its last normal state.
                Settings.writeInteger(FormMain, QStringLiteral("Maximized"), 1);
            } else {
                Settings.writeInteger(FormMain, QStringLiteral("Maximized"), 0);
                // Without a screen the empty rectangle has left and top 0, so the absolute
                // position is stored.
                const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect();
                Settings.writeInteger(FormMain, QStringLiteral("Left"), x() - screen.left());
                Settings.writeInteger(FormMain, QStringLiteral("Top"), y() - screen.top());
                Settings.writeInteger(FormMain, QStringLiteral("Width"), width());
                Settings.writeInteger(FormMain, QStringLiteral("Height"), height());
                // The layout keeps the ratio equal to table 1's share of the client width.
                Settings.writeInteger(FormMain, QStringLiteral("Table1Width"),
                                      int(Table1Ratio * 1000000.0 + 0.5));
            }
            Settings.writeString(FormMain, QStringLiteral("Skin"),
                                 GetSkinNumber() == 0 ? QStringLiteral("Windows")
                                                      : Skins::skinName(GetSkinNumber()));
            Settings.writeBool(FormMain, QStringLiteral("Border"), Skins::rim());
            if (frmStatusWindow)
                Settings.writeInteger(QStringLiteral("frmStatus"), QStringLiteral("Height"),
                                      frmStatusWindow->height());
            Settings.writeBool(Config, QStringLiteral("CheckBoxS"), CheckBoxS->isChecked());
            Settings.writeBool(Config, QStringLiteral("CheckBoxF"), CheckBoxF->isChecked());
        }
        // Must follow the save above, which would otherwise store a share of 0.
        Table1Ratio = 0;
        // Ending with the session keeps the unsaved work for the next start; any other exit
        // has been through the save question, whose answer stands.
        if (sessionEnding_)
            writeRecovery();
        else
            dropRecovery();
        TimerWriteComment.stop();
        stopInstrumentLink();
        // The folder goes before its lock, so no copy starting now can take it half removed.
        if (!TempFolder.isEmpty())
            Folders::removeTempDir(TempFolder, tempFolderLock_.get());
        tempFolderLock_.reset();
    });
    // Set before close(), so a call that arrives during closing returns at the top and does not
    // save or remove anything twice.
    Exited = true;
    if (frmStatusWindow)
        frmStatusWindow->hide();
    // Closing the last window ends the program's event loop, and with it the process.
    close();
}

void TForm1::AHelpExecute(const QString& page) {
    guarded("Form1::AHelpExecute", [&] {
        HelpWindow::showPage(HelpFolder, LanguageFlag == LangEnglish,
                             page.isEmpty() ? QStringLiteral("mainwindow.html") : page, this,
                             &Settings);
    });
}

void TForm1::AAboutExecute() {
    guarded("Form1::AAboutExecute", [&] {
        TAboutBox box(this);
        box.exec();
    });
}
