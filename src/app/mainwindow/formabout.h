#pragma once
// The About window: the program's name, its version with the build date and the maker's
// contact block, whose web and e-mail entries open in the desktop's browser or mail program.
// The main window makes it, shows it modally and deletes it.

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

class TAboutBox : public QDialog {
    Q_OBJECT

public:
    explicit TAboutBox(QWidget* parent = nullptr);
    ~TAboutBox() override;

    QFrame* Panel = nullptr;
    QLabel* ProgramIcon = nullptr;
    QLabel* ProductName = nullptr;
    QLabel* Version = nullptr;
    QLabel* LabelNotice = nullptr;
    QLabel* LabelFax = nullptr;
    QLabel* Comments = nullptr;
    QLabel* LabelMulti = nullptr;
    QLabel* LabelMulti2 = nullptr;
    QLabel* LabelSite = nullptr;
    QLabel* LabelWWW = nullptr;
    QLabel* LabelInfo = nullptr;
    QLabel* LabelEMail = nullptr;
    QLabel* LabelTech = nullptr;
    QLabel* LabelEMailTech = nullptr;
    QLabel* LabelService = nullptr;
    QLabel* LabelEMailService = nullptr;
    QPushButton* OKButton = nullptr;

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildWidgets();
    // Texts for the current language and the build's values; leaves the designed texts where
    // the build carries no version or its date cannot be read.
    void FormCreate();
    void LabelEMailClick(const QLabel* label);
    void LabelWWWClick();
};
