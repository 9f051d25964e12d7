#include "app/mainwindow/charts.h"

#include "model/archive.h"

#include <QChart>
#include <QChildEvent>
#include <QFontMetricsF>
#include <QLocale>
#include <QMouseEvent>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

std::pair<double, double> curveAxisRange(double smallestY, double largestY) {
    if (!std::isfinite(smallestY) || !std::isfinite(largestY))
        return {-1.0, 1.0};
    if (smallestY < 0)
        return {1.05 * smallestY, -0.05 * smallestY};
    // Nothing below zero: keep zero at the bottom and the highest point in view.
    if (largestY > 0)
        return {0.0, 1.05 * largestY};
    return {-1.0, 1.0};
}

std::pair<double, double> histogramRange(const Archive& a, int k) {
    const SeriesRange r = seriesRange(a, k);
    if (r.length() <= 0)
        return {0.0, 1.0};
    const double m = std::fabs(a.Records[r.first].MeanEvd);
    if (!std::isfinite(m) || m == 0)
        return {0.0, 1.0};
    return {0.9 * m, 1.1 * m};
}

std::vector<HistogramBar> histogramBars(const Archive& a, int k) {
    std::vector<HistogramBar> bars;
    const SeriesRange r = seriesRange(a, k);
    if (r.length() <= 0)
        return bars;
    const double m = std::fabs(a.Records[r.first].MeanEvd);
    const int drops = seriesDropCount(a, k);
    for (int j = 0; j < drops; ++j) {
        const GaugeRecord& rec = a.Records[r.first + j];
        const double v = std::fabs(rec.Evd);
        HistogramBar bar{v, ChartColours::S};
        bool outOfRange = false;
        if (v > 1.1 * m) {
            bar.height = 1.1 * m;
            outOfRange = true;
        } else if (v < 0.9 * m + 0.1 * (0.2 * m) || !std::isfinite(v)) {
            bar.height = 0.92 * m;
            outOfRange = true;
        }
        if (rec.Excluded != 0)
            bar.colour = ChartColours::Excluded;
        else if (outOfRange)
            bar.colour = ChartColours::OutOfRange;
        bars.push_back(bar);
    }
    return bars;
}

int roundTickCount(double lo, double hi, double step) {
    if (!(step > 0) || !(hi >= lo))
        return 0;
    // A label that lies on the range's edge but for rounding still counts.
    const double first = std::ceil(lo / step - 1e-9);
    const double last = std::floor(hi / step + 1e-9);
    return int(std::max(0.0, std::min(last - first + 1, 1e6)));
}

int stepDecimals(double step) {
    return std::max(0, -int(std::floor(std::log10(step) + 1e-9)));
}

double roundStep(double lo, double hi, double length, double spacing, const StepRule& rule) {
    const double span = hi - lo;
    if (!std::isfinite(lo) || !std::isfinite(hi) || !(span > 0))
        return 0;
    auto fits = [&](double step) {
        return roundTickCount(lo, hi, step) <= rule.mostLabels &&
               (length <= 0 || step / span * length >= spacing);
    };
    if (rule.preferred > 0 && roundTickCount(lo, hi, rule.preferred) >= rule.fewestPreferred &&
        fits(rule.preferred))
        return rule.preferred;
    // The ladder 1, 2, 5, 10, … from well below the densest step to well above the sparsest.
    std::vector<double> ladder;
    const int lowest = int(std::floor(std::log10(span / std::max(1, rule.mostLabels)))) - 1;
    for (int exponent = lowest; exponent <= lowest + 12; ++exponent)
        for (double mantissa : {1.0, 2.0, 5.0})
            ladder.push_back(mantissa * std::pow(10.0, exponent));
    size_t k = 0;
    while (k + 1 < ladder.size() && !fits(ladder[k]))
        ++k;
    while (k > 0 && roundTickCount(lo, hi, ladder[k]) < rule.fewestLabels &&
           roundTickCount(lo, hi, ladder[k - 1]) <= rule.mostLabels)
        --k;
    return ladder[k];
}

namespace {

// The minor ticks of a step that fall on round values: 1 between 5s, 1 between 2s, 0.2 between 1s.
int roundMinorTicks(double step) {
    const double mantissa = step / std::pow(10.0, std::floor(std::log10(step) + 1e-9));
    return mantissa > 1.5 && mantissa < 3 ? 1 : 4;
}

class RoundSteps : public QObject {
public:
    RoundSteps(QChart* chart, QValueAxis* axis, const StepRule& rule)
        : QObject(axis), chart_(chart), axis_(axis), rule_(rule) {
        axis->setTickType(QValueAxis::TicksDynamic);
        // The step already keeps the labels apart; Qt's own measure (the axis height shared
        // evenly among the labels, less padding) would cut the numbers of the low drop chart
        // down to "...".
        axis->setTruncateLabels(false);
        connect(axis, &QValueAxis::rangeChanged, this, [this] { update(); });
        connect(axis, &QValueAxis::labelsFontChanged, this, [this] { update(); });
        connect(chart, &QChart::plotAreaChanged, this, [this] { update(); });
        update();
    }

private:
    void update() {
        // The window's numbers take the separator of the locale in force; so do the axes.
        if (chart_->locale() != QLocale())
            chart_->setLocale(QLocale());
        chart_->setLocalizeNumbers(true);
        const double lo = axis_->min(), hi = axis_->max();
        const bool horizontal = axis_->orientation() == Qt::Horizontal;
        const QRectF plot = chart_->plotArea();
        const double length = horizontal ? plot.width() : plot.height();
        const QFontMetricsF metrics(axis_->labelsFont());
        double spacing;
        if (horizontal) {
            // Measured at the most decimals any step here can have.
            const int decimals = stepDecimals(roundStep(lo, hi, 0, 0, rule_));
            const QLocale locale;
            spacing = std::max(metrics.horizontalAdvance(locale.toString(lo, 'f', decimals)),
                               metrics.horizontalAdvance(locale.toString(hi, 'f', decimals)));
        } else {
            spacing = metrics.height();
        }
        spacing *= rule_.room;
        double step = roundStep(lo, hi, length, spacing, rule_);
        if (step <= 0)
            return;
        // A new plot area alone goes to a finer step only with room to spare: finer labels may
        // be wider, narrow the plot and ask for the coarser step again, round and round.
        const double current = axis_->tickInterval();
        if (lo == lo_ && hi == hi_ && step < current &&
            roundStep(lo, hi, length, spacing * 1.15, rule_) >= current)
            step = current;
        lo_ = lo;
        hi_ = hi;
        // Qt adds the interval up from the first tick, and the sum that should come to 0 comes
        // to -5.6e-17, labelled "-0.0"; an anchor a hair above the round value keeps every sum
        // on the right side of zero without moving any label by a visible amount.
        const double anchor = step * 1e-7;
        const QString format =
            QStringLiteral("%.") + QString::number(stepDecimals(step)) + QStringLiteral("f");
        const int minor = rule_.minorTicks ? roundMinorTicks(step) : 0;
        if (axis_->tickInterval() != step)
            axis_->setTickInterval(step);
        if (axis_->tickAnchor() != anchor)
            axis_->setTickAnchor(anchor);
        if (axis_->labelFormat() != format)
            axis_->setLabelFormat(format);
        if (axis_->minorTickCount() != minor)
            axis_->setMinorTickCount(minor);
    }

    QChart* chart_;
    QValueAxis* axis_;
    StepRule rule_;
    double lo_ = 0, hi_ = 0;
};

void setChartColours(QWidget* widget) {
    QPalette p = widget->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive})
        p.setColor(group, QPalette::WindowText, ChartColours::Text);
    p.setColor(QPalette::Disabled, QPalette::WindowText, ChartColours::Excluded.darker(115));
    widget->setPalette(p);
}

// Gives its widget the chart's text colour again whenever a skin restyles it.
class ChartColoursKeeper : public QObject {
public:
    explicit ChartColoursKeeper(QWidget* widget) : QObject(widget) {
        widget->installEventFilter(this);
        setChartColours(widget);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange)
            setChartColours(static_cast<QWidget*>(watched));
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void keepRoundSteps(QChart* chart, QValueAxis* axis, const StepRule& rule) {
    new RoundSteps(chart, axis, rule);
}

void useChartColours(const QList<QWidget*>& widgets) {
    for (QWidget* widget : widgets)
        new ChartColoursKeeper(widget);
}

CurveChartView::CurveChartView(QChart* chart, QWidget* parent) : QChartView(chart, parent) {
    setRubberBand(QChartView::RectangleRubberBand);
    setRenderHint(QPainter::Antialiasing);
    setCursor(Qt::CrossCursor);
}

void CurveChartView::mousePressEvent(QMouseEvent* e) {
    pressPos_ = e->pos();
    if (e->button() == Qt::RightButton) {
        panning_ = true;
        lastPanPos_ = e->pos();
        e->accept();
        return;
    }
    QChartView::mousePressEvent(e);
}

void CurveChartView::mouseMoveEvent(QMouseEvent* e) {
    if (panning_ && (e->buttons() & Qt::RightButton)) {
        const QPoint d = e->pos() - lastPanPos_;
        chart()->scroll(-d.x(), d.y());
        lastPanPos_ = e->pos();
        e->accept();
        return;
    }
    QChartView::mouseMoveEvent(e);
}

void CurveChartView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::RightButton) {
        panning_ = false;
        // A right drag pans; only a click in place opens the menu.
        if (e->pos() == pressPos_)
            emit contextMenuRequested(mapToGlobal(e->pos() + QPoint(3, 3)));
        e->accept();
        return;
    }
    if (e->button() == Qt::LeftButton && (e->pos() - pressPos_).manhattanLength() < 3) {
        // A click, not a drag: back to the whole view.
        QChartView::mouseReleaseEvent(e);
        emit clicked();
        return;
    }
    QChartView::mouseReleaseEvent(e);
}
