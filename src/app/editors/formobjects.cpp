/*
 * Edits five soil and five object names, each in Russian and English, and moves them between the
 * instrument, a file and the built-in defaults. Reads go into the project document first and from
 * there into the two grids; writes go the other way, grids into document, then document to the
 * instrument or the file. Two flags that outlive the window steer this: one makes a close ask
 * about unwritten names, the other blocks writes until names have been shown. While a transfer
 * runs, busy_ keeps the window open, and a close asked for meanwhile is carried out when the
 * transfer ends.
 */
#include "app/editors/formobjects.h"

#include "app/common/dialogs.h"
#include "app/common/helphook.h"
#include "app/common/projectlock.h"
#include "app/common/windowcontext.h"
#include "app/editors/editorfiles.h"
#include "app/editors/instrumentaction.h"
#include "app/editors/tablegrid.h"
#include "i18n/messages.h"
#include "model/projectdocument.h"
#include "platform/userinterface.h"
#include "usb/events.h"
#include "usb/tablefiles.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>

#include <QVBoxLayout>
#include <cstring>

namespace {

// Set by the constructor and cleared as soon as a close is accepted, so instance() is null already
// while the closed window still waits to be deleted.
TfrmObjects* openEditor = nullptr;

const QString Filter = QStringLiteral("*.NamesVrk|*.NamesVrk|*.*|*.*");
const QString Extension = QStringLiteral(".namesvrk");

} // namespace

// The state is made at the first call and lives until the program ends, which is why it survives
// the window: that one is deleted at each close.
NamesEditorState& namesEditorState() {
    static NamesEditorState state;
    return state;
}

TfrmObjects* TfrmObjects::instance() {
    return openEditor;
}

TfrmObjects::TfrmObjects(WindowContext& context)
    // A dialog-type window of the main window: the window manager keeps it in front of the main
    // window (also when a box closes there), and it has no task bar entry of its own.
    : QWidget(context.window(), Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                    Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      context_(context) {
    openEditor = this;
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("frmObjects"));
    guarded("frmObjects::FormCreate", [&] { FormCreate(); });
    // The delay lets the constructor return and the window appear before the transfer starts. With
    // this as the timer's context, a window deleted within the 100 ms gets no call.
    QTimer::singleShot(100, this, [this] { btnFromDeviceClick(); });
}

TfrmObjects::~TfrmObjects() {
    // A new editor may have been opened between the close and this deletion; the test keeps the
    // old window from clearing the new one's pointer.
    if (openEditor == this)
        openEditor = nullptr;
}

// The order matters: the captions need the grids and buttons, and the final size needs the
// captions. btnClose is the last control made, so changeEvent takes it as the sign that all the
// others exist.
void TfrmObjects::FormCreate() {
    // Row 0 is the header and rows 1 to 5 hold the names. Column 0 is the fixed row number, column
    // 1 the Russian name and column 2 the English one.
    StringGridSoils = new TableGrid(6, {25, 120, 120}, 1, this);
    StringGridObjects = new TableGrid(6, {25, 120, 120}, 1, this);
    StringGridSoils->setObjectName(QStringLiteral("StringGridSoils"));
    StringGridObjects->setObjectName(QStringLiteral("StringGridObjects"));
    for (TableGrid* grid : {StringGridSoils, StringGridObjects}) {
        for (int r = 1; r <= 5; ++r)
            grid->setCellText(r, 0, QString::number(r));
        // The names take the window's width; the numbers keep theirs.
        grid->stretchColumns({1, 2});
        // The grid reports control keys such as Backspace here. The flag is therefore set by the
        // key itself, whether or not the text ends up different.
        grid->keyTyped = [](int, int) { namesEditorState().namesChanged = true; };
        // A null string tells the grid to swallow the key, while the key's own text lets it
        // through. The flag is set before the key is judged, so a refused key counts as a change
        // too.
        grid->keyFilter = [](int, int, const QString& cellText, QChar key) {
            namesEditorState().namesChanged = true;
            return TableFiles::nameKeyAccepted(cellText, key) ? QString(key) : QString();
        };
        // Typed keys and pasted or dropped text alike.
        grid->textAccepted = [this](int, int, const QString& text) {
            return windows1251Only(text);
        };
    }
    auto button = [this](const char* name, void (TfrmObjects::*handler)()) {
        auto* b = new QPushButton(this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, handler);
        return b;
    };
    btnFromDevice = button("btnFromDevice", &TfrmObjects::btnFromDeviceClick);
    btnToDevice = button("btnToDevice", &TfrmObjects::btnToDeviceClick);
    btnFromFile = button("btnFromFile", &TfrmObjects::btnFromFileClick);
    btnToFile = button("btnToFile", &TfrmObjects::btnToFileClick);
    btnDefault = button("btnDefault", &TfrmObjects::btnDefaultClick);
    btnClose = button("btnClose", &TfrmObjects::btnCloseClick);

    // The grids take the width; below them the window's extra height stays empty.
    auto* layout = new QGridLayout(this);
    layout->addWidget(StringGridSoils, 0, 0, Qt::AlignTop);
    layout->addWidget(StringGridObjects, 1, 0, Qt::AlignTop);
    auto* top = new QVBoxLayout;
    for (QPushButton* b : {btnFromDevice, btnToDevice, btnFromFile, btnToFile})
        top->addWidget(b);
    top->addStretch();
    auto* bottom = new QVBoxLayout;
    bottom->addStretch();
    bottom->addWidget(btnDefault);
    bottom->addWidget(btnClose);
    layout->addLayout(top, 0, 1);
    layout->addLayout(bottom, 1, 1);
    layout->setColumnStretch(0, 1);
    // Row 2 holds no widget; as the only row with a stretch it takes all the extra height.
    layout->setRowStretch(2, 1);
    // The grids, then the buttons as they are read: Tab leaves a grid, the arrows move in it.
    const QList<QWidget*> chain = {StringGridSoils, StringGridObjects, btnFromDevice, btnToDevice,
                                   btnFromFile,     btnToFile,         btnDefault,    btnClose};
    // Each call links just one neighbour to the next, so the pairs have to be walked from the
    // front of the chain.
    for (qsizetype i = 1; i < chain.size(); ++i)
        setTabOrder(chain[i - 1], chain[i]);

    FillCaptions();
    // What the tables hold now (the project's, or the last ones read) until the instrument
    // answers.
    SoilsNamesToForm();
    ObjectsNamesToForm();
    // The header texts decide the least width of the grids, so the size is taken only now, and the
    // centring below relies on it.
    adjustSize();
    // Puts the middle of the editor on the middle of the main window. With that middle at (960,
    // 540) and an editor of 600 x 400, whose rect() centre is (299, 199), the editor goes to (661,
    // 341).
    if (context_.window())
        move(context_.window()->frameGeometry().center() - rect().center());
}

// Runs once while the window is built and again at each language change. It writes only row 0 of
// the grids, so names being edited are not lost.
void TfrmObjects::FillCaptions() {
    guarded("frmObjects::FillCaptions", [&] {
        setWindowTitle(Msg(MsgId::NamesWindowTitle));
        btnFromDevice->setText(Msg(MsgId::ButtonFromDevice));
        btnToDevice->setText(Msg(MsgId::ButtonToDevice));
        btnFromFile->setText(Msg(MsgId::ButtonFromFile));
        btnToFile->setText(Msg(MsgId::ButtonToFile));
        btnDefault->setText(Msg(MsgId::ButtonDefaults));
        btnClose->setText(Msg(MsgId::ButtonClose));
        // The headers are the same in both languages.
        const QString headers[2][3] = {
            {QStringLiteral("№"), QStringLiteral("Название грунта"), QStringLiteral("Soil name")},
            {QStringLiteral("№"), QStringLiteral("Название объекта"),
             QStringLiteral("Object name")}};
        for (int c = 0; c < 3; ++c) {
            StringGridSoils->setCellText(0, c, headers[0][c]);
            StringGridObjects->setCellText(0, c, headers[1][c]);
        }
    });
}

// A switch of the program's language: the captions follow at once, the names stay as typed.
void TfrmObjects::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // (Only once the window is made.)
    if (event->type() == QEvent::LanguageChange && btnClose)
        FillCaptions();
}

// Texts are indexed by row and language from 0, cells from 1 because of the header row and the
// number column: texts[0][1], the first English name, goes to cell (1, 2). The empty flag is only
// ever cleared here; a later table without names does not set it again, so writing stays possible
// once a name has been shown.
void TfrmObjects::namesToGrid(TableGrid* grid, const uint8_t* table) {
    const TableFiles::NameTexts texts = TableFiles::namesFromTable(table);
    for (int r = 0; r < TableFiles::NameRows; ++r)
        for (int c = 0; c < 2; ++c)
            grid->setCellText(r + 1, c + 1, texts[size_t(r)][size_t(c)]);
    if (TableFiles::anyName(texts))
        namesEditorState().tablesEmpty = false;
}

// The cell editor is committed first, otherwise the text still being typed would be missing from
// the table. The caller passes a table already filled with the project's bytes, so anything the
// conversion leaves alone keeps its value.
void TfrmObjects::gridToNames(TableGrid* grid, uint8_t* table) {
    grid->commitEditing();
    TableFiles::NameTexts texts;
    for (int r = 0; r < TableFiles::NameRows; ++r)
        for (int c = 0; c < 2; ++c)
            texts[size_t(r)][size_t(c)] = grid->cellText(r + 1, c + 1);
    TableFiles::namesToTable(texts, table);
}

void TfrmObjects::SoilsNamesToForm() {
    guarded("frmObjects::SoilsNamesToForm",
            [&] { namesToGrid(StringGridSoils, context_.document().archive().SoilNames); });
}

void TfrmObjects::ObjectsNamesToForm() {
    guarded("frmObjects::ObjectsNamesToForm",
            [&] { namesToGrid(StringGridObjects, context_.document().archive().ObjectNames); });
}

// The names are changed in a local copy and handed over through setSoilNames; the archive's own
// bytes are not written directly.
void TfrmObjects::FormToSoilsNames() {
    guarded("frmObjects::FormToSoilsNames", [&] {
        uint8_t names[NameTableSize];
        std::memcpy(names, context_.document().archive().SoilNames, NameTableSize);
        gridToNames(StringGridSoils, names);
        context_.document().setSoilNames(names);
    });
}

void TfrmObjects::FormToObjectsNames() {
    guarded("frmObjects::FormToObjectsNames", [&] {
        uint8_t names[NameTableSize];
        std::memcpy(names, context_.document().archive().ObjectNames, NameTableSize);
        gridToNames(StringGridObjects, names);
        context_.document().setObjectNames(names);
    });
}

// Reads the soil table, then the object table, each into the document and then into its grid. A
// negative result means the command did not end: the warning follows and the rest is skipped, so
// the changed flag keeps its value. A result that is neither negative nor UsbOk only leaves out
// the success message.
void TfrmObjects::btnFromDeviceClick() {
    guarded("frmObjects::btnFromDeviceClick", [&] {
        InstrumentAction action(context_);
        if (!action.started())
            return;
        busy_ = true;
        UserInterface& ui = context_.ui();
        ProjectDocument& document = context_.document();
        uint8_t names[NameTableSize];
        // This lambda is called on the spot: a return inside it leaves the transfer early, yet
        // busy_ is still cleared right after it.
        [&] {
            ui.status(Msg(MsgId::ReadingSoilNames));
            // The buffer starts as the project's table, so what goes back to the document is
            // defined whatever the read fills in.
            std::memcpy(names, document.archive().SoilNames, NameTableSize);
            int result = readNameTable(NameTable::Soils, names, action.runner());
            document.setSoilNames(names);
            if (result < 0)
                return action.timedOut(Msg(MsgId::TransferReadFailed));
            SoilsNamesToForm();
            if (result == UsbOk)
                ui.status(Msg(MsgId::SoilNamesRead));
            ui.status(Msg(MsgId::ReadingObjectNames));
            std::memcpy(names, document.archive().ObjectNames, NameTableSize);
            result = readNameTable(NameTable::Objects, names, action.runner());
            document.setObjectNames(names);
            if (result < 0)
                return action.timedOut(Msg(MsgId::TransferReadFailed));
            ObjectsNamesToForm();
            if (result == UsbOk)
                ui.status(Msg(MsgId::ObjectNamesRead));
            namesEditorState().namesChanged = false;
        }();
        busy_ = false;
    });
    // closeEvent turned a close away during the transfer. It is repeated from the event loop, once
    // this handler has returned, and then finds busy_ cleared and can ask its usual question.
    if (closeAfterAction_)
        QTimer::singleShot(0, this, &QWidget::close);
}

// The grids call this for typed and pasted text alike. A Cyrillic letter passes; a Chinese
// character has no Windows-1251 form, so the whole text is refused. The reason goes to the status
// bar, which does not interrupt the typing as a box would.
bool TfrmObjects::windows1251Only(const QString& text) {
    const QString lacking = TableFiles::charactersWithoutWindows1251Form(text);
    if (lacking.isEmpty())
        return true;
    context_.ui().status(
        Tr(u"Не введено: названия хранятся в приборе в кодировке Windows-1251, в ней нет "
           u"символов ",
           u"Not entered: the device keeps names in Windows-1251, which has no characters ") +
        u'"' + lacking + u'"');
    return false;
}

// Compares what the grids show with what the tables would keep, and asks only when something
// differs. It has to run before the grids are copied into the document: after a No the document is
// then still as it was. Both callers give up their write when it returns false.
bool TfrmObjects::namesKeptOrAccepted() {
    QStringList lines;
    const struct {
        TableGrid* grid;
        const char16_t* russian;
        const char16_t* english;
    } grids[] = {{StringGridSoils, u"Грунт", u"Soil"}, {StringGridObjects, u"Объект", u"Object"}};
    for (const auto& g : grids) {
        g.grid->commitEditing();
        TableFiles::NameTexts texts;
        for (int r = 0; r < TableFiles::NameRows; ++r)
            for (int c = 0; c < 2; ++c)
                texts[size_t(r)][size_t(c)] = g.grid->cellText(r + 1, c + 1);
        for (const TableFiles::NameChange& change : TableFiles::nameChanges(texts)) {
            QStringList why;
            if (change.cut)
                why << Tr(u"длиннее 20 байт", u"longer than 20 bytes");
            if (change.replaced)
                why << Tr(u"символы вне Windows-1251 станут \"?\"",
                          u"characters outside Windows-1251 become \"?\"");
            // Rows and columns of a change count from 0. An English name of 23 letters in the
            // first soil row gives a line starting with "Soil 1 (English)", then the text as
            // shown, the text as kept, and "longer than 20 bytes" as the reason.
            lines << Tr(g.russian, g.english) + u' ' + QString::number(change.row + 1) + u' ' +
                         (change.column == 0 ? Tr(u"(рус.)", u"(Russian)")
                                             : Tr(u"(англ.)", u"(English)")) +
                         QStringLiteral(": \"") + change.shown + QStringLiteral("\" -> \"") +
                         change.kept + QStringLiteral("\" (") + why.join(QStringLiteral(", ")) +
                         u')';
        }
    }
    if (lines.isEmpty())
        return true;
    return EditorFiles::confirmWrite(
        Tr(u"Эти названия будут записаны изменёнными:", u"These names will be written changed:") +
            u'\n' + lines.join(u'\n') + QStringLiteral("\n\n") +
            Tr(u"Записать их так?", u"Write them so?"),
        true);
}

// A click has no use for the result; the question at closing does, through closeEvent.
void TfrmObjects::btnToDeviceClick() {
    writeToDevice();
}

// False comes back only when the user declines the changed names. Empty tables, an action that
// could not start and a transfer that timed out all return true.
bool TfrmObjects::writeToDevice() {
    bool done = true;
    guarded("frmObjects::btnToDeviceClick", [&] {
        if (namesEditorState().tablesEmpty)
            return;
        InstrumentAction action(context_);
        if (!action.started())
            return;
        // Set before the question about changed names, so the window cannot be closed while that
        // box is open. The instrument and the project lock are held during the question too.
        busy_ = true;
        UserInterface& ui = context_.ui();
        const Archive& a = context_.document().archive();
        [&] {
            if (!namesKeptOrAccepted()) {
                done = false;
                ui.status(Tr(u"Названия не записаны в прибор", u"The names are not saved in "
                                                               u"the device"));
                return;
            }
            // The bytes sent below are those of the document's archive, so the grid has to be
            // copied there first.
            FormToSoilsNames();
            ui.status(Msg(MsgId::WritingSoilNames));
            int result = writeNameTable(NameTable::Soils, a.SoilNames, action.runner());
            if (result < 0)
                return action.timedOut(Msg(MsgId::TransferWriteFailed));
            if (result == UsbOk)
                ui.status(Msg(MsgId::SoilNamesWritten));
            // The object names enter the document only after the soil names have been sent; when
            // that first transfer times out, the document's object table is left as it was.
            FormToObjectsNames();
            ui.status(Msg(MsgId::WritingObjectNames));
            result = writeNameTable(NameTable::Objects, a.ObjectNames, action.runner());
            if (result < 0)
                return action.timedOut(Msg(MsgId::TransferWriteFailed));
            if (result == UsbOk)
                ui.status(Msg(MsgId::ObjectNamesWritten));
            namesEditorState().namesChanged = false;
        }();
        busy_ = false;
    });
    if (closeAfterAction_)
        QTimer::singleShot(0, this, &QWidget::close);
    return done;
}

// No instrument action is made here, so the method checks for a running transfer and a locked
// project itself. The file's names go into the document first and are then shown from there.
void TfrmObjects::btnFromFileClick() {
    guarded("frmObjects::btnFromFileClick", [&] {
        if (busy_ || context_.projectLock().locked())
            return;
        const QString path = Dialogs::openFileName(
            Msg(MsgId::OpenFileTitle), EditorFiles::startFolder(context_), QString(), Filter);
        if (path.isEmpty())
            return;
        EditorFiles::rememberFolder(context_, path);
        IniFile ini;
        // A file that cannot be loaded and one that holds no acceptable names end in the same
        // warning, before the document or the grids are touched. The second test runs only on a
        // file that was loaded.
        if (!TableFiles::loadIni(path, ini) || !TableFiles::namesFileAccepted(ini)) {
            context_.ui().warning(Msg(MsgId::FileUnreadable) + QStringLiteral(": ") +
                                  QFileInfo(path).fileName());
            return;
        }
        uint8_t soils[NameTableSize], objects[NameTableSize];
        std::memcpy(soils, context_.document().archive().SoilNames, NameTableSize);
        std::memcpy(objects, context_.document().archive().ObjectNames, NameTableSize);
        TableFiles::namesFromFile(ini, soils, objects);
        context_.document().setSoilNames(soils);
        context_.document().setObjectNames(objects);
        context_.ui().status(Msg(MsgId::NamesReadFromFile) + path);
        SoilsNamesToForm();
        ObjectsNamesToForm();
        // The instrument does not have these names yet, so closing the window has to ask about
        // them.
        namesEditorState().namesChanged = true;
    });
}

// Saving to a file leaves the changed flag alone: names not yet written to the instrument still
// bring up the question at closing.
void TfrmObjects::btnToFileClick() {
    guarded("frmObjects::btnToFileClick", [&] {
        if (namesEditorState().tablesEmpty || busy_ || context_.projectLock().locked())
            return;
        if (!namesKeptOrAccepted()) {
            context_.ui().status(Tr(u"Названия не сохранены в файл", u"The names are not saved "
                                                                     u"to a file"));
            return;
        }
        // The grids are copied before the file dialog opens, so the document holds the shown names
        // even when the dialog is then cancelled.
        FormToSoilsNames();
        FormToObjectsNames();
        QString folder = EditorFiles::startFolder(context_);
        QString proposed = TableFiles::proposedFileName(QDateTime::currentDateTime(), Extension);
        QString path;
        // An empty answer from renamedProjectChoice means that the chosen path may be used.
        // Otherwise its answer becomes the next proposal: "C:/work/site.namesvrk" gives the folder
        // "C:/work/" and the name "site.namesvrk". Cancelling the dialog leaves the method without
        // writing a file.
        for (;;) {
            path = Dialogs::saveFileName(Msg(MsgId::ActionSaveAs), folder, proposed, Filter,
                                         QStringLiteral("NamesVrk"));
            if (path.isEmpty())
                return;
            EditorFiles::rememberFolder(context_, path);
            // A project file is never overwritten with names: the dialog asks again.
            const QString renamed = TableFiles::renamedProjectChoice(path, Extension);
            if (renamed.isEmpty())
                break;
            folder = QFileInfo(renamed).absolutePath() + u'/';
            proposed = QFileInfo(renamed).fileName();
        }
        // The final name can differ from the chosen one, so the write, the warning and the status
        // message all use this path.
        path = TableFiles::finalFileName(path, Extension);
        const Archive& a = context_.document().archive();
        if (!TableFiles::writeFileAtomically(
                path, TableFiles::namesFileBytes(a.SoilNames, a.ObjectNames))) {
            context_.ui().warning(Msg(MsgId::CannotCreateFile) + QStringLiteral(". \"") + path +
                                  u'"');
            return;
        }
        context_.ui().status(Msg(MsgId::NamesSavedToFile) + path);
    });
}

// Fills the grids only; the document keeps its names until a write copies the grids into it.
void TfrmObjects::btnDefaultClick() {
    guarded("frmObjects::btnDefaultClick", [&] {
        const TableFiles::NameTexts defaults[2] = {TableFiles::defaultSoilNames(),
                                                   TableFiles::defaultObjectNames()};
        TableGrid* grids[2] = {StringGridSoils, StringGridObjects};
        for (int g = 0; g < 2; ++g)
            for (int r = 0; r < TableFiles::NameRows; ++r)
                for (int c = 0; c < 2; ++c)
                    grids[g]->setCellText(r + 1, c + 1, defaults[g][size_t(r)][size_t(c)]);
        context_.ui().status(Msg(MsgId::NamesDefaultsFilled));
        // The defaults count as shown names, so they can be written even if nothing was ever read
        // from the instrument.
        namesEditorState().tablesEmpty = false;
        namesEditorState().namesChanged = true;
    });
}

void TfrmObjects::btnCloseClick() {
    close();
}

void TfrmObjects::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1) {
        HelpHook::open(QStringLiteral("names.html"));
        return;
    }
    // Escape that no control used (a cell being edited takes it back) closes the window as its
    // close button does, with the same question about unwritten names.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Ends in one of three ways: during a transfer the close is put off, a refused question keeps the
// window open, and anything else lets it close.
void TfrmObjects::closeEvent(QCloseEvent* event) {
    if (busy_) {
        closeAfterAction_ = true;
        event->ignore();
        return;
    }
    bool closing = true;
    guarded("frmObjects::FormClose", [&] {
        // The question gets writeToDevice as its way to save. That call sets busy_ for its
        // duration, so a second close arriving meanwhile lands in the branch above.
        closing = EditorFiles::closeQuestion(
            context_, namesEditorState().namesChanged, Msg(MsgId::NamesChangedQuestion),
            Msg(MsgId::NamesWindowClosed), [this] { return writeToDevice(); });
    });
    if (!closing) {
        // A close remembered from a transfer is dropped with the user's refusal; left set, the
        // flag would close the window after the next transfer.
        closeAfterAction_ = false;
        event->ignore();
        return;
    }
    // Cleared now and not left to the destructor, because Qt deletes a closed window only later
    // and a new editor may be opened before that.
    openEditor = nullptr;
    event->accept();
}
