#pragma once
// The main window as the windows and stores below it see it (UserInterface).

#include "userinterface.h"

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
    TForm1* form_;
};
