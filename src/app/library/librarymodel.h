#pragma once
// The library's series as a table: one row per series across all projects, the texts of the
// series table in the program's language, then the verdict, the comment and the project. It
// asks the database only for the count and for the pages the view shows (200 rows each, the
// last few dozen kept), so it stays quick with any number of series. Sorting by a column asks
// the database to sort.

#include "library/library.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QStringList>

#include <vector>

class LibraryTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // Table 1's 13 columns, then these.
    enum Column { VerdictColumn = 13, CommentColumn, ProjectColumn, ColumnCount };
    static constexpr int PageSize = 200;

    explicit LibraryTableModel(QObject* parent = nullptr);

    // The database asked (not owned; null: an empty table).
    void setDatabase(Library::Database* db);
    // Counts the filtered set again and drops the pages read; false with the error on failure
    // (the table is empty then).
    bool setFilter(const Library::LibraryFilter& filter, Library::Error* error = nullptr);
    const Library::LibraryFilter& filter() const { return query_.filter; }
    // Reads everything again (after an add or a removal).
    bool reload(Library::Error* error = nullptr);
    // The texts follow the program's language.
    void languageChanged();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order) override;
    // Whether a column can be sorted by (the comment cannot).
    static bool sortable(int column);
    // Whether a column holds numbers (shown to the right).
    static bool numeric(int column);

    // Row r of the filtered set in the shown order (read when not yet), or null when it could
    // not be read.
    const Library::SeriesRow* row(int r) const;
    // Its shown texts, column by column.
    QStringList texts(int r) const;
    static QStringList texts(const Library::SeriesRow& row, int language);
    // The column heads in one line each ("Evd, MPa").
    static QStringList header(int language);
    // The whole filtered set in the shown order, in one query.
    std::vector<Library::SeriesRow> allRows(Library::Error* error = nullptr) const;
    Library::Query query() const { return query_; }

signals:
    // A page could not be read (the server went away, ...).
    void readFailed(const Library::Error& error);

private:
    // A page read, with the shown texts of its rows, each made when first asked for (the view
    // asks cell by cell, and measuring the columns goes down each column in turn).
    struct Page {
        std::vector<Library::SeriesRow> rows;
        std::vector<QStringList> texts; // empty: not made yet
        int language = -1;              // of the texts
    };
    Page* page(int r) const;

    Library::Database* db_ = nullptr;
    Library::Query query_;
    int count_ = 0;
    mutable QHash<int, Page> pages_;
    mutable QList<int> pageOrder_; // least recently used first
    mutable bool failed_ = false;
};
