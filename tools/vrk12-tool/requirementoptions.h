#pragma once
// The options that override a project's stored acceptance requirements (--evd-min --ku-min
// --sv-max --v-max --rule --by), for the commands whose output carries verdicts: verdict itself,
// the points and the report's acceptance summary, so that all of them read them alike.

#include "commandline.h"
#include "model/acceptance.h"
#include "platform/inifile.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace RequirementOptions {

struct Limit {
    const char* name;
    const char* description;
    std::optional<double> AcceptanceRequirements::*limit;
};

inline const Limit limits[] = {
    {"evd-min", "the least mean Evd of a series, MPa", &AcceptanceRequirements::evdMin},
    {"ku-min", "the least mean Ku of a series", &AcceptanceRequirements::kuMin},
    {"sv-max", "the greatest mean S/V of a series, ms", &AcceptanceRequirements::svMax},
    {"v-max", "the greatest coefficient of variation of Evd over a lot, %",
     &AcceptanceRequirements::vMax},
};

inline QList<Cli::Option> options() {
    QList<Cli::Option> list;
    for (const Limit& l : limits)
        list.append({{QString::fromLatin1(l.name)},
                     QStringLiteral("X"),
                     QString::fromLatin1(l.description)});
    list.append({{QStringLiteral("rule")},
                 QStringLiteral("each|quantile"),
                 QStringLiteral("each: every series of a lot must pass (default); quantile: the "
                                "lot's mean - 1.2816 s must reach the minimums"),
                 Cli::Use::Optional,
                 {QStringLiteral("each"), QStringLiteral("quantile")}});
    list.append({{QStringLiteral("by")},
                 QStringLiteral("project|object"),
                 QStringLiteral("one lot for the whole project (default) or one per object name"),
                 Cli::Use::Optional,
                 {QStringLiteral("project"), QStringLiteral("object")}});
    return list;
}

// The limits given on the command line (a point or a comma, whatever the locale); nullopt
// after wrong use was reported (*exitCode holds its code).
inline std::optional<AcceptanceRequirements> given(const Cli::Parsed& p, int* exitCode) {
    AcceptanceRequirements r;
    for (const Limit& l : limits) {
        const QString name = QString::fromLatin1(l.name);
        if (!p.isSet(name))
            continue;
        r.*l.limit = requirementValue(p.value(name));
        if (!(r.*l.limit)) {
            *exitCode =
                p.wrongUse(QStringLiteral("bad value for --%1: %2").arg(name, p.value(name)));
            return std::nullopt;
        }
    }
    return r;
}

// The requirements the comment file stores, with what the options give instead.
inline AcceptanceRequirements merged(const Cli::Parsed& p, const AcceptanceRequirements& given,
                                     const QByteArray& commentFile) {
    IniFile comments;
    comments.loadFromBytes(commentFile);
    AcceptanceRequirements r = readRequirements(comments);
    for (const Limit& l : limits)
        if (given.*l.limit)
            r.*l.limit = given.*l.limit;
    if (p.isSet(QStringLiteral("rule")))
        r.rule = p.value(QStringLiteral("rule")) == u"quantile"
                     ? AcceptanceRequirements::Rule::Quantile
                     : AcceptanceRequirements::Rule::Each;
    if (p.isSet(QStringLiteral("by")))
        r.lots = p.value(QStringLiteral("by")) == u"object" ? AcceptanceRequirements::Lots::Object
                                                            : AcceptanceRequirements::Lots::Project;
    return r;
}

} // namespace RequirementOptions
