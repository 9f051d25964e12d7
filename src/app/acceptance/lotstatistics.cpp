/*
 * Turns the result of an acceptance evaluation into a table of texts, marks and hints, and shows
 * that table in a tool window. refresh() is the one path to the screen: it evaluates the document,
 * stores the outcome of lotStatisticsTable() in table_, then refills the label and the grid from
 * scratch. Document signals and a language change end there too. Copying works from the stored
 * table_, so the clipboard matches what the last refresh showed. VerdictDelegate paints from the
 * mark that refresh() leaves in the verdict cell's item data.
 */
#include "app/acceptance/lotstatistics.h"

#include "app/common/helphook.h"
#include "app/common/tools.h"
#include "app/common/windowcontext.h"
#include "i18n/messages.h"
#include "model/model.h"
#include "model/projectdocument.h"
#include "platform/guarded.h"
#include "platform/userinterface.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Set by the constructor and nulled by QPointer itself when the window is destroyed, so the
// destructor has nothing to reset.
QPointer<TfrmLotStatistics> openWindow;

const QString Missing = QStringLiteral("---");

// The Russian name ends in a Cyrillic letter, so the two names never compare equal although they
// look alike.
QString kuName(int language) {
    return language == LangEnglish ? QStringLiteral("Ku") : QStringLiteral("Kу");
}

// Tests whether a value is present, not whether it is nonzero: 0 with one decimal is printed as a
// number, and only an empty optional gives the dashes.
QString number(const std::optional<double>& v, int decimals) {
    return v ? Model::formatFixed(*v, decimals) : Missing;
}

// The eight figures of one quantity, in the order of the header.
void addStatistics(QStringList& row, const LotStatistics& s, int decimals, int sdDecimals) {
    // The order must match addHeads(), since nothing ties a figure to its caption but its
    // position. n is a plain count and is printed even when it is 0, while the other figures may
    // turn into dashes. V and the share below take one decimal whatever the quantity; s has a
    // precision of its own.
    row << QString::number(s.n) << number(s.mean, decimals) << number(s.min, decimals)
        << number(s.max, decimals) << number(s.sd, sdDecimals) << number(s.v, 1)
        << number(s.q10, decimals) << number(s.below, 1);
}

// Adds eight captions, each led by the quantity: "Evd n", "Evd s", "Evd V, %". Called for two
// quantities after the two leading columns, it brings the header to 2 + 8 + 8 = 18 columns.
void addHeads(QStringList& header, const QString& quantity, int language) {
    const auto m = [&](MsgId id) { return Msg(id, language); };
    for (const QString& figure :
         {QStringLiteral("n"), m(MsgId::AcceptanceMean), m(MsgId::AcceptanceMin),
          m(MsgId::AcceptanceMax), QStringLiteral("s"), QStringLiteral("V, %"),
          QStringLiteral("q10"), m(MsgId::AcceptanceBelowMin)})
        header << quantity + u' ' + figure;
}

// The series numbers of a lot whose verdict is `verdict`, as "12, 15, 17".
QString seriesNumbers(const AcceptanceResult& result, const LotAcceptance& lot,
                      SeriesVerdict verdict) {
    QStringList numbers;
    // lot.series holds positions in result.series, not the numbers the user knows; those come from
    // seriesNo. The positions must be in range, as operator[] does not check them.
    for (int index : lot.series) {
        const SeriesAcceptance& s = result.series[size_t(index)];
        if (s.verdict == verdict)
            numbers << QString::number(s.seriesNo);
    }
    // Empty when no series of the lot has this verdict; the caller relies on that to leave the
    // hint out.
    return numbers.join(QStringLiteral(", "));
}

// The verdict cell: its text, with the mark drawn before it in the mark's colour.
class VerdictDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // A role above Qt's own, so the mark travels with the item without touching its text. The
    // delegate serves the whole grid, and a cell without this data reads as 0, so the other
    // columns are painted plainly only as long as NoMark has the value 0.
    static constexpr int MarkRole = Qt::UserRole + 1;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const auto mark = VerdictMark(index.data(MarkRole).toInt());
        if (mark == VerdictMark::NoMark) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        // The option is const and not yet filled for this cell; initStyleOption() puts the cell's
        // text and other item data into the copy.
        QStyleOptionViewItem shifted = option;
        initStyleOption(&shifted, index);
        const int room = markRoom(option);
        // Kept aside before the text is cleared below. The text rectangle is also taken while the
        // copy still holds its text, because a style may work it out from the text.
        const QString text = shifted.text;
        const QWidget* view = option.widget;
        // An option may come without a widget; the application's style then stands in.
        QStyle* style = view ? view->style() : QApplication::style();
        // Where the style puts the text of the other cells.
        const QRect cell = style->subElementRect(QStyle::SE_ItemViewItemText, &shifted, view);
        // The cell as the style draws it (background, selection), without its text.
        shifted.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &shifted, painter, view);
        const bool selected = option.state & QStyle::State_Selected;
        // The colour that lies behind the mark: markColour() needs it to choose a colour for a
        // selected row as well as for a plain one.
        const QColor background =
            option.palette.color(selected ? QPalette::Highlight : QPalette::Base);
        // The view uses the same painter for the cells that follow, so the font and pen set here
        // must not outlast this cell.
        painter->save();
        painter->setFont(markFont(option.fontMetrics.height()));
        painter->setPen(markColour(mark, background));
        // The cell's text area is split in two: with a room of 18 pixels the mark gets the first
        // 18, and the text starts 18 pixels further right.
        painter->drawText(QRect(cell.left(), cell.top(), room, cell.height()),
                          Qt::AlignVCenter | Qt::AlignLeft, markSymbol(mark));
        painter->setFont(option.font);
        painter->setPen(
            option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(cell.adjusted(room, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
        painter->restore();
    }
    // Without the extra width, resizeColumnsToContents() would size the column for the text alone
    // and the shifted text would be cut off. paint() uses only markRoom(), so the other 8 pixels
    // stay as slack on the right.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        if (VerdictMark(index.data(MarkRole).toInt()) != VerdictMark::NoMark)
            s.rwidth() += markRoom(option) + 8;
        return s;
    }

private:
    // The room fits the widest of the three marks plus a gap of 4 pixels, whichever mark the row
    // has, so that the verdict texts start at the same place in each row. Marks 12, 11 and 14
    // pixels wide give 18. paint() and sizeHint() must both take it from here to agree.
    static int markRoom(const QStyleOptionViewItem& option) {
        const QFontMetrics metrics(markFont(option.fontMetrics.height()));
        int room = 0;
        for (VerdictMark m : {VerdictMark::Pass, VerdictMark::Fail, VerdictMark::Missing})
            room = std::max(room, metrics.horizontalAdvance(markSymbol(m)));
        return room + 4;
    }
};

} // namespace

// Each lot appends exactly one entry to rows, marks and hints, so one row index serves all three;
// refresh() depends on that.
LotStatisticsTable lotStatisticsTable(const AcceptanceResult& result, int language) {
    LotStatisticsTable t;
    // The verdict has to stay second, where VerdictColumn points.
    t.header << Msg(MsgId::AcceptanceLot, language) << Msg(MsgId::AcceptanceVerdict, language);
    addHeads(t.header, QStringLiteral("Evd"), language);
    addHeads(t.header, kuName(language), language);
    // With no limit set there is nothing to judge: the verdict becomes dashes without mark or
    // hint, but the statistics are still filled in.
    const bool judged = result.requirements.any();
    const bool english = language == LangEnglish;
    for (const LotAcceptance& lot : result.lots) {
        QStringList row{lot.name, judged ? verdictText(lot.verdict, language) : Missing};
        addStatistics(row, lot.evd, 1, 1);
        addStatistics(row, lot.ku, 2, 3);
        t.rows << row;
        t.marks << (judged ? markOf(lot.verdict) : VerdictMark::NoMark);
        // Collects the parts that apply, joined below into one line such as "series that fail: 12,
        // 15; series without data: 17".
        QStringList hint;
        if (judged) {
            if (const QString reason = lotVerdictReason(lot, result.requirements, language);
                !reason.isEmpty())
                hint << reason;
            if (const QString failed = seriesNumbers(result, lot, SeriesVerdict::Fail);
                !failed.isEmpty())
                hint << (english ? QStringLiteral("series that fail: ")
                                 : QStringLiteral("не соответствуют серии: ")) +
                            failed;
            if (const QString none = seriesNumbers(result, lot, SeriesVerdict::None);
                !none.isEmpty())
                hint << (english ? QStringLiteral("series without data: ")
                                 : QStringLiteral("нет данных у серий: ")) +
                            none;
            // Both quantities must be without values; a lot that has only Evd or only Ku does not
            // get this note.
            if (lot.evd.n == 0 && lot.ku.n == 0)
                hint << (english ? QStringLiteral("no series with values")
                                 : QStringLiteral("нет серий со значениями"));
        }
        // Appended even when it is empty, otherwise the hints of later rows would move up by one.
        t.hints << hint.join(QStringLiteral("; "));
    }
    return t;
}

QString lotStatisticsText(const LotStatisticsTable& table) {
    const int columns = int(table.header.size());
    return Tools::gridText(
        [&table](int r, int c) {
            // Row 0 of the text is the header, so text row r is rows[r - 1]. With three lots the
            // last text row is 3 and reads rows[2].
            const QStringList& line = r == 0 ? table.header : table.rows[r - 1];
            // A line shorter than the header yields empty fields instead of an index out of range.
            return c < line.size() ? line[c] : QString();
        },
        0, int(table.rows.size()), columns - 1, 0);
}

// --- the window ---

TfrmLotStatistics* TfrmLotStatistics::instance() {
    return openWindow;
}

TfrmLotStatistics::TfrmLotStatistics(WindowContext& context)
    // A dialog-type window of the main window, as the other tool windows: kept in front of
    // it, without a task bar entry of its own.
    : QWidget(context.window(), Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                    Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      context_(context) {
    openWindow = this;
    // Closing destroys the window, so a pointer to it must not be kept past that; instance() has
    // to be asked again.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("frmLotStatistics"));

    labelRequirements = new QLabel(this);
    labelRequirements->setObjectName(QStringLiteral("labelRequirements"));
    labelRequirements->setWordWrap(true);
    labelRequirements->setTextInteractionFlags(Qt::TextSelectableByMouse);
    gridLots = new QTableWidget(this);
    gridLots->setObjectName(QStringLiteral("gridLots"));
    gridLots->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridLots->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridLots->verticalHeader()->hide();
    // Tab then leaves the table for the Copy button instead of walking through its cells.
    gridLots->setTabKeyNavigation(false);
    // A view does not own its delegate; having the grid as parent is what frees it.
    gridLots->setItemDelegate(new VerdictDelegate(gridLots));
    // Ctrl+C in the table copies the whole table, as the button does.
    gridLots->installEventFilter(this);
    btnCopy = new QPushButton(this);
    btnCopy->setObjectName(QStringLiteral("btnCopy"));
    btnCopy->setAutoDefault(false);
    btnClose = new QPushButton(this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setAutoDefault(false);
    connect(btnCopy, &QPushButton::clicked, this, [this] { copyAsText(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { close(); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnCopy);
    buttons->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(labelRequirements);
    layout->addWidget(gridLots, 1);
    layout->addLayout(buttons);
    setTabOrder(gridLots, btnCopy);
    setTabOrder(btnCopy, btnClose);

    ProjectDocument& document = context_.document();
    // The two signals share one list, which needs them to have the same type; the other two are
    // connected singly. With this window as context, the connections end with it, so the document
    // can outlive the window.
    for (auto signal : {&ProjectDocument::archiveReplaced, &ProjectDocument::requirementsChanged})
        connect(&document, signal, this, [this] { refresh(); });
    connect(&document, &ProjectDocument::seriesChanged, this, [this] { refresh(); });
    connect(&document, &ProjectDocument::seriesDeleted, this, [this] { refresh(); });

    setCaptions();
    // Needs the widgets made above, and comes before the move because the first refresh sets the
    // size from which the window is centred.
    refresh();
    if (QWidget* main = context_.window())
        move(main->frameGeometry().center() - rect().center());
}

TfrmLotStatistics::~TfrmLotStatistics() = default;

// Covers only the texts that refresh() does not rebuild, which is why a language change calls
// both.
void TfrmLotStatistics::setCaptions() {
    setWindowTitle(Tr(u"Статистика партий", u"Lot statistics"));
    btnCopy->setText(Tr(u"Копировать как текст", u"Copy as text"));
    btnClose->setText(Tr(u"Закрыть", u"Close"));
}

void TfrmLotStatistics::refresh() {
    guarded("frmLotStatistics::refresh", [&] {
        const int language = LanguageFlag;
        const ProjectDocument& document = context_.document();
        const AcceptanceRequirements r = document.requirements();
        const AcceptanceResult result = evaluateAcceptance(document.archive(), r, language);
        // Kept as a member because copyAsText() reads it later.
        table_ = lotStatisticsTable(result, language);

        const QString requirements = requirementsText(r, language);
        labelRequirements->setText(
            Msg(MsgId::AcceptanceRequirementsTitle) + QStringLiteral(": ") +
            (requirements.isEmpty() ? Tr(u"не заданы", u"none set") : requirements) +
            QStringLiteral("\n") + ruleText(r, language));

        gridLots->setUpdatesEnabled(false);
        // Removes items, headers and selection but leaves the table's dimensions, so both counts
        // are set again before the labels and items go in.
        gridLots->clear();
        gridLots->setColumnCount(int(table_.header.size()));
        gridLots->setRowCount(int(table_.rows.size()));
        gridLots->setHorizontalHeaderLabels(table_.header);
        for (int row = 0; row < table_.rows.size(); ++row) {
            for (int c = 0; c < table_.rows[row].size(); ++c) {
                auto* item = new QTableWidgetItem(table_.rows[row][c]);
                // The columns after the verdict hold figures, aligned right so that their digits
                // line up.
                if (c > VerdictColumn)
                    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                if (c == VerdictColumn) {
                    // The delegate reads this role both to draw the mark and to widen the column.
                    item->setData(VerdictDelegate::MarkRole, int(table_.marks[row]));
                    item->setToolTip(table_.hints[row]);
                }
                gridLots->setItem(row, c, item);
            }
        }
        // Has to follow the filling: the widths come from the texts and, through the delegate's
        // sizeHint(), from the marks.
        gridLots->resizeColumnsToContents();
        gridLots->setUpdatesEnabled(true);
        // Made wide enough for its table the first time (within the screen), and kept as the
        // user sizes it afterwards.
        if (!sized_) {
            sized_ = true;
            // Counts both frame edges and the vertical scroll bar, even if it is not showing, so
            // that its appearance does not squeeze the columns. The row header is hidden and needs
            // no share.
            int width =
                2 * gridLots->frameWidth() + gridLots->verticalScrollBar()->sizeHint().width();
            for (int c = 0; c < gridLots->columnCount(); ++c)
                width += gridLots->columnWidth(c);
            const QMargins m = layout()->contentsMargins();
            width += m.left() + m.right();
            const QScreen* screen =
                context_.window() ? context_.window()->screen() : this->screen();
            // At most nine tenths of the screen: 1920 pixels allow 1728. On one of 500 the limit
            // would be 450, below the minimum of 480; the inner max lifts it to 480, since
            // std::clamp requires its lower bound not to exceed the upper.
            const int most = screen ? screen->availableGeometry().width() * 9 / 10 : width;
            resize(std::clamp(width, 480, std::max(480, most)), 320);
        }
    });
}

void TfrmLotStatistics::copyAsText() {
    guarded("frmLotStatistics::copyAsText", [&] {
        QGuiApplication::clipboard()->setText(lotStatisticsText(table_));
        context_.ui().status(Tr(u"Статистика партий скопирована в буфер обмена",
                                u"The lot statistics have been copied to the clipboard"));
    });
}

void TfrmLotStatistics::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // btnClose is the last of the four widgets to be made, so once it is set the others exist too.
    // LanguageFlag must already hold the new language when this event arrives.
    if (event->type() == QEvent::LanguageChange && btnClose) {
        setCaptions();
        refresh();
    }
}

void TfrmLotStatistics::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1) {
        HelpHook::open(QStringLiteral("acceptance.html"));
        return;
    }
    // A plain QWidget does not close on Escape by itself as a QDialog does. Escape with a modifier
    // goes on to the base class.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    // Reached when the focus is outside the table, for instance on a button; the event filter
    // handles the key for the table itself.
    if (event->matches(QKeySequence::Copy)) {
        copyAsText();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TfrmLotStatistics::eventFilter(QObject* watched, QEvent* event) {
    // The table would copy its current cell alone.
    if (watched == gridLots && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        copyAsText();
        // The event ends here; passing it on would let the table put its own copy over the text
        // just placed on the clipboard.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
