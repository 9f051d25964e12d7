// The curve chart, the drop chart and the clipboard exports of the main window.

#include "support/appfixture.h"

#include "app/mainwindow/charts.h"
#include "app/mainwindow/resultgrids.h"
#include "model/resulttables.h"

#include <QBarSet>
#include <QChartView>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QLineSeries>
#include <QLocale>
#include <QStackedBarSeries>
#include <QTest>
#include <QValueAxis>

namespace {

// Series numbers as given; drop i has Evd 10 × (i + 1), displacement sample j of drop i is
// −(i + 1) × (j + 1) µm and force sample j is −100 × (i + 1) N, so every number is known.
void fillArchive(Archive& a, const QList<int>& seriesNumbers) {
    a.zeroRecordsAndCounts();
    for (int i = 0; i < seriesNumbers.size(); ++i) {
        GaugeRecord& r = a.Records[i];
        r.SeriesNo = uint16_t(seriesNumbers[i]);
        r.Evd = 10.0f * float(i + 1);
        r.Fmax = 7000;
        r.Smax = 0.5f;
        r.Ku = 0.95f;
        r.SV = 3;
        r.DateTime = GaugeDT{41, 5, 9, 7, 3, 24};
        for (int j = 0; j < CurvePoints; ++j) {
            r.DisplacementCurve[j] = int16_t(-(i + 1) * (j + 1) % 30000);
            r.ForceCurve[j] = int16_t(-100 * (i + 1));
        }
    }
    a.RecordCount = uint32_t(seriesNumbers.size());
    formAllSeries(a);
}

// One bar as painted: its horizontal extent, its colour and how far up it reaches.
struct PaintedBar {
    int left = 0, right = 0;
    QColor colour;
    int height = 0;
};

bool sameColour(const QColor& a, const QColor& b) {
    return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) < 24;
}

// The bars of a painted drop chart right of plotLeft, left to right: every stretch of the lowest
// row with bars in one of the bar colours is a bar; its height is counted up the middle column
// while the colour holds.
QList<PaintedBar> paintedBars(const QImage& image, int plotLeft) {
    const QList<QColor> colours = {ChartColours::S, ChartColours::OutOfRange,
                                   ChartColours::Excluded};
    auto barColour = [&](int x, int y) -> QColor {
        const QColor c = image.pixelColor(x, y);
        for (const QColor& candidate : colours)
            if (sameColour(c, candidate))
                return candidate;
        return {};
    };
    QList<PaintedBar> bars;
    // The bars stand on the foot of the plot area, which ends a little above the chart's edge
    // to leave room for the lowest number of the Evd scale.
    int bottom = image.height() - 2;
    auto rowHasBar = [&](int y) {
        for (int x = plotLeft; x < image.width(); ++x)
            if (barColour(x, y).isValid())
                return true;
        return false;
    };
    while (bottom > image.height() / 2 && !rowHasBar(bottom))
        --bottom;
    // One row up from the foot: the foot itself may be the axis line.
    --bottom;
    for (int x = plotLeft; x < image.width(); ++x) {
        const QColor c = barColour(x, bottom);
        if (!c.isValid())
            continue;
        if (!bars.isEmpty() && bars.last().right == x - 1 && bars.last().colour == c) {
            bars.last().right = x;
            continue;
        }
        bars.append({x, x, c, 0});
    }
    for (PaintedBar& bar : bars) {
        const int mid = (bar.left + bar.right) / 2;
        int y = bottom;
        while (y >= 0 && barColour(mid, y) == bar.colour)
            --y;
        bar.height = bottom - y;
    }
    return bars;
}

QStringList clipboardLines() {
    QString text = QGuiApplication::clipboard()->text();
    if (!text.endsWith("\r\n"))
        return {"<no final CR LF>"};
    text.chop(2);
    return text.split("\r\n");
}

} // namespace

class TestCharts : public QObject {
    Q_OBJECT

    std::unique_ptr<AppFixture> fixture;
    std::unique_ptr<TForm1> w;

    void startWith(const QList<int>& seriesNumbers) {
        fixture = std::make_unique<AppFixture>();
        fixture->writeSettings({{"Config", "LangId", "Eng"}});
        w = fixture->start();
        auto a = std::make_unique<Archive>();
        fillArchive(*a, seriesNumbers);
        w->document().replace(std::move(a), {}, QString(), false);
        w->DataTable1Fill();
    }

private slots:
    void init() { QLocale::setDefault(QLocale::c()); }
    void cleanup() {
        w.reset();
        fixture.reset();
        QLocale::setDefault(QLocale::c());
    }

    void barsOfTheDropChart_data() {
        QTest::addColumn<float>("ratio"); // drop Evd / series mean
        QTest::addColumn<bool>("excluded");
        QTest::addColumn<double>("height"); // in units of the mean
        QTest::addColumn<QColor>("colour");
        QTest::newRow("far above") << 1.5f << false << 1.1 << ChartColours::OutOfRange;
        QTest::newRow("far below") << 0.5f << false << 0.92 << ChartColours::OutOfRange;
        QTest::newRow("in range") << 1.05f << false << 1.05 << ChartColours::S;
        QTest::newRow("excluded, far above") << 1.5f << true << 1.1 << ChartColours::Excluded;
        QTest::newRow("excluded, in range") << 1.0f << true << 1.0 << ChartColours::Excluded;
    }
    void barsOfTheDropChart() {
        QFETCH(float, ratio);
        QFETCH(bool, excluded);
        QFETCH(double, height);
        QFETCH(QColor, colour);
        auto a = std::make_unique<Archive>();
        fillArchive(*a, {1, 1});
        a->Records[0].MeanEvd = 40.0f;
        a->Records[1].Evd = 40.0f * ratio;
        a->Records[1].Excluded = excluded ? 1 : 0;
        const auto bars = histogramBars(*a, 0);
        QCOMPARE(bars.size(), size_t(2));
        QVERIFY(qAbs(bars[1].height - height * 40.0) < 1e-3);
        QCOMPARE(bars[1].colour, colour);
        const auto [lo, hi] = histogramRange(*a, 0);
        QCOMPARE(lo, 36.0);
        QCOMPARE(hi, 44.0);
    }

    void dropChartShowsOneBarPerDrop() {
        startWith({4, 4, 4, 9});
        w->StringGrid1->setCurrentGridRow(2);
        double total = 0;
        for (QBarSet* set : w->HistogramSeries->barSets()) {
            QCOMPARE(set->count(), 3);
            total += set->sum();
        }
        QVERIFY(total > 0);
    }

    // Mean 40 over the included drops 60, 20 and 40; drop 2 (42) is left out. The axis runs
    // from 36 to 44, so above its foot the bars are: 60 cut at 44 (the whole height), 42
    // (three quarters), 20 raised to 36.8 (a tenth), 40 (half).
    void dropChartPaintsOneBarPerDropInOrder_data() {
        QTest::addColumn<QSize>("window");
        QTest::newRow("small window") << QSize(900, 600);
        QTest::newRow("large window") << QSize(1400, 800);
    }
    void dropChartPaintsOneBarPerDropInOrder() {
        QFETCH(QSize, window);
        startWith({2, 2, 2, 2});
        auto edited = std::make_unique<Archive>(w->archive());
        Archive& a = *edited;
        const float evd[] = {60, 42, 20, 40};
        for (int i = 0; i < 4; ++i)
            a.Records[i].Evd = evd[i];
        a.Records[1].Excluded = 1;
        recalcAll(a);
        w->document().replace(std::move(edited), {}, QString(), false);
        w->resize(window);
        QCoreApplication::processEvents();
        w->DataTable2Fill(0);
        QCoreApplication::processEvents();

        const QImage image = w->HistogramChart->grab().toImage();
        QVERIFY(image.width() > 100);
        // Right of the Evd scale: its grey numbers are no bars.
        const QList<PaintedBar> bars = paintedBars(image, int(w->histogram->plotArea().left()));
        QCOMPARE(bars.size(), 4);
        const QList<QColor> colours = {ChartColours::OutOfRange, ChartColours::Excluded,
                                       ChartColours::OutOfRange, ChartColours::S};
        const double heights[] = {1.0, 0.75, 0.1, 0.5}; // of the tallest
        const double full = bars[0].height;
        QVERIFY2(full > 30, qPrintable(QString::number(full)));
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(bars[i].colour, colours[i]);
            QVERIFY2(
                qAbs(bars[i].height / full - heights[i]) < 0.06,
                qPrintable(
                    QStringLiteral("bar %1: %2 of %3").arg(i + 1).arg(bars[i].height).arg(full)));
            // Bars of equal width, with a gap between neighbours.
            QVERIFY(qAbs((bars[i].right - bars[i].left) - (bars[0].right - bars[0].left)) <= 2);
            if (i > 0)
                QVERIFY(bars[i].left > bars[i - 1].right + 1);
        }
    }

    void curvesOfAllDropsAndTheirRanges() {
        startWith({4, 4, 4, 9});
        w->StringGrid1->setCurrentGridRow(2); // the series of three drops
        for (int k = 0; k < 10; ++k) {
            QCOMPARE(w->SeriesS[k]->count(), k < 3 ? 400 : 0);
            QCOMPARE(w->SeriesF[k]->count(), k < 3 ? 400 : 0);
        }
        const QPointF first = w->SeriesS[1]->at(0);
        QCOMPARE(first.x(), double(0.06f));
        QCOMPARE(first.y(), -0.002);
        QCOMPARE(w->SeriesS[0]->color(), ChartColours::S);
        QCOMPARE(w->SeriesF[0]->color(), ChartColours::F);
        // Deepest displacement: drop 3, sample 400: −1.2 mm; deepest force: −0.3 kN.
        QVERIFY(qAbs(w->axisLeft->min() - 1.05 * -1.2) < 1e-9);
        QVERIFY(qAbs(w->axisLeft->max() - -0.05 * -1.2) < 1e-9);
        QVERIFY(qAbs(w->axisRight->min() - 1.05 * -0.3) < 1e-9);
        QVERIFY(qAbs(w->axisRight->max() - -0.05 * -0.3) < 1e-9);

        // Drop 2 alone: the others vanish, the axes stay.
        const double leftMin = w->axisLeft->min();
        w->StringGrid2Click(1, 2);
        QCOMPARE(w->SeriesS[0]->count(), 0);
        QCOMPARE(w->SeriesS[1]->count(), 400);
        QCOMPARE(w->SeriesS[2]->count(), 0);
        QCOMPARE(w->axisLeft->min(), leftMin);
    }

    void excludedDropTurnsSilver() {
        startWith({4, 4, 4});
        w->StringGrid2Click(7, 3);
        QCOMPARE(w->SeriesS[2]->color(), ChartColours::Excluded);
        QCOMPARE(w->SeriesF[2]->color(), ChartColours::Excluded);
        QCOMPARE(w->SeriesS[0]->color(), ChartColours::S);
    }

    void positiveCurvesStillGetAValidRange() {
        const auto [lo, hi] = curveAxisRange(0.5, 2.0);
        QVERIFY(lo < hi);
        QVERIFY(lo <= 0.5 && hi >= 2.0);
        const auto [zlo, zhi] = curveAxisRange(0, 0);
        QVERIFY(zlo < zhi);
    }

    void checkBoxesHideCurvesAndTheirMenuItems() {
        startWith({4, 4});
        w->CheckBoxS->setChecked(false);
        QCOMPARE(w->statusText(), QString("The output of the displacement graph disabled"));
        QVERIFY(!w->SeriesS[0]->isVisible());
        QCOMPARE(w->SeriesS[0]->count(), 400); // hidden, not emptied
        w->PopupMenuChartPopup();
        QVERIFY(!w->itmDataChartCopyS->isVisible());
        QVERIFY(w->itmDataChartCopyF->isVisible());
        QVERIFY(w->itmChartCopy->isVisible());

        QGuiApplication::clipboard()->setText("untouched");
        w->ACopyGraphDataS->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("untouched"));

        w->CheckBoxF->setChecked(false);
        w->PopupMenuChartPopup();
        QVERIFY(!w->itmChartCopy->isVisible());
        w->document().close();
        w->CheckBoxS->setChecked(true);
        w->PopupMenuChartPopup();
        QVERIFY(!w->itmChartCopy->isVisible() && !w->itmDataChartCopyS->isVisible());
    }

    void copyTable1WholeAndSelectedRows() {
        startWith({5, 6, 6, 7});
        w->ACopyTable1->trigger();
        QStringList lines = clipboardLines();
        QCOMPARE(lines.size(), 5);
        for (const QString& line : lines)
            QCOMPARE(line.count('\t'), 12);
        QVERIFY(lines[1].startsWith("\td:m:y\t"));
        QVERIFY(lines[2].startsWith("5\t07.03.24\t09:05:41\t"));
        QCOMPARE(w->statusText(), QString("Table 1 data copied to clipboard"));

        w->StringGrid1->setCurrentGridRow(3);
        w->StringGrid1->selectionModel()->select(
            QItemSelection(w->StringGrid1->model()->index(1, 0),
                           w->StringGrid1->model()->index(2, 12)),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        w->ACopyBlockTable1->trigger();
        lines = clipboardLines();
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].startsWith("6\t"));
        QVERIFY(lines[1].startsWith("7\t"));
        QCOMPARE(w->statusText(), QString("The highlighted data is copied to the clipboard."));
    }

    void copyTable2OfFiveDrops() {
        startWith({3, 3, 3, 3, 3});
        w->ACopyTable2->trigger();
        const QStringList lines = clipboardLines();
        QCOMPARE(lines.size(), 8);
        QCOMPARE(lines[0], QString("№\t1\t2\t3\t4\t5"));
        for (const QString& line : lines)
            QCOMPARE(line.count('\t'), 5);
        QVERIFY(lines[7].startsWith("Use in averaging\t+\t+"));
        QCOMPARE(w->statusText(), QString("Table 2 data copied to clipboard"));
    }

    void copyCurveDataOfTwoDropsWithTheLocaleSeparator() {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        startWith({8, 8});
        w->ACopyGraphDataS->trigger();
        const QStringList lines = clipboardLines();
        QCOMPARE(lines.size(), 402);
        QCOMPARE(lines[0], QString("1-st impact\t\t2-st impact"));
        QCOMPARE(lines[1], QString("t1\tS1\tt2\tS2"));
        QCOMPARE(lines[2], QString("0,06\t0,00\t0,06\t0,00"));
        // Sample 100 of drop 2: −2 × 101 µm = −0.202 mm.
        QCOMPARE(lines[102].split('\t')[3], QString("-0,20"));
        QCOMPARE(w->statusText(), QString("Chart data copied to clipboard"));

        // One drop shown alone: only its own series holds points.
        w->StringGrid2Click(1, 2);
        QGuiApplication::clipboard()->setText("untouched");
        w->ACopyGraphDataF->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("untouched"));
        w->StringGrid2Click(1, 1);
        w->ACopyGraphDataF->trigger();
        QCOMPARE(clipboardLines()[0], QString("1-st impact"));
    }
};

QTEST_MAIN(TestCharts)
#include "test_charts.moc"
