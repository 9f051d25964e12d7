#pragma once
// The open project: its archive, its comments, its file name and whether it has unsaved
// changes. Windows show it and change it only through the methods below; each change is
// announced, so whatever shows the project can follow.
//
// While the program runs, the comments live in an ini file ("Comment.ini" in the program's
// temporary folder); the document names that file the first time a comment needs it and
// deletes it when the project is replaced or closed.

#include "model/acceptance.h"
#include "model/archive.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class IniFile;

class ProjectDocument : public QObject {
    Q_OBJECT

public:
    explicit ProjectDocument(QObject* parent = nullptr);
    ~ProjectDocument() override;

    // The folder the comment file is made in, created on demand (the program's temporary
    // folder, ending with '/'); empty when there is none, and comments are then not kept.
    void setCommentFolder(std::function<QString()> folder);

    const Archive& archive() const { return *archive_; }
    const QString& fileName() const { return fileName_; }
    bool modified() const { return modified_; }
    // The comment file while the project has one; empty otherwise.
    const QString& commentFileName() const { return commentFileName_; }
    // The bytes of the comment file; empty when there is none or it cannot be read.
    QByteArray commentBytes() const;

    // --- changes ---
    void setModified(bool modified);
    void setFileName(const QString& fileName);

    // A project comes in whole (opened, downloaded, imported, restored): the archive, the bytes
    // of its comment file (empty: none; the old file is deleted), its name and flag. Announces
    // archiveReplaced. False when the comments could not be written (the archive is still
    // taken).
    bool replace(std::unique_ptr<Archive> archive, const QByteArray& comments,
                 const QString& fileName, bool modified);
    // Empties the archive's records and counts and drops the comments, keeping the name
    // tables; the name becomes `fileName` and the project is unmodified (an open starting).
    void startOver(const QString& fileName);
    // Close: counts to 0, comment file deleted and forgotten, no name, not modified.
    void close();

    // Puts drop `record` (an index into Records) of series k in or out of the series'
    // results and recomputes them; marks the project modified. False (nothing changed) for
    // an invalid series or a record outside it.
    bool toggleExclusion(int series, int record);
    // Deletes series top..bottom with their comments; marks the project modified.
    bool deleteSeries(int top, int bottom);
    // The comment of series k with CR LF line breaks; empty for none.
    QString comment(int series) const;
    // Stores the comment of series k (an empty text removes it). False when it could not be
    // written (no temporary folder, a failed write).
    bool setComment(int series, const QString& text);
    // The project's acceptance requirements (section "Acceptance" of the comment file); none
    // set while there is no comment file.
    AcceptanceRequirements requirements() const;
    // Stores the requirements in the comment file (made as for a comment), marks the project
    // modified and announces requirementsChanged. Setting what is already stored changes
    // nothing. False when they could not be written (no temporary folder, a failed write).
    bool setRequirements(const AcceptanceRequirements& requirements);
    // The instrument's name tables (NameTableSize bytes), as the names editor reads or edits
    // them. The project's Modified flag stays.
    void setSoilNames(const uint8_t* names);
    void setObjectNames(const uint8_t* names);

signals:
    // Everything is new: tables, charts and comment box must be built again.
    void archiveReplaced();
    // The results of series k changed (a drop left out or taken back).
    void seriesChanged(int series);
    // Series were removed; the later ones moved up.
    void seriesDeleted(int top, int bottom);
    void modifiedChanged(bool modified);
    void fileNameChanged(const QString& fileName);
    // The acceptance requirements were set (a replaced project announces archiveReplaced).
    void requirementsChanged();

private:
    IniFile commentStore() const;
    // Names the comment file in the comment folder if none is named yet; false without one.
    bool ensureCommentFile();
    bool writeComments(const QByteArray& bytes);
    void dropCommentFile();

    std::unique_ptr<Archive> archive_;
    QString fileName_;
    bool modified_ = false;
    QString commentFileName_;
    std::function<QString()> commentFolder_;
};
