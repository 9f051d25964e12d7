// The File menu's recent projects: what is listed after opening and saving, what is kept in
// the settings file across runs, and choosing an entry.

#include "support/appfixture.h"

#include "undo/undoredo.h"

#include <QFile>
#include <QMenu>
#include <QTest>

class TestRecent : public QObject {
    Q_OBJECT

    // The entries as the menu shows them.
    static QStringList entries(TForm1* w) {
        QStringList texts;
        for (QAction* a : w->itmRecent->actions())
            texts << a->text();
        return texts;
    }
    static QStringList files(TForm1* w) {
        QStringList list;
        for (QAction* a : w->itmRecent->actions())
            list << a->data().toString();
        return list;
    }

private slots:
    void openedAndSavedProjectsAreListedNewestFirstAndKept() {
        AppFixture f;
        f.writeSettings({{"Config", "LangId", "Eng"}});
        const QString a = f.synthProject("a.vrk12", 10, 1);
        const QString b = f.synthProject("b & c.vrk12", 10, 2);
        {
            auto w = f.start();
            QVERIFY(!w->itmRecent->menuAction()->isEnabled()); // nothing yet
            QCOMPARE(shownCaption(w->itmRecent->title()), QString("Recent projects"));
            Dialogs::queueFileName(a);
            w->AOpen->trigger();
            Dialogs::queueFileName(b);
            w->AOpen->trigger();
            QCOMPARE(files(w.get()), QStringList({b, a}));
            QVERIFY(w->itmRecent->menuAction()->isEnabled());
            // The ampersand shows as written; the number is the Alt key.
            QCOMPARE(entries(w.get()).value(0),
                     "&1 b && c.vrk12 — " + QDir::toNativeSeparators(f.dir.path()));
            Dialogs::queueFileName(f.path("saved.vrk12"));
            w->ASaveAs->trigger();
            QCOMPARE(files(w.get()), QStringList({f.path("saved.vrk12"), b, a}));
            // Opening one already listed moves it to the top, once.
            Dialogs::queueFileName(a);
            w->AOpen->trigger();
            QCOMPARE(files(w.get()), QStringList({a, f.path("saved.vrk12"), b}));
        }
        // The next run finds the list in the settings file.
        auto w = f.start();
        QCOMPARE(files(w.get()), QStringList({a, f.path("saved.vrk12"), b}));
        QCOMPARE(f.settings().readString("RecentProjects", "File1", ""), a);
        // And in Russian after a language switch.
        w->ALangRusExecute(false);
        QCOMPARE(shownCaption(w->itmRecent->title()), QString("Последние проекты"));
        QCOMPARE(files(w.get()).size(), 3);
    }

    void eightAreKept() {
        AppFixture f;
        f.writeSettings({{"Config", "LangId", "Eng"}});
        auto w = f.start();
        QStringList opened;
        for (int i = 0; i < 10; ++i) {
            opened.prepend(f.synthProject(QString("p%1.vrk12").arg(i), 5, uint64_t(i + 1)));
            w->rememberRecentProject(opened.first());
        }
        QCOMPARE(files(w.get()), opened.mid(0, 8));
        QVERIFY(!f.settings().valueExists("RecentProjects", "File9"));
    }

    // Choosing an entry opens it as Open does (one undo step); a file that has gone is dropped
    // from the list and the status bar says so.
    void choosingAnEntry() {
        AppFixture f;
        f.writeSettings({{"Config", "LangId", "Eng"}});
        const QString a = f.synthProject("a.vrk12", 12, 1);
        const QString gone = f.synthProject("gone.vrk12", 12, 2);
        auto w = f.start();
        w->rememberRecentProject(gone);
        w->rememberRecentProject(a);
        w->itmRecent->actions().value(0)->trigger();
        QCOMPARE(w->projectFileName(), a);
        QCOMPARE(w->archive().RecordCount, 12u);
        QCOMPARE(w->AUndo->toolTip(), QString("Undo project file opening"));

        QVERIFY(QFile::remove(gone));
        w->itmRecent->actions().value(1)->trigger();
        QCOMPARE(w->statusText(), "File not found, removed from the recent projects: " + gone);
        QCOMPARE(files(w.get()), QStringList({a}));
        QCOMPARE(w->projectFileName(), a); // the open project stays
        QCOMPARE(w->archive().RecordCount, 12u);
    }
};

QTEST_MAIN(TestRecent)
#include "test_recent.moc"
