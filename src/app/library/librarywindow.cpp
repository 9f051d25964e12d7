/*
 * Shows the measurement library as a filtered table of series with grouped statistics below it,
 * and lets the user open a series' project or change the library's settings. The constructor
 * builds the widgets, gives them their texts and then opens the database, in that order. Filter
 * changes end in applyFilter(), which turns the fields into a filter, hands it to the model, shows
 * what went wrong and then recomputes the statistics for the model's filter. The problem label is
 * also state: while it is shown, no statistics are computed. The model borrows the database owned
 * by the window, so it must let go before the database is closed or destroyed.
 */
#include "app/library/librarywindow.h"

#include "app/common/dialogs.h"
#include "app/common/helphook.h"
#include "app/common/windowcontext.h"
#include "app/library/librarymodel.h"
#include "app/library/librarysettings.h"
#include "i18n/messages.h"
#include "model/model.h"
#include "platform/guarded.h"
#include "platform/inifile.h"
#include "platform/userinterface.h"

#include <QApplication>
#include <QCalendarWidget>

#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A QPointer, so it turns null by itself when the window is deleted, and instance() never returns
// a dangling address after a close.
QPointer<TfrmLibrary> openWindow;

const QString Missing = QStringLiteral("---");
// The date fields' lowest date stands for "no bound".
const QDate NoDate(2000, 1, 1);

// A number typed with '.' or ',' as its decimal point; nullopt for anything else.
std::optional<double> typedNumber(const QString& text) {
    // Both decimal signs end up as '.', which the C locale reads whatever the user's own locale
    // is: "12,5" gives 12.5. A number with both signs, such as "1.234,5", becomes "1.234.5" and is
    // refused.
    QString t = text.trimmed();
    t.replace(u',', u'.');
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    // The C locale also reads "inf" and "nan" as numbers; neither can serve as a bound.
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

QString figure(const std::optional<double>& v, int decimals) {
    return v ? Model::formatFixed(*v, decimals) : Missing;
}

// Appends seven cells in the order in which statisticsHeader() names them: n, mean, min, max, s,
// V, q10. A new figure has to be added in both places. The count is written even when it is 0,
// while a figure without a value shows as "---". V has one decimal for either quantity.
void addFigures(QStringList& row, const LotStatistics& s, int decimals, int sdDecimals) {
    row << QString::number(s.n) << figure(s.mean, decimals) << figure(s.min, decimals)
        << figure(s.max, decimals) << figure(s.sd, sdDecimals) << figure(s.v, 1)
        << figure(s.q10, decimals);
}

// A date field that Tab leaves, as every other field: a plain date edit steps through its day,
// month and year with Tab, and stays put while it shows "any date".
// Its calendar opens at this month while it shows "any date" (not at its lowest date, years
// back).
class DateField : public QDateEdit {
public:
    // The popup is switched on first because calendarWidget() returns null without it.
    explicit DateField(QWidget* parent) : QDateEdit(parent) {
        setCalendarPopup(true);
        calendarWidget()->installEventFilter(this);
    }

protected:
    // Only the page shown is moved. The selected date stays at the minimum, so opening the
    // calendar and closing it again does not set a bound.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == calendarWidget() && event->type() == QEvent::Show &&
            date() == minimumDate()) {
            const QDate today = QDate::currentDate();
            calendarWidget()->setCurrentPage(today.year(), today.month());
        }
        return QDateEdit::eventFilter(watched, event);
    }
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
    // Tab is taken here before the date edit can use it to step through its sections. Shift+Tab
    // can arrive as Key_Backtab or as Key_Tab with Shift, and both move backwards. With Ctrl or
    // Alt held the key goes on to the date edit's own handling.
    void keyPressEvent(QKeyEvent* event) override {
        const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
        if (tab && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            QWidget::focusNextPrevChild(event->key() == Qt::Key_Tab &&
                                        !(event->modifiers() & Qt::ShiftModifier));
            return;
        }
        QDateEdit::keyPressEvent(event);
    }
};

} // namespace

TfrmLibrary* TfrmLibrary::instance() {
    return openWindow;
}

// setCaptions() needs the widgets of build(), and it also fills the two combo boxes whose indexes
// reopen() reads through applyFilter(). The connection is therefore tried last, before the size is
// set, and a password question may appear at that point.
TfrmLibrary::TfrmLibrary(WindowContext& context)
    // A dialog-type window of the main window, as the other tool windows.
    : QWidget(context.window(), Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                    Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      context_(context), db_(std::make_unique<Library::Database>()) {
    openWindow = this;
    // Closing deletes the object, so code that keeps a pointer to the window must get it anew from
    // instance().
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("frmLibrary"));
    build();
    setCaptions();
    reopen();
    const QScreen* screen = context_.window() ? context_.window()->screen() : this->screen();
    const QRect room = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    // At most 1200 by 760, and no more than nine tenths of the free screen. With the fallback of
    // 1280 by 800 this gives 1152 by 720.
    resize(std::min(1200, room.width() * 9 / 10), std::min(760, room.height() * 9 / 10));
    if (QWidget* main = context_.window())
        move(main->frameGeometry().center() - rect().center());
}

TfrmLibrary::~TfrmLibrary() {
    // Covers a window destroyed without a close event, for instance together with its parent. The
    // thread has to end before it is deleted, since Qt aborts the program when a running QThread
    // is destroyed.
    if (addThread_) {
        cancel_->store(true);
        addThread_->wait();
        delete addThread_;
        addThread_ = nullptr;
    }
    // The view lets go of the model before the database goes.
    gridSeries->setModel(nullptr);
    // The model is a child of the window, so Qt deletes it after the members, db_ among them, are
    // gone. Until then it must not hold the database's address.
    model_->setDatabase(nullptr);
}

// Creates the widgets and their connections but leaves nearly all visible texts to setCaptions(),
// so that a language change can redo them without rebuilding. The handlers use members such as
// applyTimer_ that are created further down, so nothing on the way may fire them.
void TfrmLibrary::build() {
    labelProblem = new QLabel(this);
    labelProblem->setObjectName(QStringLiteral("labelProblem"));
    labelProblem->setWordWrap(true);
    labelProblem->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont bold = labelProblem->font();
    bold.setBold(true);
    labelProblem->setFont(bold);
    labelProblem->hide();

    groupFilter = new QGroupBox(this);
    const auto line = [this](const char* name, int chars) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setClearButtonEnabled(true);
        e->setMinimumWidth(e->fontMetrics().averageCharWidth() * chars);
        // textEdited reports typing but not clear() called by the program, which is why btnClear
        // need not block the line edits. Typing waits for the timer, while Enter applies the
        // filter at once.
        connect(e, &QLineEdit::textEdited, this, [this] { applyTimer_->start(); });
        connect(e, &QLineEdit::returnPressed, this, [this] { applyFilter(); });
        return e;
    };
    const auto date = [this](const char* name) {
        auto* e = new DateField(this);
        e->setObjectName(QLatin1String(name));
        e->setCalendarPopup(true);
        e->setMinimumDate(NoDate);
        e->setDate(NoDate);
        e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        // Connected after the date is set, because applyTimer_ does not exist yet when the date
        // fields are made.
        connect(e, &QDateEdit::dateChanged, this, [this] { applyTimer_->start(); });
        return e;
    };
    editFrom = date("editFrom");
    editTo = date("editTo");
    editObject = line("editObject", 14);
    editSoil = line("editSoil", 14);
    editText = line("editText", 14);
    editProject = line("editProject", 14);
    comboVerdict = new QComboBox(this);
    comboVerdict->setObjectName(QStringLiteral("comboVerdict"));
    connect(comboVerdict, &QComboBox::currentIndexChanged, this, [this] { applyFilter(); });
    editEvdMin = line("editEvdMin", 6);
    editEvdMax = line("editEvdMax", 6);
    editKuMin = line("editKuMin", 6);
    editKuMax = line("editKuMax", 6);
    editLat1 = line("editLat1", 8);
    editLat2 = line("editLat2", 8);
    editLon1 = line("editLon1", 8);
    editLon2 = line("editLon2", 8);
    btnClear = new QPushButton(this);
    btnClear->setObjectName(QStringLiteral("btnClear"));
    btnClear->setAutoDefault(false);
    connect(btnClear, &QPushButton::clicked, this, [this] {
        // The date fields and the combo box report changes made by the program too. Blocking them
        // keeps the resets from starting the timer or running a query each, and the single
        // applyFilter() below does the work once.
        const QSignalBlocker blockFrom(editFrom), blockTo(editTo), blockVerdict(comboVerdict);
        editFrom->setDate(NoDate);
        editTo->setDate(NoDate);
        for (QLineEdit* e : {editObject, editSoil, editText, editProject, editEvdMin, editEvdMax,
                             editKuMin, editKuMax, editLat1, editLat2, editLon1, editLon2})
            e->clear();
        comboVerdict->setCurrentIndex(0);
        applyFilter();
    });

    gridSeries = new QTableView(this);
    gridSeries->setObjectName(QStringLiteral("gridSeries"));
    model_ = new LibraryTableModel(this);
    gridSeries->setModel(model_);
    gridSeries->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridSeries->setSelectionMode(QAbstractItemView::SingleSelection);
    gridSeries->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Otherwise Tab would walk from cell to cell and the tab order set at the end of build() would
    // get stuck in the table.
    gridSeries->setTabKeyNavigation(false);
    gridSeries->setWordWrap(false);
    gridSeries->setTextElideMode(Qt::ElideMiddle);
    gridSeries->setSortingEnabled(true);
    // Sorting is already enabled, so moving the indicator also reaches the model as a sort
    // request. The model has no database yet, as reopen() gives it one later.
    gridSeries->horizontalHeader()->setSortIndicator(1, Qt::AscendingOrder);
    gridSeries->horizontalHeader()->setSectionsMovable(false);
    gridSeries->horizontalHeader()->setStretchLastSection(true);
    gridSeries->verticalHeader()->hide();
    gridSeries->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    gridSeries->verticalHeader()->setDefaultSectionSize(gridSeries->fontMetrics().height() + 6);
    gridSeries->installEventFilter(this);
    // A new order or a new set starts at its top (a page far down is the slow one to read).
    connect(model_, &QAbstractItemModel::modelAboutToBeReset, this,
            [this] { gridSeries->verticalScrollBar()->setValue(0); });
    connect(gridSeries, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { openRow(index.row()); });
    // Rows are read page by page as the view needs them, so a read can fail long after
    // applyFilter() has returned. The signal brings such an error to the label.
    connect(model_, &LibraryTableModel::readFailed, this,
            [this](const Library::Error& e) { showProblem(e.text(LanguageFlag)); });

    comboGroup = new QComboBox(this);
    comboGroup->setObjectName(QStringLiteral("comboGroup"));
    // Grouping changes only the statistics. The series in the table stay as they are and are not
    // queried again.
    connect(comboGroup, &QComboBox::currentIndexChanged, this, [this] { refreshStatistics(); });
    gridStatistics = new QTableWidget(this);
    gridStatistics->setObjectName(QStringLiteral("gridStatistics"));
    gridStatistics->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridStatistics->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridStatistics->setTabKeyNavigation(false);
    gridStatistics->verticalHeader()->hide();
    gridStatistics->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    gridStatistics->verticalHeader()->setDefaultSectionSize(gridStatistics->fontMetrics().height() +
                                                            6);
    gridStatistics->setWordWrap(false);

    labelCount = new QLabel(this);
    labelCount->setObjectName(QStringLiteral("labelCount"));
    progressAdd = new QProgressBar(this);
    progressAdd->setObjectName(QStringLiteral("progressAdd"));
    progressAdd->hide();
    btnCancelAdd = new QPushButton(this);
    btnCancelAdd->setObjectName(QStringLiteral("btnCancelAdd"));
    btnCancelAdd->setAutoDefault(false);
    btnCancelAdd->hide();
    connect(btnCancelAdd, &QPushButton::clicked, this, [this] { cancelAdd(); });
    const auto button = [this](const char* name) {
        auto* b = new QPushButton(this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        return b;
    };
    btnAddFolder = button("btnAddFolder");
    btnExport = button("btnExport");
    btnSettings = button("btnSettings");
    btnClose = button("btnClose");
    connect(btnAddFolder, &QPushButton::clicked, this, [this] {
        // A modal folder dialog would wait forever when nobody is there to answer it.
        if (Dialogs::isNonInteractive())
            return;
        const QString folder = QFileDialog::getExistingDirectory(
            this, Tr(u"Добавить папку в библиотеку", u"Add a folder to the library"),
            context_.documentsFolder());
        if (!folder.isEmpty())
            addFolder(folder);
    });
    connect(btnExport, &QPushButton::clicked, this, [this] { exportFiltered(); });
    connect(btnSettings, &QPushButton::clicked, this, [this] { editSettings(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { close(); });

    applyTimer_ = new QTimer(this);
    applyTimer_->setSingleShot(true);
    // Each edit restarts the timer, so the query runs once typing pauses. Four letters typed 100
    // ms apart lead to one query, 350 ms after the last of them.
    applyTimer_->setInterval(350);
    connect(applyTimer_, &QTimer::timeout, this, [this] { applyFilter(); });

    // Labels with access keys, each naming its field.
    const auto label = [this](QWidget* buddy, const char* name) {
        // The object name is how setCaptions() finds the label later, as no member points to it. A
        // name changed here must be changed there too, or the label stays empty. For a range the
        // buddy is its first field.
        auto* l = new QLabel(this);
        l->setObjectName(QLatin1String(name));
        l->setBuddy(buddy);
        return l;
    };
    auto* grid = new QGridLayout(groupFilter);
    grid->addWidget(label(editFrom, "labelFrom"), 0, 0);
    grid->addWidget(editFrom, 0, 1);
    grid->addWidget(label(editTo, "labelTo"), 0, 2);
    grid->addWidget(editTo, 0, 3);
    grid->addWidget(label(editObject, "labelObject"), 0, 4);
    grid->addWidget(editObject, 0, 5);
    grid->addWidget(label(editSoil, "labelSoil"), 0, 6);
    grid->addWidget(editSoil, 0, 7);
    grid->addWidget(label(editEvdMin, "labelEvd"), 1, 0);
    auto* evd = new QHBoxLayout;
    evd->addWidget(editEvdMin);
    evd->addWidget(new QLabel(QStringLiteral("–"), this));
    evd->addWidget(editEvdMax);
    grid->addLayout(evd, 1, 1);
    grid->addWidget(label(editKuMin, "labelKu"), 1, 2);
    auto* ku = new QHBoxLayout;
    ku->addWidget(editKuMin);
    ku->addWidget(new QLabel(QStringLiteral("–"), this));
    ku->addWidget(editKuMax);
    grid->addLayout(ku, 1, 3);
    grid->addWidget(label(editText, "labelText"), 1, 4);
    grid->addWidget(editText, 1, 5);
    grid->addWidget(label(editProject, "labelProject"), 1, 6);
    grid->addWidget(editProject, 1, 7);
    grid->addWidget(label(editLat1, "labelLatitude"), 2, 0);
    auto* lat = new QHBoxLayout;
    lat->addWidget(editLat1);
    lat->addWidget(new QLabel(QStringLiteral("–"), this));
    lat->addWidget(editLat2);
    grid->addLayout(lat, 2, 1);
    grid->addWidget(label(editLon1, "labelLongitude"), 2, 2);
    auto* lon = new QHBoxLayout;
    lon->addWidget(editLon1);
    lon->addWidget(new QLabel(QStringLiteral("–"), this));
    lon->addWidget(editLon2);
    grid->addLayout(lon, 2, 3);
    grid->addWidget(label(comboVerdict, "labelVerdict"), 2, 4);
    grid->addWidget(comboVerdict, 2, 5);
    grid->addWidget(btnClear, 2, 7, Qt::AlignRight);
    grid->setColumnStretch(5, 1);
    grid->setColumnStretch(7, 1);

    auto* statisticsLine = new QHBoxLayout;
    statisticsLine->addWidget(label(comboGroup, "labelGroup"));
    statisticsLine->addWidget(comboGroup);
    statisticsLine->addStretch();
    statisticsLine->addWidget(labelCount);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnAddFolder);
    buttons->addWidget(progressAdd, 1);
    buttons->addWidget(btnCancelAdd);
    buttons->addStretch();
    buttons->addWidget(btnExport);
    buttons->addWidget(btnSettings);
    buttons->addWidget(btnClose);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(labelProblem);
    layout->addWidget(groupFilter);
    layout->addWidget(gridSeries, 3);
    layout->addLayout(statisticsLine);
    layout->addWidget(gridStatistics);
    layout->addLayout(buttons);

    // Tab goes through the fields as they read, row by row, then the table and below.
    QWidget* order[] = {editFrom,     editTo,     editObject,  editSoil,       editEvdMin,
                        editEvdMax,   editKuMin,  editKuMax,   editText,       editProject,
                        editLat1,     editLat2,   editLon1,    editLon2,       comboVerdict,
                        btnClear,     gridSeries, comboGroup,  gridStatistics, btnAddFolder,
                        btnCancelAdd, btnExport,  btnSettings, btnClose};
    // Links neighbours pairwise, so a new widget only needs its place in the array. Qt can link
    // only widgets of the same window, so this comes after they are created with their parent.
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);
}

// Runs once after build() and again after a language change. No access key is used twice within
// one language; a repeated letter would only move the focus between its owners instead of acting
// at once. A new caption therefore needs a letter that is still free.
void TfrmLibrary::setCaptions() {
    const auto caption = [this](const char* name, const QString& text) {
        // A name that is not found is passed over without a message.
        if (auto* l = findChild<QLabel*>(QLatin1String(name)))
            l->setText(text);
    };
    setWindowTitle(Tr(u"Библиотека измерений", u"Measurement library"));
    groupFilter->setTitle(Tr(u"Отбор", u"Filter"));
    caption("labelFrom", Tr(u"&С:", u"&From:"));
    caption("labelTo", Tr(u"&По:", u"&To:"));
    caption("labelObject", Tr(u"&Объект:", u"&Object:"));
    caption("labelSoil", Tr(u"&Грунт:", u"&Soil:"));
    caption("labelEvd", Tr(u"&Evd, МПа:", u"&Evd, MPa:"));
    caption("labelKu", Tr(u"&Kу:", u"&Ku:"));
    caption("labelText", Tr(u"&Текст комментария:", u"Comment te&xt:"));
    caption("labelProject", Tr(u"&Файл проекта:", u"Pro&ject file:"));
    caption("labelLatitude", Tr(u"&Широта, °:", u"L&atitude, °:"));
    caption("labelLongitude", Tr(u"&Долгота, °:", u"Lo&ngitude, °:"));
    caption("labelVerdict", Tr(u"О&ценка:", u"&Verdict:"));
    caption("labelGroup", Tr(u"Ст&атистика:", u"Stat&istics:"));
    // Qt shows this text in place of the date while the field is at its minimum, which is how
    // NoDate becomes visible as "any date".
    editFrom->setSpecialValueText(Tr(u"любая дата", u"any date"));
    editTo->setSpecialValueText(Tr(u"любая дата", u"any date"));
    for (QLineEdit* e : {editEvdMin, editKuMin, editLat1, editLon1})
        e->setPlaceholderText(Tr(u"от", u"from"));
    for (QLineEdit* e : {editEvdMax, editKuMax, editLat2, editLon2})
        e->setPlaceholderText(Tr(u"до", u"to"));
    editProject->setPlaceholderText(Tr(u"часть пути", u"part of the path"));
    {
        // Clearing and refilling changes the index, to -1 and then to 0, and would run the filter
        // each time.
        const QSignalBlocker block(comboVerdict);
        // The choice survives a language change by its position. On the first call the box is
        // empty and its index is -1, which becomes 0.
        const int at = std::max(0, comboVerdict->currentIndex());
        comboVerdict->clear();
        // The positions carry the meaning: filterFromFields() reads 1, 2 and 3 as pass, fail and
        // none, and 0 as no condition.
        comboVerdict->addItems({Tr(u"любая", u"any"),
                                verdictText(SeriesVerdict::Pass, LanguageFlag),
                                verdictText(SeriesVerdict::Fail, LanguageFlag),
                                verdictText(SeriesVerdict::None, LanguageFlag)});
        comboVerdict->setCurrentIndex(at);
    }
    {
        const QSignalBlocker block(comboGroup);
        const int at = std::max(0, comboGroup->currentIndex());
        comboGroup->clear();
        // In the same order as the grouping table in refreshStatistics(), which is indexed by this
        // position.
        comboGroup->addItems({Tr(u"весь отбор", u"the whole set"), Tr(u"по объектам", u"by object"),
                              Tr(u"по грунтам", u"by soil"), Tr(u"по месяцам", u"by month")});
        comboGroup->setCurrentIndex(at);
    }
    btnClear->setText(Tr(u"С&бросить", u"C&lear"));
    btnAddFolder->setText(Tr(u"Добавить папк&у…", u"A&dd folder…"));
    btnCancelAdd->setText(Tr(u"Отмена", u"Cancel"));
    btnExport->setText(Tr(u"&Экспорт…", u"Ex&port…"));
    btnSettings->setText(Tr(u"&Настройки…", u"Settin&gs…"));
    btnClose->setText(Tr(u"&Закрыть", u"&Close"));
}

// An empty text hides the label, and refreshStatistics() takes a hidden label to mean that there
// is no problem. Clearing the text without hiding the label would keep the statistics empty.
void TfrmLibrary::showProblem(const QString& text) {
    labelProblem->setText(text);
    labelProblem->setVisible(!text.isEmpty());
}

// Closes the connection and opens it again from the stored settings. It serves the first opening,
// changed settings and a new try after a failure.
void TfrmLibrary::reopen() {
    guarded("frmLibrary::reopen", [&] {
        // The model has to let go first, or it could read through a connection that is being
        // closed.
        model_->setDatabase(nullptr);
        db_->close();
        const LibrarySettings::Settings s = LibrarySettings::read(context_.settings());
        const Library::Error e = LibrarySettings::open(*db_, s.url, this);
        // Kept in a member because applyFilter() rewrites the label on every run, and this message
        // must stay for as long as the library is closed. It is stored already translated.
        openProblem_ = e ? Tr(u"Библиотека недоступна: ", u"The library cannot be used: ") +
                               e.text(LanguageFlag)
                         : QString();
        // Adding and exporting need an open library. The settings button stays enabled, so that a
        // wrong URL can be corrected.
        btnAddFolder->setEnabled(!e);
        btnExport->setEnabled(!e);
        model_->setDatabase(db_->isOpen() ? db_.get() : nullptr);
        // Runs even when opening failed: this is what puts openProblem_ on the label and empties
        // the statistics.
        applyFilter();
    });
}

// Applies the present fields again over the existing connection. A changed URL needs reopen()
// instead.
void TfrmLibrary::reload() {
    applyFilter();
}

// Returns nullopt only when a number cannot be read. An incomplete coordinate box still gives a
// filter, just without the box. In both cases fieldProblem_ holds the message for applyFilter(),
// and it is emptied when the fields are in order.
std::optional<Library::LibraryFilter> TfrmLibrary::filterFromFields() {
    Library::LibraryFilter f;
    QStringList bad;
    if (editFrom->date() != NoDate)
        f.from = editFrom->date();
    if (editTo->date() != NoDate)
        f.to = editTo->date();
    f.object = editObject->text().trimmed();
    f.soil = editSoil->text().trimmed();
    f.text = editText->text().trimmed();
    f.project = editProject->text().trimmed();
    const auto number = [&](QLineEdit* e, const QString& name) -> std::optional<double> {
        // An empty field means no bound and is not reported. Text that is not a number also gives
        // nullopt, but its name goes into `bad`.
        if (e->text().trimmed().isEmpty())
            return std::nullopt;
        const auto v = typedNumber(e->text());
        if (!v)
            bad << name;
        return v;
    };
    const QString kuName =
        LanguageFlag == LangEnglish ? QStringLiteral("Ku") : QStringLiteral("Kу");
    f.evdMin = number(editEvdMin, QStringLiteral("Evd ") + Tr(u"от", u"from"));
    f.evdMax = number(editEvdMax, QStringLiteral("Evd ") + Tr(u"до", u"to"));
    f.kuMin = number(editKuMin, kuName + Tr(u" от", u" from"));
    f.kuMax = number(editKuMax, kuName + Tr(u" до", u" to"));
    const auto lat1 = number(editLat1, Tr(u"широта от", u"latitude from"));
    const auto lat2 = number(editLat2, Tr(u"широта до", u"latitude to"));
    const auto lon1 = number(editLon1, Tr(u"долгота от", u"longitude from"));
    const auto lon2 = number(editLon2, Tr(u"долгота до", u"longitude to"));
    switch (comboVerdict->currentIndex()) {
    case 1:
        f.verdict = SeriesVerdict::Pass;
        break;
    case 2:
        f.verdict = SeriesVerdict::Fail;
        break;
    case 3:
        f.verdict = SeriesVerdict::None;
        break;
    default:
        break;
    }
    // Counts the corners that could be read. With both latitudes and no longitude the sum is 2, so
    // the box is left out and the message asks for the rest; with 0 there is simply no box.
    const int boxFields =
        int(lat1.has_value()) + lat2.has_value() + lon1.has_value() + lon2.has_value();
    // Passed corner by corner, latitude before longitude, and not in the order of the fields.
    if (boxFields == 4)
        f.box = Library::GeoBox{*lat1, *lon1, *lat2, *lon2};
    fieldProblem_.clear();
    // Unreadable numbers are named first, since one among the coordinates also makes the count
    // fall short of 4 and the box message would then mislead.
    if (!bad.isEmpty())
        fieldProblem_ = Tr(u"Не число: ", u"Not a number: ") + bad.join(QStringLiteral(", "));
    else if (boxFields != 0 && boxFields != 4)
        fieldProblem_ = Tr(u"Для отбора по координатам нужны обе широты и обе долготы",
                           u"The coordinate box needs both latitudes and both longitudes");
    if (!bad.isEmpty())
        return std::nullopt;
    return f;
}

void TfrmLibrary::applyFilter() {
    guarded("frmLibrary::applyFilter", [&] {
        // Enter or a button may come while the timer is still running; without the stop the same
        // query would run a second time.
        applyTimer_->stop();
        const std::optional<Library::LibraryFilter> f = filterFromFields();
        Library::Error e;
        // With an unreadable number the model is not touched, so the table keeps the rows of the
        // last good filter while the label names the bad field.
        if (f && db_->isOpen()) {
            QApplication::setOverrideCursor(Qt::BusyCursor);
            model_->setFilter(*f, &e);
            QApplication::restoreOverrideCursor();
        }
        // The opening problem comes first and the field problem on a line below it. An error from
        // the query replaces both.
        QString problem = openProblem_;
        if (!fieldProblem_.isEmpty())
            problem = problem.isEmpty() ? fieldProblem_ : problem + u'\n' + fieldProblem_;
        if (e)
            problem = e.text(LanguageFlag);
        // Must come before refreshStatistics(), which looks at whether the label is shown and may
        // put an error of its own there.
        showProblem(problem);
        fitColumns();
        refreshStatistics();
    });
}

void TfrmLibrary::fitColumns() {
    // Once, from the first rows (the view measures the rows it shows); the user's widths stay.
    if (columnsFitted_ || model_->rowCount() == 0)
        return;
    // Set only once there are rows, so an empty first result does not use up the one fitting. A
    // language change resets it.
    columnsFitted_ = true;
    // The first page is what the user sees first; measuring the view's default thousand rows
    // would read five pages before the window shows anything.
    gridSeries->horizontalHeader()->setResizeContentsPrecision(LibraryTableModel::PageSize);
    gridSeries->resizeColumnsToContents();
    // A column wider than about 40 average characters is cut to that width; the middle elision set
    // in build() keeps both ends of its text readable.
    const int most = gridSeries->fontMetrics().averageCharWidth() * 40;
    for (int c = 0; c < model_->columnCount(); ++c)
        if (gridSeries->columnWidth(c) > most)
            gridSeries->setColumnWidth(c, most);
}

void TfrmLibrary::showCount() {
    const int n = model_->rowCount();
    labelCount->setText(
        db_->isOpen()
            ? Tr(u"Серий в отборе: %1", u"Series in the set: %1").arg(QLocale().toString(n))
            : QString());
}

// Gives 16 headings: group, series and seven figures for each of the two quantities.
// statisticsRows() must fill the same columns in the same order. The first heading is blank for
// the whole set, as there are no groups to name.
QStringList TfrmLibrary::statisticsHeader() const {
    const bool en = LanguageFlag == LangEnglish;
    QStringList h{comboGroup->currentIndex() == 0 ? QString()
                  : en                            ? QStringLiteral("Group")
                                                  : QStringLiteral("Группа"),
                  en ? QStringLiteral("Series") : QStringLiteral("Серий")};
    const QString mean = en ? QStringLiteral("mean") : QStringLiteral("среднее");
    const QString min = en ? QStringLiteral("min") : QStringLiteral("мин.");
    const QString max = en ? QStringLiteral("max") : QStringLiteral("макс.");
    for (const QString& quantity :
         {QStringLiteral("Evd"), en ? QStringLiteral("Ku") : QStringLiteral("Kу")})
        for (const QString& figure : {QStringLiteral("n"), mean, min, max, QStringLiteral("s"),
                                      QStringLiteral("V, %"), QStringLiteral("q10")})
            h << quantity + u' ' + figure;
    return h;
}

QList<QStringList> TfrmLibrary::statisticsRows() const {
    QList<QStringList> rows;
    // Group names come in two languages, Russian at 0 and English at 1.
    const int lang = LanguageFlag == LangEnglish ? 1 : 0;
    for (const Library::GroupStatistics& g : statistics_.groups) {
        QStringList row{g.name[lang].isEmpty() ? Tr(u"все", u"all") : g.name[lang],
                        QString::number(g.series)};
        // Evd is shown with one decimal throughout. Ku gets two decimals, and three for its
        // standard deviation.
        addFigures(row, g.evd, 1, 1);
        addFigures(row, g.ku, 2, 3);
        rows << row;
    }
    return rows;
}

void TfrmLibrary::refreshStatistics() {
    guarded("frmLibrary::refreshStatistics", [&] {
        showCount();
        // Emptied first, so that a closed library or a shown problem leaves a table with headings
        // only, and no figures of an earlier filter.
        statistics_ = {};
        // isHidden() tells whether the label itself was hidden. isVisible() would not do, because
        // it is false for every child as long as the window is not on screen, as during the first
        // run from the constructor.
        if (db_->isOpen() && labelProblem->isHidden()) {
            static const Library::Grouping by[] = {
                Library::Grouping::None, Library::Grouping::Object, Library::Grouping::Soil,
                Library::Grouping::Month};
            QApplication::setOverrideCursor(Qt::BusyCursor);
            statistics_ =
                db_->statistics(model_->filter(), by[std::clamp(comboGroup->currentIndex(), 0, 3)]);
            QApplication::restoreOverrideCursor();
            if (statistics_.error)
                showProblem(statistics_.error.text(LanguageFlag));
        }
        const QStringList header = statisticsHeader();
        const QList<QStringList> rows = statisticsRows();
        gridStatistics->setUpdatesEnabled(false);
        // clear() removes the headings along with the cells but keeps the table's size, so size
        // and headings are set again below.
        gridStatistics->clear();
        gridStatistics->setColumnCount(int(header.size()));
        gridStatistics->setRowCount(int(rows.size()));
        gridStatistics->setHorizontalHeaderLabels(header);
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < rows[r].size(); ++c) {
                auto* item = new QTableWidgetItem(rows[r][c]);
                if (c > 0)
                    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                // The table takes ownership of the item.
                gridStatistics->setItem(r, c, item);
            }
        gridStatistics->resizeColumnsToContents();
        gridStatistics->setUpdatesEnabled(true);
        // As high as its lines (up to six), the rest of the window to the series.
        const int line = gridStatistics->verticalHeader()->defaultSectionSize();
        // No rows still get the height of one line, and 10 rows get six lines and scroll. The sum
        // below also leaves room for the horizontal scroll bar, which would otherwise cover the
        // last line.
        const int shown = std::clamp(int(rows.size()), 1, 6);
        gridStatistics->setFixedHeight(gridStatistics->horizontalHeader()->sizeHint().height() +
                                       shown * line + 2 * gridStatistics->frameWidth() +
                                       gridStatistics->horizontalScrollBar()->sizeHint().height());
    });
}

void TfrmLibrary::openRow(int row) {
    guarded("frmLibrary::openRow", [&] {
        const Library::SeriesRow* s = model_->row(row);
        if (!s)
            return;
        // A series from a download that was never saved has no path, and a file may have been
        // moved or deleted since. Both end in a warning that says which case it is.
        if (s->projectPath.isEmpty() || !QFileInfo(s->projectPath).isFile()) {
            context_.ui().warning(Tr(u"Файл проекта этой серии не найден: ",
                                     u"The series' project file is not found: ") +
                                  (s->projectPath.isEmpty() ? Tr(u"(чтение прибора, не сохранено)",
                                                                 u"(a download never saved)")
                                                            : s->projectPath));
            return;
        }
        // Copied because `s` points into the model's data, and the values must not depend on that
        // row staying there while the project opens.
        const QString path = s->projectPath;
        const int index = s->seriesIndex;
        context_.openProjectAt(path, index);
    });
}

void TfrmLibrary::editSettings() {
    guarded("frmLibrary::editSettings", [&] {
        LibrarySettingsDialog dialog(LibrarySettings::read(context_.settings()), this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        const LibrarySettings::Settings s = dialog.settings();
        // A failed write only warns. reopen() follows either way and takes its URL from the
        // program's settings object, not from the dialog.
        if (!LibrarySettings::write(context_.settings(), s))
            context_.ui().warning(
                Tr(u"Не удалось записать настройки", u"Could not write the settings"));
        reopen();
    });
}

void TfrmLibrary::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A language change can arrive before build() has made the buttons; the constructor then sets
    // the captions itself.
    if (event->type() == QEvent::LanguageChange && btnClose) {
        setCaptions();
        model_->languageChanged();
        // Translated headings and cells may need other widths, so the next fitColumns() measures
        // again and replaces widths the user had set.
        columnsFitted_ = false;
        if (db_->isOpen())
            applyFilter();
        else
            reopen();
    }
}

void TfrmLibrary::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1) {
        HelpHook::open(QStringLiteral("library.html"));
        return;
    }
    // A plain QWidget does not close on Escape as a QDialog does. While a folder is being added,
    // Escape stops only that and the window stays open.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (addThread_)
            cancelAdd();
        else
            close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Enter in the table opens the current series, like a double click. The key has to be caught here
// because it goes to the table first. Returning true ends its handling; without a current row it
// goes on to the table as usual.
bool TfrmLibrary::eventFilter(QObject* watched, QEvent* event) {
    if (watched == gridSeries && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            gridSeries->currentIndex().isValid()) {
            openRow(gridSeries->currentIndex().row());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmLibrary::closeEvent(QCloseEvent* event) {
    if (addThread_) {
        // The file in progress rolls back; those done stay.
        cancel_->store(true);
        // Blocks until the thread has ended, since the window is deleted after closing and the
        // thread must not outlive it.
        addThread_->wait();
    }
    QWidget::closeEvent(event);
}
