// The series table at the sizes users have: after the first fill every text of every column is
// whole (no ellipsis, nothing cut), titles break between words, and a first-start window shows
// every column without scrolling sideways. The drops table likewise: every text whole, a
// sideways scroll bar exactly when its columns do not fit, and every row still in view.

#include "app/mainwindow/formmain_widgets.h"
#include "app/mainwindow/gridlayout.h"
#include "app/mainwindow/resultgrids.h"
#include "support/appfixture.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>
#include <QTextLayout>

namespace {

// The first-start size of the window on a screen of `screen`: four fifths of it, at least
// 1024 x 700 where the screen has them (the window's own rule, less a panel's height).
QSize firstStartSize(QSize screen) {
    const QSize available(screen.width(), screen.height() - 32);
    return {std::min(available.width(), std::max(available.width() * 4 / 5, 1024)),
            std::min(available.height(), std::max(available.height() * 4 / 5, 700))};
}

// Lines a title needs in `room` pixels when it breaks between words only; 0 when a word is
// wider than the room (it would be cut).
int titleLines(const QFontMetricsF& m, const QString& title, double room) {
    int lines = 1;
    double line = 0;
    for (const QString& word : title.split(u' ', Qt::SkipEmptyParts)) {
        const double w = m.horizontalAdvance(word);
        if (w > room)
            return 0;
        const double joined = line == 0 ? w : line + m.horizontalAdvance(u' ') + w;
        if (joined <= room) {
            line = joined;
        } else {
            ++lines;
            line = w;
        }
    }
    return lines;
}

// Every text of `grid` is whole at its present column widths; names what is cut otherwise.
QString cutText(const TStringGrid1& grid) {
    const Table1Model& model = *grid.tableModel();
    const QFontMetricsF m(grid.font());
    const auto* header = grid.horizontalHeader();
    const int titleHeight = header->height() - TStringGrid1::RowHeight;
    for (int c = 0; c < Table1Columns; ++c) {
        const double room = header->sectionSize(c) - 7; // padding and the grid line
        const QString where = QStringLiteral(" (column %1, %2 px)").arg(c).arg(room);
        const int lines = titleLines(m, model.gridText(0, c), room);
        if (lines == 0 || lines * m.lineSpacing() > titleHeight)
            return model.gridText(0, c) + where;
        if (m.horizontalAdvance(model.gridText(1, c)) > room)
            return model.gridText(1, c) + where;
        for (int r = 0; r < model.dataRowCount(); ++r) {
            const QString text = model.gridText(r + Table1HeaderRows, c);
            if (m.horizontalAdvance(text) > room)
                return text + where;
        }
    }
    return QString();
}

// Every cell of the drops table shows its text whole at the present widths; names what is cut.
QString cutText(const TStringGrid2& grid) {
    const QFontMetricsF m(grid.font());
    for (int c = 0; c < grid.columnCount(); ++c) {
        const double room = grid.columnWidth(c) - 7; // padding and the grid line
        for (int r = 0; r < grid.rowCount(); ++r) {
            const QString text = grid.item(r, c)->text();
            if (m.horizontalAdvance(text) > room)
                return text + QStringLiteral(" (row %1, column %2, %3 px)").arg(r).arg(c).arg(room);
        }
    }
    return QString();
}

// One series of ten drops far from their mean: deviations such as "-10.3" and "-0.39".
std::unique_ptr<Archive> tenWideDrops() {
    auto a = std::make_unique<Archive>();
    synthesizeArchive(*a, 10, 5);
    const std::array<float, 10> evd = {29.5f, 49.5f, 44.1f, 35.9f, 55.5f,
                                       24.5f, 39.8f, 45.1f, 33.3f, 42.8f};
    for (int i = 0; i < 10; ++i) {
        a->Records[size_t(i)].SeriesNo = 1;
        a->Records[size_t(i)].Evd = evd[size_t(i)];
        a->Records[size_t(i)].Excluded = 0;
    }
    a->RecordCount = 10;
    formAllSeries(*a);
    recalcAll(*a);
    return a;
}

int columnsWidth(const TStringGrid2& grid) {
    int sum = 0;
    for (int c = 0; c < grid.columnCount(); ++c)
        sum += grid.columnWidth(c);
    return sum;
}

int columnsWidth(const TStringGrid1& grid) {
    int sum = 0;
    for (int c = 0; c < Table1Columns; ++c)
        sum += grid.horizontalHeader()->sectionSize(c);
    return sum;
}

} // namespace

class TestTableWidths : public QObject {
    Q_OBJECT

    std::unique_ptr<AppFixture> f;

    std::unique_ptr<TForm1> startAndOpen(const QString& language, QSize screen) {
        f = std::make_unique<AppFixture>();
        f->writeSettings({{"Config", "LangId", language}});
        const QString project = f->synthProject("widths.vrk12", 400, 1, true);
        auto w = f->start();
        w->resize(firstStartSize(screen));
        QApplication::processEvents();
        Dialogs::queueFileName(project);
        w->AOpen->trigger();
        QApplication::processEvents();
        return w;
    }

    static void screens() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QSize>("screen");
        for (const char* language : {"Rus", "Eng"})
            for (QSize screen : {QSize(1366, 768), QSize(1920, 1080)})
                QTest::addRow("%s %dx%d", language, screen.width(), screen.height())
                    << QString::fromLatin1(language) << screen;
    }

    std::unique_ptr<TForm1> startWithTenDrops(const QString& language, QSize screen) {
        f = std::make_unique<AppFixture>();
        f->writeSettings({{"Config", "LangId", language}});
        auto w = f->start();
        w->resize(firstStartSize(screen));
        QApplication::processEvents();
        w->document().replace(tenWideDrops(), {}, QString(), false);
        w->DataTable1Fill();
        QApplication::processEvents();
        return w;
    }

    // The drops table as the user sees it: every text whole, the scroll bar there exactly when
    // the columns at their content widths are wider than the table, every row above it, and
    // a chosen cell in view.
    static void checkDropsTable(TStringGrid2& grid) {
        QCOMPARE(grid.columnCount(), 11);
        QCOMPARE(cutText(grid), QString());
        // The label column may be wider than its texts; the drop columns need their texts.
        int needed = grid.columnWidth(0);
        for (size_t c = 1; c < grid.contentWidths().size(); ++c)
            needed += grid.contentWidths()[c];
        const bool sideways = needed > grid.width() - 2 * grid.frameWidth();
        QCOMPARE(grid.horizontalScrollBar()->isVisible(), sideways);
        QCOMPARE(grid.horizontalScrollBar()->maximum() > 0, sideways);
        if (!sideways)
            QVERIFY(columnsWidth(grid) <= grid.width() - 2 * grid.frameWidth());
        const int last = grid.rowCount() - 1;
        QVERIFY2(grid.rowViewportPosition(last) + grid.rowHeight(last) <= grid.viewport()->height(),
                 qPrintable(QString::number(grid.viewport()->height())));
        // Walking to the last drop with the keyboard brings it into view, sideways only.
        grid.setFocus();
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                          grid.visualRect(grid.model()->index(1, 1)).center());
        for (int c = 1; c < grid.columnCount() - 1; ++c)
            QTest::keyClick(&grid, Qt::Key_Right);
        QCOMPARE(grid.selectedColumn(), grid.columnCount() - 1);
        const QRect cell = grid.visualRect(grid.model()->index(1, grid.columnCount() - 1));
        QVERIFY2(cell.left() >= 0 && cell.right() < grid.viewport()->width(),
                 qPrintable(QStringLiteral("%1..%2 of %3")
                                .arg(cell.left())
                                .arg(cell.right())
                                .arg(grid.viewport()->width())));
        QCOMPARE(grid.rowViewportPosition(0), 0);
        QCOMPARE(grid.horizontalScrollBar()->value() > 0, sideways);
    }

private slots:
    void init() { QApplication::setFont(QFont()); }

    // The layout of the drops table's columns: shares as before while they are wide enough,
    // else texts whole and what is left shared equally, else every column at its minimum.
    void dropColumnsKeepTheirTexts_data() {
        QTest::addColumn<int>("tableWidth");
        QTest::addColumn<QList<int>>("minimums");
        QTest::addColumn<QList<int>>("expected");
        // Label 160, splitter 5, five drops.
        QTest::newRow("roomy: equal shares as before") << 700 << QList<int>{100, 40, 40, 40, 40, 40}
                                                       << QList<int>{160, 106, 106, 106, 106, 106};
        QTest::newRow("one wide column")
            << 400 << QList<int>{100, 30, 80, 30, 30, 30} << QList<int>{160, 37, 80, 38, 37, 38};
        QTest::newRow("too narrow: minimums")
            << 300 << QList<int>{100, 60, 61, 60, 62, 60} << QList<int>{160, 60, 61, 60, 62, 60};
        QTest::newRow("labels wider than asked")
            << 700 << QList<int>{200, 40, 40, 40, 40, 40} << QList<int>{200, 98, 98, 98, 98, 98};
    }
    void dropColumnsKeepTheirTexts() {
        QFETCH(int, tableWidth);
        QFETCH(QList<int>, minimums);
        QFETCH(QList<int>, expected);
        const std::vector<int> w = table2ColumnWidths(
            tableWidth, 160, 5, 6, std::vector<int>(minimums.begin(), minimums.end()));
        QCOMPARE(QList<int>(w.begin(), w.end()), expected);
    }

    void tenWideDropsShowWhole_data() { screens(); }
    void tenWideDropsShowWhole() {
        QFETCH(QString, language);
        QFETCH(QSize, screen);
        auto w = startWithTenDrops(language, screen);
        auto* grid = w->findChild<TStringGrid2*>();
        QVERIFY(grid);
        // The deviations are what a share too narrow cut first.
        QVERIFY(grid->item(6, 1)->text().startsWith(u'-'));
        checkDropsTable(*grid);
        // The chart boxes keep off the status bar with the taller table.
        QVERIFY(!w->CheckBoxS->isVisible() ||
                w->CheckBoxS->geometry().bottom() < w->StatusBar1->geometry().top());
        // The window made as narrow as it goes: the columns scroll, nothing is cut.
        w->resize(w->minimumSize().width(), w->height());
        QApplication::processEvents();
        QVERIFY(grid->horizontalScrollBar()->isVisible());
        checkDropsTable(*grid);
        // And wide again: the bar goes.
        w->resize(firstStartSize(screen));
        QApplication::processEvents();
        checkDropsTable(*grid);
    }

    // The other language has other labels and other widths: the table follows.
    void dropsTableFollowsTheLanguage_data() { screens(); }
    void dropsTableFollowsTheLanguage() {
        QFETCH(QString, language);
        QFETCH(QSize, screen);
        auto w = startWithTenDrops(language, screen);
        auto* grid = w->findChild<TStringGrid2*>();
        const QString before = grid->item(1, 0)->text();
        if (language == QLatin1String("Rus"))
            w->ALangEngExecute();
        else
            w->ALangRusExecute();
        QApplication::processEvents();
        QVERIFY(grid->item(1, 0)->text() != before);
        checkDropsTable(*grid);
    }

    void firstStartShowsEveryColumnWhole_data() { screens(); }
    void firstStartShowsEveryColumnWhole() {
        QFETCH(QString, language);
        QFETCH(QSize, screen);
        auto w = startAndOpen(language, screen);
        const auto* grid = w->findChild<TStringGrid1*>();
        QVERIFY(grid);
        QCOMPARE(grid->tableModel()->dataRowCount(), 73);
        QCOMPARE(cutText(*grid), QString());
        const auto* grid2 = w->findChild<TStringGrid2*>();
        QVERIFY(grid2);
        const bool roomForAll =
            w->centralWidget()->width() - grid->wholeWidth() >= grid2->roomyWidth();
        // A first-start window on a full HD screen has that room.
        if (screen.width() >= 1920)
            QVERIFY(roomForAll);
        if (roomForAll) {
            // Room for all of them beside a roomy drops table: nothing to scroll sideways.
            QVERIFY2(columnsWidth(*grid) <= grid->viewport()->width(),
                     qPrintable(QStringLiteral("%1 > %2")
                                    .arg(columnsWidth(*grid))
                                    .arg(grid->viewport()->width())));
            QCOMPARE(grid->horizontalScrollBar()->maximum(), 0);
        } else {
            // Not enough: the drops table keeps its room, table 1 scrolls sideways.
            QVERIFY(grid2->width() >= grid2->roomyWidth());
            QVERIFY(grid->horizontalScrollBar()->maximum() > 0);
        }
        // Table 2's labels are whole too.
        const QFontMetricsF m2(grid2->font());
        for (int r = 0; r < grid2->rowCount(); ++r)
            QVERIFY2(m2.horizontalAdvance(grid2->item(r, 0)->text()) <= grid2->columnWidth(0) - 7,
                     qPrintable(grid2->item(r, 0)->text()));
    }

    // A pane the user made narrow keeps every column whole and scrolls sideways instead; the
    // width the user chose comes back after a restart.
    void aNarrowPaneScrollsSidewaysAndComesBack_data() { screens(); }
    void aNarrowPaneScrollsSidewaysAndComesBack() {
        QFETCH(QString, language);
        QFETCH(QSize, screen);
        double ratio = 0;
        {
            auto w = startAndOpen(language, screen);
            QWidget* splitter = w->Splitter1;
            const QPoint grab = splitter->rect().center();
            const QPoint to = grab - QPoint(splitter->x() - 400, 0);
            QTest::mousePress(splitter, Qt::LeftButton, {}, grab);
            QTest::mouseMove(splitter, to);
            QTest::mouseRelease(splitter, Qt::LeftButton, {}, to);
            QApplication::processEvents();
            const auto* grid = w->findChild<TStringGrid1*>();
            QVERIFY2(std::abs(grid->width() - 400) <= 4,
                     qPrintable(QString::number(grid->width())));
            ratio = double(grid->width()) / w->centralWidget()->width();
            QCOMPARE(cutText(*grid), QString());
            QVERIFY(grid->horizontalScrollBar()->maximum() > 0);
            w->AExitExecute();
        }
        auto w = f->start();
        QApplication::processEvents();
        const auto* grid = w->findChild<TStringGrid1*>();
        // The screen here may be smaller than the window was: the share of the width counts.
        const double now = double(grid->width()) / w->centralWidget()->width();
        QVERIFY2(std::abs(now - ratio) < 0.01,
                 qPrintable(QStringLiteral("%1 after %2").arg(now).arg(ratio)));
        QCOMPARE(cutText(*grid), QString());
    }
};

QTEST_MAIN(TestTableWidths)
#include "test_tablewidths.moc"
