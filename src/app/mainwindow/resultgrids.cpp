/*
 * Builds the two result tables and paints their cells. Table1Model holds the series rows; grid row
 * numbers count its header rows, model rows do not, so TStringGrid1 converts between them with
 * Table1HeaderRows. Changed texts are measured again, and contentWidthsChanged tells the owner to
 * work out new widths, which come back through applyColumnWidths. TStringGrid2 keeps its texts in
 * items, with labels in column 0 and drop numbers in row 0, and does its own line dragging and
 * sideways scrolling. Both draw their cells through GridCellDelegate and paintGridCell and leave
 * copying to the receiver of copyRequested.
 */
#include "app/mainwindow/resultgrids.h"

#include "app/common/dialogs.h"
#include "app/mainwindow/gridlayout.h"
#include "i18n/messages.h"

#include <QFocusEvent>
#include <QFont>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWheelEvent>
#include <qdrawutil.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

// Both tables speak in the same serif face; only the size differs.
QFont gridFont(int pixelSize) {
    QFont f(QStringLiteral("Times New Roman"));
    // The hint makes Qt look for another serif face where this family is not installed.
    f.setStyleHint(QFont::Serif);
    // Sized in pixels so that pixelSize() returns a usable number; the verdict marks derive their
    // own font size from it.
    f.setPixelSize(pixelSize);
    return f;
}

// Ctrl with a letter, whatever else is held: Shift must not turn Ctrl+C into something else.
bool isCtrlKey(const QKeyEvent* e, Qt::Key key) {
    return (e->modifiers() & Qt::ControlModifier) && e->key() == key;
}

// The tables paint their own grid lines; the strip left between the cells and the area below
// the last row show the button face, as the rest of the panel does.
void prepareGridView(QTableView* view, int pixelSize) {
    view->setFont(gridFont(pixelSize));
    view->setShowGrid(false);
    view->setWordWrap(false);
    view->setCornerButtonEnabled(false);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->viewport()->setBackgroundRole(QPalette::Button);
    QHeaderView* rows = view->verticalHeader();
    rows->hide();
    // The style's own minimum could be taller than RowHeight and would then win over it.
    rows->setMinimumSectionSize(0);
    rows->setDefaultSectionSize(TStringGrid1::RowHeight);
    rows->setSectionResizeMode(QHeaderView::Fixed);
}

} // namespace

// Empty text asks for no room at all, not even padding, so a column without texts sets no minimum
// for the layout. An advance of 30.2 pixels gives 31 + 8 = 39.
int gridCellWidth(const QFontMetricsF& metrics, const QString& text) {
    // Three pixels of padding on either side, one for the grid line, one for rounding.
    return text.isEmpty() ? 0 : int(std::ceil(metrics.horizontalAdvance(text))) + 8;
}

void paintGridCell(QPainter* painter, const QRect& rect, const QString& text, GridCellKind kind,
                   bool centred, const QPalette& palette, bool wrap) {
    guarded("Form1::StringGrid2DrawCell", [&] {
        painter->save();
        // The last pixel column and row belong to the grid line.
        const QRect cell = rect.adjusted(0, 0, -1, -1);
        // The style may already have laid a selection colour over the whole row; the lines
        // keep the face colour whatever the cell's state.
        painter->fillRect(rect, palette.color(QPalette::Button));
        QColor textColour;
        switch (kind) {
        case GridCellKind::Fixed:
            painter->fillRect(cell, palette.color(QPalette::Button));
            // A column with no width left (a narrow window, a dragged line) has no cell to edge.
            if (cell.width() >= 0 && cell.height() >= 0)
                qDrawShadePanel(painter, cell, palette, false, 1);
            // The skin's button text: black on the face of a light look, light on a dark one.
            textColour = palette.color(QPalette::ButtonText);
            // Centring a text that is too wide would cut it at both ends; from the left its
            // beginning stays readable. A wrapped title keeps its centring because it breaks into
            // lines instead.
            if (centred && !wrap && painter->fontMetrics().horizontalAdvance(text) > cell.width())
                centred = false;
            break;
        case GridCellKind::Selected:
            painter->fillRect(cell, palette.brush(QPalette::Highlight));
            textColour = palette.color(QPalette::HighlightedText);
            break;
        case GridCellKind::Normal:
            painter->fillRect(cell, palette.brush(QPalette::Base));
            // One pixel beyond the cell on every side: the lines between ordinary cells come
            // out in the face colour whichever neighbour was painted last.
            painter->setPen(QPen(palette.color(QPalette::Button), 0));
            painter->setBrush(Qt::NoBrush);
            // drawRect without antialiasing covers one pixel more than the size given. For a cell
            // at x = 10 that is 50 wide the lines fall on x = 9, the left neighbour's grid line,
            // and on x = 59, the cell's own.
            painter->drawRect(QRect(rect.topLeft() - QPoint(1, 1), rect.size()));
            textColour = palette.color(QPalette::Text);
            break;
        }
        painter->setPen(textColour);
        const int flags = (wrap ? Qt::TextWordWrap : Qt::TextSingleLine) | Qt::AlignVCenter |
                          (centred ? Qt::AlignHCenter : Qt::AlignLeft);
        // The inset of 3 pixels on either side is part of the 8 that gridCellWidth adds; change
        // them together or measured texts will no longer fit.
        painter->drawText(cell.adjusted(3, 0, -3, 0), flags, text);
        painter->restore();
    });
}

// --- Table1Model ---

Table1Model::Table1Model(QObject* parent) : QAbstractTableModel(parent), m_rows(1) {}

void Table1Model::setHeaders(const std::array<Table1Row, 2>& headers) {
    m_headers = headers;
    // TStringGrid1 answers this signal with a full measurement, since both header rows may have
    // changed.
    emit headerDataChanged(Qt::Horizontal, 0, Table1Columns - 1);
}

void Table1Model::setRows(std::vector<Table1Row> rows) {
    beginResetModel();
    m_rows = std::move(rows);
    // The model keeps at least one row, blank if need be. TStringGrid1 relies on it:
    // setCurrentGridRow clamps to the range 0 to count − 1, which would be invalid for a count of
    // 0.
    if (m_rows.empty())
        m_rows.resize(1);
    // The reset measures the texts again, without marks.
    m_marks.clear();
    m_hints.clear();
    endResetModel();
}

// Call this after setRows, which drops the marks and hints of the earlier rows. The two vectors
// may be shorter than the table: rows beyond their end have no mark and no hint.
void Table1Model::setVerdictMarks(std::vector<VerdictMark> marks, std::vector<QString> hints) {
    if (marks == m_marks && hints == m_hints)
        return;
    // True when marks appear where there were none, or go away altogether. Going from three marks
    // to five needs a repaint but no new column width.
    const bool shownChanged = marks.empty() != m_marks.empty();
    m_marks = std::move(marks);
    m_hints = std::move(hints);
    emit verdictMarksChanged(shownChanged);
}

VerdictMark Table1Model::verdictMark(int dataRow) const {
    return dataRow >= 0 && size_t(dataRow) < m_marks.size() ? m_marks[size_t(dataRow)]
                                                            : VerdictMark::NoMark;
}

QString Table1Model::verdictHint(int dataRow) const {
    return dataRow >= 0 && size_t(dataRow) < m_hints.size() ? m_hints[size_t(dataRow)] : QString();
}

// Takes the widest of the three symbols, so the number column keeps its width when a verdict
// changes from one to another.
int verdictMarkRoom(const QFont& font) {
    // pixelSize() is −1 for a font that was set in points; 13 then takes its place, here and in
    // GridCellDelegate::paint, so that the room measured matches the symbol drawn.
    const QFontMetrics metrics(markFont(font.pixelSize() > 0 ? font.pixelSize() : 13));
    int room = 0;
    for (VerdictMark m : {VerdictMark::Pass, VerdictMark::Fail, VerdictMark::Missing})
        room = std::max(room, metrics.horizontalAdvance(markSymbol(m)));
    return room + 4;
}

void Table1Model::setRow(int dataRow, const Table1Row& row) {
    // A row that does not exist is ignored; this method does not make the table longer.
    if (dataRow < 0 || dataRow >= dataRowCount())
        return;
    m_rows[size_t(dataRow)] = row;
    emit dataChanged(index(dataRow, 0), index(dataRow, Table1Columns - 1), {Qt::DisplayRole});
}

void Table1Model::setCell(int dataRow, int col, const QString& text) {
    if (dataRow < 0 || dataRow >= dataRowCount() || col < 0 || col >= Table1Columns)
        return;
    m_rows[size_t(dataRow)][size_t(col)] = text;
    const QModelIndex i = index(dataRow, col);
    emit dataChanged(i, i, {Qt::DisplayRole});
}

void Table1Model::clear() {
    // Leaves one blank row and no marks, as setRows does for an empty list.
    setRows({});
}

QString Table1Model::gridText(int gridRow, int col) const {
    if (col < 0 || col >= Table1Columns || gridRow < 0 || gridRow >= gridRowCount())
        return QString();
    // Grid rows 0 and 1 are the title and the unit, so grid row 2 reads data row 0. Positions
    // outside the table give an empty text.
    if (gridRow < Table1HeaderRows)
        return m_headers[size_t(gridRow)][size_t(col)];
    return m_rows[size_t(gridRow - Table1HeaderRows)][size_t(col)];
}

int Table1Model::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : dataRowCount();
}

int Table1Model::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Table1Columns;
}

QVariant Table1Model::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return gridText(index.row() + Table1HeaderRows, index.column());
    case VerdictMarkRole:
        // The mark belongs to the series number, so the other columns report NoMark and the
        // delegate draws nothing extra there.
        return index.column() == 0 ? int(verdictMark(index.row())) : int(VerdictMark::NoMark);
    case Qt::ToolTipRole:
        // The hint answers for the whole row, whichever column the mouse is over.
        if (const QString hint = verdictHint(index.row()); !hint.isEmpty())
            return hint;
        return QVariant();
    default:
        return QVariant();
    }
}

QVariant Table1Model::headerData(int section, Qt::Orientation orientation, int role) const {
    // Gives the title alone. Table1Header gets the unit line through gridText, because a header
    // section has room for just one text here.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < Table1Columns)
        return m_headers[0][size_t(section)];
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags Table1Model::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

// --- GridCellDelegate ---

GridCellDelegate::GridCellDelegate(bool fixedRowAndColumn, QObject* parent)
    : QStyledItemDelegate(parent), m_fixedRowAndColumn(fixedRowAndColumn) {}

void GridCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    // The flag is set for the drops table only. The series table has its fixed rows in the header,
    // so its body cells are either normal or selected.
    const bool fixed =
        m_fixedRowAndColumn && TStringGrid2::isFixedCell(index.row(), index.column());
    GridCellKind kind = GridCellKind::Normal;
    if (fixed)
        kind = GridCellKind::Fixed;
    else if (option.state & QStyle::State_Selected)
        kind = GridCellKind::Selected;
    // In the series table every body row is a data row (grid row 2 or below), never centred.
    const bool centred = m_fixedRowAndColumn && index.row() == 0;
    // Font and pen are put back at the end, so that the mark's settings do not carry over to the
    // next cell.
    painter->save();
    painter->setFont(option.font);
    paintGridCell(painter, option.rect, index.data(Qt::DisplayRole).toString(), kind, centred,
                  option.palette);
    // A series' verdict at the right of its number, in a colour that reads on the cell.
    const QVariant markData = index.data(Table1Model::VerdictMarkRole);
    // Cells of the drops table hold no value for this role. toInt() would turn that into 0, so the
    // validity test is what keeps marks out of that table.
    if (const auto mark = VerdictMark(markData.toInt());
        markData.isValid() && mark != VerdictMark::NoMark) {
        // Must name the same colours paintGridCell has just filled the cell with, or the mark is
        // picked to contrast with the wrong background.
        const QColor background = option.palette.color(
            kind == GridCellKind::Selected ? QPalette::Highlight : QPalette::Base);
        const QRect cell = option.rect.adjusted(0, 0, -1, -1);
        const int room = verdictMarkRoom(option.font);
        painter->setFont(markFont(option.font.pixelSize() > 0 ? option.font.pixelSize() : 13));
        painter->setPen(markColour(mark, background));
        // In a cell rectangle from x = 0 that is 50 wide, cell.right() is 48. With a room of 14
        // the mark gets x = 34 to 46, clear of the grid line and of the number, for which
        // measureContent allows the same room.
        painter->drawText(QRect(cell.right() - room, cell.top(), room - 1, cell.height()),
                          Qt::AlignVCenter | Qt::AlignRight, markSymbol(mark));
    }
    painter->restore();
}

// --- Table1Header ---

Table1Header::Table1Header(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setSectionResizeMode(QHeaderView::Interactive);
    setSectionsClickable(false);
    setHighlightSections(false);
    // Lets applyColumnWidths and the user's dragging bring a column down to nothing.
    setMinimumSectionSize(0);
    setStretchLastSection(false);
}

QSize Table1Header::sizeHint() const {
    QSize s = QHeaderView::sizeHint();
    // The title row grows with its wrapped lines while the unit row stays one row high. The view
    // takes its header height from here when it updates its geometries.
    s.setHeight(titleHeight() + TStringGrid1::RowHeight);
    return s;
}

int Table1Header::titleHeight() const {
    const auto* m = qobject_cast<const Table1Model*>(model());
    if (!m)
        return TStringGrid1::RowHeight;
    const QFontMetrics metrics(font());
    int height = TStringGrid1::RowHeight;
    for (int c = 0; c < count(); ++c) {
        const QString title = m->gridText(0, c);
        // The 7 pixels are the padding of 3 on either side and the grid line. paintSection tests
        // against the same 7; if the two differed, a title could wrap without the height for it.
        const int room = sectionSize(c) - 7;
        if (title.isEmpty() || room <= 0 || metrics.horizontalAdvance(title) <= room)
            continue;
        // The height of 10000 is just a bound that is not reached, so the width alone decides
        // where the lines break.
        const QRect lines = metrics.boundingRect(QRect(0, 0, room, 10000), Qt::TextWordWrap, title);
        height = std::max(height, lines.height() + 4);
    }
    return height;
}

void Table1Header::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    guarded("Form1::StringGrid2DrawCell", [&] {
        const auto* m = qobject_cast<const Table1Model*>(model());
        auto text = [&](int row) {
            if (m)
                return m->gridText(row, logicalIndex);
            return row == 0 ? model()->headerData(logicalIndex, Qt::Horizontal).toString()
                            : QString();
        };
        painter->save();
        painter->fillRect(rect, palette().color(QPalette::Button));
        // The unit row keeps its height at the bottom and the title takes what is above it. A
        // header lower than one row leaves the title no height at all.
        const int titleRow = std::max(0, rect.height() - TStringGrid1::RowHeight);
        const QRect top(rect.left(), rect.top(), rect.width(), titleRow);
        const QRect bottom(rect.left(), rect.top() + titleRow, rect.width(),
                           rect.height() - titleRow);
        // A title wider than its column breaks between words rather than being cut.
        const bool wrap = painter->fontMetrics().horizontalAdvance(text(0)) > rect.width() - 7;
        paintGridCell(painter, top, text(0), GridCellKind::Fixed, true, palette(), wrap);
        paintGridCell(painter, bottom, text(1), GridCellKind::Fixed, false, palette());
        painter->restore();
    });
}

// --- TStringGrid1 ---

TStringGrid1::TStringGrid1(QWidget* parent) : QTableView(parent), m_model(new Table1Model(this)) {
    setObjectName(QStringLiteral("StringGrid1"));
    setHorizontalHeader(new Table1Header(this));
    // Has to come before the connection to selectionModel() below, because setModel gives the view
    // a new selection model.
    setModel(m_model);
    setItemDelegate(new GridCellDelegate(false, this));
    prepareGridView(this, 13);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // A selection is always one block of rows: it is copied as a block.
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    // Columns never get narrower than their texts; a narrow pane scrolls sideways instead.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setMinimumWidth(100);
    // Tab leaves the table for the next part of the window; the arrow keys move in it.
    setTabKeyNavigation(false);
    // The signals are not connected yet, so the first measurement is called directly after this.
    m_model->setHeaders(table1Headers(LanguageFlag.load()));
    measureContent();
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { measureContent(); });
    connect(m_model, &Table1Model::verdictMarksChanged, this, [this](bool shownChanged) {
        if (shownChanged)
            measureContent();
        viewport()->update();
    });
    connect(m_model, &QAbstractItemModel::headerDataChanged, this, [this] { measureContent(); });
    // Measures just the rows that changed, which keeps filling the table cell by cell cheap.
    connect(m_model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to) {
                measureContent(from.row(), to.row());
            });
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) {
                if (!current.isValid())
                    return;
                // Tells setCurrentGridRow that the signal has already gone out.
                m_reported = true;
                emit currentGridRowChanged(current.row() + Table1HeaderRows);
            });
}

int TStringGrid1::currentGridRow() const {
    const QModelIndex i = currentIndex();
    // Without a current cell the first data row counts as current.
    return i.isValid() ? i.row() + Table1HeaderRows : Table1HeaderRows;
}

void TStringGrid1::setCurrentGridRow(int gridRow) {
    // A row above or below the data becomes the nearest data row: grid row 0 ends up as grid row
    // 2.
    const int row = std::clamp(gridRow - Table1HeaderRows, 0, m_model->dataRowCount() - 1);
    const QModelIndex old = currentIndex();
    const QModelIndex target = m_model->index(row, old.isValid() ? old.column() : 0);
    // The handler for currentRowChanged runs inside setCurrentIndex and sets this flag when the
    // row differs. Listeners so hear of the choice once, either from there or from the emit below.
    m_reported = false;
    selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect |
                                                  QItemSelectionModel::Rows);
    scrollTo(target);
    // Choosing the row that is already current still counts as choosing it.
    if (!m_reported)
        emit currentGridRowChanged(row + Table1HeaderRows);
}

QPair<int, int> TStringGrid1::selectedGridRows() const {
    const QItemSelection selection = selectionModel()->selection();
    // Callers get a usable range even then: the current row as both first and last.
    if (selection.isEmpty()) {
        const int r = currentGridRow();
        return {r, r};
    }
    int top = INT_MAX;
    int bottom = -1;
    // A selection may consist of several ranges, so the outer bounds count. Ranges of model rows 1
    // to 2 and 3 to 5 give grid rows 3 to 7.
    for (const QItemSelectionRange& range : selection) {
        top = std::min(top, range.top());
        bottom = std::max(bottom, range.bottom());
    }
    return {top + Table1HeaderRows, bottom + Table1HeaderRows};
}

QRect TStringGrid1::selectionGridRect() const {
    const QItemSelection selection = selectionModel()->selection();
    const QModelIndex current = currentIndex();
    if (selection.isEmpty()) {
        const int row = currentGridRow();
        const int column = current.isValid() ? current.column() : 0;
        return QRect(QPoint(column, row), QPoint(column, row));
    }
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    for (const QItemSelectionRange& range : selection) {
        left = std::min(left, range.left());
        top = std::min(top, range.top());
        right = std::max(right, range.right());
        bottom = std::max(bottom, range.bottom());
    }
    // Built from two corner points, so right() and bottom() are the last selected cells
    // themselves. setSelectionGridRect reads them the same way, and the columns need no shift.
    return QRect(QPoint(left, top + Table1HeaderRows), QPoint(right, bottom + Table1HeaderRows));
}

void TStringGrid1::setSelectionGridRect(const QRect& rect) {
    const int rows = m_model->dataRowCount();
    if (rows == 0)
        return;
    const int top = std::clamp(rect.top() - Table1HeaderRows, 0, rows - 1);
    // The lower bound is top, so a rectangle that is turned over or lies outside the data still
    // selects at least one row; the columns below work alike.
    const int bottom = std::clamp(rect.bottom() - Table1HeaderRows, top, rows - 1);
    const int left = std::clamp(rect.left(), 0, Table1Columns - 1);
    const int right = std::clamp(rect.right(), left, Table1Columns - 1);
    // Silences this table's own currentGridRowChanged. The selection model is a separate object
    // and still informs the view, so the selection shows as usual.
    const QSignalBlocker block(this);
    // Moves the current cell without touching the selection; the select call then sets exactly the
    // rectangle, not whole rows.
    selectionModel()->setCurrentIndex(m_model->index(top, left), QItemSelectionModel::NoUpdate);
    selectionModel()->select(
        QItemSelection(m_model->index(top, left), m_model->index(bottom, right)),
        QItemSelectionModel::ClearAndSelect);
    scrollTo(m_model->index(top, left));
    viewport()->update();
}

void TStringGrid1::selectAllData() {
    const QItemSelection all(m_model->index(0, 0),
                             m_model->index(m_model->dataRowCount() - 1, Table1Columns - 1));
    // The current cell stays where it is, so currentGridRowChanged is not emitted and the view
    // does not scroll.
    selectionModel()->select(all, QItemSelectionModel::ClearAndSelect);
    viewport()->update();
}

void TStringGrid1::clearSelectionRect() {
    // The current cell survives, and selectedGridRows falls back to its row.
    selectionModel()->clearSelection();
}

void TStringGrid1::applyColumnWidths(const std::vector<int>& widths) {
    const int n = std::min(int(widths.size()), Table1Columns);
    for (int c = 0; c < n; ++c)
        horizontalHeader()->resizeSection(c, std::max(0, widths[size_t(c)]));
    // The title row may need more or fewer lines at the new widths.
    updateGeometries();
}

// Works out what width the texts need per column and reports a change. With a row range it starts
// from the widths known so far, so columns can grow but not shrink: a shortened text gives its
// room back at the next full measurement.
void TStringGrid1::measureContent(int firstRow, int lastRow) {
    const QFontMetricsF metrics(font());
    std::vector<int> widths = m_contentWidths;
    // A negative first row asks for the whole table, headers included, starting from 0.
    if (firstRow < 0) {
        widths.assign(size_t(Table1Columns), 0);
        // The widest word of a title, which breaks between words; the unit stays on one line.
        for (int c = 0; c < Table1Columns; ++c) {
            for (const QString& word : m_model->gridText(0, c).split(u' ', Qt::SkipEmptyParts))
                widths[size_t(c)] = std::max(widths[size_t(c)], gridCellWidth(metrics, word));
            widths[size_t(c)] =
                std::max(widths[size_t(c)], gridCellWidth(metrics, m_model->gridText(1, c)));
        }
        firstRow = 0;
        lastRow = m_model->dataRowCount() - 1;
    }
    // Marked numbers keep room for their mark.
    const int markRoom = m_model->hasVerdictMarks() ? verdictMarkRoom(font()) : 0;
    for (int r = std::max(0, firstRow); r <= lastRow && r < m_model->dataRowCount(); ++r)
        for (int c = 0; c < Table1Columns; ++c)
            widths[size_t(c)] =
                std::max(widths[size_t(c)],
                         gridCellWidth(metrics, m_model->gridText(r + Table1HeaderRows, c)) +
                             (c == 0 ? markRoom : 0));
    // Without this test an edit that changes no width would still set off a new layout.
    if (widths == m_contentWidths)
        return;
    m_contentWidths = std::move(widths);
    emit contentWidthsChanged();
}

int TStringGrid1::wholeWidth() const {
    int sum = Table1Columns; // the share formula keeps a pixel per column back
    for (int w : m_contentWidths)
        sum += w;
    const int rowsHeight = m_model->dataRowCount() * RowHeight;
    const int bodyHeight = height() - 2 * frameWidth() - horizontalHeader()->height();
    // The bar is judged by the table's present height, so the result holds for that height and
    // should be asked for again when it changes.
    const bool bar = rowsHeight > bodyHeight;
    return sum + 2 * frameWidth() + (bar ? verticalScrollBar()->sizeHint().width() : 0);
}

void TStringGrid1::changeEvent(QEvent* e) {
    QTableView::changeEvent(e);
    if (e->type() == QEvent::FontChange) {
        // Emptied first, so that the comparison in measureContent fails and contentWidthsChanged
        // goes out for a new font even if the widths come out the same.
        m_contentWidths.clear();
        measureContent();
    }
}

bool TStringGrid1::event(QEvent* e) {
    // The table's own Ctrl+A and Ctrl+C win over any window shortcut on the same keys.
    if (e->type() == QEvent::ShortcutOverride) {
        const auto* k = static_cast<QKeyEvent*>(e);
        if (isCtrlKey(k, Qt::Key_A) || isCtrlKey(k, Qt::Key_C)) {
            // An accepted override makes Qt deliver the key to keyPressEvent as an ordinary key
            // press.
            e->accept();
            return true;
        }
    }
    return QTableView::event(e);
}

void TStringGrid1::keyPressEvent(QKeyEvent* e) {
    if (isCtrlKey(e, Qt::Key_A)) {
        selectAllData();
        e->accept();
        return;
    }
    if (isCtrlKey(e, Qt::Key_C)) {
        // Not passed on to the base class, which would put the text of the current cell alone on
        // the clipboard.
        emit copyRequested();
        e->accept();
        return;
    }
    QTableView::keyPressEvent(e);
}

void TStringGrid1::mousePressEvent(QMouseEvent* e) {
    // Only the left button chooses rows; a right click opens the context menu on the
    // selection as it is.
    if (e->button() != Qt::LeftButton) {
        e->accept();
        return;
    }
    QTableView::mousePressEvent(e);
}

// --- TStringGrid2 ---

TStringGrid2::TStringGrid2(QWidget* parent) : QTableWidget(Table2Rows, StartColumns, parent) {
    setObjectName(QStringLiteral("StringGrid2"));
    setItemDelegate(new GridCellDelegate(true, this));
    prepareGridView(this, 11);
    horizontalHeader()->hide();
    horizontalHeader()->setMinimumSectionSize(0);
    horizontalHeader()->setStretchLastSection(false);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Every row always shows; drop columns that do not fit scroll sideways (fitToWidth).
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Makes one step of the scroll bar one pixel, which scrollTo counts on when it adds pixel
    // distances to the bar's value.
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The view no longer scrolls by itself when the current cell moves; keyPressEvent calls
    // scrollTo for that.
    setAutoScroll(false);
    setTabKeyNavigation(false);
    // mouseMoveEvent needs moves without a pressed button to change the cursor over a column line.
    setMouseTracking(true);
    ensureItems();
    setLabels(table2Labels(LanguageFlag.load()));
    setDropNumbers();
    measureContent();
}

// Returns whether the text changed, so that callers can skip measuring. The flags are set once,
// when the item is made: labels and drop numbers are enabled but cannot be selected.
bool TStringGrid2::setCellText(int row, int col, const QString& text) {
    QTableWidgetItem* it = item(row, col);
    if (!it) {
        it = new QTableWidgetItem;
        it->setFlags(isFixedCell(row, col) ? Qt::ItemIsEnabled
                                           : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        setItem(row, col, it);
    }
    if (it->text() == text)
        return false;
    it->setText(text);
    return true;
}

// Cells without an item would be editable and selectable by default; every cell gets one.
void TStringGrid2::ensureItems() {
    for (int r = 0; r < rowCount(); ++r)
        for (int c = 0; c < columnCount(); ++c)
            if (!item(r, c))
                setCellText(r, c, QString());
}

void TStringGrid2::setLabels(const std::array<QString, Table2Rows>& labels) {
    bool changed = false;
    // The call stands before the ||, so it runs for every row; the other way round, the first
    // change would leave the remaining labels unset.
    for (int r = 0; r < Table2Rows; ++r)
        changed = setCellText(r, 0, labels[size_t(r)]) || changed;
    if (changed)
        measureContent();
}

void TStringGrid2::setDropColumns(const std::vector<std::array<QString, Table2Rows>>& cols) {
    const int n = int(cols.size());
    // Three drops make four columns. With no drops one blank drop column remains beside the
    // labels.
    setColumnCount(std::max(2, n + 1));
    // Columns just added have no items yet. Row 0 is filled from cols as well, so numbers written
    // earlier by setDropNumbers are replaced.
    ensureItems();
    for (int c = 1; c < columnCount(); ++c)
        for (int r = 0; r < Table2Rows; ++r)
            setCellText(r, c, c <= n ? cols[size_t(c - 1)][size_t(r)] : QString());
    measureContent();
}

void TStringGrid2::setDropNumbers() {
    bool changed = false;
    for (int c = 1; c < columnCount(); ++c)
        changed = setCellText(0, c, QString::number(c)) || changed;
    if (changed)
        measureContent();
}

void TStringGrid2::measureContent() {
    const QFontMetricsF metrics(font());
    std::vector<int> widths(size_t(columnCount()), 0);
    // Goes through the whole table, so widths can shrink here too. Cells may lack an item, as when
    // the constructor sets the font before ensureItems has run.
    for (int c = 0; c < columnCount(); ++c)
        for (int r = 0; r < rowCount(); ++r)
            if (const QTableWidgetItem* it = item(r, c))
                widths[size_t(c)] = std::max(widths[size_t(c)], gridCellWidth(metrics, it->text()));
    if (widths == m_contentWidths)
        return;
    m_contentWidths = std::move(widths);
    emit contentWidthsChanged();
}

// Call it after applyColumnWidths, as it adds up the widths the columns have now. It switches the
// sideways scroll bar and returns the height that the rows and that bar need.
int TStringGrid2::fitToWidth(int tableWidth) {
    int sum = 0;
    for (int c = 0; c < columnCount(); ++c)
        sum += columnWidth(c);
    // With a frame of 1 pixel and a table width of 500 the columns have 498; a sum of 499 brings
    // up the scroll bar.
    const bool sideways = sum > tableWidth - 2 * frameWidth();
    setHorizontalScrollBarPolicy(sideways ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    const int rows = table2Height(rowHeight(0), rowCount());
    return rows + (sideways ? horizontalScrollBar()->sizeHint().height() : 0);
}

void TStringGrid2::changeEvent(QEvent* e) {
    QTableWidget::changeEvent(e);
    if (e->type() == QEvent::FontChange)
        measureContent();
}

// −1 means that no cell is selected. Single selection allows one cell at most, so the first is the
// one.
int TStringGrid2::selectedColumn() const {
    const QModelIndexList sel = selectionModel()->selectedIndexes();
    return sel.isEmpty() ? -1 : sel.first().column();
}

int TStringGrid2::selectedRow() const {
    const QModelIndexList sel = selectionModel()->selectedIndexes();
    return sel.isEmpty() ? -1 : sel.first().row();
}

void TStringGrid2::clearSelectionRect() {
    selectionModel()->clearSelection();
    // With the current cell gone as well, the next key press that chooses a cell counts as a
    // change, even if it is the same cell as before.
    selectionModel()->clearCurrentIndex();
}

void TStringGrid2::applyColumnWidths(const std::vector<int>& widths) {
    const int n = std::min(int(widths.size()), columnCount());
    for (int c = 0; c < n; ++c)
        setColumnWidth(c, std::max(0, widths[size_t(c)]));
}

int TStringGrid2::labelColumnWidth() const {
    return m_contentWidths.empty() ? 0 : m_contentWidths.front();
}

int TStringGrid2::roomyWidth() const {
    const QFontMetricsF metrics(font());
    // Room for the labels and five drop columns, measured with a sample number in the present
    // font.
    return labelColumnWidth() + 5 * gridCellWidth(metrics, QStringLiteral("000,00"));
}

void TStringGrid2::scrollTo(const QModelIndex& index, ScrollHint) {
    // While the bar is switched off, fitToWidth has found that the columns fit, so there is
    // nothing to scroll.
    if (!index.isValid() || horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff)
        return;
    QScrollBar* bar = horizontalScrollBar();
    const int left = columnViewportPosition(index.column());
    const int right = left + columnWidth(index.column());
    const int view = viewport()->width();
    // In a view of 300, a column from 280 to 340 scrolls by min(280, 40) = 40 and just fits. One
    // from 20 to 420 is wider than the view and scrolls by 20, so that its left edge shows.
    if (left < 0)
        bar->setValue(bar->value() + left);
    else if (right > view)
        bar->setValue(bar->value() + std::min(left, right - view));
}

bool TStringGrid2::event(QEvent* e) {
    // Ctrl+A is not claimed here, as this table selects one cell at a time.
    if (e->type() == QEvent::ShortcutOverride && isCtrlKey(static_cast<QKeyEvent*>(e), Qt::Key_C)) {
        e->accept();
        return true;
    }
    return QTableWidget::event(e);
}

void TStringGrid2::keyPressEvent(QKeyEvent* e) {
    if (isCtrlKey(e, Qt::Key_C)) {
        emit copyRequested();
        e->accept();
        return;
    }
    const QModelIndex before = currentIndex();
    QTableWidget::keyPressEvent(e);
    const QModelIndex after = currentIndex();
    // Keys that leave the current cell in place send no signal, so listeners do not redo their
    // work for them.
    if (after.isValid() && after != before && !isFixedCell(after.row(), after.column())) {
        scrollTo(after);
        emit cellSelected(after.row(), after.column());
    }
}

// Left from cell (2, 1) would lead to the label at (2, 0) and is turned back to (2, 1); Up from
// (1, 3) likewise stays at (1, 3).
QModelIndex TStringGrid2::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
    const QModelIndex next = QTableWidget::moveCursor(cursorAction, modifiers);
    if (!next.isValid() || !isFixedCell(next.row(), next.column()))
        return next;
    // The cursor stops at the first drop cell instead of entering the labels.
    return model()->index(std::max(1, next.row()), std::max(1, next.column()));
}

int TStringGrid2::columnEdgeAt(const QPoint& pos) const {
    if (rowAt(pos.y()) != 0)
        return -1;
    // Searched from the right, so that of several lines at one place the last is taken. A column
    // dragged to width 0 shares its line with its left neighbour and can be pulled open again this
    // way.
    for (int c = columnCount() - 1; c >= 0; --c) {
        const int edge = columnViewportPosition(c) + columnWidth(c);
        // A line at x = 120 can be gripped from 117 to 122.
        if (pos.x() >= edge - 3 && pos.x() <= edge + 2)
            return c;
    }
    return -1;
}

void TStringGrid2::mousePressEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    e->accept();
    if (e->button() != Qt::LeftButton)
        return;
    // With the header hidden, the column lines of the number row serve as its handles.
    if (const int edge = columnEdgeAt(pos); edge >= 0) {
        m_resizingColumn = edge;
        m_resizeStartX = pos.x();
        m_resizeStartWidth = columnWidth(edge);
        return;
    }
    const QModelIndex index = indexAt(pos);
    // Returning before the base class is called leaves the selection as it is when a label or a
    // number is pressed.
    if (!index.isValid() || isFixedCell(index.row(), index.column()))
        return;
    QTableWidget::mousePressEvent(e);
    // Sent for a press on the cell already selected as well, unlike in keyPressEvent.
    emit cellSelected(index.row(), index.column());
}

void TStringGrid2::mouseMoveEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    if (m_resizingColumn >= 0) {
        // Worked out from where the drag began, not from the last move. A column 50 wide gripped
        // at x = 120 is 65 wide with the mouse at 135 and 0 at 60, and on the way back it opens
        // again from 70 on.
        setColumnWidth(m_resizingColumn,
                       std::max(0, m_resizeStartWidth + pos.x() - m_resizeStartX));
        e->accept();
        return;
    }
    if (e->buttons() != Qt::NoButton) {
        // Dragging does not move the selection: the chosen cell is the one pressed.
        e->accept();
        return;
    }
    if (columnEdgeAt(pos) >= 0)
        viewport()->setCursor(Qt::SplitHCursor);
    else
        viewport()->unsetCursor();
    QTableWidget::mouseMoveEvent(e);
}

void TStringGrid2::mouseReleaseEvent(QMouseEvent* e) {
    if (m_resizingColumn >= 0) {
        // −1 means that no line is being dragged. The new width stays until applyColumnWidths is
        // next called.
        m_resizingColumn = -1;
        e->accept();
        return;
    }
    QTableWidget::mouseReleaseEvent(e);
}

void TStringGrid2::wheelEvent(QWheelEvent* e) {
    // Only a sideways turn scrolls, and only the drop columns that do not fit.
    const QPoint delta = e->angleDelta();
    // A turn of (120, 30) scrolls; (0, 120) and a tie do not.
    if (std::abs(delta.x()) > std::abs(delta.y()))
        QTableWidget::wheelEvent(e);
    // Also accepts the turns that were ignored, so they do not travel on to a parent widget.
    e->accept();
}

void TStringGrid2::focusOutEvent(QFocusEvent* e) {
    QTableWidget::focusOutEvent(e);
    // A context menu or another application taking over is not leaving the table.
    if (e->reason() != Qt::PopupFocusReason && e->reason() != Qt::ActiveWindowFocusReason)
        clearSelectionRect();
}
