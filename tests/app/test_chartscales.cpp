// The numbers on the axes of the curve chart and the drop chart: there, round, apart, and
// written with the decimal separator of the locale the suite runs under.

#include "support/appfixture.h"

#include "app/mainwindow/charts.h"

#include <QChart>
#include <QChartView>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QLocale>
#include <QTest>
#include <QValueAxis>

#include <cmath>

namespace {

// `rect` is in scene coordinates, the common frame in which labels are compared with the plot area
// and with each other.
struct Label {
    QString text;
    QRectF rect;
};

// The numbers a chart shows on one side of its plot area, in reading order (bottom up for a
// vertical axis, left to right for the horizontal one); axis titles are left out.
QList<Label> shownLabels(QChartView* view, Qt::Alignment side) {
    const QRectF plot = view->chart()->plotArea();
    QStringList titles;
    for (QAbstractAxis* axis : view->chart()->axes())
        titles << axis->titleText();
    QList<Label> labels;
    for (QGraphicsItem* item : view->scene()->items()) {
        // Axis numbers and titles are both text items in the scene, so a title is told apart only
        // by its wording; hidden or empty items show the reader nothing and are skipped.
        auto* text = dynamic_cast<QGraphicsTextItem*>(item);
        if (!text || !text->isVisible() || text->toPlainText().isEmpty() ||
            titles.contains(text->toPlainText()))
            continue;
        const QRectF r = text->sceneBoundingRect();
        // Only the coordinate across the axis decides the side, with one pixel of slack for labels
        // that touch the plot's edge.
        const bool onSide = side == Qt::AlignBottom ? r.top() >= plot.bottom() - 1
                            : side == Qt::AlignLeft ? r.right() <= plot.left() + 1
                                                    : r.left() >= plot.right() - 1;
        if (onSide)
            labels.append({text->toPlainText(), r});
    }
    const bool horizontal = side == Qt::AlignBottom;
    // Scene y grows downwards, so the vertical order puts the larger y first; the values then
    // ascend on either kind of axis, which checkAxis relies on.
    std::sort(labels.begin(), labels.end(), [horizontal](const Label& a, const Label& b) {
        return horizontal ? a.rect.center().x() < b.rect.center().x()
                          : a.rect.center().y() > b.rect.center().y();
    });
    return labels;
}

// Splits the step into a power of ten and a mantissa, which must be 1, 2 or 5: 0.2 gives decade
// 0.1 and mantissa 2. Zero or a negative step ends in NaN, matches nothing and is turned down.
bool isRoundStep(double step) {
    // The small addend keeps an exact power of ten whose logarithm comes out a hair low from
    // dropping a decade, where its mantissa would be 10.
    const double decade = std::pow(10.0, std::floor(std::log10(step) + 1e-9));
    const double mantissa = step / decade;
    for (double m : {1.0, 2.0, 5.0})
        if (std::fabs(mantissa - m) < 1e-9)
            return true;
    return false;
}

// Everything a reader needs from one axis: the step is round and anchored on a round value,
// the numbers shown are multiples of it at an even distance, ascend, keep apart, carry the
// locale's separator, and there are between `fewest` and `most` of them.
QString checkAxis(QChartView* view, QValueAxis* axis, Qt::Alignment side, int fewest, int most) {
    const QString where =
        QStringLiteral("axis %1 of %2 … %3: ").arg(int(side)).arg(axis->min()).arg(axis->max());
    if (!axis->isVisible() || !axis->labelsVisible())
        return where + "labels hidden";
    if (axis->tickType() != QValueAxis::TicksDynamic)
        return where + "ticks not dynamic";
    const double step = axis->tickInterval();
    // This must come before the divisions by the step below, since it also rejects zero.
    if (!isRoundStep(step))
        return where + QStringLiteral("step %1 is not round").arg(step);
    const double anchorInSteps = axis->tickAnchor() / step;
    if (std::fabs(anchorInSteps - std::round(anchorInSteps)) > 1e-4)
        return where + QStringLiteral("anchor %1 off the steps").arg(axis->tickAnchor());

    const QList<Label> labels = shownLabels(view, side);
    QStringList texts;
    for (const Label& l : labels)
        texts << l.text;
    const QString shown = where + "shown " + texts.join(" | ") + ": ";
    if (labels.size() < fewest || labels.size() > most)
        return shown + QStringLiteral("%1 labels").arg(labels.size());
    const QLocale locale;
    // Looked for before parsing, because a comma that serves as group separator could be read
    // without an error and give a wrong value.
    const QChar other = locale.decimalPoint() == u"," ? u'.' : u',';
    double previous = 0, gap = 0;
    for (int i = 0; i < labels.size(); ++i) {
        const QString& text = labels[i].text;
        if (text.contains(other))
            return shown + "foreign decimal separator";
        bool ok = false;
        const double value = locale.toDouble(text, &ok);
        if (!ok)
            return shown + "not a number: " + text;
        // Minus zero compares equal to zero, so the sign can only be seen in the text.
        if (value == 0 && text.startsWith(u'-'))
            return shown + "negative zero";
        if (value < axis->min() - 1e-9 || value > axis->max() + 1e-9)
            return shown + text + " outside the range";
        if (std::fabs(value / step - std::round(value / step)) > 1e-6)
            return shown + text + " not a multiple of the step";
        if (i > 0) {
            if (value <= previous)
                return shown + "not ascending";
            // The first gap exists only from the second label on, so comparing starts at the
            // third. Labels 0, 5, 15 fail here: the gap goes from 5 to 10.
            if (i > 1 && std::fabs((value - previous) - gap) > step * 1e-6)
                return shown + "uneven";
            gap = value - previous;
            // Going up a vertical axis, each label's bottom edge must lie above the top edge of
            // the one before; there one pixel of overlap is tolerated.
            const bool overlap = side == Qt::AlignBottom
                                     ? labels[i].rect.left() < labels[i - 1].rect.right()
                                     : labels[i].rect.bottom() > labels[i - 1].rect.top() + 1;
            if (overlap)
                return shown + "labels overlap";
        }
        previous = value;
    }
    return {};
}

// Drops with Evd `mean` each, so the series mean is `mean`.
std::unique_ptr<Archive> seriesWithMean(float mean, int drops) {
    auto a = std::make_unique<Archive>();
    synthesizeArchive(*a, drops, 11);
    for (int i = 0; i < drops; ++i) {
        a->Records[i].SeriesNo = 1;
        a->Records[i].Evd = mean;
        a->Records[i].Excluded = 0;
    }
    a->RecordCount = uint32_t(drops);
    formAllSeries(*a);
    recalcAll(*a);
    return a;
}

} // namespace

// The step rule is tested alone with plain numbers; the two chart tests start a real window, let
// its layout settle and read the labels back from the scene through checkAxis.
class TestChartScales : public QObject {
    Q_OBJECT

    std::unique_ptr<AppFixture> fixture;
    // Declared after the fixture that creates it, so the window is destroyed first; cleanup keeps
    // the same order.
    std::unique_ptr<TForm1> w;

    // The language is written before the window starts, because the axis title is later compared
    // in English. The archive's ownership passes to the document, and the final settle lets the
    // labels reach their places before anything is measured.
    void start(std::unique_ptr<Archive> a, const QSize& size) {
        fixture = std::make_unique<AppFixture>();
        fixture->writeSettings({{"Config", "LangId", "Eng"}});
        w = fixture->start();
        w->resize(size);
        QCoreApplication::processEvents();
        w->document().replace(std::move(a), {}, QString(), false);
        w->DataTable1Fill();
        settle();
    }

    // Layout passes of the charts run from the event loop.
    void settle() {
        // One pass can post events for the next, so the queue is run several times; the short wait
        // then gives timers a chance to fire.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QTest::qWait(20);
        QCoreApplication::processEvents();
    }

private slots:
    void cleanup() {
        w.reset();
        fixture.reset();
    }

    void roundSteps_data() {
        QTest::addColumn<double>("lo");
        QTest::addColumn<double>("hi");
        QTest::addColumn<double>("length");
        QTest::addColumn<double>("spacing");
        QTest::addColumn<double>("preferred");
        QTest::addColumn<double>("step");
        QTest::newRow("whole curve: 5 ms") << 0.0 << 24.0 << 500.0 << 30.0 << 5.0 << 5.0;
        // No multiple of 5 lies between 0.5 and 4.3, so the preferred step has to give way to a
        // finer one.
        QTest::newRow("zoomed to 4 ms: 0.5") << 0.5 << 4.3 << 500.0 << 30.0 << 5.0 << 0.5;
        QTest::newRow("zoomed to 12 ms: 2") << 3.0 << 15.0 << 500.0 << 30.0 << 5.0 << 2.0;
        // 24 ms over 150 at a spacing of 25 needs a step of at least 4, so the preferred 5 still
        // fits.
        QTest::newRow("narrow chart keeps 5 ms") << 0.0 << 24.0 << 150.0 << 25.0 << 5.0 << 5.0;
        // A range of 0.858 over a length of 450 at spacing 35 needs at least 0.067, hence 0.1; in
        // the next row a length of 200 needs 0.15, hence 0.2.
        QTest::newRow("displacement, tall") << -0.819 << 0.039 << 450.0 << 35.0 << 0.0 << 0.1;
        QTest::newRow("displacement, short") << -0.819 << 0.039 << 200.0 << 35.0 << 0.0 << 0.2;
        QTest::newRow("force") << -7.35 << 0.35 << 250.0 << 35.0 << 0.0 << 2.0;
        // 36 … 44 in a strip: 5 would leave the single label 40; a scale needs two.
        QTest::newRow("drop strip, mean 40") << 36.0 << 44.0 << 35.0 << 13.0 << 0.0 << 2.0;
        // 24 × 13 / 35 is about 8.9, so 10 is the first round step with enough room, giving 110,
        // 120 and 130.
        QTest::newRow("drop strip, mean 120") << 108.0 << 132.0 << 35.0 << 13.0 << 0.0 << 10.0;
        QTest::newRow("not laid out yet") << 0.0 << 24.0 << 0.0 << 30.0 << 0.0 << 5.0;
        // An empty range has no usable step, and zero is the expected answer.
        QTest::newRow("empty range") << 1.0 << 1.0 << 300.0 << 30.0 << 0.0 << 0.0;
    }
    void roundSteps() {
        QFETCH(double, lo);
        QFETCH(double, hi);
        QFETCH(double, length);
        QFETCH(double, spacing);
        QFETCH(double, preferred);
        QFETCH(double, step);
        StepRule rule;
        rule.preferred = preferred;
        QCOMPARE(roundStep(lo, hi, length, spacing, rule), step);
    }

    void curveChartAxesShowRoundNumbers_data() {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<bool>("zoomed");
        QTest::newRow("1024x700") << QSize(1024, 700) << false;
        QTest::newRow("1600x900") << QSize(1600, 900) << false;
        QTest::newRow("1024x700, zoomed") << QSize(1024, 700) << true;
        QTest::newRow("1600x900, zoomed") << QSize(1600, 900) << true;
    }
    void curveChartAxesShowRoundNumbers() {
        QFETCH(QSize, window);
        QFETCH(bool, zoomed);
        auto a = std::make_unique<Archive>();
        synthesizeArchive(*a, 40, 7);
        start(std::move(a), window);
        // Kept from before any zoom, to show later that neither the labelling nor a zoom and its
        // reset changed the range.
        const double leftMin = w->axisLeft->min(), leftMax = w->axisLeft->max();
        QVERIFY(w->Chart1->width() > 150);
        QCOMPARE(w->axisBottom->tickInterval(), 5.0);
        if (zoomed) {
            // The drag of the left button: a fifth of the plot from its top left corner.
            const QRectF plot = w->curveChart->plotArea();
            w->curveChart->zoomIn(QRectF(plot.topLeft(), plot.size() / 5));
            settle();
            // A fifth of a 24 ms view is 4.8 ms, in which steps of 5 could not give a readable
            // scale; hence the finer step expected next.
            QVERIFY(w->axisBottom->max() - w->axisBottom->min() < 6);
            QVERIFY(w->axisBottom->tickInterval() < 5);
        }
        QString fault = checkAxis(w->Chart1, w->axisBottom, Qt::AlignBottom, 4, 12);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        fault = checkAxis(w->Chart1, w->axisLeft, Qt::AlignLeft, 3, 12);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        fault = checkAxis(w->Chart1, w->axisRight, Qt::AlignRight, 3, 12);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        if (!zoomed) {
            // The ranges are the program's own, not widened to the steps.
            QCOMPARE(w->axisLeft->min(), leftMin);
            QCOMPARE(w->axisLeft->max(), leftMax);
            return;
        }
        // A click gives the whole view back, and the 5 ms labels with it.
        w->Chart1Click();
        settle();
        QCOMPARE(w->axisBottom->tickInterval(), 5.0);
        QCOMPARE(w->axisLeft->min(), leftMin);
        // The labels are read again because a restored interval alone would not prove that the
        // painted numbers followed it.
        fault = checkAxis(w->Chart1, w->axisBottom, Qt::AlignBottom, 4, 12);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    void dropChartShowsItsEvdScale_data() {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<float>("mean");
        QTest::newRow("1024x700, mean 40") << QSize(1024, 700) << 40.0f;
        QTest::newRow("1600x900, mean 40") << QSize(1600, 900) << 40.0f;
        QTest::newRow("1024x700, mean 27.6") << QSize(1024, 700) << 27.6f;
        QTest::newRow("1600x900, mean 123.4") << QSize(1600, 900) << 123.4f;
    }
    void dropChartShowsItsEvdScale() {
        QFETCH(QSize, window);
        QFETCH(float, mean);
        start(seriesWithMean(mean, 4), window);
        QVERIFY(w->HistogramChart->width() > 100);
        // The top of the scale is 1.1 times the mean, 44 for a mean of 40; the tolerance absorbs
        // the rounding of the float mean.
        QVERIFY(qAbs(w->histogramAxis->max() - 1.1 * mean) < 1e-3);
        // Two labels are enough in this low strip: a mean of 123.4 gives about 111.1 to 135.7,
        // where a step of 10 leaves only 120 and 130.
        const QString fault = checkAxis(w->HistogramChart, w->histogramAxis, Qt::AlignLeft, 2, 6);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QCOMPARE(w->histogramAxis->titleText(), QString("MPa"));
    }
};

QTEST_MAIN(TestChartScales)
#include "test_chartscales.moc"
