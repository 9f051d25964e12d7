#pragma once
// The main window: the archive's tables, the comment box, the status bar and every command.
// Its methods live in files by concern: formmain.cpp (construction, menus, layout),
// formmain_startup.cpp (folders, settings, title, shutdown), formmain_project.cpp (open,
// save, close, comments), formmain_tables.cpp (result tables, deletion),
// formmain_status.cpp (status bar, history, log, debug mode), formmain_language.cpp.

#include "app/common/projectlock.h"
#include "model/archive.h"
#include "model/projectconverter.h"
#include "model/projectdocument.h"
#include "platform/inifile.h"

#include <QColor>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QToolBar;
class QToolButton;
class QFrame;
class TStringGrid1;
class TStringGrid2;
class TfrmStatus;
class USBThread;
class WindowUsbUi;
class MainWindowUi;
class MainWindowContext;
class WindowContext;
class UserInterface;
class QFile;
struct UsbOperation;
class UndoRedo;
class UndoView;
class CurveChartView;
class QChart;
class QChartView;
class QLineSeries;
class QValueAxis;
class QBarSet;
class QStackedBarSeries;
class StatusBarPanel;
class StatusButton;
class LinkLamp;
class SplitterBar;
class RecoveryStore;
struct RecoverySlot;

// The comment box's state: which series it shows, and whether the program is filling it.
struct TCommentEngine {
    int CurrentSeries = 0;
    int CommentSize = 0;
    bool MemoFilling = false;
};

class TForm1 : public QMainWindow {
    Q_OBJECT

public:
    // Where the window works; empty fields take the system's folders. Tests point them into
    // a temporary folder.
    struct Options {
        QString programFolder;
        QString documentsFolder;
        QString systemTempFolder;
    };

    explicit TForm1(const Options& options = {});
    ~TForm1() override;

    // Start-up after construction: folders, settings (and the first-start language
    // chooser), the USB log. Then CommandString opens a project named on the command line.
    void FormCreate();
    void CommandString(const QStringList& arguments);

    // --- the open project; the window shows it and changes it through its methods ---
    ProjectDocument& document() { return *document_; }
    const Archive& archive() const { return document_->archive(); }
    bool modified() const { return document_->modified(); }
    const QString& projectFileName() const { return document_->fileName(); }
    // The undo and redo store (formmain_undo.cpp).
    UndoRedo& undoStore() { return *undo_; }
    TCommentEngine CommentEngine;
    IniFile Settings;
    QString ProgramFolder, DocumentsFolder, TempFolder;
    // --- title and folders (formmain_startup.cpp) ---
    QString NewApplicationTitle();
    void AExitExecute();
    double table1Ratio() const { return Table1Ratio; }
    bool exited() const { return Exited; }

    // --- project file and comments (formmain_project.cpp) ---
    void AOpenExecute(bool fromUser = true);
    void ASaveExecute();
    void ASaveAsExecute();
    void ACloseExecute();
    void TimerWriteCommentTimer();
    QString GetComment(int k);
    // Opens the file `path` as the chosen file of the Open action, recording the undo step
    // (unless told not to) only once the project is about to change; false when it could not
    // be opened at all (the dialog then comes back). A rejected file changes nothing.
    bool openChosenFile(const QString& path, bool recordUndoStep = true);

    // --- result tables (formmain_tables.cpp) ---
    // Fills the results table; then, unless the caller selects a row itself, shows the last
    // series.
    void DataTable1Fill(bool showLastSeries = true);
    void DataTable2Fill(int series);
    void StringGrid2Click(int row, int column);

    // --- status bar, history, log, debug mode (formmain_status.cpp) ---
    void PrintStatusBarGeneral(const QString& text);
    void PrintStatusHistory(const QString& text);
    void PrintErrorToStatusBar(const QString& text);
    void LampOn(const QColor& colour);
    void sbStatusClick();
    // The connect and disconnect notices: the USB picture and the panel text.
    void deviceConnectionChanged(bool connected);
    QString statusText() const;
    QColor lampColour() const;
    bool debugMode() const { return DebugMode; }

    // --- charts (formmain_charts.cpp) ---
    void Chart1Click();
    void PopupMenuChartPopup();

    // --- skins and the window rim (formmain_skins.cpp) ---
    int GetSkinNumber() const;
    void SetSkinNumber(int number);
    void itmExtraBorderClick(bool fromUser);

    // --- the project lock and closing (formmain_busy.cpp) ---
    // Held while an instrument action or an import runs. Meanwhile every command that reads or
    // changes the project is disabled, and a close waits for the action to end.
    ProjectLock& projectLock() { return projectLock_; }
    bool projectLocked() const { return projectLock_.locked(); }
    // The main window as the tool windows see it.
    WindowContext& context();
    static QString readCancelledText();
    QToolButton* CancelButton = nullptr;

    // The main window as the windows below it see it.
    UserInterface& ui();

    // --- measuring points for maps (formmain_points.cpp) ---
    void AExportPointsExecute();

    // --- acceptance (formmain_acceptance.cpp) ---
    // The requirements dialog; what it chooses is stored as one undoable step.
    void AAcceptanceExecute();
    void ALotStatisticsExecute();

    // --- the measurement library (formmain_library.cpp) ---
    // The Library window (not while an instrument action holds the project).
    void ALibraryExecute();
    // Opens `path` as a recent project opens (the save question first) and selects its
    // series `seriesIndex`; false when the project was not opened.
    bool openProjectAt(const QString& path, int seriesIndex);
    // The project just saved at `path` (or read, with an empty path) goes into the library
    // when the settings say so, beside the window; the status bar tells the outcome.
    void addToLibrary(const QString& path);
    // Stores requirements the user chose: an undo step and a status text, nothing at all when
    // they are what the project has; false when nothing changed.
    bool applyRequirements(const AcceptanceRequirements& requirements);
    // Table 1's verdict marks follow the project's requirements (none while none is set).
    void updateVerdictMarks();

    // --- recent projects (formmain_recent.cpp) ---
    // Puts a project opened or saved at the top of the list.
    void rememberRecentProject(const QString& path);
    // A missing file is dropped from the list with a status text; otherwise it opens as the
    // Open action opens a chosen file.
    void openRecentProject(const QString& path);

    // --- unsaved work kept against a crash or the end of the session (formmain_recovery.cpp) ---
    // Offers the projects that earlier runs left unsaved (Restore, Discard, Cancel); true when
    // one was restored.
    bool offerRecovery();
    // The session is ending or the program was told to end: from now on nothing waits for a
    // person. Unsaved work goes to the recovery copy at once and again when the window closes,
    // and the close asks nothing.
    void endSession();
    // Writes this run's copy of the unsaved project now, or removes it when nothing is unsaved.
    void writeRecovery();
    RecoveryStore* recoveryStore() { return recovery_.get(); }

    // --- undo and redo (formmain_undo.cpp) ---
    void AUndoExecute();
    void ARedoExecute();
    // Records the state before an undoable action with its four texts, each a Russian/English
    // pair chosen by the current language.
    struct UndoTexts {
        const char16_t* afterUndo[2];
        const char16_t* afterRedo[2];
        const char16_t* undoHint[2];
        const char16_t* redoHint[2];
    };

    // --- reports (formmain_reports.cpp) ---
    void APrintExecute();
    void APrintProtocolExecute();
    // The acceptance summary in the preview; with no requirement set, a status text instead.
    void AAcceptanceSummaryExecute();
    // --- the instrument's screen (formmain_screen.cpp) ---
    void AScreenshotExecute();

    // --- instrument (formmain_instrument.cpp) ---
    void AGaugeReadExecute();
    void ARdFromEEPROMExecute();

    // --- language (formmain_language.cpp) ---
    void ALangRusExecute(bool fromUser = true);
    void ALangEngExecute(bool fromUser = true);

    // --- widgets and commands ---
    QAction *AOpen, *ASave, *ASaveAs, *AClose, *APrint, *APrintProtocol, *AExit;
    QAction* AExportPoints;
    QAction* AAcceptanceSummary;
    QAction *AAcceptance, *ALotStatistics;
    QAction* ALibrary;
    QAction *AUndo, *ARedo, *ACopyTable1, *ACopyBlockTable1, *ACopyTable2, *ACopyGraph,
        *ACopyGraphDataS, *ACopyGraphDataF, *ADeleteResults;
    QAction *AGaugeRead, *AScreenshot, *AObjects, *ACoefKu, *ARdFromEEPROM, *itmCmdSeparator;
    QAction *ALangRus, *ALangEng, *itmExtraBorder, *itmDebugModeOnOff, *AHelp, *AAbout;
    QMenu *itmFile, *itmEdit, *itmCmd, *itmParam, *itmLanguage, *itmSkin, *itmHelp;
    QMenu* itmRecent;
    QMenu *PopupMenuStringGrid1, *PopupMenuStringGrid2;
    TStringGrid1* StringGrid1;
    TStringGrid2* StringGrid2;
    QLabel* PanelResultDT;
    QChartView* HistogramChart;
    QChart* histogram;
    QStackedBarSeries* HistogramSeries;
    QValueAxis* histogramAxis;
    QPlainTextEdit* MemoComment;
    CurveChartView* Chart1;
    QChart* curveChart;
    QLineSeries* SeriesS[10];
    QLineSeries* SeriesF[10];
    QValueAxis *axisBottom, *axisLeft, *axisRight;
    QMenu* PopupMenuChart;
    QAction *itmChartCopy, *itmDataChartCopyS, *itmDataChartCopyF;
    QCheckBox *CheckBoxS, *CheckBoxF;
    SplitterBar* Splitter1;
    StatusBarPanel* StatusBar1;
    StatusButton* sbStatus;
    QProgressBar* ProgressBar1;
    QLabel* StatusPanel1Text;
    QTimer TimerWriteComment;
    QPointer<TfrmStatus> frmStatusWindow;

    QList<QAction*> skinItems; // 0 = "Windows", 1..10 the skins

private:
    // Used only by the window itself.
    // --- the open project; the window shows it and changes it through its methods ---
    // The user guide: ProgramFolder + "Help/", with a folder per language (ru/, en/).
    QString HelpFolder;
    QString commandLineFile; // the file named on the command line, for AOpenExecute

    // --- title and folders (formmain_startup.cpp) ---
    QString GetVersionString() const;
    void CheckAndCreateMyDoc();
    bool CreateTempDir();
    void LoadSettings();
    void FormResize();
    // Opens the guide in the program's language at `page` (a file of the guide, maybe with
    // "#anchor"); an empty page is the main window's.
    void AHelpExecute(const QString& page = QString());
    void AAboutExecute();
    // --- project file and comments (formmain_project.cpp) ---
    // Offers to save unsaved changes (Yes, No, Cancel). False when the user cancels, or wants
    // them kept but they could not be saved (a failed write, a cancelled Save As): whatever
    // asked must then not go on.
    bool SaveRequest();
    bool SaveArchiveFile(const QString& fileName);
    void MemoCommentChange();
    // --- result tables (formmain_tables.cpp) ---
    void TableHeadersFill();
    // Empties tables, charts and the comment box; the project itself stays.
    void DataClear();
    void DrawImpactTime(const GaugeRecord& record);
    void StringGrid1Click();
    void CurSeriesRecalc();
    void ADeleteResultsExecute();
    void PopupMenuStringGrid1Popup();
    void PopupMenuStringGrid2Popup();
    // --- status bar, history, log, debug mode (formmain_status.cpp) ---
    void LogBegin();
    void SetDebugMode(bool on);
    void itmDebugModeOnOffClick();
    // --- charts (formmain_charts.cpp) ---
    void ChartClear();
    void OneGraphicShow(int drop);
    void GraphicShow(int drop);
    void HistogramShow();
    void CheckBoxSClick(bool fromUser);
    void CheckBoxFClick(bool fromUser);
    void setAxisTitles();
    // --- clipboard (formmain_clipboard.cpp) ---
    void ACopyTable1Execute();
    void ACopyBlockTable1Execute();
    void ACopyTable2Execute();
    void ACopyGraphExecute();
    void ACopyGraphDataSExecute();
    void ACopyGraphDataFExecute();
    // --- skins and the window rim (formmain_skins.cpp) ---
    void itmNewSkinClick(QAction* item);
    void itmNoSkinClick();
    void SetSkin(const QString& caption);
    // --- the project lock and closing (formmain_busy.cpp) ---
    QAction* ACancelRead = nullptr;
    // --- recent projects (formmain_recent.cpp) ---
    static constexpr int MaxRecentProjects = 8;
    // Newest first, from the settings file.
    QStringList recentProjects() const;
    void fillRecentMenu();
    // --- undo and redo (formmain_undo.cpp) ---
    // The hints of the two commands follow the store.
    void updateUndoHints();
    void recordUndo(const UndoTexts& texts);
    // A user's click on a curve box: the undo step with the box as it was, then the status.
    void recordChartSwitch(QCheckBox* box, const UndoTexts& texts);
    // --- the instrument's tables (formmain_editors.cpp) ---
    void AObjectsExecute();
    void ACoefKuExecute();
    // --- instrument (formmain_instrument.cpp) ---
    void startInstrumentLink();
    // Ends the worker; a negative time-out waits for it without limit.
    void stopInstrumentLink(int timeoutMs = 500);
    // --- language (formmain_language.cpp) ---
    void MenuFill();
    // --- widgets and commands ---
    QToolBar* ToolBar1;
    // Set while the program itself sets the curve check boxes, so their handlers stay quiet.
    bool CheckBoxesSetting = false;
    LinkLamp* ShapeLink;
    QWidget* PanelShapeLink;
    QLabel* ImageUSB;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void createActions();
    void createMenus();
    void createWidgets();
    void createCharts(QWidget* parent);
    void createSkinMenu();
    // Maximizing or restoring brings the new state and the new size as separate events, in
    // either order; table 1 takes the stored ratio of the width the window ends up with.
    bool ratioAwaitsResize_ = false;
    bool lastLayoutResized_ = false;
    int lastLayoutWidth_ = 0;
    double ratioBeforeResize_ = 0.5;
    // No width of table 1 has been stored or dragged yet: the pane takes the width its
    // columns need (within the ratio's limits) whenever its texts change.
    bool table1FitsContent_ = false;
    bool dumpMemory(const QString& fileName, std::shared_ptr<QFile> file, uint32_t size,
                    bool eeprom);
    void createUndo();
    std::unique_ptr<WindowUsbUi> usbUi_;
    ProjectDocument* document_;
    std::unique_ptr<MainWindowUi> ui_;
    std::unique_ptr<UndoView> undoView_;
    std::unique_ptr<UndoRedo> undo_;
    std::unique_ptr<USBThread> usbThread_;
    void copyGraphData(bool force);
    // Lets Ctrl+C in the result tables run the copy commands (formmain_clipboard.cpp).
    void connectTableCopyKeys();
    void layoutStatusBar(int width);
    void setLanguage(int language, bool fromUser);
    void applyWindowBounds();
    QString documentsOrFallback(const QString& folder) const;
    // Folder and proposed name for the open and save dialogs.
    QPair<QString, QString> dialogStart(const QString& newName) const;
    bool FormCloseQuery();
    void storeRecentProjects(const QStringList& files);
    // Empties the project and the display (Close without its question and undo step).
    void closeDocument();
    bool finishSave(bool saved, const QString& fileName);
    void lockProject();
    void unlockProject();
    // Save, Save As, printing, the protocols, export and the copies need a project with
    // records: without one they are disabled (not while the project is locked).
    void updateProjectCommands();
    // A run of commands of an instrument action on the worker, waited for once; watch() is
    // called meanwhile on this thread. The body's result, or -1 when the instrument stopped
    // answering, or a close or a cancel was asked for (the run then ends at its next command).
    int runOnWorker(const std::shared_ptr<UsbOperation>& operation,
                    const std::function<void()>& watch);
    // True when an instrument action can start now; otherwise says why in the status bar
    // (no USB library, no instrument) and answers false.
    bool instrumentAvailable();

    ProjectLock projectLock_;
    std::unique_ptr<MainWindowContext> context_;
    friend class MainWindowContext;
    friend class MainWindowUndoView;
    // While an instrument read runs, the status bar shows a Cancel button and Escape in this
    // window cancels too (formmain_status.cpp).
    void beginCancellableRead();
    void endCancellableRead();
    void cancelRead();
    bool readCancelRequested_ = false;
    // What the lock disabled, and whether it was enabled before.
    QList<QPair<QPointer<QObject>, bool>> lockedItems_;
    // The locked commands and widgets turn grey only when the action takes longer than a
    // glance: greying and restoring them repaints the tool bars and the tables, which costs a
    // quick action more than its own work. Until then their input (clicks, keys, shortcuts,
    // the menu bar and the tool bars) is swallowed by the blocker.
    QPointer<QObject> lockInputBlocker_;
    QPointer<QTimer> lockLookTimer_;
    void greyLockedWidgets();

    void startRecovery();
    void scheduleRecovery();
    void dropRecovery();
    bool restoreRecovery(const RecoverySlot& slot);
    std::unique_ptr<RecoveryStore> recovery_;
    QTimer recoveryTimer_;
    bool sessionEnding_ = false;
    bool recoveryFailed_ = false;

    Options options_;
    double Table1Ratio = 0.5;
    Qt::WindowStates lastLayoutState_ = Qt::WindowNoState;
    bool layoutStateKnown_ = false;
    bool DebugMode = false;
    bool DebugLocked = false;
    bool Exited = false;
    QPoint lastPos_;
    // Marks TempFolder as this copy's for as long as it runs (shared_ptr: the type stays
    // incomplete here).
    std::shared_ptr<class QLockFile> tempFolderLock_;
};

extern TForm1* Form1;
