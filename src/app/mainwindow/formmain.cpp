/*
 * Builds the main window from code and keeps its parts laid out by hand. The constructor creates
 * the actions, then the menus and toolbar that show them, then the tables, charts, comment box and
 * status strip, all placed inside one central widget. No Qt layout manages that area: resizes of
 * the central widget, window state changes, splitter drags and new column widths all end in
 * FormResize, which computes the geometry from the client size and Table1Ratio. The drag handler,
 * FormResize and showEvent share that ratio and a few flags about the previous layout, so the
 * order in which they read and write them matters. Moves of the window and finished layouts are
 * also passed on to the history window when there is one.
 */
#include "app/mainwindow/formmain.h"

#include "app/common/dialogs.h"
#include "app/common/helphook.h"
#include "app/common/icons.h"
#include "app/library/libraryautoadd.h"
#include "app/mainwindow/charts.h"
#include "app/mainwindow/formmain_widgets.h"
#include "app/mainwindow/formstatus.h"
#include "app/mainwindow/gridlayout.h"
#include "app/mainwindow/mainwindowui.h"
#include "app/mainwindow/resultgrids.h"
#include "app/mainwindow/windowusbui.h"
#include "i18n/messages.h"
#include "model/recovery.h"
#include "undo/undoredo.h"
#include "usb/usbthread.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QShortcut>
#include <QToolBar>
#include <QToolButton>

// Set by the constructor. The destructor resets it to null only while it still names the window
// being destroyed, so code that may run outside the window's lifetime has to test it first.
TForm1* Form1 = nullptr;

namespace {
// Pixel heights that FormResize takes off the client area: with a client 600 high, 576 remain
// above the status strip, and the right pane spends 48 and 64 of those on the drop strip and the
// comment box before the chart gets the rest.
constexpr int StatusBarHeight = 24;
constexpr int DropStripHeight = 48;
constexpr int CommentHeight = 64;
} // namespace

// ui_ receives the window before the body runs, when no action or widget exists yet, whereas
// context_ is created further down, after they do. Code that needs the widgets has to run after
// createWidgets.
TForm1::TForm1(const Options& options)
    : document_(new ProjectDocument(this)), ui_(std::make_unique<MainWindowUi>(this)),
      options_(options) {
    Form1 = this;
    // Comments are kept in the temporary folder, made when the first one needs it.
    document_->setCommentFolder([this] { return CreateTempDir() ? TempFolder : QString(); });
    connect(document_, &ProjectDocument::modifiedChanged, this, [this] { NewApplicationTitle(); });
    connect(document_, &ProjectDocument::fileNameChanged, this, [this] { NewApplicationTitle(); });
    connect(document_, &ProjectDocument::archiveReplaced, this,
            [this] { updateProjectCommands(); });
    connect(document_, &ProjectDocument::seriesDeleted, this, [this] { updateProjectCommands(); });
    // Table 1's verdict marks follow the requirements and a drop left out or taken back.
    connect(document_, &ProjectDocument::requirementsChanged, this,
            [this] { updateVerdictMarks(); });
    connect(document_, &ProjectDocument::seriesChanged, this, [this] { updateVerdictMarks(); });
    // The acceptance summary needs a requirement.
    connect(document_, &ProjectDocument::requirementsChanged, this,
            [this] { updateProjectCommands(); });
    setObjectName(QStringLiteral("Form1"));
    setMinimumSize(394, 365);
    setWindowIcon(appIcon("program"));
    // The order matters: createMenus puts the actions into menus and reads their icons and texts
    // through pointers that createActions fills in.
    createActions();
    createMenus();
    createWidgets();
    createUndo();
    updateProjectCommands();
    context_ = std::make_unique<MainWindowContext>(this);
    connect(&projectLock_, &ProjectLock::lockedChanged, this, [this](bool locked) {
        if (locked)
            lockProject();
        else
            unlockProject();
    });
    // The timer repeats every 50 ms once started, until something stops it. Nothing here starts
    // it; this only sets the pace and the handler.
    TimerWriteComment.setInterval(50);
    TimerWriteComment.setSingleShot(false);
    connect(&TimerWriteComment, &QTimer::timeout, this, [this] { TimerWriteCommentTimer(); });
    // The hook holds a pointer to this window inside its lambda, which is why the destructor has
    // to take it back.
    HelpHook::set([this](const QString& page) { AHelpExecute(page); });
    Dialogs::setParentWindow(this);
}

UserInterface& TForm1::ui() {
    return *ui_;
}

// Dereferences context_ without a test, so it must not be called from the create methods, which
// run before the constructor has made the context.
WindowContext& TForm1::context() {
    return *context_;
}

// The order of the body matters: the timer stops first so that it cannot fire into a window being
// taken apart, and background work and the instrument link end while the members are still alive,
// because those are destroyed only after the body.
TForm1::~TForm1() {
    TimerWriteComment.stop();
    // An add to the library still running finishes first; its status has nowhere to go.
    LibraryAutoAdd::waitForAll();
    stopInstrumentLink(-1);
    delete frmStatusWindow;
    // If another window has registered itself meanwhile, both the pointer and the help hook belong
    // to that one and stay as they are.
    if (Form1 == this) {
        Form1 = nullptr;
        HelpHook::set(nullptr); // F1 in a window that outlives this one finds no help
    }
}

// Makes the commands and connects them to their handlers. Most texts stay empty here; a text set
// later reaches menus and toolbar by itself, because those show the same QAction objects, and
// reaches the context menus through the changed signal.
void TForm1::createActions() {
    // The window owns the action as its QObject parent. A null icon name or an empty key sequence
    // leaves that property unset, so a command without a shortcut takes no key away from other
    // widgets.
    auto make = [this](const char* name, const char* icon, QKeySequence shortcut = {}) {
        auto* a = new QAction(this);
        a->setObjectName(QString::fromLatin1(name));
        if (icon)
            a->setIcon(appIcon(icon));
        if (!shortcut.isEmpty())
            a->setShortcut(shortcut);
        return a;
    };
    AOpen = make("AOpen", "open", QKeySequence(Qt::CTRL | Qt::Key_O));
    // The desktop's keys: Ctrl+S saves, Ctrl+Shift+S saves under another name (spelled out:
    // a desktop without a platform theme binds no key to "Save As").
    ASave = make("ASave", "save", QKeySequence(QKeySequence::Save));
    ASaveAs = make("ASaveAs", "save", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    AClose = make("AClose", "close", QKeySequence(Qt::CTRL | Qt::Key_F4));
    APrint = make("APrint", "printer", QKeySequence(Qt::CTRL | Qt::Key_P));
    APrintProtocol = make("APrintProtocol", "printer");
    AExportPoints = make("AExportPoints", "save");
    AAcceptanceSummary = make("AAcceptanceSummary", "printer");
    AAcceptance = make("AAcceptance", "edit");
    ALotStatistics = make("ALotStatistics", nullptr);
    ALibrary = make("ALibrary", nullptr);
    AExit = make("AExit", "exit", QKeySequence(Qt::ALT | Qt::Key_F4));
    AUndo = make("AUndo", "undo", QKeySequence(Qt::CTRL | Qt::Key_Z));
    ARedo = make("ARedo", "redo", QKeySequence(Qt::CTRL | Qt::Key_Y));
    ACopyTable1 = make("ACopyTable1", "copy");
    ACopyBlockTable1 = make("ACopyBlockTable1", "copy");
    ACopyTable2 = make("ACopyTable2", "copy");
    ACopyGraph = make("ACopyGraph", "copy");
    ACopyGraphDataS = make("ACopyGraphDataS", "copy");
    ACopyGraphDataF = make("ACopyGraphDataF", "copy");
    ADeleteResults = make("ADeleteResults", "eraser", QKeySequence(Qt::CTRL | Qt::Key_Delete));
    AGaugeRead = make("AGaugeRead", "usb-device", QKeySequence(Qt::CTRL | Qt::Key_R));
    AScreenshot = make("AScreenshot", "monitor");
    AObjects = make("AObjects", "edit");
    ACoefKu = make("ACoefKu", "edit");
    ARdFromEEPROM = make("ARdFromEEPROM", "chip");
    ALangRus = make("ALangRus", "flag-rus");
    ALangEng = make("ALangEng", "flag-eng");
    // Each language is named in itself, so that a reader can find their own whichever language the
    // rest of the window is in.
    ALangRus->setText(QStringLiteral("Русский"));
    ALangEng->setText(QStringLiteral("English"));
    itmExtraBorder = make("itmExtraBorder", "ok");
    itmDebugModeOnOff = make("itmDebugModeOnOff", "cross");
    AHelp = make("AHelp", "help", QKeySequence(Qt::Key_F1));
    AAbout = make("AAbout", "info");

    // A hidden action disappears from any menu that carries it. createMenus likewise hides the
    // separator in front of this one, so to offer the command both have to be made visible.
    ARdFromEEPROM->setVisible(false);

    // The lambdas take no parameter, so the checked flag that triggered carries is dropped; where
    // a handler gets true, it is a constant and not the state of the action.
    connect(AOpen, &QAction::triggered, this, [this] { AOpenExecute(true); });
    connect(ASave, &QAction::triggered, this, [this] { ASaveExecute(); });
    connect(ASaveAs, &QAction::triggered, this, [this] { ASaveAsExecute(); });
    connect(AClose, &QAction::triggered, this, [this] { ACloseExecute(); });
    // Exit closes as the window's close button does: the same save question first.
    connect(AExit, &QAction::triggered, this, [this] { close(); });
    connect(AGaugeRead, &QAction::triggered, this, [this] { AGaugeReadExecute(); });
    connect(APrint, &QAction::triggered, this, [this] { APrintExecute(); });
    connect(APrintProtocol, &QAction::triggered, this, [this] { APrintProtocolExecute(); });
    connect(AExportPoints, &QAction::triggered, this, [this] { AExportPointsExecute(); });
    connect(AAcceptanceSummary, &QAction::triggered, this, [this] { AAcceptanceSummaryExecute(); });
    connect(AAcceptance, &QAction::triggered, this, [this] { AAcceptanceExecute(); });
    connect(ALotStatistics, &QAction::triggered, this, [this] { ALotStatisticsExecute(); });
    connect(ALibrary, &QAction::triggered, this, [this] { ALibraryExecute(); });
    connect(AObjects, &QAction::triggered, this, [this] { AObjectsExecute(); });
    connect(ACoefKu, &QAction::triggered, this, [this] { ACoefKuExecute(); });
    connect(AScreenshot, &QAction::triggered, this, [this] { AScreenshotExecute(); });
    connect(ARdFromEEPROM, &QAction::triggered, this, [this] { ARdFromEEPROMExecute(); });
    connect(ADeleteResults, &QAction::triggered, this, [this] { ADeleteResultsExecute(); });
    connect(ACopyTable1, &QAction::triggered, this, [this] { ACopyTable1Execute(); });
    connect(ACopyBlockTable1, &QAction::triggered, this, [this] { ACopyBlockTable1Execute(); });
    connect(ACopyTable2, &QAction::triggered, this, [this] { ACopyTable2Execute(); });
    connect(ACopyGraph, &QAction::triggered, this, [this] { ACopyGraphExecute(); });
    connect(ACopyGraphDataS, &QAction::triggered, this, [this] { ACopyGraphDataSExecute(); });
    connect(ACopyGraphDataF, &QAction::triggered, this, [this] { ACopyGraphDataFExecute(); });
    connect(ALangRus, &QAction::triggered, this, [this] { ALangRusExecute(true); });
    connect(ALangEng, &QAction::triggered, this, [this] { ALangEngExecute(true); });
    connect(itmDebugModeOnOff, &QAction::triggered, this, [this] { itmDebugModeOnOffClick(); });
    connect(itmExtraBorder, &QAction::triggered, this, [this] { itmExtraBorderClick(true); });
    connect(AHelp, &QAction::triggered, this, [this] { AHelpExecute(); });
    connect(AAbout, &QAction::triggered, this, [this] { AAboutExecute(); });
}

// Builds the menu bar, the toolbar and the context menus of the two tables. The menu titles are
// empty at this point, so the menus are kept in members through which they can be named later.
void TForm1::createMenus() {
    QMenuBar* bar = menuBar();
    itmFile = bar->addMenu(QString());
    itmFile->addActions({AOpen, ASave, ASaveAs, AClose});
    itmRecent = itmFile->addMenu(QString());
    itmRecent->setObjectName(QStringLiteral("itmRecent"));
    itmFile->addSeparator();
    itmFile->addActions({APrint, APrintProtocol, AAcceptanceSummary});
    itmFile->addAction(AExportPoints);
    itmFile->addAction(ALibrary);
    itmFile->addSeparator();
    itmFile->addAction(AExit);

    itmEdit = bar->addMenu(QString());
    itmEdit->addActions({AUndo, ARedo});
    itmEdit->addSeparator();
    itmEdit->addActions({ACopyTable1, ACopyBlockTable1, ACopyTable2});
    itmEdit->addSeparator();
    itmEdit->addActions({ACopyGraph, ACopyGraphDataS, ACopyGraphDataF});
    itmEdit->addSeparator();
    itmEdit->addAction(ADeleteResults);
    itmEdit->addSeparator();
    itmEdit->addActions({AAcceptance, ALotStatistics});

    itmCmd = bar->addMenu(QString());
    itmCmd->addActions({AGaugeRead, AScreenshot});
    itmCmd->addSeparator();
    itmCmd->addActions({AObjects, ACoefKu});
    itmCmdSeparator = itmCmd->addSeparator();
    itmCmdSeparator->setVisible(false);
    itmCmd->addAction(ARdFromEEPROM);

    itmParam = bar->addMenu(QString());
    itmLanguage = itmParam->addMenu(QString());
    itmLanguage->addActions({ALangRus, ALangEng});
    itmSkin = itmParam->addMenu(appIcon("skin"), QString());
    createSkinMenu();
    itmParam->addSeparator();
    itmParam->addAction(itmDebugModeOnOff);

    itmHelp = bar->addMenu(QString());
    itmHelp->addActions({AHelp, AAbout});
    // F10 opens the menu bar, as on the desktops.
    auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(menuKey, &QShortcut::activated, this,
            [this] { menuBar()->setActiveAction(itmFile->menuAction()); });

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setIconSize(QSize(24, 24));
    ToolBar1->setContextMenuPolicy(Qt::PreventContextMenu);
    const QList<QList<QAction*>> groups = {{AOpen, ASave, AClose},
                                           {AUndo, ARedo},
                                           {AGaugeRead, AScreenshot},
                                           {APrint, APrintProtocol},
                                           {AHelp}};
    for (const auto& group : groups) {
        for (QAction* a : group) {
            ToolBar1->addAction(a);
            // The toolbar makes the button while adding the action, so it can be looked up only
            // afterwards. The cast yields null for a widget that is not a tool button, and its
            // size is then left alone.
            if (auto* b = qobject_cast<QToolButton*>(ToolBar1->widgetForAction(a))) {
                b->setFixedSize(36, 36);
                b->setAutoRaise(true);
            }
        }
        ToolBar1->addSeparator();
    }
    addToolBar(Qt::TopToolBarArea, ToolBar1);

    // The context menus hide their items while the archive is empty; they carry items of
    // their own that follow the commands, so the main menu keeps its items.
    auto proxy = [](QMenu* menu, QAction* command) {
        auto* item = menu->addAction(command->icon(), command->text());
        QObject::connect(item, &QAction::triggered, command, &QAction::trigger);
        QObject::connect(command, &QAction::changed, item, [item, command] {
            item->setText(command->text());
            item->setEnabled(command->isEnabled());
        });
        // The changed signal reports later changes only, so the state the command has now must be
        // copied once by hand.
        item->setEnabled(command->isEnabled());
    };
    PopupMenuStringGrid1 = new QMenu(this);
    proxy(PopupMenuStringGrid1, ACopyTable1);
    proxy(PopupMenuStringGrid1, ACopyBlockTable1);
    PopupMenuStringGrid1->addSeparator();
    proxy(PopupMenuStringGrid1, ADeleteResults);
    PopupMenuStringGrid2 = new QMenu(this);
    proxy(PopupMenuStringGrid2, ACopyTable2);
}

// Creates the contents of the client area as children of one plain widget, without positions:
// these come from FormResize. Even the status strip is such a child and not the status bar of
// QMainWindow, so it must be placed there too.
void TForm1::createWidgets() {
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("ClientArea"));
    setCentralWidget(central);
    central->installEventFilter(this); // the layout follows the client area

    StringGrid1 = new TStringGrid1(central);
    StringGrid2 = new TStringGrid2(central);
    Splitter1 = new SplitterBar(central);
    connect(Splitter1, &SplitterBar::dragged, this, [this](int x) {
        const int w = centralWidget()->width();
        // Without a width there is no ratio to compute, and the division below would be by zero.
        if (w <= 0)
            return;
        // Keeps at least 100 pixels for table 1 and normally 40 for the rest: in a client 1000
        // wide, a drag to 30 gives 100 and one to 990 gives 960. The inner max keeps the upper
        // limit from falling below the lower one in a client narrower than 140, which std::clamp
        // does not allow.
        StringGrid1->resize(std::clamp(x, 100, std::max(100, w - 40)), StringGrid1->height());
        Table1Ratio = double(StringGrid1->width()) / w;
        // Must be cleared before the layout runs, or FormResize would put the width of the
        // contents back and undo the drag.
        table1FitsContent_ = false;
        FormResize();
    });
    connect(StringGrid1, &TStringGrid1::contentWidthsChanged, this, [this] { FormResize(); });
    connect(StringGrid2, &TStringGrid2::contentWidthsChanged, this, [this] { FormResize(); });

    PanelResultDT = new QLabel(central);
    PanelResultDT->setObjectName(QStringLiteral("PanelResultDT"));
    PanelResultDT->setAlignment(Qt::AlignCenter);
    PanelResultDT->setFrameShape(QFrame::Panel);
    PanelResultDT->setFrameShadow(QFrame::Sunken);
    QFont bold = PanelResultDT->font();
    bold.setBold(true);
    PanelResultDT->setFont(bold);

    MemoComment = new QPlainTextEdit(central);
    MemoComment->setObjectName(QStringLiteral("MemoComment"));
    // textChanged is emitted for text set by the program as well as for typing, so code that fills
    // the box also reaches MemoCommentChange unless it blocks the signal.
    connect(MemoComment, &QPlainTextEdit::textChanged, this, [this] { MemoCommentChange(); });

    createCharts(central);
    CheckBoxS = new QCheckBox(QStringLiteral("S"), central);
    CheckBoxS->setObjectName(QStringLiteral("CheckBoxS"));
    CheckBoxF = new QCheckBox(QStringLiteral("F"), central);
    CheckBoxF->setObjectName(QStringLiteral("CheckBoxF"));
    // Checked before toggled is connected, so that the handlers do not run while the window is
    // still being built.
    CheckBoxS->setChecked(true);
    CheckBoxF->setChecked(true);
    // They sit on the chart's white, whatever the skin.
    useChartColours({CheckBoxS, CheckBoxF});
    connect(CheckBoxS, &QCheckBox::toggled, this, [this] { CheckBoxSClick(true); });
    connect(CheckBoxF, &QCheckBox::toggled, this, [this] { CheckBoxFClick(true); });

    // Tab goes from part to part of the window, the arrow keys move inside a table; the
    // comment box gives Tab up too rather than typing it.
    MemoComment->setTabChangesFocus(true);
    setTabOrder(StringGrid1, StringGrid2);
    setTabOrder(StringGrid2, MemoComment);
    setTabOrder(MemoComment, CheckBoxS);
    setTabOrder(CheckBoxS, CheckBoxF);

    StatusBar1 = new StatusBarPanel(central);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    sbStatus = new StatusButton(StatusBar1);
    sbStatus->setObjectName(QStringLiteral("sbStatus"));
    connect(sbStatus, &QAbstractButton::clicked, this, [this] { sbStatusClick(); });
    ProgressBar1 = new QProgressBar(StatusBar1);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    ProgressBar1->hide();
    StatusPanel1Text = new QLabel(StatusBar1);
    PanelShapeLink = new QWidget(StatusBar1);
    PanelShapeLink->setObjectName(QStringLiteral("PanelShapeLink"));
    ShapeLink = new LinkLamp(PanelShapeLink);
    ShapeLink->setObjectName(QStringLiteral("ShapeLink"));
    ImageUSB = new QLabel(StatusBar1);
    ImageUSB->setObjectName(QStringLiteral("ImageUSB"));
    ImageUSB->setPixmap(appIcon("usb-link").pixmap(24, 12));
    ImageUSB->hide();

    StringGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    // The popup handler runs first, so that the menu's items are settled before it appears. For a
    // scroll area the point is in viewport coordinates, hence the mapping through the viewport and
    // not through the table.
    connect(StringGrid1, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        PopupMenuStringGrid1Popup();
        PopupMenuStringGrid1->popup(StringGrid1->viewport()->mapToGlobal(p));
    });
    StringGrid2->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(StringGrid2, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        PopupMenuStringGrid2Popup();
        PopupMenuStringGrid2->popup(StringGrid2->viewport()->mapToGlobal(p));
    });
    connect(StringGrid1, &TStringGrid1::currentGridRowChanged, this,
            [this] { StringGrid1Click(); });
    connect(StringGrid2, &TStringGrid2::cellSelected, this,
            [this](int row, int column) { StringGrid2Click(row, column); });
    connectTableCopyKeys();
}

// Lays out the whole client area. In a plain resize table 1 keeps its pixel width and the ratio is
// recomputed; when the window is maximized, goes full screen or returns, the ratio is kept and the
// width recomputed. Window systems may deliver the new size and the new state in either order, so
// what the previous layout saw is remembered to tell the cases apart.
void TForm1::FormResize() {
    guarded("Form1::FormResize", [&] {
        QWidget* client = centralWidget();
        const int cw = client->width();
        const int ch = client->height();
        // Hidden, the client area has no real size yet; laying out then would spoil the ratio.
        if (Table1Ratio == 0 || cw == 0 || !isVisible())
            return;
        // Minimizing keeps the client size, so only maximized and full screen count as a
        // change of shape.
        const Qt::WindowStates state = windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
        // Only a change of width counts, as the ratio concerns nothing else. The values of the
        // previous layout are copied here, before the lines below overwrite them.
        const bool resized = cw != lastLayoutWidth_;
        const bool resizedBefore = lastLayoutResized_;
        const double ratioBefore = ratioBeforeResize_;
        if (resized)
            ratioBeforeResize_ = Table1Ratio;
        lastLayoutWidth_ = cw;
        lastLayoutResized_ = resized;
        bool applyRatio = false;
        if (!layoutStateKnown_ || state != lastLayoutState_) {
            const bool stateChanged = state != lastLayoutState_;
            // The new size came first and its layout kept table 1's pixels, spoiling the
            // ratio: take the one from before that resize.
            if (layoutStateKnown_ && !resized && resizedBefore)
                Table1Ratio = ratioBefore;
            // Example with the size first: width 1000, ratio 0.4, table 400. At 2000 the table
            // stays 400 and the ratio falls to 0.2, but 0.4 was saved; the state change then
            // restores 0.4 and the table becomes 800.
            layoutStateKnown_ = true;
            lastLayoutState_ = state;
            // The state came first: the client still has its old width, and the ratio is
            // applied again when the new one arrives.
            ratioAwaitsResize_ = stateChanged && !resized;
            applyRatio = true;
        } else if (ratioAwaitsResize_ && resized) {
            // Example with the state first: at width 1000 and ratio 0.4 the table stays 400 and
            // the flag is set; when the width becomes 2000 this branch applies 0.4 again and gives
            // 800. Without it the table would stay at 400.
            ratioAwaitsResize_ = false;
            applyRatio = true;
        }
        if (table1FitsContent_) {
            // Until the user sets a width, table 1 is as wide as its columns need, within the
            // limits a stored ratio has, and leaving the drops table room for its labels and
            // a few drops; a narrower pane scrolls sideways.
            const int least = int(cw * 0.2);
            // In a client 1000 wide the limits are 200 and at most 800. If the splitter and the
            // drops table ask for 650, the upper limit is 350, so contents of 500 get 350 and
            // contents of 150 get 200. The outer max keeps the limits in order when the drops
            // table asks for more than there is.
            const int most =
                std::max(least, std::min(int(cw * 0.8),
                                         cw - SplitterBar::Width - StringGrid2->roomyWidth()));
            StringGrid1->resize(std::clamp(StringGrid1->wholeWidth(), least, most),
                                StringGrid1->height());
        } else if (applyRatio) {
            // Rounded and not cut off: the ratio comes from dividing whole pixels, so the product
            // can land just below the old width, and truncation would lose a pixel.
            StringGrid1->resize(int(cw * Table1Ratio + 0.5), StringGrid1->height());
        }
        const int contentHeight = ch - StatusBarHeight;
        // Applies to a width kept from before as well: a table of 480 in a client shrunk to 500
        // becomes 460.
        int t1w = std::clamp(StringGrid1->width(), 100, std::max(100, cw - 40));
        StringGrid1->setGeometry(0, 0, t1w, contentHeight);
        Splitter1->setGeometry(t1w, 0, SplitterBar::Width, contentHeight);
        // Taken from the width really used, after all limits, so a limit that took effect also
        // changes the ratio that later layouts start from.
        Table1Ratio = double(t1w) / cw;

        StatusBar1->setGeometry(0, ch - StatusBarHeight, cw, StatusBarHeight);
        // Must follow the line above, because layoutStatusBar reads the strip's height from the
        // widget.
        layoutStatusBar(cw);

        // The viewport follows the new width only later; take the width it is going to have.
        const QScrollBar* bar = StringGrid1->verticalScrollBar();
        const int viewportWidth =
            t1w - 2 * StringGrid1->frameWidth() - (bar->isVisible() ? bar->sizeHint().width() : 0);
        StringGrid1->applyColumnWidths(
            table1ColumnWidths(std::max(0, viewportWidth), StringGrid1->contentWidths()));

        const int rx = t1w + SplitterBar::Width;
        const int rw = std::max(0, cw - rx);
        // The label column has a minimum that depends on the language and grows when its texts
        // need more. The same width is used below to line up the result panel with that column.
        const int labelWidth =
            std::max(LanguageFlag == LangEnglish ? 180 : 160, StringGrid2->labelColumnWidth());
        StringGrid2->setDropNumbers();
        // No drop column narrower than its texts: a narrow pane scrolls sideways instead, the
        // table growing by the scroll bar so that every row stays in view.
        StringGrid2->applyColumnWidths(table2ColumnWidths(rw, labelWidth, SplitterBar::Width,
                                                          StringGrid2->columnCount(),
                                                          StringGrid2->contentWidths()));
        // The height returned here positions everything beneath the table: with 200, the drop
        // strip starts at 200, the comment box at 248 and the chart at 312.
        const int t2h = StringGrid2->fitToWidth(rw);
        StringGrid2->setGeometry(rx, 0, rw, t2h);
        PanelResultDT->setGeometry(rx, t2h, labelWidth + 1, DropStripHeight);
        // Starts one pixel after the result panel and ends two before the right edge; in a pane
        // narrower than the labels its width is held at zero.
        HistogramChart->setGeometry(rx + labelWidth + 2, t2h, std::max(0, rw - labelWidth - 4),
                                    DropStripHeight);
        const int memoTop = t2h + DropStripHeight;
        MemoComment->setGeometry(rx, memoTop, rw, CommentHeight);
        const int chartTop = memoTop + CommentHeight;
        Chart1->setGeometry(rx, chartTop, rw, std::max(0, contentHeight - chartTop));
        // The boxes must have their final size first: the position of the right one depends on its
        // width, and the test for room on the height.
        CheckBoxS->adjustSize();
        CheckBoxF->adjustSize();
        CheckBoxS->move(rx + 10, chartTop + 4);
        CheckBoxF->move(cw - CheckBoxF->width() - 4, chartTop + 4);
        // The boxes belong to the chart: where a small window leaves the chart no room for
        // them they go, rather than lying over the comment box or the status bar.
        const bool boxesFit = chartTop + 4 + CheckBoxS->height() <= contentHeight;
        // With the chart starting at 312 and a box 20 high, the boxes show from a content height
        // of 336 on. Every layout sets this anew, so hiding a box elsewhere does not last.
        CheckBoxS->setVisible(boxesFit);
        CheckBoxF->setVisible(boxesFit);
        // These siblings can overlap. The boxes have to lie over the chart, and the status strip
        // comes last because the drop strip and comment box keep their height in a low window and
        // may reach down into it.
        CheckBoxS->raise();
        CheckBoxF->raise();
        StatusBar1->raise();
        // A docked window sits against the outer edges of this one, so it is placed again after a
        // change of size; state 0 means floating and leaves it where it is.
        if (frmStatusWindow && frmStatusWindow->dockState() != 0)
            frmStatusWindow->snap();
    });
}

// The first panel takes what the fixed ones leave: at width 1000 it is 730 wide, the lamp stands
// at 936 and the USB picture at 950. The progress bar and the text share the second panel, so
// showing both at once would draw one over the other.
void TForm1::layoutStatusBar(int width) {
    const int panel1 = 200, panel2 = 50, panel3 = 50;
    const int panel0 = std::max(0, width - panel1 - panel2 - 20);
    StatusBar1->setPanelWidths({panel0, panel1, panel2, panel3});
    const int h = StatusBar1->height();
    sbStatus->setGeometry(1, 1, std::max(0, panel0 - 2), h - 2);
    ProgressBar1->setGeometry(panel0 + 3, 4, panel1 - 8, h - 6);
    StatusPanel1Text->setGeometry(panel0 + 4, 1, panel1 - 8, h - 2);
    const int lampX = panel0 + panel1 + 6;
    PanelShapeLink->setGeometry(lampX, (h - 14) / 2, 14, 14);
    ImageUSB->setGeometry(lampX + 14, (h - 12) / 2, 24, 12);
}

// Passes on the distance and not the position: from (100, 100) to (130, 90) the history window
// gets (30, -10). With a null lastPos_ the whole position would count as distance, so the call is
// skipped.
void TForm1::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    // A docked history window travels with the main window.
    const QPoint now = pos();
    if (frmStatusWindow && !lastPos_.isNull())
        frmStatusWindow->mainWindowMoved(now - lastPos_);
    // Stored even without a history window, so that one opened later is not shifted by moves made
    // before it existed.
    lastPos_ = now;
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The first layout with the real client size takes table 1's width from the ratio.
    layoutStateKnown_ = false;
}

// Only looks on: the event still goes to the base class and then to the central widget, so its own
// resize handling is unaffected.
bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == centralWidget() && event->type() == QEvent::Resize)
        FormResize();
    return QMainWindow::eventFilter(watched, event);
}

// Covers a change of state that brings no resize, or whose resize came earlier; FormResize needs
// this call to restore the ratio in that second case.
void TForm1::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        FormResize();
}
