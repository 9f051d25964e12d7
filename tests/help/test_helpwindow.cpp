// The help window as the user meets it: pages with their titles, links, Back and Forward,
// search over the guide, find in the page, links to the web left to the desktop, a missing
// guide; and F1 in the program's windows opening the right page in the right language.

#include "app/common/accesskeys.h"
#include "app/common/dialogs.h"
#include "app/common/helphook.h"
#include "app/editors/formobjects.h"
#include "app/help/helpwindow.h"
#include "app/mainwindow/formmain.h"
#include "app/mainwindow/formstatus.h"
#include "app/screen/formscreenshot.h"
#include "i18n/messages.h"
#include "support/appfixture.h"

#include <QDesktopServices>
#include <QDirIterator>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocumentFragment>
#include <QToolButton>
#include <QWindow>
#include <QtTest>

namespace {

// Drives the real help window with synthetic clicks and keys and checks its state through its
// accessors. Two guides feed it: the program's own, at this path, whose titles and wording are
// fixed in the expectations, and a small one that initTestCase writes once to a temporary folder.
// Tests open a page through HelpWindow::showPage, or start the program through AppFixture and
// press F1 there. The window, the F1 hook, the dialog log and the language are process-wide, so
// cleanup resets them after each test.
const QString Guide = QStringLiteral(VRK12_HELP_SOURCE);

// Creates missing parent folders and replaces an existing file. The QVERIFY marks the test as
// failed but returns only from this helper, so the caller carries on with its next file.
void writeFile(const QString& path, const QString& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

// The title serves as both the document title and the heading. Both arguments go into one arg
// call, so a "%1" or "%2" inside the title or body would stay as text. The declared charset has to
// agree with the UTF-8 that writeFile produces.
QString page(const QString& title, const QString& body) {
    return QStringLiteral("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                          "charset=utf-8\"><title>%1</title></head><body><h1>%1</h1>%2</body>"
                          "</html>")
        .arg(title, body);
}

// A small guide whose words are known: the index's link texts hold none of the words searched.
void writeSmallGuide(const QString& folder) {
    // Both language folders get the same Russian text, but the picture below is saved under "ru"
    // only, so in "en" the a.html page would lack its picture too.
    for (const QString& lang : {QStringLiteral("ru"), QStringLiteral("en")}) {
        const QString f = folder + u'/' + lang + u'/';
        // The expected list in contentsComeFromTheIndexLinks mirrors these links: a.html, then
        // b.html once, with its title joined from "Вторая " and the bold "часть".
        writeFile(f + QStringLiteral("index.html"),
                  page(QStringLiteral("Оглавление"),
                       QStringLiteral("<p><a href=\"a.html\">Первая</a></p>"
                                      "<p><a href=\"b.html\">Вторая <b>часть</b></a></p>"
                                      "<p><a href=\"b.html\">снова</a> "
                                      "<a href=\"https://example.com/\">сайт</a></p>")));
        // Several tests count on this wording: "Вперёд" has the "ё" that is searched for as
        // "вперед", "Плотность" occurs on this page alone, and exactly three links give the four
        // Tab presses expected in tabGoesPageButtonsContents.
        writeFile(f + QStringLiteral("a.html"),
                  page(QStringLiteral("Плотность грунта"),
                       QStringLiteral("<p>Плотность грунта проверяют штампом. Вперёд!</p>"
                                      "<p><a href=\"b.html\">дальше</a> "
                                      "<a href=\"https://example.com/x\">сайт</a> "
                                      "<a href=\"mailto:info@example.com\">почта</a></p>"
                                      "<p><img src=\"images/pic.png\" alt=\"Рисунок А\"></p>")));
        // This page must stay without links, because the Tab test expects focus to leave it on the
        // first press. Its none.png is never written, which makes it the page with a missing
        // picture.
        writeFile(f + QStringLiteral("b.html"),
                  page(QStringLiteral("Только грунт"),
                       QStringLiteral("<p>Здесь только ГРУНТ.</p>"
                                      "<p><img src=\"images/none.png\" alt=\"Рисунок Б\"></p>")));
    }
    // Any loadable image would do, since the tests look only at whether the page holds an image.
    // The folder has to be made first: QImage::save does not create it, and writeFile has made
    // only "ru" itself.
    QImage picture(60, 40, QImage::Format_RGB32);
    picture.fill(Qt::darkBlue);
    QDir().mkpath(folder + QStringLiteral("/ru/images"));
    QVERIFY(picture.save(folder + QStringLiteral("/ru/images/pic.png")));
}

// Clicks the first link to `href` in the page shown, where the user would.
bool clickLink(HelpWindow* w, const QString& href) {
    QTextDocument* doc = w->browser()->document();
    // Links have no widgets of their own, so the document is walked by text fragment. A link with
    // mixed formatting is split into several fragments with the same address, and the first of
    // them is clicked.
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            // The address is compared exactly as written in the page, so "b.html" does not match
            // "b.html#part".
            if (f.charFormat().anchorHref() != href)
                continue;
            QTextCursor c(doc);
            // The cursor goes to the middle of the link's text: for a five-letter link 5 / 2 = 2,
            // between the second and third letters. Scrolling must come before cursorRect, which
            // is in viewport coordinates and would otherwise point to where the link was before
            // the scroll.
            c.setPosition(f.position() + f.length() / 2);
            w->browser()->setTextCursor(c);
            w->browser()->ensureCursorVisible();
            const QRect r = w->browser()->cursorRect(c);
            // The cursor's rectangle is a thin bar between two letters; one pixel to the right
            // lands on the letter itself.
            QTest::mouseClick(w->browser()->viewport(), Qt::LeftButton, {},
                              QPoint(r.center().x() + 1, r.center().y()));
            // True means that the click was sent, not that a page opened, so callers check the
            // page or title themselves.
            return true;
        }
    }
    return false;
}

// Typing, letter by letter (Cyrillic included).
void type(QWidget* w, const QString& text) {
    // The letter travels as the event's text with an unknown key code, because Cyrillic letters
    // have no plain character key that QTest::keyClicks could press. A line edit inserts the text
    // regardless of the code.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Tells an image in the text flow from the bracketed words shown in its place. It looks at the
// format alone, not at whether the picture's data loaded.
bool hasImage(QTextDocument* doc) {
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                return true;
    return false;
}

// Keeps the layout below the guide's root, so "ru/index.html" lands in "<to>/ru/index.html".
// QFile::copy does not overwrite, so a file already at the target keeps its old content.
void copyGuide(const QString& to) {
    QDirIterator it(Guide, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        const QString target = to + u'/' + QDir(Guide).relativeFilePath(from);
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::copy(from, target);
    }
}

// "A → B → C" as written in the guide's pages, HTML entities read.
QList<QStringList> menuPaths(const QString& lang) {
    QList<QStringList> paths;
    // Matches bold text that holds an arrow and no inner tag: "<b>A → B</b>" is taken, while
    // "<b>A</b> → <b>B</b>" is not. A path written the second way in the guide would go unchecked.
    static const QRegularExpression bold(QStringLiteral("<b>([^<]*→[^<]*)</b>"));
    for (const QString& name : QDir(Guide + u'/' + lang).entryList({QStringLiteral("*.html")})) {
        QFile f(Guide + u'/' + lang + u'/' + name);
        // An unreadable page adds no paths; menuPathsInTheGuideExist demands a minimum number, so
        // a wholly unreadable guide still fails.
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString html = QString::fromUtf8(f.readAll());
        auto it = bold.globalMatch(html);
        while (it.hasNext()) {
            // Going through a document fragment turns entities into characters, and simplified()
            // joins a path that was wrapped across source lines. "A →, line break, B &amp; C" thus
            // becomes the parts "A" and "B & C", ready to compare with menu captions.
            const QString text =
                QTextDocumentFragment::fromHtml(it.next().captured(1)).toPlainText().simplified();
            QStringList parts;
            for (const QString& p : text.split(u'→'))
                parts << p.trimmed();
            paths << parts;
        }
    }
    return paths;
}

// A caption as the menu shows it: without its access key mark, a doubled "&" as one.
QString shownText(const QAction* a) {
    return shownCaption(a->text());
}

} // namespace

// Takes the links the window hands to the desktop.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
    // QDesktopServices calls its handler by method name through the meta-object system, so this
    // must stay invokable, and its name must match the "open" given at registration.
    Q_INVOKABLE void open(const QUrl& url) { urls << url; }
};

// Qt Test runs the private slots one by one; a slot ending in "_data" supplies the rows for the
// slot of the same name without the ending.
class TestHelpWindow : public QObject {
    Q_OBJECT

private slots:
    // Runs once before all the tests. The small guide is shared from then on, so tests must leave
    // its files unchanged.
    void initTestCase() {
        Dialogs::setNonInteractive(true);
        // Several tests close windows, and closing the last visible one would otherwise ask the
        // application to quit in the middle of the run.
        QGuiApplication::setQuitOnLastWindowClosed(false);
        QVERIFY(small.isValid());
        writeSmallGuide(small.path());
    }
    // Runs after every test and after every data row, also when a check failed. A help window
    // whose parent is the main window has already gone with that window by now; instance() must
    // then be null for this delete to do nothing.
    void cleanup() {
        delete HelpWindow::instance();
        HelpHook::set(nullptr);
        Dialogs::clearLog();
        // The language is a global that the English menu command and English settings can change;
        // the following tests expect Russian.
        LanguageFlag = LangRussian;
    }

    void opensPageWithItsTitle_data() {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("windowTitle");
        QTest::newRow("ru main") << false << "mainwindow.html"
                                 << "Главное окно"
                                 << "Справка ВРК-1.2 — Главное окно";
        QTest::newRow("en main") << true << "mainwindow.html"
                                 << "The main window"
                                 << "VRK-1.2 Help — The main window";
        QTest::newRow("ru screen") << false << "screen.html"
                                   << "Образ экрана прибора"
                                   << "Справка ВРК-1.2 — Образ экрана прибора";
        // The anchor belongs to the page address but not to its title, so the expected titles are
        // those of the page as a whole.
        QTest::newRow("en anchor") << true << "connecting.html#lamp"
                                   << "Connecting the instrument"
                                   << "VRK-1.2 Help — Connecting the instrument";
        // An unknown page ends on the index, whose title is this text. The window title then shows
        // it once, not as "Справка ВРК-1.2 — Справка ВРК-1.2".
        QTest::newRow("unknown page") << false << "nosuch.html"
                                      << "Справка ВРК-1.2"
                                      << "Справка ВРК-1.2";
    }
    void opensPageWithItsTitle() {
        QFETCH(bool, english);
        QFETCH(QString, page);
        QFETCH(QString, title);
        QFETCH(QString, windowTitle);
        HelpWindow* w = HelpWindow::showPage(Guide, english, page);
        QVERIFY(w);
        QVERIFY(w->isVisible());
        QVERIFY(w->isWindow());
        QCOMPARE(w->currentTitle(), title);
        QCOMPARE(w->windowTitle(), windowTitle);
        // The contents show where the page is.
        QVERIFY(w->contentsList()->currentItem());
        // Contents entries hold plain page names, so the fragment is cut off before comparing:
        // "connecting.html#lamp" becomes "connecting.html".
        QCOMPARE(w->contentsList()->currentItem()->data(Qt::UserRole).toString(),
                 QUrl(w->currentPage()).path());
        // The window's own captions speak the guide's language.
        QCOMPARE(w->sideTabs()->tabText(0), english ? QString("Contents") : QString("Содержание"));
        QCOMPARE(w->backButton()->text(), english ? QString("Back") : QString("Назад"));
    }

    void anchorScrollsToItsPlace() {
        HelpWindow* w = HelpWindow::showPage(Guide, false, QStringLiteral("tables.html"));
        QVERIFY(w);
        // The window must be shorter than the page, or the scroll bar would have no range and its
        // value would stay 0 whatever the anchor.
        w->resize(700, 420);
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QCOMPARE(w->browser()->verticalScrollBar()->value(), 0);
        HelpWindow::showPage(Guide, false, QStringLiteral("tables.html#deviation"));
        QCOMPARE(w->currentPage(), QString("tables.html#deviation"));
        // Retries for a while, so scrolling that happens only once the event loop has run is
        // accepted too.
        QTRY_VERIFY(w->browser()->verticalScrollBar()->value() > 0);
    }

    void linkClickThenBackAndForward() {
        HelpWindow* w = HelpWindow::showPage(Guide, false, HelpWindow::indexPage());
        QVERIFY(w);
        // Alt+Left and the other shortcuts work only in an active window, so the test waits for
        // activation before sending keys.
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        QVERIFY(!w->backButton()->isEnabled());
        QVERIFY(clickLink(w, QStringLiteral("reading.html")));
        QCOMPARE(w->currentTitle(), QString("Чтение архива из прибора"));
        QVERIFY(w->backButton()->isEnabled());
        QVERIFY(clickLink(w, QStringLiteral("connecting.html")));
        QCOMPARE(w->currentTitle(), QString("Подключение прибора"));

        // The history is now index, reading, connecting. The steps below go back to the index and
        // forward to the end, each direction once by key and once by button, and the buttons must
        // be disabled at the ends.
        QTest::keyClick(w, Qt::Key_Left, Qt::AltModifier);
        QCOMPARE(w->currentTitle(), QString("Чтение архива из прибора"));
        QTest::mouseClick(w->backButton(), Qt::LeftButton);
        QCOMPARE(w->currentTitle(), QString("Справка ВРК-1.2"));
        QVERIFY(!w->backButton()->isEnabled());
        QTest::keyClick(w, Qt::Key_Right, Qt::AltModifier);
        QCOMPARE(w->currentTitle(), QString("Чтение архива из прибора"));
        QTest::mouseClick(w->forwardButton(), Qt::LeftButton);
        QCOMPARE(w->currentTitle(), QString("Подключение прибора"));
        QVERIFY(!w->forwardButton()->isEnabled());
        // Home is the contents.
        QTest::keyClick(w, Qt::Key_Home, Qt::AltModifier);
        QCOMPARE(w->currentPage(), QString("index.html"));
    }

    void contentsEntryOpensItsPage() {
        HelpWindow* w = HelpWindow::showPage(Guide, true, HelpWindow::indexPage());
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QListWidget* list = w->contentsList();
        // The guide needs at least six entries for this row to exist. List rows and contents()
        // must share one order, because the title is looked up below by the same number.
        const int row = 5;
        QListWidgetItem* item = list->item(row);
        QVERIFY(item);
        // The item's rectangle may lie outside the visible part of the list, where a click would
        // miss it, so it is scrolled into view first.
        list->scrollToItem(item);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(item).center());
        QCOMPARE(w->currentPage(), item->data(Qt::UserRole).toString());
        QCOMPARE(w->currentTitle(), w->contents().at(row).title);
    }

    // The contents of the small guide: a link split by its formatting is one entry, a second
    // link to a page listed already and a link to the web are none.
    void contentsComeFromTheIndexLinks() {
        HelpWindow* w = HelpWindow::showPage(small.path(), false, HelpWindow::indexPage());
        QVERIFY(w);
        QStringList entries;
        for (const auto& e : w->contents())
            entries << e.page + u'=' + e.title;
        QCOMPARE(entries,
                 QStringList({"index.html=Оглавление", "a.html=Первая", "b.html=Вторая часть"}));
    }

    void searchNeedsEveryWordInAnyCase() {
        HelpWindow* w = HelpWindow::showPage(small.path(), false, HelpWindow::indexPage());
        QVERIFY(w);
        // The lists are compared whole, so the order of the results counts as well as their
        // content.
        QCOMPARE(w->search("грунт"), QStringList({"a.html", "b.html"}));
        // Extra spaces and word order do not matter. Both pages have "грунт", but only a.html has
        // "плотность", so b.html drops out.
        QCOMPARE(w->search("  Грунт   ПЛОТНОСТЬ "), QStringList({"a.html"}));
        QCOMPARE(w->search("только грунт"), QStringList({"b.html"}));
        // "ё" and "е" are one letter to the search.
        QCOMPARE(w->search("вперед"), QStringList({"a.html"}));
        // "штамп" is found inside "штампом", but "глина" is on no page, and one missing word is
        // enough for an empty result.
        QCOMPARE(w->search("штамп глина"), QStringList());
        // A query of blanks has no words to miss, yet it must give nothing, not every page.
        QCOMPARE(w->search("   "), QStringList());
    }

    // The rows name only pages that must or must not be found, so results beyond these two lists
    // do not fail the test.
    void searchFindsTheGuidesPages_data() {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("words");
        QTest::addColumn<QStringList>("mustFind");
        QTest::addColumn<QStringList>("mustNotFind");
        QTest::newRow("ru udev") << false << "udev"
                                 << QStringList{"connecting.html", "troubleshooting.html"}
                                 << QStringList{"charts.html", "tables.html"};
        QTest::newRow("en udev") << true << "udev"
                                 << QStringList{"connecting.html", "troubleshooting.html"}
                                 << QStringList{"charts.html", "tables.html"};
        QTest::newRow("ru two words") << false << "GeoJSON координаты" << QStringList{"points.html"}
                                      << QStringList{"reports.html", "undo.html"};
        QTest::newRow("en two words") << true << "GeoJSON WGS" << QStringList{"points.html"}
                                      << QStringList{"reports.html", "undo.html", "tool.html"};
        QTest::newRow("ru screen") << false << "Счетчик в имени файла" << QStringList{"screen.html"}
                                   << QStringList{"names.html"};
    }
    void searchFindsTheGuidesPages() {
        QFETCH(bool, english);
        QFETCH(QString, words);
        QFETCH(QStringList, mustFind);
        QFETCH(QStringList, mustNotFind);
        HelpWindow* w = HelpWindow::showPage(Guide, english, HelpWindow::indexPage());
        QVERIFY(w);
        const QStringList found = w->search(words);
        for (const QString& p : mustFind)
            QVERIFY2(found.contains(p), qPrintable(found.join(u' ')));
        for (const QString& p : mustNotFind)
            QVERIFY2(!found.contains(p), qPrintable(found.join(u' ')));
    }

    void choosingAResultOpensItWithTheWordsMarked() {
        HelpWindow* w = HelpWindow::showPage(Guide, false, HelpWindow::indexPage());
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowExposed(w));
        // The search field and the results are on the second tab, which has to be shown for the
        // mouse click on a result to reach the list.
        w->sideTabs()->setCurrentIndex(1);
        type(w->searchField(), QStringLiteral("лампа связи"));
        QListWidget* results = w->resultsList();
        QVERIFY(results->count() > 0);
        QCOMPARE(w->searchSummary()->text(),
                 QStringLiteral("Найдено страниц: ") + QString::number(results->count()));
        // The row is looked up by page title, since the position of this page among the results is
        // not fixed here.
        QListWidgetItem* item = nullptr;
        for (int i = 0; i < results->count(); ++i)
            if (results->item(i)->text() == u"Подключение прибора")
                item = results->item(i);
        QVERIFY(item);
        QTest::mouseClick(results->viewport(), Qt::LeftButton, {},
                          results->visualItemRect(item).center());
        QCOMPARE(w->currentPage(), QString("connecting.html"));
        const QStringList marked = w->markedTexts();
        // Marks are compared in lower case because the page may begin a sentence with a searched
        // word. Each mark must be exactly one of the two words, and at least two marks must exist.
        QVERIFY(marked.size() >= 2);
        for (const QString& m : marked)
            QVERIFY2(m.toLower() == u"лампа" || m.toLower() == u"связи", qPrintable(m));
        // Going elsewhere drops the marks.
        QVERIFY(clickLink(w, QStringLiteral("reading.html")));
        QVERIFY(w->markedTexts().isEmpty());

        results->clear();
        w->searchField()->clear();
        // No page has this word, and the summary must then change to a message of its own, not a
        // count of zero.
        type(w->searchField(), QStringLiteral("абракадабра"));
        QCOMPARE(w->resultsList()->count(), 0);
        QCOMPARE(w->searchSummary()->text(), QString("Ничего не найдено"));
    }

    void findInThePage() {
        HelpWindow* w = HelpWindow::showPage(Guide, true, QStringLiteral("connecting.html"));
        QVERIFY(w);
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        QVERIFY(!w->findField()->isVisible());
        QTest::keyClick(w, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(w->findField()->isVisible());
        // The match is selected while typing, before Return is pressed.
        QTest::keyClicks(w->findField(), QStringLiteral("lamp"));
        QCOMPARE(w->browser()->textCursor().selectedText().toLower(), QString("lamp"));
        const int first = w->browser()->textCursor().selectionStart();
        // Return moves on to the next match. The page must have "lamp" at least twice, or the
        // selection could not start further down.
        QTest::keyClick(w->findField(), Qt::Key_Return);
        QVERIFY(w->browser()->textCursor().selectionStart() > first);
        QVERIFY(!w->findInPage(QStringLiteral("no such words here")));
        QTest::keyClick(w->findField(), Qt::Key_Escape);
        QVERIFY(!w->findField()->isVisible());
    }

    void webAndMailLinksGoToTheDesktop() {
        UrlCatcher catcher;
        // Handlers are set for each scheme, so clicks on these links reach the catcher and do not
        // start a browser or mail program.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &catcher, "open");
        HelpWindow* w = HelpWindow::showPage(small.path(), false, QStringLiteral("a.html"));
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QVERIFY(clickLink(w, QStringLiteral("https://example.com/x")));
        QVERIFY(clickLink(w, QStringLiteral("mailto:info@example.com")));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
        QCOMPARE(catcher.urls,
                 QList<QUrl>({QUrl("https://example.com/x"), QUrl("mailto:info@example.com")}));
        // A link handed to the desktop must leave the page in place and add nothing to the
        // history, so Back stays disabled.
        QCOMPARE(w->currentPage(), QString("a.html"));
        QVERIFY(!w->backButton()->isEnabled());
        // An internal link of the same page still opens inside.
        QVERIFY(clickLink(w, QStringLiteral("b.html")));
        QCOMPARE(w->currentTitle(), QString("Только грунт"));
    }

    void aMissingPictureShowsItsText() {
        HelpWindow* w = HelpWindow::showPage(small.path(), false, QStringLiteral("a.html"));
        QVERIFY(w);
        // Here pic.png exists, so the page has an image and its alternative text must not appear.
        // On b.html below it is the reverse: no image, and the text in brackets.
        QVERIFY(hasImage(w->browser()->document()));
        QVERIFY(!w->browser()->toPlainText().contains(QStringLiteral("Рисунок А")));
        w->open(QStringLiteral("b.html"));
        QVERIFY(!hasImage(w->browser()->document()));
        QVERIFY(w->browser()->toPlainText().contains(QStringLiteral("[Рисунок Б]")));
        // The guide as kept in the repository has no pictures at all.
        HelpWindow::showPage(Guide, false, QStringLiteral("mainwindow.html"));
        QVERIFY(w->browser()->toPlainText().contains(
            QStringLiteral("[Главное окно с открытым проектом]")));
    }

    void aMissingGuideIsNamedNotOpened() {
        // Nothing creates this folder, so the failure is a missing guide and not a missing page;
        // an unknown page in an existing guide opens the index instead.
        const QString folder = small.path() + QStringLiteral("/nothing");
        QVERIFY(!HelpWindow::showPage(folder, false, QStringLiteral("mainwindow.html")));
        // A failed opening must leave no half-made window behind, and exactly one message, which
        // names the language subfolder and not just the guide's root.
        QVERIFY(!HelpWindow::instance());
        QCOMPARE(Dialogs::shownTexts().size(), 1);
        QCOMPARE(Dialogs::shownTexts().last(),
                 QStringLiteral("Справка не найдена в папке \"%1\".")
                     .arg(QDir::toNativeSeparators(folder + QStringLiteral("/ru/"))));
        QVERIFY(!HelpWindow::showPage(folder, true, QStringLiteral("mainwindow.html")));
        QVERIFY(Dialogs::shownTexts().last().startsWith(QStringLiteral("The help was not found")));
    }

    // --- F1 in the program ---

    void f1InTheMainWindowFollowsTheLanguage() {
        AppFixture f;
        // The program looks for its guide in "program/Help" below the fixture's folder; without
        // this copy F1 only reports a missing guide.
        copyGuide(f.path("program/Help"));
        auto w = f.start();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QTest::keyClick(w.get(), Qt::Key_F1);
        HelpWindow* help = HelpWindow::instance();
        QVERIFY(help);
        QVERIFY(help->isVisible());
        QCOMPARE(help->currentPage(), QString("mainwindow.html"));
        QCOMPARE(help->currentTitle(), QString("Главное окно"));
        QCOMPARE(help->parentWidget(), w.get());

        // Switching the language takes the open guide along.
        w->ALangEng->trigger();
        QCOMPARE(help->currentTitle(), QString("The main window"));
        // Closing hides the window without destroying it. The checks below rely on this: the same
        // pointer must come back, with the guide still in English.
        help->close();
        QVERIFY(!help->isVisible());
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QTest::keyClick(w.get(), Qt::Key_F1);
        QCOMPARE(HelpWindow::instance(), help);
        QVERIFY(help->isVisible());
        QCOMPARE(help->currentTitle(), QString("The main window"));
        QCOMPARE(help->sideTabs()->tabText(0), QString("Contents"));
        // The Help menu's command opens the same page.
        help->open(QStringLiteral("undo.html"));
        w->AHelp->trigger();
        QCOMPARE(help->currentPage(), QString("mainwindow.html"));
    }

    void f1InOtherWindowsOpensTheirPage() {
        AppFixture f;
        copyGuide(f.path("program/Help"));
        auto w = f.start();
        w->AScreenshot->trigger();
        QVERIFY(TfrmScreenshot::instance());
        // The key goes straight to the window given, so these windows need no activation, unlike
        // shortcuts pressed in the main window.
        QTest::keyClick(TfrmScreenshot::instance(), Qt::Key_F1);
        HelpWindow* help = HelpWindow::instance();
        QVERIFY(help);
        QCOMPARE(help->currentPage(), QString("screen.html"));
        QCOMPARE(help->currentTitle(), QString("Образ экрана прибора"));
        TfrmScreenshot::instance()->close();

        w->AObjects->trigger();
        TfrmObjects* names = TfrmObjects::instance();
        QVERIFY(names);
        QTest::keyClick(names, Qt::Key_F1);
        QCOMPARE(help->currentPage(), QString("names.html"));
        QCOMPARE(help->currentTitle(), QString("Названия грунтов и объектов"));

        // The status window has no page of its own: F1 there leads to an anchor within the main
        // window's page.
        QTest::keyClick(w->frmStatusWindow.data(), Qt::Key_F1);
        QCOMPARE(help->currentPage(), QString("mainwindow.html#history"));
    }

    // F1 in a modal window: the help comes over it and takes the input until it is closed;
    // then the modal window has it again and the help is an ordinary window once more.
    void f1InAModalWindowIsUsable() {
        AppFixture f;
        copyGuide(f.path("program/Help"));
        auto w = f.start();
        QWidget* about = nullptr;
        QWidget* modalWhileHelpOpen = nullptr;
        QWidget* modalAfterHelp = nullptr;
        // The trigger below blocks in the modal window's own event loop, so the steps inside it
        // are queued beforehand and run from that loop. They only record what they see; the checks
        // follow after the trigger returns, because a failed QVERIFY here would leave the lambda
        // alone, with the modal window still open.
        QTimer::singleShot(0, [&] {
            about = QApplication::activeModalWidget();
            if (!about)
                return;
            QTest::keyClick(about, Qt::Key_F1);
            modalWhileHelpOpen = QApplication::activeModalWidget();
            if (HelpWindow* help = HelpWindow::instance())
                help->close();
            // Read between closing the help and closing the modal window, the only moment that
            // shows whether the modal window got the input back.
            modalAfterHelp = QApplication::activeModalWidget();
            // Ends the modal loop and lets the trigger return; without it the test would hang.
            about->close();
        });
        w->AAbout->trigger();
        QVERIFY(about);
        HelpWindow* help = HelpWindow::instance();
        QVERIFY(help);
        QCOMPARE(help->currentPage(), QString("index.html"));
        QCOMPARE(modalWhileHelpOpen, help);
        QCOMPARE(modalAfterHelp, about);
        // Opened again from the main window, nothing blocks it.
        w->AHelp->trigger();
        QVERIFY(help->isVisible());
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
    }

    void f1WithoutTheGuideSaysWhereItLooked() {
        AppFixture f;
        auto w = f.start();
        // Drops whatever the start itself logged, so that the whole log can be compared with the
        // one expected message.
        Dialogs::clearLog();
        w->AHelp->trigger();
        QVERIFY(!HelpWindow::instance());
        QCOMPARE(Dialogs::shownTexts(),
                 QStringList(QStringLiteral("Справка не найдена в папке \"%1\".")
                                 .arg(QDir::toNativeSeparators(f.path("program/Help/ru/")))));
    }

    void thePlaceOfTheWindowIsKept() {
        AppFixture f;
        copyGuide(f.path("program/Help"));
        // Declared outside the inner block so that the size outlives the first run of the program.
        QRect kept;
        {
            auto w = f.start();
            w->AHelp->trigger();
            HelpWindow* help = HelpWindow::instance();
            QVERIFY(help);
            help->setGeometry(60, 50, 720, 480);
            // Read back from the window, so the comparison holds even if the window did not take
            // the requested size exactly.
            kept = help->geometry();
            help->close();
        }
        QCOMPARE(f.settings().readInteger("HelpWindow", "Width", 0), kept.width());
        QCOMPARE(f.settings().readInteger("HelpWindow", "Height", 0), kept.height());
        // The first main window was destroyed at the end of the block, and the help window with
        // it, so this second start has to take the size from the settings.
        auto w = f.start();
        w->AHelp->trigger();
        QVERIFY(HelpWindow::instance());
        QCOMPARE(HelpWindow::instance()->size(), kept.size());
    }

    // Every "Menu → Item" the guide tells the user to choose is in the main window's menus,
    // word for word, in that language.
    void menuPathsInTheGuideExist_data() {
        QTest::addColumn<bool>("english");
        QTest::newRow("ru") << false;
        QTest::newRow("en") << true;
    }
    void menuPathsInTheGuideExist() {
        QFETCH(bool, english);
        AppFixture f;
        // The language has to be in the settings before the program starts, since the menus are
        // read right after the start.
        if (english)
            f.writeSettings({{"Config", "LangId", "Eng"}});
        auto w = f.start();
        const QList<QStringList> paths = menuPaths(english ? "en" : "ru");
        // Without a minimum, a guide whose paths no longer match the pattern would give an empty
        // list, and the loop would pass without checking anything.
        QVERIFY(paths.size() >= 15);
        for (const QStringList& path : paths) {
            // The search goes down one menu level for each part: for "A → B", A is looked up in
            // the menu bar and B among the actions of A's menu. The last part needs no submenu.
            QList<QAction*> level = w->menuBar()->actions();
            for (int i = 0; i < path.size(); ++i) {
                QAction* found = nullptr;
                for (QAction* a : level)
                    if (shownText(a) == path[i])
                        found = a;
                QVERIFY2(found, qPrintable(path.join(" → ") + ": no \"" + path[i] + "\""));
                if (i + 1 < path.size()) {
                    QVERIFY2(found->menu(), qPrintable(path.join(" → ")));
                    level = found->menu()->actions();
                }
            }
        }
    }

    // From the main window the guide is a dialog-type window of it, which X11 window managers
    // keep in front of it; the keyboard is on the page.
    void staysInFrontOfTheMainWindowWithThePageFocused() {
        AppFixture f;
        copyGuide(f.path("program/Help"));
        auto w = f.start();
        w->AHelp->trigger();
        HelpWindow* help = HelpWindow::instance();
        QVERIFY(help);
        QCOMPARE(help->parentWidget(), w.get());
        QCOMPARE(help->windowType(), Qt::Dialog);
        QVERIFY(help->windowHandle());
        QCOMPARE(help->windowHandle()->transientParent(), w->windowHandle());
        // Activation comes from the window system some time after the window is shown, so it is
        // waited for; the focus check makes sense only once the window is active.
        QTRY_COMPARE(QApplication::activeWindow(), help);
        QCOMPARE(QApplication::focusWidget(), help->browser());
    }

    // Tab goes from the page (through its links, then on) to its find bar when open, the
    // buttons that can be used, the tabs and the list of the tab shown, and round again.
    void tabGoesPageButtonsContents() {
        HelpWindow* w = HelpWindow::showPage(small.path(), false, QStringLiteral("index.html"));
        QVERIFY(w);
        w->open(QStringLiteral("b.html")); // no links; Back can be used, Forward cannot
        QTRY_COMPARE(QApplication::activeWindow(), w);
        QCOMPARE(QApplication::focusWidget(), w->browser());
        // Returns the name of the widget focused at the start and one more after each press, so
        // chain(5) gives six names. Every key goes to whichever widget has the focus at that
        // moment.
        const auto chain = [](int presses) {
            QStringList visited{QApplication::focusWidget()->objectName()};
            for (int i = 0; i < presses; ++i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                visited << QApplication::focusWidget()->objectName();
            }
            return visited;
        };
        // Forward is disabled and so left out. The fifth press returns to the page, which closes
        // the circle.
        QCOMPARE(chain(5), QStringList({"HelpBrowser", "HelpBack", "HelpHome", "HelpTabs",
                                        "HelpContents", "HelpBrowser"}));

        QTest::keyClick(w, Qt::Key_F, Qt::ControlModifier);
        // Ctrl+F has put the focus in the find field, so the chain starts there and no longer at
        // the page.
        QCOMPARE(chain(4), QStringList({"HelpFind", "HelpFindNext", "HelpFindClose", "HelpBack",
                                        "HelpHome"}));
        // The find bar is still open, so after the search tab's field and list the circle passes
        // through the page to the find field.
        w->sideTabs()->setCurrentIndex(1);
        w->sideTabs()->tabBar()->setFocus();
        QCOMPARE(chain(4),
                 QStringList({"HelpTabs", "HelpSearch", "HelpResults", "HelpBrowser", "HelpFind"}));

        // A page with links: Tab steps through them and leaves after the last.
        w->open(QStringLiteral("a.html"));
        w->browser()->setFocus();
        int presses = 0;
        // The limit of ten ends the loop if Tab never leaves the page; the count below then fails
        // in place of a hang.
        while (QApplication::focusWidget() == w->browser() && presses < 10) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            ++presses;
        }
        // One press for each link and one more to leave the page.
        QCOMPARE(presses, 4); // three links
        QCOMPARE(QApplication::focusWidget()->objectName(), QString("HelpFind"));
    }

    // Escape closes the window wherever the keyboard is, as the close button does; in the find
    // field it closes the find bar first.
    void escapeClosesTheWindow_data() {
        QTest::addColumn<QString>("focused");
        // These are object names, by which the test finds the widget to focus.
        for (const char* name : {"HelpBrowser", "HelpContents", "HelpTabs", "HelpBack"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void escapeClosesTheWindow() {
        QFETCH(QString, focused);
        HelpWindow* w = HelpWindow::showPage(small.path(), false, QStringLiteral("index.html"));
        QVERIFY(w);
        // Opening a second page enables the Back button; a disabled one could not take the focus
        // that the "HelpBack" row needs.
        w->open(QStringLiteral("a.html"));
        QTRY_COMPARE(QApplication::activeWindow(), w);
        QWidget* widget = w->findChild<QWidget*>(focused);
        QVERIFY(widget);
        widget->setFocus();
        QCOMPARE(QApplication::focusWidget(), widget);
        QTest::keyClick(widget, Qt::Key_Escape);
        QVERIFY(!w->isVisible());
    }
    void escapeInTheFindFieldClosesTheFindBarFirst() {
        HelpWindow* w = HelpWindow::showPage(small.path(), false, QStringLiteral("a.html"));
        QVERIFY(w);
        QTRY_COMPARE(QApplication::activeWindow(), w);
        QTest::keyClick(w, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), w->findField());
        QTest::keyClick(w->findField(), Qt::Key_Escape);
        QVERIFY(!w->findField()->isVisible());
        QVERIFY(w->isVisible());
        // The first Escape leaves the focus on some other widget of the window; the second goes
        // there, so the test does not fix which one it is.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!w->isVisible());
    }

private:
    // Lives as long as the test object, and its folder is deleted with it.
    QTemporaryDir small;
};

// Makes the QApplication that the widgets need and runs the slots. The moc file is included below
// because classes with Q_OBJECT are defined in this source file.
QTEST_MAIN(TestHelpWindow)
#include "test_helpwindow.moc"
