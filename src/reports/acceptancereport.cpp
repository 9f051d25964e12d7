/*
 * Lays out the acceptance summary as rows of text cells in the bands of a report description. A
 * Builder has the archive judged once, in its constructor, and build() then fills the bands from
 * that stored result in reading order: title, requirements, a block per lot, the list of series
 * without a pass. The spreadsheet rows go into bands of their own but take their figures from the
 * same helper as the paper tables, so both forms show the same numbers. Page orientation and
 * margins have to be set before any row is made, because the row widths come from the printable
 * width.
 */
#include "reports/acceptancereport.h"

#include "i18n/messages.h"
#include "model/reportstats.h"
#include "reports/archivereport.h"

#include <QStringList>

#include <array>
#include <cmath>
#include <optional>
#include <tuple>
#include <vector>

using namespace Report;

namespace {

// The Russian text comes first in the argument list and is also the answer for any language other
// than English.
QString pick(int language, const char16_t* ru, const char16_t* en) {
    return QString::fromUtf16(language == LangEnglish ? en : ru);
}

// The tables' numbers: the table 1 decimals, one more for s, "---" where there is none.
QString figure(std::optional<double> v, int decimals, int language) {
    // A present zero is printed as a number; only an absent value becomes dashes.
    return v ? documentFixed(*v, decimals, language) : QStringLiteral("---");
}

// For text outside the tables: no frame. Callers pass the horizontal alignment only, since
// vertical centring is added here.
CellStyle looseStyle(Qt::Alignment align, bool bold = false, double size = 10) {
    CellStyle s;
    s.pointSize = size;
    s.bold = bold;
    s.frame = false;
    s.align = align | Qt::AlignVCenter;
    return s;
}

// For table cells, in 9 points. The one flag makes a cell both bold and a head, and the frame
// stays as CellStyle sets it by default.
CellStyle cellStyle(bool head = false, Qt::Alignment align = Qt::AlignHCenter) {
    CellStyle s;
    s.pointSize = 9;
    s.bold = head;
    s.head = head;
    s.align = align | Qt::AlignVCenter;
    return s;
}

// Widths in report pixels from weights that share the full width.
template <size_t N> std::array<double, N> shared(const std::array<int, N>& weights, double width) {
    // The weights need not add up to 100: the nine of the lot tables make 102, so a weight of 17
    // on a width of 1000 gives 1000 * 17 / 102 = 166.67, cut to 166. Cutting down keeps the
    // columns from exceeding the width together; they may fall short of it by a few pixels.
    int sum = 0;
    for (int w : weights)
        sum += w;
    std::array<double, N> out{};
    for (size_t k = 0; k < N; ++k)
        out[k] = std::floor(width * weights[k] / sum);
    return out;
}

// Good for one document only, as build() moves the description out at its end. The requirements
// and options are held by reference and must outlive the builder; the archive is needed only
// during construction.
class Builder {
public:
    Builder(const Archive& a, const AcceptanceRequirements& r, const AcceptanceReportOptions& o)
        : r_(r), o_(o), lang_(o.language), result_(evaluateAcceptance(a, r, o.language)) {}

    Description build() {
        d_.title = acceptanceReportTitle(lang_);
        d_.orientation = QPageLayout::Portrait;
        d_.marginsMm = QMarginsF(20, 10, 10, 10);
        d_.decimalPoint = documentDecimalPoint(lang_);
        // Follows the orientation and margins, which determine it, and precedes the first row,
        // which uses it.
        width_ = d_.printableWidthPx();
        title();
        requirements();
        // Gives each table its own number: with three lots their tables are 1, 2 and 3, and the
        // series list is 4.
        int table = 1;
        for (const LotAcceptance& lot : result_.lots)
            lotBlock(lot, table++);
        seriesList(table);
        spreadsheet();
        d_.pageFooter << Row{{Cell{PageField + QStringLiteral(" / ") + TotalPagesField, width_,
                                   looseStyle(Qt::AlignRight, true)}},
                             0,
                             20};
        // The move is needed because d_ is a member: a plain return would copy the whole
        // description.
        return std::move(d_);
    }

private:
    QString evdHead() const { return pick(lang_, u"Evd, МПа", u"Evd, MPa"); }
    QString kuHead() const { return pick(lang_, u"Kу", u"Ku"); }
    QString svHead() const { return pick(lang_, u"S/V, мс", u"S/V, ms"); }
    // A text of the acceptance model (numbers in the user's separator) in the document's.
    QString numbers(const QString& text) const { return documentNumberText(text, lang_); }

    // Appends one cell across the full width, without a table number. `keep` ties the row to
    // whatever is appended after it, which suits a heading that must not be parted from its table.
    void loose(QList<Row>& band, const QString& text, const CellStyle& style, double height,
               bool keep = false) {
        Row row{{Cell{text, width_, style}}, 0, height};
        row.keepWithNext = keep;
        band << row;
    }

    void title() {
        d_.reportTitle << Row{{Cell{d_.title, width_, looseStyle(Qt::AlignHCenter, true, 14)}},
                              0,
                              25}
                       << Row{{Cell{reportCreatedLine(o_.created, lang_), width_,
                                    looseStyle(Qt::AlignHCenter, false, 9)}},
                              0,
                              20};
        if (!o_.projectName.isEmpty())
            loose(d_.reportTitle, pick(lang_, u"Проект: ", u"Project: ") + o_.projectName,
                  looseStyle(Qt::AlignLeft), 22);
    }

    void requirements() {
        const CellStyle plain = looseStyle(Qt::AlignLeft);
        loose(d_.beforeData,
              Msg(MsgId::AcceptanceRequirementsTitle, lang_) + QStringLiteral(": ") +
                  numbers(requirementsText(r_, lang_)),
              plain, 20);
        loose(d_.beforeData, ruleText(r_, lang_), plain, 20);
    }

    // The lot's verdict line, then a table of its statistics: a row for Evd and one for Ku.
    void lotBlock(const LotAcceptance& lot, int table) {
        // In English a lot named A with 12 series gives, after the word for a lot: "A" (series:
        // 12): and then the verdict. The reason follows in brackets only if there is one, so no
        // empty pair appears.
        QString head = Msg(MsgId::AcceptanceLot, lang_) + QStringLiteral(" \"") + lot.name +
                       QStringLiteral("\" (") + pick(lang_, u"серий: ", u"series: ") +
                       QString::number(lot.series.size()) + QStringLiteral("): ") +
                       verdictText(lot.verdict, lang_);
        if (const QString why = lotVerdictReason(lot, r_, lang_); !why.isEmpty())
            head += QStringLiteral(" (") + numbers(why) + u')';
        loose(d_.beforeData, QString(), looseStyle(Qt::AlignLeft), 8);
        loose(d_.beforeData, head, looseStyle(Qt::AlignLeft, true), 22, true);

        // The 9 must be spelled out, as a size cannot be deduced from a braced list. It has to
        // match the number of heads and cells, which are indexed by the same k below.
        const auto w = shared<9>({17, 7, 11, 11, 11, 11, 10, 11, 13}, width_);
        Row heads{{}, 0, 20, table};
        const QStringList texts = statisticsHeads();
        for (size_t k = 0; k < w.size(); ++k)
            heads.cells << Cell{texts[qsizetype(k)], w[k], cellStyle(true)};
        heads.keepWithNext = true;
        d_.beforeData << heads;
        // `last` ends the chain of rows kept together. Heading, column heads and the Evd row each
        // hold on to the next row, while the Ku row lets go, so a page can break between two lots
        // but not inside one.
        const auto row = [&](const QString& label, const LotStatistics& s, int decimals,
                             bool last) {
            const QStringList cells = statisticsCells(label, s, decimals);
            Row r{{}, 0, 20, table};
            for (size_t k = 0; k < w.size(); ++k)
                r.cells << Cell{cells[qsizetype(k)], w[k],
                                cellStyle(false, k == 0 ? Qt::AlignLeft : Qt::AlignHCenter)};
            r.keepWithNext = !last;
            d_.beforeData << r;
        };
        row(evdHead(), lot.evd, 1, false);
        row(kuHead(), lot.ku, 2, true);
    }

    // The order must match statisticsCells(), as heads and figures are paired by position alone.
    // The first head is blank because its column holds the row labels.
    QStringList statisticsHeads() const {
        return {QString(),
                QStringLiteral("n"),
                Msg(MsgId::AcceptanceMean, lang_),
                Msg(MsgId::AcceptanceMin, lang_),
                Msg(MsgId::AcceptanceMax, lang_),
                QStringLiteral("s"),
                QStringLiteral("V, %"),
                QStringLiteral("q10"),
                Msg(MsgId::AcceptanceBelowMin, lang_)};
    }

    // `decimals` follows the quantity, 1 for Evd and 2 for Ku, which gives s two and three. V and
    // the share below the minimum keep one decimal for both.
    QStringList statisticsCells(const QString& label, const LotStatistics& s, int decimals) const {
        return {label,
                QString::number(s.n),
                figure(s.mean, decimals, lang_),
                figure(s.min, decimals, lang_),
                figure(s.max, decimals, lang_),
                figure(s.sd, decimals + 1, lang_),
                figure(s.v, 1, lang_),
                figure(s.q10, decimals, lang_),
                figure(s.below, 1, lang_)};
    }

    // The series that fail or lack a value, in archive order: the data band, its heads
    // repeated on each further page.
    void seriesList(int table) {
        loose(d_.beforeData, QString(), looseStyle(Qt::AlignLeft), 8);
        loose(d_.beforeData,
              pick(lang_, u"Несоответствующие серии и серии без данных",
                   u"Failing series and series without data"),
              looseStyle(Qt::AlignLeft, true), 22, true);
        // The pointers lead into result_, which is constant and lives as long as the builder, so
        // they stay valid while the rows are made.
        std::vector<const SeriesAcceptance*> listed;
        for (const SeriesAcceptance& s : result_.series)
            if (s.verdict != SeriesVerdict::Pass)
                listed.push_back(&s);
        // Returning here leaves the page header and the data band empty, so no column heads are
        // printed over an empty table.
        if (listed.empty()) {
            loose(d_.beforeData,
                  pick(lang_, u"Нет: все серии соответствуют требованиям.",
                       u"None: every series meets the requirements."),
                  looseStyle(Qt::AlignLeft), 20);
            return;
        }
        // The lot column appears only when lots are formed by object. Heads, widths and cells all
        // depend on this flag and must agree: seven columns with it, six without.
        const bool byObject = r_.lots == AcceptanceRequirements::Lots::Object;
        QStringList texts{Msg(MsgId::HeaderSeries, lang_)};
        if (byObject)
            texts << Msg(MsgId::AcceptanceLot, lang_);
        texts << evdHead() << kuHead() << svHead() << Msg(MsgId::AcceptanceVerdict, lang_)
              << pick(lang_, u"Причина", u"Reason");
        QList<double> w;
        if (byObject) {
            const auto s = shared<7>({9, 18, 9, 7, 9, 17, 31}, width_);
            w = QList<double>(s.begin(), s.end());
        } else {
            const auto s = shared<6>({10, 11, 9, 11, 19, 40}, width_);
            w = QList<double>(s.begin(), s.end());
        }
        Row heads{{}, 0, 20, table};
        for (qsizetype k = 0; k < texts.size(); ++k)
            heads.cells << Cell{texts[k], w[k], cellStyle(true)};
        // This copy for the later pages is taken before keepWithNext is set. On the first page the
        // heads come from beforeData instead, tied to the first series row, and
        // pageHeaderFromPage2 keeps them from showing twice there.
        d_.pageHeader << heads;
        d_.pageHeaderFromPage2 = true;
        heads.keepWithNext = true;
        d_.beforeData << heads;
        for (const SeriesAcceptance* s : listed) {
            QStringList cells{QString::number(s->seriesNo)};
            if (byObject)
                cells << result_.lots[size_t(s->lot)].name;
            cells << figure(s->evd, 1, lang_) << figure(s->ku, 2, lang_) << figure(s->sv, 3, lang_)
                  << verdictText(s->verdict, lang_) << numbers(seriesVerdictReason(*s, r_, lang_));
            Row row{{}, 0, 20, table};
            // The last column holds the reason, a running text, and is therefore aligned left; the
            // others are centred.
            for (qsizetype k = 0; k < cells.size(); ++k)
                row.cells << Cell{
                    cells[k], w[k],
                    cellStyle(false, k + 1 == cells.size() ? Qt::AlignLeft : Qt::AlignHCenter)};
            d_.data << row;
        }
    }

    // One row per lot and quantity: the lot, its verdict, the quantity and its figures.
    void spreadsheet() {
        const CellStyle head = cellStyle(true);
        Row heads{{}, 0, 20, 1};
        QStringList texts{Msg(MsgId::AcceptanceLot, lang_), Msg(MsgId::AcceptanceVerdict, lang_),
                          pick(lang_, u"Величина", u"Quantity")};
        // The blank first head is dropped, as the quantity has a named column here. That makes 3 +
        // 8 = 11 heads, matching the 2 + 9 cells of each row below.
        texts << statisticsHeads().mid(1);
        for (const QString& t : texts)
            heads.cells << Cell{t, 0, head};
        d_.csvHeads << heads;
        const CellStyle plain = cellStyle();
        // Lot name and verdict are repeated on both rows of a lot, so two lots give four rows. The
        // tuples point to the statistics instead of copying them.
        for (const LotAcceptance& lot : result_.lots)
            for (const auto& [label, s, decimals] :
                 {std::tuple{evdHead(), &lot.evd, 1}, std::tuple{kuHead(), &lot.ku, 2}}) {
                Row row{{}, 0, 20, 1};
                QStringList cells{lot.name, verdictText(lot.verdict, lang_)};
                cells << statisticsCells(label, *s, decimals);
                for (const QString& t : cells)
                    row.cells << Cell{t, 0, plain};
                d_.csvData << row;
            }
    }

    const AcceptanceRequirements& r_;
    const AcceptanceReportOptions& o_;
    const int lang_;
    const AcceptanceResult result_;
    Description d_;
    // Zero until build() has set up the page; the methods that lay out paper rows rely on it.
    double width_ = 0;
};

} // namespace

QString acceptanceReportTitle(int language) {
    return pick(language, u"Сводка приёмки", u"Acceptance summary");
}

// The temporary Builder lasts until the return statement is complete, so its references to both
// arguments hold for the whole build.
Description acceptanceReport(const Archive& a, const AcceptanceRequirements& requirements,
                             const AcceptanceReportOptions& options) {
    return Builder(a, requirements, options).build();
}
