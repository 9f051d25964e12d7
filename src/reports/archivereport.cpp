/*
 * Builds the archive report by walking the chosen block of series once and writing each twice: as
 * a paper row of twelve columns and as a spreadsheet row of thirteen. Both take their texts from
 * the results table's own functions, and numbers are then changed to the document's decimal
 * separator. When requirements are set, a verdict column is added to heads and rows of both forms,
 * and the other paper columns are narrowed to make room for it. The smaller functions supply
 * column widths, the creation line and file names, some of them for other reports too.
 */
#include "reports/archivereport.h"

#include "i18n/messages.h"
#include "model/acceptance.h"
#include "model/reportstats.h"
#include "model/resulttables.h"

#include <QFileInfo>
#include <QTimeZone>

using namespace Report;

namespace {

// The proportions of the results table's columns (its width weights).
constexpr std::array<int, 13> DefaultTableWidths = {50, 70,  80,  60,  60,  80, 80,
                                                    90, 120, 120, 110, 110, 60};

QString pick(int language, const char16_t* ru, const char16_t* en) {
    return QString::fromUtf16(language == LangEnglish ? en : ru);
}

} // namespace

// With the default proportions the twelve weights add up to 980, so a page of 1080 pixels leaves
// 980 to share and each column keeps its weight as its width. Other pages scale them, cutting
// fractions, so the sum never exceeds the usable width.
std::array<int, 12> archiveReportColumnWidths(const std::array<int, 13>& tableWidths,
                                              double pageWidthPx) {
    std::array<int, 12> source{};
    // Columns 0 to 10 map straight across and the twelfth takes the table's last. The width at
    // index 11 is dropped, as both coordinates print in column 10. The minimum of 20 also keeps
    // the sum used as divisor above zero.
    for (int k = 0; k < 12; ++k)
        source[size_t(k)] = std::max(20, tableWidths[size_t(k < 11 ? k : 12)]);
    long long sum = 0;
    for (int w : source)
        sum += w;
    const long long usable = (long long)(pageWidthPx)-100;
    std::array<int, 12> widths{};
    for (int k = 0; k < 12; ++k)
        widths[size_t(k)] = int(usable * source[size_t(k)] / sum);
    return widths;
}

// A variable that is unset or not a whole number falls back to the local clock. The seconds are
// taken as UTC, so the printed time does not depend on the machine's time zone.
QDateTime reportCreationTime() {
    bool ok = false;
    const qint64 epoch = qEnvironmentVariable("SOURCE_DATE_EPOCH").toLongLong(&ok);
    if (ok)
        return QDateTime::fromSecsSinceEpoch(epoch, QTimeZone::utc());
    return QDateTime::currentDateTime();
}

QString reportCreatedLine(const QDateTime& t, int language) {
    const QDate d = t.date();
    const QTime time = t.time();
    const QString minutes = QStringLiteral("%1").arg(time.minute(), 2, 10, QChar(u'0'));
    const QString month = QStringLiteral("%1").arg(d.month(), 2, 10, QChar(u'0'));
    // Each single arg() call fills the lowest marker still open, so the order of the calls decides
    // what lands where. Minutes are padded and hours are not; in Russian the day is not padded
    // either: 5.03.2024, 9:07.
    const QString stamp =
        language == LangEnglish
            ? QStringLiteral(" %1.%2.%3, %4:%5)")
                  .arg(QStringLiteral("%1").arg(d.year(), 4, 10, QChar(u'0')), month,
                       QStringLiteral("%1").arg(d.day(), 2, 10, QChar(u'0')))
                  .arg(time.hour())
                  .arg(minutes)
            : QStringLiteral(" %1.%2.%3, %4:%5)")
                  .arg(d.day())
                  .arg(month)
                  .arg(d.year(), 4, 10, QChar(u'0'))
                  .arg(time.hour())
                  .arg(minutes);
    return u'(' + pick(language, u"отчет создан", u"report created on") + stamp;
}

// Cuts six characters, the length of ".vrk12": "road.vrk12" gives "road". The lower bound of 0
// matters for shorter names, because left() returns the whole string when given a negative length.
QString reportBaseName(const QString& projectFileName) {
    if (projectFileName.isEmpty())
        return {};
    const QString name = QFileInfo(projectFileName).fileName();
    return name.left(std::max<qsizetype>(0, name.size() - 6));
}

QString archiveReportStatus(const QString& baseName, int language) {
    return pick(language, u"Сформирован отчет по проекту \"", u"The report on the project \"") +
           baseName + u'"';
}

Description archiveReport(const Archive& a, const ArchiveReportOptions& options) {
    const int lang = options.language;
    Description d;
    d.title = pick(lang, u"Измеренные значения модуля упругости",
                   u"Measured values of the elastic modulus");
    // Orientation and margins come before the widths below, which are computed from them.
    d.orientation = QPageLayout::Landscape;
    d.marginsMm = QMarginsF(20, 10, 5, 10);
    d.decimalPoint = documentDecimalPoint(lang);

    const bool judged = options.requirements.any();
    const auto widths =
        archiveReportColumnWidths(options.tableColumnWidths.value_or(DefaultTableWidths),
                                  d.pageWidthPx() - (judged ? ArchiveReportVerdictWidth : 0));
    // The sum of the columns as rounded, which can be less than the printable width. The footer
    // uses it to line up with the table, while the title lines span the full width.
    double tableWidth = judged ? ArchiveReportVerdictWidth : 0;
    for (int w : widths)
        tableWidth += w;
    const double fullWidth = d.printableWidthPx();

    CellStyle titleStyle;
    titleStyle.pointSize = 14;
    titleStyle.bold = true;
    titleStyle.frame = false;
    titleStyle.align = Qt::AlignHCenter | Qt::AlignTop;
    CellStyle createdStyle = titleStyle;
    createdStyle.pointSize = 9;
    createdStyle.bold = false;
    d.reportTitle << Row{{Cell{d.title, fullWidth, titleStyle}}, 0, 25}
                  << Row{{Cell{reportCreatedLine(options.created, lang), fullWidth, createdStyle}},
                         0,
                         20};

    const auto heads = table1Headers(lang);
    CellStyle headStyle;
    headStyle.pointSize = 9;
    headStyle.bold = true;
    headStyle.head = true;
    // The spreadsheet has a column for each of the table's 13, the paper one for both
    // coordinates.
    Row headRow{{}, 0, 20, 1}, csvHeadRow{{}, 0, 20, 1};
    // Columns 3 to 7 have a second head line, joined to the first with a comma.
    for (int k = 0; k < Table1Columns; ++k) {
        const QString text = k >= 3 && k <= 7
                                 ? heads[0][size_t(k)] + QStringLiteral(", ") + heads[1][size_t(k)]
                                 : heads[0][size_t(k)];
        csvHeadRow.cells << Cell{text, 0, headStyle};
    }
    // Reuses the spreadsheet heads, so it must run after they are filled. Position 11 skips to
    // head 12, just as the widths do.
    for (int k = 0; k < 12; ++k) {
        const QString text =
            k == 10 ? Msg(MsgId::HeaderCoordinates, lang) : csvHeadRow.cells[k < 11 ? k : 12].text;
        headRow.cells << Cell{text, double(widths[size_t(k)]), headStyle};
    }
    if (judged) {
        const QString verdict = Msg(MsgId::AcceptanceVerdict, lang);
        headRow.cells << Cell{verdict, double(ArchiveReportVerdictWidth), headStyle};
        csvHeadRow.cells << Cell{verdict, 0, headStyle};
    }
    d.pageHeader << headRow;
    d.csvHeads << csvHeadRow;

    // Without records there are no series to print, whatever the archive's series count says.
    const int seriesCount = int(a.RecordCount == 0 ? 0 : a.SeriesCount);
    // The block is cut to what exists: with 10 series, a start at 8 and a count of 5, two rows are
    // printed. A start past the end gives heads without rows.
    const int first = std::clamp(options.firstSeries, 0, seriesCount);
    const int count = options.seriesCount < 0 ? seriesCount - first
                                              : std::min(options.seriesCount, seriesCount - first);
    CellStyle dataStyle;
    // The whole archive is judged even when only a block is printed, so a lot is not judged on
    // part of its series and s indexes the results directly.
    const AcceptanceResult acceptance =
        judged ? evaluateAcceptance(a, options.requirements, lang) : AcceptanceResult{};
    for (int s = first; s < first + count; ++s) {
        Table1Row t = table1Row(a, s, lang);
        // The numbers and the coordinates' seconds carry the document's decimal separator.
        for (int k : {3, 4, 5, 6, 7, 10, 11})
            t[size_t(k)] = documentNumberText(t[size_t(k)], lang);
        Row row{{}, 0, 40, 1}, csvRow{{}, 0, 40, 1};
        // The paper row puts the two coordinates on two lines of one cell; the spreadsheet row
        // below keeps them apart and trims the padding of the texts.
        for (int k = 0; k < 12; ++k) {
            QString text;
            if (k < 10)
                text = t[size_t(k)];
            else if (k == 10)
                text = t[10] + u'\n' + t[11];
            else
                text = t[12];
            row.cells << Cell{text, double(widths[size_t(k)]), dataStyle};
        }
        for (const QString& text : t)
            csvRow.cells << Cell{text.trimmed(), 0, dataStyle};
        // A damaged archive can count more series than its index holds: those have none.
        if (judged) {
            const QString verdict = size_t(s) < acceptance.series.size()
                                        ? verdictText(acceptance.series[size_t(s)].verdict, lang)
                                        : QStringLiteral("---");
            row.cells << Cell{verdict, double(ArchiveReportVerdictWidth), dataStyle};
            csvRow.cells << Cell{verdict, 0, dataStyle};
        }
        d.data << row;
        d.csvData << csvRow;
    }

    CellStyle footerStyle;
    footerStyle.bold = true;
    footerStyle.frame = false;
    d.pageFooter << Row{
        {Cell{PageField + QStringLiteral(" / ") + TotalPagesField, tableWidth, footerStyle}},
        0,
        20};
    return d;
}
