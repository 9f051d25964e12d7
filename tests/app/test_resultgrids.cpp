// The result tables: their column arithmetic, the series table's rows and selection, and the
// drops table's selection, wheel and focus behaviour, driven offscreen.

#include "app/mainwindow/gridlayout.h"
#include "app/mainwindow/resultgrids.h"
#include "i18n/messages.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <numeric>

namespace {

// Each text names its own row and column, such as "r1c12", so a value that lands in the wrong cell
// fails the comparison instead of matching by chance. The index i counts data rows from 0; in grid
// terms that row is i + 2, below the two header rows.
Table1Row makeRow(int i) {
    Table1Row r;
    for (int c = 0; c < Table1Columns; ++c)
        r[size_t(c)] = QStringLiteral("r%1c%2").arg(i).arg(c);
    return r;
}

// Rows are numbered from 0, so makeRows(2047) ends with "r2046c…", which is model row 2046 and
// grid row 2048.
std::vector<Table1Row> makeRows(int n) {
    std::vector<Table1Row> rows;
    rows.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        rows.push_back(makeRow(i));
    return rows;
}

// The number j goes into the texts only. Callers count it from 1 so that it matches the table
// column, column 0 being the labels. Entry 0 fills the row that otherwise shows the drop number.
std::array<QString, Table2Rows> makeDrop(int j) {
    std::array<QString, Table2Rows> col;
    for (int r = 0; r < Table2Rows; ++r)
        col[size_t(r)] = QStringLiteral("d%1r%2").arg(j).arg(r);
    return col;
}

// Colours distinct enough to tell every painted part apart, whatever the style.
QPalette testPalette() {
    // The painting tests compare exact pixels against these values written out as literals, so a
    // colour changed here must be changed there too.
    QPalette p;
    p.setColor(QPalette::Base, QColor(255, 255, 255));
    p.setColor(QPalette::Text, QColor(0, 0, 0));
    p.setColor(QPalette::Button, QColor(192, 192, 192));
    p.setColor(QPalette::Highlight, QColor(0, 0, 128));
    p.setColor(QPalette::HighlightedText, QColor(255, 255, 255));
    p.setColor(QPalette::Light, QColor(255, 255, 255));
    p.setColor(QPalette::Dark, QColor(128, 128, 128));
    return p;
}

// The point is in viewport coordinates, so mouse events using it must go to view->viewport(), not
// to the view. The row is a model row: for the series table that is the grid row minus 2, for the
// drops table it is the table row with the fixed ones counted.
QPoint cellCentre(QTableView* view, int row, int col) {
    return view->visualRect(view->model()->index(row, col)).center();
}

// Leftmost column of dark text pixels inside a rectangle, or −1.
int leftmostInk(const QImage& img, const QRect& r) {
    // The scan goes column by column, so the first hit is the leftmost. The limit of 100 lies
    // below the grey of the dark edges (128) and of the face (192), so under the test palette the
    // bevels do not count as text.
    for (int x = r.left(); x <= r.right(); ++x)
        for (int y = r.top(); y <= r.bottom(); ++y)
            if (qGray(img.pixel(x, y)) < 100)
                return x;
    return -1;
}

} // namespace

// Qt Test runs the private slots in the order declared, and a slot ending in _data supplies the
// rows for the one it is named after. Each test builds its own model or widgets, so none depends
// on a selection or width left by another.
class TestResultGrids : public QObject {
    Q_OBJECT
private slots:
    void table1Widths_data();
    void table1Widths();
    void table1WidthsWithMinimums_data();
    void table1WidthsWithMinimums();
    void columnShare();
    void table2Widths_data();
    void table2Widths();
    void table2HeightCountsLines();

    void modelGridTerms();
    void modelClearKeepsOneEmptyRow();

    void grid1StartState();
    void grid1ProgramSelectsLastOf2047();
    void grid1UserChangesCurrentRow();
    void grid1ShiftClickSelectsBlock();
    void grid1RightClickKeepsSelection();
    void grid1CtrlA_data();
    void grid1CtrlA();
    void grid1CtrlCBeatsWindowShortcut();
    void grid1HeaderPaintsTwoRows();
    void grid1HeaderTextFallsBackToLeft();
    void grid1PaintsRowsOnFace();

    void grid2StartState();
    void grid2DropColumns_data();
    void grid2DropColumns();
    void grid2ClickSelectsDropCell();
    void grid2FixedCellsAreNotSelectable();
    void grid2KeyboardStaysOnDrops();
    void grid2WheelDoesNotScroll();
    void grid2FocusOut_data();
    void grid2FocusOut();
    void grid2DragColumnLine();
    void grid2PaintsCellKinds();
};

// For 700 px the rounded column edges fall at 32, 76, 126 and 164, and their differences are the
// four listed widths. Rounding the edges rather than the widths is what keeps the total exact.
void TestResultGrids::table1Widths_data() {
    QTest::addColumn<int>("clientWidth");
    QTest::addColumn<QList<int>>("firstWidths");
    // Hand-computed: 687 px shared by weight 10.9 gives 63.03 px per unit; the running sum
    // starts at 0.5, so column 0 gets 32 (not the truncated 31) and column 3 gets 38.
    QTest::newRow("700") << 700 << QList<int>{32, 44, 50, 38};
    // 109 px: exactly 10 px per unit of weight.
    QTest::newRow("122") << 122 << QList<int>{5, 7, 8, 6, 6, 8, 8, 9, 12, 12, 11, 11, 6};
    // An empty list means no hand-computed widths: such a row checks only the count, the exact sum
    // and that no width is negative.
    QTest::newRow("901") << 901 << QList<int>{};
    QTest::newRow("1234") << 1234 << QList<int>{};
    // 100 is also the minimum width that grid1StartState expects of the widget. It leaves 87 px to
    // share.
    QTest::newRow("minimum table") << 100 << QList<int>{};
    QTest::newRow("wide") << 3841 << QList<int>{};
}

void TestResultGrids::table1Widths() {
    QFETCH(int, clientWidth);
    QFETCH(QList<int>, firstWidths);
    const std::vector<int> w = table1ColumnWidths(clientWidth);
    QCOMPARE(int(w.size()), 13);
    // One pixel per column is set aside for the lines, so 700 px must yield widths adding up to
    // exactly 687. A pixel lost to rounding fails here.
    QCOMPARE(std::accumulate(w.begin(), w.end(), 0), clientWidth - 13);
    for (int x : w)
        QVERIFY(x >= 0);
    // The list may be shorter than 13, in which case only the leading columns are compared.
    for (int c = 0; c < firstWidths.size(); ++c)
        QCOMPARE(w[size_t(c)], firstWidths[c]);
}

// In the "tight" row 1187 px give about 108.9 px per unit of weight, so columns 3, 7 and 9 fall
// below 74, 106 and 159. Taking those out leaves 848 px for weight 8.2, about 103.4 per unit, and
// now columns 10 and 12 fall below 115 and 65. One pass over the columns is therefore not enough
// to satisfy this row.
void TestResultGrids::table1WidthsWithMinimums_data() {
    QTest::addColumn<int>("clientWidth");
    QTest::addColumn<QList<int>>("minimums");
    QTest::addColumn<bool>("fits");
    // These add up to 1064, the figure that the "just enough" row is built on.
    const QList<int> usual{49, 66, 67, 74, 61, 65, 48, 106, 78, 159, 115, 111, 65};
    // Shares all above the minimums: the plain shares.
    QTest::newRow("roomy") << 3000 << usual << true;
    // Some shares fall short: those columns take their minimum, the others share the rest.
    QTest::newRow("tight") << 1200 << usual << true;
    // The boundary case: after the 13 line pixels exactly the sum of the minimums is left, so
    // there is nothing spare to share.
    QTest::newRow("just enough") << 1064 + 13 << usual << true;
    // Not enough for the minimums: every column at its minimum, wider than the client.
    QTest::newRow("too narrow") << 700 << usual << false;
    // Only ten minimums are given for 13 columns, and the missing ones count as 0. Column 9 takes
    // 800 of the 887 px, and the other twelve share the remaining 87.
    QTest::newRow("one huge column") << 900 << QList<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 800} << true;
}

void TestResultGrids::table1WidthsWithMinimums() {
    QFETCH(int, clientWidth);
    QFETCH(QList<int>, minimums);
    QFETCH(bool, fits);
    const std::vector<int> w =
        table1ColumnWidths(clientWidth, std::vector<int>(minimums.begin(), minimums.end()));
    QCOMPARE(int(w.size()), 13);
    // value(c) yields 0 past the end of the list, so a short list of minimums can be checked
    // against all 13 columns.
    for (int c = 0; c < 13; ++c)
        QVERIFY2(w[size_t(c)] >= minimums.value(c),
                 qPrintable(QStringLiteral("column %1: %2").arg(c).arg(w[size_t(c)])));
    const int sum = std::accumulate(w.begin(), w.end(), 0);
    if (fits) {
        // Every pixel is given, give or take the rounding of a column pushed to its minimum.
        QVERIFY2(std::abs(sum - (clientWidth - 13)) <= 1, qPrintable(QString::number(sum)));
    } else {
        // Here the match is exact, with no pixel of tolerance: for 700 px the widths still add up
        // to 1064, well over the 687 available. The row must list all 13 minimums for this
        // comparison to work.
        QCOMPARE(QList<int>(w.begin(), w.end()), minimums);
    }
    // Where the minimums are all below the plain shares, the shares stand unchanged.
    if (clientWidth == 3000)
        QCOMPARE(w, table1ColumnWidths(clientWidth));
}

// The share is (width − columns) × weight / 10.9. For column 8 of weight 1.2 that is 109 × 1.2 /
// 10.9 = 12. The second call passes 11 columns, so the line allowance follows the argument: 120 −
// 11 is again 109, and weight 0.5 gives 5.
void TestResultGrids::columnShare() {
    QCOMPARE(GetStrGrProcColWidth(122, 13, 8), 12.0f);
    QCOMPARE(GetStrGrProcColWidth(120, 11, 0), 5.0f);
    // The result is about 31.51 and must come back unrounded, because table1ColumnWidths adds up
    // the fractions before it rounds.
    QVERIFY(qAbs(GetStrGrProcColWidth(700, 13, 0) - 687.0f * 0.5f / 10.9f) < 1e-3f);
}

// The column count includes the label column. What is left after the label and splitter is divided
// among the drops, and each loses one pixel to its line: 565 − 160 − 5 = 400, a fifth of that is
// 80, so 79. With a step of 101.5 the edges are cut down to 101, 203, 304 and 406, so the first
// column gets the smaller width.
void TestResultGrids::table2Widths_data() {
    QTest::addColumn<int>("tableWidth");
    QTest::addColumn<int>("labelWidth");
    QTest::addColumn<int>("splitter");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QList<int>>("expected");
    // One drop: the drop column takes all of w − 1.
    QTest::newRow("one drop, Russian") << 500 << 160 << 5 << 2 << QList<int>{160, 334};
    QTest::newRow("one drop, English") << 500 << 180 << 5 << 2 << QList<int>{180, 314};
    QTest::newRow("five drops, whole step")
        << 565 << 160 << 5 << 6 << QList<int>{160, 79, 79, 79, 79, 79};
    // w = 410, step 101.5: the half pixels go to every second column.
    QTest::newRow("half-pixel step") << 575 << 160 << 5 << 5 << QList<int>{160, 101, 102, 101, 102};
    // 150 − 160 − 5 is negative. The drop columns stop at 0 rather than going below it, and the
    // label column keeps its full width.
    QTest::newRow("no room") << 150 << 160 << 5 << 3 << QList<int>{160, 0, 0};
    // With no drop columns there is nothing to divide by, and only the label width comes back.
    QTest::newRow("labels only") << 500 << 160 << 5 << 1 << QList<int>{160};
}

void TestResultGrids::table2Widths() {
    QFETCH(int, tableWidth);
    QFETCH(int, labelWidth);
    QFETCH(int, splitter);
    QFETCH(int, columns);
    QFETCH(QList<int>, expected);
    const std::vector<int> w = table2ColumnWidths(tableWidth, labelWidth, splitter, columns);
    QCOMPARE(QList<int>(w.begin(), w.end()), expected);
}

// Eight rows of 18 px make 144 and eight of 20 px make 160. Both results are 16 px more, so the
// addition for the lines does not depend on the row height.
void TestResultGrids::table2HeightCountsLines() {
    QCOMPARE(table2Height(18, 8), 160);
    QCOMPARE(table2Height(20, 8), 176);
}

// The model counts rows in two ways. Grid rows 0 and 1 are the headers and data starts at grid row
// 2, while rowCount, index, setCell and setRow count data rows from 0. Two data rows therefore
// make four grid rows, and model row 1 is grid row 3.
void TestResultGrids::modelGridTerms() {
    Table1Model m;
    std::array<Table1Row, 2> headers;
    headers[0][0] = "No";
    headers[1][1] = "d:m:y";
    headers[0][12] = "Impacts";
    m.setHeaders(headers);
    m.setRows(makeRows(2));
    QCOMPARE(m.gridRowCount(), 4);
    QCOMPARE(m.rowCount(), 2);
    QCOMPARE(m.gridText(0, 0), QString("No"));
    QCOMPARE(m.gridText(1, 1), QString("d:m:y"));
    QCOMPARE(m.gridText(0, 12), QString("Impacts"));
    QCOMPARE(m.gridText(2, 0), QString("r0c0"));
    QCOMPARE(m.gridText(3, 12), QString("r1c12"));
    QCOMPARE(m.data(m.index(1, 5)).toString(), QString("r1c5"));
    // One past the last row and one past the last column: both give an empty text instead of
    // reading outside the data.
    QCOMPARE(m.gridText(4, 0), QString());
    QCOMPARE(m.gridText(2, 13), QString());
    QVERIFY(!(m.flags(m.index(0, 0)) & Qt::ItemIsEditable));

    QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
    // The row here is a model row, so the new text turns up at grid row 3.
    m.setCell(1, 3, "x");
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed[0][0].toModelIndex(), m.index(1, 3));
    QCOMPARE(m.gridText(3, 3), QString("x"));
    // Replacing a whole row is announced by one signal, not by one for each of its 13 cells.
    m.setRow(0, makeRow(7));
    QCOMPARE(m.gridText(2, 4), QString("r7c4"));
    QCOMPARE(changed.count(), 2);
    // A row outside the table is ignored without a signal, so views are not told of a cell that
    // does not exist.
    m.setCell(5, 0, "outside");
    QCOMPARE(changed.count(), 2);
}

// An empty table still has three grid rows: two headers, which keep their texts, and one blank
// row. This is why grid row 2 exists even before any results are set.
void TestResultGrids::modelClearKeepsOneEmptyRow() {
    Table1Model m;
    std::array<Table1Row, 2> headers;
    headers[0][2] = "Time";
    m.setHeaders(headers);
    m.setRows(makeRows(5));
    QSignalSpy reset(&m, &QAbstractItemModel::modelReset);
    m.clear();
    QCOMPARE(reset.count(), 1);
    QCOMPARE(m.gridRowCount(), 3);
    QCOMPARE(m.gridText(2, 0), QString());
    QCOMPARE(m.gridText(0, 2), QString("Time"));
    // Setting an empty list must end in the same state as clear(), not in a table with no data
    // row.
    m.setRows({});
    QCOMPARE(m.gridRowCount(), 3);
}

// Everything here is set up by the constructor, since the table is neither shown nor filled. Grid
// row 2 is the blank row below the headers.
void TestResultGrids::grid1StartState() {
    TStringGrid1 g;
    QCOMPARE(g.objectName(), QString("StringGrid1"));
    QCOMPARE(g.tableModel()->gridRowCount(), 3);
    QCOMPARE(g.currentGridRow(), 2);
    const auto headers = table1Headers(LanguageFlag.load());
    for (int c = 0; c < Table1Columns; ++c) {
        QCOMPARE(g.tableModel()->gridText(0, c), headers[0][size_t(c)]);
        QCOMPARE(g.tableModel()->gridText(1, c), headers[1][size_t(c)]);
    }
    // Set in pixels: QFont reports −1 here for a font sized in points.
    QCOMPARE(g.font().pixelSize(), 13);
    QCOMPARE(g.minimumWidth(), 100);
    // Columns never narrower than their texts: a narrow table scrolls sideways.
    QCOMPARE(g.horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    QVERIFY(g.verticalHeader()->isHidden());
    QCOMPARE(g.horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
}

void TestResultGrids::grid1ProgramSelectsLastOf2047() {
    TStringGrid1 g;
    g.resize(600, 300);
    g.show();
    g.tableModel()->setRows(makeRows(2047));
    QCOMPARE(g.tableModel()->gridRowCount(), 2049);
    // The spy is attached after the rows are set, so only signals from the selection calls below
    // are counted.
    QSignalSpy spy(&g, &TStringGrid1::currentGridRowChanged);
    g.setCurrentGridRow(2048);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy[0][0].toInt(), 2048);
    QCOMPARE(g.currentGridRow(), 2048);
    QCOMPARE(g.selectedGridRows(), qMakePair(2048, 2048));
    // The last row is scrolled into view.
    QVERIFY(g.viewport()->rect().intersects(g.visualRect(g.model()->index(2046, 0))));
    // Choosing the current row again still reports it.
    g.setCurrentGridRow(2048);
    QCOMPARE(spy.count(), 2);
    // Clearing falls back to the current row alone and does not leave the table without a
    // selection.
    g.clearSelectionRect();
    QCOMPARE(g.selectedGridRows(), qMakePair(2048, 2048));
    QCOMPARE(g.currentGridRow(), 2048);
}

// A click and an arrow key each report the new row exactly once. The signal carries grid rows, so
// a click on model row 2 gives 4 and Key_Down then gives 5.
void TestResultGrids::grid1UserChangesCurrentRow() {
    TStringGrid1 g;
    g.resize(600, 300);
    g.tableModel()->setRows(makeRows(6));
    g.show();
    QSignalSpy spy(&g, &TStringGrid1::currentGridRowChanged);
    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, cellCentre(&g, 2, 4));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.last()[0].toInt(), 4);
    QTest::keyClick(&g, Qt::Key_Down);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.last()[0].toInt(), 5);
    QCOMPARE(g.selectedGridRows(), qMakePair(5, 5));
}

// The clicks hit columns 0 and 7, but the columns play no part. Model rows 1 and 2 come back as
// the grid rows 3 to 4, first and last inclusive.
void TestResultGrids::grid1ShiftClickSelectsBlock() {
    TStringGrid1 g;
    g.resize(600, 300);
    g.tableModel()->setRows(makeRows(6));
    g.show();
    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, cellCentre(&g, 1, 0));
    QTest::mouseClick(g.viewport(), Qt::LeftButton, Qt::ShiftModifier, cellCentre(&g, 2, 7));
    QCOMPARE(g.selectedGridRows(), qMakePair(3, 4));
    // Whole rows: every column of both rows is selected.
    QCOMPARE(g.selectionModel()->selectedIndexes().size(), 2 * Table1Columns);
}

// The right click lands on grid row 6 while row 3 is selected, and neither the selection nor the
// current row may follow it.
void TestResultGrids::grid1RightClickKeepsSelection() {
    TStringGrid1 g;
    g.resize(600, 300);
    g.tableModel()->setRows(makeRows(6));
    g.show();
    g.setCurrentGridRow(3);
    QSignalSpy spy(&g, &TStringGrid1::currentGridRowChanged);
    QTest::mouseClick(g.viewport(), Qt::RightButton, {}, cellCentre(&g, 4, 0));
    QCOMPARE(spy.count(), 0);
    QCOMPARE(g.selectedGridRows(), qMakePair(3, 3));
}

void TestResultGrids::grid1CtrlA_data() {
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("Ctrl") << Qt::KeyboardModifiers(Qt::ControlModifier);
    QTest::newRow("Ctrl+Shift") << (Qt::ControlModifier | Qt::ShiftModifier);
}

// Selecting all widens the selection without moving the current row: 40 data rows give grid rows 2
// to 41, row 10 stays current, and no row change is reported.
void TestResultGrids::grid1CtrlA() {
    QFETCH(Qt::KeyboardModifiers, modifiers);
    TStringGrid1 g;
    g.resize(600, 300);
    g.tableModel()->setRows(makeRows(40));
    g.show();
    g.setCurrentGridRow(10);
    QSignalSpy rowSpy(&g, &TStringGrid1::currentGridRowChanged);
    QSignalSpy copySpy(&g, &TStringGrid1::copyRequested);
    QTest::keyClick(&g, Qt::Key_A, modifiers);
    QCOMPARE(g.selectedGridRows(), qMakePair(2, 41));
    QCOMPARE(g.selectionModel()->selectedRows().size(), 40);
    QCOMPARE(g.currentGridRow(), 10);
    QCOMPARE(rowSpy.count(), 0);
    // The table only announces the wish to copy through copyRequested; the test looks for the
    // signal, not at the clipboard.
    QTest::keyClick(&g, Qt::Key_C, modifiers);
    QCOMPARE(copySpy.count(), 1);
    // A plain C is no command.
    QTest::keyClick(&g, Qt::Key_C);
    QCOMPARE(copySpy.count(), 1);
}

// Before Qt matches a shortcut it offers the key to the focused widget as a ShortcutOverride
// event. A table that did not claim Ctrl+C there would lose it to the window's action and never
// emit copyRequested.
void TestResultGrids::grid1CtrlCBeatsWindowShortcut() {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* button = new QPushButton("other", &window);
    auto* grid = new TStringGrid1(&window);
    auto* grid2 = new TStringGrid2(&window);
    layout->addWidget(button);
    layout->addWidget(grid);
    layout->addWidget(grid2);
    auto* copy = new QAction(&window);
    copy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    window.addAction(copy);
    QSignalSpy triggered(copy, &QAction::triggered);
    QSignalSpy copy1(grid, &TStringGrid1::copyRequested);
    QSignalSpy copy2(grid2, &TStringGrid2::copyRequested);
    window.show();
    window.activateWindow();
    // Window shortcuts fire only in the active window, so without this wait the check on the
    // button could fail for the wrong reason.
    QVERIFY(QTest::qWaitForWindowActive(&window));

    button->setFocus();
    QTest::keyClick(button, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(triggered.count(), 1); // the window's shortcut is live

    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    grid2->setFocus();
    QTest::keyClick(grid2, Qt::Key_C, Qt::ControlModifier);
    // Still 1, the count from the button: neither table let the key through to the action, and
    // each reported its own copy once.
    QCOMPARE(triggered.count(), 1);
    QCOMPARE(copy1.count(), 1);
    QCOMPARE(copy2.count(), 1);
}

// The 36 px header is two painted rows of 17 px, each followed by a line: pixels 0 to 16, a line
// at 17, then 18 to 34 and a line at 35.
void TestResultGrids::grid1HeaderPaintsTwoRows() {
    TStringGrid1 g;
    g.setPalette(testPalette());
    g.resize(2400, 200); // every title on one line
    g.show();
    // The widths are taken from the viewport after show(), when its size is settled.
    g.applyColumnWidths(table1ColumnWidths(g.viewport()->width()));
    QHeaderView* h = g.horizontalHeader();
    QCOMPARE(h->height(), 36);
    const QImage img = h->grab().toImage();
    const int x = h->sectionViewportPosition(4) + 2;
    const QRgb light = qRgb(255, 255, 255), face = qRgb(192, 192, 192), dark = qRgb(128, 128, 128);
    QCOMPARE(img.pixel(x, 0), light); // top row's raised edge
    QCOMPARE(img.pixel(x, 16), dark); // its bottom edge
    QCOMPARE(img.pixel(x, 17), face); // the line between the rows
    QCOMPARE(img.pixel(x, 18), light);
    QCOMPARE(img.pixel(x, 34), dark);
    // The last pixel before a section belongs to the line between the columns, not to the raised
    // edge of either cell.
    QCOMPARE(img.pixel(h->sectionViewportPosition(5) - 1, 5), face); // line between columns
}

void TestResultGrids::grid1HeaderTextFallsBackToLeft() {
    TStringGrid1 g;
    g.setPalette(testPalette());
    std::array<Table1Row, 2> headers;
    headers[0][0] = "WWWWWWWWWW";
    headers[0][1] = "W";
    g.tableModel()->setHeaders(headers);
    g.resize(600, 200);
    g.show();
    // Two widths are enough here, since only the first two columns are examined.
    g.applyColumnWidths({40, 200});
    QHeaderView* h = g.horizontalHeader();
    const QImage img = h->grab().toImage();
    // Too wide: starts at the 3-pixel margin. Fits: centred, far from the left.
    const int wide = leftmostInk(img, QRect(1, 2, 38, 13));
    QVERIFY2(wide >= 3 && wide <= 5, qPrintable(QString::number(wide)));
    // The second column starts near pixel 40 and is 200 wide, so a centred W begins a little
    // before 140. Anything past 120 rules out left alignment. Had no text been painted, the result
    // of −1 would fail both checks.
    const int narrow = leftmostInk(img, QRect(41, 2, 198, 13));
    QVERIFY2(narrow > 40 + 80, qPrintable(QString::number(narrow)));
}

void TestResultGrids::grid1PaintsRowsOnFace() {
    TStringGrid1 g;
    g.setPalette(testPalette());
    g.tableModel()->setRows(makeRows(3));
    g.resize(600, 200);
    g.show();
    g.applyColumnWidths(table1ColumnWidths(g.viewport()->width()));
    // Grid row 3 is model row 1, the row whose cell is examined below; the last row stays
    // unselected and must be white.
    g.setCurrentGridRow(3);
    const QImage img = g.viewport()->grab().toImage();
    const QRgb face = qRgb(192, 192, 192);
    const QRect selected = g.visualRect(g.model()->index(1, 2));
    QCOMPARE(img.pixel(selected.left() + 1, selected.top() + 1), qRgb(0, 0, 128));
    // Between two selected cells of the row and under the last row: the face colour.
    QCOMPARE(img.pixel(selected.right(), selected.top() + 5), face);
    // Three rows do not fill the 200 px height, so ten pixels below the last one lies empty
    // viewport.
    const QRect last = g.visualRect(g.model()->index(2, 0));
    QCOMPARE(img.pixel(last.left() + 1, last.top() + 1), qRgb(255, 255, 255));
    QCOMPARE(img.pixel(last.left() + 5, last.bottom() + 10), face);
}

void TestResultGrids::grid2StartState() {
    TStringGrid2 g;
    QCOMPARE(g.objectName(), QString("StringGrid2"));
    QCOMPARE(g.rowCount(), 8);
    QCOMPARE(g.columnCount(), 6);
    const auto labels = table2Labels(LanguageFlag.load());
    for (int r = 0; r < Table2Rows; ++r)
        QCOMPARE(g.item(r, 0)->text(), labels[size_t(r)]);
    // Before any series is set the table shows five blank drop columns that already carry their
    // numbers in row 0.
    for (int c = 1; c < 6; ++c) {
        QCOMPARE(g.item(0, c)->text(), QString::number(c));
        QCOMPARE(g.item(3, c)->text(), QString());
    }
    QCOMPARE(g.font().pixelSize(), 11);
    QCOMPARE(g.rowHeight(0), 18);
    // −1 stands for no selection, and row and column take it together.
    QCOMPARE(g.selectedColumn(), -1);
    QCOMPARE(g.selectedRow(), -1);
}

void TestResultGrids::grid2DropColumns_data() {
    QTest::addColumn<int>("drops");
    QTest::addColumn<int>("columns");
    QTest::newRow("none") << 0 << 2;
    QTest::newRow("one") << 1 << 2;
    QTest::newRow("seven") << 7 << 8;
}

// The table never shrinks to labels alone: no drops and one drop both give two columns, and with
// none the drop column is blank.
void TestResultGrids::grid2DropColumns() {
    QFETCH(int, drops);
    QFETCH(int, columns);
    TStringGrid2 g;
    // A longer series first, so that stale texts would show.
    std::vector<std::array<QString, Table2Rows>> many;
    for (int j = 1; j <= 10; ++j)
        many.push_back(makeDrop(100 + j));
    g.setDropColumns(many);
    std::vector<std::array<QString, Table2Rows>> cols;
    for (int j = 1; j <= drops; ++j)
        cols.push_back(makeDrop(j));
    g.setDropColumns(cols);
    QCOMPARE(g.columnCount(), columns);
    for (int c = 1; c < columns; ++c)
        for (int r = 0; r < Table2Rows; ++r)
            QCOMPARE(g.item(r, c)->text(), c <= drops ? makeDrop(c)[size_t(r)] : QString());
    // Until this call row 0 holds whatever the drop texts supplied, such as "d1r0". It then
    // receives the column numbers, including a 1 over the blank column when there are no drops,
    // and the labels in column 0 stay.
    g.setDropNumbers();
    QCOMPARE(g.item(0, columns - 1)->text(), QString::number(columns - 1));
    QCOMPARE(g.item(2, 0)->text(), table2Labels(LanguageFlag.load())[2]);
}

// The signal carries the row first and the column second, matching selectedRow and selectedColumn.
void TestResultGrids::grid2ClickSelectsDropCell() {
    TStringGrid2 g;
    g.resize(700, 170);
    g.show();
    QSignalSpy spy(&g, &TStringGrid2::cellSelected);
    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, cellCentre(&g, 7, 2));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy[0][0].toInt(), 7);
    QCOMPARE(spy[0][1].toInt(), 2);
    QCOMPARE(g.selectedRow(), 7);
    QCOMPARE(g.selectedColumn(), 2);
    // The same cell again counts again (toggling a drop twice restores it).
    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, cellCentre(&g, 7, 2), 1000);
    // The 1000 ms delay on the second click keeps the pair from being taken as a double click, so
    // it arrives as a fresh press.
    QCOMPARE(spy.count(), 2);
}

void TestResultGrids::grid2FixedCellsAreNotSelectable() {
    TStringGrid2 g;
    g.resize(700, 170);
    g.show();
    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, cellCentre(&g, 3, 3));
    // The spy starts after the click that made the selection, so any signal counted comes from the
    // number row or the label column.
    QSignalSpy spy(&g, &TStringGrid2::cellSelected);
    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, cellCentre(&g, 0, 2));
    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, cellCentre(&g, 5, 0));
    QCOMPARE(spy.count(), 0);
    QCOMPARE(g.selectedRow(), 3);
    QCOMPARE(g.selectedColumn(), 3);
}

// From the first drop cell, Left would enter the labels and Up the drop numbers. Both moves are
// refused silently, and only the move to column 2 is reported.
void TestResultGrids::grid2KeyboardStaysOnDrops() {
    TStringGrid2 g;
    g.resize(700, 170);
    g.show();
    g.setFocus();
    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, cellCentre(&g, 1, 1));
    QSignalSpy spy(&g, &TStringGrid2::cellSelected);
    QTest::keyClick(&g, Qt::Key_Left);
    QTest::keyClick(&g, Qt::Key_Up);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(g.selectedRow(), 1);
    QCOMPARE(g.selectedColumn(), 1);
    QTest::keyClick(&g, Qt::Key_Right);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy[0][0].toInt(), 1);
    QCOMPARE(spy[0][1].toInt(), 2);
}

void TestResultGrids::grid2WheelDoesNotScroll() {
    QWidget parent;
    auto* g = new TStringGrid2(&parent);
    // Too small for its rows, so an ordinary table would scroll.
    g->setGeometry(0, 0, 300, 60);
    parent.show();
    const QPoint at = g->viewport()->rect().center();
    // An angle delta of −240 is two ordinary wheel notches downwards.
    QWheelEvent wheel(at, g->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -240), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(g->viewport(), &wheel);
    // The event must be accepted as well as ignored for scrolling, because Qt passes an unaccepted
    // wheel event on to the parent widget.
    QVERIFY(wheel.isAccepted());
    QCOMPARE(g->verticalScrollBar()->value(), 0);
    QCOMPARE(g->horizontalScrollBar()->value(), 0);

    // Control: the same wheel does scroll a plain table of that size.
    QTableWidget plain(8, 6, &parent);
    plain.setGeometry(0, 100, 300, 60);
    // A hidden scroll bar keeps its range and value, so the plain table still scrolls. This shows
    // that hiding the bar alone would not hold the drops table still.
    plain.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    plain.show();
    QWheelEvent wheel2(at, plain.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -240),
                       Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(plain.viewport(), &wheel2);
    QVERIFY(plain.verticalScrollBar()->value() > 0);
}

// Leaving by Tab or by a click elsewhere drops the selection. A popup menu or a switch to another
// application keeps it, so it is still there when the focus returns.
void TestResultGrids::grid2FocusOut_data() {
    QTest::addColumn<Qt::FocusReason>("reason");
    QTest::addColumn<bool>("cleared");
    QTest::newRow("tab") << Qt::TabFocusReason << true;
    QTest::newRow("click elsewhere") << Qt::MouseFocusReason << true;
    QTest::newRow("context menu") << Qt::PopupFocusReason << false;
    QTest::newRow("other application") << Qt::ActiveWindowFocusReason << false;
}

void TestResultGrids::grid2FocusOut() {
    QFETCH(Qt::FocusReason, reason);
    QFETCH(bool, cleared);
    TStringGrid2 g;
    g.resize(700, 170);
    g.show();
    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, cellCentre(&g, 4, 3));
    QCOMPARE(g.selectedColumn(), 3);
    // The event is sent straight to the table, which lets each reason be tried without a second
    // widget, a menu or another application.
    QFocusEvent out(QEvent::FocusOut, reason);
    QApplication::sendEvent(&g, &out);
    QCOMPARE(g.selectedColumn(), cleared ? -1 : 3);
    QCOMPARE(g.selectedRow(), cleared ? -1 : 4);
}

void TestResultGrids::grid2DragColumnLine() {
    TStringGrid2 g;
    g.resize(700, 170);
    g.show();
    g.applyColumnWidths({160, 80, 80, 80, 80, 80});
    // This is the first pixel of column 2. The press one pixel before it grabs the line, and the
    // release at edge + 24 makes the drag 25 px long, hence 80 + 25 = 105.
    const int edge = g.columnViewportPosition(1) + g.columnWidth(1);
    const int y = g.rowViewportPosition(0) + 9;
    QSignalSpy spy(&g, &TStringGrid2::cellSelected);
    QTest::mousePress(g.viewport(), Qt::LeftButton, {}, QPoint(edge - 1, y));
    QTest::mouseMove(g.viewport(), QPoint(edge + 24, y));
    QTest::mouseRelease(g.viewport(), Qt::LeftButton, {}, QPoint(edge + 24, y));
    QCOMPARE(g.columnWidth(1), 105);
    // The next column is pushed along and keeps its width; it does not give up the pixels that
    // column 1 gains.
    QCOMPARE(g.columnWidth(2), 80);
    // The drag begins in the number row, and it must not count as choosing a cell.
    QCOMPARE(spy.count(), 0);
}

void TestResultGrids::grid2PaintsCellKinds() {
    TStringGrid2 g;
    g.setPalette(testPalette());
    g.resize(700, 170);
    g.show();
    g.applyColumnWidths({160, 80, 80, 80, 80, 80});
    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, cellCentre(&g, 2, 2));
    const QImage img = g.viewport()->grab().toImage();
    const QRgb light = qRgb(255, 255, 255), face = qRgb(192, 192, 192), dark = qRgb(128, 128, 128);
    // The rectangle of a cell includes its line: the last pixel column and the last pixel row are
    // the line, not the cell's ground.
    auto rect = [&](int r, int c) { return g.visualRect(g.model()->index(r, c)); };

    const QRect fixed = rect(0, 1);
    QCOMPARE(img.pixel(fixed.left() + 2, fixed.top()), light);
    QCOMPARE(img.pixel(fixed.left() + 2, fixed.top() + 1), face);
    // One pixel above the bottom, because the bottom row of the rectangle is the line under the
    // cell.
    QCOMPARE(img.pixel(fixed.left() + 2, fixed.bottom() - 1), dark);

    const QRect selected = rect(2, 2);
    QCOMPARE(img.pixel(selected.left() + 1, selected.top() + 1), qRgb(0, 0, 128));

    const QRect normal = rect(3, 3);
    QCOMPARE(img.pixel(normal.left() + 1, normal.top() + 1), qRgb(255, 255, 255));
    // The lines round an ordinary cell come out in the face colour.
    QCOMPARE(img.pixel(normal.right(), normal.center().y()), face);
    QCOMPARE(img.pixel(normal.left() + 5, normal.bottom()), face);
    // This pixel belongs to the cell above and is its bottom line, which closes the frame on the
    // upper side.
    QCOMPARE(img.pixel(normal.left() + 5, normal.top() - 1), face);
}

// The class is declared in a .cpp file, so the moc output has to be included after it; without
// that the Q_OBJECT parts would not link.
QTEST_MAIN(TestResultGrids)
#include "test_resultgrids.moc"
