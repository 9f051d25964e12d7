#pragma once
// The curve chart and the drop chart of the main window, and the arithmetic behind them.

#include "archive.h"

#include <QChartView>
#include <QColor>
#include <QList>
#include <QPointF>

#include <utility>
#include <vector>

class QLineSeries;
class QValueAxis;

namespace ChartColours {
inline const QColor S{0, 0, 160};
inline const QColor F{255, 128, 0};
inline const QColor Excluded{192, 192, 192};
inline const QColor OutOfRange{255, 144, 144};
} // namespace ChartColours

// The vertical range of a curve axis from the deepest point of its curves: 5 % beyond it
// and 5 % of its size above zero. Curves that never go below zero get a range that still
// shows them, from zero to 5 % above their highest point.
std::pair<double, double> curveAxisRange(double smallestY, double largestY);

struct HistogramBar {
    double height;
    QColor colour;
};
// One bar per drop of series k: Evd, cut at 1.1 × mean, raised to 0.92 × mean when below;
// excluded drops silver, cut or raised ones light red.
std::vector<HistogramBar> histogramBars(const Archive& a, int k);
// The value axis of the drop chart: 0.9 × |mean| … 1.1 × |mean|.
std::pair<double, double> histogramRange(const Archive& a, int k);

// The curve chart: zoom by dragging with the left button, pan with the right one, a click
// restores the whole view; a right click (released where pressed) asks for the menu.
class CurveChartView : public QChartView {
    Q_OBJECT
public:
    explicit CurveChartView(QChart* chart, QWidget* parent = nullptr);

signals:
    void clicked();
    void contextMenuRequested(const QPoint& globalPos);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QPoint pressPos_;
    QPoint lastPanPos_;
    bool panning_ = false;
};
