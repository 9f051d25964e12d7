// The guide as files: both languages have the same pages, every page a title and a heading,
// every link and anchor leads somewhere, the pictures are exactly those the screenshot script
// makes, the contents reach every page, and every page a window's F1 names exists. And the
// guide the build put beside the program: its pages, and its pictures made for this program.

#include "app/help/helpwindow.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QListWidget>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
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

// What the build's run of scripts/help-screenshots recorded: "made", "skipped", "failed", or
// "off" for a build that leaves the pictures out, and why.
struct PictureRun {
    QString outcome, reason;
};
PictureRun pictureRun() {
    const QStringList lines = readText(QStringLiteral(VRK12_HELP_STATUS)).split(u'\n');
    return {lines.value(0).trimmed(), lines.value(1).trimmed()};
}

// The programs the script needs for a virtual display of its own that are not on the PATH.
QStringList missingDisplayTools() {
    QStringList missing;
    for (const char* tool :
         {"xvfb-run", "Xvfb", "xauth", "openbox", "xdotool", "import", "identify"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            missing << QString::fromLatin1(tool);
    return missing;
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

    // The build copies the pages beside the program as they are, and makes every listed
    // picture in both languages for the program it built; every picture a page shows is there.
    // Where the build could not start a display the pictures are skipped and the test says so;
    // a skip while the tools for a display are installed is a fault.
    void builtGuideShowsEveryPicture() {
        const QString built = QStringLiteral(VRK12_HELP_BUILT);
        const QStringList listed = listedPictures();
        const QSet<QString> listedSet(listed.cbegin(), listed.cend());
        const PictureRun run = pictureRun();
        for (const QString& lang : Languages) {
            for (const QString& page : pagesOf(lang)) {
                const QString path = built + u'/' + lang + u'/' + page;
                QFile copy(path);
                QVERIFY2(copy.open(QIODevice::ReadOnly), qPrintable(path + " was not copied"));
                QFile source(Guide + u'/' + lang + u'/' + page);
                QVERIFY(source.open(QIODevice::ReadOnly));
                QVERIFY2(copy.readAll() == source.readAll(), qPrintable(path + " is out of date"));
            }
            const QString folder = built + u'/' + lang + u'/';
            for (const QString& page :
                 QDir(folder).entryList({QStringLiteral("*.html")}, QDir::Files)) {
                const QString html = readText(folder + page);
                for (const QString& src :
                     matches(html, QStringLiteral("<img\\b[^>]*src=\"(images/[^\"]*)\""))) {
                    const QString where = lang + u'/' + page + QStringLiteral(": ") + src;
                    QVERIFY2(listedSet.contains(src.mid(7)), qPrintable(where + " is not listed"));
                    if (run.outcome == u"made")
                        QVERIFY2(QFileInfo::exists(folder + src),
                                 qPrintable(where + " is missing"));
                }
            }
        }

        if (run.outcome == u"off")
            QSKIP(qPrintable("this build makes no pictures: " + run.reason));
        if (run.outcome == u"skipped") {
            const QStringList missing = missingDisplayTools();
            if (run.reason.contains(QStringLiteral(" is missing")) && missing.isEmpty())
                QFAIL(qPrintable("the build skipped the pictures (" + run.reason +
                                 ") but every tool for a virtual display is installed now: "
                                 "build again"));
            QSKIP(qPrintable("the build skipped the guide's pictures: " + run.reason));
        }
        QVERIFY2(run.outcome != u"failed",
                 qPrintable("the build could not make the guide's pictures: " + run.reason));
        QVERIFY2(run.outcome == u"made",
                 qPrintable("no record of the guide's pictures in " VRK12_HELP_STATUS
                            " (build the target vrk12-help-pictures)"));

        const QDateTime program = QFileInfo(QStringLiteral(VRK12_PROGRAM)).lastModified();
        QVERIFY(program.isValid());
        for (const QString& lang : Languages)
            for (const QString& name : listed) {
                const QString path = built + u'/' + lang + QStringLiteral("/images/") + name;
                const QFileInfo file(path);
                QVERIFY2(file.isFile(), qPrintable(path + " is missing"));
                QVERIFY2(file.lastModified() >= program,
                         qPrintable(path + " is older than the program"));
                const QImage picture(path);
                QVERIFY2(!picture.isNull(), qPrintable(path + " is no picture"));
                QVERIFY2(picture.width() >= 100 && picture.height() >= 80, qPrintable(path));
            }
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
