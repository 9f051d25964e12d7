/*
 * Exercises the Skins functions on three levels: the table of captions and names, the palettes and
 * style they install, and the rim they put around windows. Skins::apply changes the look of the
 * whole application, so the tests share that state; cleanup() puts it back to look 0 without a rim
 * after each of them. initTestCase() records the palette and style before the first apply(), and
 * the system look tests compare against that record. The rendering tests grab real windows into
 * images and compare single pixels or whole pictures.
 */
#include "app/mainwindow/skins.h"

#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

double contrast(const QColor& a, const QColor& b) {
    return Skins::contrastRatio(a, b);
}

double distance(const QColor& a, const QColor& b) {
    // Alpha is ignored. The result runs from 0 for equal colours to about 441.7 for black against
    // white, the root of 3 * 255 * 255.
    const double r = a.red() - b.red(), g = a.green() - b.green(), bl = a.blue() - b.blue();
    return std::sqrt(r * r + g * g + bl * bl);
}

// Only the roles listed here are compared by paletteDifference(), so a role left out could differ
// without a test noticing.
const QList<QPalette::ColorRole> kAllRoles = {QPalette::WindowText,    QPalette::Button,
                                              QPalette::Light,         QPalette::Midlight,
                                              QPalette::Dark,          QPalette::Mid,
                                              QPalette::Text,          QPalette::BrightText,
                                              QPalette::ButtonText,    QPalette::Base,
                                              QPalette::Window,        QPalette::Shadow,
                                              QPalette::Highlight,     QPalette::HighlightedText,
                                              QPalette::Link,          QPalette::LinkVisited,
                                              QPalette::AlternateBase, QPalette::ToolTipBase,
                                              QPalette::ToolTipText,   QPalette::PlaceholderText};

// Colour by colour, every group; the text names the first difference.
QString paletteDifference(const QPalette& a, const QPalette& b) {
    // An empty result means equal, which is why callers compare it with QString(): a failing
    // QCOMPARE then prints the group, role and both colours. name() leaves out alpha, so two
    // colours that differ in alpha alone are reported with the same text on both sides.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        for (auto role : kAllRoles)
            if (a.color(group, role) != b.color(group, role))
                return QStringLiteral("group %1 role %2: %3 vs %4")
                    .arg(int(group))
                    .arg(int(role))
                    .arg(a.color(group, role).name(), b.color(group, role).name());
    return {};
}

// A small main window like ours: a menu, a grid with a selected cell, a button.
struct SampleWindow {
    QMainWindow window;
    // Owned by the window's widget tree; this pointer is only for reading its geometry.
    QTableWidget* table = nullptr;

    SampleWindow() {
        QMenu* file = window.menuBar()->addMenu(QStringLiteral("&File"));
        file->addAction(QStringLiteral("Open"));
        window.menuBar()->addMenu(QStringLiteral("&Parameters"));
        // Has no parent until setCentralWidget() below hands it to the window, which then deletes
        // it with everything in its layout.
        auto* central = new QWidget;
        auto* layout = new QVBoxLayout(central);
        // Without margins the table reaches the sides of the central widget, so a layout that made
        // room for a rim would show up in the table's geometry.
        layout->setContentsMargins(0, 0, 0, 0);
        table = new QTableWidget(6, 4);
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 4; ++c)
                table->setItem(r, c, new QTableWidgetItem(QString::number(r * 10 + c)));
        // The selected cell, which shows 21 (2 * 10 + 1), brings the highlight colours into the
        // picture.
        table->setCurrentCell(2, 1);
        layout->addWidget(table);
        layout->addWidget(new QPushButton(QStringLiteral("Measure")));
        window.setCentralWidget(central);
        window.resize(360, 260);
        // Shown at once, so an apply() that follows has to deal with a window that is already
        // open.
        window.show();
    }

    QImage picture() {
        // Pending resize, layout and style events must be handled first, or the grab could show
        // the state before the last change. grab() draws the child widgets too, and the rim is one
        // of them.
        QCoreApplication::processEvents();
        return window.grab().toImage();
    }
};

QWidget* rimOf(const QWidget* w) {
    // Null when the window has no rim. Only direct children count, so a widget of that name deeper
    // in the tree is not taken for this window's rim.
    return w->findChild<QWidget*>(QLatin1String(Skins::RimObjectName), Qt::FindDirectChildrenOnly);
}

// The middle pixel of each of the four edges.
QList<QColor> edgeColours(const QImage& image) {
    // The order is left, right, top, bottom; callers that use first() look at the left edge. A
    // picture of 360 x 260 is read at (0, 130), (359, 130), (180, 0) and (180, 259).
    const int w = image.width(), h = image.height();
    return {image.pixelColor(0, h / 2), image.pixelColor(w - 1, h / 2), image.pixelColor(w / 2, 0),
            image.pixelColor(w / 2, h - 1)};
}

} // namespace

class TestSkins : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    // Runs after each test function and each data row, also after a failed check has left the
    // function early, so no skin or rim leaks into the next one.
    void cleanup() { Skins::apply(0, false); }

    void namesAndCaptions_data();
    void namesAndCaptions();
    void numberOfName_data();
    void numberOfName();
    void everySkinNameLeadsBackToItsNumber();

    void systemLookRestoresStartingLook();
    void numbersOutsideTheTableMeanSystemLook();
    void skinsUseFusionAndTheirOwnPalette();

    void palettesDifferPairwise();
    void textIsReadable_data();
    void textIsReadable();
    void disabledTextIsGreyedOut();

    void rimFramesWindowsWithoutMovingContents_data();
    void rimFramesWindowsWithoutMovingContents();
    void rimReachesWindowsOpenedLater();
    void rimLetsMouseThrough();

    void renderedSkinsLookDifferent();

private:
    // Both are written once in initTestCase() and only read afterwards.
    QPalette startPalette;
    QString startStyle;
};

// Runs once before the tests. The style has to be set before the palette is recorded, because a
// change of style can change the application palette as well.
void TestSkins::initTestCase() {
    // Start from a style other than the skins' own so that restoring it is seen to happen.
    QApplication::setStyle(QStringLiteral("Windows"));
    // Before the first apply(): this is what the system look must come back to.
    startPalette = QApplication::palette();
    startStyle = QApplication::style()->name();
    QCOMPARE(Skins::current(), 0);
    QCOMPARE(Skins::rim(), false);
}

void TestSkins::namesAndCaptions_data() {
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("name");

    // The system look has a caption but an empty name, unlike the skins.
    QTest::newRow("0") << 0 << "Windows" << QString();
    QTest::newRow("1") << 1 << "Acryl"
                       << "Acryl (internal)";
    QTest::newRow("2") << 2 << "Aluminium"
                       << "Aluminium (internal)";
    QTest::newRow("3") << 3 << "Blue Shadows"
                       << "Blue Shadows (internal)";
    QTest::newRow("4") << 4 << "Lucky"
                       << "Lucky (internal)";
    QTest::newRow("5") << 5 << "Notes Plastic"
                       << "Notes Plastic (internal)";
    QTest::newRow("6") << 6 << "Opus"
                       << "Opus (internal)";
    QTest::newRow("7") << 7 << "Snow Leopard"
                       << "Snow Leopard (internal)";
    QTest::newRow("8") << 8 << "Topaz"
                       << "Topaz (internal)";
    QTest::newRow("9") << 9 << "Vienna Ext"
                       << "Vienna Ext (internal)";
    QTest::newRow("10") << 10 << "WEB2"
                        << "WEB2 (internal)";
    // 11 and -1 lie just outside the table on either side and must give the same texts as 0.
    QTest::newRow("11 is the system look") << 11 << "Windows" << QString();
    QTest::newRow("-1 is the system look") << -1 << "Windows" << QString();
}

void TestSkins::namesAndCaptions() {
    QFETCH(int, number);
    QFETCH(QString, caption);
    QFETCH(QString, name);
    QCOMPARE(Skins::caption(number), caption);
    QCOMPARE(Skins::skinName(number), name);
}

void TestSkins::numberOfName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("number");

    QTest::newRow("first") << "Acryl (internal)" << 1;
    QTest::newRow("middle") << "Topaz (internal)" << 8;
    QTest::newRow("last") << "WEB2 (internal)" << 10;
    QTest::newRow("two words") << "Vienna Ext (internal)" << 9;
    // The match is exact: another case, a missing suffix or a blank at either end gives 0, the
    // same answer as for an unknown skin.
    QTest::newRow("lower case") << "acryl (internal)" << 0;
    QTest::newRow("upper case") << "TOPAZ (INTERNAL)" << 0;
    QTest::newRow("caption only") << "Topaz" << 0;
    QTest::newRow("trailing blank") << "Topaz (internal) " << 0;
    QTest::newRow("leading blank") << " Topaz (internal)" << 0;
    // A caption, not a name: skinName(0) is empty. The result is 0 all the same.
    QTest::newRow("system look") << "Windows" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("unknown skin") << "Marble (internal)" << 0;
}

void TestSkins::numberOfName() {
    QFETCH(QString, name);
    QFETCH(int, number);
    QCOMPARE(Skins::numberOfName(name), number);
}

// Also catches two skins sharing a name, since one name can lead back to one number only.
void TestSkins::everySkinNameLeadsBackToItsNumber() {
    for (int n = 1; n <= Skins::Count; ++n)
        QCOMPARE(Skins::numberOfName(Skins::skinName(n)), n);
}

void TestSkins::systemLookRestoresStartingLook() {
    Skins::apply(3, true);
    QCOMPARE(Skins::current(), 3);
    QCOMPARE(Skins::rim(), true);
    // Without this check the comparisons below would pass even if apply() had never touched the
    // palette.
    QVERIFY(!paletteDifference(QApplication::palette(), startPalette).isEmpty());

    Skins::apply(0, false);
    QCOMPARE(Skins::current(), 0);
    QCOMPARE(Skins::rim(), false);
    QCOMPARE(QApplication::style()->name(), startStyle);
    // The style reports its name in lower case. This also shows that the style chosen in
    // initTestCase() really took effect.
    QCOMPARE(startStyle, QStringLiteral("windows"));
    QCOMPARE(paletteDifference(QApplication::palette(), startPalette), QString());
    // palette(0) has to give the starting palette too, not just apply(0).
    QCOMPARE(paletteDifference(Skins::palette(0), startPalette), QString());

    // A second round trip through another skin lands in the same place.
    Skins::apply(6, false);
    Skins::apply(0, false);
    QCOMPARE(paletteDifference(QApplication::palette(), startPalette), QString());
}

void TestSkins::numbersOutsideTheTableMeanSystemLook() {
    // A skin is put on first, so that an apply() which merely ignored the number would leave 5
    // behind and fail.
    Skins::apply(5, false);
    Skins::apply(Skins::Count + 1, false);
    QCOMPARE(Skins::current(), 0);
    QCOMPARE(paletteDifference(QApplication::palette(), startPalette), QString());
}

void TestSkins::skinsUseFusionAndTheirOwnPalette() {
    for (int n = 1; n <= Skins::Count; ++n) {
        Skins::apply(n, false);
        QCOMPARE(Skins::current(), n);
        QCOMPARE(QApplication::style()->name(), QStringLiteral("fusion"));
        // The installed palette must be the skin's own in every listed role and group, so nothing
        // from the style's standard palette may remain.
        QCOMPARE(paletteDifference(QApplication::palette(), Skins::palette(n)), QString());
    }
}

void TestSkins::palettesDifferPairwise() {
    // "Clearly different": at least one of the large areas or the selection is far apart.
    const QList<QPalette::ColorRole> roles = {QPalette::Window, QPalette::Base, QPalette::Button,
                                              QPalette::Highlight};
    // Starts at 0, so the system look is compared with the skins as well; b starts above a, so
    // each pair is checked once.
    for (int a = 0; a <= Skins::Count; ++a)
        for (int b = a + 1; b <= Skins::Count; ++b) {
            double farthest = 0;
            for (auto role : roles)
                farthest = std::max(farthest, distance(Skins::palette(a).color(role),
                                                       Skins::palette(b).color(role)));
            // One role far enough apart is sufficient. Greys of 200 and 223 are about 39.8 apart
            // and fail; 200 and 224 are about 41.6 apart and pass.
            QVERIFY2(farthest >= 40, qPrintable(Skins::caption(a) + " vs " + Skins::caption(b)));
        }
}

void TestSkins::textIsReadable_data() {
    QTest::addColumn<int>("number");
    for (int n = 1; n <= Skins::Count; ++n)
        QTest::newRow(qPrintable(Skins::caption(n))) << n;
}

// Takes the colours straight from Skins::palette(), so no skin is applied. The disabled group is
// left to disabledTextIsGreyedOut(), which expects a lower contrast.
void TestSkins::textIsReadable() {
    QFETCH(int, number);
    const QPalette p = Skins::palette(number);
    const QList<std::pair<QPalette::ColorRole, QPalette::ColorRole>> pairs = {
        {QPalette::Text, QPalette::Base},
        {QPalette::Text, QPalette::AlternateBase},
        {QPalette::ButtonText, QPalette::Button},
        {QPalette::WindowText, QPalette::Window},
        {QPalette::HighlightedText, QPalette::Highlight},
        {QPalette::ToolTipText, QPalette::ToolTipBase},
        // Links sit on windows (About) and in texts.
        {QPalette::Link, QPalette::Window},
        {QPalette::Link, QPalette::Base},
        {QPalette::LinkVisited, QPalette::Window},
    };
    for (auto group : {QPalette::Active, QPalette::Inactive})
        for (const auto& [fore, back] : pairs) {
            const double c = contrast(p.color(group, fore), p.color(group, back));
            QVERIFY2(c >= 4.5, qPrintable(QStringLiteral("group %1, roles %2 on %3: %4")
                                              .arg(int(group))
                                              .arg(int(fore))
                                              .arg(int(back))
                                              .arg(c)));
        }
}

void TestSkins::disabledTextIsGreyedOut() {
    for (int n = 1; n <= Skins::Count; ++n) {
        const QPalette p = Skins::palette(n);
        for (auto [fore, back] : {std::pair{QPalette::Text, QPalette::Base},
                                  std::pair{QPalette::ButtonText, QPalette::Button},
                                  std::pair{QPalette::WindowText, QPalette::Window}}) {
            // color(back) without a group reads the palette's current group, so both ratios use
            // the same background and only the text colour varies.
            const double active = contrast(p.color(QPalette::Active, fore), p.color(back));
            const double disabled = contrast(p.color(QPalette::Disabled, fore), p.color(back));
            // Disabled text must be fainter than active text yet still visible: with an active
            // ratio of 12, a disabled one of 3 passes, while 12 or 1.2 fails.
            QVERIFY2(disabled < active && disabled > 1.3, qPrintable(Skins::caption(n)));
        }
    }
}

void TestSkins::rimFramesWindowsWithoutMovingContents_data() {
    QTest::addColumn<int>("number");
    // The rim is switched separately from the skin, so it has to work with the system look too.
    QTest::newRow("system look") << 0;
    QTest::newRow("light skin") << 4;
    QTest::newRow("dark skin") << 6;
}

// The window is open before apply() is called, so the rim has to be added to and removed from
// existing windows. The pictures and geometry taken without it are the baseline for everything
// after.
void TestSkins::rimFramesWindowsWithoutMovingContents() {
    QFETCH(int, number);
    SampleWindow sample;
    Skins::apply(number, false);
    QVERIFY(!rimOf(&sample.window));
    const QImage plain = sample.picture();
    const QRect central = sample.window.centralWidget()->geometry();
    const QRect table = sample.table->geometry();

    Skins::apply(number, true);
    QVERIFY(rimOf(&sample.window));
    const QImage framed = sample.picture();
    const QList<QColor> edges = edgeColours(framed);
    for (const QColor& c : edges)
        QCOMPARE(c, edges.first());
    // A plain window could have four equal edges by itself; the colour must also differ from what
    // was there before.
    QVERIFY(edges.first() != edgeColours(plain).first());
    // Inside the rim nothing changed.
    const QPoint middle(framed.width() / 2, framed.height() / 2);
    QCOMPARE(framed.pixelColor(middle), plain.pixelColor(middle));
    QCOMPARE(sample.window.centralWidget()->geometry(), central);
    QCOMPARE(sample.table->geometry(), table);

    // The rim follows the window's size.
    sample.window.resize(420, 300);
    const QImage larger = sample.picture();
    // Holds only where one widget pixel is one picture pixel, as grab() scales with the device
    // pixel ratio.
    QCOMPARE(larger.size(), QSize(420, 300));
    // The right and bottom samples now lie at x = 419 and y = 299, which a rim still sized for 360
    // x 260 would not reach.
    for (const QColor& c : edgeColours(larger))
        QCOMPARE(c, edges.first());

    Skins::apply(number, false);
    QVERIFY(!rimOf(&sample.window));
    QVERIFY(edgeColours(sample.picture()).first() != edges.first());
}

void TestSkins::rimReachesWindowsOpenedLater() {
    // Applied before the dialog exists, the reverse of the order in
    // rimFramesWindowsWithoutMovingContents().
    Skins::apply(2, true);
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("Series 12")));
    layout->addWidget(new QPushButton(QStringLiteral("OK")));
    dialog.resize(200, 120);
    dialog.show();
    // Checked before events are processed: the rim must be there as soon as show() returns.
    QVERIFY(rimOf(&dialog));
    QCoreApplication::processEvents();
    const QList<QColor> edges = edgeColours(dialog.grab().toImage());
    for (const QColor& c : edges)
        QCOMPARE(c, edges.first());

    Skins::apply(2, false);
    QVERIFY(!rimOf(&dialog));

    // A popup is not a window of ours: no rim.
    Skins::apply(2, true);
    QMenu menu;
    menu.addAction(QStringLiteral("Copy"));
    // popup() returns at once, where exec() would block the test until the menu is closed.
    menu.popup(QPoint(10, 10));
    QVERIFY(!rimOf(&menu));
    menu.close();
}

void TestSkins::rimLetsMouseThrough() {
    SampleWindow sample;
    Skins::apply(1, true);
    QCoreApplication::processEvents();
    QWidget* rim = rimOf(&sample.window);
    // Must come before the hit test, since with a null rim the check that hit is not the rim would
    // prove nothing.
    QVERIFY(rim);
    const QPoint nearEdge(1, sample.window.height() / 2);
    // childAt() passes over widgets that are transparent for mouse events, so it should find the
    // content beneath the rim.
    QWidget* hit = sample.window.childAt(nearEdge);
    QVERIFY(hit != nullptr);
    QVERIFY(hit != rim);
    // Widgets added after the rim still stay below it.
    auto* late = new QLabel(QStringLiteral("late"), &sample.window);
    late->setGeometry(0, 0, 50, 20);
    // A child added to a window already visible stays hidden until shown. It is also stacked on
    // top of its siblings at first, so the rim has to be raised again.
    late->show();
    QCoreApplication::processEvents();
    // children() follows the stacking order from bottom to top, so the last match is the topmost
    // widget. Windows that are merely parented here are skipped, as they are not stacked inside
    // this one.
    QWidget* top = nullptr;
    for (QObject* child : sample.window.children())
        if (child->isWidgetType() && !static_cast<QWidget*>(child)->isWindow())
            top = static_cast<QWidget*>(child);
    QCOMPARE(top, rim);
}

void TestSkins::renderedSkinsLookDifferent() {
    // One window serves for all the pictures, so any difference between them comes from the look
    // and not from the content.
    SampleWindow sample;
    const QList<int> numbers = {0, 1, 3, 6};
    QList<QImage> pictures;
    for (int n : numbers) {
        Skins::apply(n, false);
        pictures << sample.picture();
    }
    // a and b index both lists, which run in parallel; four looks give six pairs.
    for (int a = 0; a < pictures.size(); ++a)
        for (int b = a + 1; b < pictures.size(); ++b)
            QVERIFY2(pictures[a] != pictures[b],
                     qPrintable(Skins::caption(numbers[a]) + " vs " + Skins::caption(numbers[b])));
}

// Creates the QApplication that styles, palettes and widgets need, then runs the class. The moc
// file is included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestSkins)
#include "test_skins.moc"
