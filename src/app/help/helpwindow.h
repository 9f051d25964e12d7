#pragma once
// The user guide: HTML pages in <help folder>/ru/ and <help folder>/en/ (the same file names in
// both), shown in a window of our own. One window for the whole program: the contents on the
// left (taken from the links of the guide's index page), the page on the right, Back, Forward
// and Home, a search over all pages of the guide and a find bar for the page shown. Links to
// the web and to mail go to the desktop, never into the window.

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

class IniFile;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QTabWidget;
class QTextBrowser;
class QToolButton;
class QWidget;

class HelpWindow : public QWidget {
    Q_OBJECT

public:
    // Shows the window at `page` ("tables.html", "tables.html#evd") of the guide under
    // helpFolder, in English or Russian; an unknown page shows the contents page. The window
    // is made on first use as a top-level window of `owner` and then reused (a new owner gets a
    // new window). With settings its place and size are kept there between runs. A folder
    // without the guide gets a message naming it and gives nullptr.
    static HelpWindow* showPage(const QString& helpFolder, bool english, const QString& page,
                                QWidget* owner = nullptr, IniFile* settings = nullptr);
    // The window, if one was made and still exists.
    static HelpWindow* instance();

    ~HelpWindow() override;

    // The index page of every guide.
    static QString indexPage() { return QStringLiteral("index.html"); }

    struct Entry {
        QString page;
        QString title;
    };
    // The contents list: the index page, then every page the index links to, in its order.
    const QList<Entry>& contents() const { return contents_; }
    // The pages (in contents order) whose text holds every one of the blank-separated words,
    // in any letter case.
    QStringList search(const QString& words) const;

    void open(const QString& page);
    // Opens a page found by a search with the words marked.
    void openFound(const QString& page, const QStringList& words);
    void back();
    void forward();
    void home();
    // Finds `text` in the page shown from the cursor on, wrapping at the end; false when the
    // page does not hold it.
    bool findInPage(const QString& text);

    bool english() const { return english_; }
    // The page shown: its file name, with "#anchor" when the link named one.
    QString currentPage() const;
    // The title of the page shown.
    QString currentTitle() const;
    // The texts marked by the last search opening.
    QStringList markedTexts() const;

    QTextBrowser* browser() const { return browser_; }
    QListWidget* contentsList() const { return contentsList_; }
    QListWidget* resultsList() const { return resultsList_; }
    QLineEdit* searchField() const { return searchField_; }
    QLineEdit* findField() const { return findField_; }
    QLabel* searchSummary() const { return searchSummary_; }
    QToolButton* backButton() const { return backButton_; }
    QToolButton* forwardButton() const { return forwardButton_; }
    QToolButton* homeButton() const { return homeButton_; }
    QTabWidget* sideTabs() const { return tabs_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    explicit HelpWindow(QWidget* owner);
    QString t(const char16_t* russian, const char16_t* english) const;
    void setGuide(const QString& helpFolder, bool english);
    void retranslate();
    void buildContents();
    void runSearch();
    void markWords(const QStringList& words);
    void linkClicked(const QUrl& url);
    void pageChanged();
    void showFindBar();
    void placeWindow();
    void rememberPlace();
    QUrl pageUrl(const QString& page) const;
    const QHash<QString, QString>& pageTexts() const;

    QString helpFolder_;
    QString pageFolder_;
    bool english_ = false;
    bool placed_ = false;
    IniFile* settings_ = nullptr;
    QList<Entry> contents_;
    // Plain text of every page in lower case, made on the first search of a guide.
    mutable QHash<QString, QString> texts_;
    QStringList searchWords_;

    QTabWidget* tabs_ = nullptr;
    QListWidget* contentsList_ = nullptr;
    QLineEdit* searchField_ = nullptr;
    QListWidget* resultsList_ = nullptr;
    QLabel* searchSummary_ = nullptr;
    QTextBrowser* browser_ = nullptr;
    QToolButton* backButton_ = nullptr;
    QToolButton* forwardButton_ = nullptr;
    QToolButton* homeButton_ = nullptr;
    QWidget* findBar_ = nullptr;
    QLineEdit* findField_ = nullptr;
    QToolButton* findNextButton_ = nullptr;
    QLabel* findResult_ = nullptr;
};
