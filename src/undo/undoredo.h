#pragma once
// Undo and redo of whole-state changes. Before every undoable action the complete state (the
// project document plus the few settings that live in the windows) is written as a snapshot
// file into the program's temporary folder; undo and redo restore such a file wholesale.
//
//   Undo01 … Undo99   the undo stack, Undo01 the newest: the state before the last action,
//                     with that action's four texts
//   Redo00            after an undo: the current state, with the texts of the next redo
//   Redo01 … Redo99   the redo stack, Redo01 the state the next Redo restores
//
// Snapshot file (little-endian; texts UTF-16LE without terminator, lengths in characters):
//    0 u32 ×5  block sizes: soil names (210/0), object names (210/0), records
//              (RecordCount × 2484, or 0), count block (6146/0), comment file (its size, or 0)
//   20 u32 ×5  text lengths: status after undo, status after redo, undo hint, redo hint,
//              project file name
//   40 u32     language (0 Russian, 1 English)
//   44 u8 ×4   Modified, force chart shown, displacement chart shown, reserved
//   48 u16     skin number
//   50 u8 ×2   window rim on, reserved
//   52         the non-empty blocks in the order of their sizes, then the results table's
//              selection (four i32: left, top, right, bottom), then the non-empty texts.
// An archive without series is written with all five block sizes 0.
//
// User-interface thread only.

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class ProjectDocument;
class UserInterface;
struct Archive;

// The results table's selection in grid rows and columns (two header rows come first).
struct UndoSelection {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const UndoSelection&) const = default;
};

// The settings a snapshot carries beside the document.
struct UndoSettings {
    int language = 0; // 0 Russian, 1 English
    bool forceChart = true;
    bool displacementChart = true;
    int skin = 0;
    bool rim = false;
    bool operator==(const UndoSettings&) const = default;
};

// What the store needs of the windows. Every call that changes something acts as the program,
// not as the user: it records no undo step and writes no status text of its own (the skin
// change alone reports the skin it set).
class UndoView {
public:
    virtual ~UndoView() = default;
    virtual UndoSettings settings() const = 0;
    virtual UndoSelection selection() const = 0;
    virtual void setLanguage(int language) = 0;
    virtual void setForceChart(bool shown) = 0;
    virtual void setDisplacementChart(bool shown) = 0;
    virtual void toggleRim() = 0;
    virtual void setSkin(int skin) = 0;
    // Empties tables, charts and the comment box before a restore.
    virtual void clearDisplay() = 0;
    // Fills the tables from the restored document, selects `selection` in the results table,
    // shows the series of its top row and renews the title.
    virtual void showRestored(const UndoSelection& selection) = 0;
    virtual void setUndoEnabled(bool enabled) = 0;
    virtual void setRedoEnabled(bool enabled) = 0;
};

// One snapshot read into memory and checked; nothing of the program has changed yet.
struct UndoSnapshot {
    // The archive when the snapshot has blocks; null for one without series.
    std::unique_ptr<Archive> archive;
    QByteArray comments;
    UndoSettings settings;
    bool modified = false;
    UndoSelection selection;
    std::array<QString, 5> texts;
};

enum class SnapshotReadError { None, CannotOpen, Damaged };

// Reads and checks a whole snapshot file. Every size must be one the writer can produce and
// the file must end exactly after the last text; a damaged file gives Damaged and no snapshot.
SnapshotReadError readSnapshot(const QString& path, UndoSnapshot& out);
// The same from bytes already in memory (the fuzz target).
SnapshotReadError parseSnapshot(const QByteArray& bytes, UndoSnapshot& out);

class UndoRedo {
public:
    // Default hints of the two commands, Russian first.
    static const char16_t* const DefaultUndoHint[2];
    static const char16_t* const DefaultRedoHint[2];

    UndoRedo(ProjectDocument& document, UndoView& view, UserInterface& ui);

    // The folder the snapshot files are kept in (the program's temporary folder, ending with
    // '/'); empty: none, and the store stays empty.
    void setFolder(const QString& folder);
    const QString& folder() const { return folder_; }

    // Records the current state as the newest undo step with the action's four texts: status
    // after undo, status after redo, undo hint, redo hint. Forgets every redo step.
    void UndoSave(const QString& afterUndo, const QString& afterRedo, const QString& undoHint,
                  const QString& redoHint);
    void Undo();
    void Redo();
    // Empties the store; both commands become disabled.
    void DeleteUndoRedo();
    QString GetUndoHint() const;
    QString GetRedoHint() const;

    bool canUndo() const;
    bool canRedo() const;
    // A stack file's path: base "Undo" or "Redo", number 0..99.
    QString stackFile(const QString& base, int number) const;

private:
    // Writes the current state; on failure the whole store is dropped.
    bool save(const QString& path, const std::array<QString, 4>& texts);
    // Restores from a snapshot file once it has been read and checked whole and
    // `beforeChange` has agreed; false (nothing changed) when it cannot be opened or
    // `beforeChange` declines, false with the store dropped when it is damaged.
    bool restore(const QString& path, const std::function<bool()>& beforeChange);
    QString text(const QString& path, int n) const;
    // Text n of `file`, or the default of the current language when there is none.
    QString hint(const char* where, const QString& file, int n,
                 const char16_t* const defaults[2]) const;
    void shift(const QString& base, int direction);
    void deleteAll(const QString& base, int from);
    void updateCommands();

    ProjectDocument& document_;
    UndoView& view_;
    UserInterface& ui_;
    QString folder_;
};
