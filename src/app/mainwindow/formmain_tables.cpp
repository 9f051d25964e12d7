// The result tables: filling, selection, leaving drops out, deleting series.

#include "app/mainwindow/formmain.h"

#include "app/common/dialogs.h"
#include "app/mainwindow/resultgrids.h"
#include "app/mainwindow/undotexts.h"
#include "i18n/messages.h"
#include "model/model.h"
#include "model/resulttables.h"
#include "model/series.h"

#include <QAction>
#include <QBarSeries>
#include <QDateTime>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QStackedBarSeries>

namespace {
// The cast is unchecked: it holds only for a grid whose model is directly a Table1Model. A proxy
// model put in between, or another grid passed here, would make every use of the result undefined.
Table1Model* table1Model(TStringGrid1* grid) {
    return static_cast<Table1Model*>(grid->model());
}
} // namespace

// Puts the headings, labels and axis titles into the current language. The series rows are not
// rebuilt here; their text gets its language in DataTable1Fill.
void TForm1::TableHeadersFill() {
    guarded("Form1::TableHeadersFill", [&] {
        table1Model(StringGrid1)->setHeaders(table1Headers(LanguageFlag));
        StringGrid2->setLabels(table2Labels(LanguageFlag));
        setAxisTitles();
        FormResize();
    });
}

// Empties what is displayed and leaves the archive alone, so DataTable1Fill can use it as its
// first step. The grid's signals are blocked while its model is cleared, so that no handler
// connected to them runs on a half-cleared window.
void TForm1::DataClear() {
    guarded("Form1::DataClear", [&] {
        {
            const QSignalBlocker block(StringGrid1);
            table1Model(StringGrid1)->clear();
        }
        // Column 0 holds the labels, so one column fewer is blanked: a grid of 11 columns gets 10
        // empty ones and keeps its width in columns.
        StringGrid2->setDropColumns(
            std::vector<std::array<QString, Table2Rows>>(size_t(StringGrid2->columnCount() - 1)));
        TableHeadersFill();
        // Marks the changes to the memo as the program's own and not the user's typing. It has to
        // be taken back to false afterwards, as below.
        CommentEngine.MemoFilling = true;
        MemoComment->clear();
        PanelResultDT->clear();
        HistogramSeries->clear();
        ChartClear();
        CommentEngine.MemoFilling = false;
    });
}

// Rebuilds table 1 from the archive. An empty archive returns before anything is cleared, so a
// caller that may have removed the last series must call DataClear itself.
void TForm1::DataTable1Fill(bool showLastSeries) {
    guarded("Form1::DataTable1Fill", [&] {
        const Archive& a = archive();
        if (a.SeriesCount == 0)
            return;
        DataClear();
        std::vector<Table1Row> rows;
        rows.reserve(a.SeriesCount);
        const int language = LanguageFlag;
        for (uint32_t k = 0; k < a.SeriesCount; ++k) {
            // A row that cannot be built stays empty; the others still show.
            try {
                rows.push_back(table1Row(a, int(k), language));
            } catch (...) {
                // The placeholder also keeps row k standing for series k; the click handlers find
                // the series from the row number alone.
                rows.emplace_back();
            }
        }
        table1Model(StringGrid1)->setRows(std::move(rows));
        updateVerdictMarks();
        if (!showLastSeries)
            return;
        {
            const QSignalBlocker block(StringGrid1);
            // Two header rows come first, so series n - 1 stands in grid row n + 1: with 5 series,
            // row 6. The signals are blocked because StringGrid1Click is called explicitly below.
            StringGrid1->setCurrentGridRow(int(a.SeriesCount) + 1);
        }
        StringGrid1Click();
    });
}

// Shows one series, counted from zero, in table 2, the histogram and the chart. An index out of
// range leaves all of them as they were. Drops are counted from 1, since column 0 of the grid
// holds the labels.
void TForm1::DataTable2Fill(int series) {
    guarded("Form1::DataTable2Fill", [&] {
        const Archive& a = archive();
        if (series < 0 || uint32_t(series) >= a.SeriesCount)
            return;
        const int drops = table2DropCount(a, series);
        std::vector<std::array<QString, Table2Rows>> columns;
        columns.reserve(size_t(drops));
        for (int j = 1; j <= drops; ++j)
            columns.push_back(table2Column(a, series, j));
        StringGrid2->setDropColumns(columns);
        HistogramShow();
        GraphicShow(0);
        FormResize();
    });
}

void TForm1::DrawImpactTime(const GaugeRecord& record) {
    const GaugeDT dt = record.DateTime;
    // The record stores the year as an offset from 2000: 24, 3, 5 with 9, 7, 2 shows "05.03.2024,
    // 9:07:02". A date or time that cannot exist, such as month 0, clears the panel instead.
    const QDate date(2000 + dt.Year, dt.Month, dt.Day);
    const QTime time(dt.Hour, dt.Minute, dt.Second);
    if (!date.isValid() || !time.isValid()) {
        PanelResultDT->clear();
        return;
    }
    PanelResultDT->setText(QDateTime(date, time).toString(QStringLiteral("dd.MM.yyyy, h:mm:ss")));
}

void TForm1::StringGrid1Click() {
    guarded("Form1::StringGrid1Click", [&] {
        const Archive& a = archive();
        if (a.RecordCount == 0)
            return;
        // Must come before CurrentSeries changes: a comment still waiting for its timer belongs to
        // the series being left.
        if (TimerWriteComment.isActive())
            TimerWriteCommentTimer();
        CommentEngine.CurrentSeries = StringGrid1->currentGridRow() - 2;
        const SeriesRange range = seriesRange(a, CommentEngine.CurrentSeries);
        if (range.length() > 0)
            DrawImpactTime(a.Records[range.first]);
        DataTable2Fill(CommentEngine.CurrentSeries);
        StringGrid2->clearSelectionRect();
        QString comment = GetComment(CommentEngine.CurrentSeries);
        // The editor separates lines with a single line feed, so the pairs are reduced before the
        // text is set.
        comment.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        CommentEngine.MemoFilling = true;
        MemoComment->setPlainText(comment);
        CommentEngine.MemoFilling = false;
    });
}

void TForm1::StringGrid2Click(int row, int column) {
    guarded("Form1::StringGrid2Click", [&] {
        const Archive& a = archive();
        if (a.RecordCount == 0)
            return;
        const int series = StringGrid1->currentGridRow() - 2;
        const SeriesRange range = seriesRange(a, series);
        if (range.length() <= 0)
            return;
        // Two values come from the column: c is the drop number for the chart, k the index of its
        // record in the archive. Column 3 of a series whose records start at 20 gives c = 3 and k
        // = 22. A number above the drops in the series turns c into 0, the value DataTable2Fill
        // also passes to the chart.
        int c = std::min(column & 0xFF, MaxDropsInSeries);
        int k = range.first;
        const int n = seriesDropCount(a, series);
        if (column > 1 && column <= n)
            k += column - 1;
        if (c > a.Records[k].DropsInSeries)
            c = 0;
        DrawImpactTime(a.Records[k]);
        GraphicShow(c);
        // Excluded is read and the undo step recorded before the toggle: a value of 0 still means
        // that this click will exclude the drop, and the snapshot must hold the state before the
        // change.
        if (row == 7 && k >= range.first && k < range.end) {
            // One undo step per click, so Ctrl+Z takes back this drop and not the open before.
            recordUndo(a.Records[k].Excluded == 0 ? UndoTextsOf::DropExcluded
                                                  : UndoTextsOf::DropIncluded);
            if (document_->toggleExclusion(series, k))
                CurSeriesRecalc();
        }
    });
}

// Calculates nothing itself: it copies the means from the first record of the current series into
// cells 3 to 7 of its row, then refills table 2. Rewriting only these cells avoids a full
// DataTable1Fill, which would clear the window first.
void TForm1::CurSeriesRecalc() {
    guarded("Form1::CurSeriesRecalc", [&] {
        const Archive& a = archive();
        const int k = StringGrid1->currentGridRow() - 2;
        if (k < 0 || uint32_t(k) >= a.SeriesCount)
            return;
        const GaugeRecord& r = a.Records[seriesRange(a, k).first];
        Table1Model* model = table1Model(StringGrid1);
        model->setCell(k, 3, Model::PreparePrintEvd(r.MeanEvd));
        model->setCell(k, 4, Model::PreparePrintKu(r.MeanKu));
        // Signed here, unlike a full fill of the table.
        model->setCell(k, 5, Model::PreparePrintSV(r.MeanSV));
        model->setCell(k, 6, Model::PreparePrintF(r.MeanF));
        model->setCell(k, 7, Model::PreparePrintS(r.MeanS));
        DataTable2Fill(k);
    });
}

void TForm1::ADeleteResultsExecute() {
    guarded("Form1::ADeleteResultsExecute", [&] {
        const Archive& a = archive();
        if (a.RecordCount == 0)
            return;
        if (TimerWriteComment.isActive())
            TimerWriteCommentTimer();
        const auto [topRow, bottomRow] = StringGrid1->selectedGridRows();
        const int top = topRow - 2, bottom = bottomRow - 2;
        // A selection that reaches into the header rows gives a negative top, and nothing is
        // deleted.
        if (top < 0 || bottom < top || uint32_t(bottom) >= a.SeriesCount)
            return;
        Table1Model* model = table1Model(StringGrid1);
        const QString detail =
            top == bottom ? QStringLiteral(" (") + model->gridText(topRow, 0) + u')'
                          : QStringLiteral(" (") + model->gridText(topRow, 0) +
                                QStringLiteral("...") + model->gridText(bottomRow, 0) + u')';
        if (Dialogs::message(QMessageBox::Question, Msg(MsgId::DeleteSeriesQuestion) + detail,
                             {Dialogs::Answer::Yes, Dialogs::Answer::No},
                             Dialogs::Answer::No) != Dialogs::Answer::Yes)
            return;
        // Read before the deletion, because afterwards the same indexes would name other series or
        // none.
        QString numbers = QString::number(GetCurSeriesNum(a, top));
        if (top != bottom)
            numbers += QStringLiteral("...") + QString::number(GetCurSeriesNum(a, bottom));
        recordUndo(UndoTextsOf::SeriesDeleted);
        PrintStatusBarGeneral(Msg(MsgId::ActionDeleteResults) + QStringLiteral(": ") + numbers);

        document_->deleteSeries(top, bottom);
        // The count is read again here, after the deletion. DataTable1Fill does nothing for an
        // empty archive, so the last rows have to be cleared separately.
        if (a.SeriesCount == 0) {
            DataClear();
        } else {
            DataTable1Fill();
            // Stays on the grid row where the deleted block ended, or on the last row if the table
            // is now shorter: deleting indexes 8 and 9 of 10 series gives min(11, 9) = 9.
            StringGrid1->setCurrentGridRow(std::min(bottom + 2, int(a.SeriesCount) + 1));
        }
    });
}

void TForm1::PopupMenuStringGrid1Popup() {
    guarded("Form1::PopupMenuStringGrid1Popup", [&] {
        const bool any = archive().RecordCount != 0;
        // Written both ways, so that items hidden for an empty archive come back once there are
        // records.
        for (QAction* item : PopupMenuStringGrid1->actions())
            item->setVisible(any);
    });
}

void TForm1::PopupMenuStringGrid2Popup() {
    guarded("Form1::PopupMenuStringGrid2Popup", [&] {
        const bool any = archive().RecordCount != 0;
        for (QAction* item : PopupMenuStringGrid2->actions())
            item->setVisible(any);
    });
}
