/*
 * Builds the real about box, finds its widgets by object name and checks its texts, version line,
 * fixed size, links and keys; the last test draws the program's icons. Where a slot has a twin
 * ending in _data, Qt Test runs it once for each row the twin adds, and QFETCH reads that row's
 * columns. The tests share process-wide state: the language in LanguageFlag, the dialog log, the
 * recorder of opened addresses and the help hook. A test sets what it needs before it builds the
 * box, and cleanup() puts the state back.
 */
#include "app/common/desktop.h"
#include "app/common/dialogs.h"
#include "app/common/helphook.h"
#include "app/common/icons.h"
#include "app/mainwindow/formabout.h"
#include "buildconfig.h"
#include "i18n/messages.h"
#include "platform/versioninfo.h"
#include "support/appfixture.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QUrlQuery>
#include <QtTest>

class TestAbout : public QObject {
    Q_OBJECT

private slots:
    // Runs once, before the first test. cleanup() does not take this setting back, so it holds for
    // the whole run.
    void initTestCase() { Dialogs::setNonInteractive(true); }
    // Runs after every test and every data row, failed ones too. A failing QCOMPARE returns from
    // the test at once, so restoring the state at a test's own end would be skipped and the next
    // row would start in the wrong language.
    void cleanup() {
        LanguageFlag = LangRussian;
        Desktop::setRecording(false);
        HelpHook::set({});
        Dialogs::clearLog();
    }

    void textsFollowLanguage_data();
    void textsFollowLanguage();
    void textsFollowTheLanguageSwitch();
    void versionCarriesFileVersionAndDate_data();
    void versionCarriesFileVersionAndDate();
    void contentFitsFixedWindow_data();
    void contentFitsFixedWindow();
    void linksOpenOnClick_data();
    void linksOpenOnClick();
    void okClosesAndF1OpensHelp();
    void escapeClosesAndTabStaysOnOk();
    void everyIconRenders_data();
    void everyIconRenders();
};

void TestAbout::textsFollowLanguage_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("text");

    // One line holds both languages of a control, so the 15 lines become 30 data rows. The texts
    // are UTF-8 and need fromUtf8; the control names are plain ASCII.
    const struct {
        const char* control;
        const char* russian;
        const char* english;
    } rows[] = {
        {"", "О программе...", "About..."},
        {"ProductName", "ВРК-1.2. Динамический плотномер грунта", "VRK-1.2. Drop weight tester"},
        {"LabelFax", "тел./факс.:", "Phone/Fax:"},
        {"LabelMulti", "(многоканальный)", "(multi-line)"},
        {"LabelMulti2", "(многоканальный)", "(multi-line)"},
        {"LabelSite", "Сайт:", "Site:"},
        {"LabelInfo", "Общие вопросы:", "General questions:"},
        {"LabelTech", "Техподдержка:", "Technical Support:"},
        {"LabelService", "Сервис:", "Service:"},
        {"LabelNotice", VRK_MAKER_NOTICE_RU, VRK_MAKER_NOTICE_EN},
        {"LabelWWW", VRK_WEB, VRK_WEB},
        {"LabelEMail", VRK_EMAIL_INFO, VRK_EMAIL_INFO},
        {"LabelEMailTech", VRK_EMAIL_TECH, VRK_EMAIL_TECH},
        {"LabelEMailService", VRK_EMAIL_SERVICE, VRK_EMAIL_SERVICE},
        {"OKButton", "OK", "OK"},
    };
    for (const auto& row : rows) {
        // The empty name gets a readable tag here, as in "ru caption"; the column itself stays
        // empty, which the test relies on.
        const QString name = *row.control ? QString::fromLatin1(row.control) : "caption";
        QTest::addRow("ru %s", qPrintable(name))
            << int(LangRussian) << QString::fromLatin1(row.control)
            << QString::fromUtf8(row.russian);
        QTest::addRow("en %s", qPrintable(name))
            << int(LangEnglish) << QString::fromLatin1(row.control)
            << QString::fromUtf8(row.english);
    }
}

// An empty control name stands for the window caption.
void TestAbout::textsFollowLanguage() {
    QFETCH(int, language);
    QFETCH(QString, control);
    QFETCH(QString, text);

    // Set before the box is built, so that its first texts are already in this language.
    LanguageFlag = language;
    TAboutBox box;
    if (control.isEmpty()) {
        QCOMPARE(box.windowTitle(), text);
        return;
    }
    auto* widget = box.findChild<QWidget*>(control);
    QVERIFY2(widget, qPrintable(control));
    // The table names only labels and one push button, so whatever is not a label is taken as the
    // button. A row for another kind of widget needs a branch of its own.
    if (auto* label = qobject_cast<QLabel*>(widget))
        QCOMPARE(label->text(), text);
    else
        QCOMPARE(qobject_cast<QPushButton*>(widget)->text(), text);
    // Building the box must not have raised a message. cleanup() empties the log, so entries of
    // earlier rows do not count here.
    QVERIFY(Dialogs::shownTexts().isEmpty());
}

namespace {
// Every label's text, by name, and the caption.
QMap<QString, QString> textsOf(const QDialog& box) {
    // The map is ordered by name, so two boxes compare equal whatever order findChildren() gives.
    // Labels sharing an object name would overwrite each other, leaving only the last one's text.
    QMap<QString, QString> texts{{QStringLiteral("caption"), box.windowTitle()}};
    for (const QLabel* label : box.findChildren<QLabel*>())
        texts.insert(label->objectName(), label->text());
    return texts;
}
} // namespace

// The box open over the main window when the language is switched there: it says at once
// what a box opened in the new language says.
void TestAbout::textsFollowTheLanguageSwitch() {
    AppFixture f;
    // Starting in Russian makes the first switch, to English, a real change; the second then tests
    // the way back.
    f.writeSettings({{"Config", "LangId", "Rus"}});
    const auto w = f.start();
    QMap<QString, QString> english, russian;
    QString ok;
    // Queued before the action is triggered, because the trigger returns only when the modal box
    // closes. The timer fires inside the box's own event loop.
    QTimer::singleShot(0, w.get(), [&] {
        auto* box = qobject_cast<TAboutBox*>(QApplication::activeModalWidget());
        // Without a box the maps stay empty, and the check on `english` after the trigger fails.
        if (!box)
            return;
        w->ALangEng->trigger();
        english = textsOf(*box);
        w->ALangRus->trigger();
        russian = textsOf(*box);
        ok = box->findChild<QPushButton*>("OKButton")->text();
        // Ends the modal loop; without it the trigger below would never return.
        box->accept();
    });
    w->AAbout->trigger();
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(!english.isEmpty());

    // A box built afresh in the same language is the reference for all labels at once. The
    // catalogue and literal checks after it pin a few texts, so two boxes wrong in the same way do
    // not pass.
    LanguageFlag = LangEnglish;
    QCOMPARE(english, textsOf(TAboutBox()));
    QCOMPARE(english["caption"], Msg(MsgId::ActionAbout, LangEnglish));
    QCOMPARE(english["ProductName"], Msg(MsgId::ProgramName, LangEnglish));
    QCOMPARE(english["LabelSite"], QString("Site:"));
    LanguageFlag = LangRussian;
    QCOMPARE(russian, textsOf(TAboutBox()));
    QCOMPARE(russian["ProductName"], Msg(MsgId::ProgramName, LangRussian));
    QCOMPARE(ok, QString("OK"));
}

void TestAbout::versionCarriesFileVersionAndDate_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("datePattern");

    const QString version = QString::fromUtf8(VRK_FILE_VERSION);
    // Two blanks in Russian: the catalogue word carries one of its own.
    QTest::newRow("ru") << int(LangRussian) << "Версия  " + version
                        << R"(^ от \d{1,2} (января|февраля|марта|апреля|мая|июня|июля|августа|)"
                           R"(сентября|октября|ноября|декабря) \d{4} г\.$)";
    // Matched against what follows the prefix. The anchors at both ends allow nothing before the
    // comma or after the day.
    QTest::newRow("en") << int(LangEnglish) << "Version " + version
                        << R"(^, \d{4}/(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)/\d{1,2}$)";
}

void TestAbout::versionCarriesFileVersionAndDate() {
    QFETCH(int, language);
    QFETCH(QString, prefix);
    QFETCH(QString, datePattern);

    LanguageFlag = language;
    TAboutBox box;
    const QString text = box.findChild<QLabel*>("Version")->text();
    QVERIFY2(text.startsWith(prefix), qPrintable(text));
    const QString datePart = text.mid(prefix.size());
    QVERIFY2(QRegularExpression(datePattern).match(datePart).hasMatch(), qPrintable(text));
    // The pattern accepts any well-formed date; this ties it to the build date.
    QCOMPARE(datePart, VersionInfo::aboutDatePart(VersionInfo::buildDateText(), language).value());
}

void TestAbout::contentFitsFixedWindow_data() {
    QTest::addColumn<int>("language");
    QTest::newRow("ru") << int(LangRussian);
    QTest::newRow("en") << int(LangEnglish);
}

// Longer texts in one language must not squeeze or clip the contact block.
void TestAbout::contentFitsFixedWindow() {
    QFETCH(int, language);
    LanguageFlag = language;
    TAboutBox box;
    QCOMPARE(box.size(), QSize(324, 274));
    // Equal limits mean the user cannot resize the window, so contents needing more than 324 x 274
    // would have no way to get it.
    QCOMPARE(box.minimumSize(), box.maximumSize());
    const QSize needed = box.layout()->minimumSize();
    QVERIFY2(needed.width() <= 324 && needed.height() <= 274,
             qPrintable(QString("%1 x %2").arg(needed.width()).arg(needed.height())));
}

void TestAbout::linksOpenOnClick_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("mailAddress"); // empty: the web address
    QTest::newRow("web label") << "LabelWWW" << QString();
    QTest::newRow("program picture") << "ProgramIcon" << QString();
    QTest::newRow("general questions") << "LabelEMail" << QString::fromUtf8(VRK_EMAIL_INFO);
    QTest::newRow("technical support") << "LabelEMailTech" << QString::fromUtf8(VRK_EMAIL_TECH);
    QTest::newRow("service") << "LabelEMailService" << QString::fromUtf8(VRK_EMAIL_SERVICE);
}

void TestAbout::linksOpenOnClick() {
    QFETCH(QString, control);
    QFETCH(QString, mailAddress);

    // Cyrillic letters and blanks make the subject depend on proper percent-encoding.
    const QString title = QStringLiteral("ВРК-1.2 - Site");
    Dialogs::setApplicationTitle(title);
    Desktop::setRecording(true);
    TAboutBox box;
    box.show();
    auto* label = box.findChild<QLabel*>(control);
    QVERIFY(label);
    QCOMPARE(label->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(label, Qt::LeftButton);

    const QList<QUrl> urls = Desktop::recorded();
    // Exactly one address per click, so the record has to start empty for each row.
    QCOMPARE(urls.size(), 1);
    const QUrl url = urls.first();
    if (mailAddress.isEmpty()) {
        // fromUserInput() supplies a scheme if the configured address has none.
        QCOMPARE(url, QUrl::fromUserInput(QString::fromUtf8(VRK_WEB)));
        return;
    }
    QCOMPARE(url.scheme(), QStringLiteral("mailto"));
    QCOMPARE(url.path(), mailAddress);
    // The encoded form is compared first: " - " has to appear as "%20-%20", not with plus signs.
    // Decoding then has to give the title back.
    QCOMPARE(url.query(QUrl::FullyEncoded),
             "Subject=" + QString::fromLatin1(QUrl::toPercentEncoding(title)));
    QCOMPARE(QUrlQuery(url).queryItemValue("Subject", QUrl::FullyDecoded), title);
}

void TestAbout::okClosesAndF1OpensHelp() {
    int helpCalls = 0;
    // The hook refers to a local counter; cleanup() removes it before another test can call it.
    HelpHook::set([&] { ++helpCalls; });
    TAboutBox box;
    box.show();
    auto* ok = box.findChild<QPushButton*>("OKButton");
    QVERIFY(ok->isDefault());

    // Sent to the button, which stands for the focused control, so the key has to work from there.
    // It comes before the click, which closes the box.
    QTest::keyClick(ok, Qt::Key_F1);
    QCOMPARE(helpCalls, 1);
    QVERIFY(box.isVisible());

    QTest::mouseClick(ok, Qt::LeftButton);
    QVERIFY(!box.isVisible());
    QCOMPARE(box.result(), int(QDialog::Accepted));
}

// The only control is OK: Tab keeps the keyboard there, and Escape closes the box from it.
void TestAbout::escapeClosesAndTabStaysOnOk() {
    TAboutBox box;
    box.show();
    box.activateWindow();
    // focusWidget() is null until a window of the program is active, and the lines below use it
    // unchecked.
    QVERIFY(QTest::qWaitForWindowActive(&box));
    QTRY_COMPARE(QApplication::activeWindow(), &box);
    QCOMPARE(QApplication::focusWidget()->objectName(), QString("OKButton"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QString("OKButton"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!box.isVisible());
    // Tells Escape apart from OK, which leaves Accepted.
    QCOMPARE(box.result(), int(QDialog::Rejected));
}

void TestAbout::everyIconRenders_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    // Each name is both the row's tag and the argument of appIcon(); an icon is covered only once
    // it is listed here.
    for (const char* name :
         {"open",     "save",   "close",      "printer", "exit", "undo", "redo",
          "copy",     "eraser", "usb-device", "monitor", "edit", "chip", "flag-rus",
          "flag-eng", "skin",   "ok",         "cross",   "help", "info", "program"})
        QTest::newRow(name) << QString::fromLatin1(name) << QSize(24, 24);
    // Shown in the status bar at half height: its picture must fill that shape.
    QTest::newRow("usb-link") << "usb-link" << QSize(24, 12);
}

void TestAbout::everyIconRenders() {
    QFETCH(QString, name);
    QFETCH(QSize, size);
    const QImage image = appIcon(name.toLatin1().constData()).pixmap(size).toImage();
    // A square picture scaled to 24 x 12 with its proportions kept would come out 12 x 12 and fail
    // here.
    QCOMPARE(image.size(), size);
    // Counts pixels with any alpha above zero, so faint edges count too. More than an eighth of
    // the area is required: at least 73 of 576 pixels at 24 x 24, and 37 of 288 at 24 x 12.
    int opaque = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            opaque += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    // A missing or broken file gives an empty picture.
    QVERIFY2(opaque > size.width() * size.height() / 8, qPrintable(QString::number(opaque)));
}

// Supplies main() with the QApplication that widgets need. The moc output is included after it
// because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(TestAbout)
#include "test_about.moc"
