/*
 * Checks the history window that docks to the main window's sides: first the plain geometry
 * functions, then a real TfrmStatus driven by toggles, moves and a key. The dock state is one
 * number: 128 for docked, plus the side (0 above, 1 below, 2 left, 3 right), plus 4 when the left
 * or top edges line up and 8 when the right or bottom edges do. checkDockedState reads that number
 * from two rectangles, snapRect turns it back into an exact position, and placeForOpening picks a
 * first place. LanguageFlag and HelpHook are global, so cleanup resets them.
 */
#include "app/common/dialogs.h"
#include "app/common/helphook.h"
#include "app/mainwindow/dockstate.h"
#include "app/mainwindow/formstatus.h"
#include "i18n/messages.h"

#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QtTest>

namespace {

// The main window in every geometry case: right edge at 900, bottom edge at 800.
const QRect kMain(100, 200, 800, 600);

// Splitting keeps empty parts, so a stray blank line or a trailing newline in the memo would show
// up as an extra entry and fail the comparison.
QStringList lines(const TfrmStatus& w) {
    return w.memo()->toPlainText().split(QLatin1Char('\n'));
}

} // namespace

class TestFormStatus : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { Dialogs::setNonInteractive(true); }
    // Runs after each test and each data row, also when a check failed and left early. The hook
    // has to be dropped because f1OpensHelp installs a lambda that refers to a local counter,
    // which is gone by then.
    void cleanup() {
        LanguageFlag = LangRussian;
        HelpHook::set({});
    }

    void checkDockedState_data();
    void checkDockedState();
    void snapRect_data();
    void snapRect();
    void placeForOpening_data();
    void placeForOpening();

    void historyLinesCarryTimeAndNewDayDate();
    void captionFollowsLanguage();
    void statusButtonTogglesAndDocksWhereThereIsRoom();
    void statusButtonOpensFloatingWithoutRoom();
    void closeButtonHidesAndKeepsDocking();
    void draggingMainWindowCarriesDockedHistory();
    void userDragDocksAndSnapFlushes();
    void f1OpensHelp();
};

// Edges are x + width and y + height, and two edges touch when they are less than 10 px apart, by
// a gap or by an overlap. That alone is not enough: along the other axis the windows must overlap
// or at least meet.
void TestFormStatus::checkDockedState_data() {
    QTest::addColumn<QRect>("history");
    QTest::addColumn<int>("state");

    // The bottom edge is 41 + 150 = 191, 9 above main's top at 200. Left at 109 and right at 891
    // are 9 off as well, so 128 + 0 + 4 + 8 = 140.
    QTest::newRow("above, 9 px gap, both sides 9 px off") << QRect(109, 41, 782, 150) << 140;
    QTest::newRow("above, overlapping by 9 px") << QRect(300, 59, 200, 150) << 128;
    QTest::newRow("above, 10 px gap") << QRect(100, 40, 800, 150) << 0;
    QTest::newRow("above, left edges 10 px apart") << QRect(110, 50, 300, 150) << 128;
    QTest::newRow("above, left edges aligned") << QRect(105, 50, 300, 150) << 132;
    QTest::newRow("above, right edges aligned") << QRect(600, 50, 295, 150) << 136;
    // The height fits here and the sideways range decides: a right edge at 99 misses main's left
    // at 100, while the next row's edge at exactly 100 still counts.
    QTest::newRow("above, wholly to the left") << QRect(0, 50, 99, 150) << 0;
    QTest::newRow("above, right edge at main's left") << QRect(0, 50, 100, 150) << 128;
    QTest::newRow("above, wholly to the right") << QRect(901, 50, 200, 150) << 0;
    QTest::newRow("above, left edge at main's right") << QRect(900, 50, 200, 150) << 128;
    QTest::newRow("below, flush, full width") << QRect(100, 805, 800, 150) << 141;
    QTest::newRow("below, 10 px gap") << QRect(100, 810, 800, 150) << 0;
    // On the left and right sides the 4 and 8 bits compare top and bottom edges. The right edge is
    // -495 + 600 = 105 and the tops are 5 apart, so 128 + 2 + 4 = 134.
    QTest::newRow("left, top edges aligned") << QRect(-495, 195, 600, 300) << 134;
    QTest::newRow("left, 10 px gap") << QRect(-510, 200, 600, 600) << 0;
    QTest::newRow("left, wholly above") << QRect(-500, -200, 600, 350) << 0;
    QTest::newRow("right, bottom edges aligned") << QRect(905, 500, 400, 295) << 139;
    QTest::newRow("right, both edges aligned") << QRect(891, 191, 400, 618) << 143;
    QTest::newRow("right, wholly below") << QRect(900, 820, 400, 300) << 0;
    // A window in the corner touches two sides; above is asked first.
    QTest::newRow("corner: above before left") << QRect(-500, -200, 600, 400) << 128;
    QTest::newRow("corner: below before right") << QRect(900, 801, 400, 300) << 129;
    QTest::newRow("far away") << QRect(2000, 2000, 300, 150) << 0;
}

void TestFormStatus::checkDockedState() {
    QFETCH(QRect, history);
    QFETCH(int, state);
    // The leading :: is needed: inside the class the plain name means this slot, which hides the
    // function under test.
    QCOMPARE(::checkDockedState(history, kMain), state);
}

void TestFormStatus::snapRect_data() {
    QTest::addColumn<int>("state");
    QTest::addColumn<QRect>("history");
    QTest::addColumn<QRect>("snapped");

    // h starts 30 px right of main's left edge and v 30 px below its top, so an alignment bit
    // really has to move them. h's bottom edge is 190, a gap of exactly 10, which keeps the
    // floating row undocked when its result is checked again.
    const QRect h(130, 40, 300, 150);
    const QRect v(-300, 230, 350, 400);
    QTest::newRow("floating stays") << 0 << h << h;
    QTest::newRow("above") << 128 << h << QRect(130, 50, 300, 150);
    QTest::newRow("above, left aligned") << 132 << h << QRect(100, 50, 300, 150);
    // The right edges meet at 900, so x = 900 - 300 = 600, and y = 200 - 150 = 50.
    QTest::newRow("above, right aligned") << 136 << h << QRect(600, 50, 300, 150);
    // With both alignment bits the window is stretched along the shared side: the width grows from
    // 300 to 800 and the height stays.
    QTest::newRow("above, both: main's width") << 140 << h << QRect(100, 50, 800, 150);
    QTest::newRow("below") << 129 << h << QRect(130, 800, 300, 150);
    QTest::newRow("below, both: main's width") << 141 << h << QRect(100, 800, 800, 150);
    QTest::newRow("left") << 130 << v << QRect(-250, 230, 350, 400);
    QTest::newRow("left, top aligned") << 134 << v << QRect(-250, 200, 350, 400);
    QTest::newRow("left, bottom aligned") << 138 << v << QRect(-250, 400, 350, 400);
    QTest::newRow("left, both: main's height") << 142 << v << QRect(-250, 200, 350, 600);
    QTest::newRow("right") << 131 << v << QRect(900, 230, 350, 400);
    QTest::newRow("right, both: main's height") << 143 << v << QRect(900, 200, 350, 600);
}

void TestFormStatus::snapRect() {
    QFETCH(int, state);
    QFETCH(QRect, history);
    QFETCH(QRect, snapped);
    const QRect r = ::snapRect(state, history, kMain);
    QCOMPARE(r, snapped);
    // A snapped window must still be recognised on the side it was snapped to.
    const int sideAndDock = DockState::Docked | DockState::SideMask;
    // Alignment bits are left out of this check; the exact rectangle compared above already
    // settles them.
    QCOMPARE(::checkDockedState(r, kMain) & sideAndDock, state & sideAndDock);
}

void TestFormStatus::placeForOpening_data() {
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QRect>("main");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("state");
    QTest::addColumn<QRect>("placed"); // empty: the history's own rect

    const QRect screen(0, 0, 1920, 1080);
    // Below there are 1080 - 800 = 280 px for a height of 180. The 200 px above would do as well,
    // so this row also fixes that below is preferred. The state has both alignment bits, yet the
    // width stays 617; snapRect is what widens it.
    QTest::newRow("room below") << screen << kMain << 180 << 141 << QRect(100, 800, 617, 180);
    // 280 pixels below and 300 above: a window exactly as tall as the room does not fit.
    QTest::newRow("exactly the room below, room above")
        << screen << QRect(100, 300, 800, 500) << 280 << 140 << QRect(100, 20, 617, 280);
    // Main ends at 1000, which leaves 80 px below and 100 above, both short of 180, so the window
    // floats where it was.
    QTest::newRow("no room either side")
        << screen << QRect(0, 100, 800, 900) << 180 << 0 << QRect();
    // Room counts from the screen's own edges: its bottom is 1080 + 1080 = 2160 and main's is
    // 1880, leaving 280. Taking the height 1080 for the bottom would leave none.
    QTest::newRow("second screen below the first")
        << QRect(0, 1080, 1920, 1080) << QRect(100, 1280, 800, 600) << 180 << 141
        << QRect(100, 1880, 617, 180);
}

void TestFormStatus::placeForOpening() {
    QFETCH(QRect, screen);
    QFETCH(QRect, main);
    QFETCH(int, height);
    QFETCH(int, state);
    QFETCH(QRect, placed);
    const QRect history(1000, 500, 617, height);
    // Filled with odd values so that a call which leaves the result unwritten fails, also in the
    // floating case.
    QRect result(1, 2, 3, 4);
    QCOMPARE(::placeForOpening(history, main, screen, &result), state);
    QCOMPARE(result, placed.isNull() ? history : placed);
}

// A date line goes before the first message of a new day but not before the very first message, so
// four calls give five lines.
void TestFormStatus::historyLinesCarryTimeAndNewDayDate() {
    TfrmStatus w(nullptr);
    QDateTime now(QDate(2026, 12, 16), QTime(9, 5, 41, 7));
    // The clock refers to the local variable, so assigning to it sets the time for the next
    // addLine.
    w.setClock([&] { return now; });
    w.addLine(QStringLiteral("Архив прочитан"));
    now = QDateTime(QDate(2026, 12, 16), QTime(23, 59, 59, 999));
    w.addLine(QStringLiteral("late"));
    // Only 2 ms after the previous message: the change of date brings the date line, not the time
    // that has passed.
    now = QDateTime(QDate(2026, 12, 17), QTime(0, 0, 0, 1));
    w.addLine(QStringLiteral("after midnight"));
    now = QDateTime(QDate(2026, 12, 17), QTime(14, 30, 0, 120));
    w.addLine(QString());
    QCOMPARE(lines(w),
             QStringList({QStringLiteral("09:05:41,007: Архив прочитан"),
                          QStringLiteral("23:59:59,999: late"), QStringLiteral("17.12.2026"),
                          QStringLiteral("00:00:00,001: after midnight"),
                          QStringLiteral("14:30:00,120: ")}));
    QVERIFY(w.memo()->isReadOnly());
}

void TestFormStatus::captionFollowsLanguage() {
    TfrmStatus w(nullptr);
    QCOMPARE(w.windowTitle(), Msg(179, LangRussian));
    LanguageFlag = LangEnglish;
    w.retranslate();
    QCOMPARE(w.windowTitle(), QStringLiteral("History of messages in the status bar"));
}

void TestFormStatus::statusButtonTogglesAndDocksWhereThereIsRoom() {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QWidget main;
    // The 10 px left above are too few, so the window opens below, with 128 + 1 + 4 + 8 = 141.
    main.setGeometry(screen.x() + 10, screen.y() + 10, screen.width() / 2, 100);
    main.show();
    TfrmStatus w(&main, 120);
    QVERIFY(!w.isVisible());

    w.toggleFromStatusButton();
    QVERIFY(w.isVisible());
    QCOMPARE(w.dockState(), 141);

    w.toggleFromStatusButton();
    QVERIFY(!w.isVisible());
    // Hiding through the button also forgets the docking, unlike the close button, which keeps it.
    QCOMPARE(w.dockState(), 0);
}

void TestFormStatus::statusButtonOpensFloatingWithoutRoom() {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QWidget main;
    // Leaves 20 px above and 20 px below; the window must still open, only undocked.
    main.setGeometry(screen.x(), screen.y() + 20, screen.width() / 2, screen.height() - 40);
    main.show();
    TfrmStatus w(&main, 150);
    w.toggleFromStatusButton();
    QVERIFY(w.isVisible());
    QCOMPARE(w.dockState(), 0);
}

void TestFormStatus::closeButtonHidesAndKeepsDocking() {
    TfrmStatus w(nullptr);
    w.show();
    // Set by hand, so no main window is needed: 128 + 2 + 4 + 8 is left with both edges aligned.
    w.setDockState(142);
    QVERIFY(w.close());
    QVERIFY(!w.isVisible());
    QCOMPARE(w.dockState(), 142);
}

void TestFormStatus::draggingMainWindowCarriesDockedHistory() {
    TfrmStatus w(nullptr);
    w.move(300, 400);
    const QPoint before = w.pos();
    w.setDockState(129);
    // The argument is the distance moved, not a position. The history follows at once and keeps
    // its state, while the exact alignment is left to a later snap.
    w.mainWindowMoved(QPoint(25, -40));
    QCOMPARE(w.pos(), before + QPoint(25, -40));
    QCOMPARE(w.dockState(), 129);
    QVERIFY(w.snapPending());
}

void TestFormStatus::userDragDocksAndSnapFlushes() {
    QWidget main;
    main.setGeometry(50, 50, 400, 200);
    main.show();
    TfrmStatus w(&main, 120);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Dropped 6 px below the main window with the left edges 5 px apart.
    const QRect m = main.frameGeometry();
    w.move(m.x() + 5, m.y() + m.height() + 6);
    // The move may reach the window as an event, so the loop runs before the state is read.
    QCoreApplication::processEvents();
    // 6 px and 5 px are both under the limit of 10, which gives 128 + 1 + 4 = 133.
    QCOMPARE(w.dockState(), 128 | DockState::Below | DockState::LeadingAligned);
    QVERIFY(w.snapPending());
    // Called directly instead of waiting for the pending snap; it has to remove both offsets and
    // clear the pending mark.
    w.snap();
    QVERIFY(!w.snapPending());
    QCOMPARE(w.frameGeometry().topLeft(), QPoint(m.x(), m.y() + m.height()));
}

void TestFormStatus::f1OpensHelp() {
    int opened = 0;
    HelpHook::set([&] { ++opened; });
    TfrmStatus w(nullptr);
    QTest::keyClick(&w, Qt::Key_F1);
    QCOMPARE(opened, 1);
}

QTEST_MAIN(TestFormStatus)
#include "test_formstatus.moc"
