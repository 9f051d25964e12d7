#pragma once
// What a tool window (the editors, the screen window, the report windows) may know of the
// main window. The windows get it at construction and never include the main window's
// headers; tests hand them a small fake instead of a whole main window.

#include <QString>

class IniFile;
class ProjectDocument;
class ProjectLock;
class QWidget;
class UserInterface;

class WindowContext {
public:
    virtual ~WindowContext() = default;

    // The parent of the tool windows and of the boxes they ask.
    virtual QWidget* window() = 0;
    // The status bar, the history and the message boxes.
    virtual UserInterface& ui() = 0;
    // The program's settings file.
    virtual IniFile& settings() = 0;
    // The user's documents folder of the program, ending in '/'.
    virtual QString documentsFolder() const = 0;
    // The open project; windows change it only through its methods.
    virtual ProjectDocument& document() = 0;
    virtual ProjectLock& projectLock() = 0;

    // While an instrument read runs, the main window offers a Cancel button (and Escape);
    // readCancelRequested() says whether the user pressed it. Use CancellableRead.
    virtual void beginCancellableRead() = 0;
    virtual void endCancellableRead() = 0;
    virtual bool readCancelRequested() const = 0;

    // Opens the project file `path` as the recent-projects list does (asking first about
    // unsaved changes, Cancel keeping everything) and selects its series `seriesIndex`
    // (0-based). False when the project was not opened.
    virtual bool openProjectAt(const QString& path, int seriesIndex) {
        (void)path;
        (void)seriesIndex;
        return false;
    }
};

// Offers the read's Cancel for its lifetime.
class CancellableRead {
public:
    explicit CancellableRead(WindowContext& context) : context_(context) {
        context_.beginCancellableRead();
    }
    ~CancellableRead() { context_.endCancellableRead(); }
    CancellableRead(const CancellableRead&) = delete;
    CancellableRead& operator=(const CancellableRead&) = delete;

private:
    WindowContext& context_;
};
