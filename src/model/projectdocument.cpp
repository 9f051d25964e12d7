/*
 * Keeps the open project as an archive in memory and a comment file on disk, and reports changes
 * by signals. An empty comment file name means the project has no comments; a set name means the
 * file may exist, since it is chosen before anything is written. Comment and requirement calls
 * load the file afresh, so nothing cached can go stale. Replacing, restarting and closing emit
 * archiveReplaced last, when archive, name and flag already agree.
 */
#include "model/projectdocument.h"

#include "model/comments.h"
#include "model/model.h"
#include "model/series.h"
#include "platform/inifile.h"

#include <QFile>

#include <cstring>

ProjectDocument::ProjectDocument(QObject* parent)
    : QObject(parent), archive_(std::make_unique<Archive>()) {}

ProjectDocument::~ProjectDocument() = default;

// The function is stored, not called: ensureCommentFile runs it when a comment file must first be
// named. A name already chosen stays.
void ProjectDocument::setCommentFolder(std::function<QString()> folder) {
    commentFolder_ = std::move(folder);
}

QByteArray ProjectDocument::commentBytes() const {
    if (commentFileName_.isEmpty())
        return {};
    QFile f(commentFileName_);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// The early return keeps a run of edits from emitting more than one signal.
void ProjectDocument::setModified(bool modified) {
    if (modified_ == modified)
        return;
    modified_ = modified;
    emit modifiedChanged(modified_);
}

void ProjectDocument::setFileName(const QString& fileName) {
    if (fileName_ == fileName)
        return;
    fileName_ = fileName;
    emit fileNameChanged(fileName_);
}

// Returns a store freshly loaded from disk, or an empty one while no file is named.
IniFile ProjectDocument::commentStore() const {
    IniFile ini(commentFileName_, IniFile::Encoding::Utf16LE);
    if (!commentFileName_.isEmpty())
        ini.load();
    return ini;
}

// Chooses the path without creating the file, which is why deleteSeries also tests that it exists.
bool ProjectDocument::ensureCommentFile() {
    if (!commentFileName_.isEmpty())
        return true;
    const QString folder = commentFolder_ ? commentFolder_() : QString();
    if (folder.isEmpty())
        return false;
    commentFileName_ =
        (folder.endsWith(u'/') ? folder : folder + u'/') + QString::fromUtf16(CommentFileBaseName);
    return true;
}

bool ProjectDocument::writeComments(const QByteArray& bytes) {
    if (!ensureCommentFile())
        return false;
    // Beside its place and renamed into it: a full disk never leaves half a comment file. The
    // file lives only as long as the program runs, so it is not forced to the disk.
    const QString part = commentFileName_ + QStringLiteral(".part");
    QFile out(part);
    // QFile buffers its writes, so a full disk may show only at the flush.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size() ||
        !out.flush()) {
        out.close();
        QFile::remove(part);
        return false;
    }
    out.close();
    // QFile::rename does not overwrite, so the old file has to go first.
    QFile::remove(commentFileName_);
    if (!QFile::rename(part, commentFileName_)) {
        QFile::remove(part);
        return false;
    }
    return true;
}

// Leaves the name set. Callers clear it afterwards, because the name is the path to delete.
void ProjectDocument::dropCommentFile() {
    if (!commentFileName_.isEmpty())
        QFile::remove(commentFileName_);
}

bool ProjectDocument::replace(std::unique_ptr<Archive> archive, const QByteArray& comments,
                              const QString& fileName, bool modified) {
    if (!archive)
        archive = std::make_unique<Archive>();
    // The previous Archive is destroyed here, so references obtained earlier from archive()
    // dangle. startOver and close keep the same object.
    archive_ = std::move(archive);
    bool ok = true;
    if (comments.isEmpty()) {
        dropCommentFile();
        commentFileName_.clear();
    } else {
        ok = writeComments(comments);
    }
    setFileName(fileName);
    setModified(modified);
    emit archiveReplaced();
    return ok;
}

void ProjectDocument::startOver(const QString& fileName) {
    archive_->zeroRecordsAndCounts();
    dropCommentFile();
    commentFileName_.clear();
    setModified(false);
    setFileName(fileName);
    emit archiveReplaced();
}

void ProjectDocument::close() {
    dropCommentFile();
    archive_->clearCounts();
    commentFileName_.clear();
    setFileName(QString());
    setModified(false);
    emit archiveReplaced();
}

bool ProjectDocument::toggleExclusion(int series, int record) {
    const SeriesRange range = seriesRange(*archive_, series);
    // The range is half-open: with first 4 and end 9, records 4 to 8 are accepted.
    if (record < range.first || record >= range.end)
        return false;
    GaugeRecord& r = archive_->Records[record];
    r.Excluded = r.Excluded == 0 ? 1 : 0;
    if (!recalcSeries(*archive_, series))
        return false;
    setModified(true);
    emit seriesChanged(series);
    return true;
}

bool ProjectDocument::deleteSeries(int top, int bottom) {
    // The first two tests rule out a negative bottom before the cast to unsigned.
    if (top < 0 || bottom < top || uint32_t(bottom) >= archive_->SeriesCount)
        return false;
    // From the last to the first, so the indices still to go stay valid.
    const bool haveComments = !commentFileName_.isEmpty() && QFile::exists(commentFileName_);
    IniFile store = commentStore();
    for (int k = bottom; k >= top; --k) {
        // The comment goes first, while k still denotes this series in the archive; DeleteResult
        // then moves later ones up. For 1..3 the order is 3, 2, 1.
        if (haveComments)
            deleteComment(*archive_, store, k);
        Model::DeleteResult(*archive_, k);
    }
    setModified(true);
    emit seriesDeleted(top, bottom);
    return true;
}

QString ProjectDocument::comment(int series) const {
    if (archive_->RecordCount == 0 || commentFileName_.isEmpty())
        return {};
    return GetComment(*archive_, commentStore(), series);
}

bool ProjectDocument::setComment(int series, const QString& text) {
    // The index is checked before ensureCommentFile, so a rejected call does not name a file.
    if (archive_->RecordCount == 0 || series < 0 || uint32_t(series) >= archive_->SeriesCount ||
        !ensureCommentFile())
        return false;
    IniFile store = commentStore();
    return putComment(*archive_, store, series, text);
}

AcceptanceRequirements ProjectDocument::requirements() const {
    if (commentFileName_.isEmpty())
        return {};
    return readRequirements(commentStore());
}

bool ProjectDocument::setRequirements(const AcceptanceRequirements& requirements) {
    // Comparing first means that storing the defaults in a project without comments neither names
    // a file nor marks it modified.
    if (requirements == this->requirements())
        return true;
    if (!ensureCommentFile())
        return false;
    IniFile store = commentStore();
    if (!writeRequirements(store, requirements))
        return false;
    setModified(true);
    emit requirementsChanged();
    return true;
}

void ProjectDocument::setSoilNames(const uint8_t* names) {
    // memmove also permits `names` to point into the archive's own table.
    std::memmove(archive_->SoilNames, names, NameTableSize);
}

void ProjectDocument::setObjectNames(const uint8_t* names) {
    std::memmove(archive_->ObjectNames, names, NameTableSize);
}
