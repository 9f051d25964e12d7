// The series table at the sizes users have: after the first fill every text of every column is
// whole (no ellipsis, nothing cut), titles break between words, and a first-start window shows
// every column without scrolling sideways.

#include "app/mainwindow/formmain_widgets.h"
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

private slots:
    void init() { QApplication::setFont(QFont()); }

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
