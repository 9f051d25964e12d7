#pragma once
// What the parts below the main window (the report, editor and screen windows, the undo store,
// the smartphone import, the instrument link) may ask of it: the status bar and its history,
// the progress bar, a warning and a question. The main window implements it once
// (MainWindowUi); the command-line tool answers on its terminal, tests fake it. Called on the
// user-interface thread only (the instrument link's worker goes through WindowUsbUi).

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
    // The main window's progress bar: position of maximum, shown or hidden. Shown, it takes
    // the place of the status bar's first panel. Called between the steps of a long piece of
    // work on this thread, it also lets the window serve its pending messages.
    virtual void progress(int position, int maximum, bool visible) = 0;
    // A warning box captioned with the application title.
    virtual void warning(const QString& text) = 0;
    // A Yes/No question; true for Yes. `look` gives the box its icon.
    enum class Look { Question, Warning };
    virtual bool question(const QString& text, bool defaultYes, Look look = Look::Question) = 0;
};
