// The curve chart, the drop chart and the two curve check boxes.

#include "app/mainwindow/formmain.h"

#include "app/common/dialogs.h"
#include "app/mainwindow/charts.h"
#include "app/mainwindow/resultgrids.h"
#include "app/mainwindow/undotexts.h"
#include "i18n/messages.h"
#include "model/resulttables.h"

#include <QAction>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QCheckBox>
#include <QGraphicsLayout>
#include <QLineSeries>
#include <QLocale>
#include <QMenu>
#include <QStackedBarSeries>
#include <QValueAxis>

#include <cmath>
#include <limits>

void TForm1::createCharts(QWidget* parent) {
    curveChart = new QChart();
    curveChart->legend()->hide();
    curveChart->setMargins(QMargins(0, 25, 0, 0));
    curveChart->setBackgroundRoundness(0);
    // No axis animation: the axes change their label step with the range, and Qt Charts
    // 6.4 reads past its label list when a step changes while an axis animation runs.
    curveChart->setAnimationOptions(QChart::NoAnimation);
    // Axis labels take the user's decimal separator, as every other number on the screen
    // (keepRoundSteps keeps them to the locale in force).
    curveChart->setLocale(QLocale());
    curveChart->setLocalizeNumbers(true);

    axisBottom = new QValueAxis(curveChart);
    axisBottom->setRange(0, curveSampleTime(CurvePoints - 1));
    axisLeft = new QValueAxis(curveChart);
    axisRight = new QValueAxis(curveChart);
    axisLeft->setTitleBrush(ChartColours::S);
    axisRight->setTitleBrush(ChartColours::FText);
    axisRight->setLinePenColor(ChartColours::F);
    curveChart->addAxis(axisBottom, Qt::AlignBottom);
    curveChart->addAxis(axisLeft, Qt::AlignLeft);
    curveChart->addAxis(axisRight, Qt::AlignRight);
    // Time labels every 5 ms with a minor tick every millisecond; zoomed in or out, another
    // round step. The value axes keep the ranges GraphicShow gives them, with round labels.
    StepRule time;
    time.preferred = 5;
    time.minorTicks = true;
    keepRoundSteps(curveChart, axisBottom, time);
    StepRule values;
    values.room = 2.2;
    keepRoundSteps(curveChart, axisLeft, values);
    keepRoundSteps(curveChart, axisRight, values);

    for (int k = 0; k < MaxDropsInSeries; ++k) {
        SeriesS[k] = new QLineSeries(curveChart);
        SeriesS[k]->setName(QStringLiteral("S%1").arg(k + 1));
        SeriesS[k]->setColor(ChartColours::S);
        SeriesF[k] = new QLineSeries(curveChart);
        SeriesF[k]->setName(QStringLiteral("F%1").arg(k + 1));
        SeriesF[k]->setColor(ChartColours::F);
        curveChart->addSeries(SeriesS[k]);
        curveChart->addSeries(SeriesF[k]);
        SeriesS[k]->attachAxis(axisBottom);
        SeriesS[k]->attachAxis(axisLeft);
        SeriesF[k]->attachAxis(axisBottom);
        SeriesF[k]->attachAxis(axisRight);
    }
    Chart1 = new CurveChartView(curveChart, parent);
    // The charts are for the mouse (zoom, context menu); Tab passes them by.
    Chart1->setFocusPolicy(Qt::NoFocus);
    Chart1->setObjectName(QStringLiteral("Chart1"));
    // White to the edges: the S and F boxes sit on the top edge and read the same everywhere.
    Chart1->setBackgroundBrush(ChartColours::Background);
    connect(Chart1, &CurveChartView::clicked, this, [this] { Chart1Click(); });

    PopupMenuChart = new QMenu(this);
    auto proxy = [this](QAction* command) {
        auto* item = PopupMenuChart->addAction(command->icon(), command->text());
        connect(item, &QAction::triggered, command, &QAction::trigger);
        connect(command, &QAction::changed, item,
                [item, command] { item->setText(command->text()); });
        return item;
    };
    itmChartCopy = proxy(ACopyGraph);
    itmDataChartCopyS = proxy(ACopyGraphDataS);
    itmDataChartCopyF = proxy(ACopyGraphDataF);
    connect(Chart1, &CurveChartView::contextMenuRequested, this, [this](const QPoint& at) {
        PopupMenuChartPopup();
        PopupMenuChart->popup(at);
    });

    histogram = new QChart();
    histogram->legend()->hide();
    histogram->setMargins(QMargins(0, 0, 0, 0));
    histogram->setBackgroundRoundness(0);
    histogram->layout()->setContentsMargins(0, 0, 0, 0);
    HistogramSeries = new QStackedBarSeries(histogram);
    HistogramSeries->setBarWidth(0.7);
    histogram->addSeries(HistogramSeries);
    histogram->setLocale(QLocale());
    histogram->setLocalizeNumbers(true);
    // The Evd scale: small numbers, since the strip is only a few lines high, and the unit
    // as its title.
    histogramAxis = new QValueAxis(histogram);
    QFont small = histogramAxis->labelsFont();
    small.setPointSizeF(7);
    histogramAxis->setLabelsFont(small);
    histogramAxis->setTitleFont(small);
    histogramAxis->setLabelsBrush(ChartColours::Text);
    histogramAxis->setTitleBrush(ChartColours::Text);
    auto* categories = new QBarCategoryAxis(histogram);
    categories->setVisible(false);
    histogram->addAxis(histogramAxis, Qt::AlignLeft);
    histogram->addAxis(categories, Qt::AlignBottom);
    StepRule evd;
    evd.room = 1.0;
    keepRoundSteps(histogram, histogramAxis, evd);
    HistogramSeries->attachAxis(histogramAxis);
    HistogramSeries->attachAxis(categories);
    HistogramChart = new QChartView(histogram, parent);
    HistogramChart->setFocusPolicy(Qt::NoFocus);
    HistogramChart->setObjectName(QStringLiteral("HistogramChart"));
    HistogramChart->setRenderHint(QPainter::Antialiasing);
    HistogramChart->setBackgroundBrush(ChartColours::Background);
}

void TForm1::setAxisTitles() {
    axisBottom->setTitleText(Msg(MsgId::AxisTime));
    axisLeft->setTitleText(Msg(MsgId::AxisDisplacement));
    axisRight->setTitleText(Msg(MsgId::AxisForce));
    histogramAxis->setTitleText(Msg(MsgId::UnitMPa));
}

void TForm1::ChartClear() {
    guarded("Form1::ChartClear", [&] {
        for (int k = 0; k < MaxDropsInSeries; ++k) {
            SeriesS[k]->clear();
            SeriesF[k]->clear();
        }
        // Emptied series leave their last picture on screen until the view is told to draw.
        curveChart->update();
        Chart1->viewport()->update();
    });
}

void TForm1::OneGraphicShow(int drop) {
    guarded("Form1::OneGraphicShow", [&] {
        if (drop < 1 || drop > MaxDropsInSeries)
            return;
        const Archive& a = archive();
        const int series = CommentEngine.CurrentSeries;
        if (drop > seriesDropCount(a, series))
            return;
        const GaugeRecord& r = a.Records[seriesRange(a, series).first + drop - 1];
        const bool excluded = r.Excluded != 0;
        QLineSeries* s = SeriesS[drop - 1];
        QLineSeries* f = SeriesF[drop - 1];
        s->setColor(excluded ? ChartColours::Excluded : ChartColours::S);
        f->setColor(excluded ? ChartColours::Excluded : ChartColours::F);
        s->replace(curvePoints(r, CurveKind::Displacement));
        f->replace(curvePoints(r, CurveKind::Force));
    });
}

namespace {
std::pair<double, double> extremes(QLineSeries* const (&series)[10]) {
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    for (QLineSeries* s : series)
        for (const QPointF& p : s->points()) {
            lo = std::min(lo, p.y());
            hi = std::max(hi, p.y());
        }
    return {lo, hi};
}
} // namespace

void TForm1::GraphicShow(int drop) {
    guarded("Form1::GraphicShow", [&] {
        Chart1->setUpdatesEnabled(false);
        curveChart->setTitle(QString());
        ChartClear();
        if (drop != 0) {
            OneGraphicShow(drop);
        } else {
            const int drops =
                std::min(seriesDropCount(archive(), CommentEngine.CurrentSeries), MaxDropsInSeries);
            for (int d = 1; d <= drops; ++d)
                OneGraphicShow(d);
            const auto [fLo, fHi] = extremes(SeriesF);
            const auto [fMin, fMax] = curveAxisRange(fLo, fHi);
            axisRight->setRange(fMin, fMax);
            const auto [sLo, sHi] = extremes(SeriesS);
            const auto [sMin, sMax] = curveAxisRange(sLo, sHi);
            axisLeft->setRange(sMin, sMax);
        }
        Chart1->setUpdatesEnabled(true);
    });
    Chart1->setUpdatesEnabled(true);
}

void TForm1::HistogramShow() {
    guarded("Form1::HistogramShow", [&] {
        const Archive& a = archive();
        const int k = CommentEngine.CurrentSeries;
        const auto [lo, hi] = histogramRange(a, k);
        histogramAxis->setRange(0, hi);
        histogramAxis->setRange(lo, hi);
        HistogramSeries->clear();
        // One stacked set per colour: every bar has its value in the set of its colour only.
        const std::vector<HistogramBar> bars = histogramBars(a, k);
        // Without a category per drop the category axis spans nothing and every bar is drawn
        // over the same stretch of the strip.
        QStringList drops;
        for (size_t j = 1; j <= bars.size(); ++j)
            drops << QString::number(j);
        for (QAbstractAxis* axis : histogram->axes(Qt::Horizontal))
            if (auto* categories = qobject_cast<QBarCategoryAxis*>(axis))
                categories->setCategories(drops);
        QList<QColor> colours;
        for (const HistogramBar& b : bars)
            if (!colours.contains(b.colour))
                colours << b.colour;
        for (const QColor& c : colours) {
            auto* set = new QBarSet(QString());
            set->setColor(c);
            set->setBorderColor(c);
            for (const HistogramBar& b : bars)
                set->append(b.colour == c ? b.height : 0.0);
            HistogramSeries->append(set);
        }
    });
}

void TForm1::recordChartSwitch(QCheckBox* box, const UndoTexts& texts) {
    // The snapshot must show the box as it was before the click.
    const bool on = box->isChecked();
    CheckBoxesSetting = true;
    box->setChecked(!on);
    recordUndo(texts);
    box->setChecked(on);
    CheckBoxesSetting = false;
    PrintStatusBarGeneral(undoText(texts.afterRedo));
}

void TForm1::CheckBoxSClick(bool fromUser) {
    guarded("Form1::CheckBoxSClick", [&] {
        if (CheckBoxesSetting)
            return;
        const bool on = CheckBoxS->isChecked();
        if (fromUser)
            recordChartSwitch(CheckBoxS, on ? UndoTextsOf::DisplacementChartOn
                                            : UndoTextsOf::DisplacementChartOff);
        for (QLineSeries* s : SeriesS)
            s->setVisible(on);
    });
}

void TForm1::CheckBoxFClick(bool fromUser) {
    guarded("Form1::CheckBoxFClick", [&] {
        if (CheckBoxesSetting)
            return;
        const bool on = CheckBoxF->isChecked();
        if (fromUser)
            recordChartSwitch(CheckBoxF,
                              on ? UndoTextsOf::ForceChartOn : UndoTextsOf::ForceChartOff);
        for (QLineSeries* s : SeriesF)
            s->setVisible(on);
    });
}

void TForm1::Chart1Click() {
    guarded("Form1::Chart1Click", [&] { curveChart->zoomReset(); });
}

void TForm1::PopupMenuChartPopup() {
    guarded("Form1::PopupMenuChartPopup", [&] {
        const bool any = archive().RecordCount != 0;
        itmChartCopy->setVisible(any && (CheckBoxS->isChecked() || CheckBoxF->isChecked()));
        itmDataChartCopyS->setVisible(any && CheckBoxS->isChecked());
        itmDataChartCopyF->setVisible(any && CheckBoxF->isChecked());
    });
}
