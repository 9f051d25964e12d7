// The main window from the keyboard and at its first start: the desktop's save keys, Tab from
// part to part of the window, and a first window of a usable size in the middle of the screen.

#include "support/appfixture.h"

#include "app/mainwindow/resultgrids.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>

class TestKeyboard : public QObject {
    Q_OBJECT

    std::unique_ptr<AppFixture> f;
    std::unique_ptr<TForm1> w;

    void startEnglishActive() {
        f = std::make_unique<AppFixture>();
        f->writeSettings({{"Config", "LangId", "Eng"}});
        w = f->start();
        w->resize(1200, 800);
        w->activateWindow(); // shortcuts go to the active window
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
    }
    void open(const QString& file) {
        Dialogs::queueFileName(file);
        w->AOpen->trigger();
    }
    QWidget* focused() const { return QApplication::focusWidget(); }

private slots:
    void init() { Dialogs::clearLog(); }
    void cleanup() {
        w.reset();
        f.reset();
    }

    // Ctrl+S writes the open project to its file at once; Ctrl+Shift+S asks for a new name.
    void ctrlSSavesAndCtrlShiftSSavesAs() {
        startEnglishActive();
        const QString file = f->synthProject("site.vrk12", 30, 3);
        open(file);
        w->StringGrid2Click(7, 2); // a drop left out: the file differs now
        QVERIFY(w->modified());
        Dialogs::clearLog();
        const QByteArray before = [&] {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        QTest::keyClick(w.get(), Qt::Key_S, Qt::ControlModifier);
        QVERIFY(!w->modified());
        QVERIFY(Dialogs::fileDialogCalls().isEmpty());
        QFile saved(file);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QVERIFY(saved.readAll() != before);

        Dialogs::queueFileName(f->path("copy.vrk12"));
        QTest::keyClick(w.get(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(Dialogs::fileDialogCalls().size(), 1);
        QVERIFY(QFile::exists(f->path("copy.vrk12")));
        QCOMPARE(w->projectFileName(), f->path("copy.vrk12"));
        QCOMPARE(w->AClose->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F4));
    }

    // Tab walks table 1, table 2, the comment box and the two curve boxes, and Shift+Tab back;
    // inside table 1 the arrow keys choose the series, and Tab does not.
    void tabGoesFromPartToPart() {
        startEnglishActive();
        open(f->synthProject("site.vrk12", 40, 5));
        w->StringGrid1->setFocus();
        QVERIFY(QTest::qWaitFor([&] { return focused() == w->StringGrid1; }, 2000));
        const int row = w->StringGrid1->currentGridRow();

        const QList<QWidget*> chain = {w->StringGrid2, w->MemoComment, w->CheckBoxS, w->CheckBoxF,
                                       w->StringGrid1};
        for (QWidget* next : chain) {
            QTest::keyClick(focused(), Qt::Key_Tab);
            QVERIFY2(focused() == next, focused() ? focused()->metaObject()->className() : "none");
        }
        QCOMPARE(w->StringGrid1->currentGridRow(), row); // Tab did not move the series
        QTest::keyClick(focused(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(focused(), w->CheckBoxF);
        QTest::keyClick(focused(), Qt::Key_Tab);

        // The arrows choose the series, with its drops and comment.
        QTest::keyClick(focused(), Qt::Key_Up);
        QCOMPARE(w->StringGrid1->currentGridRow(), row - 1);
        QCOMPARE(w->CommentEngine.CurrentSeries, row - 3);
        // The comment box takes text, and Tab still leaves it.
        w->MemoComment->setFocus();
        QTest::keyClicks(w->MemoComment, "dry");
        QTest::keyClick(focused(), Qt::Key_Tab);
        QCOMPARE(w->MemoComment->toPlainText(), QString("dry"));
        QCOMPARE(focused(), w->CheckBoxS);
    }

    // The first start (no stored size) opens a window of four fifths of the screen, at least
    // 1024 x 700 where the screen has that much, in the middle of the screen.
    void firstStartIsCentredAndUsable() {
        f = std::make_unique<AppFixture>();
        f->writeSettings({{"Config", "LangId", "Eng"}});
        w = f->start();
        const QRect screen = w->screen()->availableGeometry();
        const int wantW = std::min(screen.width(), std::max(screen.width() * 4 / 5, 1024));
        const int wantH = std::min(screen.height(), std::max(screen.height() * 4 / 5, 700));
        QCOMPARE(w->width(), std::max(wantW, w->minimumWidth()));
        QCOMPARE(w->height(), std::max(wantH, w->minimumHeight()));
        // Within the frame's margins: where the window manager puts its frame is its business.
        const QRect frame = w->frameGeometry();
        const int slackX = (frame.width() - w->width()) / 2 + 1;
        const int slackY = (frame.height() - w->height()) / 2 + 1;
        QVERIFY2(std::abs(frame.x() + frame.width() / 2 - (screen.x() + screen.width() / 2)) <=
                     slackX,
                 qPrintable(QString("window %1,%2 %3x%4 screen %5,%6 %7x%8")
                                .arg(frame.x())
                                .arg(frame.y())
                                .arg(frame.width())
                                .arg(frame.height())
                                .arg(screen.x())
                                .arg(screen.y())
                                .arg(screen.width())
                                .arg(screen.height())));
        QVERIFY(std::abs(frame.y() + frame.height() / 2 - (screen.y() + screen.height() / 2)) <=
                slackY);

        // A stored size still wins.
        w.reset();
        f->writeSettings({{"FormMain", "Width", "700"},
                          {"FormMain", "Height", "500"},
                          {"FormMain", "Left", "10"},
                          {"FormMain", "Top", "20"}});
        w = f->start();
        QCOMPARE(w->size(), QSize(std::min(700, screen.width()), std::min(500, screen.height())));
    }

    // Alt with a title's letter opens that menu, in either language, and Escape closes it; F10
    // opens the first menu. A letter opens the item it marks.
    void altLettersAndF10OpenTheMenus_data() {
        QTest::addColumn<QString>("langId");
        QTest::addColumn<int>("fileKey");
        QTest::newRow("English") << "Eng" << int(Qt::Key_F);
        QTest::newRow("Russian") << "Rus" << int(0x0424) /* Ф */;
    }
    void altLettersAndF10OpenTheMenus() {
        QFETCH(QString, langId);
        QFETCH(int, fileKey);
        f = std::make_unique<AppFixture>();
        f->writeSettings({{"Config", "LangId", langId}});
        w = f->start();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        const auto openPopup = [] {
            return qobject_cast<QMenu*>(QApplication::activePopupWidget());
        };
        // Alt with a letter of any alphabet, as a keyboard layout sends it.
        const auto altLetter = [&](int key) {
            QTest::sendKeyEvent(QTest::Click, w.get(), Qt::Key(key), QString(QChar(key).toLower()),
                                Qt::AltModifier);
        };

        QCOMPARE(QKeySequence::mnemonic(w->itmFile->title()),
                 QKeySequence(Qt::ALT | Qt::Key(fileKey)));
        altLetter(fileKey);
        QVERIFY(QTest::qWaitFor([&] { return openPopup() == w->itmFile; }, 2000));
        QTest::keyClick(openPopup(), Qt::Key_Escape);
        QVERIFY(QTest::qWaitFor([&] { return openPopup() == nullptr; }, 2000));

        // The last title's letter, whichever the menu bar gave it.
        const QKeySequence help = QKeySequence::mnemonic(w->itmHelp->title());
        QVERIFY(!help.isEmpty());
        altLetter(help[0].key());
        QVERIFY(QTest::qWaitFor([&] { return openPopup() == w->itmHelp; }, 2000));
        QTest::keyClick(openPopup(), Qt::Key_Escape);
        QVERIFY(QTest::qWaitFor([&] { return openPopup() == nullptr; }, 2000));

        QTest::keyClick(w.get(), Qt::Key_F10);
        QVERIFY(QTest::qWaitFor([&] { return openPopup() == w->itmFile; }, 2000));
        // The letter of "Save As" inside the open File menu starts it: its dialog is asked for.
        open(f->synthProject("site.vrk12", 20, 3));
        QTest::keyClick(w.get(), Qt::Key_F10);
        QVERIFY(QTest::qWaitFor([&] { return openPopup() == w->itmFile; }, 2000));
        const QKeySequence saveAs = QKeySequence::mnemonic(w->ASaveAs->text());
        QVERIFY(!saveAs.isEmpty());
        Dialogs::clearLog();
        Dialogs::queueFileName(QString()); // the dialog cancelled
        const int letter = saveAs[0].key();
        QTest::sendKeyEvent(QTest::Click, openPopup(), Qt::Key(letter),
                            QString(QChar(letter).toLower()), Qt::NoModifier);
        QVERIFY(QTest::qWaitFor([&] { return !Dialogs::fileDialogCalls().isEmpty(); }, 2000));
    }

    // A project whose name holds "&" is listed under Recent projects as written.
    void anAmpersandInARecentNameShowsAsWritten() {
        startEnglishActive();
        const QString file = f->synthProject("R&D site.vrk12", 20, 3);
        open(file);
        QVERIFY(!w->itmRecent->actions().isEmpty());
        const QString shown = shownCaption(w->itmRecent->actions().first()->text());
        QVERIFY2(shown.contains(QStringLiteral("R&D site.vrk12")), qPrintable(shown));
    }

    // Access keys: a letter of its own for every caption, word starts first; a caption that
    // has one keeps it; "&" in a text still shows as written.
    void accessKeysAreOwnAndKeepTheText_data() {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<bool>>("marked");
        QTest::addColumn<QStringList>("captions");
        QTest::newRow("word starts first")
            << QStringList{"Open...", "Save", "Save As...", "Close"} << QList<bool>{}
            << QStringList{"&Open...", "&Save", "Save &As...", "&Close"};
        QTest::newRow("Cyrillic, case-blind")
            << QStringList{"Файл", "Правка", "Прибор", "Параметры", "Помощь"} << QList<bool>{}
            << QStringList{"&Файл", "&Правка", "П&рибор", "П&араметры", "П&омощь"};
        QTest::newRow("ampersand in the text")
            << QStringList{"Read EEPROM & Flash", "R&D"} << QList<bool>{}
            << QStringList{"&Read EEPROM && Flash", "R&&&D"};
        QTest::newRow("kept marks reserve their letter")
            << QStringList{"&1 a.vrk12", "1 bx", "&b c"} << QList<bool>{true, false, true}
            << QStringList{"&1 a.vrk12", "1 b&x", "&b c"};
        QTest::newRow("no letter left")
            << QStringList{"A", "a", "-"} << QList<bool>{} << QStringList{"&A", "a", "-"};
    }
    void accessKeysAreOwnAndKeepTheText() {
        QFETCH(QStringList, texts);
        QFETCH(QList<bool>, marked);
        QFETCH(QStringList, captions);
        QCOMPARE(withAccessKeys(texts, marked), captions);
        for (qsizetype i = 0; i < texts.size(); ++i)
            if (i >= marked.size() || !marked[i])
                QCOMPARE(shownCaption(captions[i]), texts[i]);
    }
};

QTEST_MAIN(TestKeyboard)
#include "test_keyboard.moc"
