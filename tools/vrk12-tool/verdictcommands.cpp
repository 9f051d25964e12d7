// The acceptance of a project's series and lots against its requirements, as a table or JSON.

#include "i18n/messages.h"
#include "model/acceptance.h"
#include "model/model.h"
#include "model/projectfile.h"
#include "model/resulttables.h"
#include "ownoptions.h"
#include "requirementoptions.h"
#include "toolmessages.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

#include <cmath>
#include <memory>
#include <optional>

namespace {

// A missing value becomes JSON null, so its key stays in the object and a reader can tell "no
// value" from a real 0.
QJsonValue json(std::optional<double> v) {
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

// `n` goes out as a plain number, while the other figures are optional and pass through json(), so
// a lot without enough data shows null for them under the same set of keys.
QJsonObject statisticsJson(const LotStatistics& s) {
    return QJsonObject{
        {QStringLiteral("n"), s.n},           {QStringLiteral("mean"), json(s.mean)},
        {QStringLiteral("min"), json(s.min)}, {QStringLiteral("max"), json(s.max)},
        {QStringLiteral("sd"), json(s.sd)},   {QStringLiteral("v"), json(s.v)},
        {QStringLiteral("q10"), json(s.q10)}, {QStringLiteral("below"), json(s.below)}};
}

// `failed` is a set of bits, one per limit, tested one by one because a series can miss several
// limits at once. CheckEvdMin | CheckSVMax gives ["EvdMin", "SVMax"], and 0 gives an empty array,
// not null.
QJsonArray failedJson(unsigned failed) {
    QJsonArray list;
    if (failed & CheckEvdMin)
        list.append(QStringLiteral("EvdMin"));
    if (failed & CheckKuMin)
        list.append(QStringLiteral("KuMin"));
    if (failed & CheckSVMax)
        list.append(QStringLiteral("SVMax"));
    return list;
}

// Nests each lot's series inside the lot and puts the requirements in force beside them, so the
// output shows what the verdicts were measured against. No language is passed in: keys and verdict
// words stay the same whatever language the tables use. QJsonObject keeps its keys sorted, so the
// order of the entries here does not set the order in the output; "lots" is printed before
// "requirements".
QByteArray resultJson(const AcceptanceResult& result) {
    const AcceptanceRequirements& r = result.requirements;
    const QJsonObject requirements{
        {QStringLiteral("evdMin"), json(r.evdMin)},
        {QStringLiteral("kuMin"), json(r.kuMin)},
        {QStringLiteral("svMax"), json(r.svMax)},
        {QStringLiteral("vMax"), json(r.vMax)},
        {QStringLiteral("rule"), r.rule == AcceptanceRequirements::Rule::Quantile
                                     ? QStringLiteral("quantile")
                                     : QStringLiteral("each")},
        {QStringLiteral("lots"), r.lots == AcceptanceRequirements::Lots::Object
                                     ? QStringLiteral("object")
                                     : QStringLiteral("project")}};
    QJsonArray lots;
    for (const LotAcceptance& lot : result.lots) {
        QJsonArray series;
        // A lot holds positions in result.series, not the series themselves, so that list must
        // keep its order for as long as the lots are in use.
        for (int i : lot.series) {
            const SeriesAcceptance& s = result.series[size_t(i)];
            series.append(
                QJsonObject{{QStringLiteral("index"), s.index},
                            {QStringLiteral("no"), s.seriesNo},
                            {QStringLiteral("evd"), json(s.evd)},
                            {QStringLiteral("ku"), json(s.ku)},
                            {QStringLiteral("sv"), json(s.sv)},
                            {QStringLiteral("verdict"), QLatin1String(verdictWord(s.verdict))},
                            {QStringLiteral("failed"), failedJson(s.failed)}});
        }
        lots.append(
            QJsonObject{{QStringLiteral("name"), lot.name},
                        {QStringLiteral("verdict"), QLatin1String(verdictWord(lot.verdict))},
                        {QStringLiteral("evd"), statisticsJson(lot.evd)},
                        {QStringLiteral("ku"), statisticsJson(lot.ku)},
                        {QStringLiteral("series"), series}});
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("requirements"), requirements},
                                     {QStringLiteral("lots"), lots}})
        .toJson(QJsonDocument::Indented);
}

// A missing value shows as "---" instead of an empty cell, which would be hard to see between
// tabs.
QString cell(std::optional<double> v, int decimals) {
    return v ? Model::formatFixed(*v, decimals) : QStringLiteral("---");
}

// The order of the cells must match the statistics heading in resultText. The deviation gets one
// decimal more than the values it describes: with `decimals` 1 for Evd the mean has 1 and s has 2,
// with 2 for Ku they have 2 and 3. V and the last column keep one decimal for either quantity.
QString statisticsRow(const QString& label, const LotStatistics& s, int decimals) {
    return QStringList{label,
                       QString::number(s.n),
                       cell(s.mean, decimals),
                       cell(s.min, decimals),
                       cell(s.max, decimals),
                       cell(s.sd, decimals + 1),
                       cell(s.v, 1),
                       cell(s.q10, decimals),
                       cell(s.below, 1)}
        .join(u'\t');
}

// The requirements, then per lot: its verdict, its series and its statistics, tab-separated.
QString resultText(const AcceptanceResult& result, int language) {
    const auto m = [&](MsgId id) { return Msg(id, language); };
    const AcceptanceRequirements& r = result.requirements;
    // The names of the quantities come from the second heading row of the series table, so both
    // outputs name them alike. Columns 3, 4 and 5 must remain Evd, Ku and S/V there, or the values
    // below would stand under the wrong heading.
    const auto heads = table1Headers(language)[1];
    const QString evdHead = heads[3], kuHead = heads[4], svHead = heads[5];
    QStringList lines{m(MsgId::AcceptanceRequirementsTitle) + QStringLiteral(": ") +
                          requirementsText(r, language),
                      ruleText(r, language)};
    for (const LotAcceptance& lot : result.lots) {
        QString head = m(MsgId::AcceptanceLot) + QStringLiteral(" \"") + lot.name +
                       QStringLiteral("\": ") + verdictText(lot.verdict, language);
        // The reason is added in brackets only when there is one, so no empty "()" follows a
        // verdict.
        if (const QString why = lotVerdictReason(lot, r, language); !why.isEmpty())
            head += QStringLiteral(" (") + why + u')';
        // The empty string becomes a blank line that sets each lot apart from what precedes it.
        lines << QString() << head
              << QStringList{m(MsgId::HeaderSeries), evdHead, kuHead, svHead,
                             m(MsgId::AcceptanceVerdict)}
                     .join(u'\t');
        for (int i : lot.series) {
            const SeriesAcceptance& s = result.series[size_t(i)];
            QString verdict = verdictText(s.verdict, language);
            if (const QString why = seriesVerdictReason(s, r, language); !why.isEmpty())
                verdict += QStringLiteral(" (") + why + u')';
            lines << QStringList{QString::number(s.seriesNo), cell(s.evd, 1), cell(s.ku, 2),
                                 cell(s.sv, 3), verdict}
                         .join(u'\t');
        }
        // The empty first cell stands over the labels that statisticsRow puts first; without it
        // every heading would sit one column too far left.
        lines << QStringList{QString(),
                             QStringLiteral("n"),
                             m(MsgId::AcceptanceMean),
                             m(MsgId::AcceptanceMin),
                             m(MsgId::AcceptanceMax),
                             QStringLiteral("s"),
                             QStringLiteral("V, %"),
                             QStringLiteral("q10"),
                             m(MsgId::AcceptanceBelowMin)}
                     .join(u'\t')
              << statisticsRow(evdHead, lot.evd, 1) << statisticsRow(kuHead, lot.ku, 2);
    }
    // join() puts breaks only between lines, so the last one needs its own.
    return lines.join(u'\n') + u'\n';
}

// Returns the exit code of the command: that of wrong use, 1 for an unreadable file, 3 or 0 for
// the outcome of the judgement.
int judge(const Cli::Parsed& p) {
    // Values that are no numbers are wrong use, whatever else is wrong.
    int wrongUse = 0;
    const auto given = RequirementOptions::given(p, &wrongUse);
    if (!given)
        return wrongUse;

    const QString file = p.argument(0);
    auto archive = std::make_unique<Archive>();
    const ProjectReadResult read = readProjectFile(file, *archive);
    if (!read.ok())
        return fail(file + QStringLiteral(": ") + projectReadErrorText(read));
    // Options replace stored limits one at a time: with a stored Evd minimum of 40 and Ku minimum
    // of 2, `--evd-min 45` gives 45 and 2. The test for having any requirement has to follow the
    // merge, since either source may supply them.
    const AcceptanceRequirements r = RequirementOptions::merged(p, *given, read.comments);
    if (!r.any())
        return p.wrongUse(file + QStringLiteral(" stores no requirements; give at least one of "
                                                "--evd-min, --ku-min, --sv-max and --v-max"));

    const int language = p.language();
    const AcceptanceResult result = evaluateAcceptance(*archive, r, language);
    if (p.isSet(QStringLiteral("json"))) {
        const QByteArray bytes = resultJson(result);
        // The bytes are already UTF-8 and end with a line break, so they are written as they are,
        // by their count.
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    } else {
        Cli::printOut(resultText(result, language));
    }
    // Runs after the output, so the full result is printed even when the code is 3. One lot that
    // is not accepted is enough; an empty list of lots gives 0.
    for (const LotAcceptance& lot : result.lots)
        if (lot.verdict != LotVerdict::Accepted)
            return 3;
    return 0;
}

} // namespace

const Cli::Command& verdictCommand() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for the caller.
    static const Cli::Command c{
        .name = QStringLiteral("verdict"),
        .summary = QStringLiteral("judge the series and lots against the requirements (exit 3 "
                                  "when a lot is not accepted)"),
        .arguments = {{QStringLiteral("FILE"), QStringLiteral("the project file")}},
        .options =
            [] {
                // Starts from the shared override options, which judge hands on to given() and
                // merged(); the two added here affect only how the result is printed.
                QList<Cli::Option> options = RequirementOptions::options();
                options << Cli::Option{{QStringLiteral("json")},
                                       {},
                                       QStringLiteral("print JSON instead of tables")}
                        << Cli::languageOption();
                return options;
            }(),
        .details = QStringLiteral(
            "Judges every series by its mean Evd, Ku and S/V as the series table shows them, "
            "and every lot by its statistics, against the requirements the project stores; the "
            "options override them, and with none stored or given this is wrong use. Exits "
            "with 0 when every lot is accepted, 3 when one is rejected or incomplete, 1 when "
            "the file cannot be read."),
        .run = judge,
    };
    return c;
}
