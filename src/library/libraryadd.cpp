// Adding: project files, smartphone projects, archives in memory and whole folders, each add one
// transaction; drops and series known by their hashes.
#include "library/library.h"

#include "i18n/messages.h"
#include "library/libraryinternal.h"
#include "model/comments.h"
#include "model/measuringpoints.h"
#include "model/model.h"
#include "model/projectconverter.h"
#include "model/projectfile.h"
#include "platform/inifile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

namespace Library {

namespace {

// Written in UTC with milliseconds, for instance "2024-03-07T08:05:41.250Z": the times of projects
// and sightings share one zone and one width, so comparing them as plain text also orders them in
// time.
QString isoTime(const QDateTime& t) {
    return t.toUTC().toString(Qt::ISODateWithMs);
}

// The bytes the instrument wrote: the record without the exclusion flag, the program's means and
// the drop count that series forming writes into every record of a series (so that a drop stays
// the same drop when a later download finds its series longer).
QByteArray dropHash(const GaugeRecord& r) {
    GaugeRecord copy;
    // Copied byte for byte, padding included, because the hash below runs over the whole memory of
    // the record and not over its fields one by one.
    std::memcpy(&copy, &r, sizeof copy);
    copy.Excluded = 0;
    copy.DropsInSeries = 0;
    copy.MeanF = 0;
    copy.MeanS = 0;
    copy.MeanEvd = 0;
    copy.MeanKu = 0;
    copy.MeanSV = 0;
    // The layout of GaugeRecord is thereby part of a drop's identity. Moving, resizing or adding a
    // field changes the hash of every drop, and a library filled before the change would take
    // known drops for new ones.
    return QCryptographicHash::hash(
        QByteArrayView(reinterpret_cast<const char*>(&copy), sizeof copy),
        QCryptographicHash::Sha256);
}

// The hashes of the first `count` records, worked out on several threads for a big archive.
std::vector<QByteArray> dropHashes(const Archive& a, int count) {
    // A negative count gives an empty vector, and the loop below then does nothing.
    std::vector<QByteArray> hashes(size_t(std::max(count, 0)));
    // Fewer than 256 records are not worth starting threads for. hardware_concurrency() may return
    // 0 when it does not know, hence the lower bound of 1.
    const int threads =
        count < 256 ? 1 : std::clamp(int(std::thread::hardware_concurrency()), 1, 8);
    // Each part takes every threads-th record: with 4 threads, part 1 hashes records 1, 5, 9 and
    // so on. No two parts write the same element and the vector is never resized, so no lock is
    // needed.
    auto work = [&](int part) {
        for (int i = part; i < count; i += threads)
            hashes[size_t(i)] = dropHash(a.Records[i]);
    };
    if (threads == 1) {
        work(0);
        return hashes;
    }
    std::vector<std::thread> pool;
    // Part 0 runs on the calling thread, so only threads - 1 are started. They must all be joined
    // before the return, as they write into the local vector.
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(work, t);
    work(0);
    for (std::thread& t : pool)
        t.join();
    return hashes;
}

// "2024-03-07 09:05:41" after the table's corrections; made digit by digit, as it is made for
// every drop of every add.
QString dateTimeText(GaugeDT raw) {
    const GaugeDT dt = Model::CheckRecordsDateTime(raw);
    // The century is fixed text and only the last two digits of the year are filled in: a Year of
    // 24 puts '2' and '4' at places 2 and 3. The zeros are the places that put() fills below.
    char16_t text[19] = {u'2', u'0', 0, 0,    u'-', 0, 0,    u'-', 0, 0,
                         u' ', 0,    0, u':', 0,    0, u':', 0,    0};
    auto put = [&](int at, int value) {
        // The second % 10 keeps this to a single digit even for a value of 100 or more: 124 gives
        // "24", not a character beyond '9'.
        text[at] = char16_t(u'0' + value / 10 % 10);
        text[at + 1] = char16_t(u'0' + value % 10);
    };
    put(2, dt.Year);
    put(5, dt.Month);
    put(8, dt.Day);
    put(11, dt.Hour);
    put(14, dt.Minute);
    put(17, dt.Second);
    return QString(reinterpret_cast<const QChar*>(text), 19);
}

// A text for a NOT NULL column: never the null QString, which binds as NULL.
QString notNull(const QString& s) {
    // QStringLiteral("") is empty but not null, which is the difference the SQL driver looks at.
    return s.isNull() ? QStringLiteral("") : s;
}

QVariant optionalValue(const std::optional<double>& v) {
    // The missing value is a NULL that still carries the type double, so the driver binds it as a
    // number column's NULL and a reader can tell "no value" from 0.
    return v ? QVariant(*v) : QVariant(QMetaType::fromType<double>());
}

// The samples as they lie in the record (no copy: the record outlives the statement).
QByteArray curveBytes(const int16_t* samples) {
    // The array only points at the samples. The record has to stay in place and unchanged until
    // the statement has been executed; addOnce binds and executes within one pass of its loop over
    // the drops.
    return QByteArray::fromRawData(reinterpret_cast<const char*>(samples),
                                   CurvePoints * int(sizeof(int16_t)));
}

QString requirementsRecord(const AcceptanceRequirements& r) {
    // No requirements give an empty text, not a text with Rule and Lots alone, so an empty column
    // means that nothing was asked for.
    if (!r.any())
        return QStringLiteral("");
    QStringList parts;
    // A requirement that is not set leaves no key at all. Seventeen significant digits are enough
    // to read back exactly the same double. With evdMin 45 alone, the "each" rule and project
    // lots, the result is "EvdMin=45;Rule=each;Lots=project".
    auto put = [&](const char* key, const std::optional<double>& v) {
        if (v)
            parts << QString::fromLatin1(key) + u'=' + QString::number(*v, 'g', 17);
    };
    put("EvdMin", r.evdMin);
    put("KuMin", r.kuMin);
    put("SVMax", r.svMax);
    put("VMax", r.vMax);
    parts << QStringLiteral("Rule=") +
                 QLatin1String(r.rule == AcceptanceRequirements::Rule::Each ? "each" : "quantile");
    parts << QStringLiteral("Lots=") + QLatin1String(r.lots == AcceptanceRequirements::Lots::Project
                                                         ? "project"
                                                         : "object");
    return parts.join(u';');
}

// Console-free host of the smartphone import: converts into a temporary folder and keeps what
// the converter wanted to tell.
class QuietConverterHost : public ConverterHost, public UserInterface {
public:
    QStringList messages;
    void beforeImport() override {}
    // Without a usable temporary folder this is the empty string; addFile checks folder() for that
    // before it starts the converter.
    QString temporaryFolder() override { return temp_.isValid() ? temp_.path() + u'/' : QString(); }
    bool saveArchive(const Archive& archive, const QString& path) override {
        QString error;
        // The converted project is written without a comment file; a failure is kept as a message,
        // from which addFile takes its error text.
        if (writeProjectFile(path, archive, QByteArray(), &error))
            return true;
        messages << error;
        return false;
    }
    void status(const QString&) override {}
    void history(const QString&) override {}
    void error(const QString& text) override { messages << text; }
    void progress(int, int, bool) override {}
    void warning(const QString& text) override { messages << text; }
    // Nobody is there to answer, so each question of the converter counts as answered with yes.
    bool question(const QString&, bool, Look) override { return true; }
    QString folder() const { return temp_.isValid() ? temp_.path() + u'/' : QString(); }

private:
    // The folder and the converted project in it are deleted together with this object, so the
    // host must outlive the reading of the file.
    QTemporaryDir temp_;
};

// The bit of a drop's exclusion flag in the mask of its series (the drops past the 31st share one).
int excludedBit(int position) {
    // Position 0 gives 1 and position 2 gives 4; from position 30 on the result stays 1 << 30, the
    // highest bit that leaves a 32-bit int positive.
    return 1 << std::min(position, 30);
}

} // namespace

QString projectPathOf(const QFileInfo& info) {
    // The canonical path resolves links and "..", so one file reached by two ways gets one row in
    // projects. It is empty for a file that does not exist, hence the absolute path as the other
    // choice.
    return info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
}

// One attempt at adding an archive, as a single transaction: on true everything is committed, on
// false nothing is and *error tells why. The counts in r are raised along the way and are
// therefore meaningful only after true; addArchive passes a fresh result for each attempt.
bool Database::Impl::addOnce(const Archive& a, const QByteArray& commentFile,
                             const QString& givenPath, const QDateTime& fileTime, AddResult& r,
                             QSqlError* error) {
    const QString path = notNull(givenPath);
    const QSqlDatabase database = db();
    const QString now = isoTime(QDateTime::currentDateTimeUtc());
    IniFile ini;
    ini.loadFromBytes(commentFile);
    const AcceptanceRequirements req = readRequirements(ini);
    std::optional<AcceptanceResult> judged;
    // The judgement and the hashes need only the archive, so they are worked out before begin():
    // from there on an SQLite library is locked against other writers.
    if (req.any())
        judged = evaluateAcceptance(a, req, LangEnglish);
    // RecordCount is cut to the capacity of the record array. The series loop uses its positions
    // both for Records and for hashes, so the ranges from seriesRange() have to end at or below
    // this number.
    const int records = int(std::min<uint32_t>(a.RecordCount, MaxRecords));
    const std::vector<QByteArray> hashes = dropHashes(a, records);

    if (!begin(error))
        return false;
    QSqlQuery q(database);
    // The common way out after a refused statement: keep its error, then end the transaction. The
    // rollback must come before the caller words the error, because PostgreSQL refuses further
    // statements in a failed transaction, even the SELECT 1 of serverAlive().
    auto fail = [&](QSqlQuery& failed) {
        *error = failed.lastError();
        rollback();
        return false;
    };

    // The project.
    q.prepare(QStringLiteral("INSERT INTO projects (path, path_fold, file_time, added, "
                             "requirements, comments) VALUES (?, ?, ?, ?, ?, ?) "
                             "ON CONFLICT (path) DO NOTHING"));
    q.addBindValue(path);
    q.addBindValue(path.toCaseFolded());
    q.addBindValue(isoTime(fileTime));
    q.addBindValue(now);
    q.addBindValue(requirementsRecord(req));
    q.addBindValue(commentFile);
    if (!q.exec())
        return fail(q);
    // ON CONFLICT DO NOTHING reports no affected row when the path is already there. The id is
    // read by a separate SELECT, which serves the new and the known project alike.
    r.projectKnown = q.numRowsAffected() == 0;
    q.prepare(QStringLiteral("SELECT id FROM projects WHERE path = ?"));
    q.addBindValue(path);
    if (!q.exec() || !q.next())
        return fail(q);
    const qint64 projectId = q.value(0).toLongLong();
    if (r.projectKnown) {
        // A project added again keeps its id, and with it its earlier sightings; only what may
        // have changed in the file since is replaced.
        q.prepare(QStringLiteral("UPDATE projects SET file_time = ?, added = ?, requirements = ?, "
                                 "comments = ? WHERE id = ?"));
        q.addBindValue(isoTime(fileTime));
        q.addBindValue(now);
        q.addBindValue(requirementsRecord(req));
        q.addBindValue(commentFile);
        q.addBindValue(projectId);
        if (!q.exec())
            return fail(q);
    }

    // Prepared once and executed again for each series or drop. The values are bound by position,
    // so the order of the addBindValue() calls below must follow the columns of these texts
    // exactly; after an exec() the binding starts again at the first placeholder.
    QSqlQuery insertSeries(database), insertDrop(database), sighting(database),
        knownSeries(database), updateSeries(database), updateDrop(database), moveDrop(database),
        dropOwner(database);
    insertSeries.prepare(QStringLiteral(
        "INSERT INTO series (hash, project_id, series_index, series_no, date_time, dt, mean_f, "
        "mean_s, mean_evd, mean_ku, mean_sv, evd, ku, sv, soil_no, object_no, soil_ru, soil_en, "
        "object_ru, object_en, soil_fold, object_fold, lat_stored, lon_stored, lat, lon, drops, "
        "drops_included, excluded_mask, comment, comment_fold, verdict) VALUES (?, ?, ?, ?, ?, ?, "
        "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
        "ON CONFLICT (hash) DO NOTHING RETURNING id"));
    insertDrop.prepare(QStringLiteral(
        "INSERT INTO drops (hash, series_id, position, excluded, soil_no, object_no, "
        "drops_in_series, drop_no, date_time, series_no, base_diameter, latitude, longitude, "
        "fmax, smax, evd, ku, sv, force_curve, displacement_curve) VALUES (?, ?, ?, ?, ?, ?, ?, "
        "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (hash) DO NOTHING"));
    sighting.prepare(QStringLiteral(
        "INSERT INTO sightings (series_id, project_id, series_index, seen) VALUES (?, ?, ?, ?) "
        "ON CONFLICT (series_id, project_id) DO UPDATE SET series_index = EXCLUDED.series_index, "
        "seen = EXCLUDED.seen"));
    knownSeries.prepare(QStringLiteral(
        "SELECT id, mean_f, mean_s, mean_evd, mean_ku, mean_sv, excluded_mask, comment, verdict, "
        "drops_included FROM series WHERE hash = ?"));
    updateSeries.prepare(QStringLiteral(
        "UPDATE series SET project_id = ?, series_index = ?, mean_f = ?, mean_s = ?, "
        "mean_evd = ?, mean_ku = ?, mean_sv = ?, evd = ?, ku = ?, sv = ?, drops_included = ?, "
        "excluded_mask = ?, comment = ?, comment_fold = ?, verdict = ?, soil_ru = ?, soil_en = ?, "
        "object_ru = ?, object_en = ?, soil_fold = ?, object_fold = ? WHERE id = ?"));
    updateDrop.prepare(
        QStringLiteral("UPDATE drops SET excluded = ? WHERE series_id = ? AND position = ?"));
    dropOwner.prepare(QStringLiteral("SELECT series_id FROM drops WHERE hash = ?"));
    moveDrop.prepare(QStringLiteral(
        "UPDATE drops SET series_id = ?, position = ?, excluded = ? WHERE hash = ?"));
    // Ids of series that have lost at least one drop to another during this add. They are only
    // candidates for deletion and may occur many times.
    std::vector<qint64> emptied;

    // k stays the position in the archive even when an empty series is skipped, since the
    // verdicts, the comments and series_index are all looked up or stored by it.
    for (uint32_t k = 0; k < a.SeriesCount; ++k) {
        const SeriesRange range = seriesRange(a, int(k));
        if (range.length() <= 0)
            continue;
        // A series is known by the hashes of its drops in their order. One drop more makes it
        // another series, while a changed exclusion flag, mean or comment leaves it the same one
        // and leads to the update branch below.
        QCryptographicHash seriesHash(QCryptographicHash::Sha256);
        int mask = 0, included = 0;
        for (int i = range.first; i < range.end; ++i) {
            seriesHash.addData(hashes[size_t(i)]);
            if (a.Records[i].Excluded != 0)
                mask |= excludedBit(i - range.first);
            else
                ++included;
        }
        const QByteArray sHash = seriesHash.result();
        const GaugeRecord& first = a.Records[range.first];
        const auto evd = shownValue(first.MeanEvd, 1);
        const auto ku = shownValue(first.MeanKu, 2, true);
        // The shown value drops the sign, while the mean_sv column keeps the number as the record
        // has it.
        const auto sv = shownValue(std::fabs(first.MeanSV), 3);
        const QString soil[2] = {Model::PreparePrintSoilName(a, first.SoilNo, LangRussian),
                                 Model::PreparePrintSoilName(a, first.SoilNo, LangEnglish)};
        const QString object[2] = {Model::PreparePrintObjectName(a, first.ObjectNo, LangRussian),
                                   Model::PreparePrintObjectName(a, first.ObjectNo, LangEnglish)};
        // Both languages lie case-folded in one column; the line break keeps the end of one name
        // from running together with the start of the other.
        const QString soilFold = (soil[0] + u'\n' + soil[1]).toCaseFolded();
        const QString objectFold = (object[0] + u'\n' + object[1]).toCaseFolded();
        QString comment = notNull(GetComment(a, ini, int(k)));
        // Line ends are made uniform before storing and comparing, so that the same comment with
        // other line ends does not count as a change.
        comment.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        // Without requirements the verdict stays a typed NULL, which differs from every real
        // verdict, including one whose number is 0.
        QVariant verdict(QMetaType::fromType<int>());
        if (judged)
            verdict = int(judged->series[k].verdict);
        // The means as the record holds them and as shown: the same columns on insert and update.
        auto bindMeans = [&](QSqlQuery& s) {
            s.addBindValue(double(first.MeanF));
            s.addBindValue(double(first.MeanS));
            s.addBindValue(double(first.MeanEvd));
            s.addBindValue(double(first.MeanKu));
            s.addBindValue(double(first.MeanSV));
            s.addBindValue(optionalValue(evd));
            s.addBindValue(optionalValue(ku));
            s.addBindValue(optionalValue(sv));
        };
        auto bindNames = [&](QSqlQuery& s) {
            s.addBindValue(soil[0]);
            s.addBindValue(soil[1]);
            s.addBindValue(object[0]);
            s.addBindValue(object[1]);
            s.addBindValue(soilFold);
            s.addBindValue(objectFold);
        };

        insertSeries.addBindValue(sHash);
        insertSeries.addBindValue(projectId);
        insertSeries.addBindValue(int(k));
        insertSeries.addBindValue(int(first.SeriesNo));
        insertSeries.addBindValue(dateTimeText(first.DateTime));
        // The bytes of the date as recorded are kept beside the text, because dateTimeText() has
        // already applied the corrections to the latter.
        insertSeries.addBindValue(
            QByteArray(reinterpret_cast<const char*>(&first.DateTime), sizeof(GaugeDT)));
        bindMeans(insertSeries);
        insertSeries.addBindValue(int(first.SoilNo));
        insertSeries.addBindValue(int(first.ObjectNo));
        bindNames(insertSeries);
        insertSeries.addBindValue(first.Latitude);
        insertSeries.addBindValue(first.Longitude);
        insertSeries.addBindValue(
            optionalValue(MeasuringPoints::decimalDegrees(Model::Latitude, first.Latitude)));
        insertSeries.addBindValue(
            optionalValue(MeasuringPoints::decimalDegrees(Model::Longitude, first.Longitude)));
        insertSeries.addBindValue(range.length());
        insertSeries.addBindValue(included);
        insertSeries.addBindValue(mask);
        insertSeries.addBindValue(comment);
        insertSeries.addBindValue(comment.toCaseFolded());
        insertSeries.addBindValue(verdict);
        if (!insertSeries.exec())
            return fail(insertSeries);
        qint64 seriesId = 0;
        // RETURNING gives a row only when the insert took place, so next() is what separates a new
        // series from a known one.
        if (insertSeries.next()) {
            seriesId = insertSeries.value(0).toLongLong();
            insertSeries.finish();
            ++r.seriesAdded;
            for (int i = range.first; i < range.end; ++i) {
                const GaugeRecord& d = a.Records[i];
                insertDrop.addBindValue(hashes[size_t(i)]);
                insertDrop.addBindValue(seriesId);
                insertDrop.addBindValue(i - range.first);
                insertDrop.addBindValue(int(d.Excluded != 0));
                insertDrop.addBindValue(int(d.SoilNo));
                insertDrop.addBindValue(int(d.ObjectNo));
                insertDrop.addBindValue(int(d.DropsInSeries));
                insertDrop.addBindValue(int(d.DropNo));
                insertDrop.addBindValue(dateTimeText(d.DateTime));
                insertDrop.addBindValue(int(d.SeriesNo));
                insertDrop.addBindValue(int(d.BaseDiameter));
                insertDrop.addBindValue(d.Latitude);
                insertDrop.addBindValue(d.Longitude);
                insertDrop.addBindValue(double(d.Fmax));
                insertDrop.addBindValue(double(d.Smax));
                insertDrop.addBindValue(double(d.Evd));
                insertDrop.addBindValue(double(d.Ku));
                insertDrop.addBindValue(double(d.SV));
                insertDrop.addBindValue(curveBytes(d.ForceCurve));
                insertDrop.addBindValue(curveBytes(d.DisplacementCurve));
                if (!insertDrop.exec())
                    return fail(insertDrop);
                // No affected row means that the hash is already in the library. Example: series X
                // holds drops A and B, and a later download brings A, B and C. Its hash is new, so
                // series Y is made; A and B are moved to positions 0 and 1 of Y, C is inserted,
                // and X is left without drops. The result counts one added drop and two known
                // ones.
                if (insertDrop.numRowsAffected() > 0) {
                    ++r.dropsAdded;
                    continue;
                }
                // A drop known from another series (one that has grown since): it moves here.
                ++r.dropsKnown;
                // The owner has to be read before the move, which overwrites series_id and with it
                // the only trace of the series the drop came from.
                dropOwner.addBindValue(hashes[size_t(i)]);
                if (!dropOwner.exec())
                    return fail(dropOwner);
                if (dropOwner.next())
                    emptied.push_back(dropOwner.value(0).toLongLong());
                dropOwner.finish();
                moveDrop.addBindValue(seriesId);
                moveDrop.addBindValue(i - range.first);
                moveDrop.addBindValue(int(d.Excluded != 0));
                moveDrop.addBindValue(hashes[size_t(i)]);
                if (!moveDrop.exec())
                    return fail(moveDrop);
            }
        } else {
            insertSeries.finish();
            ++r.seriesKnown;
            r.dropsKnown += range.length();
            knownSeries.addBindValue(sHash);
            if (!knownSeries.exec())
                return fail(knownSeries);
            if (!knownSeries.next()) {
                // Inserted by another add that has not committed yet would have blocked us;
                // a row that is gone again means that add rolled back: try the whole add again.
                *error = QSqlError(QString(), QStringLiteral("series vanished"),
                                   QSqlError::TransactionError,
                                   postgres ? QStringLiteral("40001") : QStringLiteral("5"));
                knownSeries.finish();
                rollback();
                return false;
            }
            seriesId = knownSeries.value(0).toLongLong();
            // This decides only whether the series counts as updated; the UPDATE below runs in any
            // case. New names, another project or another index are therefore written without
            // being counted. The exact comparison works because a float passes through a double
            // column unchanged.
            const bool changed =
                knownSeries.value(1).toDouble() != double(first.MeanF) ||
                knownSeries.value(2).toDouble() != double(first.MeanS) ||
                knownSeries.value(3).toDouble() != double(first.MeanEvd) ||
                knownSeries.value(4).toDouble() != double(first.MeanKu) ||
                knownSeries.value(5).toDouble() != double(first.MeanSV) ||
                knownSeries.value(6).toInt() != mask ||
                knownSeries.value(7).toString() != comment ||
                knownSeries.value(8).isNull() != verdict.isNull() ||
                (!verdict.isNull() && knownSeries.value(8).toInt() != verdict.toInt());
            // Read before finish(), which discards the row.
            const int oldMask = knownSeries.value(6).toInt();
            knownSeries.finish();
            if (changed)
                ++r.seriesUpdated;
            // The series now points to the project it was seen in last; the earlier projects
            // remain linked through sightings.
            updateSeries.addBindValue(projectId);
            updateSeries.addBindValue(int(k));
            bindMeans(updateSeries);
            updateSeries.addBindValue(included);
            updateSeries.addBindValue(mask);
            updateSeries.addBindValue(comment);
            updateSeries.addBindValue(comment.toCaseFolded());
            updateSeries.addBindValue(verdict);
            bindNames(updateSeries);
            updateSeries.addBindValue(seriesId);
            if (!updateSeries.exec())
                return fail(updateSeries);
            // The same series hash means the same drops in the same places, so the drop rows stay
            // and only flags whose bit differs are written. With an old mask of 5 (positions 0 and
            // 2) and a new one of 4, position 0 alone is updated.
            if (oldMask != mask) {
                for (int i = range.first; i < range.end; ++i) {
                    const int bit = excludedBit(i - range.first);
                    if ((oldMask & bit) == (mask & bit))
                        continue;
                    updateDrop.addBindValue(int(a.Records[i].Excluded != 0));
                    updateDrop.addBindValue(seriesId);
                    updateDrop.addBindValue(i - range.first);
                    if (!updateDrop.exec())
                        return fail(updateDrop);
                }
            }
        }
        // One row for each pair of series and project: adding the project again renews its index
        // and time instead of making a second row.
        sighting.addBindValue(seriesId);
        sighting.addBindValue(projectId);
        sighting.addBindValue(int(k));
        sighting.addBindValue(now);
        if (!sighting.exec())
            return fail(sighting);
    }
    // Series whose drops all moved into a longer one are gone.
    if (!emptied.empty()) {
        // Sorted first, because unique() removes only neighbouring duplicates.
        std::sort(emptied.begin(), emptied.end());
        emptied.erase(std::unique(emptied.begin(), emptied.end()), emptied.end());
        // NOT EXISTS protects a series that still has drops. That includes a series listed because
        // it held the same drop twice: the second insert then finds the series itself as the
        // owner. The sightings go first, as they refer to the series by its id.
        for (qint64 id : emptied) {
            for (const char* sql :
                 {"DELETE FROM sightings WHERE series_id = ? AND NOT EXISTS (SELECT 1 FROM drops "
                  "WHERE series_id = ?)",
                  "DELETE FROM series WHERE id = ? AND NOT EXISTS (SELECT 1 FROM drops WHERE "
                  "series_id = ?)"}) {
                q.prepare(QString::fromLatin1(sql));
                q.addBindValue(id);
                q.addBindValue(id);
                if (!q.exec())
                    return fail(q);
            }
        }
    }
    // Assigning an empty query releases the statement, so that no result of it is still open on
    // the connection at COMMIT.
    q = QSqlQuery();
    // SQLite can refuse a COMMIT and leave the transaction open; without the rollback the next
    // attempt could not begin one.
    if (!commit(error)) {
        rollback();
        return false;
    }
    return true;
}

AddResult Database::addArchive(const Archive& a, const QByteArray& commentFile, const QString& path,
                               const QDateTime& fileTime) {
    AddResult r;
    r.projectPath = path;
    if (!isOpen()) {
        r.error = d->notOpen();
        return r;
    }
    // Settled once before the loop, so that all attempts record the same file time.
    const QDateTime time = fileTime.isValid() ? fileTime : QDateTime::currentDateTimeUtc();
    for (int attempt = 0;; ++attempt) {
        // A new result for each attempt; otherwise the counts of an attempt that was rolled back
        // would be added to those of the next.
        AddResult tryResult;
        tryResult.projectPath = path;
        QSqlError e;
        if (d->addOnce(a, commentFile, path, time, tryResult, &e))
            return tryResult;
        // The waits grow from 10 ms to 110 ms and then stay there. After 100 of them, about 10.5
        // seconds in sum, the next failure is final; an error that is not retryable ends the loop
        // at once.
        if (d->retryLater(e, attempt, 100, 10 + 10 * std::min(attempt, 10)))
            continue;
        r.error = d->fromSql(e, QStringLiteral("adding \"%1\"").arg(path));
        if (r.error.kind == ErrorKind::ServerGone)
            r.error.ru = QStringLiteral("связь с сервером %1 прервалась при добавлении «%2»; "
                                        "проект не добавлен (%3)")
                             .arg(d->url.text(), path, e.text().trimmed());
        return r;
    }
}

AddResult Database::addFile(const QString& path) {
    AddResult r;
    const QFileInfo info(path);
    r.projectPath = projectPathOf(info);
    auto unreadable = [&](const QString& en, const QString& ru) {
        r.error = makeError(ErrorKind::UnreadableFile, r.projectPath + QStringLiteral(": ") + en,
                            r.projectPath + QStringLiteral(": ") + ru);
        return r;
    };
    if (!info.isFile())
        return unreadable(QStringLiteral("no such file"), QStringLiteral("файл не найден"));
    auto archive = std::make_unique<Archive>();
    QString projectFile = r.projectPath;
    // Declared outside the branch below because the converted file lies in its temporary folder
    // and is read only after the branch has ended.
    QuietConverterHost host;
    if (info.suffix().compare(QLatin1String("vrk"), Qt::CaseInsensitive) == 0) {
        if (host.folder().isEmpty())
            return unreadable(QStringLiteral("no temporary folder for the import"),
                              QStringLiteral("нет временной папки для импорта"));
        TProjectConverter converter(*archive, host, host);
        // Only the place to read from changes. The library still records the path and the time of
        // the smartphone project itself, so adding it again finds the same project row.
        projectFile = converter.Convert(r.projectPath, host.folder() + QStringLiteral("p.vrk12"));
        if (projectFile.isEmpty())
            return unreadable(host.messages.isEmpty()
                                  ? QStringLiteral("the smartphone project could not be converted")
                                  : host.messages.last(),
                              host.messages.isEmpty()
                                  ? QStringLiteral("проект смартфона не удалось преобразовать")
                                  : host.messages.last());
    }
    const ProjectReadResult read = readProjectFile(projectFile, *archive);
    if (!read.ok())
        return unreadable(projectReadErrorText(read), projectReadReason(read, LangRussian));
    AddResult added = addArchive(*archive, read.comments, r.projectPath, info.lastModified());
    return added;
}

// Folders are searched with all their subfolders, while a path that is not a folder is passed on
// whatever its suffix, so that a mistyped name surfaces as an error in addFile instead of
// vanishing here.
QStringList Database::projectFiles(const QStringList& paths) {
    QStringList files;
    auto isProject = [](const QFileInfo& f) {
        const QString s = f.suffix().toLower();
        return s == u"vrk12" || s == u"vrk";
    };
    for (const QString& p : paths) {
        const QFileInfo info(p);
        if (info.isDir()) {
            QStringList found;
            QDirIterator it(p, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QFileInfo f(it.next());
                if (!isProject(f))
                    continue;
                // A smartphone project already converted beside itself is that project.
                if (f.suffix().toLower() == u"vrk" &&
                    QFileInfo::exists(f.filePath() + QStringLiteral("12")))
                    continue;
                found << f.filePath();
            }
            // The directory iterator promises no order. Sorting within each folder makes the
            // sequence repeatable, while the folders keep the order in which they were given.
            found.sort();
            files += found;
        } else {
            files << p;
        }
    }
    return files;
}

FolderAddResult Database::addPaths(const QStringList& paths, const Progress& progress) {
    FolderAddResult total;
    const QStringList files = projectFiles(paths);
    for (int i = 0; i < files.size(); ++i) {
        // Asked before each file with the number of files already handled. On false the run stops,
        // but the files before it stay in the library, each having been committed by itself.
        if (progress && !progress(i, int(files.size()), files[i])) {
            total.error = makeError(ErrorKind::Cancelled, QStringLiteral("cancelled"),
                                    QStringLiteral("отменено"));
            return total;
        }
        const AddResult r = addFile(files[i]);
        if (r.error) {
            // An unreadable file concerns only itself and the run goes on. Any other error, such
            // as a lost server, would meet the following files too, so it ends the run and becomes
            // the error of the whole.
            if (r.error.kind == ErrorKind::UnreadableFile) {
                total.failed.push_back(r);
                continue;
            }
            total.failed.push_back(r);
            total.error = r.error;
            return total;
        }
        ++total.filesAdded;
        total.seriesAdded += r.seriesAdded;
        total.seriesKnown += r.seriesKnown;
        total.seriesUpdated += r.seriesUpdated;
        total.dropsAdded += r.dropsAdded;
    }
    // The closing call reports all files as handled, for three files (3, 3) with an empty name;
    // its answer is not used, as nothing is left to cancel.
    if (progress)
        progress(int(files.size()), int(files.size()), QString());
    return total;
}

} // namespace Library
