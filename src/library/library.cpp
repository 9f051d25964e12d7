/*
 * Keeps drop weight measurements from many project files in one SQL database, SQLite or
 * PostgreSQL, and answers questions about them. A file goes through addFile to addArchive, which
 * runs addOnce as one transaction and repeats it after a conflict with another writer. Drops and
 * series are recognised by SHA-256 hashes, so adding a project again refreshes rows rather than
 * doubling them, and sightings record which projects contain a series. Queries, counts and
 * statistics share the condition built by whereOf. They need a successful open, which also brings
 * the schema up to date; without it they report notOpen.
 */
#include "library/library.h"

#include "i18n/messages.h"
#include "library/schema.h"
#include "model/comments.h"
#include "model/measuringpoints.h"
#include "model/model.h"
#include "model/projectconverter.h"
#include "model/projectfile.h"
#include "platform/folders.h"
#include "platform/inifile.h"

#include <QAtomicInteger>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <thread>

namespace Library {

namespace {

// English comes before Russian here, the reverse of the catalogue's column order; swapped
// arguments compile but show the wrong language.
Error makeError(ErrorKind kind, const QString& en, const QString& ru) {
    return Error{kind, en, ru};
}

// UTC with fixed-width milliseconds, so that comparing two of these texts compares the times;
// removeProject relies on it when it orders sightings by seen.
QString isoTime(const QDateTime& t) {
    return t.toUTC().toString(Qt::ISODateWithMs);
}

// The bytes the instrument wrote: the record without the exclusion flag, the program's means and
// the drop count that series forming writes into every record of a series (so that a drop stays
// the same drop when a later download finds its series longer).
QByteArray dropHash(const GaugeRecord& r) {
    // memcpy takes the record byte for byte, so the hash depends on nothing but the bytes in the
    // archive. A change to GaugeRecord's layout or to the list of cleared fields gives stored
    // drops new hashes, and the next add would take known drops for new ones.
    GaugeRecord copy;
    std::memcpy(&copy, &r, sizeof copy);
    copy.Excluded = 0;
    copy.DropsInSeries = 0;
    copy.MeanF = 0;
    copy.MeanS = 0;
    copy.MeanEvd = 0;
    copy.MeanKu = 0;
    copy.MeanSV = 0;
    return QCryptographicHash::hash(
        QByteArrayView(reinterpret_cast<const char*>(&copy), sizeof copy),
        QCryptographicHash::Sha256);
}

// The hashes of the first `count` records, worked out on several threads for a big archive.
std::vector<QByteArray> dropHashes(const Archive& a, int count) {
    // Sized in full before the threads start: each slot is then written by one thread and the
    // vector never reallocates, so no lock is needed. A negative count gives an empty vector.
    std::vector<QByteArray> hashes(size_t(std::max(count, 0)));
    // Below 256 records one thread does it all. hardware_concurrency() may return 0 when the
    // number is unknown; the clamp turns that into 1 and caps big machines at 8.
    const int threads =
        count < 256 ? 1 : std::clamp(int(std::thread::hardware_concurrency()), 1, 8);
    // Part p takes records p, p + threads, p + 2 * threads and so on; with 4 threads part 1 hashes
    // 1, 5, 9. The parts never overlap and together cover every index below count.
    auto work = [&](int part) {
        for (int i = part; i < count; i += threads)
            hashes[size_t(i)] = dropHash(a.Records[i]);
    };
    if (threads == 1) {
        work(0);
        return hashes;
    }
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(work, t);
    // The calling thread does part 0 itself. The joins must come before the return, since the
    // workers hold references to this function's locals.
    work(0);
    for (std::thread& t : pool)
        t.join();
    return hashes;
}

// "2024-03-07 09:05:41" after the table's corrections; made digit by digit, as it is made for
// every drop of every add.
QString dateTimeText(GaugeDT raw) {
    // The fixed width and the leading zeros matter beyond looks: whereOf compares this text with
    // date bounds, queries sort by it, and the monthly statistics cut off its first 7 characters,
    // "2024-03".
    const GaugeDT dt = Model::CheckRecordsDateTime(raw);
    // The century is fixed as 20, so a year field of 24 gives 2024. The zeros mark the twelve
    // places that put() fills.
    char16_t text[19] = {u'2', u'0', 0, 0,    u'-', 0, 0,    u'-', 0, 0,
                         u' ', 0,    0, u':', 0,    0, u':', 0,    0};
    // Writes the last two decimal digits: 7 becomes "07" and 41 becomes "41". A value of 100 or
    // more loses its hundreds, so the text keeps its 19 characters.
    auto put = [&](int at, int value) {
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
    return s.isNull() ? QStringLiteral("") : s;
}

// An empty optional becomes a null variant that still carries the type double; it binds as NULL,
// which optionalOf turns back into an empty optional.
QVariant optionalValue(const std::optional<double>& v) {
    return v ? QVariant(*v) : QVariant(QMetaType::fromType<double>());
}

std::optional<double> optionalOf(const QVariant& v) {
    if (v.isNull())
        return std::nullopt;
    return v.toDouble();
}

// A LIKE pattern matching `text` literally anywhere (with '\' as the escape character).
QString containsPattern(const QString& text) {
    // The SQL that uses the pattern has to name the escape character with ESCAPE, and its column
    // has to hold case-folded text, as the *_fold columns do: LIKE folds only ASCII letters in
    // SQLite and none in PostgreSQL. The text 50%_A becomes %50\%\_a%.
    QString escaped;
    for (QChar c : text.toCaseFolded()) {
        if (c == u'\\' || c == u'%' || c == u'_')
            escaped += u'\\';
        escaped += c;
    }
    return u'%' + escaped + u'%';
}

// The samples as they lie in the record (no copy: the record outlives the statement).
QByteArray curveBytes(const int16_t* samples) {
    // The length is CurvePoints samples of 16 bits in the machine's own byte order, which a reader
    // of the curve columns has to assume as well.
    return QByteArray::fromRawData(reinterpret_cast<const char*>(samples),
                                   CurvePoints * int(sizeof(int16_t)));
}

// Gives, for example, EvdMin=45;SVMax=3.5;Rule=each;Lots=object. Limits that are not set are left
// out, while Rule and Lots are written whenever any() holds. Seventeen significant digits are
// enough to read a double back exactly. Without requirements the text is empty rather than null,
// which would bind as NULL.
QString requirementsRecord(const AcceptanceRequirements& r) {
    if (!r.any())
        return QStringLiteral("");
    QStringList parts;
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
    // Errors and warnings in the order they came; addFile gives the last one as the reason when a
    // conversion fails.
    QStringList messages;
    void beforeImport() override {}
    // An empty text tells that the folder could not be made. The trailing slash lets a file name
    // be appended directly.
    QString temporaryFolder() override { return temp_.isValid() ? temp_.path() + u'/' : QString(); }
    // A write failure ends up in messages as well as in the return value, so that addFile can name
    // the cause.
    bool saveArchive(const Archive& archive, const QString& path) override {
        QString error;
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
    // Nobody is there to ask, so the converter gets a yes to every question.
    bool question(const QString&, bool, Look) override { return true; }
    QString folder() const { return temp_.isValid() ? temp_.path() + u'/' : QString(); }

private:
    // Removes the folder with its contents when the host goes out of scope, so the converted file
    // has to be read while the host is alive.
    QTemporaryDir temp_;
};

// Numbers the connection names. Qt keeps connections in one program-wide list by name, and adding
// a second under a used name would replace the first.
QAtomicInteger<quint64> connectionCounter;

enum class Retry { No, Yes };

} // namespace

// Any value other than LangEnglish gives the Russian text, the same rule as in Msg().
QString Error::text(int language) const {
    return language == LangEnglish ? en : ru;
}

// User and database name are percent-encoded, so that a special character in them does not shift
// the parts of the URL: the user a@b is written a%40b. No password is put in, as the text goes
// into messages. A negative port means that none was given.
QString DatabaseUrl::text() const {
    if (kind == Kind::Sqlite)
        return QStringLiteral("sqlite:") + path;
    QString t = QStringLiteral("postgresql://");
    if (!user.isEmpty())
        t += QString::fromUtf8(QUrl::toPercentEncoding(user)) + u'@';
    t += host;
    if (port >= 0)
        t += u':' + QString::number(port);
    if (!database.isEmpty())
        t += u'/' + QString::fromUtf8(QUrl::toPercentEncoding(database));
    return t;
}

// Success and failure are told apart by r.url: it is set only on a successful return, otherwise
// the two error texts are filled.
UrlParse parseUrl(const QString& text) {
    UrlParse r;
    const QString t = text.trimmed();
    auto bad = [&](const QString& en, const QString& ru) {
        r.errorEn = en;
        r.errorRu = ru;
        return r;
    };
    if (t.startsWith(QLatin1String("sqlite:"))) {
        const QString path = t.mid(7);
        if (path.isEmpty())
            return bad(QStringLiteral("the SQLite URL names no file: \"%1\"").arg(t),
                       QStringLiteral("в адресе SQLite нет имени файла: «%1»").arg(t));
        DatabaseUrl u;
        u.kind = DatabaseUrl::Kind::Sqlite;
        // Made absolute at once, so that the URL goes on naming the same file if the working
        // directory changes later.
        u.path = QFileInfo(path).absoluteFilePath();
        r.url = u;
        return r;
    }
    if (t.startsWith(QLatin1String("postgresql://")) ||
        t.startsWith(QLatin1String("postgres://"))) {
        // Strict mode refuses malformed text where the tolerant mode would repair it, so a
        // mistyped address is reported rather than turned into another one.
        const QUrl url(t, QUrl::StrictMode);
        // What a message may repeat of the URL: never a password typed into it.
        const QString shown = url.toString(QUrl::RemovePassword);
        if (!url.isValid() || !url.query().isEmpty() || !url.fragment().isEmpty())
            return bad(QStringLiteral("not a PostgreSQL URL: \"%1\" (expected "
                                      "postgresql://user@host:port/database)")
                           .arg(shown),
                       QStringLiteral("неверный адрес PostgreSQL: «%1» (нужен вид "
                                      "postgresql://пользователь@сервер:порт/база)")
                           .arg(shown));
        if (!url.password().isEmpty())
            return bad(QStringLiteral("a password does not belong in the URL (it would be kept in "
                                      "the settings file): put it in ~/.pgpass or enter it when "
                                      "asked"),
                       QStringLiteral("пароль не пишут в адрес (он остался бы в файле настроек): "
                                      "укажите его в ~/.pgpass или введите по запросу"));
        DatabaseUrl u;
        u.kind = DatabaseUrl::Kind::Postgres;
        u.user = url.userName(QUrl::FullyDecoded);
        u.host = url.host(QUrl::FullyDecoded);
        // -1 stands for no port; text() and open() then leave it out.
        u.port = url.port(-1);
        QString db = url.path(QUrl::FullyDecoded);
        if (db.startsWith(u'/'))
            db = db.mid(1);
        if (db.contains(u'/'))
            return bad(QStringLiteral("not a PostgreSQL URL: \"%1\"").arg(shown),
                       QStringLiteral("неверный адрес PostgreSQL: «%1»").arg(shown));
        u.database = db;
        r.url = u;
        return r;
    }
    return bad(QStringLiteral("unknown database URL \"%1\" (expected sqlite:FILE or "
                              "postgresql://user@host:port/database)")
                   .arg(t),
               QStringLiteral("неизвестный адрес базы «%1» (нужен sqlite:ФАЙЛ или "
                              "postgresql://пользователь@сервер:порт/база)")
                   .arg(t));
}

// The file name is appended without a separator, so documentsFolder() has to return a path that
// ends in one.
QString defaultUrl() {
    return QStringLiteral("sqlite:") + Folders::documentsFolder() +
           QStringLiteral("Library.sqlite");
}

// The thirteen cells run from series number to drop count, and whoever shows them relies on these
// indexes. The texts come from the raw means and the stored coordinates, not from the optional evd
// and ku that the filters use.
Table1Row table1Texts(const SeriesRow& row, int language) {
    // Brought down to 0 or 1 because it indexes the soil and object name arrays.
    const int lang = language == LangEnglish ? 1 : 0;
    Table1Row t;
    t[0] = QString::number(row.seriesNo);
    t[1] = Model::PreparePrintDateDDMMYY(row.dateTime);
    t[2] = Model::PreparePrintTimeHHMMSS(row.dateTime);
    t[3] = Model::PreparePrintEvd(row.meanEvd);
    t[4] = Model::PreparePrintKu(row.meanKu);
    t[5] = Model::PreparePrintSV(std::fabs(row.meanSV));
    t[6] = Model::PreparePrintF(row.meanF);
    t[7] = Model::PreparePrintS(row.meanS);
    t[8] = row.soil[lang];
    t[9] = row.object[lang];
    t[10] = Model::PreparePrintCoord(Model::Latitude, row.latitudeStored, language);
    t[11] = Model::PreparePrintCoord(Model::Longitude, row.longitudeStored, language);
    t[12] = QString::number(row.drops);
    return t;
}

// ---------------------------------------------------------------------------------------------

struct Database::Impl {
    // Name under which Qt keeps the connection; empty means that none is registered, and isOpen
    // and closeConnection go by that. Qt allows a connection to be used only in the thread that
    // made it, so a Database is bound to the thread that opened it.
    QString connection;
    DatabaseUrl url;
    bool postgres = false;
    bool damaged = false;

    QSqlDatabase db() const { return QSqlDatabase::database(connection, false); }

    ~Impl() { closeConnection(); }

    // May be called repeatedly: the name is cleared at the end, and an empty name returns at once.
    void closeConnection() {
        if (connection.isEmpty())
            return;
        {
            // This handle has to be destroyed before removeDatabase, hence the inner block. Qt
            // warns when a connection is removed while still in use, and queries left on it stop
            // working.
            QSqlDatabase d = QSqlDatabase::database(connection, false);
            if (d.isOpen())
                d.close();
        }
        QSqlDatabase::removeDatabase(connection);
        connection.clear();
    }

    // Tells a passing conflict with another writer from a real failure. PostgreSQL reports 40001
    // for a serialization failure and 40P01 for a deadlock. SQLite may give an extended code whose
    // low byte is the primary one: 517 counts as busy, as 517 & 0xff is 5.
    bool retryable(const QSqlError& e) const {
        const QString code = e.nativeErrorCode();
        if (postgres)
            return code == u"40001" || code == u"40P01";
        const int primary = code.toInt() & 0xff; // SQLITE_BUSY, SQLITE_LOCKED
        return primary == 5 || primary == 6;
    }

    // What a failed statement tells the user; the connection is checked for a server gone.
    Error fromSql(const QSqlError& e, const QString& doing) {
        // In SQLite 11 means a corrupt database and 26 a file that is no database. The low byte is
        // tested too, so that an extended code such as 267 (267 & 0xff = 11) counts as damage.
        const QString code = e.nativeErrorCode();
        const QString said = e.text().trimmed();
        if (!postgres && (code == u"11" || code == u"26" || (code.toInt() & 0xff) == 11 ||
                          (code.toInt() & 0xff) == 26)) {
            damaged = true;
            return makeError(ErrorKind::Damaged,
                             QStringLiteral("the library file \"%1\" is damaged (%2); it was left "
                                            "as it is")
                                 .arg(url.path, said),
                             QStringLiteral("файл библиотеки «%1» повреждён (%2); он оставлен "
                                            "как был")
                                 .arg(url.path, said));
        }
        // Class 08 holds the connection failures, and 57P codes come from a server that shuts down
        // or ends the session. The probe stands last, so it costs a round trip only when the codes
        // say nothing. Roll back before calling fromSql: an aborted PostgreSQL transaction refuses
        // SELECT 1 too, and a plain failure would then be reported as a lost server.
        if (postgres && (code.startsWith(u"08") || code.startsWith(u"57P") ||
                         e.type() == QSqlError::ConnectionError || !serverAlive())) {
            return makeError(ErrorKind::ServerGone,
                             QStringLiteral("the connection to the server %1 broke while %2 (%3); "
                                            "nothing of it was kept")
                                 .arg(url.text(), doing, said),
                             QStringLiteral("связь с сервером %1 прервалась (%2); ничего из "
                                            "начатого не сохранено")
                                 .arg(url.text(), said));
        }
        return makeError(ErrorKind::Database,
                         QStringLiteral("the database refused while %1: %2").arg(doing, said),
                         QStringLiteral("база данных отказала: %1").arg(said));
    }

    bool serverAlive() {
        QSqlQuery q(db());
        return q.exec(QStringLiteral("SELECT 1")) && q.next();
    }

    bool exec(QSqlQuery& q, QSqlError* error) {
        if (q.exec())
            return true;
        *error = q.lastError();
        return false;
    }

    // BEGIN IMMEDIATE takes SQLite's write lock at once, so a conflict shows here, before any work
    // is done. A plain BEGIN would start as a reader and could fail as busy halfway, at the first
    // write.
    bool begin(QSqlError* error) {
        QSqlQuery q(db());
        if (q.exec(postgres ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE")))
            return true;
        *error = q.lastError();
        return false;
    }
    bool commit(QSqlError* error) {
        QSqlQuery q(db());
        if (q.exec(QStringLiteral("COMMIT")))
            return true;
        *error = q.lastError();
        return false;
    }
    // Its own result is dropped: a caller that failed already holds the first error, and when the
    // server cannot be reached it discards the open transaction together with the connection.
    void rollback() {
        QSqlQuery q(db());
        q.exec(QStringLiteral("ROLLBACK"));
    }

    Error migrate();
    // One try of an add; a retryable failure is told by *retry.
    bool addOnce(const Archive& a, const QByteArray& commentFile, const QString& path,
                 const QDateTime& fileTime, AddResult& r, QSqlError* error);
    Error notOpen() const {
        return makeError(ErrorKind::CannotOpen, QStringLiteral("no library is open"),
                         QStringLiteral("библиотека не открыта"));
    }
};

// Brings the schema to SchemaVersion in a single transaction: it reads the highest recorded
// version, runs the statements of each later one and records that version. Going from 1 to 3 runs
// the lists all[1] and all[2], each followed by its row. A failure rolls everything back, so no
// half-made version remains.
Error Database::Impl::migrate() {
    const auto all = Schema::migrations(postgres);
    // At most 50 retries of 50 ms each, about 2.5 s of sleep, on top of the waiting the database
    // does itself.
    for (int attempt = 0;; ++attempt) {
        QSqlError e;
        if (!begin(&e)) {
            if (retryable(e) && attempt < 50) {
                QThread::msleep(50);
                continue;
            }
            return fromSql(e, QStringLiteral("reading the schema"));
        }
        QSqlQuery q(db());
        bool ok = true;
        // Two programs opening a new server database at once: the second waits here.
        if (postgres)
            ok = q.exec(QStringLiteral("SELECT pg_advisory_xact_lock(7412012)"));
        // Made on demand, so that a brand-new database goes the same way as an old one: MAX over
        // the empty table is NULL, toInt() gives 0, and the migrations run from version 1.
        ok = ok && q.exec(QStringLiteral(
                       "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)"));
        int version = 0;
        if (ok) {
            ok = q.exec(QStringLiteral("SELECT MAX(version) FROM schema_version"));
            if (ok && q.next())
                version = q.value(0).toInt();
        }
        if (!ok) {
            e = q.lastError();
            rollback();
            if (retryable(e) && attempt < 50) {
                QThread::msleep(50);
                continue;
            }
            return fromSql(e, QStringLiteral("reading the schema"));
        }
        // Tested before any migration runs, so a library with a later schema keeps its tables as
        // they are. The rollback ends the transaction before the error is returned.
        if (version > SchemaVersion) {
            rollback();
            return makeError(
                ErrorKind::NewerSchema,
                QStringLiteral("the library %1 was written by a newer version of the program "
                               "(schema %2, this one knows up to %3); update the program to use "
                               "it")
                    .arg(url.text())
                    .arg(version)
                    .arg(SchemaVersion),
                QStringLiteral("библиотеку %1 вела более новая версия программы (схема %2, эта "
                               "знает до %3); обновите программу")
                    .arg(url.text())
                    .arg(version)
                    .arg(SchemaVersion));
        }
        // The list of version v has index v - 1. A failed statement leaves both loops with q still
        // holding its error, which is read further down.
        for (int v = version + 1; ok && v <= SchemaVersion; ++v) {
            for (const QString& statement : all[size_t(v - 1)])
                if (!(ok = q.exec(statement)))
                    break;
            if (ok) {
                ok = q.prepare(QStringLiteral("INSERT INTO schema_version (version) VALUES (?)"));
                q.addBindValue(v);
                ok = ok && q.exec();
            }
        }
        if (ok && !commit(&e)) {
            rollback();
            return fromSql(e, QStringLiteral("updating the schema"));
        }
        if (!ok) {
            e = q.lastError();
            rollback();
            if (retryable(e) && attempt < 50) {
                QThread::msleep(50);
                continue;
            }
            return fromSql(e, QStringLiteral("updating the schema"));
        }
        return {};
    }
}

Database::Database() : d(std::make_unique<Impl>()) {}
Database::~Database() = default;

// The name is tested first: after a close or a failed open there is no registered connection to
// ask.
bool Database::isOpen() const {
    return !d->connection.isEmpty() && d->db().isOpen();
}

void Database::close() {
    d->closeConnection();
}

// Keeps its value after close(), so that info() can still name the library.
DatabaseUrl Database::url() const {
    return d->url;
}

// A malformed URL returns before anything is closed, so a library that was open stays open.
Error Database::open(const QString& url, const QString& password) {
    const UrlParse p = parseUrl(url);
    if (!p.url)
        return makeError(ErrorKind::BadUrl, p.errorEn, p.errorRu);
    return open(*p.url, password);
}

// The library open until now is closed first, so none is open after a failure. Once the connection
// is registered, each failing path has to drop its own handles and then call closeConnection.
Error Database::open(const DatabaseUrl& url, const QString& password) {
    close();
    d->url = url;
    d->postgres = url.kind == DatabaseUrl::Kind::Postgres;
    d->damaged = false;
    const QString driver = d->postgres ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE");
    if (!QSqlDatabase::isDriverAvailable(driver))
        return makeError(ErrorKind::NoDriver,
                         QStringLiteral("the Qt SQL driver %1 is not installed").arg(driver),
                         QStringLiteral("не установлен драйвер Qt SQL %1").arg(driver));
    if (!d->postgres) {
        // Anything but an SQLite database (or an empty file) is left alone, never opened.
        QFile f(url.path);
        // A file that does not exist yet is fine, as SQLite creates it; it does not create the
        // folder, hence the mkpath below.
        if (f.exists()) {
            if (!f.open(QIODevice::ReadOnly))
                return makeError(ErrorKind::CannotOpen,
                                 QStringLiteral("cannot read the library file \"%1\": %2")
                                     .arg(url.path, f.errorString()),
                                 QStringLiteral("не удаётся прочитать файл библиотеки «%1»: %2")
                                     .arg(url.path, f.errorString()));
            // An SQLite header is 100 bytes long and begins with that text. An empty file passes,
            // as SQLite takes it for a new database; a file of 1 to 99 bytes cannot be one and is
            // refused.
            const QByteArray head = f.read(100);
            if (!head.isEmpty() && (head.size() < 100 || !head.startsWith("SQLite format 3")))
                return makeError(ErrorKind::Damaged,
                                 QStringLiteral("\"%1\" is no library database or is damaged; it "
                                                "was left as it is")
                                     .arg(url.path),
                                 QStringLiteral("«%1» не база библиотеки или повреждён; файл "
                                                "оставлен как был")
                                     .arg(url.path));
        } else if (!QDir().mkpath(QFileInfo(url.path).absolutePath())) {
            return makeError(ErrorKind::CannotOpen,
                             QStringLiteral("cannot make the folder of \"%1\"").arg(url.path),
                             QStringLiteral("не удаётся создать папку для «%1»").arg(url.path));
        }
    }
    d->connection = QStringLiteral("vrk12-library-%1").arg(connectionCounter.fetchAndAddRelaxed(1));
    QSqlDatabase db = QSqlDatabase::addDatabase(driver, d->connection);
    if (d->postgres) {
        // Parts left out of the URL stay unset, so the PostgreSQL client library applies its own
        // defaults and looks for a password in ~/.pgpass when none is given.
        if (!url.host.isEmpty())
            db.setHostName(url.host);
        if (url.port >= 0)
            db.setPort(url.port);
        if (!url.user.isEmpty())
            db.setUserName(url.user);
        if (!url.database.isEmpty())
            db.setDatabaseName(url.database);
        if (!password.isEmpty())
            db.setPassword(password);
        db.setConnectOptions(QStringLiteral("connect_timeout=10"));
    } else {
        db.setDatabaseName(url.path);
        // SQLite itself waits up to 30 s for a lock held by another connection before it reports
        // busy; the retry loops of this code only start after that.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=30000"));
    }
    if (!db.open()) {
        // The message is taken while the handle still has it, and the handle is reset before
        // closeConnection removes the connection.
        const QString said = db.lastError().text().trimmed();
        db = QSqlDatabase();
        d->closeConnection();
        return makeError(
            ErrorKind::CannotOpen,
            QStringLiteral("cannot open the library %1: %2").arg(url.text(), said),
            QStringLiteral("не удаётся открыть библиотеку %1: %2").arg(url.text(), said));
    }
    // The password has done its work: nothing keeps it past the connection.
    db.setPassword(QString());
    QSqlQuery q(db);
    if (!d->postgres) {
        // With a write-ahead log others can read while one connection writes. In that mode
        // synchronous=NORMAL syncs less often: a power cut may lose the last commits but does not
        // corrupt the database. The negative cache size further down counts in KiB, so 65536 means
        // 64 MiB.
        q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
        // The unique indexes of the hashes take random places: a cache that holds them spares
        // reading their pages again for every drop of a big add.
        q.exec(QStringLiteral("PRAGMA cache_size=-65536"));
        // A checkpoint every 200 MB of log rather than 4 MB: the index pages a project's add
        // changes are written into the file once for several projects.
        q.exec(QStringLiteral("PRAGMA wal_autocheckpoint=50000"));
        // Reading the schema of a damaged file fails here, before anything is written.
        if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"))) {
            // Built first, while q still holds the cause; then query and handle are let go so that
            // the connection can be removed.
            Error e = d->fromSql(q.lastError(), QStringLiteral("opening"));
            q = QSqlQuery();
            db = QSqlDatabase();
            d->closeConnection();
            if (e.kind == ErrorKind::Database)
                e.kind = ErrorKind::Damaged;
            return e;
        }
    } else {
        // Keeps the server from sending a notice whenever CREATE TABLE IF NOT EXISTS finds the
        // table already there.
        q.exec(QStringLiteral("SET client_min_messages TO WARNING"));
    }
    // migrate() fetches its own handles, and if it fails, closeConnection needs these two gone.
    q = QSqlQuery();
    db = QSqlDatabase();
    if (Error e = d->migrate()) {
        d->closeConnection();
        return e;
    }
    return {};
}

// Writes one archive in a single transaction and returns true once it is committed. On false the
// transaction was rolled back or never begun and *error holds the cause, so the caller may simply
// run it again.
bool Database::Impl::addOnce(const Archive& a, const QByteArray& commentFile,
                             const QString& givenPath, const QDateTime& fileTime, AddResult& r,
                             QSqlError* error) {
    const QString path = notNull(givenPath);
    const QSqlDatabase database = db();
    const QString now = isoTime(QDateTime::currentDateTimeUtc());
    // Requirements, verdicts and hashes are worked out before begin(), which shortens the time
    // during which other writers are kept waiting.
    IniFile ini;
    ini.loadFromBytes(commentFile);
    const AcceptanceRequirements req = readRequirements(ini);
    // Stays empty when the project sets no requirements; its series then get NULL as their
    // verdict.
    std::optional<AcceptanceResult> judged;
    if (req.any())
        judged = evaluateAcceptance(a, req, LangEnglish);
    // The count is capped at MaxRecords before it becomes the loop limit of dropHashes. The series
    // ranges below index the resulting vector and have to stay within it.
    const int records = int(std::min<uint32_t>(a.RecordCount, MaxRecords));
    const std::vector<QByteArray> hashes = dropHashes(a, records);

    if (!begin(error))
        return false;
    QSqlQuery q(database);
    // Saves the statement's error, then rolls back. A failure after begin() has to leave through
    // here or roll back itself, or the connection would stay inside the transaction.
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
    // DO NOTHING affects no row when the path is already there, which is how a known project is
    // recognised. The id is then selected by path, which works in both cases.
    r.projectKnown = q.numRowsAffected() == 0;
    q.prepare(QStringLiteral("SELECT id FROM projects WHERE path = ?"));
    q.addBindValue(path);
    if (!q.exec() || !q.next())
        return fail(q);
    const qint64 projectId = q.value(0).toLongLong();
    // A project added again keeps its id, so its sightings stay attached, while file time,
    // requirements and comments are replaced.
    if (r.projectKnown) {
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

    // Prepared once and run again for each series or drop. Values are bound by position, so the
    // addBindValue calls below must keep the order of the question marks in these texts.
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
    // One row for each pair of series and project. Adding the same project again renews index and
    // time instead of making a second row.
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
    // Collects the series that lost a drop to another one during this add; an id may appear
    // several times.
    std::vector<qint64> emptied;

    for (uint32_t k = 0; k < a.SeriesCount; ++k) {
        // An empty range has no first record to take names and means from, so it is passed over.
        const SeriesRange range = seriesRange(a, int(k));
        if (range.length() <= 0)
            continue;
        // The hash runs over the drop hashes in order, so a series that gained a drop is a new
        // series with old drops. When 3 stored drops come back as 4, the insert succeeds, drops 0
        // to 2 are found and moved, drop 3 is added (dropsKnown 3, dropsAdded 1), and the old
        // series, now empty, is deleted at the end.
        QCryptographicHash seriesHash(QCryptographicHash::Sha256);
        // Bit n marks drop n as excluded for n below 30: with drops 0 and 2 of 3 excluded, mask is
        // 5 and included is 1. Exclusions are not part of the hashes, so changing them leaves the
        // series the same one.
        int mask = 0, included = 0;
        for (int i = range.first; i < range.end; ++i) {
            seriesHash.addData(hashes[size_t(i)]);
            if (a.Records[i].Excluded != 0)
                mask |= 1 << std::min(i - range.first, 30);
            else
                ++included;
        }
        const QByteArray sHash = seriesHash.result();
        // Everything stored for the series as a whole, such as means, names, date and position, is
        // taken from the first record of its range.
        const GaugeRecord& first = a.Records[range.first];
        // These may be missing and are then stored as NULL. Filters and statistics read evd and
        // ku, while sorting and the table texts use the raw means stored beside them.
        const auto evd = shownValue(first.MeanEvd, 1);
        const auto ku = shownValue(first.MeanKu, 2, true);
        const auto sv = shownValue(std::fabs(first.MeanSV), 3);
        const QString soil[2] = {Model::PreparePrintSoilName(a, first.SoilNo, LangRussian),
                                 Model::PreparePrintSoilName(a, first.SoilNo, LangEnglish)};
        const QString object[2] = {Model::PreparePrintObjectName(a, first.ObjectNo, LangRussian),
                                   Model::PreparePrintObjectName(a, first.ObjectNo, LangEnglish)};
        // Both languages go into one folded text, so a search finds the name in either. The
        // newline keeps a search word from matching across the end of one name and the start of
        // the other.
        const QString soilFold = (soil[0] + u'\n' + soil[1]).toCaseFolded();
        const QString objectFold = (object[0] + u'\n' + object[1]).toCaseFolded();
        QString comment = notNull(GetComment(a, ini, int(k)));
        // One form of line end, so that a comment differing only in this does not count as changed
        // below.
        comment.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        // A null of type int until a verdict is set; the comparison with a stored series below
        // tests this null as well.
        QVariant verdict(QMetaType::fromType<int>());
        if (judged)
            verdict = int(judged->series[k].verdict);

        insertSeries.addBindValue(sHash);
        insertSeries.addBindValue(projectId);
        insertSeries.addBindValue(int(k));
        insertSeries.addBindValue(int(first.SeriesNo));
        insertSeries.addBindValue(dateTimeText(first.DateTime));
        // The raw date bytes are stored beside the corrected text, so that query() can give back
        // the record's own date.
        insertSeries.addBindValue(
            QByteArray(reinterpret_cast<const char*>(&first.DateTime), sizeof(GaugeDT)));
        insertSeries.addBindValue(double(first.MeanF));
        insertSeries.addBindValue(double(first.MeanS));
        insertSeries.addBindValue(double(first.MeanEvd));
        insertSeries.addBindValue(double(first.MeanKu));
        insertSeries.addBindValue(double(first.MeanSV));
        insertSeries.addBindValue(optionalValue(evd));
        insertSeries.addBindValue(optionalValue(ku));
        insertSeries.addBindValue(optionalValue(sv));
        insertSeries.addBindValue(int(first.SoilNo));
        insertSeries.addBindValue(int(first.ObjectNo));
        insertSeries.addBindValue(soil[0]);
        insertSeries.addBindValue(soil[1]);
        insertSeries.addBindValue(object[0]);
        insertSeries.addBindValue(object[1]);
        insertSeries.addBindValue(soilFold);
        insertSeries.addBindValue(objectFold);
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
        // RETURNING yields a row only for a series that was really inserted. For a known hash DO
        // NOTHING yields none, and the else branch looks the series up. finish() frees the
        // statement for the next series.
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
                if (insertDrop.numRowsAffected() > 0) {
                    ++r.dropsAdded;
                    continue;
                }
                // A drop known from another series (one that has grown since): it moves here.
                ++r.dropsKnown;
                // The owner is asked before the move: afterwards the drop names the new series,
                // and the one it left could no longer be found.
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
            // The codes set here are ones that retryable() accepts, so addArchive waits and
            // repeats the add as after any other conflict.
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
            // Decides only whether seriesUpdated counts this series. Means are compared exactly,
            // as the double of a float on both sides. A changed soil or object name is not part of
            // the test, though the UPDATE below writes it.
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
            const int oldMask = knownSeries.value(6).toInt();
            knownSeries.finish();
            if (changed)
                ++r.seriesUpdated;
            // Runs even when nothing has changed, because the series row names the project that
            // was added last and the index within it. Other projects that contain the series
            // remain known through their sightings.
            updateSeries.addBindValue(projectId);
            updateSeries.addBindValue(int(k));
            updateSeries.addBindValue(double(first.MeanF));
            updateSeries.addBindValue(double(first.MeanS));
            updateSeries.addBindValue(double(first.MeanEvd));
            updateSeries.addBindValue(double(first.MeanKu));
            updateSeries.addBindValue(double(first.MeanSV));
            updateSeries.addBindValue(optionalValue(evd));
            updateSeries.addBindValue(optionalValue(ku));
            updateSeries.addBindValue(optionalValue(sv));
            updateSeries.addBindValue(included);
            updateSeries.addBindValue(mask);
            updateSeries.addBindValue(comment);
            updateSeries.addBindValue(comment.toCaseFolded());
            updateSeries.addBindValue(verdict);
            updateSeries.addBindValue(soil[0]);
            updateSeries.addBindValue(soil[1]);
            updateSeries.addBindValue(object[0]);
            updateSeries.addBindValue(object[1]);
            updateSeries.addBindValue(soilFold);
            updateSeries.addBindValue(objectFold);
            updateSeries.addBindValue(seriesId);
            if (!updateSeries.exec())
                return fail(updateSeries);
            if (oldMask != mask) {
                for (int i = range.first; i < range.end; ++i) {
                    const int bit = 1 << std::min(i - range.first, 30);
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
        // Written for new and known series alike: removeProject deletes a series when no other
        // project has a sighting of it, so a missing row here could cost a shared series.
        sighting.addBindValue(seriesId);
        sighting.addBindValue(projectId);
        sighting.addBindValue(int(k));
        sighting.addBindValue(now);
        if (!sighting.exec())
            return fail(sighting);
    }
    // Series whose drops all moved into a longer one are gone.
    if (!emptied.empty()) {
        // Sorted because unique() removes only neighbouring repeats; a series that gave up 3 drops
        // is in the list 3 times.
        std::sort(emptied.begin(), emptied.end());
        emptied.erase(std::unique(emptied.begin(), emptied.end()), emptied.end());
        // A series may still own drops if only some of them moved, so both statements delete only
        // when none is left. Sightings go first, so that none remains pointing at a deleted
        // series.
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
    // Releases the last statement before the commit; in SQLite a SELECT that has not finished can
    // keep its read lock past the COMMIT.
    q = QSqlQuery();
    // A COMMIT that fails as busy leaves the SQLite transaction open, so it has to be rolled back
    // before the add can start again.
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
    // An invalid time would be stored as a text that holds no time, so the present time takes its
    // place.
    const QDateTime time = fileTime.isValid() ? fileTime : QDateTime::currentDateTimeUtc();
    for (int attempt = 0;; ++attempt) {
        // Each try counts from zero; otherwise the series and drops of a rolled-back try would be
        // added to those of the next.
        AddResult tryResult;
        tryResult.projectPath = path;
        QSqlError e;
        if (d->addOnce(a, commentFile, path, time, tryResult, &e))
            return tryResult;
        if (d->retryable(e) && attempt < 100) {
            // Waits 10, 20, 30 ms and so on up to 110 ms, so 100 retries sleep for about 10.5 s in
            // all before the conflict is reported.
            QThread::msleep(10 + 10 * std::min(attempt, 10));
            continue;
        }
        r.error = d->fromSql(e, QStringLiteral("adding \"%1\"").arg(path));
        // The general Russian text for a lost server does not say what was under way; this one
        // names the file.
        if (r.error.kind == ErrorKind::ServerGone)
            r.error.ru = QStringLiteral("связь с сервером %1 прервалась при добавлении «%2»; "
                                        "проект не добавлен (%3)")
                             .arg(d->url.text(), path, e.text().trimmed());
        return r;
    }
}

// Reads one project file and adds it. Whatever goes wrong before the add gives UnreadableFile,
// which lets addPaths go on with the next file; errors of the database come back as addArchive
// reports them.
AddResult Database::addFile(const QString& path) {
    AddResult r;
    const QFileInfo info(path);
    // The canonical path resolves links and relative parts, so one file reached in two ways stays
    // one project. It is empty for a file that does not exist, so the absolute path then serves
    // for the message.
    r.projectPath = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
    auto unreadable = [&](const QString& en, const QString& ru) {
        r.error = makeError(ErrorKind::UnreadableFile, r.projectPath + QStringLiteral(": ") + en,
                            r.projectPath + QStringLiteral(": ") + ru);
        return r;
    };
    if (!info.isFile())
        return unreadable(QStringLiteral("no such file"), QStringLiteral("файл не найден"));
    auto archive = std::make_unique<Archive>();
    QString projectFile = r.projectPath;
    // Lives to the end of the function, since a converted file lies in its temporary folder and is
    // read further down.
    QuietConverterHost host;
    if (info.suffix().compare(QLatin1String("vrk"), Qt::CaseInsensitive) == 0) {
        if (host.folder().isEmpty())
            return unreadable(QStringLiteral("no temporary folder for the import"),
                              QStringLiteral("нет временной папки для импорта"));
        // The host is passed twice because it plays both roles, ConverterHost and UserInterface.
        // An empty result means that the conversion failed.
        TProjectConverter converter(*archive, host, host);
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
    // The library records path and time of the file that was given, also for a smartphone project
    // whose data came from the temporary copy.
    AddResult added = addArchive(*archive, read.comments, r.projectPath, info.lastModified());
    return added;
}

// Folders are searched with their subfolders for .vrk and .vrk12 files, sorted within each given
// folder; a.vrk is left out when a.vrk12 lies beside it. A path that is no folder is passed on
// unchecked, even if it does not exist, so that addFile can report it.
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
            found.sort();
            files += found;
        } else {
            files << p;
        }
    }
    return files;
}

// Each file is a transaction of its own, so the files added before a cancellation or a fatal error
// stay in the library, and the totals returned cover them.
FolderAddResult Database::addPaths(const QStringList& paths, const Progress& progress) {
    FolderAddResult total;
    const QStringList files = projectFiles(paths);
    for (int i = 0; i < files.size(); ++i) {
        // Called before each file with its position, counted from 0; an answer of false stops
        // before that file is touched.
        if (progress && !progress(i, int(files.size()), files[i])) {
            total.error = makeError(ErrorKind::Cancelled, QStringLiteral("cancelled"),
                                    QStringLiteral("отменено"));
            return total;
        }
        const AddResult r = addFile(files[i]);
        if (r.error) {
            // Only an unreadable file is passed over. Other errors, such as a lost server, concern
            // the library itself and would meet the next file too, so they end the run.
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
    // The closing call has a position equal to the number of files and an empty name; its answer
    // is ignored.
    if (progress)
        progress(int(files.size()), int(files.size()), QString());
    return total;
}

// ---------------------------------------------------------------------------------------------
// Asking.

namespace {

// The sql holds one question mark for each value, in the same order. Callers bind these values
// first and their own, such as the limit, after them.
struct Where {
    QString sql;
    QVariantList values;
};

// The conditions use the alias s for series, so the same text fits the query with its join and the
// count without one. With from and evdMin set, sql is " WHERE s.date_time >= ? AND s.evd >= ?"
// with two values; an empty filter gives an empty text and so all series.
Where whereOf(const LibraryFilter& f) {
    QStringList parts;
    Where w;
    auto add = [&](const char* sql, const QVariant& v) {
        parts << QString::fromLatin1(sql);
        w.values << v;
    };
    // Dates are compared as text: "2024-03-07" sorts before "2024-03-07 00:00:00", being its
    // beginning, so the first day counts from midnight.
    if (f.from)
        add("s.date_time >= ?", f.from->toString(Qt::ISODate));
    // The last day counts in full: 2024-03-07 as the end becomes a bound of less than
    // "2024-03-08".
    if (f.to)
        add("s.date_time < ?", f.to->addDays(1).toString(Qt::ISODate));
    if (!f.object.isEmpty())
        add("s.object_fold LIKE ? ESCAPE '\\'", containsPattern(f.object));
    if (!f.soil.isEmpty())
        add("s.soil_fold LIKE ? ESCAPE '\\'", containsPattern(f.soil));
    if (!f.text.isEmpty())
        add("s.comment_fold LIKE ? ESCAPE '\\'", containsPattern(f.text));
    // A comparison with NULL is never true, so setting either bound also leaves out the series
    // that have no value.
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
    // The two corners may come in any order, as min and max sort them. Series without coordinates
    // do not match.
    if (f.box) {
        add("s.lat >= ?", std::min(f.box->lat1, f.box->lat2));
        add("s.lat <= ?", std::max(f.box->lat1, f.box->lat2));
        add("s.lon >= ?", std::min(f.box->lon1, f.box->lon2));
        add("s.lon <= ?", std::max(f.box->lon1, f.box->lon2));
    }
    // Goes through the sightings, so a series is found by any project that contains it, not only
    // by the one its row names at present.
    if (!f.project.isEmpty())
        add("EXISTS (SELECT 1 FROM sightings g JOIN projects p2 ON p2.id = g.project_id WHERE "
            "g.series_id = s.id AND p2.path_fold LIKE ? ESCAPE '\\')",
            containsPattern(f.project));
    if (!parts.isEmpty())
        w.sql = QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND "));
    return w;
}

// A column name cannot be bound as a value, so the choice is turned into one of these fixed texts.
// The return after the switch serves a value outside the enum.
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

// A failure returns an empty vector, as does a filter without a match; only *error tells them
// apart, and it is cleared at the start.
std::vector<SeriesRow> Database::query(const Query& query, Error* error) {
    std::vector<SeriesRow> rows;
    if (error)
        *error = {};
    if (!isOpen()) {
        if (error)
            *error = d->notOpen();
        return rows;
    }
    const Where w = whereOf(query.filter);
    const QString key = sortExpression(query.sort);
    const QString dir = query.descending ? QStringLiteral(" DESC") : QString();
    // The columns are read below by position, 0 to 25, so a change in this list means a change
    // there.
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
    // The id follows as the last key, so rows with equal values have one fixed order and pages of
    // an unchanged library neither repeat nor skip a series.
    if (nullable)
        sql += QStringLiteral(" ORDER BY CASE WHEN %1 IS NULL THEN 1 ELSE 0 END, %1%2, s.id%2")
                   .arg(key, dir);
    else
        sql += QStringLiteral(" ORDER BY %1%2, s.id%2").arg(key, dir);
    QVariantList values = w.values;
    // A limit of 0 or less means all rows. SQLite knows no OFFSET without LIMIT, so LIMIT -1,
    // which is no limit, stands before it there. The third page of 50 rows binds 50 and 100.
    if (query.limit > 0) {
        sql += QStringLiteral(" LIMIT ? OFFSET ?");
        values << qint64(query.limit) << qint64(std::max(query.offset, 0));
    } else if (query.offset > 0) {
        sql += d->postgres ? QStringLiteral(" OFFSET ?") : QStringLiteral(" LIMIT -1 OFFSET ?");
        values << qint64(query.offset);
    }
    QSqlQuery q(d->db());
    // Rows are read once from first to last, which spares the driver from keeping earlier ones for
    // going back.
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
        const QByteArray dt = q.value(5).toByteArray();
        // Bytes of any other length are not copied, and the date stays as a new SeriesRow has it.
        if (dt.size() == int(sizeof(GaugeDT)))
            std::memcpy(&r.dateTime, dt.constData(), sizeof(GaugeDT));
        // Corrected in the same way as the date_time text, whereas r.dateTime keeps the raw bytes.
        // The year field counts from 2000.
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
        // Stays unset for a series that was added without requirements.
        if (!q.value(25).isNull())
            r.verdict = SeriesVerdict(q.value(25).toInt());
        rows.push_back(std::move(r));
    }
    return rows;
}

// Returns -1 on failure, which no real count can be. COUNT(*) gives a row even when nothing
// matches, so a missing row is an error as well.
int64_t Database::count(const LibraryFilter& f, Error* error) {
    if (error)
        *error = {};
    if (!isOpen()) {
        if (error)
            *error = d->notOpen();
        return -1;
    }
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

// The database only filters. Grouping is done here from the single values, because lotStatistics
// takes the whole list of a group.
Statistics Database::statistics(const LibraryFilter& f, Grouping by) {
    Statistics st;
    if (!isOpen()) {
        st.error = d->notOpen();
        return st;
    }
    const Where w = whereOf(f);
    // Each case has to give exactly two columns, Russian then English, since the rows are read as
    // fields 2 and 3. None uses two empty texts, Month the same "2024-03" twice.
    QString group;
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
    struct Values {
        QString name[2];
        int series = 0;
        std::vector<double> evd, ku;
    };
    // Ordered by English name, then Russian, and the result keeps this order. Names are trimmed
    // before they become the key, so names that differ only in outer blanks share a group.
    std::map<std::pair<QString, QString>, Values> groups;
    // Makes the single group in advance, so that a filter without a match still gives one group
    // with 0 series. Rows join it, since a null and an empty QString compare equal.
    if (by == Grouping::None)
        groups[{}];
    while (q.next()) {
        QString ru = q.value(2).toString().trimmed(), en = q.value(3).toString().trimmed();
        Values& g = groups[{en, ru}];
        g.name[0] = ru;
        g.name[1] = en;
        // Counts series with missing values too, so it can exceed the number of evd or ku values.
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

std::vector<ProjectRow> Database::projects(Error* error) {
    std::vector<ProjectRow> rows;
    if (error)
        *error = {};
    if (!isOpen()) {
        if (error)
            *error = d->notOpen();
        return rows;
    }
    QSqlQuery q(d->db());
    // The number comes from the sightings, so a series contained in two projects counts for both,
    // and the sum may exceed the series in the library.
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

// Removes a project with the series that no other project contains. It may be named by its stored
// path, by a path that leads to the same file or by its bare file name, and the name must fit
// exactly one project.
Error Database::removeProject(const QString& pathOrName) {
    if (!isOpen())
        return d->notOpen();
    Error e;
    const std::vector<ProjectRow> all = projects(&e);
    if (e)
        return e;
    const QFileInfo given(pathOrName);
    // A file that is gone has no canonical path, so its absolute path is compared; a project can
    // thus be removed after its file was deleted.
    const QString absolute = given.exists() ? given.canonicalFilePath() : given.absoluteFilePath();
    std::vector<int64_t> matches;
    for (const ProjectRow& p : all)
        if (p.path == pathOrName || p.path == absolute)
            matches.push_back(p.id);
    // File names are compared only when no path matched and the text holds no slash. Two folders
    // may contain files of the same name; matches then has two entries and the error asks for the
    // whole path.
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
    // Up to 100 retries of 20 ms each, about 2 s of sleep in all.
    for (int attempt = 0;; ++attempt) {
        QSqlError err;
        if (!d->begin(&err)) {
            if (d->retryable(err) && attempt < 100) {
                QThread::msleep(20);
                continue;
            }
            return d->fromSql(err, QStringLiteral("removing a project"));
        }
        QSqlQuery q(d->db());
        bool ok = true;
        // The order counts. Drops and series are chosen through the sightings, so those are
        // deleted after them; then shared series that named this project pass to the one with the
        // newest remaining sighting, and the project row goes last. If projects 3 and 5 contain
        // series 10, removing 3 keeps it and sets its project_id to 5. The id stands twice in each
        // text because the loop binds it twice.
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
        // A failed commit has already set err; only the error of a failed statement has to be
        // fetched from q.
        if (!ok)
            err = q.lastError();
        d->rollback();
        if (d->retryable(err) && attempt < 100) {
            QThread::msleep(20);
            continue;
        }
        return d->fromSql(err, QStringLiteral("removing a project"));
    }
}

// Address and driver are filled in before the check, so they can be shown for a closed library as
// well.
Info Database::info() {
    Info in;
    in.url = d->url.text();
    in.driver = d->postgres ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE");
    if (!isOpen()) {
        in.error = d->notOpen();
        return in;
    }
    QSqlQuery q(d->db());
    // One statement, so that the four numbers describe the same state of the library while others
    // write to it.
    if (!q.exec(QStringLiteral("SELECT (SELECT MAX(version) FROM schema_version), (SELECT "
                               "COUNT(*) FROM projects), (SELECT COUNT(*) FROM series), (SELECT "
                               "COUNT(*) FROM drops)")) ||
        !q.next()) {
        in.error = d->fromSql(q.lastError(), QStringLiteral("reading the counts"));
        return in;
    }
    in.schemaVersion = q.value(0).toInt();
    in.projects = q.value(1).toLongLong();
    in.series = q.value(2).toLongLong();
    in.drops = q.value(3).toLongLong();
    // Left at its default for PostgreSQL, where there is no local file to measure.
    if (!d->postgres)
        in.fileBytes = QFileInfo(d->url.path).size();
    return in;
}

} // namespace Library
