// Asking: filters, sorting and paging, counts, statistics, the projects and removing one.
#include "library/library.h"

#include "i18n/messages.h"
#include "library/libraryinternal.h"
#include "model/model.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace Library {

namespace {

std::optional<double> optionalOf(const QVariant& v) {
    if (v.isNull())
        return std::nullopt;
    return v.toDouble();
}

// A LIKE pattern matching `text` literally anywhere (with '\' as the escape character).
QString containsPattern(const QString& text) {
    // The text is case-folded here, so it has to be compared with a folded column such as
    // s.object_fold. The escape character is itself escaped, or a typed backslash would swallow
    // the character after it. Example: 50%_A becomes %50\%\_a%, in which just the outer two
    // percent signs are wildcards.
    QString escaped;
    for (QChar c : text.toCaseFolded()) {
        if (c == u'\\' || c == u'%' || c == u'_')
            escaped += u'\\';
        escaped += c;
    }
    return u'%' + escaped + u'%';
}

// sql is either empty or starts with " WHERE ", so it can be appended straight after a FROM
// clause. values holds one entry for each ? in sql, in the same order.
struct Where {
    QString sql;
    QVariantList values;
};

// The conditions name their columns through the alias s, so a statement that uses the result must
// select from "series s". Unset fields add nothing, and the conditions that are set must all hold.
Where whereOf(const LibraryFilter& f) {
    QStringList parts;
    Where w;
    // Adds a condition together with its value, which keeps placeholders and values in step. The
    // SQL part is fixed text; what the user typed travels as a bound value.
    auto add = [&](const char* sql, const QVariant& v) {
        parts << QString::fromLatin1(sql);
        w.values << v;
    };
    if (f.from)
        add("s.date_time >= ?", f.from->toString(Qt::ISODate));
    // The last day counts in full: one day is added and the comparison is strict. With 2024-05-31
    // as the end the bound is 2024-06-01, so a series from the evening of the 31st still matches.
    if (f.to)
        add("s.date_time < ?", f.to->addDays(1).toString(Qt::ISODate));
    if (!f.object.isEmpty())
        add("s.object_fold LIKE ? ESCAPE '\\'", containsPattern(f.object));
    if (!f.soil.isEmpty())
        add("s.soil_fold LIKE ? ESCAPE '\\'", containsPattern(f.soil));
    if (!f.text.isEmpty())
        add("s.comment_fold LIKE ? ESCAPE '\\'", containsPattern(f.text));
    // A comparison with NULL is not true in SQL, so setting either bound also drops the series
    // that have no evd. The ku bounds and the box below work the same way.
    if (f.evdMin)
        add("s.evd >= ?", *f.evdMin);
    if (f.evdMax)
        add("s.evd <= ?", *f.evdMax);
    if (f.kuMin)
        add("s.ku >= ?", *f.kuMin);
    if (f.kuMax)
        add("s.ku <= ?", *f.kuMax);
    if (f.verdict)
        add("s.verdict = ?", int(*f.verdict));
    // The two corners may come in any order; min and max sort them out for each axis.
    if (f.box) {
        add("s.lat >= ?", std::min(f.box->lat1, f.box->lat2));
        add("s.lat <= ?", std::max(f.box->lat1, f.box->lat2));
        add("s.lon >= ?", std::min(f.box->lon1, f.box->lon2));
        add("s.lon <= ?", std::max(f.box->lon1, f.box->lon2));
    }
    // EXISTS instead of a join: a series sighted in several matching projects still gives one row,
    // so counts and statistics stay right. It looks at all sightings of the series, not just at
    // the project in s.project_id. The alias p2 keeps clear of the p that query() joins.
    if (!f.project.isEmpty())
        add("EXISTS (SELECT 1 FROM sightings g JOIN projects p2 ON p2.id = g.project_id WHERE "
            "g.series_id = s.id AND p2.path_fold LIKE ? ESCAPE '\\')",
            containsPattern(f.project));
    if (!parts.isEmpty())
        w.sql = QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND "));
    return w;
}

// The result is pasted into the ORDER BY text, which is possible because it is one of these fixed
// strings. p.path needs the join with projects that query() makes. The return after the switch
// serves a value outside the enumeration.
QString sortExpression(SortColumn c) {
    switch (c) {
    case SortColumn::DateTime:
        return QStringLiteral("s.date_time");
    case SortColumn::SeriesNo:
        return QStringLiteral("s.series_no");
    case SortColumn::Evd:
        return QStringLiteral("s.mean_evd");
    case SortColumn::Ku:
        return QStringLiteral("s.mean_ku");
    case SortColumn::SV:
        return QStringLiteral("s.mean_sv");
    case SortColumn::Force:
        return QStringLiteral("s.mean_f");
    case SortColumn::Displacement:
        return QStringLiteral("s.mean_s");
    case SortColumn::Soil:
        return QStringLiteral("s.soil_en");
    case SortColumn::Object:
        return QStringLiteral("s.object_en");
    case SortColumn::Latitude:
        return QStringLiteral("s.lat");
    case SortColumn::Longitude:
        return QStringLiteral("s.lon");
    case SortColumn::Drops:
        return QStringLiteral("s.drops");
    case SortColumn::Project:
        return QStringLiteral("p.path");
    case SortColumn::Verdict:
        return QStringLiteral("s.verdict");
    }
    return QStringLiteral("s.date_time");
}

} // namespace

// Index 0 of the soil and object names is Russian and 1 is English; any language other than
// LangEnglish gets the Russian texts.
Table1Row table1Texts(const SeriesRow& row, int language) {
    const int lang = language == LangEnglish ? 1 : 0;
    Table1Row t;
    t[0] = QString::number(row.seriesNo);
    t[1] = Model::PreparePrintDateDDMMYY(row.dateTime);
    t[2] = Model::PreparePrintTimeHHMMSS(row.dateTime);
    t[3] = Model::PreparePrintEvd(row.meanEvd);
    t[4] = Model::PreparePrintKu(row.meanKu);
    // The sign of the mean is dropped for display alone; the row keeps it.
    t[5] = Model::PreparePrintSV(std::fabs(row.meanSV));
    t[6] = Model::PreparePrintF(row.meanF);
    t[7] = Model::PreparePrintS(row.meanS);
    t[8] = row.soil[lang];
    t[9] = row.object[lang];
    // The coordinates are printed from the stored numbers, not from the optional latitude and
    // longitude, so there is a value to format even when those are empty.
    t[10] = Model::PreparePrintCoord(Model::Latitude, row.latitudeStored, language);
    t[11] = Model::PreparePrintCoord(Model::Longitude, row.longitudeStored, language);
    t[12] = QString::number(row.drops);
    return t;
}

// An empty result can mean no match or a failure; the caller tells them apart by *error.
std::vector<SeriesRow> Database::query(const Query& query, Error* error) {
    std::vector<SeriesRow> rows;
    if (!d->ready(error))
        return rows;
    const Where w = whereOf(query.filter);
    const QString key = sortExpression(query.sort);
    const QString dir = query.descending ? QStringLiteral(" DESC") : QString();
    // The columns are read below by position, 0 to 25, so a change to this list must be carried
    // over to the q.value() calls. The inner join leaves out a series whose project_id has no
    // project, which is why removeProject() moves project_id on when it deletes one.
    QString sql = QStringLiteral(
        "SELECT s.id, s.project_id, p.path, s.series_index, s.series_no, s.dt, s.mean_evd, "
        "s.mean_ku, s.mean_sv, s.mean_f, s.mean_s, s.evd, s.ku, s.sv, s.soil_ru, s.soil_en, "
        "s.object_ru, s.object_en, s.lat_stored, s.lon_stored, s.lat, s.lon, s.drops, "
        "s.drops_included, s.comment, s.verdict FROM series s JOIN projects p ON p.id = "
        "s.project_id");
    sql += w.sql;
    // Missing values last in either direction, the same on both databases. The columns that are
    // never missing sort plainly, so that their index gives the first page without a sort.
    const bool nullable = query.sort == SortColumn::Latitude ||
                          query.sort == SortColumn::Longitude || query.sort == SortColumn::Verdict;
    // s.id settles ties, so rows with equal keys keep one order and do not repeat or vanish
    // between pages. For the latitude, descending, this gives: CASE WHEN s.lat IS NULL THEN 1 ELSE
    // 0 END, s.lat DESC, s.id DESC. The CASE takes no direction, which is what keeps the missing
    // values at the end.
    if (nullable)
        sql += QStringLiteral(" ORDER BY CASE WHEN %1 IS NULL THEN 1 ELSE 0 END, %1%2, s.id%2")
                   .arg(key, dir);
    else
        sql += QStringLiteral(" ORDER BY %1%2, s.id%2").arg(key, dir);
    // Placeholders are bound by position: the filter's values come first, then the limit and the
    // offset, as in the text.
    QVariantList values = w.values;
    // A limit of 0 or less means no limit; a negative offset counts as 0.
    if (query.limit > 0) {
        sql += QStringLiteral(" LIMIT ? OFFSET ?");
        values << qint64(query.limit) << qint64(std::max(query.offset, 0));
    } else if (query.offset > 0) {
        // SQLite accepts OFFSET only after a LIMIT, and there a limit of -1 means all rows.
        // PostgreSQL takes OFFSET by itself and refuses a negative limit.
        sql += d->postgres ? QStringLiteral(" OFFSET ?") : QStringLiteral(" LIMIT -1 OFFSET ?");
        values << qint64(query.offset);
    }
    QSqlQuery q(d->db());
    q.setForwardOnly(true);
    q.prepare(sql);
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        if (error)
            *error = d->fromSql(q.lastError(), QStringLiteral("querying"));
        return rows;
    }
    while (q.next()) {
        SeriesRow r;
        r.seriesId = q.value(0).toLongLong();
        r.projectId = q.value(1).toLongLong();
        r.projectPath = q.value(2).toString();
        r.seriesIndex = q.value(3).toInt();
        r.seriesNo = q.value(4).toInt();
        // The column holds the raw bytes of a GaugeDT. Bytes of another length are not copied, and
        // r.dateTime then stays as SeriesRow sets it up.
        const QByteArray dt = q.value(5).toByteArray();
        if (dt.size() == int(sizeof(GaugeDT)))
            std::memcpy(&r.dateTime, dt.constData(), sizeof(GaugeDT));
        // The checked copy serves just to work out `when`; r.dateTime keeps the stored bytes. The
        // year is counted from 2000, so 24 gives 2024.
        const GaugeDT c = Model::CheckRecordsDateTime(r.dateTime);
        r.when = QDateTime(QDate(2000 + c.Year, c.Month, c.Day), QTime(c.Hour, c.Minute, c.Second));
        r.meanEvd = float(q.value(6).toDouble());
        r.meanKu = float(q.value(7).toDouble());
        r.meanSV = float(q.value(8).toDouble());
        r.meanF = float(q.value(9).toDouble());
        r.meanS = float(q.value(10).toDouble());
        r.evd = optionalOf(q.value(11));
        r.ku = optionalOf(q.value(12));
        r.sv = optionalOf(q.value(13));
        r.soil[0] = q.value(14).toString();
        r.soil[1] = q.value(15).toString();
        r.object[0] = q.value(16).toString();
        r.object[1] = q.value(17).toString();
        r.latitudeStored = q.value(18).toDouble();
        r.longitudeStored = q.value(19).toDouble();
        r.latitude = optionalOf(q.value(20));
        r.longitude = optionalOf(q.value(21));
        r.drops = q.value(22).toInt();
        r.dropsIncluded = q.value(23).toInt();
        r.comment = q.value(24).toString();
        // NULL would read as 0 and turn into a verdict, so the field is left unset instead.
        if (!q.value(25).isNull())
            r.verdict = SeriesVerdict(q.value(25).toInt());
        rows.push_back(std::move(r));
    }
    return rows;
}

// Returns -1 on failure, since 0 is a proper count. No join with projects is needed: the project
// filter brings its own subquery.
int64_t Database::count(const LibraryFilter& f, Error* error) {
    if (!d->ready(error))
        return -1;
    const Where w = whereOf(f);
    QSqlQuery q(d->db());
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM series s") + w.sql);
    for (const QVariant& v : w.values)
        q.addBindValue(v);
    if (!q.exec() || !q.next()) {
        if (error)
            *error = d->fromSql(q.lastError(), QStringLiteral("counting"));
        return -1;
    }
    return q.value(0).toLongLong();
}

// The values are fetched row by row and grouped here, because lotStatistics() works on the single
// values of a group. Failures are told in the result's error field.
Statistics Database::statistics(const LibraryFilter& f, Grouping by) {
    Statistics st;
    if (!isOpen()) {
        st.error = d->notOpen();
        return st;
    }
    const Where w = whereOf(f);
    QString group;
    // Each case selects two columns, the Russian name and then the English one, because the loop
    // below reads both. A month has the same text for both: the first seven characters of the
    // date, such as 2024-05.
    switch (by) {
    case Grouping::None:
        group = QStringLiteral("'', ''");
        break;
    case Grouping::Object:
        group = QStringLiteral("s.object_ru, s.object_en");
        break;
    case Grouping::Soil:
        group = QStringLiteral("s.soil_ru, s.soil_en");
        break;
    case Grouping::Month:
        group = QStringLiteral("SUBSTR(s.date_time, 1, 7), SUBSTR(s.date_time, 1, 7)");
        break;
    }
    QSqlQuery q(d->db());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT s.evd, s.ku, %1 FROM series s").arg(group) + w.sql);
    for (const QVariant& v : w.values)
        q.addBindValue(v);
    if (!q.exec()) {
        st.error = d->fromSql(q.lastError(), QStringLiteral("working out the statistics"));
        return st;
    }
    // series counts all rows of the group, while evd and ku take just the values present, so the
    // three sizes may differ.
    struct Values {
        QString name[2];
        int series = 0;
        std::vector<double> evd, ku;
    };
    std::map<std::pair<QString, QString>, Values> groups;
    // Makes sure that the ungrouped statistics have their one group even when nothing matches,
    // with 0 series. Rows land in this same entry, since a null QString compares equal to an empty
    // one.
    if (by == Grouping::None)
        groups[{}];
    while (q.next()) {
        // Trimming joins names that differ just in outer blanks. Both languages form the key, with
        // English first, so the groups come out in that order and months run from early to late.
        QString ru = q.value(2).toString().trimmed(), en = q.value(3).toString().trimmed();
        Values& g = groups[{en, ru}];
        g.name[0] = ru;
        g.name[1] = en;
        ++g.series;
        if (!q.value(0).isNull())
            g.evd.push_back(q.value(0).toDouble());
        if (!q.value(1).isNull())
            g.ku.push_back(q.value(1).toDouble());
    }
    for (auto& [key, g] : groups) {
        GroupStatistics s;
        s.name[0] = g.name[0];
        s.name[1] = g.name[1];
        s.series = g.series;
        s.evd = lotStatistics(g.evd, std::nullopt);
        s.ku = lotStatistics(g.ku, std::nullopt);
        st.groups.push_back(std::move(s));
    }
    return st;
}

// The series number counts sightings, so a series found in two projects counts in both, and the
// sum over the projects can exceed count().
std::vector<ProjectRow> Database::projects(Error* error) {
    std::vector<ProjectRow> rows;
    if (!d->ready(error))
        return rows;
    QSqlQuery q(d->db());
    if (!q.exec(QStringLiteral(
            "SELECT p.id, p.path, p.file_time, p.added, (SELECT COUNT(*) FROM sightings g WHERE "
            "g.project_id = p.id) FROM projects p ORDER BY p.path"))) {
        if (error)
            *error = d->fromSql(q.lastError(), QStringLiteral("listing the projects"));
        return rows;
    }
    while (q.next()) {
        ProjectRow r;
        r.id = q.value(0).toLongLong();
        r.path = q.value(1).toString();
        r.fileTime = QDateTime::fromString(q.value(2).toString(), Qt::ISODateWithMs);
        r.lastAdded = QDateTime::fromString(q.value(3).toString(), Qt::ISODateWithMs);
        r.series = q.value(4).toInt();
        rows.push_back(r);
    }
    return rows;
}

// Removes one project along with the series that no other project has. The name is looked up first
// as a path, as typed or made canonical, and then as a bare file name.
Error Database::removeProject(const QString& pathOrName) {
    if (!isOpen())
        return d->notOpen();
    Error e;
    const std::vector<ProjectRow> all = projects(&e);
    if (e)
        return e;
    const QFileInfo given(pathOrName);
    const QString absolute = projectPathOf(given);
    std::vector<int64_t> matches;
    for (const ProjectRow& p : all)
        if (p.path == pathOrName || p.path == absolute)
            matches.push_back(p.id);
    // A bare file name is tried when no path matched and the text has no slash. If a/x and b/x are
    // both in the library, x finds two, and nothing is removed.
    if (matches.empty() && !pathOrName.contains(u'/'))
        for (const ProjectRow& p : all)
            if (QFileInfo(p.path).fileName() == pathOrName)
                matches.push_back(p.id);
    if (matches.size() != 1)
        return makeError(
            ErrorKind::NotFound,
            matches.empty()
                ? QStringLiteral("no project \"%1\" in the library").arg(pathOrName)
                : QStringLiteral("\"%1\" names %2 projects of the library; give the whole path")
                      .arg(pathOrName)
                      .arg(matches.size()),
            matches.empty()
                ? QStringLiteral("проекта «%1» в библиотеке нет").arg(pathOrName)
                : QStringLiteral("«%1» подходит к %2 проектам библиотеки; укажите полный путь")
                      .arg(pathOrName)
                      .arg(matches.size()));
    const qint64 id = matches.front();
    // Each pass is a whole transaction, started afresh after a retryable failure, with up to 100
    // tries and waits of 20 ms.
    for (int attempt = 0;; ++attempt) {
        QSqlError err;
        if (!d->begin(&err)) {
            if (d->retryLater(err, attempt, 100, 20))
                continue;
            return d->fromSql(err, QStringLiteral("removing a project"));
        }
        QSqlQuery q(d->db());
        bool ok = true;
        // The order matters. The first two statements find the project's own series through
        // sightings, so they must run before its sightings go. The UPDATE then picks a new home
        // among the sightings that are left, the latest seen first. Example: series 7 is in
        // projects 1 and 2; removing 1 keeps the series and its drops, and sets its project_id to
        // 2. Each statement takes the id twice, if need be by a repeated condition, so that one
        // loop can bind them all.
        const char* statements[] = {
            "DELETE FROM drops WHERE series_id IN (SELECT g.series_id FROM sightings g WHERE "
            "g.project_id = ? AND NOT EXISTS (SELECT 1 FROM sightings h WHERE h.series_id = "
            "g.series_id AND h.project_id <> ?))",
            "DELETE FROM series WHERE id IN (SELECT g.series_id FROM sightings g WHERE "
            "g.project_id = ? AND NOT EXISTS (SELECT 1 FROM sightings h WHERE h.series_id = "
            "g.series_id AND h.project_id <> ?))",
            "DELETE FROM sightings WHERE project_id = ? AND project_id = ?",
            "UPDATE series SET project_id = (SELECT g.project_id FROM sightings g WHERE "
            "g.series_id = series.id ORDER BY g.seen DESC, g.project_id DESC LIMIT 1), "
            "series_index = (SELECT g.series_index FROM sightings g WHERE g.series_id = "
            "series.id ORDER BY g.seen DESC, g.project_id DESC LIMIT 1) WHERE project_id = ? AND "
            "project_id = ?",
            "DELETE FROM projects WHERE id = ? AND id = ?",
        };
        for (const char* s : statements) {
            q.prepare(QString::fromLatin1(s));
            q.addBindValue(id);
            q.addBindValue(id);
            if (!(ok = q.exec()))
                break;
        }
        if (ok && d->commit(&err))
            return {};
        // When a statement failed, its error is still in q; when the commit failed, commit() has
        // already filled err.
        if (!ok)
            err = q.lastError();
        // Undoes the deletions made so far, so that a failure leaves the project whole and the
        // next try can begin a new transaction.
        d->rollback();
        if (d->retryLater(err, attempt, 100, 20))
            continue;
        return d->fromSql(err, QStringLiteral("removing a project"));
    }
}

} // namespace Library
