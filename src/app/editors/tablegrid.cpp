/*
 * A table that paints its own cells and lets its owner judge keys and new texts through optional
 * callbacks. Keys come to filterKey by two ways: from keyPressEvent while no cell is being edited,
 * and from the event filter that the delegate installs on the cell editor. Pasted text is judged
 * by a validator on that same editor. Once columns are stretched, the size hints follow the header
 * texts.
 */
#include "app/editors/tablegrid.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QValidator>
#include <qdrawutil.h>

namespace {
constexpr int RowHeight = 18;
constexpr int TextIndent = 3;

// Asks the grid about every text the cell editor would take on, so a paste is refused whole
// rather than half-typed.
class CellValidator : public QValidator {
public:
    CellValidator(TableGrid* grid, int row, int column, QObject* parent)
        : QValidator(parent), grid_(grid), row_(row), column_(column) {}
    // There is no intermediate state: the line edit drops an Invalid text and keeps the one
    // before. Without a callback, or once the grid is gone, every text is acceptable.
    State validate(QString& input, int&) const override {
        return !grid_ || !grid_->textAccepted || grid_->textAccepted(row_, column_, input)
                   ? Acceptable
                   : Invalid;
    }

private:
    QPointer<TableGrid> grid_;
    int row_, column_;
};

} // namespace

TableGrid::TableGrid(int rows, std::initializer_list<int> columnWidths, int fixedColumns,
                     QWidget* parent)
    : QTableWidget(rows, int(columnWidths.size()), parent), fixedColumns_(fixedColumns) {
    horizontalHeader()->hide();
    verticalHeader()->hide();
    // The style's own least section size could be larger than the 18-pixel rows or a narrow
    // column, so both limits are lowered before any size is set.
    verticalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(RowHeight);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setShowGrid(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                    QAbstractItemView::EditKeyPressed);
    // Tab leaves the grid: walking its cells, it would keep the keyboard from the buttons.
    setTabKeyNavigation(false);
    setItemDelegate(new TableGridDelegate(this));
    int column = 0;
    for (const int width : columnWidths)
        setColumnWidth(column++, width);
    // Each cell gets its item here, so the text methods never have to create one. Fixed cells lack
    // the selectable and editable flags, which is what keeps the user out of them.
    for (int r = 0; r < rows; ++r) {
        setRowHeight(r, RowHeight);
        for (int c = 0; c < columnCount(); ++c) {
            auto* item = new QTableWidgetItem;
            item->setFlags(isFixed(r, c)
                               ? Qt::ItemIsEnabled
                               : Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
            setItem(r, c, item);
        }
    }
    // Starts on the first cell below the header and right of the fixed columns, so a key typed
    // into the grid has a cell to go to.
    if (rows > 1 && columnCount() > fixedColumns_)
        setCurrentCell(1, fixedColumns_);
}

QString TableGrid::cellText(int row, int column) const {
    const QTableWidgetItem* i = item(row, column);
    return i ? i->text() : QString();
}

// A cell outside the table is ignored.
void TableGrid::setCellText(int row, int column, const QString& text) {
    if (QTableWidgetItem* i = item(row, column))
        i->setText(text);
    // A new header text may need a wider grid.
    if (row == 0 && !stretched_.isEmpty())
        updateGeometry();
}

// Text in an open cell editor is not yet in the item, so callers use this before reading cells. It
// does nothing when no cell is being edited, and NoHint keeps the table from moving to another
// cell.
void TableGrid::commitEditing() {
    if (state() != EditingState)
        return;
    if (QWidget* editor = indexWidget(currentIndex())) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

// Six rows of 18 pixels and columns of 25, 120 and 120 with a frame of 1 give 267 x 110.
QSize TableGrid::fullSize() const {
    int width = 0;
    for (int c = 0; c < columnCount(); ++c)
        width += columnWidth(c);
    int height = 0;
    for (int r = 0; r < rowCount(); ++r)
        height += rowHeight(r);
    return {width + 2 * frameWidth(), height + 2 * frameWidth()};
}

void TableGrid::stretchColumns(std::initializer_list<int> columns) {
    stretched_ = QList<int>(columns);
    for (int c = 0; c < columnCount(); ++c) {
        if (stretched_.contains(c)) {
            horizontalHeader()->setSectionResizeMode(c, QHeaderView::Stretch);
        } else {
            horizontalHeader()->setSectionResizeMode(c, QHeaderView::Fixed);
            // A fixed column only ever grows here. With no header text yet it needs 2 * 3 + 2 = 8
            // pixels, so a 25-pixel column stays at 25.
            setColumnWidth(c, std::max(columnWidth(c), headerTextWidth(c)));
        }
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    updateGeometry();
}

int TableGrid::headerTextWidth(int column) const {
    return fontMetrics().horizontalAdvance(cellText(0, column)) + 2 * TextIndent + 2;
}

QSize TableGrid::minimumSizeHint() const {
    if (stretched_.isEmpty())
        return QTableWidget::minimumSizeHint();
    // The stretched columns get equal shares: each share must hold the widest of their headers.
    int fixed = 0;
    int widestStretched = 0;
    for (int c = 0; c < columnCount(); ++c) {
        if (stretched_.contains(c))
            widestStretched = std::max(widestStretched, headerTextWidth(c));
        else
            fixed += columnWidth(c);
    }
    // With a fixed column of 25, two stretched headers needing 98 and 85 and a frame of 1, the
    // least width is 25 + 2 * 98 + 2 = 223. Adding 98 and 85 instead would leave the wider header
    // an equal share that is too small.
    return {fixed + int(stretched_.size()) * widestStretched + 2 * frameWidth(),
            fullSize().height()};
}

QSize TableGrid::sizeHint() const {
    if (stretched_.isEmpty())
        return QTableWidget::sizeHint();
    return minimumSizeHint().expandedTo(fullSize());
}

void TableGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    // Tab in a cell being edited ends the editing (the text stays) and goes on to the next
    // control, as Tab does from the grid itself.
    const bool next = hint == QAbstractItemDelegate::EditNextItem;
    const bool previous = hint == QAbstractItemDelegate::EditPreviousItem;
    // Passed on unchanged, the Tab hints would make the table open the neighbouring cell for
    // editing.
    QTableWidget::closeEditor(editor, next || previous ? QAbstractItemDelegate::NoHint : hint);
    if (next || previous)
        focusNextPrevChild(next);
}

// Returns true when the key is used up and must go no further. The text is the one before the key:
// the cell's, or the editor's while editing. Keys without text, such as the arrows, pass
// untouched.
bool TableGrid::filterKey(QObject* target, QKeyEvent* event, int row, int column,
                          const QString& text) {
    if (retyping_ || event->text().isEmpty())
        return false;
    const QChar key = event->text().front();
    // Escape changes no cell: it is the window's (cancel the editing, or close).
    if (event->key() == Qt::Key_Escape)
        return false;
    // Control characters, such as Backspace (0x08), and 0x7F are reported but not filtered, so
    // they keep their normal effect.
    if (key.unicode() < 0x20 || key.unicode() == 0x7F) {
        if (keyTyped)
            keyTyped(row, column);
        return false;
    }
    // The whole text of the key: a character outside the basic plane comes as two halves.
    if (textAccepted && !textAccepted(row, column, event->text()))
        return true;
    if (!keyFilter)
        return false;
    // A null answer swallows the key, the key's own text lets it through, and any other text is
    // typed in its place: a filter answering "." to a comma makes the point appear.
    const QString typed = keyFilter(row, column, text, key);
    if (typed.isNull())
        return true;
    if (typed == event->text())
        return false;
    // The key becomes another one with the filter's text, as though it had been typed.
    QKeyEvent replaced(QEvent::KeyPress, event->key(), event->modifiers(), typed);
    // The replacement comes back through this same method; the flag lets it pass, or it would be
    // filtered a second time. sendEvent returns only after delivery, so the flag covers just this
    // one event.
    retyping_ = true;
    QApplication::sendEvent(target, &replaced);
    retyping_ = false;
    return true;
}

void TableGrid::keyPressEvent(QKeyEvent* event) {
    const QModelIndex index = currentIndex();
    if (index.isValid() && state() != EditingState &&
        filterKey(this, event, index.row(), index.column(), cellText(index.row(), index.column())))
        return;
    QTableWidget::keyPressEvent(event);
}

bool TableGrid::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        if (auto* editor = qobject_cast<QLineEdit*>(watched)) {
            const QModelIndex index = currentIndex();
            if (index.isValid() && filterKey(editor, static_cast<QKeyEvent*>(event), index.row(),
                                             index.column(), editor->text()))
                return true;
        }
    }
    return QTableWidget::eventFilter(watched, event);
}

TableGridDelegate::TableGridDelegate(TableGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

QWidget* TableGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        line->setFrame(false);
        // Keys typed while editing go to the line edit and not to the grid; without this filter
        // they would bypass filterKey.
        line->installEventFilter(grid_);
        // Looked at each time an editor is made, so the callback has to be set before editing
        // starts. The validator belongs to the line edit and goes away with it.
        if (grid_->textAccepted)
            line->setValidator(new CellValidator(grid_, index.row(), index.column(), line));
    }
    return editor;
}

void TableGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    const int row = index.row();
    const int column = index.column();
    const QString text = index.data(Qt::DisplayRole).toString();
    const QPalette& palette = option.palette;
    const QRect rect = option.rect;
    painter->save();
    QColor textColour = palette.color(QPalette::Text);
    if (grid_->isFixed(row, column)) {
        qDrawShadePanel(painter, rect, palette, false, 1, &palette.brush(QPalette::Button));
        textColour = palette.color(QPalette::ButtonText);
    } else {
        const bool selected = option.state & QStyle::State_Selected;
        // An empty cell is never marked. Red wins over the selection colour for background and
        // text alike, so a marked cell stays visible while it is the current one.
        const bool red = grid_->marked && !text.isEmpty() && grid_->marked(row, column, text);
        QColor background = palette.color(selected ? QPalette::Highlight : QPalette::Base);
        if (red)
            background = Qt::red;
        if (selected)
            textColour = palette.color(QPalette::HighlightedText);
        // Black reads on the red (5.3:1) where a skin's light text would not.
        if (red)
            textColour = Qt::black;
        painter->fillRect(rect, background);
        painter->setPen(palette.color(QPalette::Button));
        painter->drawLine(rect.topRight(), rect.bottomRight());
        painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    }
    painter->setPen(textColour);
    painter->setFont(option.font);
    // Texts below the header start 3 pixels in and stop 1 pixel short of the right edge, where the
    // dividing line runs; header texts are centred over the whole cell.
    const QRect textRect = rect.adjusted(TextIndent, 0, -1, 0);
    const int flags =
        Qt::AlignVCenter | Qt::TextSingleLine | (row == 0 ? Qt::AlignHCenter : Qt::AlignLeft);
    painter->setClipRect(rect);
    painter->drawText(row == 0 ? rect : textRect, flags, text);
    painter->restore();
}
