/*
 * Declares two thin adapters that hold nothing but a pointer to the main form. Code that reports
 * to the user works against UserInterface, and the tool windows against WindowContext, whose ui()
 * hands out the form's own UserInterface.
 */
#pragma once
// The main window as the windows and stores below it see it (UserInterface), and as the
// tool windows see it (WindowContext).

#include "app/common/windowcontext.h"
#include "platform/userinterface.h"

class TForm1;

class MainWindowUi : public UserInterface {
public:
    explicit MainWindowUi(TForm1* form) : form_(form) {}
    void status(const QString& text) override;
    void history(const QString& text) override;
    void error(const QString& text) override;
    void progress(int position, int maximum, bool visible) override;
    void warning(const QString& text) override;
    bool question(const QString& text, bool defaultYes, Look look) override;

private:
    // Not owned and used without a null test, so the form must exist for as long as this object is
    // called.
    TForm1* form_;
};

class MainWindowContext : public WindowContext {
public:
    explicit MainWindowContext(TForm1* form) : form_(form) {}
    QWidget* window() override;
    UserInterface& ui() override;
    IniFile& settings() override;
    QString documentsFolder() const override;
    ProjectDocument& document() override;
    ProjectLock& projectLock() override;
    void beginCancellableRead() override;
    void endCancellableRead() override;
    bool readCancelRequested() const override;
    bool openProjectAt(const QString& path, int seriesIndex) override;

private:
    // Borrowed in the same way as in MainWindowUi.
    TForm1* form_;
};
