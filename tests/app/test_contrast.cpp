// Every look (ten skins and the system look) keeps the texts of the main window and of the tool
// windows readable: measured on the painted pixels, each text stands out from what is behind it
// by a contrast ratio of at least 4.5 : 1 (relative luminance as in WCAG 2).

#include "support/appfixture.h"

#include "app/editors/tablegrid.h"
#include "app/mainwindow/charts.h"
#include "app/mainwindow/formabout.h"
#include "app/mainwindow/formmain_widgets.h"
#include "app/mainwindow/formstatus.h"
#include "app/mainwindow/resultgrids.h"
#include "app/mainwindow/skins.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include <cmath>

namespace {

double contrast(const QColor& a, const QColor& b) {
    return Skins::contrastRatio(a, b);
}

// The contrast of the text painted in `area` of `image`. The background is the commonest colour
// there; a second colour that covers a fifth of the area and differs from the first is a second
// background (text straddling the edge of a chart, say), and the text must stand out from both.
// The text colour is the pixel that stands out most: antialiased edges lie between text and
// background, so a glyph's core gives the text's own colour. An area without text gives 1.
double paintedContrast(const QImage& image, const QRect& area) {
    const QRect r = area.intersected(image.rect());
    QHash<QRgb, int> counts;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            ++counts[image.pixel(x, y) & 0xffffff];
    QList<std::pair<int, QRgb>> byCount;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        byCount.append({it.value(), it.key()});
    if (byCount.isEmpty())
        return 1;
    std::sort(byCount.begin(), byCount.end(), std::greater<>());
    QList<QColor> backgrounds = {QColor(byCount[0].second)};
    if (byCount.size() > 1 && byCount[1].first * 5 >= r.width() * r.height() &&
        contrast(QColor(byCount[1].second), backgrounds[0]) >= 1.5)
        backgrounds << QColor(byCount[1].second);
    double best = 1;
    for (const auto& [count, rgb] : byCount) {
        double worst = 100;
        for (const QColor& b : backgrounds)
            worst = std::min(worst, contrast(QColor(rgb), b));
        best = std::max(best, worst);
    }
    return best;
}

struct Measured {
    QString what;
    double ratio;
};

// A text area of `widget`, given in its own coordinates, measured on a picture of `top`.
Measured measure(const QString& what, const QImage& picture, QWidget* top, QWidget* widget,
                 const QRect& area) {
    const QRect inTop(widget->mapTo(top, area.topLeft()), area.size());
    return {what, paintedContrast(picture, inTop)};
}

// The numbers and titles of a chart, each where the view shows it.
QList<Measured> chartTexts(const QString& name, const QImage& picture, QWidget* top,
                           QChartView* view) {
    QList<Measured> out;
    for (QGraphicsItem* item : view->scene()->items()) {
        auto* text = dynamic_cast<QGraphicsTextItem*>(item);
        if (!text || !text->isVisible() || text->toPlainText().isEmpty())
            continue;
        const QRect r = view->mapFromScene(text->sceneBoundingRect()).boundingRect();
        out << measure(name + " \"" + text->toPlainText() + '"', picture, top, view->viewport(),
                       r.adjusted(1, 1, -1, -1));
    }
    return out;
}

} // namespace

class TestContrast : public QObject {
    Q_OBJECT

    std::unique_ptr<AppFixture> fixture;
    std::unique_ptr<TForm1> w;

    static void settle() {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }

    QList<Measured> mainWindowTexts() {
        QList<Measured> out;
        const QImage picture = w->grab().toImage();
        QWidget* top = w.get();
        QMenuBar* bar = w->menuBar();
        for (QAction* a : bar->actions())
            out << measure("menu bar " + a->text(), picture, top, bar,
                           bar->actionGeometry(a).adjusted(2, 2, -2, -2));
        QHeaderView* head = w->StringGrid1->horizontalHeader();
        for (int c : {1, 9})
            out << measure(QStringLiteral("table 1 head %1").arg(c), picture, top, head,
                           QRect(head->sectionViewportPosition(c) + 2, 2, head->sectionSize(c) - 4,
                                 head->height() - 4));
        QTableView* t1 = w->StringGrid1;
        const QRect cell = t1->visualRect(t1->model()->index(0, 4));
        out << measure("table 1 cell", picture, top, t1->viewport(), cell.adjusted(2, 2, -2, -2));
        QTableView* t2 = w->StringGrid2;
        const QRect label = t2->visualRect(t2->model()->index(1, 0));
        out << measure("table 2 label", picture, top, t2->viewport(), label.adjusted(2, 2, -2, -2));
        const QRect value = t2->visualRect(t2->model()->index(1, 1));
        out << measure("table 2 cell", picture, top, t2->viewport(), value.adjusted(2, 2, -2, -2));
        out << measure("status bar", picture, top, w->sbStatus, w->sbStatus->rect());
        out << measure("comment box", picture, top, w->MemoComment->viewport(),
                       w->MemoComment->viewport()->rect().adjusted(2, 2, -2, -2));
        out << measure("date panel", picture, top, w->PanelResultDT,
                       w->PanelResultDT->contentsRect().adjusted(2, 2, -2, -2));
        for (QCheckBox* box : {w->CheckBoxS, w->CheckBoxF}) {
            QStyleOptionButton option;
            option.initFrom(box);
            option.text = box->text();
            const QRect text =
                box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
            out << measure("chart box " + box->text(), picture, top, box, text);
        }
        out << chartTexts("curve chart", picture, top, w->Chart1);
        out << chartTexts("drop chart", picture, top, w->HistogramChart);
        return out;
    }

    // A menu as it drops down, the history window with a line, the About window.
    QList<Measured> toolWindowTexts() {
        QList<Measured> out;
        QMenu* menu = w->itmFile;
        menu->popup(w->mapToGlobal(QPoint(10, 30)));
        settle();
        const QImage menuPicture = menu->grab().toImage();
        for (QAction* a : menu->actions())
            if (!a->isSeparator() && a->isEnabled())
                out << measure("File menu " + a->text(), menuPicture, menu, menu,
                               menu->actionGeometry(a).adjusted(28, 2, -2, -2));
        menu->close();

        TfrmStatus history(w.get());
        history.addLine(QStringLiteral("Series 12 read from the instrument"));
        history.show();
        settle();
        auto* lines = history.findChild<QPlainTextEdit*>();
        out << measure("history window", history.grab().toImage(), &history, lines->viewport(),
                       lines->viewport()->rect().adjusted(2, 2, -2, -2));
        history.close();

        // The table editors' grid: plain cells, and cells marked red (a Ku out of range).
        TableGrid grid(3, {90, 90, 90}, 1);
        grid.setCellText(0, 1, QStringLiteral("A0"));
        grid.setCellText(0, 2, QStringLiteral("A1"));
        for (int r = 1; r < 3; ++r) {
            grid.setCellText(r, 0, QString::number(r));
            grid.setCellText(r, 1, QStringLiteral("0.9500"));
            grid.setCellText(r, 2, QStringLiteral("1.2500"));
        }
        grid.marked = [](int, int column, const QString&) { return column == 2; };
        grid.resize(grid.fullSize());
        grid.show();
        grid.setCurrentCell(-1, -1);
        grid.clearSelection();
        settle();
        const QImage gridPicture = grid.grab().toImage();
        for (int r = 0; r < 3; ++r)
            for (int c = r == 0 ? 1 : 0; c < 3; ++c) {
                const QRect cell(grid.columnViewportPosition(c) + 2,
                                 grid.rowViewportPosition(r) + 2, grid.columnWidth(c) - 4,
                                 grid.rowHeight(r) - 4);
                out << measure(QStringLiteral("table editor cell %1,%2").arg(r).arg(c), gridPicture,
                               &grid, grid.viewport(), cell);
            }
        grid.close();

        TAboutBox about(w.get());
        about.show();
        settle();
        const QImage aboutPicture = about.grab().toImage();
        for (QLabel* label : about.findChildren<QLabel*>())
            if (!label->text().isEmpty() && label->pixmap().isNull() && label->isVisible())
                out << measure("About " + label->objectName(), aboutPicture, &about, label,
                               label->contentsRect());
        about.close();
        return out;
    }

private slots:
    void initTestCase() {
        fixture = std::make_unique<AppFixture>();
        fixture->writeSettings({{"Config", "LangId", "Eng"}});
        w = fixture->start();
        w->resize(1024, 700);
        auto a = std::make_unique<Archive>();
        synthesizeArchive(*a, 30, 5);
        w->document().replace(std::move(a), {}, QString(), false);
        w->DataTable1Fill();
        w->MemoComment->setPlainText(QStringLiteral("Embankment, layer 3, north side"));
        w->PrintStatusBarGeneral(QStringLiteral("Table 1 data copied to clipboard"));
        settle();
    }
    void cleanupTestCase() {
        Skins::apply(0, false);
        w.reset();
        fixture.reset();
    }

    void everyTextIsReadable_data() {
        QTest::addColumn<int>("look");
        for (int n = 0; n <= Skins::Count; ++n)
            QTest::newRow(qPrintable(Skins::caption(n))) << n;
    }
    void everyTextIsReadable() {
        QFETCH(int, look);
        Skins::apply(look, true);
        settle();
        const QList<Measured> texts = mainWindowTexts() + toolWindowTexts();
        QVERIFY(texts.size() > 30);
        QStringList poor;
        double lowest = 100;
        for (const Measured& m : texts) {
            lowest = std::min(lowest, m.ratio);
            if (m.ratio < 4.5)
                poor << QStringLiteral("%1: %2").arg(m.what).arg(m.ratio, 0, 'f', 2);
        }
        qInfo("%s: lowest contrast %.2f over %d texts", qPrintable(Skins::caption(look)), lowest,
              int(texts.size()));
        QVERIFY2(poor.isEmpty(), qPrintable(poor.join("; ")));
    }
};

QTEST_MAIN(TestContrast)
#include "test_contrast.moc"
