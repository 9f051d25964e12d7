/*
 * Shows a table of ten soils with coefficients A0 and A1 and moves it between the grid, the global
 * CoefKu array, the instrument and files. A read from the instrument fills CoefKu and then the
 * grid; a write checks the cells, confirms the changes against CoefKu, and only then updates it
 * and sends it. Loading a file or the defaults alters the grid alone. The flags in kuEditorState
 * outlive the window, while busy_ and closeAfterAction_ put off a close asked for during a
 * transfer.
 */
#include "app/editors/formcoefku.h"

#include "app/common/dialogs.h"
#include "app/common/helphook.h"
#include "app/common/projectlock.h"
#include "app/common/windowcontext.h"
#include "app/editors/editorfiles.h"
#include "app/editors/instrumentaction.h"
#include "app/editors/tablegrid.h"
#include "i18n/messages.h"
#include "model/model.h"
#include "model/projectdocument.h"
#include "platform/userinterface.h"
#include "usb/events.h"
#include "usb/tablefiles.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QPushButton>
#include <QTimer>

#include <QVBoxLayout>
#include <cstring>

namespace {

// The open editor or null: set by the constructor, cleared by closeEvent and, failing that, by the
// destructor.
TfrmCoefKu* openEditor = nullptr;

const QString Filter = QStringLiteral("*.CoefKuVrk|*.CoefKuVrk|*.*|*.*");
const QString Extension = QStringLiteral(".CoefKuVrk");

// Asked of the default locale at every call, so formatting, parsing and the key filter follow the
// same decimal sign.
QString separator() {
    return QLocale().decimalPoint();
}

// "1 A0, 3 A1": the cells as the grid numbers its rows.
QString cellList(const QList<TableFiles::KuCell>& cells) {
    QStringList names;
    for (const TableFiles::KuCell& cell : cells)
        names << TableFiles::kuCellName(cell);
    return names.join(QStringLiteral(", "));
}

} // namespace

// Made at the first call and kept until the program ends, so a new editor window starts with the
// flags the last one left.
KuEditorState& kuEditorState() {
    static KuEditorState state;
    return state;
}

TfrmCoefKu* TfrmCoefKu::instance() {
    return openEditor;
}

TfrmCoefKu::TfrmCoefKu(WindowContext& context)
    // A dialog-type window of the main window: the window manager keeps it in front of the main
    // window (also when a box closes there), and it has no task bar entry of its own.
    : QWidget(context.window(), Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), context_(context) {
    openEditor = this;
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("frmCoefKu"));
    guarded("frmCoefKu::FormCreate", [&] { FormCreate(); });
    // The first read starts from the event loop, 100 ms after construction. With `this` as its
    // context, the timer call is dropped if the window is destroyed earlier.
    QTimer::singleShot(100, this, [this] { btnFromDeviceClick(); });
}

TfrmCoefKu::~TfrmCoefKu() {
    // A closed window is deleted some time after closeEvent, and by then a new editor may have
    // registered itself; the test keeps that newer pointer.
    if (openEditor == this)
        openEditor = nullptr;
}

void TfrmCoefKu::FormCreate() {
    // Row 0 holds the captions and columns 0 and 1 the number and name, so coefficient c of soil n
    // sits in cell (n + 1, c + 2): A1 of soil 0 is cell (1, 3).
    StringGridCoefKu = new TableGrid(11, {20, 125, 100, 100}, 2, this);
    StringGridCoefKu->setObjectName(QStringLiteral("StringGridCoefKu"));
    for (int r = 1; r <= TableFiles::KuRows; ++r)
        StringGridCoefKu->setCellText(r, 0, QString::number(r));
    StringGridCoefKu->setFixedSize(StringGridCoefKu->fullSize());
    StringGridCoefKu->keyTyped = [](int row, int column) {
        if (row > 0 && column > 1)
            kuEditorState().coefficientsChanged = true;
    };
    // The caption row gives an empty text for every key, and the first two columns give the key
    // back unchanged. In the coefficient columns the table is flagged as changed before kuKeyText
    // translates the key with the current decimal sign.
    StringGridCoefKu->keyFilter = [](int row, int column, const QString&, QChar key) {
        if (row == 0)
            return QString();
        if (column < 2)
            return QString(key);
        kuEditorState().coefficientsChanged = true;
        return TableFiles::kuKeyText(key, separator());
    };
    StringGridCoefKu->marked = [](int, int, const QString& text) {
        return !TableFiles::parseCoefficient(text, separator()).has_value();
    };

    auto button = [this](const char* name, void (TfrmCoefKu::*handler)()) {
        auto* b = new QPushButton(this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, handler);
        return b;
    };
    btnFromDevice = button("btnFromDevice", &TfrmCoefKu::btnFromDeviceClick);
    btnToDevice = button("btnToDevice", &TfrmCoefKu::btnToDeviceClick);
    btnFromFile = button("btnFromFile", &TfrmCoefKu::btnFromFileClick);
    btnToFile = button("btnToFile", &TfrmCoefKu::btnToFileClick);
    ButtonDefault = button("ButtonDefault", &TfrmCoefKu::ButtonDefaultClick);
    btnClose = button("btnClose", &TfrmCoefKu::btnCloseClick);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(StringGridCoefKu, 0, Qt::AlignTop);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {btnFromDevice, btnToDevice, btnFromFile, btnToFile})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(ButtonDefault);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);
    // Ties the window to the layout's size hint, so it resizes by itself when a language switch
    // makes the captions longer or shorter.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // The grid, then the buttons from the top: Tab leaves the grid, the arrows move in it.
    const QList<QWidget*> chain = {StringGridCoefKu, btnFromDevice, btnToDevice, btnFromFile,
                                   btnToFile,        ButtonDefault, btnClose};
    for (qsizetype i = 1; i < chain.size(); ++i)
        setTabOrder(chain[i - 1], chain[i]);

    // Texts come before adjustSize and the move, because both depend on the final width of the
    // captions.
    FillCaptions();
    fillNames(false);
    adjustSize();
    // Centres the window on the main window: with that frame's centre at (500, 400) and a window
    // of 300 x 200, whose own centre is (149, 99), the corner goes to (351, 301).
    if (context_.window())
        move(context_.window()->frameGeometry().center() - rect().center());
}

void TfrmCoefKu::FillCaptions() {
    guarded("frmCoefKu::FillCaptions", [&] {
        setWindowTitle(Msg(MsgId::KuWindowTitle));
        btnFromDevice->setText(Msg(MsgId::ButtonFromDevice));
        btnToDevice->setText(Msg(MsgId::ButtonToDevice));
        btnFromFile->setText(Msg(MsgId::ButtonFromFile));
        btnToFile->setText(Msg(MsgId::ButtonToFile));
        ButtonDefault->setText(Msg(MsgId::ButtonDefaults));
        btnClose->setText(Msg(MsgId::ButtonClose));
        StringGridCoefKu->setCellText(0, 0, QStringLiteral("№"));
        StringGridCoefKu->setCellText(0, 1, Msg(MsgId::ColumnSoilName));
        StringGridCoefKu->setCellText(0, 2, QStringLiteral("A0"));
        StringGridCoefKu->setCellText(0, 3, QStringLiteral("A1"));
    });
}

// A switch of the program's language: the captions and the soil names (which are not typed
// here) follow at once; the coefficients stay as they are, changed or not.
void TfrmCoefKu::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // btnClose is the last widget made of those FillCaptions uses, so once it is set the others
    // exist too.
    if (event->type() != QEvent::LanguageChange || !btnClose) // not before the window is made
        return;
    FillCaptions();
    guarded("frmCoefKu::LanguageChange", [&] {
        fillNames(false);
        // The first pass overwrote every name. If the defaults were shown, the second fills the
        // cells left empty with default names in the new language, as ButtonDefaultClick did.
        if (defaultNamesShown_)
            fillNames(true);
    });
}

// Soil numbers 0..4 have their built-in names, 5..9 those of the project's table; `onlyEmpty`
// fills only empty cells, 5..9 then with the default names.
void TfrmCoefKu::fillNames(bool onlyEmpty) {
    // Read once, so that all the names of one pass are in the same language.
    const int language = LanguageFlag.load();
    for (int n = 0; n < TableFiles::KuRows; ++n) {
        if (onlyEmpty && !StringGridCoefKu->cellText(n + 1, 1).isEmpty())
            continue;
        QString name;
        // The default names begin at soil 5, hence the offset: soil 7 takes DefaultSoilNames[2],
        // at index 0 for Russian and index 1 for any other language.
        if (onlyEmpty && n >= 5)
            name =
                QString::fromUtf16(Model::DefaultSoilNames[n - 5][language == LangRussian ? 0 : 1]);
        else
            name = Model::PreparePrintSoilName(context_.document().archive(), uint8_t(n), language);
        StringGridCoefKu->setCellText(n + 1, 1, name);
    }
}

void TfrmCoefKu::CoefKuToForm() {
    guarded("frmCoefKu::CoefKuToForm", [&] {
        fillNames(false);
        // The names now come from the project's table alone, so a later language switch must not
        // add default ones.
        defaultNamesShown_ = false;
        const TableFiles::KuTexts texts = TableFiles::kuToTexts(CoefKu, separator());
        for (int r = 0; r < TableFiles::KuRows; ++r)
            for (int c = 0; c < 2; ++c)
                StringGridCoefKu->setCellText(r + 1, c + 2, texts[size_t(r)][size_t(c)]);
        // Opens the way for writeToDevice and btnToFileClick, which return at once while the table
        // counts as empty.
        kuEditorState().tableEmpty = false;
    });
}

void TfrmCoefKu::FormToCoefKu() {
    guarded("frmCoefKu::FormToCoefKu", [&] {
        // Must precede the reading of the cells, so that a cell still being edited is taken with
        // its new text.
        StringGridCoefKu->commitEditing();
        TableFiles::KuTexts texts;
        for (int r = 0; r < TableFiles::KuRows; ++r)
            for (int c = 0; c < 2; ++c)
                texts[size_t(r)][size_t(c)] = StringGridCoefKu->cellText(r + 1, c + 2);
        TableFiles::textsToKu(texts, CoefKu, separator());
    });
}

void TfrmCoefKu::btnFromDeviceClick() {
    guarded("frmCoefKu::btnFromDeviceClick", [&] {
        InstrumentAction action(context_);
        if (!action.started())
            return;
        // While this is set, closeEvent puts a close off and the file buttons do nothing, so
        // neither the window nor the grid is taken away during the transfer.
        busy_ = true;
        UserInterface& ui = context_.ui();
        // The work runs in an inner function called on the spot: an early return leaves only that
        // function, and busy_ is still reset below.
        [&] {
            ui.status(Msg(MsgId::ReadingSoilNames));
            uint8_t soils[NameTableSize];
            // The read works on a copy that starts with the project's names. Entries it does not
            // touch therefore keep their names when setSoilNames stores the whole table.
            std::memcpy(soils, context_.document().archive().SoilNames, NameTableSize);
            int result = readNameTable(NameTable::Soils, soils, action.runner());
            context_.document().setSoilNames(soils);
            // A negative result ends the action before the coefficients are asked for. Any other
            // result goes on to them, though only UsbOk reports the names as read.
            if (result < 0)
                return action.timedOut(Msg(MsgId::TransferReadFailed));
            if (result == UsbOk)
                ui.status(Msg(MsgId::SoilNamesRead));
            ui.status(Msg(MsgId::ReadingKu));
            result = readKuTable(CoefKu, action.runner());
            if (result < 0)
                return action.timedOut(Msg(MsgId::TransferReadFailed));
            // Also refills the name column, so the soil names stored a moment ago appear together
            // with the coefficients.
            CoefKuToForm();
            // The grid shows what the instrument holds: nothing is left to write.
            kuEditorState().coefficientsChanged = false;
            if (result == UsbOk)
                ui.status(Msg(MsgId::KuRead));
            else if (result > 8)
                ui.status(Msg(MsgId::KuNotSupported));
        }();
        busy_ = false;
    });
    // Carries out a close that was put off while busy_ was set. The zero timer runs it from the
    // event loop, after this method has returned.
    if (closeAfterAction_)
        QTimer::singleShot(0, this, &QWidget::close);
}

void TfrmCoefKu::btnToDeviceClick() {
    writeToDevice();
}

TableFiles::KuTexts TfrmCoefKu::gridTexts() const {
    TableFiles::KuTexts texts;
    for (int r = 0; r < TableFiles::KuRows; ++r)
        for (int c = 0; c < 2; ++c)
            texts[size_t(r)][size_t(c)] = StringGridCoefKu->cellText(r + 1, c + 2);
    return texts;
}

// Tells whether every coefficient cell holds a number; if not, names the offending cells in the
// status bar and takes the user to the first.
bool TfrmCoefKu::everyCellANumber(const TableFiles::KuTexts& texts) {
    const QList<TableFiles::KuCell> cells = TableFiles::kuCellsWithoutNumber(texts, separator());
    if (cells.isEmpty())
        return true;
    context_.ui().status(Tr(u"Коэффициенты не записаны в прибор: нет числа в ячейках ",
                            u"The coefficients are not saved in the device: no number in the "
                            u"cells ") +
                         cellList(cells));
    // Cells are counted from 0 without captions: row 2, column 1 is A1 of the third soil, in grid
    // cell (3, 3).
    StringGridCoefKu->setCurrentCell(cells.front().row + 1, cells.front().column + 2);
    StringGridCoefKu->setFocus();
    return false;
}

// Lists each changed row, with a second list for new values outside the plausible range. `before`
// is what CoefKu holds, `after` the table about to replace it.
bool TfrmCoefKu::confirmChanges(const KuEntry* before, const KuEntry* after) {
    const QList<TableFiles::KuChange> changes = TableFiles::kuChanges(before, after);
    // Nothing new for the instrument: there is nothing to weigh up.
    if (changes.isEmpty())
        return true;
    const QString sep = separator();
    auto soil = [this](int row) {
        return QString::number(row + 1) + u' ' + StringGridCoefKu->cellText(row + 1, 1).trimmed() +
               QStringLiteral(": ");
    };
    QString text = Tr(u"Записать в прибор коэффициенты вычисления Kу? Изменятся:",
                      u"Save the Ku calculation coefficients to the device? These change:");
    QStringList implausible;
    for (const TableFiles::KuChange& change : changes) {
        text += u'\n' + soil(change.row) + TableFiles::describeKuChange(change, sep);
        // Only changed rows are judged, and by their new value, so an implausible row that stays
        // as it was raises no warning.
        if (!TableFiles::kuPlausible(change.after))
            implausible << soil(change.row) + TableFiles::describeKuRange(change.after, sep);
    }
    if (!implausible.isEmpty())
        text += QStringLiteral("\n\n") +
                Tr(u"Внимание: Kу выходит за пределы %1 ... %2:",
                   u"Warning: Ku leaves the range %1 ... %2:")
                    .arg(TableFiles::formatKuValue(TableFiles::KuPlausibleLowest, sep),
                         TableFiles::formatKuValue(TableFiles::KuPlausibleHighest, sep)) +
                u'\n' + implausible.join(u'\n');
    // One implausible row is enough to turn the question into a warning with Cancel as the
    // default.
    return EditorFiles::confirmWrite(text, !implausible.isEmpty());
}

// False only when a cell holds no number or the user cancels the confirmation; closeEvent then
// keeps the window open.
bool TfrmCoefKu::writeToDevice() {
    bool done = true;
    guarded("frmCoefKu::btnToDeviceClick", [&] {
        if (kuEditorState().tableEmpty)
            return;
        StringGridCoefKu->commitEditing();
        const TableFiles::KuTexts texts = gridTexts();
        // Checked before the action starts, so a bad cell costs no exchange with the instrument
        // and leaves CoefKu alone.
        if (!everyCellANumber(texts)) {
            done = false;
            return;
        }
        InstrumentAction action(context_);
        if (!action.started())
            return;
        busy_ = true;
        UserInterface& ui = context_.ui();
        [&] {
            KuEntry table[TableFiles::KuRows];
            // Starting from a copy of CoefKu means that whatever textsToKu leaves untouched
            // compares as unchanged.
            std::memcpy(table, CoefKu, sizeof table);
            TableFiles::textsToKu(texts, table, separator());
            if (!confirmChanges(CoefKu, table)) {
                done = false;
                ui.status(Tr(u"Запись коэффициентов в прибор отменена",
                             u"Saving the coefficients to the device is cancelled"));
                return;
            }
            // CoefKu changes only after the confirmation. A cancelled write leaves it as it was,
            // so the next attempt lists the same changes again.
            FormToCoefKu();
            ui.status(Msg(MsgId::WritingKu));
            const int result = writeKuTable(CoefKu, action.runner());
            if (result < 0)
                return action.timedOut(Msg(MsgId::TransferWriteFailed));
            if (result == UsbOk)
                ui.status(Msg(MsgId::KuWritten));
            else if (result > 8)
                ui.status(Msg(MsgId::KuNotSupported));
            kuEditorState().coefficientsChanged = false;
        }();
        busy_ = false;
    });
    if (closeAfterAction_)
        QTimer::singleShot(0, this, &QWidget::close);
    return done;
}

void TfrmCoefKu::btnFromFileClick() {
    guarded("frmCoefKu::btnFromFileClick", [&] {
        // A file must not replace the cells while a transfer is using the table.
        if (busy_)
            return;
        const QString path = Dialogs::openFileName(
            Msg(MsgId::OpenFileTitle), EditorFiles::startFolder(context_), QString(), Filter);
        if (path.isEmpty())
            return;
        EditorFiles::rememberFolder(context_, path);
        IniFile ini;
        // Both tests come before the grid is touched, so a rejected file leaves the table as it
        // was.
        if (!TableFiles::loadIni(path, ini) || !TableFiles::kuFileAccepted(ini)) {
            context_.ui().warning(Msg(MsgId::FileUnreadable) + QStringLiteral(": ") +
                                  QFileInfo(path).fileName());
            return;
        }
        const TableFiles::KuTexts texts = TableFiles::kuFromFile(ini);
        for (int r = 0; r < TableFiles::KuRows; ++r)
            for (int c = 0; c < 2; ++c)
                StringGridCoefKu->setCellText(r + 1, c + 2, texts[size_t(r)][size_t(c)]);
        // Cells that still hold no number (a point and a comma are both taken) are said so
        // here, before anyone relies on the file.
        const QList<TableFiles::KuCell> cells =
            TableFiles::kuCellsWithoutNumber(texts, separator());
        if (cells.isEmpty())
            context_.ui().status(Msg(MsgId::KuReadFromFile) + path);
        else
            context_.ui().status(Tr(u"Нет числа в ячейках ", u"No number in the cells ") +
                                 cellList(cells) + Tr(u" файла ", u" of the file ") + path);
        // The instrument does not hold these values yet, so a close while it is connected asks
        // about them.
        kuEditorState().coefficientsChanged = true;
    });
}

void TfrmCoefKu::btnToFileClick() {
    guarded("frmCoefKu::btnToFileClick", [&] {
        if (kuEditorState().tableEmpty || busy_)
            return;
        StringGridCoefKu->commitEditing();
        QString folder = EditorFiles::startFolder(context_);
        QString proposed = TableFiles::proposedFileName(QDateTime::currentDateTime(), Extension);
        QString path;
        // Repeats the dialog until renamedProjectChoice has no other name to offer for the chosen
        // path; Cancel leaves the whole method without writing.
        for (;;) {
            path = Dialogs::saveFileName(Msg(MsgId::ActionSaveAs), folder, proposed, Filter,
                                         QStringLiteral("CoefKuVrk"));
            if (path.isEmpty())
                return;
            EditorFiles::rememberFolder(context_, path);
            // A project file is never overwritten with coefficients: the dialog asks again.
            const QString renamed = TableFiles::renamedProjectChoice(path, Extension);
            if (renamed.isEmpty())
                break;
            // The next round opens in the folder of the suggested name, with that name filled in.
            folder = QFileInfo(renamed).absolutePath() + u'/';
            proposed = QFileInfo(renamed).fileName();
        }
        // finalFileName may alter the chosen path, so the write, the warning and the status text
        // all use its result.
        path = TableFiles::finalFileName(path, Extension);
        TableFiles::KuTexts texts;
        for (int r = 0; r < TableFiles::KuRows; ++r)
            for (int c = 0; c < 2; ++c)
                texts[size_t(r)][size_t(c)] = StringGridCoefKu->cellText(r + 1, c + 2);
        // The cell texts are handed over as they stand, without the number check made before a
        // write to the instrument.
        if (!TableFiles::writeFileAtomically(path, TableFiles::kuFileBytes(texts))) {
            context_.ui().warning(Msg(MsgId::CannotCreateFile) + QStringLiteral(". \"") + path +
                                  u'"');
            return;
        }
        context_.ui().status(Msg(MsgId::KuSavedToFile) + path);
    });
}

void TfrmCoefKu::ButtonDefaultClick() {
    guarded("frmCoefKu::ButtonDefaultClick", [&] {
        const TableFiles::KuTexts zeros = TableFiles::defaultKuTexts(separator());
        for (int r = 0; r < TableFiles::KuRows; ++r)
            for (int c = 0; c < 2; ++c)
                StringGridCoefKu->setCellText(r + 1, c + 2, zeros[size_t(r)][size_t(c)]);
        // Fills only empty name cells, so names already shown stay.
        fillNames(true);
        // Lets changeEvent repeat this filling after a language switch, until CoefKuToForm clears
        // the flag.
        defaultNamesShown_ = true;
        context_.ui().status(Msg(MsgId::KuDefaultsFilled));
        kuEditorState().tableEmpty = false;
        kuEditorState().coefficientsChanged = true;
    });
}

void TfrmCoefKu::btnCloseClick() {
    close();
}

void TfrmCoefKu::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1) {
        HelpHook::open(QStringLiteral("coefku.html"));
        return;
    }
    // Escape that no control used (a cell being edited takes it back) closes the window as its
    // close button does, with the same question about unwritten coefficients.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TfrmCoefKu::closeEvent(QCloseEvent* event) {
    // A transfer still uses this window, and an accepted close would delete it. The wish is only
    // noted here; the running method closes the window when it is done.
    if (busy_) {
        closeAfterAction_ = true;
        event->ignore();
        return;
    }
    bool closing = true;
    guarded("frmCoefKu::FormClose", [&] {
        // Answering Yes runs writeToDevice inside this close, and a refused or cancelled write
        // keeps the window open.
        closing = EditorFiles::closeQuestion(
            context_, kuEditorState().coefficientsChanged, Msg(MsgId::KuChangedQuestion),
            Msg(MsgId::KuWindowClosed), [this] { return writeToDevice(); });
    });
    if (!closing) {
        // The user chose to stay, so an earlier put-off close is forgotten; otherwise the next
        // transfer would end by closing the window.
        closeAfterAction_ = false;
        event->ignore();
        return;
    }
    // Cleared before the deferred deletion, so instance() no longer hands out a window that is
    // going away.
    openEditor = nullptr;
    event->accept();
}
