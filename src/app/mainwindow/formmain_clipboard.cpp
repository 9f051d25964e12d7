// Copying tables, the curve chart and its data to the clipboard.

#include "app/mainwindow/formmain.h"

#include "app/common/dialogs.h"
#include "app/common/tools.h"
#include "app/mainwindow/charts.h"
#include "app/mainwindow/resultgrids.h"
#include "i18n/messages.h"
#include "model/resulttables.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLineSeries>
#include <QTableWidget>

namespace {

// Wraps the first table's model as a cell reader that Tools::CopyToClipboard takes together with a
// range of rows. The cast is unchecked, so the grid must carry a Table1Model, and the reader keeps
// a bare pointer to that model: use it while the model lives.
Tools::GridCell table1Cells(TStringGrid1* grid) {
    auto* model = static_cast<Table1Model*>(grid->model());
    return [model](int r, int c) { return model->gridText(r, c); };
}

} // namespace

void TForm1::ACopyTable1Execute() {
    guarded("Form1::ACopyTable1Execute", [&] {
        if (archive().RecordCount == 0)
            return;
        auto* model = static_cast<Table1Model*>(StringGrid1->model());
        // Grid rows count from 0, so the last one is the count less one: a grid of 12 rows is
        // copied from row 0 to row 11.
        Tools::CopyToClipboard(table1Cells(StringGrid1), 0, model->gridRowCount() - 1,
                               Table1Columns - 1, 0);
        PrintStatusBarGeneral(Msg(MsgId::Table1Copied));
    });
}

void TForm1::ACopyBlockTable1Execute() {
    guarded("Form1::ACopyBlockTable1Execute", [&] {
        if (archive().RecordCount == 0)
            return;
        // Only the top and bottom rows of the selection are used; the columns always run to
        // Table1Columns - 1.
        const auto [top, bottom] = StringGrid1->selectedGridRows();
        Tools::CopyToClipboard(table1Cells(StringGrid1), top, bottom, Table1Columns - 1, 0);
        PrintStatusBarGeneral(Msg(MsgId::SelectionCopied));
    });
}

void TForm1::ACopyTable2Execute() {
    guarded("Form1::ACopyTable2Execute", [&] {
        Tools::CopyToClipboard(
            [this](int r, int c) {
                // A cell that was never given an item yields null here and is copied as empty
                // text.
                const QTableWidgetItem* item = StringGrid2->item(r, c);
                return item ? item->text() : QString();
            },
            0, StringGrid2->rowCount() - 1, StringGrid2->columnCount() - 1, 0);
        PrintStatusBarGeneral(Msg(MsgId::Table2Copied));
    });
}

// Ctrl+C goes through the Edit menu's commands, not around them, so a key press copies exactly
// what the menu copies and stays silent whenever the command is disabled.
void TForm1::connectTableCopyKeys() {
    connect(StringGrid1, &TStringGrid1::copyRequested, this, [this] {
        // A selection of rows 5 to 5 triggers the whole-table command, rows 5 to 7 the block
        // command.
        guarded("Form1::FormKeyDown", [&] {
            // One row selected is where a click leaves the table: the user means all of it.
            const auto [top, bottom] = StringGrid1->selectedGridRows();
            (top == bottom ? ACopyTable1 : ACopyBlockTable1)->trigger();
        });
    });
    connect(StringGrid2, &TStringGrid2::copyRequested, this,
            [this] { guarded("Form1::FormKeyDown", [&] { ACopyTable2->trigger(); }); });
}

void TForm1::ACopyGraphExecute() {
    guarded("Form1::ACopyGraphExecute", [&] {
        // The picture is the view as it stands, with its zoom and without the curves switched off.
        QGuiApplication::clipboard()->setPixmap(Chart1->grab());
        PrintStatusBarGeneral(Msg(MsgId::ChartCopied));
    });
}

// Shared by the S and F commands, each of which calls it inside its own guard.
void TForm1::copyGraphData(bool force) {
    QLineSeries* const* series = force ? SeriesF : SeriesS;
    const QCheckBox* box = force ? CheckBoxF : CheckBoxS;
    // Switching a box off hides the curves but leaves their points in the series, so the point
    // count alone would let hidden data through.
    if (series[0]->count() == 0 || !box->isChecked())
        return;
    QList<QList<QPointF>> curves;
    // Slots without a drop go in as empty lists, which keeps list k matched to drop k + 1.
    for (int k = 0; k < MaxDropsInSeries; ++k)
        curves.append(series[k]->points());
    const QStringList lines =
        curveDataText(curves, force ? CurveKind::Force : CurveKind::Displacement, LanguageFlag);
    // join puts breaks only between lines; the extra one ends the last line too, so two lines
    // carry two breaks.
    QGuiApplication::clipboard()->setText(lines.join(QStringLiteral("\r\n")) +
                                          QStringLiteral("\r\n"));
    PrintStatusBarGeneral(Msg(MsgId::ChartDataCopied));
}

void TForm1::ACopyGraphDataSExecute() {
    guarded("Form1::ACopyGraphDataSExecute", [&] { copyGraphData(false); });
}

void TForm1::ACopyGraphDataFExecute() {
    guarded("Form1::ACopyGraphDataFExecute", [&] { copyGraphData(true); });
}
