#pragma once
// The curve chart and the drop chart of the main window, and the arithmetic behind them.

#include "model/archive.h"

#include <QChartView>
#include <QColor>
#include <QList>
#include <QPointF>
#include <QStringList>

#include <utility>
#include <vector>

class QChart;
class QLineSeries;
class QValueAxis;

namespace ChartColours {
inline const QColor S{0, 0, 160};
inline const QColor F{255, 128, 0};
inline const QColor Excluded{192, 192, 192};
inline const QColor OutOfRange{255, 144, 144};
// Texts in the colour of the F curves: that orange is too light to read on white, so titles
// take a darker shade of it.
inline const QColor FText{176, 82, 0};
// Axis numbers and the texts drawn on a chart; the charts stay white under every skin.
inline const QColor Text{64, 64, 64};
inline const QColor Background{255, 255, 255};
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

// --- scales ---

// How many multiples of step lie in lo … hi.
int roundTickCount(double lo, double hi, double step);

// What an axis asks of its label step.
struct StepRule {
    // A step kept as long as it gives fewestPreferred … mostLabels labels that fit (0: none).
    double preferred = 0;
    int fewestPreferred = 4;
    // Never more labels than this.
    int mostLabels = 12;
    // A scale needs two numbers: rather a crowded step than a single label.
    int fewestLabels = 2;
    // Room a label needs along its axis, in its own width (horizontal) or height (vertical).
    double room = 1.5;
    // Minor ticks between labels that fall on round values too (1 ms between 5 ms labels).
    bool minorTicks = false;
};

// A round step (1, 2 or 5 × 10^k) for the labels of lo … hi on an axis `length` pixels long
// whose labels need `spacing` pixels each: the smallest that keeps them apart. A length of 0
// (not laid out yet) leaves the pixels out. 0 for an empty or unusable range.
double roundStep(double lo, double hi, double length, double spacing, const StepRule& rule);

// Digits after the decimal point that the labels of a step need.
int stepDecimals(double step);

// Keeps a value axis of `chart` on round steps: whenever its range (zoom, pan, a new series) or
// the chart's plot area changes, the tick interval, the anchor, the minor ticks and the number of
// decimals of its labels follow. The labels take the decimal separator of QLocale().
void keepRoundSteps(QChart* chart, QValueAxis* axis, const StepRule& rule);

// Gives `widgets` the chart's text colour, now and whenever a skin restyles them: widgets laid
// over a chart sit on its white, not on the skin's window colour, and a dark skin would write
// them white on white.
void useChartColours(const QList<QWidget*>& widgets);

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
