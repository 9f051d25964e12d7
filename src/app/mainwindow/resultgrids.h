#pragma once
// The two result tables of the main window: the series table (StringGrid1) and the drops
// table of the current series (StringGrid2). They hold and paint text only; what goes into
// them and what a selection means is decided by the main window.

#include "app/acceptance/verdictmark.h"
#include "model/resulttables.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QPair>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTableWidget>

#include <array>
#include <vector>

class QFontMetricsF;
class QPainter;
class QPalette;

// How a cell of either table is painted.
enum class GridCellKind { Fixed, Selected, Normal };

// Paints one cell. `rect` includes the cell's grid line (its last pixel column and row), which
// is left in the table's button-face background. `centred` is true for row 0 only; a fixed
// cell too narrow for its text falls back to left alignment so that the text's start stays
// readable.
// With `wrap` set the text breaks between words onto as many lines as the cell needs.
void paintGridCell(QPainter* painter, const QRect& rect, const QString& text, GridCellKind kind,
                   bool centred, const QPalette& palette, bool wrap = false);

// The width a cell needs to show `text` whole with the metrics of `font`, its padding and grid
// line included.
int gridCellWidth(const QFontMetricsF& metrics, const QString& text);

// The texts of the series table in grid terms: rows 0 and 1 are the header rows, row r ≥ 2 is
// data row r − 2. There is always at least one data row; an empty table shows a single empty
// one, as the table did before anything was loaded.
class Table1Model : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit Table1Model(QObject* parent = nullptr);

    void setHeaders(const std::array<Table1Row, 2>& headers);
    void setRows(std::vector<Table1Row> rows);
    void setRow(int dataRow, const Table1Row& row);
    void setCell(int dataRow, int col, const QString& text);
    // Leaves one empty data row; the header rows stay.
    void clear();
    // The verdict of each data row, drawn as a mark at the right of its number (column 0), and
    // the reason as every cell's hint. A decoration: the texts, and so the copies, stay as
    // they are. Empty: no marks. New rows drop the marks.
    void setVerdictMarks(std::vector<VerdictMark> marks, std::vector<QString> hints);
    VerdictMark verdictMark(int dataRow) const;
    QString verdictHint(int dataRow) const;
    bool hasVerdictMarks() const { return !m_marks.empty(); }
    // The role under which column 0 gives its mark (an int of VerdictMark).
    static constexpr int VerdictMarkRole = Qt::UserRole + 1;

    QString gridText(int gridRow, int col) const;
    int gridRowCount() const { return int(m_rows.size()) + Table1HeaderRows; }
    int dataRowCount() const { return int(m_rows.size()); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // The marks changed; `shownChanged` when they came or went (column 0 changes its width).
    void verdictMarksChanged(bool shownChanged);

private:
    std::array<Table1Row, 2> m_headers;
    std::vector<Table1Row> m_rows;
    std::vector<VerdictMark> m_marks;
    std::vector<QString> m_hints;
};

// The room a verdict mark takes at the right of a cell in `font`'s size, its gap included.
int verdictMarkRoom(const QFont& font);

// Paints the body cells of a table through paintGridCell. With `fixedRowAndColumn` set, row 0
// and column 0 are fixed cells (the drops table); otherwise no body cell is fixed.
class GridCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    GridCellDelegate(bool fixedRowAndColumn, QObject* parent);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    bool m_fixedRowAndColumn;
};

// The two header rows of the series table, drawn as fixed cells one above the other. A title
// wider than its column breaks between words, and the title row grows to the lines needed.
class Table1Header : public QHeaderView {
    Q_OBJECT
public:
    explicit Table1Header(QWidget* parent);
    QSize sizeHint() const override;
    // Height of the title row at the columns' present widths.
    int titleHeight() const;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};

class TStringGrid1 : public QTableView {
    Q_OBJECT
public:
    static constexpr int RowHeight = 18;

    explicit TStringGrid1(QWidget* parent = nullptr);

    Table1Model* tableModel() const { return m_model; }

    // The current row in grid terms (data row + 2); 2 when there is none.
    int currentGridRow() const;
    // Selects grid row `gridRow` alone and makes it current; always reports it through
    // currentGridRowChanged, as a click on it would.
    void setCurrentGridRow(int gridRow);
    // Top and bottom grid rows of the selection, or the current row twice when nothing is
    // selected.
    QPair<int, int> selectedGridRows() const;
    // The selection as a grid rectangle (grid rows, columns): left, top, right, bottom. Without
    // a selection, the current cell.
    QRect selectionGridRect() const;
    // Selects the rectangle (clamped to the data) and makes its top left cell current, without
    // reporting a row change; an empty table ignores it.
    void setSelectionGridRect(const QRect& rect);
    // Ctrl+A: every data row, every column. The current row stays.
    void selectAllData();
    void clearSelectionRect();
    void applyColumnWidths(const std::vector<int>& widths);
    // What each column needs to show every text of its data rows, its unit and the widest word
    // of its title whole; measured when the texts or the font change, never while painting.
    const std::vector<int>& contentWidths() const { return m_contentWidths; }
    // The table's width with every column at its content width, frame and scroll bar included.
    int wholeWidth() const;

signals:
    void currentGridRowChanged(int gridRow);
    // The content widths changed: the window lays the columns out again.
    void contentWidthsChanged();
    // Ctrl+C, Shift or not. The main window decides from selectedGridRows() whether the whole
    // table or the selected block goes to the clipboard.
    void copyRequested();

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    // Measures every text again, or (with a row range) widens for those data rows only.
    void measureContent(int firstRow = -1, int lastRow = -1);

    Table1Model* m_model;
    bool m_reported = false;
    std::vector<int> m_contentWidths;
};

class TStringGrid2 : public QTableWidget {
    Q_OBJECT
public:
    static constexpr int RowHeight = 18;
    static constexpr int StartColumns = 6;

    explicit TStringGrid2(QWidget* parent = nullptr);

    // Column 0: "№" and the seven row labels.
    void setLabels(const std::array<QString, Table2Rows>& labels);
    // One column per drop after the labels (at least one drop column, empty when there are
    // no drops); every drop cell is rewritten.
    void setDropColumns(const std::vector<std::array<QString, Table2Rows>>& cols);
    // Row 0 of drop column j shows j.
    void setDropNumbers();
    // The selected cell, or −1 when none is selected.
    int selectedColumn() const;
    int selectedRow() const;
    void clearSelectionRect();
    void applyColumnWidths(const std::vector<int>& widths);
    // The width the label column needs to show every label whole.
    int labelColumnWidth() const;
    // Wide enough for the labels and five drops of usual values side by side.
    int roomyWidth() const;
    // What each column needs to show all its texts whole, the label column first; measured
    // when the texts or the font change, never while painting.
    const std::vector<int>& contentWidths() const { return m_contentWidths; }
    // Shows the sideways scroll bar when the columns at their present widths are wider than a
    // table `tableWidth` wide, hides it otherwise, and returns the height the table then needs
    // so that every row shows whole above the bar.
    int fitToWidth(int tableWidth);

    static bool isFixedCell(int row, int col) { return row == 0 || col == 0; }

    // Every row is always shown; a chosen cell is brought into view sideways only.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

signals:
    // A drop cell was chosen with the mouse or the keyboard.
    void cellSelected(int row, int col);
    // The content widths changed: the window lays the columns out again.
    void contentWidthsChanged();
    // Ctrl+C, Shift or not: the main window copies the whole table.
    void copyRequested();

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void changeEvent(QEvent* e) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;

private:
    // True when the text changed.
    bool setCellText(int row, int col, const QString& text);
    void ensureItems();
    // Measures every text again; reports a change through contentWidthsChanged.
    void measureContent();
    // The column whose right edge lies under x in row 0, or −1.
    int columnEdgeAt(const QPoint& pos) const;

    int m_resizingColumn = -1;
    int m_resizeStartX = 0;
    int m_resizeStartWidth = 0;
    std::vector<int> m_contentWidths;
};
