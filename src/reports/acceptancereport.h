#pragma once
// The acceptance summary: the project's requirements, per lot its statistics of Evd and Ku and
// its verdict with the reason, then the series that fail or lack a value the requirements
// need, with their values and what they broke or lack. A portrait document of the report
// engine, with every number in the document's decimal separator; its spreadsheet form is the
// lots' statistics, one row per lot and quantity.

#include "model/acceptance.h"
#include "model/archive.h"
#include "reports/reportmodel.h"

#include <QDateTime>
#include <QString>

struct AcceptanceReportOptions {
    int language = 0;
    // The project's name as the exports propose it (reportBaseName); empty: no project line.
    QString projectName;
    QDateTime created;
};

// "Сводка приёмки" / "Acceptance summary".
QString acceptanceReportTitle(int language);

// The summary of `a` judged by `requirements` (evaluateAcceptance in the document's language).
Report::Description acceptanceReport(const Archive& a, const AcceptanceRequirements& requirements,
                                     const AcceptanceReportOptions& options);
