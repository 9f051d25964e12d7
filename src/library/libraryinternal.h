#pragma once
// What the pieces of the library share: the connection behind a Database, its errors in both
// languages and the transactions with their retries. Not for use outside src/library.

#include "library/library.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

namespace Library {

inline Error makeError(ErrorKind kind, const QString& en, const QString& ru) {
    return Error{kind, en, ru};
}

// The path a project file is known by in the library: the canonical one when the file exists.
QString projectPathOf(const QFileInfo& info);

struct Database::Impl {
    QString connection;
    DatabaseUrl url;
    bool postgres = false;
    bool damaged = false;

    QSqlDatabase db() const { return QSqlDatabase::database(connection, false); }

    ~Impl() { closeConnection(); }

    void closeConnection();
    bool isOpen() const;
    bool retryable(const QSqlError& e) const;
    // After a retryable failure of try `attempt` of `attempts`: waits `waitMs` and says to try
    // again.
    bool retryLater(const QSqlError& e, int attempt, int attempts, unsigned long waitMs) const;

    // What a failed statement tells the user; the connection is checked for a server gone.
    Error fromSql(const QSqlError& e, const QString& doing);
    bool serverAlive();

    bool begin(QSqlError* error);
    bool commit(QSqlError* error);
    void rollback();

    Error migrate();
    // One try of an add; a retryable failure is told by *retry.
    bool addOnce(const Archive& a, const QByteArray& commentFile, const QString& path,
                 const QDateTime& fileTime, AddResult& r, QSqlError* error);
    Error notOpen() const {
        return makeError(ErrorKind::CannotOpen, QStringLiteral("no library is open"),
                         QStringLiteral("библиотека не открыта"));
    }
    // Clears *error; when no library is open, says so there and returns false.
    bool ready(Error* error) const;

private:
    // Runs one statement of its own; a failure is told by *error.
    bool execute(const QString& sql, QSqlError* error);
};

} // namespace Library
