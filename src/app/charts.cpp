/*
 * Works out the range of a curve axis and the scale and bars of the drop chart, and turns mouse
 * events into zoom, pan, click and menu request. histogramRange and histogramBars both start from
 * the mean in the first record of series k, so a bar cut or raised to fit lies inside the axis.
 * The view keeps the press position for the release to compare, so a press has to come before its
 * release.
 */
#include "charts.h"

#include "archive.h"

#include <QMouseEvent>

#include <algorithm>
#include <cmath>

// A deepest point of -2 gives -2.1 to 0.1. Non-finite limits and curves that are zero throughout
// get -1 to 1, so the axis always has some height.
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
        // With a mean of 50 the axis runs from 45 to 55: values above 55 are cut to 55, values
        // below 46 raised to 46 so that a sliver shows. NaN fails both comparisons, so isfinite
        // has to catch it.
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
        // The chart follows the pointer: a move of 10 right and 4 down gives scroll(-10, 4), as
        // screen y grows downwards.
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
