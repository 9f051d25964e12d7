/*
 * Tests the language chooser, both as a bare TfrmLanguage object and through choose(), which
 * returns the picked language or -1 and reports a pick through a callback. frmLanguage points at
 * the live dialog and is null again once choose() has ended, which lets a timer reach the dialog
 * from inside its own modal loop. Dialogs stays in non-interactive mode for the whole run, except
 * around the one choose() call that shows the real window.
 */
#include "app/common/dialogs.h"
#include "app/common/helphook.h"
#include "app/mainwindow/formlanguage.h"
#include "i18n/messages.h"

#include <QApplication>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>

namespace {

// Finds a button by its exact caption, so a changed caption gives null and not a wrong button.
// Callers either check the result or pass it to clickRadio, which checks it.
QRadioButton* radio(QWidget* dialog, const QString& text) {
    for (auto* button : dialog->findChildren<QRadioButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

// On the round indicator: the button is as wide as its group, and beyond its text a click
// hits nothing.
void clickRadio(QRadioButton* button) {
    // A failed check leaves only this helper: the test is marked as failed, but the caller goes on
    // with its next line.
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
}

// Runs `act` on the chooser once its modal loop runs; whatever happens, the modal window is
// then closed, so a fault fails the test instead of hanging it.
void whileModal(std::function<void(TfrmLanguage*)> act) {
    // Call this before choose(), which blocks until the dialog ends: the zero timer then fires
    // inside the modal loop. The lambda holds its own copy of act because whileModal has returned
    // by that time.
    QTimer::singleShot(0, [act] {
        if (frmLanguage)
            act(frmLanguage);
        // The active modal window is asked for first, so one other than the chooser is closed too.
        // reject() covers a chooser that exists without being that window.
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
        else if (frmLanguage)
            frmLanguage->reject();
    });
}

} // namespace

class TestLanguage : public QObject {
    Q_OBJECT

private slots:
    // With this mode on and no choice queued, choose() opens no window and returns -1, so a test
    // cannot hang on a dialog.
    void initTestCase() { Dialogs::setNonInteractive(true); }
    void nobodyToAskMeansNoChoice();
    void cleanup() { HelpHook::set({}); }

    void layoutAndCaption();
    void titleBarButtonsPerPlatform_data();
    void titleBarButtonsPerPlatform();
    void choosingCallsBackAndAccepts_data();
    void choosingCallsBackAndAccepts();
    void f1OpensHelpWithoutChoosing();
    void chooseShowsModalAndReturnsChoice_data();
    void chooseShowsModalAndReturnsChoice();
    void queuedChoiceSkipsWindow_data();
    void queuedChoiceSkipsWindow();
};

void TestLanguage::layoutAndCaption() {
    TfrmLanguage dialog(nullptr, {});
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Язык (Language)"));
    // Equal minimum and maximum sizes mean that the user cannot resize the dialog.
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    const Qt::WindowFlags flags = dialog.windowFlags();
    QVERIFY(flags & Qt::CustomizeWindowHint);
    QVERIFY(flags & Qt::WindowTitleHint);
    QVERIFY(!(flags & (Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint |
                       Qt::WindowContextHelpButtonHint)));
    QVERIFY(radio(&dialog, QStringLiteral("Русский")));
    QVERIFY(radio(&dialog, QStringLiteral("English")));
    QCOMPARE(frmLanguage, &dialog);
}

void TestLanguage::titleBarButtonsPerPlatform_data() {
    QTest::addColumn<QString>("platform");
    QTest::addColumn<bool>("closeButton");
    // X11 draws every button unless the close button alone is asked for.
    QTest::newRow("X11") << "xcb" << true;
    QTest::newRow("Windows") << "windows" << false;
    QTest::newRow("Wayland") << "wayland" << false;
    QTest::newRow("offscreen") << "offscreen" << false;
}

void TestLanguage::titleBarButtonsPerPlatform() {
    QFETCH(QString, platform);
    QFETCH(bool, closeButton);
    // The platform name is an argument, so each row can be checked on whatever platform the test
    // runs.
    const Qt::WindowFlags flags = TfrmLanguage::windowFlagsFor(platform);
    // The type bits are masked and compared as a whole because Qt::Dialog contains the Qt::Window
    // bit: a plain AND with Qt::Dialog would be non-zero for an ordinary window too.
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Dialog);
    QVERIFY(flags & Qt::CustomizeWindowHint);
    QVERIFY(flags & Qt::WindowTitleHint);
    QVERIFY(!(flags & (Qt::WindowMinMaxButtonsHint | Qt::WindowContextHelpButtonHint)));
    QCOMPARE(bool(flags & Qt::WindowCloseButtonHint), closeButton);
}

void TestLanguage::choosingCallsBackAndAccepts_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("language");
    QTest::newRow("Russian") << "Русский" << int(LangRussian);
    QTest::newRow("English") << "English" << int(LangEnglish);
}

void TestLanguage::choosingCallsBackAndAccepts() {
    QFETCH(QString, button);
    QFETCH(int, language);

    // A list instead of a flag, so a second call of the callback for one click would fail as well.
    QList<int> calls;
    TfrmLanguage dialog(nullptr, [&](int l) { calls << l; });
    // Shown without a modal loop: mouseClick delivers its events before it returns, so the outcome
    // can be checked on the next lines.
    dialog.show();
    clickRadio(radio(&dialog, button));
    QCOMPARE(calls, QList<int>{language});
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.chosen(), language);
    QVERIFY(!dialog.isVisible());
}

void TestLanguage::f1OpensHelpWithoutChoosing() {
    int helpCalls = 0;
    HelpHook::set([&] { ++helpCalls; });
    QList<int> calls;
    TfrmLanguage dialog(nullptr, [&](int l) { calls << l; });
    dialog.show();
    // The key goes to a radio button and not to the dialog itself, so help has to work from a
    // child that holds the focus.
    QTest::keyClick(radio(&dialog, "English"), Qt::Key_F1);
    QCOMPARE(helpCalls, 1);
    QVERIFY(calls.isEmpty());
    QVERIFY(dialog.isVisible());
}

void TestLanguage::nobodyToAskMeansNoChoice() {
    bool called = false;
    QCOMPARE(TfrmLanguage::choose(nullptr, [&](int) { called = true; }), -1);
    QVERIFY(!called);
}

void TestLanguage::chooseShowsModalAndReturnsChoice_data() {
    QTest::addColumn<QString>("button"); // empty: Escape, no choice
    QTest::addColumn<int>("expected");
    QTest::newRow("English") << "English" << int(LangEnglish);
    QTest::newRow("Russian") << "Русский" << int(LangRussian);
    QTest::newRow("Escape") << QString() << -1;
}

void TestLanguage::chooseShowsModalAndReturnsChoice() {
    QFETCH(QString, button);
    QFETCH(int, expected);

    // Written by the lambda while choose() is blocking. If the dialog never came up it stays
    // false, and the test fails even when the result happens to match.
    bool wasModal = false;
    whileModal([&](TfrmLanguage* dialog) {
        wasModal = dialog->isModal() && dialog->isVisible();
        if (button.isEmpty())
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            clickRadio(radio(dialog, button));
    });
    QList<int> calls;
    Dialogs::setNonInteractive(false); // this test answers the real window itself
    const int result = TfrmLanguage::choose(nullptr, [&](int l) { calls << l; });
    // Put back before the checks: a failing check returns at once and would leave later tests in
    // interactive mode.
    Dialogs::setNonInteractive(true);
    QVERIFY(wasModal);
    QCOMPARE(result, expected);
    // Escape gives -1 and must not reach the callback, while a choice reaches it exactly once.
    QCOMPARE(calls, expected < 0 ? QList<int>{} : QList<int>{expected});
    QCOMPARE(frmLanguage, nullptr);
}

void TestLanguage::queuedChoiceSkipsWindow_data() {
    QTest::addColumn<int>("queued");
    QTest::addColumn<int>("expected");
    QTest::newRow("English") << int(LangEnglish) << int(LangEnglish);
    QTest::newRow("Russian") << int(LangRussian) << int(LangRussian);
    QTest::newRow("closed without a choice") << -1 << -1;
}

void TestLanguage::queuedChoiceSkipsWindow() {
    QFETCH(int, queued);
    QFETCH(int, expected);

    bool shown = false;
    // A guard in case a window opens after all: the timer would fire in its modal loop, note it
    // and close it, so the test fails instead of hanging. It refers to the local flag and so has
    // to run before this function ends.
    QTimer::singleShot(0, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            shown = true;
            modal->close();
        }
    });
    // A queued answer is taken even in non-interactive mode, where choose() would otherwise give
    // -1.
    TfrmLanguage::queueChoice(queued);
    QList<int> calls;
    QCOMPARE(TfrmLanguage::choose(nullptr, [&](int l) { calls << l; }), expected);
    QCOMPARE(calls, expected < 0 ? QList<int>{} : QList<int>{expected});
    QVERIFY(!shown);
    QCOMPARE(frmLanguage, nullptr);
    QCoreApplication::processEvents(); // the guard timer runs here, still finding no window
    QVERIFY(!shown);
}

QTEST_MAIN(TestLanguage)
#include "test_language.moc"
