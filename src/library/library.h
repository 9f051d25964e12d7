#pragma once
// The measurement library: every drop ever read or opened, kept in one database so that
// questions across projects can be asked (every test on an object this year, all points below
// a limit on a road, the statistics of a soil across sites).
//
// One schema over two Qt SQL drivers: SQLite (a file, by default in the settings folder, nothing
// to set up) and PostgreSQL (a team's shared server). Only bound parameters reach the database:
// a filter typed by the user never becomes SQL text.
//
// A drop is known by the SHA-256 of the bytes the instrument wrote: its record with the
// exclusion flag, the five means the program computes (MeanF, MeanS, MeanEvd, MeanKu, MeanSV)
// and DropsInSeries (which series forming rewrites) set to zero. A series is known by the hashes of
// its drops in order. Adding the same project again, a copy under another name or a later download
// holding the same drops adds nothing twice: the exclusion flags, means, comments and verdicts
// follow the newest source, and every project a series was seen in is recorded. Each add is one
// transaction.
//
// One Library object is one connection; use it from one thread. Qt Core + Qt Sql only.
//
// Changes since the first version of this header: the drop's identity also leaves out
// DropsInSeries; the interface is unchanged.

#include "model/acceptance.h"
#include "model/archive.h"
#include "model/resulttables.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Library {

// The schema version this program writes; a database with a higher one is refused.
constexpr int SchemaVersion = 1;

// ---------------------------------------------------------------------------------------------
// Where the library lives.

struct DatabaseUrl {
    enum class Kind { Sqlite, Postgres };
    Kind kind = Kind::Sqlite;
    QString path;     // SQLite: the file
    QString user;     // PostgreSQL: empty = libpq's default (PGUSER, the login name)
    QString host;     // empty = libpq's default (PGHOST, the local socket)
    int port = -1;    // -1 = libpq's default (PGPORT, 5432)
    QString database; // empty = libpq's default (PGDATABASE, the user name)
    // The URL again, without any password: "sqlite:/path" or "postgresql://user@host:port/db".
    QString text() const;
};

// "sqlite:PATH" (a relative PATH is taken from the current folder) or
// "postgresql://[user@][host][:port][/db]" ("postgres://" also taken). A password in the URL
// is refused: it would end up in the settings file. nullopt with a message in English and
// Russian (see Error) for anything else.
struct UrlParse {
    std::optional<DatabaseUrl> url;
    QString errorEn, errorRu;
};
UrlParse parseUrl(const QString& text);

// "sqlite:" + the settings folder + "Library.sqlite".
QString defaultUrl();

// Settings keys (section "Library" of the settings file).
inline constexpr char16_t SettingsSection[] = u"Library";
inline constexpr char16_t SettingsUrlKey[] = u"Url";         // default: defaultUrl()
inline constexpr char16_t SettingsAutoAddKey[] = u"AutoAdd"; // "1" (default) or "0"

// ---------------------------------------------------------------------------------------------
// Errors are values: every call that can fail gives one.

enum class ErrorKind {
    None,
    BadUrl,         // the URL could not be read
    NoDriver,       // the Qt SQL driver is not installed
    CannotOpen,     // the file or server could not be opened / reached (wrong password, ...)
    Damaged,        // the SQLite file is no database or is damaged; it is left untouched
    NewerSchema,    // written by a newer program (schema version above SchemaVersion)
    ServerGone,     // the connection broke; the running add was rolled back
    Database,       // any other error the database reported; the running add was rolled back
    UnreadableFile, // a project file could not be read or converted; nothing was added
    Cancelled,      // the caller cancelled; the running project was rolled back
    NotFound,       // remove: no such project in the library
};

struct Error {
    ErrorKind kind = ErrorKind::None;
    QString en; // one line in English (tool, logs)
    QString ru; // the same in Russian
    explicit operator bool() const { return kind != ErrorKind::None; }
    QString text(int language) const; // LangRussian or LangEnglish
};

// ---------------------------------------------------------------------------------------------
// Adding.

struct AddResult {
    Error error;               // None: the project is in the library
    QString projectPath;       // absolute, canonical where the file exists
    int seriesAdded = 0;       // series new to the library
    int seriesKnown = 0;       // series already there (same drops)
    int seriesUpdated = 0;     // of the known ones: exclusions, means, comment or verdict changed
    int64_t dropsAdded = 0;    // drops new to the library
    int64_t dropsKnown = 0;    // drops already there
    bool projectKnown = false; // this path was in the library before
};

// A folder's add, summed over its files.
struct FolderAddResult {
    Error error;        // the first error that stopped the run (Cancelled, ServerGone, ...)
    int filesAdded = 0; // files whose add went through (including those adding nothing new)
    std::vector<AddResult> failed; // files that could not be read or added, with the reason
    int seriesAdded = 0;
    int64_t dropsAdded = 0;
    int seriesKnown = 0;
    int seriesUpdated = 0;
};

// Progress of a folder's add: files done of total, the file being added. Return false to
// cancel (the file in progress is rolled back, those done stay).
using Progress = std::function<bool(int done, int total, const QString& file)>;

// ---------------------------------------------------------------------------------------------
// Asking.

struct GeoBox {
    double lat1 = 0, lon1 = 0, lat2 = 0, lon2 = 0; // decimal degrees, corners in any order
};

// Every set field narrows the set; an empty filter gives every series.
struct LibraryFilter {
    std::optional<QDate> from, to; // the series' date (its first drop), both ends included
    QString object; // part of the object name, either language, case ignored; taken literally
    QString soil;   // part of the soil name, the same way
    QString text;   // part of the series' comment, the same way
    std::optional<double> evdMin, evdMax; // mean Evd as table 1 shows it (1 decimal), inclusive
    std::optional<double> kuMin, kuMax;   // mean Ku as table 1 shows it (2 decimals), inclusive
    std::optional<SeriesVerdict> verdict; // None = series of projects with requirements that
                                          // could not be judged; projects without requirements
                                          // never match a verdict filter
    std::optional<GeoBox> box;            // the series' position inside the box
    QString project; // part of the path of a project the series was seen in, case ignored
    bool operator==(const LibraryFilter&) const = default;
};

// The columns a query can be sorted by.
enum class SortColumn {
    DateTime,
    SeriesNo,
    Evd,
    Ku,
    SV,
    Force,
    Displacement,
    Soil,
    Object,
    Latitude,
    Longitude,
    Drops,
    Project,
    Verdict,
};

// One series as the library holds it.
struct SeriesRow {
    int64_t seriesId = 0;
    int64_t projectId = 0; // the newest project the series was seen in
    QString projectPath;   // that project's file
    int seriesIndex = 0;   // index of the series in that project's series table (0-based)
    int seriesNo = 0;
    GaugeDT dateTime{}; // of the series' first drop, as stored
    QDateTime when;     // the same as a date and time (after the table's corrections)
    float meanEvd = 0, meanKu = 0, meanSV = 0, meanF = 0, meanS = 0; // as the record holds them
    std::optional<double> evd, ku, sv; // as table 1 shows them (shownValue), missing = "---"
    QString soil[2], object[2];        // names in Russian [0] and English [1], leading blank kept
    double latitudeStored = 0, longitudeStored = 0; // ±(degrees × 100 + minutes)
    std::optional<double> latitude, longitude;      // decimal degrees (MeasuringPoints rule)
    int drops = 0;                                  // drops stored for the series
    int dropsIncluded = 0;                          // of them, taking part in the means
    QString comment;                                // line breaks as LF
    std::optional<SeriesVerdict> verdict;           // nullopt: the project has no requirements
};

// The 13 texts of table 1 for a row, in `language`, as the main window shows them.
Table1Row table1Texts(const SeriesRow& row, int language);

struct Query {
    LibraryFilter filter;
    SortColumn sort = SortColumn::DateTime;
    bool descending = false;
    int offset = 0;
    int limit = 200; // <= 0: every row
};

enum class Grouping { None, Object, Soil, Month };

struct GroupStatistics {
    QString name[2];       // the group in Russian and English: the object or soil name (trimmed,
                           // "---" for none), the month "2024-03"; empty for Grouping::None
    int series = 0;        // series in the group
    LotStatistics evd, ku; // over the series that have the value, as lotStatistics defines
};

struct Statistics {
    Error error;
    std::vector<GroupStatistics> groups; // one for Grouping::None; else sorted by name[1]
};

struct Info {
    Error error;
    QString url;    // without password
    QString driver; // "QSQLITE" or "QPSQL"
    int schemaVersion = 0;
    int64_t projects = 0, series = 0, drops = 0;
    int64_t fileBytes = -1; // SQLite: the file's size; -1 for a server
};

struct ProjectRow {
    int64_t id = 0;
    QString path;
    QDateTime fileTime;  // the file's modification time when last added
    QDateTime lastAdded; // when it was last added
    int series = 0;      // series seen in it
};

// ---------------------------------------------------------------------------------------------

class Database {
public:
    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens (and for SQLite creates) the library and brings its schema up to date. `password`
    // (PostgreSQL only) is used for this connection and never stored or logged; without it
    // libpq reads ~/.pgpass or PGPASSFILE itself. A damaged SQLite file, a file that is no
    // database, or a schema newer than SchemaVersion is refused and left byte for byte.
    Error open(const QString& url, const QString& password = QString());
    Error open(const DatabaseUrl& url, const QString& password = QString());
    bool isOpen() const;
    void close();
    DatabaseUrl url() const;

    // Adds one project file (".vrk12", or a smartphone ".vrk", converted in a temporary folder
    // first) in one transaction.
    AddResult addFile(const QString& path);
    // Adds a project already in memory (after a save or a download): its archive, the comment
    // file's bytes as the project file carries them, and the path it was saved to (may be
    // empty for a download not saved yet: then "" stands for the instrument). `fileTime`
    // invalid = now.
    AddResult addArchive(const Archive& a, const QByteArray& commentFile, const QString& path,
                         const QDateTime& fileTime = QDateTime());
    // Every .vrk12 and .vrk under the paths (files or folders, folders searched recursively,
    // in name order), one transaction per file. A ".vrk" beside its own ".vrk12" is skipped
    // (the converted file is the same project).
    FolderAddResult addPaths(const QStringList& paths, const Progress& progress = {});
    // The files addPaths would add, in its order.
    static QStringList projectFiles(const QStringList& paths);

    // Rows of the filtered set, sorted, the page [offset, offset + limit).
    std::vector<SeriesRow> query(const Query& q, Error* error = nullptr);
    // How many series the filter lets through; -1 on error.
    int64_t count(const LibraryFilter& f, Error* error = nullptr);
    // n, mean, min, max, s, V, q10 of the shown Evd and Ku over the filtered set.
    Statistics statistics(const LibraryFilter& f, Grouping by = Grouping::None);

    // The projects in the library, by path.
    std::vector<ProjectRow> projects(Error* error = nullptr);
    // Removes a project (by path as given or as stored, or by file name when that is unique):
    // series seen only in it go with their drops; series seen elsewhere stay and now name the
    // newest other project.
    Error removeProject(const QString& pathOrName);

    Info info();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace Library
