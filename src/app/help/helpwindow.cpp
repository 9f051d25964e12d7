/*
 * Shows a folder of HTML pages in a window with a contents list, a search over the pages and a
 * find bar for the open page. showPage finds or creates the one window, loads the guide through
 * setGuide when the folder or language has changed, and then opens the page. The links of the
 * index page make the contents list, and that list also decides which pages the search reads. Page
 * changes end in pageChanged, which removes search marks and updates the title and the selected
 * row, so words must be marked after a page is opened.
 */
#include "app/help/helpwindow.h"

#include "app/common/dialogs.h"
#include "platform/inifile.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QScreen>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The QPointer turns null by itself when the window is destroyed, for instance together with its
// owner, so instance() then returns null and showPage creates a new window.
QPointer<HelpWindow>& current() {
    static QPointer<HelpWindow> w;
    return w;
}

const QString Section = QStringLiteral("HelpWindow");
// Wider screenshots are shown scaled down to this width, so that a page needs no sideways
// scrolling in a window of ordinary size.
constexpr int MaxPictureWidth = 720;

// A file that cannot be opened reads the same as an empty one, so callers go on with an empty page
// instead of an error.
QString readText(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

// Links with a scheme of their own (web, mail) belong to the desktop, not to the guide.
bool isExternal(const QUrl& url) {
    const QString scheme = url.scheme();
    return !scheme.isEmpty() && scheme != u"file";
}

// Reads double-quoted values only. A missing attribute and an empty one look alike to a caller
// that tests isEmpty(). The name goes into the pattern unescaped, so it must hold no regular
// expression characters.
QString attribute(const QString& tag, const QString& name) {
    const QRegularExpression re(QStringLiteral("\\b%1\\s*=\\s*\"([^\"]*)\"").arg(name),
                                QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(tag);
    return m.hasMatch() ? m.captured(1) : QString();
}

// A page as the window shows it: pictures by their full path, and a picture whose file is
// missing (the guide was built without its screenshots) replaced by its alt text, so the page
// reads as it should without it.
QString withPictures(const QString& html, const QString& folder) {
    static const QRegularExpression imgTag(QStringLiteral("<img\\b[^>]*>"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype last = 0;
    auto it = imgTag.globalMatch(html);
    while (it.hasNext()) {
        const auto m = it.next();
        // Text between tags is copied unchanged; last is the end of the previous tag, and the part
        // after the final tag is added once the loop is over.
        out += QStringView(html).mid(last, m.capturedStart() - last);
        last = m.capturedEnd();
        const QString tag = m.captured();
        const QString src = attribute(tag, QStringLiteral("src"));
        const QUrl url(src);
        // A tag without a source, or with an absolute one, has no file in the page's folder to
        // look for and stays as written.
        if (src.isEmpty() || isExternal(url) || !url.isRelative()) {
            out += tag;
            continue;
        }
        // path() leaves out any query or fragment and decodes percent signs, so
        // src="img/a%20b.png" is looked up as "img/a b.png" below the folder.
        const QString path = QDir(folder).filePath(url.path());
        if (QFileInfo(path).isFile()) {
            QString absolute = tag;
            // The quotes are part of the text replaced, so a longer attribute value that merely
            // contains the file name is left alone.
            absolute.replace(QStringLiteral("\"") + src + u'"',
                             u'"' + QUrl::fromLocalFile(path).toString() + u'"');
            out += absolute;
        } else {
            out += QStringLiteral("<span style=\"color:#5a5a5a; font-style:italic;\">[") +
                   attribute(tag, QStringLiteral("alt")) + QStringLiteral("]</span>");
        }
    }
    out += QStringView(html).mid(last);
    return out;
}

// Lower case, and "ё" read as "е": Russian texts use both spellings of the same word.
QString searchForm(QString text) {
    text = text.toLower();
    text.replace(u'ё', u'е');
    return text;
}

QRegularExpression wordPattern(const QString& word) {
    QString pattern = QRegularExpression::escape(searchForm(word));
    pattern.replace(u'е', QStringLiteral("[её]"));
    return QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption |
                                           QRegularExpression::UseUnicodePropertiesOption);
}

// Text of blanks alone gives an empty list, which the callers take as nothing to search for.
QStringList splitWords(const QString& text) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return text.split(blanks, Qt::SkipEmptyParts);
}

// The browser reads pages and pictures itself, so that missing pictures and relative names
// are handled the same way on every page.
class HelpBrowser : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;
    // The folder must end in a slash, because QUrl::resolved drops whatever follows the last one:
    // from "/help/ru" the name "a.html" would become "/help/a.html".
    void setFolder(const QString& folder) { folder_ = folder; }

    // Relative names are resolved against the guide's folder. Anything that is not a local file
    // gives an empty result, so a page cannot make the browser load from the web.
    QVariant loadResource(int type, const QUrl& name) override {
        const QUrl url = name.isRelative() ? QUrl::fromLocalFile(folder_).resolved(name) : name;
        if (!url.isLocalFile())
            return {};
        const QString path = url.toLocalFile();
        switch (type) {
        case QTextDocument::HtmlResource:
            // Pictures are looked up from the folder of the page itself, which need not be the
            // guide's folder.
            return withPictures(readText(path), QFileInfo(path).absolutePath());
        case QTextDocument::StyleSheetResource:
            return readText(path);
        case QTextDocument::ImageResource: {
            QImage image(path);
            // As wide as the page leaves room for, at most MaxPictureWidth.
            const int room = viewport()->width() - 2 * int(document()->documentMargin()) - 24;
            // With a document margin of 4, a viewport 700 wide leaves 668, so a picture of 900 is
            // shrunk to 668. A viewport of 300 would leave 268 and is raised to 320, and one of
            // 1000 is held at 720. Smaller pictures keep their size.
            const int widest = std::clamp(room, 320, MaxPictureWidth);
            if (image.width() > widest)
                image = image.scaledToWidth(widest, Qt::SmoothTransformation);
            // A picture that cannot be read has width 0, so it passes the scaling untouched and is
            // returned as an empty variant.
            return image.isNull() ? QVariant() : QVariant(image);
        }
        default:
            return QTextBrowser::loadResource(type, url);
        }
    }

private:
    QString folder_;
};

} // namespace

HelpWindow* HelpWindow::instance() {
    return current().data();
}

// Returns null, after a warning, when the chosen language has no index page; otherwise the window,
// already shown. That check comes before any change, so a help window that is already open stays
// as it was.
HelpWindow* HelpWindow::showPage(const QString& helpFolder, bool english, const QString& page,
                                 QWidget* owner, IniFile* settings) {
    // Separators and the final slash are made uniform because paths are built by plain joining,
    // and because the folder is compared with the stored one further down: two spellings of one
    // folder would reload the guide.
    QString folder = QDir::fromNativeSeparators(helpFolder);
    if (!folder.endsWith(u'/'))
        folder += u'/';
    const QString pageFolder = folder + (english ? QStringLiteral("en/") : QStringLiteral("ru/"));
    if (!QFileInfo(pageFolder + indexPage()).isFile()) {
        const QString shown = QDir::toNativeSeparators(pageFolder);
        Dialogs::warning(
            english ? QStringLiteral("The help was not found in the folder \"%1\".").arg(shown)
                    : QStringLiteral("Справка не найдена в папке \"%1\".").arg(shown));
        return nullptr;
    }
    HelpWindow* w = instance();
    // The window belongs to one owner for its whole life, so a call from another owner replaces
    // it. The history and the cached page texts go with the old window.
    if (w && w->parentWidget() != owner) {
        delete w;
        w = nullptr;
    }
    if (!w) {
        w = new HelpWindow(owner);
        current() = w;
    }
    w->settings_ = settings;
    // The contents hold at least the index page once a guide is loaded, so an empty list means a
    // new window. Skipping the reload otherwise keeps the history and the cached texts.
    if (w->helpFolder_ != folder || w->english_ != english || w->contents_.isEmpty())
        w->setGuide(folder, english);
    // Shown at its size first, so that the page's pictures fit the room it has.
    if (!w->placed_)
        w->placeWindow();
    // F1 in a modal window (the About box, the language chooser) would get a help window that
    // the modal window blocks: there the help is modal itself until it is closed.
    QWidget* modal = QApplication::activeModalWidget();
    const Qt::WindowModality modality = modal && modal != w ? Qt::ApplicationModal : Qt::NonModal;
    if (w->windowModality() != modality) {
        // Qt applies a new modality only when a window is shown, so a visible window has to be
        // hidden first and shown again below.
        w->hide();
        w->setWindowModality(modality);
    }
    w->show();
    w->raise();
    w->activateWindow();
    w->open(page);
    return w;
}

// A dialog-type window of its owner: the window manager keeps it in front of the main window
// (also when a box closes there), and it has no task bar entry of its own.
HelpWindow::HelpWindow(QWidget* owner)
    : QWidget(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("HelpWindow"));

    tabs_ = new QTabWidget(this);
    contentsList_ = new QListWidget(tabs_);
    contentsList_->setObjectName(QStringLiteral("HelpContents"));
    contentsList_->setWordWrap(true);
    contentsList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* searchPage = new QWidget(tabs_);
    searchField_ = new QLineEdit(searchPage);
    searchField_->setObjectName(QStringLiteral("HelpSearch"));
    searchField_->setClearButtonEnabled(true);
    resultsList_ = new QListWidget(searchPage);
    resultsList_->setObjectName(QStringLiteral("HelpResults"));
    resultsList_->setWordWrap(true);
    resultsList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    searchSummary_ = new QLabel(searchPage);
    searchSummary_->setWordWrap(true);
    auto* searchBox = new QVBoxLayout(searchPage);
    searchBox->setContentsMargins(4, 4, 4, 4);
    searchBox->addWidget(searchField_);
    searchBox->addWidget(resultsList_, 1);
    searchBox->addWidget(searchSummary_);
    // retranslate sets the titles by position, 0 for contents and 1 for search, so the order
    // matters. They stay empty here because the language is known only once setGuide runs.
    tabs_->addTab(contentsList_, QString());
    tabs_->addTab(searchPage, QString());

    auto* right = new QWidget(this);
    auto* buttons = new QHBoxLayout;
    auto button = [right](QStyle::StandardPixmap icon) {
        auto* b = new QToolButton(right);
        b->setIcon(right->style()->standardIcon(icon));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setAutoRaise(true);
        return b;
    };
    backButton_ = button(QStyle::SP_ArrowBack);
    forwardButton_ = button(QStyle::SP_ArrowForward);
    homeButton_ = button(QStyle::SP_DirHomeIcon);
    backButton_->setObjectName(QStringLiteral("HelpBack"));
    forwardButton_->setObjectName(QStringLiteral("HelpForward"));
    homeButton_->setObjectName(QStringLiteral("HelpHome"));
    backButton_->setEnabled(false);
    forwardButton_->setEnabled(false);
    buttons->addWidget(backButton_);
    buttons->addWidget(forwardButton_);
    buttons->addWidget(homeButton_);
    buttons->addStretch(1);

    auto* browser = new HelpBrowser(right);
    // setGuide casts this pointer back to HelpBrowser without a check, so no other kind of browser
    // may be stored here.
    browser_ = browser;
    browser_->setObjectName(QStringLiteral("HelpBrowser"));
    // The browser follows no link itself; it only reports the click, and linkClicked decides
    // between the desktop and the guide.
    browser_->setOpenLinks(false);
    browser_->setOpenExternalLinks(false);

    findBar_ = new QWidget(right);
    findField_ = new QLineEdit(findBar_);
    findField_->setObjectName(QStringLiteral("HelpFind"));
    findNextButton_ = new QToolButton(findBar_);
    findNextButton_->setObjectName(QStringLiteral("HelpFindNext"));
    findResult_ = new QLabel(findBar_);
    auto* closeFind = new QToolButton(findBar_);
    closeFind->setObjectName(QStringLiteral("HelpFindClose"));
    closeFind->setText(QStringLiteral("×"));
    closeFind->setAutoRaise(true);
    auto* findRow = new QHBoxLayout(findBar_);
    findRow->setContentsMargins(0, 0, 0, 0);
    findRow->addWidget(findField_, 1);
    findRow->addWidget(findNextButton_);
    findRow->addWidget(findResult_);
    findRow->addWidget(closeFind);
    findBar_->hide();

    auto* rightBox = new QVBoxLayout(right);
    rightBox->setContentsMargins(0, 0, 0, 0);
    rightBox->addLayout(buttons);
    rightBox->addWidget(browser_, 1);
    rightBox->addWidget(findBar_);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(tabs_);
    splitter->addWidget(right);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({280, 700});
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(4, 4, 4, 4);
    box->addWidget(splitter);

    // The page first, with its find bar when that is open, then the buttons above it, then the
    // contents and search beside it. Tab in the page steps through its links and then leaves.
    // The tab bar is the stop: the tab widget around it (which hands its policy on to the bar)
    // would be a second stop for the same.
    tabs_->setFocusPolicy(Qt::NoFocus);
    tabs_->tabBar()->setFocusPolicy(Qt::TabFocus);
    tabs_->tabBar()->setObjectName(QStringLiteral("HelpTabs"));
    const QList<QWidget*> chain = {browser_,      findField_,     findNextButton_, closeFind,
                                   backButton_,   forwardButton_, homeButton_,     tabs_->tabBar(),
                                   contentsList_, searchField_,   resultsList_};
    // Each call links one neighbour to the next, so the pairs must run from front to back. It
    // comes after the layouts, when all these controls already belong to this window.
    for (qsizetype i = 1; i < chain.size(); ++i)
        setTabOrder(chain[i - 1], chain[i]);
    browser_->setFocus();

    connect(backButton_, &QToolButton::clicked, this, [this] { back(); });
    connect(forwardButton_, &QToolButton::clicked, this, [this] { forward(); });
    connect(homeButton_, &QToolButton::clicked, this, [this] { home(); });
    connect(browser_, &QTextBrowser::backwardAvailable, backButton_, &QWidget::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forwardButton_, &QWidget::setEnabled);
    connect(browser_, &QTextBrowser::anchorClicked, this,
            [this](const QUrl& u) { linkClicked(u); });
    // Back, Forward and links inside a page change the source without going through open(), so
    // this signal is what keeps the title and the contents list in step.
    connect(browser_, &QTextBrowser::sourceChanged, this, [this] { pageChanged(); });
    // The page name travels in the item's user data, since the visible text is only a title.
    // Clicks serve the mouse and activation the Enter key; a double click may raise both, and the
    // second merely opens the same page again.
    auto openListed = [this](QListWidgetItem* item) {
        if (item)
            open(item->data(Qt::UserRole).toString());
    };
    connect(contentsList_, &QListWidget::itemClicked, this, openListed);
    connect(contentsList_, &QListWidget::itemActivated, this, openListed);
    auto openResult = [this](QListWidgetItem* item) {
        if (item)
            openFound(item->data(Qt::UserRole).toString(), splitWords(searchField_->text()));
    };
    connect(resultsList_, &QListWidget::itemClicked, this, openResult);
    connect(resultsList_, &QListWidget::itemActivated, this, openResult);
    connect(searchField_, &QLineEdit::textChanged, this, [this] { runSearch(); });
    // Enter takes the first result, which is the earliest matching page in the order of the
    // contents; with no results it does nothing.
    connect(searchField_, &QLineEdit::returnPressed, this, [this] {
        if (resultsList_->count() > 0)
            openFound(resultsList_->item(0)->data(Qt::UserRole).toString(),
                      splitWords(searchField_->text()));
    });
    // Shared by Enter in the field, the button and F3. F3 also works while the bar is closed, and
    // then it opens the bar instead of searching for text the user cannot see.
    auto findNext = [this] {
        if (findBar_->isHidden())
            showFindBar();
        else
            findInPage(findField_->text());
    };
    connect(findField_, &QLineEdit::returnPressed, this, findNext);
    connect(findNextButton_, &QToolButton::clicked, this, findNext);
    connect(findField_, &QLineEdit::textEdited, this, [this] {
        // Typing searches again from the top of the page.
        QTextCursor c = browser_->textCursor();
        // Without this the search would go on behind the current match. On a page with "abc abd",
        // typing "ab" selects the first word, and adding "c" must find that same place again.
        c.movePosition(QTextCursor::Start);
        browser_->setTextCursor(c);
        findInPage(findField_->text());
    });
    connect(closeFind, &QToolButton::clicked, this, [this] {
        findBar_->hide();
        browser_->setFocus();
    });

    auto shortcut = [this](const QKeySequence& keys, auto slot) {
        auto* s = new QShortcut(keys, this);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, slot);
    };
    shortcut(QKeySequence(Qt::ALT | Qt::Key_Left), [this] { back(); });
    shortcut(QKeySequence(Qt::ALT | Qt::Key_Right), [this] { forward(); });
    shortcut(QKeySequence(Qt::ALT | Qt::Key_Home), [this] { home(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_F), [this] { showFindBar(); });
    shortcut(QKeySequence(Qt::Key_F3), findNext);
    // Limited to the find field, so Escape closes the bar only while the field has the focus; from
    // elsewhere it can reach keyPressEvent and close the window.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), findField_);
    escape->setContext(Qt::WidgetShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        findBar_->hide();
        browser_->setFocus();
    });
}

HelpWindow::~HelpWindow() = default;

// Chooses by the language of the loaded guide, so texts set before setGuide has stored the
// language would come out in the old one. Both strings must end in a null character.
QString HelpWindow::t(const char16_t* russian, const char16_t* english) const {
    return QString::fromUtf16(english_ ? english : russian);
}

// The order matters: buildContents reads from the new page folder, and retranslate ends in
// pageChanged, which looks for the open page in the rebuilt list. Cached texts are dropped first,
// or a search would still look through the former guide.
void HelpWindow::setGuide(const QString& helpFolder, bool english) {
    helpFolder_ = helpFolder;
    english_ = english;
    pageFolder_ = helpFolder + (english ? QStringLiteral("en/") : QStringLiteral("ru/"));
    static_cast<HelpBrowser*>(browser_)->setFolder(pageFolder_);
    texts_.clear();
    buildContents();
    retranslate();
    // The way back led through pages of the other language.
    browser_->clearHistory();
    // The result list still shows titles of the former guide and retranslate has cleared the
    // summary, so a search left in the field is run again.
    if (!searchField_->text().isEmpty())
        runSearch();
}

void HelpWindow::retranslate() {
    tabs_->setTabText(0, t(u"Содержание", u"Contents"));
    tabs_->setTabText(1, t(u"Поиск", u"Search"));
    searchField_->setPlaceholderText(t(u"Слова для поиска", u"Words to look for"));
    backButton_->setText(t(u"Назад", u"Back"));
    backButton_->setToolTip(t(u"Назад (Alt+Влево)", u"Back (Alt+Left)"));
    forwardButton_->setText(t(u"Вперёд", u"Forward"));
    forwardButton_->setToolTip(t(u"Вперёд (Alt+Вправо)", u"Forward (Alt+Right)"));
    homeButton_->setText(t(u"Содержание", u"Contents"));
    homeButton_->setToolTip(t(u"Содержание (Alt+Home)", u"Contents (Alt+Home)"));
    findField_->setPlaceholderText(t(u"Найти на странице", u"Find in this page"));
    findNextButton_->setText(t(u"Найти далее", u"Find next"));
    findResult_->clear();
    searchSummary_->clear();
    // The window title depends on the language too, and it is put together there.
    pageChanged();
}

void HelpWindow::buildContents() {
    contents_.clear();
    QTextDocument index;
    // The index is parsed in a document that is never shown. If the file cannot be read, the
    // contents come down to one entry, the index under its file name.
    index.setHtml(readText(pageFolder_ + indexPage()));
    QString indexTitle = index.metaInformation(QTextDocument::DocumentTitle).simplified();
    contents_.append({indexPage(), indexTitle.isEmpty() ? indexPage() : indexTitle});
    // Every page the index links to, once, in the order of the index; the link's text is its
    // entry (a link split into several fragments by formatting is joined again).
    QString lastHref;
    for (QTextBlock block = index.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QString href = fragment.charFormat().anchorHref();
            if (href.isEmpty()) {
                lastHref.clear();
                continue;
            }
            const QUrl url(href);
            // path() leaves out the anchor, so links to "a.html#one" and "a.html#two" count as one
            // page and only the first gets an entry.
            const QString page = url.path();
            if (isExternal(url) || page.isEmpty() || !page.endsWith(QStringLiteral(".html"))) {
                lastHref.clear();
                continue;
            }
            // For a link "Main <b>window</b>" the first fragment creates the entry "Main " and the
            // second, with the same address, completes it. Plain text, a skipped link or the end
            // of a block clears lastHref, so only neighbouring fragments are joined.
            if (href == lastHref) {
                contents_.last().title += fragment.text();
                continue;
            }
            lastHref = href;
            const bool known = std::any_of(contents_.cbegin(), contents_.cend(),
                                           [&](const Entry& e) { return e.page == page; });
            if (known) {
                // Clearing it keeps the remaining fragments of a repeated link from being added to
                // the title of the last entry, which is a different page. They come through this
                // check again and are skipped as well.
                lastHref.clear();
                continue;
            }
            contents_.append({page, fragment.text()});
        }
        lastHref.clear();
    }
    // Blanks are tidied only after joining; trimming each fragment would turn "Main " and "window"
    // into "Mainwindow".
    for (Entry& e : contents_)
        e.title = e.title.simplified();
    const QSignalBlocker block(contentsList_);
    contentsList_->clear();
    for (const Entry& e : contents_) {
        auto* item = new QListWidgetItem(e.title, contentsList_);
        item->setData(Qt::UserRole, e.page);
    }
}

// Filled by the first search, which reads every page of the contents, and kept until setGuide
// clears it. The plain text is stored, so words in tags do not count, and in search form, so it
// can be compared directly with words treated the same way.
const QHash<QString, QString>& HelpWindow::pageTexts() const {
    if (texts_.isEmpty()) {
        for (const Entry& e : contents_) {
            QTextDocument doc;
            doc.setHtml(readText(pageFolder_ + e.page));
            texts_.insert(e.page, searchForm(doc.toPlainText()));
        }
    }
    return texts_;
}

// A page is found when it contains all the words, in any order and also inside longer words:
// "print" finds "printer". Results keep the order of the contents, and blank input finds nothing.
QStringList HelpWindow::search(const QString& words) const {
    QStringList wanted;
    for (const QString& w : splitWords(words))
        wanted << searchForm(w);
    if (wanted.isEmpty())
        return {};
    QStringList found;
    const auto& texts = pageTexts();
    for (const Entry& e : contents_) {
        const QString& text = texts.value(e.page);
        if (std::all_of(wanted.cbegin(), wanted.cend(),
                        [&](const QString& w) { return text.contains(w); }))
            found << e.page;
    }
    return found;
}

void HelpWindow::runSearch() {
    resultsList_->clear();
    const QString words = searchField_->text();
    // Blank input clears the summary instead of reporting that nothing was found.
    if (splitWords(words).isEmpty()) {
        searchSummary_->clear();
        return;
    }
    const QStringList pages = search(words);
    for (const QString& page : pages) {
        const auto e = std::find_if(contents_.cbegin(), contents_.cend(),
                                    [&](const Entry& x) { return x.page == page; });
        auto* item = new QListWidgetItem(e != contents_.cend() ? e->title : page, resultsList_);
        item->setData(Qt::UserRole, page);
    }
    searchSummary_->setText(pages.isEmpty() ? t(u"Ничего не найдено", u"Nothing found")
                                            : t(u"Найдено страниц: ", u"Pages found: ") +
                                                  QString::number(pages.size()));
}

// Splits "a.html#part" into file and anchor. An empty name, one with a slash or one without a file
// leads to the index page, and the anchor is then dropped because it was meant for another page:
// "#part" alone opens the index at its top.
QUrl HelpWindow::pageUrl(const QString& page) const {
    const qsizetype hash = page.indexOf(u'#');
    QString file = hash < 0 ? page : page.left(hash);
    const QString anchor = hash < 0 ? QString() : page.mid(hash + 1);
    if (file.isEmpty() || file.contains(u'/') || !QFileInfo(pageFolder_ + file).isFile())
        file = indexPage();
    QUrl url = QUrl::fromLocalFile(pageFolder_ + file);
    if (!anchor.isEmpty() && file != indexPage())
        url.setFragment(anchor);
    return url;
}

void HelpWindow::open(const QString& page) {
    searchWords_.clear();
    browser_->setSource(pageUrl(page));
    // Called directly as well as through the browser's signal, so old marks are gone and the title
    // is right even when the page asked for is already open.
    pageChanged();
}

// The marks come second because open() ends by removing all marks.
void HelpWindow::openFound(const QString& page, const QStringList& words) {
    open(page);
    markWords(words);
}

void HelpWindow::back() {
    browser_->backward();
}

void HelpWindow::forward() {
    browser_->forward();
}

void HelpWindow::home() {
    open(indexPage());
}

void HelpWindow::markWords(const QStringList& words) {
    searchWords_ = words;
    QList<QTextEdit::ExtraSelection> marks;
    QTextCharFormat marked;
    marked.setBackground(QColor(255, 226, 64));
    QTextCursor first;
    for (const QString& word : words) {
        const QRegularExpression pattern = wordPattern(word);
        QTextCursor c(browser_->document());
        while (true) {
            // find returns the match as a selection, and the next round continues behind it; a
            // null cursor means the word has no further match.
            c = browser_->document()->find(pattern, c);
            if (c.isNull())
                break;
            marks.append({c, marked});
            // Matches are gathered word by word, so the earliest place on the page may belong to a
            // later word: searching for "b a" on a page reading "a b" must scroll to the "a".
            if (first.isNull() || c.selectionStart() < first.selectionStart())
                first = c;
        }
    }
    browser_->setExtraSelections(marks);
    if (!first.isNull()) {
        // A fresh cursor selects nothing, so the marked word is not hidden under the selection
        // colour. Find next then goes on from this place.
        QTextCursor at(browser_->document());
        at.setPosition(first.selectionStart());
        browser_->setTextCursor(at);
        browser_->ensureCursorVisible();
    }
}

// The texts come in the order markWords collected them, grouped by word and not by their place on
// the page.
QStringList HelpWindow::markedTexts() const {
    QStringList texts;
    for (const auto& s : browser_->extraSelections())
        texts << s.cursor.selectedText();
    return texts;
}

// Searches onward from the cursor, ignoring case, and wraps to the top once. Unlike the search tab
// it takes the text as one phrase, blanks included. An empty text clears the message and counts as
// not found.
bool HelpWindow::findInPage(const QString& text) {
    if (text.isEmpty()) {
        findResult_->clear();
        return false;
    }
    bool found = browser_->find(text);
    if (!found) {
        // Nothing lies behind the cursor, so the page is tried once more from its start. If that
        // fails too, the cursor stays at the top.
        QTextCursor c = browser_->textCursor();
        c.movePosition(QTextCursor::Start);
        browser_->setTextCursor(c);
        found = browser_->find(text);
    }
    findResult_->setText(found ? QString() : t(u"Не найдено", u"Not found"));
    return found;
}

void HelpWindow::showFindBar() {
    findBar_->show();
    findField_->setFocus();
    // The previous text is selected, so typing replaces it while Enter repeats it.
    findField_->selectAll();
}

void HelpWindow::linkClicked(const QUrl& url) {
    if (isExternal(url)) {
        QDesktopServices::openUrl(url);
        return;
    }
    // A link such as "#part" resolves to the current page with that anchor, and the file check
    // ignores the anchor. A link to a missing file does nothing and leaves the page as it is.
    const QUrl target = browser_->source().resolved(url);
    if (!target.isLocalFile() || !QFileInfo(target.toLocalFile()).isFile())
        return;
    searchWords_.clear();
    browser_->setSource(target);
}

void HelpWindow::pageChanged() {
    // The marks belong to the page that was open before, so they go on every change, including
    // Back and Forward.
    browser_->setExtraSelections({});
    const QString title = currentTitle();
    const QString base = t(u"Справка ВРК-1.2", u"VRK-1.2 Help");
    // The contents page is titled as the guide itself.
    setWindowTitle(title.isEmpty() || title == base ? base : base + QStringLiteral(" — ") + title);
    // fileName() has no anchor, so "a.html#part" still selects the row of "a.html". A page that
    // the contents do not list leaves no row selected.
    const QString file = browser_->source().fileName();
    const QSignalBlocker block(contentsList_);
    contentsList_->clearSelection();
    for (int row = 0; row < contentsList_->count(); ++row) {
        if (contentsList_->item(row)->data(Qt::UserRole).toString() == file) {
            contentsList_->setCurrentRow(row);
            break;
        }
    }
}

// Gives the "file#anchor" form that open() accepts, so the result can be used to return to the
// same page.
QString HelpWindow::currentPage() const {
    const QUrl url = browser_->source();
    QString page = url.fileName();
    if (url.hasFragment())
        page += u'#' + url.fragment();
    return page;
}

QString HelpWindow::currentTitle() const {
    return browser_->documentTitle().simplified();
}

void HelpWindow::placeWindow() {
    // Placing happens once in the life of a window; later calls of showPage leave it where the
    // user moved it.
    placed_ = true;
    QRect area(0, 0, 1280, 1024);
    if (QScreen* screen =
            (parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen()))
        area = screen->availableGeometry();
    // Zero stands for a size that was never stored. Unless both sizes are positive, the stored
    // corner is ignored too and the window is centred below.
    const int width = settings_ ? settings_->readInteger(Section, QStringLiteral("Width"), 0) : 0;
    const int height = settings_ ? settings_->readInteger(Section, QStringLiteral("Height"), 0) : 0;
    if (width > 0 && height > 0) {
        // The size is cut to the screen before the corner is moved, which keeps the lower limit of
        // each clamp from exceeding the upper one. On a screen from 0 to 1919, a window 800 wide
        // stored at 2500 comes back to 1120 and ends exactly at the right edge.
        QRect r(settings_->readInteger(Section, QStringLiteral("Left"), 0),
                settings_->readInteger(Section, QStringLiteral("Top"), 0),
                std::min(width, area.width()), std::min(height, area.height()));
        // A place on a screen that is no longer there comes back onto this one.
        r.moveLeft(std::clamp(r.left(), area.left(), area.right() - r.width() + 1));
        r.moveTop(std::clamp(r.top(), area.top(), area.bottom() - r.height() + 1));
        setGeometry(r);
        return;
    }
    resize(std::min(980, area.width()), std::min(700, area.height()));
    const QRect over = parentWidget() ? parentWidget()->frameGeometry() : area;
    QRect r(QPoint(0, 0), size());
    r.moveCenter(over.center());
    // The max keeps the limits in order when the window fills the screen: 980 wide on a screen
    // from 0 to 979 gives an upper limit of -1, which std::clamp does not allow below 0.
    r.moveLeft(std::clamp(r.left(), area.left(), std::max(area.left(), area.right() - r.width())));
    r.moveTop(std::clamp(r.top(), area.top(), std::max(area.top(), area.bottom() - r.height())));
    move(r.topLeft());
}

void HelpWindow::rememberPlace() {
    if (!settings_)
        return;
    // geometry() leaves out the window frame, just as setGeometry does in placeWindow, so the
    // window does not creep by the frame's size from one use to the next.
    const QRect r = geometry();
    IniFile::UpdateBatch batch(*settings_);
    settings_->writeInteger(Section, QStringLiteral("Left"), r.left());
    settings_->writeInteger(Section, QStringLiteral("Top"), r.top());
    settings_->writeInteger(Section, QStringLiteral("Width"), r.width());
    settings_->writeInteger(Section, QStringLiteral("Height"), r.height());
}

void HelpWindow::keyPressEvent(QKeyEvent* event) {
    // Escape that no control used (the find field takes it to close the find bar) closes the
    // window as its close button does.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Escape and the close button both arrive here, so the place is stored either way.
void HelpWindow::closeEvent(QCloseEvent* event) {
    // Closing only hides the window: the next F1 finds it as it was left.
    rememberPlace();
    event->accept();
}
