// The connection: database URLs, opening (with the schema's migrations), errors in both
// languages, transactions and what the library holds.
#include "library/library.h"

#include "i18n/messages.h"
#include "library/libraryinternal.h"
#include "library/schema.h"
#include "platform/folders.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUrl>

namespace Library {

namespace {

// Shared by all Database objects of the process. It only has to give each caller a different
// number, so an atomic step without any memory ordering is enough.
QAtomicInteger<quint64> connectionCounter;

} // namespace

QString Error::text(int language) const {
    // Any language other than English gets the Russian text.
    return language == LangEnglish ? en : ru;
}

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

// On success url is set and the error texts stay empty; otherwise url stays unset and both texts
// are filled. Nothing is opened or looked up here, so a well-formed address may still lead
// nowhere.
UrlParse parseUrl(const QString& text) {
    UrlParse r;
    const QString t = text.trimmed();
    auto bad = [&](const QString& en, const QString& ru) {
        r.errorEn = en;
        r.errorRu = ru;
        return r;
    };
    if (t.startsWith(QLatin1String("sqlite:"))) {
        // The prefix "sqlite:" has seven characters, and all the rest is the file name, taken as
        // it stands without percent-decoding.
        const QString path = t.mid(7);
        if (path.isEmpty())
            return bad(QStringLiteral("the SQLite URL names no file: \"%1\"").arg(t),
                       QStringLiteral("в адресе SQLite нет имени файла: «%1»").arg(t));
        DatabaseUrl u;
        u.kind = DatabaseUrl::Kind::Sqlite;
        // A relative name is fixed to the current folder now, so a later change of folder does not
        // lead to another file.
        u.path = QFileInfo(path).absoluteFilePath();
        r.url = u;
        return r;
    }
    if (t.startsWith(QLatin1String("postgresql://")) ||
        t.startsWith(QLatin1String("postgres://"))) {
        const QUrl url(t, QUrl::StrictMode);
        // What a message may repeat of the URL: never a password typed into it.
        const QString shown = url.toString(QUrl::RemovePassword);
        // A query or fragment is refused rather than ignored, since DatabaseUrl has no place to
        // carry options.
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
        // -1 stands for "no port given"; open() then sets none and leaves the choice to the
        // driver.
        u.port = url.port(-1);
        // The path "/lib" becomes the database "lib", and an address without a path gives an empty
        // name. A slash left after the first one, as in "/a/b", is no database name and is
        // refused.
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

QString defaultUrl() {
    // No separator is put between the two parts: the folder has to come with its own at the end.
    return QStringLiteral("sqlite:") + Folders::documentsFolder() +
           QStringLiteral("Library.sqlite");
}

// ---------------------------------------------------------------------------------------------

void Database::Impl::closeConnection() {
    if (connection.isEmpty())
        return;
    {
        // The handle lives only in this inner block. Qt wants no QSqlDatabase object of a
        // connection left when removeDatabase() is called, or it warns that the connection is
        // still in use. The false keeps database() from opening the connection just to close it.
        QSqlDatabase d = QSqlDatabase::database(connection, false);
        if (d.isOpen())
            d.close();
    }
    QSqlDatabase::removeDatabase(connection);
    // The empty name marks the library as closed and makes a second call do nothing.
    connection.clear();
}

bool Database::Impl::isOpen() const {
    return !connection.isEmpty() && db().isOpen();
}

// The check before work on the library. A given error is cleared on success too, so a caller never
// sees one left from an earlier call; a null pointer is allowed.
bool Database::Impl::ready(Error* error) const {
    if (error)
        *error = {};
    if (isOpen())
        return true;
    if (error)
        *error = notOpen();
    return false;
}

bool Database::Impl::retryable(const QSqlError& e) const {
    const QString code = e.nativeErrorCode();
    // PostgreSQL's serialization failure and deadlock: the server has given up this transaction in
    // favour of another, and the same work may well succeed when run again from its start.
    if (postgres)
        return code == u"40001" || code == u"40P01";
    // The low byte is the primary code and the rest is detail: 261 and 517 both reduce to 5,
    // SQLITE_BUSY.
    const int primary = code.toInt() & 0xff; // SQLITE_BUSY, SQLITE_LOCKED
    return primary == 5 || primary == 6;
}

// Decides and waits in one: true means that the pause is over and the caller should start its
// transaction again, after having rolled it back. attempt counts from 0, so attempts = 50 allows
// 51 tries. The calling thread sleeps meanwhile.
bool Database::Impl::retryLater(const QSqlError& e, int attempt, int attempts,
                                unsigned long waitMs) const {
    if (!retryable(e) || attempt >= attempts)
        return false;
    QThread::msleep(waitMs);
    return true;
}

// Turns a driver error into one of three kinds: damaged file, lost server or plain refusal. Call
// it after the rollback: inside a failed PostgreSQL transaction the probe of serverAlive() is
// refused as well, and a simple refusal would be reported as a lost server.
Error Database::Impl::fromSql(const QSqlError& e, const QString& doing) {
    const QString code = e.nativeErrorCode();
    const QString said = e.text().trimmed();
    // 11 is SQLITE_CORRUPT and 26 SQLITE_NOTADB; the masked comparison also catches their extended
    // codes, such as 267 for 11.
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
    // Codes beginning with 08 are connection errors, those with 57P a server shutting down or
    // starting. The probe comes last because it costs a round trip, and it runs only when the
    // error itself has not settled the question.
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

bool Database::Impl::serverAlive() {
    QSqlQuery q(db());
    return q.exec(QStringLiteral("SELECT 1")) && q.next();
}

bool Database::Impl::execute(const QString& sql, QSqlError* error) {
    QSqlQuery q(db());
    if (q.exec(sql))
        return true;
    *error = q.lastError();
    return false;
}

bool Database::Impl::begin(QSqlError* error) {
    // IMMEDIATE takes SQLite's write lock at the start. A plain BEGIN would take it at the first
    // write, where a second writer could make the transaction fail midway instead of waiting here.
    return execute(postgres ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"), error);
}

bool Database::Impl::commit(QSqlError* error) {
    return execute(QStringLiteral("COMMIT"), error);
}

void Database::Impl::rollback() {
    QSqlQuery q(db());
    // The result is ignored: after a broken connection or a failed COMMIT there may be no
    // transaction left to end.
    q.exec(QStringLiteral("ROLLBACK"));
}

// Brings the schema up to SchemaVersion in a single transaction, so a library has either all the
// missing steps or none. Each failing path rolls back before it waits or returns.
Error Database::Impl::migrate() {
    const auto all = Schema::migrations(postgres);
    for (int attempt = 0;; ++attempt) {
        QSqlError e;
        if (!begin(&e)) {
            if (retryLater(e, attempt, 50, 50))
                continue;
            return fromSql(e, QStringLiteral("reading the schema"));
        }
        QSqlQuery q(db());
        bool ok = true;
        // Two programs opening a new server database at once: the second waits here.
        if (postgres)
            ok = q.exec(QStringLiteral("SELECT pg_advisory_xact_lock(7412012)"));
        ok = ok && q.exec(QStringLiteral(
                       "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)"));
        int version = 0;
        if (ok) {
            // MAX over an empty table is NULL, which toInt() turns into 0: a new library thus
            // starts with the first migration.
            ok = q.exec(QStringLiteral("SELECT MAX(version) FROM schema_version"));
            if (ok && q.next())
                version = q.value(0).toInt();
        }
        if (!ok) {
            e = q.lastError();
            rollback();
            if (retryLater(e, attempt, 50, 50))
                continue;
            return fromSql(e, QStringLiteral("reading the schema"));
        }
        // A newer schema is only reported. The rollback leaves the library as the newer program
        // made it.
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
        // Step v stands at all[v - 1]. A library at version 2 with SchemaVersion 4 runs all[2] and
        // all[3] and records 3 and 4. The list must therefore keep its order and hold at least
        // SchemaVersion entries; if the version is current, the loop does not run.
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
            if (retryLater(e, attempt, 50, 50))
                continue;
            return fromSql(e, QStringLiteral("updating the schema"));
        }
        return {};
    }
}

Database::Database() : d(std::make_unique<Impl>()) {}
Database::~Database() = default;

bool Database::isOpen() const {
    return d->isOpen();
}

void Database::close() {
    d->closeConnection();
}

DatabaseUrl Database::url() const {
    return d->url;
}

// An address that cannot be parsed returns here, before the other open() closes anything: a
// library that was open stays open.
Error Database::open(const QString& url, const QString& password) {
    const UrlParse p = parseUrl(url);
    if (!p.url)
        return makeError(ErrorKind::BadUrl, p.errorEn, p.errorRu);
    return open(*p.url, password);
}

Error Database::open(const DatabaseUrl& url, const QString& password) {
    // From here on the former library is closed, and each error below leaves the object closed,
    // with url() already naming the new address.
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
        // The check reads the file directly because SQLite itself would open any file and complain
        // only at a later statement.
        if (f.exists()) {
            if (!f.open(QIODevice::ReadOnly))
                return makeError(ErrorKind::CannotOpen,
                                 QStringLiteral("cannot read the library file \"%1\": %2")
                                     .arg(url.path, f.errorString()),
                                 QStringLiteral("не удаётся прочитать файл библиотеки «%1»: %2")
                                     .arg(url.path, f.errorString()));
            const QByteArray head = f.read(100);
            // An SQLite file begins with a header of 100 bytes that starts with this text. An
            // empty file passes, as SQLite makes a new database of it; a text file of 40 bytes is
            // refused.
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
    // Each opening gets a name of its own, because Qt replaces an existing connection when a name
    // is used twice.
    d->connection = QStringLiteral("vrk12-library-%1").arg(connectionCounter.fetchAndAddRelaxed(1));
    QSqlDatabase db = QSqlDatabase::addDatabase(driver, d->connection);
    if (d->postgres) {
        // What the address leaves out is not set at all, so the PostgreSQL client library applies
        // its own defaults, such as those from its environment variables.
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
        // SQLite itself waits up to 30 seconds for another program's lock before it reports busy;
        // the waits of retryLater() come on top of that.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=30000"));
    }
    if (!db.open()) {
        const QString said = db.lastError().text().trimmed();
        // The handle must be let go before closeConnection() removes the connection it belongs to.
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
        // With a write-ahead log, readers can go on while an add is writing. In this mode
        // synchronous=NORMAL keeps the file consistent through a power cut, though the last
        // commits may be lost.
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
            Error e = d->fromSql(q.lastError(), QStringLiteral("opening"));
            q = QSqlQuery();
            db = QSqlDatabase();
            d->closeConnection();
            if (e.kind == ErrorKind::Database)
                e.kind = ErrorKind::Damaged;
            return e;
        }
    } else {
        // Keeps the server from sending a notice whenever migrate() meets a schema_version table
        // that already exists.
        q.exec(QStringLiteral("SET client_min_messages TO WARNING"));
    }
    // Both handles are released before migrate(), as its failure leads straight to
    // closeConnection().
    q = QSqlQuery();
    db = QSqlDatabase();
    if (Error e = d->migrate()) {
        d->closeConnection();
        return e;
    }
    return {};
}

Info Database::info() {
    Info in;
    // Address and driver are filled in before the check, so a closed library still tells which one
    // was meant.
    in.url = d->url.text();
    in.driver = d->postgres ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE");
    if (!isOpen()) {
        in.error = d->notOpen();
        return in;
    }
    QSqlQuery q(d->db());
    // One statement for all four numbers, so they describe the same moment even while another
    // program is adding.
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
    if (!d->postgres)
        in.fileBytes = QFileInfo(d->url.path).size();
    return in;
}

} // namespace Library
