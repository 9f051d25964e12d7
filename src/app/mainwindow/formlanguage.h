#pragma once
// The language chooser of the very first start: a small fixed dialog in the middle of the
// screen with two radio buttons and OK. The desktop's language is checked to begin with; a
// click on a button, or OK or Enter with the checked one, is the choice. Choosing calls the given
// function (the main window's language switch) and closes the dialog with the OK result. Escape, or
// the window manager's close where there is one, closes it without a choice: the language in force
// stays.

#include <QDialog>

#include <functional>

class QGroupBox;
class QLocale;
class QPushButton;
class QRadioButton;

class TfrmLanguage : public QDialog {
    Q_OBJECT

public:
    // onChoose gets LangRussian or LangEnglish.
    explicit TfrmLanguage(QWidget* parent, std::function<void(int language)> onChoose);
    ~TfrmLanguage() override;

    // Shows the chooser modally; returns the language chosen, or -1 when it was closed
    // without a choice. A queued choice is taken instead of showing the window. Errors in
    // making the window propagate, so that the caller can fall back to a language of its own.
    static int choose(QWidget* parent, std::function<void(int language)> onChoose);
    // Tests: the next choose() takes this language (or -1, "closed without a choice").
    static void queueChoice(int language);

    // The language chosen so far, -1 before a choice.
    int chosen() const { return Chosen; }

    // The title bar on the given platform (QGuiApplication::platformName()): never a minimize
    // or maximize button, and no close button where the platform can do without it.
    static Qt::WindowFlags windowFlagsFor(const QString& platform);
    // The language checked to begin with: Russian on a Russian desktop, English elsewhere.
    static int defaultLanguage(const QLocale& desktop);

    QGroupBox* GroupBox = nullptr;
    QRadioButton* RadioRus = nullptr;
    QRadioButton* RadioEng = nullptr;
    QPushButton* ButtonOk = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void pick(int language);
    void centreOnScreen();

    std::function<void(int)> OnChoose;
    int Chosen = -1;
};

// The chooser while it exists, or null.
extern TfrmLanguage* frmLanguage;
