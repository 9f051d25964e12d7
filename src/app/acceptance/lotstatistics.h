#pragma once
// The lot statistics window: the project's requirements and rule above a table with one row
// per lot (its verdict with the reason as a hint, then n, mean, min, max, s, V, q10 and the
// share below the minimum, for Evd and for Ku). It follows the open project at once: a
// new, closed or restored project, a drop left out, deleted series, changed requirements,
// and the program's language. Ctrl+C or its Copy button put the table on the clipboard as
// text. One window at a time; it frees itself on closing, Escape closes it.

#include "app/acceptance/verdictmark.h"
#include "model/acceptance.h"

#include <QStringList>
#include <QWidget>

class QLabel;
class QPushButton;
class QTableWidget;
class WindowContext;

// The table's texts in `language`: numbers with the user's decimal separator (Evd and its s
// and q10 to 0.1, Ku to 0.01 and its s to 0.001, V and the share below to 0.1 %), "---" where
// there is nothing. The verdict column shows "---" while no limit is set.
struct LotStatisticsTable {
    QStringList header;
    QList<QStringList> rows;
    QStringList hints;        // per row: why the lot has its verdict
    QList<VerdictMark> marks; // per row: the verdict's mark (none while no limit is set)
};
LotStatisticsTable lotStatisticsTable(const AcceptanceResult& result, int language);
// The header line and the rows, fields separated by a tab, every line ending with CR LF.
QString lotStatisticsText(const LotStatisticsTable& table);

class TfrmLotStatistics : public QWidget {
    Q_OBJECT

public:
    explicit TfrmLotStatistics(WindowContext& context);
    ~TfrmLotStatistics() override;

    // The open window; null while it is closed.
    static TfrmLotStatistics* instance();

    // Judges the project again and shows it.
    void refresh();
    // The table as text on the clipboard, with a status text.
    void copyAsText();
    const LotStatisticsTable& table() const { return table_; }
    // The column of the lots' verdicts, after their names.
    static constexpr int VerdictColumn = 1;

    QLabel* labelRequirements = nullptr;
    QTableWidget* gridLots = nullptr;
    QPushButton* btnCopy = nullptr;
    QPushButton* btnClose = nullptr;

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setCaptions();

    WindowContext& context_;
    LotStatisticsTable table_;
    bool sized_ = false;
};
