// Ctrl+C in the result tables, pressed as a user presses it: a click into the table, perhaps a
// selection, then the key to whatever has the focus. What counts is the clipboard's text and
// the status bar, never that some signal fired.

#include "support/appfixture.h"

#include "app/mainwindow/resultgrids.h"
#include "model/resulttables.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

namespace {

QString clipboardLine(const QStringList& fields) {
    return fields.join(u'\t') + QStringLiteral("\r\n");
}

QString table1Text(const Archive& a, int firstSeries, int lastSeries, bool headers) {
    QString text;
    if (headers)
        for (const Table1Row& row : table1Headers(LangEnglish))
            text += clipboardLine(QStringList(row.begin(), row.end()));
    for (int k = firstSeries; k <= lastSeries; ++k) {
        const Table1Row row = table1Row(a, k, LangEnglish);
        text += clipboardLine(QStringList(row.begin(), row.end()));
    }
    return text;
}

// Table 2 of series k, line by line: the labels down column 0, one column per drop.
QString table2Text(const Archive& a, int k) {
    const auto labels = table2Labels(LangEnglish);
    const int drops = table2DropCount(a, k);
    QString text;
    for (int r = 0; r < Table2Rows; ++r) {
        QStringList fields{labels[size_t(r)]};
        for (int j = 1; j <= drops; ++j)
            fields << table2Column(a, k, j)[size_t(r)];
        text += clipboardLine(fields);
    }
    return text;
}

QPoint cellCentre(QTableView* view, int row, int col) {
    return view->visualRect(view->model()->index(row, col)).center();
}

// The key goes where the keyboard sends it: to the widget that has the focus.
void pressOnFocus(QWidget* expected, Qt::Key key,
                  Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
    QWidget* focus = QApplication::focusWidget();
    QVERIFY2(focus == expected,
             qPrintable(QStringLiteral("focus on %1")
                            .arg(focus ? focus->objectName() : QStringLiteral("nothing"))));
    QTest::keyClick(focus, key, modifiers);
}

} // namespace

class TestCopyKeys : public QObject {
    Q_OBJECT

    std::unique_ptr<AppFixture> fixture;
    std::unique_ptr<TForm1> w;

    // An English window with a synthetic project of several series, active and tall enough
    // to show every row of table 1.
    void openProject() {
        fixture = std::make_unique<AppFixture>();
        const QString file = fixture->synthProject("keys.vrk12", 40, 7);
        w = fixture->startEnglishAndOpen(file);
        w->resize(1000, 700);
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QVERIFY(w->archive().SeriesCount >= 6);
        QCOMPARE(w->StringGrid1->tableModel()->dataRowCount(), int(w->archive().SeriesCount));
        QGuiApplication::clipboard()->setText(QStringLiteral("untouched"));
    }

    void clickTable1Row(int series, Qt::KeyboardModifiers modifiers = {}) {
        TStringGrid1* grid = w->StringGrid1;
        grid->scrollTo(grid->model()->index(series, 0));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, modifiers, cellCentre(grid, series, 3));
    }

private slots:
    void cleanup() {
        w.reset();
        fixture.reset();
    }

    // While an action holds the project, the tables and the comment take no input; they turn
    // grey only when the action lasts (a quick one would cost more in painting than in work).
    void inputUnderTheProjectLock() {
        openProject();
        clickTable1Row(1);
        const int before = w->StringGrid1->currentGridRow();
        const QString comment = w->MemoComment->toPlainText();
        {
            ProjectLock::Hold lock(w->projectLock());
            QVERIFY(w->StringGrid1->isEnabled());
            clickTable1Row(4);
            QCOMPARE(w->StringGrid1->currentGridRow(), before);
            QTest::keyClicks(w->MemoComment, "typed");
            QTest::keyClick(w->StringGrid1, Qt::Key_Down);
            QCOMPARE(w->MemoComment->toPlainText(), comment);
            QCOMPARE(w->StringGrid1->currentGridRow(), before);
            // The commands still look available, but their shortcuts do nothing.
            QVERIFY(w->ACopyTable1->isEnabled());
            w->StringGrid1->setFocus();
            QTest::keyClick(w->StringGrid1, Qt::Key_C, Qt::ControlModifier);
            QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("untouched"));
            QSignalSpy opened(w->AOpen, &QAction::triggered);
            QTest::keyClick(w.get(), Qt::Key_O, Qt::ControlModifier);
            QCOMPARE(opened.count(), 0);
            QTRY_VERIFY(!w->StringGrid1->isEnabled() && !w->StringGrid2->isEnabled() &&
                        !w->MemoComment->isEnabled() && !w->CheckBoxS->isEnabled() &&
                        !w->ACopyTable1->isEnabled() && !w->AOpen->isEnabled());
        }
        QVERIFY(w->ACopyTable1->isEnabled() && w->AOpen->isEnabled());
        QVERIFY(w->StringGrid1->isEnabled() && w->MemoComment->isEnabled());
        clickTable1Row(4);
        QVERIFY(w->StringGrid1->currentGridRow() != before);
        QTest::keyClick(w->StringGrid1, Qt::Key_C, Qt::ControlModifier);
        QVERIFY(QGuiApplication::clipboard()->text() != QStringLiteral("untouched"));
        QSignalSpy opened(w->AOpen, &QAction::triggered);
        QTest::keyClick(w.get(), Qt::Key_O, Qt::ControlModifier); // no file chosen: nothing opens
        QCOMPARE(opened.count(), 1);
        QTest::keyClicks(w->MemoComment, "typed");
        QVERIFY(w->MemoComment->toPlainText().contains("typed"));
    }

    void table1_data() {
        QTest::addColumn<int>("clicked");      // series clicked into
        QTest::addColumn<int>("shiftClicked"); // −1: none
        QTest::addColumn<bool>("selectAll");   // Ctrl+A before the copy
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<int>("first"); // −1: the whole table with its headers
        QTest::addColumn<int>("last");  // −1: the last series
        QTest::addColumn<QString>("status");
        const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
        const QString whole = QStringLiteral("Table 1 data copied to clipboard");
        const QString block = QStringLiteral("The highlighted data is copied to the clipboard.");
        QTest::newRow("one row: the whole table") << 2 << -1 << false << ctrl << -1 << -1 << whole;
        QTest::newRow("one row, Shift held too")
            << 0 << -1 << false << (ctrl | Qt::ShiftModifier) << -1 << -1 << whole;
        QTest::newRow("Ctrl+A: every data row, no headers")
            << 1 << -1 << true << ctrl << 0 << -1 << block;
        QTest::newRow("shift-click downwards") << 1 << 3 << false << ctrl << 1 << 3 << block;
        QTest::newRow("shift-click upwards") << 4 << 2 << false << ctrl << 2 << 4 << block;
    }

    void table1() {
        QFETCH(int, clicked);
        QFETCH(int, shiftClicked);
        QFETCH(bool, selectAll);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(QString, status);
        openProject();
        if (QTest::currentTestFailed())
            return;
        const Archive& a = w->archive();
        const int lastSeries = int(a.SeriesCount) - 1;
        TStringGrid1* grid = w->StringGrid1;

        clickTable1Row(clicked);
        if (shiftClicked >= 0)
            clickTable1Row(shiftClicked, Qt::ShiftModifier);
        if (selectAll)
            pressOnFocus(grid, Qt::Key_A);
        pressOnFocus(grid, Qt::Key_C, modifiers);

        const QString expected = first < 0
                                     ? table1Text(a, 0, lastSeries, true)
                                     : table1Text(a, first, last < 0 ? lastSeries : last, false);
        QCOMPARE(QGuiApplication::clipboard()->text(), expected);
        QCOMPARE(w->statusText(), status);
    }

    void table2() {
        openProject();
        if (QTest::currentTestFailed())
            return;
        const Archive& a = w->archive();
        // A series of several drops, so that the copy has more than one drop column.
        int series = -1;
        for (int k = 0; k < int(a.SeriesCount) && series < 0; ++k)
            if (table2DropCount(a, k) >= 3)
                series = k;
        QVERIFY(series >= 0);
        clickTable1Row(series);
        QCOMPARE(w->StringGrid2->columnCount(), table2DropCount(a, series) + 1);

        TStringGrid2* grid = w->StringGrid2;
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellCentre(grid, 2, 2));
        pressOnFocus(grid, Qt::Key_C);
        QCOMPARE(QGuiApplication::clipboard()->text(), table2Text(a, series));
        QCOMPARE(w->statusText(), QString("Table 2 data copied to clipboard"));
    }

    void plainCIsNoCommand() {
        openProject();
        if (QTest::currentTestFailed())
            return;
        clickTable1Row(1);
        const QString status = w->statusText();
        pressOnFocus(w->StringGrid1, Qt::Key_C, Qt::NoModifier);
        QTest::mouseClick(w->StringGrid2->viewport(), Qt::LeftButton, {},
                          cellCentre(w->StringGrid2, 1, 1));
        pressOnFocus(w->StringGrid2, Qt::Key_C, Qt::NoModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("untouched"));
        QCOMPARE(w->statusText(), status);
    }

    // Before anything is loaded, table 1 has nothing to copy; table 2 still copies its labels.
    void emptyWindow() {
        fixture = std::make_unique<AppFixture>();
        fixture->writeSettings({{"Config", "LangId", "Eng"}});
        w = fixture->start();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QGuiApplication::clipboard()->setText(QStringLiteral("untouched"));
        const QString status = w->statusText();

        QTest::mouseClick(w->StringGrid1->viewport(), Qt::LeftButton, {},
                          cellCentre(w->StringGrid1, 0, 3));
        pressOnFocus(w->StringGrid1, Qt::Key_C);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("untouched"));
        QCOMPARE(w->statusText(), status);

        // With no project the copy commands are disabled: table 2's Ctrl+C copies nothing.
        QTest::mouseClick(w->StringGrid2->viewport(), Qt::LeftButton, {},
                          cellCentre(w->StringGrid2, 1, 1));
        pressOnFocus(w->StringGrid2, Qt::Key_C);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("untouched"));
        QCOMPARE(w->statusText(), status);
    }
};

QTEST_MAIN(TestCopyKeys)
#include "test_copykeys.moc"
