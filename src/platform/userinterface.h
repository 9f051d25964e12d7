#pragma once
// What the parts below the main window (the report, editor and screen windows, the undo store)
// may ask of it: the status bar and its history, the progress bar, a warning and a question.
// The main window implements it once (MainWindowUi); tests fake it. Called on the user-interface
// thread only.

#include <QString>

class UserInterface {
public:
    virtual ~UserInterface() = default;
    // Status bar text with a history line.
    virtual void status(const QString& text) = 0;
    // A history line only.
    virtual void history(const QString& text) = 0;
    // An error in the status bar; hides the progress bar.
    virtual void error(const QString& text) = 0;
    // The main window's progress bar: position of maximum, shown or hidden.
    virtual void progress(int position, int maximum, bool visible) = 0;
    // A warning box captioned with the application title.
    virtual void warning(const QString& text) = 0;
    // A Yes/No question; true for Yes.
    virtual bool question(const QString& text, bool defaultYes) = 0;
};
