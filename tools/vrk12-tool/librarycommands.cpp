/*
 * Turns the words of one library action into a filter and an open database, and prints the rows,
 * groups or counts that come back. Control enters at runLibrary, passes through Cli::run to
 * runAction by the description's run pointer, and goes on to the action named by the first
 * argument. Helpers that can fail return an empty value after printing the message and leave the
 * exit code in *rc, so a caller only has to return it. Actions that take filters settle them
 * before the database is opened. The database is owned by the action and destroyed when that
 * returns.
 */
#include "librarycommands.h"

#include "i18n/messages.h"
#include "library/library.h"
#include "model/acceptance.h"
#include "model/model.h"
#include "toolmessages.h"

#include <QDate>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <cstdio>
#include <unistd.h>

namespace {

// Writes by byte count, not as a C string, so a zero character inside a text does not cut the line
// short.
void out(const QString& line) {
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
}

// Filled in the field order of Cli::Option. The choices stay empty, so the parser accepts any text
// here and it is Database::open that judges the URL.
Cli::Option dbOption() {
    return {{QStringLiteral("db")},
            QStringLiteral("URL"),
            QStringLiteral("the library: sqlite:FILE or postgresql://user@host:port/database "
                           "(default: the program's own, Library.sqlite in the settings folder); "
                           "a server's password comes from ~/.pgpass, PGPASSFILE or PGPASSWORD")};
}

// Only the verdict is checked while parsing; filterOf checks the dates, numbers and box. filterOf
// looks the options up by these same names, so rename both together: QCommandLineParser merely
// warns about a name it does not know and treats the option as not given.
QList<Cli::Option> filterOptions() {
    auto o = [](const char* name, const char* value, const char* text) {
        return Cli::Option{
            {QString::fromLatin1(name)}, QString::fromLatin1(value), QString::fromUtf8(text)};
    };
    return {
        o("from", "DATE", "series measured on or after DATE (2024-03-07 or 07.03.2024)"),
        o("to", "DATE", "series measured on or before DATE"),
        o("object", "TEXT",
          "object names holding TEXT (either language, case ignored, taken "
          "literally)"),
        o("soil", "TEXT", "soil names holding TEXT"),
        o("text", "TEXT", "comments holding TEXT"),
        o("evd-min", "MPA", "mean Evd (as table 1 shows it) at least MPA"),
        o("evd-max", "MPA", "mean Evd at most MPA"),
        o("ku-min", "KU", "mean Ku at least KU"),
        o("ku-max", "KU", "mean Ku at most KU"),
        Cli::Option{{QStringLiteral("verdict")},
                    QStringLiteral("VERDICT"),
                    QStringLiteral("series with this verdict by their project's requirements"),
                    Cli::Use::Optional,
                    {QStringLiteral("pass"), QStringLiteral("fail"), QStringLiteral("none")}},
        o("bbox", "LAT1,LON1,LAT2,LON2",
          "series whose position lies in the box (decimal "
          "degrees, '.' as the decimal point)"),
        o("project", "TEXT", "series seen in a project whose path holds TEXT"),
    };
}

// The filter the options give; a bad value is wrong use (exit 2) with its reason in *why.
std::optional<Library::LibraryFilter> filterOf(const Cli::Parsed& p, QString* why) {
    // Conditions whose option is absent stay as constructed here, so a command without filters
    // uses the default LibraryFilter.
    Library::LibraryFilter f;
    // True both for an absent option and for one that was read; false only for a bad value, and
    // then *why is set.
    auto date = [&](const char* name, std::optional<QDate>& target) {
        const QString n = QString::fromLatin1(name);
        if (!p.isSet(n))
            return true;
        const QString v = p.value(n).trimmed();
        // "07.03.2024" is not an ISO date, so the second format reads it as 7 March. "31.02.2024"
        // fails both, because a day that does not exist gives an invalid QDate.
        QDate d = QDate::fromString(v, Qt::ISODate);
        if (!d.isValid())
            d = QDate::fromString(v, QStringLiteral("dd.MM.yyyy"));
        if (!d.isValid()) {
            *why = QStringLiteral("bad value for --%1: %2 (expected 2024-03-07 or 07.03.2024)")
                       .arg(n, v);
            return false;
        }
        target = d;
        return true;
    };
    // Works like date above: an absent option leaves the target alone and counts as success.
    auto number = [&](const char* name, std::optional<double>& target) {
        const QString n = QString::fromLatin1(name);
        if (!p.isSet(n))
            return true;
        // An empty result from requirementValue is itself the error signal, so no separate flag is
        // needed.
        target = requirementValue(p.value(n));
        if (!target)
            *why = QStringLiteral("bad value for --%1: %2").arg(n, p.value(n));
        return bool(target);
    };
    // The || chain stops at the first bad value, so with several of them *why names the first in
    // this order, not in the order typed: "--ku-min x --from y" complains about --from.
    if (!date("from", f.from) || !date("to", f.to) || !number("evd-min", f.evdMin) ||
        !number("evd-max", f.evdMax) || !number("ku-min", f.kuMin) || !number("ku-max", f.kuMax))
        return std::nullopt;
    // value() gives an empty string for an absent option, so "--object=" and no --object at all
    // lead to the same filter.
    f.object = p.value(QStringLiteral("object"));
    f.soil = p.value(QStringLiteral("soil"));
    f.text = p.value(QStringLiteral("text"));
    f.project = p.value(QStringLiteral("project"));
    if (p.isSet(QStringLiteral("verdict"))) {
        const QString v = p.value(QStringLiteral("verdict"));
        // The parser has already refused anything but pass, fail and none, so the last branch
        // stands for "none" alone.
        f.verdict = v == u"pass"   ? SeriesVerdict::Pass
                    : v == u"fail" ? SeriesVerdict::Fail
                                   : SeriesVerdict::None;
    }
    if (p.isSet(QStringLiteral("bbox"))) {
        const QStringList parts = p.value(QStringLiteral("bbox")).split(u',');
        double v[4] = {};
        bool ok = parts.size() == 4;
        // ok is part of the loop condition, which keeps parts[i] in range: "55,37,56" has three
        // parts, ok starts false and the loop body never runs. The first bad number ends the loop
        // too.
        for (int i = 0; ok && i < 4; ++i) {
            // The C locale reads '.' as the decimal point whatever the system uses; the comma is
            // already taken as the separator.
            v[i] = QLocale::c().toDouble(parts[i].trimmed(), &ok);
            ok = ok && std::isfinite(v[i]);
        }
        if (!ok) {
            *why = QStringLiteral("bad value for --bbox: %1 (expected LAT1,LON1,LAT2,LON2)")
                       .arg(p.value(QStringLiteral("bbox")));
            return std::nullopt;
        }
        // The corners are passed on in the order typed; nothing here sorts them or checks them
        // against the range of degrees.
        f.box = Library::GeoBox{v[0], v[1], v[2], v[3]};
    }
    return f;
}

// The filter of a command that takes options only; a bad value or an extra argument is wrong
// use (exit 2 in *rc, the message printed) and gives nullopt.
std::optional<Library::LibraryFilter> filterOnly(const Cli::Parsed& p, int* rc) {
    QString why;
    const auto filter = filterOf(p, &why);
    if (!filter) {
        *rc = p.wrongUse(why);
        return std::nullopt;
    }
    // Argument 0 is the action itself, so a second one is already too many: "library query foo"
    // gives {query, foo} and the message names foo. The parser lets it through because PATH is
    // declared optional and repeatable for the sake of add and remove.
    if (p.arguments().size() > 1) {
        *rc = p.wrongUse(QStringLiteral("unexpected argument ") + p.argument(1));
        return std::nullopt;
    }
    return filter;
}

// The library the command names, open; on failure the message is printed and nullptr given.
std::unique_ptr<Library::Database> openLibrary(const Cli::Parsed& p, int* rc) {
    // The default applies only when --db is absent; an empty "--db=" counts as set and goes to
    // open() as it is.
    const QString url =
        p.isSet(QStringLiteral("db")) ? p.value(QStringLiteral("db")) : Library::defaultUrl();
    auto db = std::make_unique<Library::Database>();
    const Library::Error e = db->open(url);
    // A URL that cannot be understood is the caller's wrong use and shows the usage; any other
    // reason goes through fail as a plain failure. *rc is written only here, so it keeps its old
    // value on success.
    if (e) {
        *rc = e.kind == Library::ErrorKind::BadUrl ? p.wrongUse(e.en) : fail(e.en);
        return nullptr;
    }
    return db;
}

// A text of table 1 as a JSON number: the shown value with a '.'; null for "---".
QJsonValue shownNumber(QString text) {
    // With a comma as the default locale's decimal sign, "12,5" becomes "12.5" and parses to 12.5.
    // A text that is no number leaves ok false and ends as null.
    text.replace(QLocale().decimalPoint(), QStringLiteral("."));
    bool ok = false;
    const double v = QLocale::c().toDouble(text.trimmed(), &ok);
    return ok ? QJsonValue(v) : QJsonValue();
}

// An absent value becomes null instead of being left out, so the keys of an object do not depend
// on its data.
QJsonValue optionalJson(const std::optional<double>& v) {
    return v ? QJsonValue(*v) : QJsonValue();
}

// Draws on two sources: evd, ku and sv come from the row, while force and displacement are parsed
// back from the table's texts and so carry the digits shown there. The indices into t are tied to
// the column order of table 1; a moved column must be followed here.
QJsonObject rowJson(const Library::SeriesRow& r, int lang) {
    const Table1Row t = Library::table1Texts(r, lang);
    QJsonArray texts;
    for (const QString& s : t)
        texts.append(s);
    // QJsonObject keeps its keys sorted, so the order of these assignments does not decide the
    // order in the output.
    QJsonObject o;
    o[QStringLiteral("series")] = r.seriesNo;
    o[QStringLiteral("date")] = t[1];
    o[QStringLiteral("time")] = t[2];
    o[QStringLiteral("dateTime")] = r.when.toString(Qt::ISODate);
    o[QStringLiteral("evd")] = optionalJson(r.evd);
    o[QStringLiteral("ku")] = optionalJson(r.ku);
    o[QStringLiteral("sv")] = optionalJson(r.sv);
    o[QStringLiteral("force")] = shownNumber(t[6]);
    o[QStringLiteral("displacement")] = shownNumber(t[7]);
    o[QStringLiteral("soil")] = t[8].trimmed();
    o[QStringLiteral("object")] = t[9].trimmed();
    o[QStringLiteral("latitude")] = optionalJson(r.latitude);
    o[QStringLiteral("longitude")] = optionalJson(r.longitude);
    o[QStringLiteral("drops")] = r.drops;
    o[QStringLiteral("dropsIncluded")] = r.dropsIncluded;
    o[QStringLiteral("comment")] = r.comment;
    // Null stands for a row that carries no verdict at all; SeriesVerdict::None is a value of its
    // own and is written as its word.
    o[QStringLiteral("verdict")] =
        r.verdict ? QJsonValue(QString::fromLatin1(verdictWord(*r.verdict))) : QJsonValue();
    o[QStringLiteral("project")] = r.projectPath;
    o[QStringLiteral("seriesIndex")] = r.seriesIndex;
    // The cells exactly as table 1 gives them, untrimmed, unlike soil and object above.
    o[QStringLiteral("texts")] = texts;
    return o;
}

// Quotes only where a comma, a quote or a line break would otherwise split the field. The text a
// "b", c comes out as "a ""b"", c".
QString csvField(const QString& s) {
    if (!s.contains(u',') && !s.contains(u'"') && !s.contains(u'\n') && !s.contains(u'\r'))
        return s;
    QString q = s;
    // Inner quotes are doubled before the outer pair is added; the other way round the outer pair
    // would be doubled as well.
    q.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

// Opens the database before looking at the paths, so a bad --db is what gets reported when both
// are wrong. A file that fails does not hold back the totals: they are still printed, and the exit
// code becomes 1.
int addAction(const Cli::Parsed& p) {
    int rc = 0;
    auto db = openLibrary(p, &rc);
    if (!db)
        return rc;
    const QStringList paths = p.arguments().mid(1);
    if (paths.isEmpty())
        return p.wrongUse(QStringLiteral("library add needs PATH"));
    // Every path is checked before the first is added, so a mistyped third path stops the command
    // while the library is still unchanged.
    for (const QString& path : paths)
        if (!QFileInfo::exists(path))
            return fail(path + QStringLiteral(": no such file or folder"));
    // Progress goes to stderr, so that is the stream to test. When it is redirected, no carriage
    // returns end up in the log.
    const bool tty = isatty(fileno(stderr)) != 0;
    const Library::FolderAddResult r =
        db->addPaths(paths, [tty](int done, int total, const QString&) {
            // The test of total guards the division below. The result is cut to a whole number: 1
            // of 3 shows as 33%.
            if (tty && total > 0) {
                std::fprintf(stderr, "\r%3d%%", done * 100 / total);
                std::fflush(stderr);
            }
            return true;
        });
    // The percentage takes four columns; five spaces blank it, and the second return puts the
    // messages that follow at the start of the line.
    if (tty)
        std::fputs("\r     \r", stderr);
    // fail is called for its message only; the exit code is settled at the end.
    for (const Library::AddResult& f : r.failed)
        fail(f.error.en);
    out(QStringLiteral("projects\t%1").arg(r.filesAdded));
    out(QStringLiteral("series added\t%1").arg(r.seriesAdded));
    out(QStringLiteral("series known\t%1").arg(r.seriesKnown));
    out(QStringLiteral("series updated\t%1").arg(r.seriesUpdated));
    out(QStringLiteral("drops added\t%1").arg(r.dropsAdded));
    return r.failed.empty() && !r.error ? 0 : 1;
}

// The formats branch off one after another, and the tab-separated table is what remains at the
// end. The filter is read first, so wrong use is reported without a database being opened.
int queryAction(const Cli::Parsed& p) {
    int rc = 0;
    const auto filter = filterOnly(p, &rc);
    if (!filter)
        return rc;
    auto db = openLibrary(p, &rc);
    if (!db)
        return rc;
    Library::Query q;
    q.filter = *filter;
    q.limit = 0;
    Library::Error e;
    const std::vector<Library::SeriesRow> rows = db->query(q, &e);
    // Tested before the rows are used, so a failed query is not printed as an empty result.
    if (e)
        return fail(e.en);
    const int lang = p.language();
    const QString format = p.isSet(QStringLiteral("format")) ? p.value(QStringLiteral("format"))
                                                             : QStringLiteral("table");
    if (format == u"json") {
        QJsonArray all;
        for (const auto& r : rows)
            all.append(rowJson(r, lang));
        return Cli::printOut(QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Indented)));
    }
    if (format == u"geojson") {
        QJsonArray features;
        for (const auto& r : rows) {
            // A feature needs a point, so series without a position are left out and the output
            // may hold fewer series than the table. The test is for presence, not value: a
            // latitude of 0 is kept.
            if (!r.latitude || !r.longitude)
                continue;
            QJsonObject props = rowJson(r, lang);
            props.remove(QStringLiteral("texts"));
            // GeoJSON puts longitude before latitude, the reverse of the --bbox option.
            features.append(
                QJsonObject{{QStringLiteral("type"), QStringLiteral("Feature")},
                            {QStringLiteral("geometry"),
                             QJsonObject{{QStringLiteral("type"), QStringLiteral("Point")},
                                         {QStringLiteral("coordinates"),
                                          QJsonArray{*r.longitude, *r.latitude}}}},
                            {QStringLiteral("properties"), props}});
        }
        const QJsonObject doc{{QStringLiteral("type"), QStringLiteral("FeatureCollection")},
                              {QStringLiteral("features"), features}};
        return Cli::printOut(QString::fromUtf8(QJsonDocument(doc).toJson(QJsonDocument::Indented)));
    }
    const auto headers = table1Headers(lang);
    // Tr is given no language; it relies on runAction having set LanguageFlag, whereas
    // table1Headers gets lang directly.
    const QString projectHeader = Tr(u"Проект", u"Project");
    if (format == u"csv") {
        QStringList cells;
        // Table 1 has two header lines but CSV readers expect one, so the halves are joined with a
        // space. Trimming removes that space when one half is empty.
        for (int c = 0; c < Table1Columns; ++c)
            cells << csvField((headers[0][size_t(c)] + u' ' + headers[1][size_t(c)]).trimmed());
        cells << csvField(projectHeader);
        out(cells.join(u','));
        for (const auto& r : rows) {
            cells.clear();
            for (const QString& t : Library::table1Texts(r, lang))
                cells << csvField(t.trimmed());
            cells << csvField(r.projectPath);
            out(cells.join(u','));
        }
        return 0;
    }
    for (int h = 0; h < 2; ++h) {
        QStringList cells(headers[size_t(h)].begin(), headers[size_t(h)].end());
        // The second header line gets an empty cell for the project, so both lines have as many
        // columns as the rows.
        cells << (h == 0 ? projectHeader : QString());
        out(cells.join(u'\t'));
    }
    for (const auto& r : rows) {
        // Kept in a variable because begin() and end() must come from the same object; two calls
        // would give iterators into two different temporaries.
        const Table1Row t = Library::table1Texts(r, lang);
        QStringList cells(t.begin(), t.end());
        cells << r.projectPath;
        out(cells.join(u'\t'));
    }
    return 0;
}

// Takes the "---" that stands for a missing value in the table; the JSON output uses null instead.
QString statText(const std::optional<double>& v, int decimals) {
    return v ? Model::formatFixed(*v, decimals) : QStringLiteral("---");
}

int statsAction(const Cli::Parsed& p) {
    int rc = 0;
    const auto filter = filterOnly(p, &rc);
    if (!filter)
        return rc;
    // Without --by the value is empty, matches none of the names and leaves None, which also drops
    // the group column from the table.
    Library::Grouping by = Library::Grouping::None;
    const QString b = p.value(QStringLiteral("by"));
    if (b == u"object")
        by = Library::Grouping::Object;
    else if (b == u"soil")
        by = Library::Grouping::Soil;
    else if (b == u"month")
        by = Library::Grouping::Month;
    auto db = openLibrary(p, &rc);
    if (!db)
        return rc;
    const Library::Statistics st = db->statistics(*filter, by);
    if (st.error)
        return fail(st.error.en);
    // An index into the two names of a group, 1 for English and 0 otherwise; not to be confused
    // with the LangEnglish constant itself.
    const int lang = p.language() == LangEnglish ? 1 : 0;
    if (p.value(QStringLiteral("format")) == u"json") {
        QJsonArray groups;
        auto stat = [](const LotStatistics& s) {
            return QJsonObject{{QStringLiteral("n"), s.n},
                               {QStringLiteral("mean"), optionalJson(s.mean)},
                               {QStringLiteral("min"), optionalJson(s.min)},
                               {QStringLiteral("max"), optionalJson(s.max)},
                               {QStringLiteral("s"), optionalJson(s.sd)},
                               {QStringLiteral("V"), optionalJson(s.v)},
                               {QStringLiteral("q10"), optionalJson(s.q10)}};
        };
        for (const auto& g : st.groups)
            groups.append(QJsonObject{{QStringLiteral("group"), g.name[lang]},
                                      {QStringLiteral("series"), g.series},
                                      {QStringLiteral("evd"), stat(g.evd)},
                                      {QStringLiteral("ku"), stat(g.ku)}});
        return Cli::printOut(
            QString::fromUtf8(QJsonDocument(groups).toJson(QJsonDocument::Indented)));
    }
    // The header and the cells below are built separately and must keep the same order: series,
    // then seven values each for Evd and Ku, 15 columns, or 16 with the group in front.
    QStringList head;
    if (by != Library::Grouping::None)
        head << Tr(u"Группа", u"Group");
    head << Tr(u"Серий", u"Series");
    for (const QString& q : {QStringLiteral("Evd"), QStringLiteral("Ku")})
        for (const char* w : {"n", "mean", "min", "max", "s", "V %", "q10"})
            head << q + u' ' + QString::fromLatin1(w);
    out(head.join(u'\t'));
    for (const auto& g : st.groups) {
        QStringList cells;
        if (by != Library::Grouping::None)
            cells << g.name[lang];
        cells << QString::number(g.series);
        // Evd is shown with one decimal and Ku with two. s gets one more than its quantity, so two
        // and three, while V has one for both. The pairs hold pointers, so the statistics are not
        // copied.
        for (const auto& [s, dec] : {std::pair{&g.evd, 1}, std::pair{&g.ku, 2}}) {
            cells << QString::number(s->n) << statText(s->mean, dec) << statText(s->min, dec)
                  << statText(s->max, dec) << statText(s->sd, dec + 1) << statText(s->v, 1)
                  << statText(s->q10, dec);
        }
        out(cells.join(u'\t'));
    }
    return 0;
}

// Takes exactly the action and one project. "library remove a b" has three arguments and the
// message names b; both mistakes are caught before the database is opened.
int removeAction(const Cli::Parsed& p) {
    if (p.arguments().size() != 2)
        return p.wrongUse(p.arguments().size() < 2
                              ? QStringLiteral("library remove needs PROJECT")
                              : QStringLiteral("unexpected argument ") + p.argument(2));
    int rc = 0;
    auto db = openLibrary(p, &rc);
    if (!db)
        return rc;
    if (const Library::Error e = db->removeProject(p.argument(1)))
        return fail(e.en);
    return 0;
}

int infoAction(const Cli::Parsed& p) {
    if (p.arguments().size() > 1)
        return p.wrongUse(QStringLiteral("unexpected argument ") + p.argument(1));
    int rc = 0;
    auto db = openLibrary(p, &rc);
    if (!db)
        return rc;
    const Library::Info in = db->info();
    if (in.error)
        return fail(in.error.en);
    out(QStringLiteral("url\t") + in.url);
    out(QStringLiteral("driver\t") + in.driver);
    out(QStringLiteral("schema\t%1").arg(in.schemaVersion));
    out(QStringLiteral("projects\t%1").arg(in.projects));
    out(QStringLiteral("series\t%1").arg(in.series));
    out(QStringLiteral("drops\t%1").arg(in.drops));
    // A negative size means there is none to show. The line is then missing altogether, so a
    // script should look for its label and not count lines.
    if (in.fileBytes >= 0)
        out(QStringLiteral("file bytes\t%1").arg(in.fileBytes));
    return 0;
}

int runAction(const Cli::Parsed& p) {
    // Set before any action runs, because the actions fetch their column titles through Tr.
    LanguageFlag = p.language();
    const QString action = p.argument(0);
    if (action == u"add")
        return addAction(p);
    if (action == u"query")
        return queryAction(p);
    if (action == u"stats")
        return statsAction(p);
    if (action == u"remove")
        return removeAction(p);
    if (action == u"info")
        return infoAction(p);
    // ACTION has no list of choices the parser could check, so an unknown word is only noticed
    // here.
    return p.wrongUse(QStringLiteral("unknown library action ") + action);
}

} // namespace

const Cli::Command& libraryCommand() {
    // Built at the first call and kept until the program ends. Parsed holds a reference to its
    // command, so a description that went away sooner would leave that reference dangling.
    static const Cli::Command c = [] {
        Cli::Command c;
        c.name = QStringLiteral("library");
        c.summary = QStringLiteral("the measurement library: add projects, query, statistics");
        // PATH is optional to the parser because query, stats and info take none; add and remove
        // check for it themselves.
        c.arguments = {{QStringLiteral("ACTION"),
                        QStringLiteral("add PATH... | query | stats | remove PROJECT | info")},
                       {QStringLiteral("PATH"),
                        QStringLiteral("add: project files (.vrk12, .vrk) or folders, searched "
                                       "recursively; remove: the project's path or file name"),
                        true, true}};
        c.options = {dbOption()};
        c.options += filterOptions();
        c.options += {{{QStringLiteral("format")},
                       QStringLiteral("FORMAT"),
                       QStringLiteral("query: table (default, tab-separated as table 1 with the "
                                      "project), csv, json or geojson; stats: table or json"),
                       Cli::Use::Optional,
                       {QStringLiteral("table"), QStringLiteral("csv"), QStringLiteral("json"),
                        QStringLiteral("geojson")}},
                      {{QStringLiteral("by")},
                       QStringLiteral("GROUP"),
                       QStringLiteral("stats: one line per object, soil or month"),
                       Cli::Use::Optional,
                       {QStringLiteral("object"), QStringLiteral("soil"), QStringLiteral("month")}},
                      Cli::languageOption()};
        // The forms say which action takes what; the options are not repeated in each.
        for (Cli::Option& o : c.options)
            o.use = Cli::Use::InForms;
        c.forms = {QStringLiteral("add [--db URL] PATH..."),
                   QStringLiteral("query [--db URL] [FILTERS] [--format FORMAT]"),
                   QStringLiteral("stats [--db URL] [FILTERS] [--by object|soil|month]"),
                   QStringLiteral("remove [--db URL] PROJECT"), QStringLiteral("info [--db URL]")};
        c.details = QStringLiteral(
            "Keeps every drop of the projects added in one database: an SQLite file (the "
            "default, in the settings folder) or a PostgreSQL server shared by a team. A drop is "
            "known by the bytes the instrument wrote, so adding a project again, a copy under "
            "another name or a later download adds nothing twice; exclusions and comments follow "
            "the newest source. Each project is added whole or not at all. query prints one row "
            "per series across all projects, stats the number, mean, minimum, maximum, s, V and "
            "q10 of the shown Evd and Ku. FILTERS: --from, --to, --object, --soil, --text, "
            "--evd-min, --evd-max, --ku-min, --ku-max, --verdict, --bbox, --project. Exit 1 when "
            "a file or the database failed, 2 for wrong use.");
        c.run = runAction;
        return c;
    }();
    return c;
}

int runLibrary(const QStringList& words) {
    return Cli::run(libraryCommand(), words);
}
