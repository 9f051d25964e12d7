// The guide as files: both languages have the same pages, every page a title and a heading,
// every link and anchor leads somewhere, the pictures are exactly those the screenshot script
// makes, the contents reach every page, and every page a window's F1 names exists.

#include "helpwindow.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QListWidget>
#include <QRegularExpression>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>
#include <QtTest>

namespace {

const QString Guide = QStringLiteral(VRK12_HELP_SOURCE);
const QStringList Languages = {QStringLiteral("ru"), QStringLiteral("en")};

QString readText(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

QStringList pagesOf(const QString& lang) {
    return QDir(Guide + u'/' + lang).entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name);
}

QStringList matches(const QString& text, const QString& pattern) {
    QStringList found;
    const QRegularExpression re(pattern, QRegularExpression::CaseInsensitiveOption |
                                             QRegularExpression::DotMatchesEverythingOption);
    auto it = re.globalMatch(text);
    while (it.hasNext())
        found << it.next().captured(1);
    return found;
}

// The anchors as the help window's browser sees them: names it can scroll to.
QSet<QString> anchorsOf(const QString& path) {
    QTextDocument doc;
    doc.setHtml(readText(path));
    QSet<QString> names;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            for (const QString& n : it.fragment().charFormat().anchorNames())
                names.insert(n);
    return names;
}

QStringList listedPictures() {
    QStringList names;
    for (const QString& line : readText(Guide + QStringLiteral("/screenshots.list")).split(u'\n')) {
        const QString name = line.trimmed();
        if (!name.isEmpty() && !name.startsWith(u'#'))
            names << name;
    }
    return names;
}

} // namespace

class TestHelpContent : public QObject {
    Q_OBJECT

private slots:
    void bothLanguagesHaveTheSamePages() {
        const QStringList ru =
            QDir(Guide + QStringLiteral("/ru")).entryList(QDir::Files, QDir::Name);
        const QStringList en =
            QDir(Guide + QStringLiteral("/en")).entryList(QDir::Files, QDir::Name);
        QVERIFY(ru.contains(HelpWindow::indexPage()));
        QVERIFY(pagesOf(QStringLiteral("ru")).size() >= 20);
        QCOMPARE(ru, en);
    }

    void everyPageHasTitleHeadingAndItsLanguage_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("page");
        for (const QString& lang : Languages)
            for (const QString& page : pagesOf(lang))
                QTest::newRow(qPrintable(lang + u'/' + page)) << lang << page;
    }
    void everyPageHasTitleHeadingAndItsLanguage() {
        QFETCH(QString, lang);
        QFETCH(QString, page);
        QFile f(Guide + u'/' + lang + u'/' + page);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        const QString html = QString::fromUtf8(bytes);
        // Valid UTF-8: decoding and encoding again gives the same bytes.
        QCOMPARE(html.toUtf8(), bytes);
        QVERIFY(html.contains(QStringLiteral("<html lang=\"%1\">").arg(lang)));
        QVERIFY(html.contains(QStringLiteral("charset=utf-8")));
        const QStringList titles = matches(html, QStringLiteral("<title>(.*?)</title>"));
        QCOMPARE(titles.size(), 1);
        QVERIFY(!titles[0].trimmed().isEmpty());
        // The window shows the title; the page opens with the same words.
        const QStringList headings = matches(html, QStringLiteral("<h1>(.*?)</h1>"));
        QCOMPARE(headings, titles);
        QVERIFY2(!html.contains(QStringLiteral("<script"), Qt::CaseInsensitive), "no scripts");
        // A page in Russian reads Russian, one in English has no Cyrillic outside the few
        // names that the instrument's own tables keep in Russian.
        QTextDocument doc;
        doc.setHtml(html);
        const QString text = doc.toPlainText();
        static const QRegularExpression cyrillic(QStringLiteral("[А-Яа-яЁё]"));
        if (lang == u"ru") {
            QVERIFY(text.contains(cyrillic));
        } else {
            QString rest = text;
            for (const char16_t* kept :
                 {u"Язык", u"Русский", u"Название грунта", u"Название объекта"})
                rest.remove(QString::fromUtf16(kept));
            const auto left = cyrillic.match(rest);
            QVERIFY2(!left.hasMatch(),
                     qPrintable(rest.mid(std::max<qsizetype>(0, left.capturedStart() - 30), 60)));
        }
    }

    void linksAndAnchorsResolve_data() { everyPageHasTitleHeadingAndItsLanguage_data(); }
    void linksAndAnchorsResolve() {
        QFETCH(QString, lang);
        QFETCH(QString, page);
        const QString folder = Guide + u'/' + lang + u'/';
        const QString html = readText(folder + page);
        QStringList targets = matches(html, QStringLiteral("<a\\s[^>]*href=\"([^\"]*)\""));
        targets += matches(html, QStringLiteral("<link\\s[^>]*href=\"([^\"]*)\""));
        for (const QString& href : targets) {
            const QUrl url(href);
            if (!url.scheme().isEmpty()) {
                QVERIFY2(QStringList({"http", "https", "mailto"}).contains(url.scheme()),
                         qPrintable(href));
                continue;
            }
            const QString file = url.path().isEmpty() ? page : url.path();
            QVERIFY2(!file.contains(u'/'), qPrintable(href + " leaves the guide's folder"));
            QVERIFY2(QFileInfo(folder + file).isFile(), qPrintable(href + " in " + page));
            if (url.hasFragment())
                QVERIFY2(anchorsOf(folder + file).contains(url.fragment()),
                         qPrintable(href + " in " + page + ": no such anchor"));
        }
    }

    void picturesAreTheListedOnes() {
        const QStringList listed = listedPictures();
        QVERIFY(listed.size() >= 7);
        QCOMPARE(QSet<QString>(listed.cbegin(), listed.cend()).size(), listed.size());
        for (const QString& lang : Languages) {
            QSet<QString> shown;
            for (const QString& page : pagesOf(lang)) {
                const QString html = readText(Guide + u'/' + lang + u'/' + page);
                for (const QString& tag : matches(html, QStringLiteral("(<img\\b[^>]*>)"))) {
                    const QStringList src = matches(tag, QStringLiteral("src=\"([^\"]*)\""));
                    QCOMPARE(src.size(), 1);
                    QVERIFY2(src[0].startsWith(QStringLiteral("images/")), qPrintable(src[0]));
                    shown.insert(src[0].mid(7));
                    // Without its picture the page still says what it would show.
                    const QStringList alt = matches(tag, QStringLiteral("alt=\"([^\"]*)\""));
                    QVERIFY2(alt.size() == 1 && !alt[0].trimmed().isEmpty(), qPrintable(tag));
                }
            }
            QCOMPARE(shown, QSet<QString>(listed.cbegin(), listed.cend()));
        }
        // The screenshots are made, not kept.
        QVERIFY(!QDir(Guide + QStringLiteral("/ru/images")).exists());
        QVERIFY(!QDir(Guide + QStringLiteral("/en/images")).exists());
    }

    void contentsReachEveryPageInTheSameOrder() {
        QList<QStringList> orders;
        for (const QString& lang : Languages) {
            HelpWindow* w = HelpWindow::showPage(Guide, lang == u"en", HelpWindow::indexPage());
            QVERIFY(w);
            QStringList order;
            for (const auto& e : w->contents()) {
                order << e.page;
                QVERIFY2(!e.title.isEmpty(), qPrintable(e.page));
            }
            QStringList sorted = order;
            sorted.sort();
            QCOMPARE(sorted, pagesOf(lang));
            QCOMPARE(w->contentsList()->count(), order.size());
            orders << order;
        }
        QCOMPARE(orders[0], orders[1]);
        delete HelpWindow::instance();
    }

    // A page a window's F1 names that the guide does not have would open the contents
    // instead, silently.
    void everyPageF1NamesExists() {
        const QString sources = QStringLiteral(VRK12_SOURCE_DIR) + QStringLiteral("/src");
        QStringList named;
        QDirIterator it(sources, {QStringLiteral("*.cpp")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString text = readText(it.next());
            named +=
                matches(text, QStringLiteral("HelpHook::open\\(QStringLiteral\\(\"([^\"]*)\"\\)"));
            named += matches(
                text, QStringLiteral("page.isEmpty\\(\\) \\? QStringLiteral\\(\"([^\"]*)\"\\)"));
        }
        QVERIFY(named.size() >= 8);
        for (const QString& page : named) {
            const QUrl url(page);
            for (const QString& lang : Languages) {
                const QString path = Guide + u'/' + lang + u'/' + url.path();
                QVERIFY2(QFileInfo(path).isFile(), qPrintable(lang + ": " + page));
                if (url.hasFragment())
                    QVERIFY2(anchorsOf(path).contains(url.fragment()),
                             qPrintable(lang + ": " + page));
            }
        }
    }
};

QTEST_MAIN(TestHelpContent)
#include "test_helpcontent.moc"
