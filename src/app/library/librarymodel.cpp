/*
 * Shows a filtered and sorted database query as a flat table, reading its rows in pages as the
 * view asks for them. reload() counts the set and drops the pages; a changed database, filter or
 * sort order passes through it. data() and row() get their rows from page(), which reads a missing
 * page and keeps the most recently used ones. Cell texts are made per row on demand and remade
 * when the program's language has changed.
 */
#include "app/library/librarymodel.h"

#include "i18n/messages.h"
#include "model/acceptance.h"
#include "model/resulttables.h"

#include <algorithm>

namespace {

// With 200 rows a page this holds at most 8000 rows in memory.
constexpr int KeptPages = 40;

// The column a head click sorts by; nullopt for the comment.
std::optional<Library::SortColumn> sortColumnOf(int column) {
    using S = Library::SortColumn;
    // Indexed by the table's column, so its order must follow the shown columns 0 to 13. Date and
    // time, columns 1 and 2, both sort by the one moment.
    static const S columns[] = {S::SeriesNo, S::DateTime,  S::DateTime,     S::Evd,    S::Ku,
                                S::SV,       S::Force,     S::Displacement, S::Soil,   S::Object,
                                S::Latitude, S::Longitude, S::Drops,        S::Verdict};
    if (column >= 0 && column < int(std::size(columns)))
        return columns[column];
    if (column == LibraryTableModel::ProjectColumn)
        return S::Project;
    return std::nullopt;
}

} // namespace

LibraryTableModel::LibraryTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void LibraryTableModel::setDatabase(Library::Database* db) {
    db_ = db;
    reload();
}

bool LibraryTableModel::setFilter(const Library::LibraryFilter& filter, Library::Error* error) {
    query_.filter = filter;
    return reload(error);
}

// All pointers got from row() or page() end here. Without an open database the table is empty and
// the call still succeeds; after a failed count it is empty too, and the error is returned. A
// success also lets page() read again after an earlier failure.
bool LibraryTableModel::reload(Library::Error* error) {
    beginResetModel();
    pages_.clear();
    pageOrder_.clear();
    failed_ = false;
    count_ = 0;
    Library::Error e;
    if (db_ && db_->isOpen()) {
        const int64_t n = db_->count(query_.filter, &e);
        // The model counts rows in int, so a larger count is cut to the greatest int and a
        // negative one becomes 0.
        count_ = n > 0 ? int(std::min<int64_t>(n, std::numeric_limits<int>::max())) : 0;
    }
    endResetModel();
    if (error)
        *error = e;
    return !e;
}

// Nothing is read again: the view asks for its cells anew, and data() sees that a page's texts are
// in another language.
void LibraryTableModel::languageChanged() {
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
    if (count_ > 0)
        emit dataChanged(index(0, 0), index(count_ - 1, ColumnCount - 1));
}

int LibraryTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count_;
}

int LibraryTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(ColumnCount);
}

// The pointer leads into a kept page, so use it before the next call that may read a page and drop
// this one. A page can hold fewer rows than PageSize, hence the check of the position within it.
const Library::SeriesRow* LibraryTableModel::row(int r) const {
    const Page* p = page(r);
    const size_t within = size_t(r % PageSize);
    return p && within < p->rows.size() ? &p->rows[within] : nullptr;
}

// Row 450 lies on page 2, which is read with offset 400 and limit 200, and is entry 50 there. The
// result points into the hash, which may move its entries when another page is inserted or
// removed, so do not keep it across calls.
LibraryTableModel::Page* LibraryTableModel::page(int r) const {
    if (r < 0 || r >= count_ || !db_)
        return nullptr;
    const int number = r / PageSize;
    auto found = pages_.find(number);
    if (found == pages_.end()) {
        // One failure is told once; the rows stay empty until the next reload.
        if (failed_)
            return nullptr;
        Library::Query q = query_;
        q.offset = number * PageSize;
        q.limit = PageSize;
        Library::Error e;
        std::vector<Library::SeriesRow> rows = db_->query(q, &e);
        if (e) {
            failed_ = true;
            emit const_cast<LibraryTableModel*>(this)->readFailed(e);
            return nullptr;
        }
        // The first number in pageOrder_ is the page unused for longest. Hash and list must hold
        // the same numbers, so both change together.
        if (pageOrder_.size() >= KeptPages)
            pages_.remove(pageOrder_.takeFirst());
        found = pages_.insert(number, Page{std::move(rows), {}, -1});
        pageOrder_.append(number);
    } else if (pageOrder_.last() != number) {
        // A page used again moves to the end of the list. The test before spares this search while
        // the view stays on one page.
        pageOrder_.removeOne(number);
        pageOrder_.append(number);
    }
    return &*found;
}

// The order must match header() and the Column enum: the 13 texts of table 1, then verdict,
// comment and project.
QStringList LibraryTableModel::texts(const Library::SeriesRow& row, int language) {
    const Table1Row t = Library::table1Texts(row, language);
    QStringList texts(t.begin(), t.end());
    texts << (row.verdict ? verdictText(*row.verdict, language) : QString());
    // A line break would make the cell more than one line high; the tooltip shows the comment with
    // its breaks.
    texts << QString(row.comment).replace(u'\n', u' ');
    texts << row.projectPath;
    return texts;
}

QStringList LibraryTableModel::texts(int r) const {
    const Library::SeriesRow* s = row(r);
    return s ? texts(*s, LanguageFlag) : QStringList();
}

QStringList LibraryTableModel::header(int language) {
    const auto heads = table1Headers(language);
    QStringList h;
    // One short line a column: the quantity with its unit where table 1 has one ("Evd, MPa",
    // "F, kN"), else the name.
    for (int c = 0; c < Table1Columns; ++c)
        h << (c >= 3 && c <= 7 && !heads[1][c].isEmpty() ? heads[1][c] : heads[0][c]);
    const bool en = language == LangEnglish;
    h << (en ? QStringLiteral("Verdict") : QStringLiteral("Оценка"))
      << (en ? QStringLiteral("Comment") : QStringLiteral("Комментарий"))
      << (en ? QStringLiteral("Project") : QStringLiteral("Проект"));
    return h;
}

QVariant LibraryTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    // Answered before page() is called, so that asking for the alignment never reads from the
    // database.
    if (role == Qt::TextAlignmentRole)
        return LibraryTableModel::numeric(index.column())
                   ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                   : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    Page* p = page(index.row());
    const size_t within = size_t(index.row() % PageSize);
    if (!p || within >= p->rows.size())
        return role == Qt::DisplayRole && index.column() == 0 ? QStringLiteral("…") : QVariant();
    const Library::SeriesRow* s = &p->rows[within];
    if (role == Qt::ToolTipRole) {
        if (index.column() == CommentColumn && !s->comment.isEmpty())
            return s->comment;
        if (index.column() == ProjectColumn)
            return s->projectPath;
        return {};
    }
    // A row's texts are made once, whichever order the view asks its cells in.
    if (p->language != LanguageFlag) {
        // Drops the texts in the old language and makes one empty list per row; an empty list
        // means not made yet.
        p->texts.assign(p->rows.size(), QStringList());
        p->language = LanguageFlag;
    }
    QStringList& t = p->texts[within];
    if (t.isEmpty())
        t = texts(*s, LanguageFlag);
    return index.column() < t.size() ? t[index.column()] : QString();
}

QVariant LibraryTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    const QStringList h = header(LanguageFlag);
    return section >= 0 && section < h.size() ? h[section] : QString();
}

bool LibraryTableModel::numeric(int column) {
    return column == 0 || (column >= 3 && column <= 7) || column == 12;
}

bool LibraryTableModel::sortable(int column) {
    return sortColumnOf(column).has_value();
}

void LibraryTableModel::sort(int column, Qt::SortOrder order) {
    const auto by = sortColumnOf(column);
    if (!by)
        return;
    // The new order stays in query_, so later reloads and allRows() follow it as well. A column
    // that cannot be sorted by returns above and leaves the order as it was.
    query_.sort = *by;
    query_.descending = order == Qt::DescendingOrder;
    reload();
}

// Goes past the kept pages and leaves them as they are. Without an open database it returns no
// rows and does not touch error.
std::vector<Library::SeriesRow> LibraryTableModel::allRows(Library::Error* error) const {
    if (!db_ || !db_->isOpen())
        return {};
    Library::Query q = query_;
    q.offset = 0;
    // A limit of 0 asks for all rows, not for none.
    q.limit = 0;
    return db_->query(q, error);
}
