// The main window as a user meets it: menu captions that hold "&", the language chooser of the
// first start, table 1 after maximizing and restoring, and the docked history window after
// the main window is resized at its top edge.

#include "support/appfixture.h"

#include "app/mainwindow/charts.h"
#include "app/mainwindow/formlanguage.h"
#include "app/mainwindow/formmain_widgets.h"
#include "app/mainwindow/formstatus.h"
#include "app/mainwindow/resultgrids.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>

namespace {

// What a menu shows for its item: the text after Qt has taken out its Alt-key marks.
QString shownText(QMenu* menu, QAction* item) {
    QAccessibleInterface* menuView = QAccessible::queryAccessibleInterface(menu);
    if (!menuView)
        return QStringLiteral("<no accessible menu>");
    for (int i = 0; i < menuView->childCount(); ++i) {
        QAccessibleInterface* child = menuView->child(i);
        if (child && child->object() == item)
            return child->text(QAccessible::Name);
    }
    return QStringLiteral("<not in the menu>");
}

void collectActions(QMenu* menu, QList<QPair<QMenu*, QAction*>>& out) {
    for (QAction* a : menu->actions()) {
        if (a->isSeparator())
            continue;
        out.append({menu, a});
        if (a->menu())
            collectActions(a->menu(), out);
    }
}

// Runs `act` on the chooser once its modal loop runs; whatever happens, a modal window left
// open is then closed, so a fault fails the test instead of hanging it.
void whileChooserShows(std::function<void(TfrmLanguage*)> act) {
    QTimer::singleShot(0, [act] {
        if (frmLanguage)
            act(frmLanguage);
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
}

// Notes the top edge of a window at each of its moves.
class MoveRecorder : public QObject {
public:
    MoveRecorder(QWidget* window, QList<int>* tops) : window_(window), tops_(tops) {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Move)
            tops_->append(window_->frameGeometry().top());
        return false;
    }

private:
    QWidget* window_;
    QList<int>* tops_;
};

} // namespace

class TestWindowDefects : public QObject {
    Q_OBJECT

private slots:
    void cleanup() {
        Dialogs::setNonInteractive(true);
        LanguageFlag = LangRussian;
    }

    void dumpCommandShowsItsAmpersand_data();
    void dumpCommandShowsItsAmpersand();
    void chooserChecksTheDesktopsLanguage();
    void chooserAtFirstStart_data();
    void chooserAtFirstStart();
    void maximizingAndRestoringApplyTheRatio();
    void dockedHistoryStaysOffTheStatusBar();
    void chartBoxesStayOffTheStatusBar();
};

// At the smallest window the chart has no room for its S and F boxes: they go rather than
// lie over the status bar; at a usual size they sit on the chart, whole.
void TestWindowDefects::chartBoxesStayOffTheStatusBar() {
    AppFixture f;
    f.writeSettings({{"Config", "LangId", "Eng"}});
    auto w = f.start();
    for (const QSize size : {w->minimumSize(), QSize(500, 420), QSize(1024, 700)}) {
        w->resize(size);
        QApplication::processEvents();
        const QRect bar = w->StatusBar1->geometry();
        for (QCheckBox* box : {w->CheckBoxS, w->CheckBoxF}) {
            if (!box->isVisible())
                continue;
            QVERIFY2(!box->geometry().intersects(bar), qPrintable(QStringLiteral("%1 at %2x%3")
                                                                      .arg(box->text())
                                                                      .arg(size.width())
                                                                      .arg(size.height())));
            QVERIFY(w->Chart1->geometry().contains(box->geometry()));
        }
        if (size == QSize(1024, 700))
            QVERIFY(w->CheckBoxS->isVisible() && w->CheckBoxF->isVisible());
    }
}

void TestWindowDefects::dumpCommandShowsItsAmpersand_data() {
    QTest::addColumn<QString>("langId");
    QTest::addColumn<int>("language");
    QTest::newRow("English") << "Eng" << int(LangEnglish);
    QTest::newRow("Russian") << "Rus" << int(LangRussian);
}

void TestWindowDefects::dumpCommandShowsItsAmpersand() {
    QFETCH(QString, langId);
    QFETCH(int, language);
    AppFixture f;
    f.writeSettings({{"Config", "LangId", langId}, {"Config", "SuperUser", "1"}});
    auto w = f.start();
    QVERIFY(w->ARdFromEEPROM->isVisible());
    QCOMPARE(shownText(w->itmCmd, w->ARdFromEEPROM), Msg(19, language));
    if (language == LangEnglish)
        QVERIFY(shownText(w->itmCmd, w->ARdFromEEPROM).contains("EEPROM & Flash"));

    // Every title and item has an Alt key of its own within its menu; the marks never
    // swallow a character of what the menu shows.
    auto expectOwnKeys = [](const QList<QAction*>& actions, const QString& where) {
        QSet<QString> keys;
        for (QAction* a : actions) {
            if (a->isSeparator() || a->text().isEmpty())
                continue;
            const QString key = QKeySequence::mnemonic(a->text()).toString();
            QVERIFY2(!key.isEmpty(), qPrintable(where + ": " + a->text()));
            QVERIFY2(!keys.contains(key), qPrintable(where + ": " + a->text() + " repeats " + key));
            keys.insert(key);
        }
    };
    expectOwnKeys(w->menuBar()->actions(), QStringLiteral("menu bar"));
    QList<QPair<QMenu*, QAction*>> items;
    for (QAction* top : w->menuBar()->actions())
        if (top->menu()) {
            expectOwnKeys(top->menu()->actions(), top->text());
            collectActions(top->menu(), items);
        }
    for (const auto& [menu, item] : items)
        if (item->menu())
            expectOwnKeys(item->menu()->actions(), item->text());
    for (QMenu* popup : {w->PopupMenuChart, w->PopupMenuStringGrid1, w->PopupMenuStringGrid2})
        collectActions(popup, items);
    QVERIFY(items.size() > 20);
    for (const auto& [menu, item] : items) {
        // "&&" shows as "&", a lone "&" marks the next letter and is not shown.
        const QString written = shownCaption(item->text());
        QVERIFY2(!shownText(menu, item).startsWith('<'), qPrintable(item->text()));
        QCOMPARE(shownText(menu, item), written);
    }
    QCOMPARE(shownText(w->itmFile, w->AOpen), Msg(MsgId::ActionOpen, language));
}

// Russian is checked on a Russian desktop, English on any other.
void TestWindowDefects::chooserChecksTheDesktopsLanguage() {
    QCOMPARE(TfrmLanguage::defaultLanguage(QLocale(QLocale::Russian, QLocale::Russia)),
             int(LangRussian));
    QCOMPARE(TfrmLanguage::defaultLanguage(QLocale(QLocale::Russian, QLocale::Ukraine)),
             int(LangRussian));
    for (QLocale::Language other : {QLocale::English, QLocale::German, QLocale::C})
        QCOMPARE(TfrmLanguage::defaultLanguage(QLocale(other)), int(LangEnglish));
    TfrmLanguage chooser(nullptr, nullptr);
    const bool russian = TfrmLanguage::defaultLanguage(QLocale::system()) == LangRussian;
    QCOMPARE(chooser.RadioRus->isChecked(), russian);
    QCOMPARE(chooser.RadioEng->isChecked(), !russian);
    QVERIFY(chooser.ButtonOk->isDefault());
}

void TestWindowDefects::chooserAtFirstStart_data() {
    QTest::addColumn<QString>("how"); // a button's caption, "Escape" or "close"
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("langId");
    QTest::addColumn<QString>("fileMenu");
    QTest::newRow("English chosen") << "English" << int(LangEnglish) << "Eng"
                                    << "File";
    // Closed without a choice: the language in force at first start, Russian, stays.
    QTest::newRow("Escape") << "Escape" << int(LangRussian) << "Rus"
                            << "Файл";
    QTest::newRow("window manager's close") << "close" << int(LangRussian) << "Rus"
                                            << "Файл";
    // Enter and OK take the language checked to begin with: the desktop's.
    const bool russianDesktop = TfrmLanguage::defaultLanguage(QLocale::system()) == LangRussian;
    for (const char* how : {"Enter", "OK"})
        QTest::newRow(how) << how << int(russianDesktop ? LangRussian : LangEnglish)
                           << (russianDesktop ? "Rus" : "Eng")
                           << (russianDesktop ? "Файл" : "File");
}

void TestWindowDefects::chooserAtFirstStart() {
    QFETCH(QString, how);
    QFETCH(int, language);
    QFETCH(QString, langId);
    QFETCH(QString, fileMenu);

    AppFixture f; // no settings file: the first start
    TForm1::Options o;
    o.programFolder = f.path("program/");
    o.documentsFolder = f.path("documents/");
    o.systemTempFolder = f.path("tmp");
    TForm1 w(o);

    QRect area, placed;
    bool modal = false, fixed = false;
    Qt::WindowFlags flags;
    whileChooserShows([&](TfrmLanguage* chooser) {
        area = chooser->screen()->availableGeometry();
        placed = chooser->frameGeometry();
        modal = chooser->isModal() && chooser->isVisible();
        fixed = chooser->minimumSize() == chooser->maximumSize();
        flags = chooser->windowFlags();
        if (how == u"Escape") {
            QTest::keyClick(chooser, Qt::Key_Escape);
        } else if (how == u"Enter") {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : chooser,
                            Qt::Key_Return);
        } else if (how == u"OK") {
            QTest::mouseClick(chooser->ButtonOk, Qt::LeftButton);
        } else if (how == u"close") {
            chooser->close();
        } else {
            for (auto* button : chooser->findChildren<QRadioButton*>())
                if (button->text() == how)
                    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
        }
    });
    Dialogs::setNonInteractive(false); // the chooser is answered above, through its window
    w.FormCreate();
    Dialogs::setNonInteractive(true);

    QVERIFY(modal);
    QVERIFY(fixed);
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY2(qAbs(placed.center().x() - area.center().x()) <= 1 &&
                 qAbs(placed.center().y() - area.center().y()) <= 1,
             qPrintable(QStringLiteral("chooser at %1,%2 %3x%4 on %5,%6 %7x%8")
                            .arg(placed.x())
                            .arg(placed.y())
                            .arg(placed.width())
                            .arg(placed.height())
                            .arg(area.x())
                            .arg(area.y())
                            .arg(area.width())
                            .arg(area.height())));
    QCOMPARE(int(LanguageFlag), language);
    QCOMPARE(f.settings().readString("Config", "LangId", "First"), langId);
    QCOMPARE(QString(w.itmFile->title()).remove(u'&'), fileMenu); // its Alt-key mark aside
}

void TestWindowDefects::maximizingAndRestoringApplyTheRatio() {
    AppFixture f;
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const int normalWidth = screen.width() * 2 / 3;
    f.writeSettings({{"Config", "LangId", "Eng"},
                     {"FormMain", "Width", QString::number(normalWidth)},
                     {"FormMain", "Height", QString::number(screen.height() * 2 / 3)},
                     {"FormMain", "Table1Width", "300000"}});
    auto w = f.start();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QWidget* client = w->centralWidget();
    auto expectedWidth = [&](double ratio) { return int(client->width() * ratio + 0.5); };
    QVERIFY(qAbs(w->StringGrid1->width() - expectedWidth(0.3)) <= 1);

    const int normalClient = client->width();
    double ratio = w->table1Ratio();
    w->showMaximized();
    QCoreApplication::processEvents();
    QVERIFY(w->isMaximized());
    QVERIFY(client->width() > normalClient + 100);
    QVERIFY2(qAbs(w->StringGrid1->width() - expectedWidth(ratio)) <= 1,
             qPrintable(QStringLiteral("maximized: table 1 %1 of %2, expected %3")
                            .arg(w->StringGrid1->width())
                            .arg(client->width())
                            .arg(expectedWidth(ratio))));

    ratio = w->table1Ratio();
    w->showNormal();
    QCoreApplication::processEvents();
    QCOMPARE(client->width(), normalClient);
    QVERIFY2(qAbs(w->StringGrid1->width() - expectedWidth(ratio)) <= 1,
             qPrintable(QStringLiteral("restored: table 1 %1 of %2, expected %3")
                            .arg(w->StringGrid1->width())
                            .arg(client->width())
                            .arg(expectedWidth(ratio))));
    // The splitter follows the table.
    QCOMPARE(w->Splitter1->x(), w->StringGrid1->width());
}

void TestWindowDefects::dockedHistoryStaysOffTheStatusBar() {
    AppFixture f;
    f.writeSettings({{"Config", "LangId", "Eng"}});
    auto w = f.start();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    w->setGeometry(screen.x() + 100, screen.y() + 100, 500, 380);
    QCoreApplication::processEvents();
    w->sbStatusClick();
    QCoreApplication::processEvents();
    TfrmStatus* history = w->frmStatusWindow;
    QVERIFY(history && history->isVisible());
    QCOMPARE(history->dockState(), 141);

    // The user drags the main window's top edge 60 pixels up, through the window system:
    // the main window gets the new size first and the move after it. Its bottom edge stays,
    // and so must the history window, at every step: each place it is sent to is a real move
    // on the screen, and one off the screen is pushed back over the main window by the
    // window manager.
    const int bottom = w->frameGeometry().y() + w->frameGeometry().height();
    QCOMPARE(history->frameGeometry().top(), bottom);
    QList<int> tops;
    MoveRecorder recorder(history, &tops);
    const QRect grown = w->geometry().adjusted(0, -60, 0, 0);
    w->windowHandle()->setGeometry(grown);
    QCoreApplication::processEvents();
    QCOMPARE(w->geometry(), grown);
    for (int top : tops)
        QCOMPARE(top, bottom);

    const QRect main = w->frameGeometry();
    const QRect statusBar(w->StatusBar1->mapToGlobal(QPoint(0, 0)), w->StatusBar1->size());
    QCOMPARE(history->dockState(), 141);
    QCOMPARE(history->frameGeometry().top(), main.y() + main.height());
    QVERIFY(!history->frameGeometry().intersects(statusBar));
    QCOMPARE(history->frameGeometry().width(), main.width());
}

QTEST_MAIN(TestWindowDefects)
#include "test_windowdefects.moc"
