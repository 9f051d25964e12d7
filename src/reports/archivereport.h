#pragma once
// The archive report: the results table as a landscape table report, built afresh from the
// table's texts each time, so it shows exactly the columns, formats and language of the table.
// With acceptance requirements set, a last column gives each series' verdict.

#include "model/acceptance.h"
#include "model/archive.h"
#include "reports/reportmodel.h"

#include <QDateTime>

#include <array>
#include <optional>

struct ArchiveReportOptions {
    int language = 0;
    // The block of series positions printed: first, and how many (all from first when
    // negative).
    int firstSeries = 0;
    int seriesCount = -1;
    // Widths of the results table's 13 columns in pixels, as the window shows them. Unset:
    // the table's proportions.
    std::optional<std::array<int, 13>> tableColumnWidths;
    QDateTime created;
    // The project's requirements: with any limit set, the report (and its spreadsheet) ends in
    // a column "Verdict" with each series' verdict in the report's language.
    AcceptanceRequirements requirements;
};

// The width in report pixels of the verdict column; the other columns share what is left.
inline constexpr int ArchiveReportVerdictWidth = 95;

Report::Description archiveReport(const Archive& a, const ArchiveReportOptions& options);

// The report's widths of its twelve columns from the table's 13 (latitude and longitude share
// one column): each raised to at least 20, then shared out over the page width less 100, in
// whole pixels.
std::array<int, 12> archiveReportColumnWidths(const std::array<int, 13>& tableWidths,
                                              double pageWidthPx);

// The creation time printed in reports: SOURCE_DATE_EPOCH when it is set (so builds and tests
// can reproduce a report byte for byte), else the clock.
QDateTime reportCreationTime();

// "(report created on 2024.03.05, 9:07)" in the language's date format.
QString reportCreatedLine(const QDateTime& t, int language);

// The project file's name without folder and without its extension ".vrk12"; empty without a
// project file. Exported files are proposed under this name.
QString reportBaseName(const QString& projectFileName);

// The status text after the report was formed.
QString archiveReportStatus(const QString& baseName, int language);
