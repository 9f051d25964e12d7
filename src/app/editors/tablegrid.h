#pragma once
// The string grid of the table editors: fixed header row and columns drawn as buttons, data
// cells edited in place, every typed key offered to the window's key filter first (which may
// drop it or type something else), and cells the window marks drawn red. The arrows move
// between the cells; Tab (also while a cell is edited, which then keeps its text) goes on to the
// window's next control, so the grid is one stop of the window's Tab order.

#include <QStyledItemDelegate>
#include <QTableWidget>

#include <functional>
#include <initializer_list>

class TableGrid : public QTableWidget {
    Q_OBJECT

public:
    TableGrid(int rows, std::initializer_list<int> columnWidths, int fixedColumns,
              QWidget* parent = nullptr);

    // The text of a cell; "" for none.
    QString cellText(int row, int column) const;
    void setCellText(int row, int column, const QString& text);
    bool isFixed(int row, int column) const { return row < 1 || column < fixedColumns_; }

    // Called with every printable key typed into a cell (cellText: the text before the key):
    // the text to type instead, or a null text to drop the key.
    std::function<QString(int row, int column, const QString& cellText, QChar key)> keyFilter;
    // Called with the text of a typed key before the key filter, and with the whole text of a
    // cell being edited whenever it changes (typed, pasted, dropped): false refuses the key or
    // the change.
    std::function<bool(int row, int column, const QString& text)> textAccepted;
    // Control keys (backspace, tab, return) are not filtered but still reported here.
    std::function<void(int row, int column)> keyTyped;
    // True for a cell that is to be drawn red.
    std::function<bool(int row, int column, const QString& text)> marked;

    // A cell being edited takes the text the user sees in it now.
    void commitEditing();

    // The size that shows every cell without scroll bars.
    QSize fullSize() const;

    // The grid follows the width it is given: `columns` share what the others leave, none
    // narrower than the text of its header cell; every row shows, and the grid keeps that height.
    void stretchColumns(std::initializer_list<int> columns);
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    // The width a column needs to show its header cell's text whole.
    int headerTextWidth(int column) const;
    QList<int> stretched_;
    friend class TableGridDelegate;
    // True when the key was handled here (dropped, or typed as another text).
    bool filterKey(QObject* target, QKeyEvent* event, int row, int column, const QString& text);
    int fixedColumns_;
    bool retyping_ = false;
};

// Draws the grid's cells as the editors show them.
class TableGridDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit TableGridDelegate(TableGrid* grid);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;

private:
    TableGrid* grid_;
};
