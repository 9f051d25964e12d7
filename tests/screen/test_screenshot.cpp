// The screen window through the main window, with the instrument simulator on the other end
// of the real loader, protocol and worker thread.

#include "support/appfixture.h"

#include "app/common/helphook.h"
#include "app/mainwindow/formstatus.h"
#include "app/screen/formscreenshot.h"
#include "support/simscreen.h"
#include "usb/events.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

namespace {
// The pixel value of picture lines that no read has filled; expected pictures use it for the lines
// the instrument did not deliver.
constexpr uint16_t Grey = 0x7BEF;
}

// Each test calls startMain, then in most cases openAndRead, then works the controls and looks at
// the picture, the files, the clipboard or the settings. Environment, clipboard and dialog log
// belong to the whole process, so init and cleanup reset them between tests.
class TestScreenshot : public QObject {
    Q_OBJECT

    std::unique_ptr<AppFixture> f;
    // Declared after the fixture so that it is destroyed before it; cleanup() keeps the same order
    // by hand.
    std::unique_ptr<TForm1> w;

    // A main window in `language` ("Eng" or "Rus") with these "Screenshot" settings, its
    // instrument the simulator with `fault`.
    void startMain(std::initializer_list<SettingLine> settings = {}, const QByteArray& fault = {},
                   const char* language = "Eng", int latencyUs = 0) {
        f = std::make_unique<AppFixture>();
        // The settings and the simulator's variables must be in place before f->start() below,
        // which brings up the program that uses them.
        f->writeSettings({{"Config", "LangId", language}});
        f->writeSettings(settings);
        QDir(f->dir.path()).mkpath("sim");
        qputenv("VRK12_SIM_DATA", f->path("sim").toLocal8Bit());
        qputenv("VRK12_SIM_FAULT", fault);
        qputenv("VRK12_SIM_LATENCY_US", QByteArray::number(latencyUs));
        w = f->start();
        // The connection comes some time after the start, so the test waits up to ten seconds for
        // it. On failure the macro returns from startMain alone, and the calling test goes on.
        QTRY_VERIFY_WITH_TIMEOUT(DeviceConnected.load(), 10000);
        // The screen command's action comes with this window; the main window enables it.
        w->AScreenshot->setEnabled(true);
    }
    // Opens the window and waits for its first read to end.
    TfrmScreenshot* openAndRead() {
        w->AScreenshot->trigger();
        TfrmScreenshot* s = TfrmScreenshot::instance();
        if (!s)
            return nullptr;
        // The first read is started by Timer1 after the window opens. Until the timer fires,
        // reading() is false although the read is still to come, so both conditions are needed to
        // know that it has ended. A timeout gives a null pointer, which is why callers check the
        // result first.
        const bool read =
            QTest::qWaitFor([&] { return !s->Timer1.isActive() && !s->reading(); }, 5000);
        return read ? s : nullptr;
    }
    QString documents(const QString& name) const { return f->path("documents/" + name); }
    static QImage grabbed(QWidget* view) { return view->grab().toImage(); }
    static QImage fileImage(const QString& path) { return QImageReader(path).read(); }
    static QPoint same() { return {-1, -1}; }

private slots:
    // The clipboard outlives a test, and a picture left in it would pass for a fresh copy.
    void init() { QGuiApplication::clipboard()->clear(); }
    void cleanup() {
        // The main window goes first, while the fixture that started it still exists, and must
        // take the screen window with it. A surviving window would be found by the next test
        // through the static instance().
        w.reset();
        f.reset();
        QVERIFY(!TfrmScreenshot::instance());
        qunsetenv("VRK12_SIM_FAULT");
        qunsetenv("VRK12_SIM_LATENCY_US");
        Dialogs::clearLog();
    }

    void firstReadShowsSavesAndCopiesTheInstrumentsScreen() {
        startMain();
        TfrmScreenshot* s = openAndRead();
        QVERIFY(s);
        QVERIFY(s->isVisible());
        const QImage expected = expectedSimFramed(false);
        QCOMPARE(firstDifference(grabbed(s->Image240x320), expected), same());
        QVERIFY(!s->Image2x240x320->isVisible());
        // The width is the framed picture plus margins, 244 + 2 * 16 = 276. The height is not a
        // fixed number: it ends 16 below the Close button, wherever the layout puts that.
        QCOMPARE(s->size(), QSize(276, s->BtnClose->y() + s->BtnClose->height() + 16));

        const QString file = documents("Screenshot.png");
        QCOMPARE(QImageReader(file).format(), QByteArray("png"));
        QCOMPARE(firstDifference(fileImage(file), expected), same());
        // The worker's own closing text may come just before or just after this one.
        QVERIFY(w->frmStatusWindow->memo()->toPlainText().contains(
            "The image of the device screen is saved in the file \"" + file + '"'));
        // The label text may be shortened to fit, while the tooltip carries the full path, so file
        // names are compared through the tooltip.
        QCOMPARE(s->lblFileName->toolTip(), file);
        QCOMPARE(firstDifference(QGuiApplication::clipboard()->image(), expected), same());
        QVERIFY(!s->ProgressBar1->isVisible());
        QVERIFY(s->BtnGetPicture->isEnabled() && s->BtnClose->isEnabled());
        QVERIFY(!UsbEvents().USBThreadBusyEvent->isSet());
        QVERIFY(w->AOpen->isEnabled()); // the project lock was given back
    }

    // Entries 0 to 8 are the captions in the order in which the test collects them, and entry 9 is
    // the status text of the main window. Entry 6 serves both automatic options, copy and save, so
    // a new caption must not shift these positions.
    void captionsInBothLanguages_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("captions");
        QTest::newRow("ru") << "Rus"
                            << QStringList{"Экран прибора",
                                           "Двойной размер",
                                           "Счетчик в имени файла",
                                           "Считать образ экрана",
                                           "Удалить файл(ы) образов",
                                           "Копирование в буфер",
                                           "Авто",
                                           "Запись в файл...",
                                           "Закрыть",
                                           "Открыто окно скриншотов экрана прибора"};
        QTest::newRow("en") << "Eng"
                            << QStringList{"Screenshot",
                                           "Double size",
                                           "Counter in file name",
                                           "Read screen image",
                                           "Delete screenshot(s)",
                                           "Copy to Clipboard",
                                           "Auto",
                                           "Write to file...",
                                           "Close",
                                           "The window of screenshots of the device screen is "
                                           "open"};
    }
    void captionsInBothLanguages() {
        QFETCH(QString, language);
        QFETCH(QStringList, captions);
        startMain({{"Screenshot", "Autosave", "N"}}, {}, qPrintable(language));
        w->AScreenshot->trigger();
        TfrmScreenshot* s = TfrmScreenshot::instance();
        QVERIFY(s);
        QCOMPARE(w->statusText(), captions[9]);
        QCOMPARE((QStringList{s->windowTitle(), s->cbDouble->text(), s->cbAutoInc->text(),
                              s->BtnGetPicture->text(), s->BtnDelete->text(), s->BtnCopy->text(),
                              s->cbAutoCopy->text(), s->BtnSave->text(), s->BtnClose->text()}),
                 captions.mid(0, 9));
        QCOMPARE(s->cbAutoSave->text(), captions[6]);
        QCOMPARE(s->cbFileType->count(), 3);
        QCOMPARE(s->cbFileType->itemText(2), QString("*.jpg"));
    }

    // A switch of language in the main window while the window is open: the captions follow
    // at once and still fit, the picture, its file name and the options stay, nothing is read,
    // saved or copied again.
    void captionsFollowTheLanguageSwitch() {
        startMain({}, {}, "Rus");
        TfrmScreenshot* s = openAndRead();
        QVERIFY(s);
        const QString file = documents("Screenshot.png");
        QCOMPARE(s->lblFileName->toolTip(), file);
        const QString shownName = s->lblFileName->text();
        const QImage picture = grabbed(s->Image240x320);
        QCOMPARE(firstDifference(picture, expectedSimFramed(false)), same());
        // The traces of the first read are removed here, so that a save or a copy caused by the
        // language switch would show as a new file or a filled clipboard.
        QGuiApplication::clipboard()->clear();
        QVERIFY(QFile::remove(file));
        const QSize size = s->size();

        w->ALangEng->trigger();
        // The captions change in place: the window must be the same object, not a new one that
        // would have lost its picture.
        QCOMPARE(TfrmScreenshot::instance(), s);
        QCOMPARE((QStringList{s->windowTitle(), s->cbDouble->text(), s->BtnGetPicture->text(),
                              s->BtnSave->text(), s->cbAutoSave->text()}),
                 (QStringList{Msg(MsgId::ScreenWindowTitle, LangEnglish),
                              Msg(MsgId::ScreenDoubleSize, LangEnglish),
                              Msg(MsgId::ScreenButtonRead, LangEnglish),
                              Msg(MsgId::ScreenButtonSave, LangEnglish),
                              Msg(MsgId::ScreenAuto, LangEnglish)}));
        // The filter of the save dialog contains translated text too, so it has to follow the
        // switch along with the visible captions.
        QCOMPARE(s->dialogFilter(), QString("png-files (*.png)|*.png"));
        // The controls make room for the new captions: the buttons centred, each whole.
        QCOMPARE(s->size(), size);
        // The button's middle must meet the window's middle. Captions differ in length between the
        // languages, so a button that changed its width but kept its old x would fail.
        QCOMPARE(s->BtnGetPicture->x() + s->BtnGetPicture->width() / 2, s->width() / 2);
        for (QWidget* c : std::initializer_list<QWidget*>{s->cbAutoCopy, s->cbAutoSave})
            QVERIFY(c->geometry().right() < s->width());
        QCOMPARE(s->lblFileName->toolTip(), file);
        QCOMPARE(s->lblFileName->text(), shownName);
        QCOMPARE(firstDifference(grabbed(s->Image240x320), picture), same());
        QVERIFY(!s->reading() && !s->Timer1.isActive());
        QVERIFY(!QFile::exists(file));
        QVERIFY(QGuiApplication::clipboard()->image().isNull());

        w->ALangRus->trigger();
        QCOMPARE(s->BtnClose->text(), Msg(MsgId::ScreenButtonClose, LangRussian));
        QCOMPARE(s->windowTitle(), Msg(MsgId::ScreenWindowTitle, LangRussian));
        QCOMPARE(s->dialogFilter(), QString("png-файлы (*.png)|*.png"));
    }

    void counterTakesTheNextFreeNumber() {
        startMain({{"Screenshot", "AutoInc", "1"}});
        // Empty files are enough to occupy a number, since the search goes by names and not by
        // contents.
        for (const char* name : {"Screenshot000000.png", "Screenshot000001.png"}) {
            QFile file(documents(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        TfrmScreenshot* s = openAndRead();
        QVERIFY(s);
        const QString file = documents("Screenshot000002.png");
        QCOMPARE(firstDifference(fileImage(file), expectedSimFramed(false)), same());
        QCOMPARE(s->lblFileName->toolTip(), file);
        // The label shows as much of the name as fits, cut after its tenth character.
        const QString shown = s->lblFileName->text();
        // Either the whole path fits, or the first nine characters stay, " ..." takes positions 9
        // to 12, and the end of the path follows.
        QVERIFY(shown == file || shown.mid(9, 4) == " ...");
        QVERIFY(shown.endsWith("Screenshot000002.png"));
        QVERIFY(s->lblFileName->width() <= s->width() - 6);
        QVERIFY(!QFile::exists(documents("Screenshot000003.png")));
    }

    // Each size and type is saved once per read: double size saves, going back does not save
    // the single size again, a new type saves in the size shown.
    void eachSizeAndTypeIsSavedOncePerRead() {
        startMain({{"Screenshot", "AutoInc", "1"}});
        TfrmScreenshot* s = openAndRead();
        QVERIFY(s);
        QCOMPARE(fileImage(documents("Screenshot000000.png")).size(), QSize(244, 324));

        // Changing the size saves at once, from the picture already read. The single size took
        // number 0, so the double one takes number 1. The window width follows the picture: 488 +
        // 32 = 520.
        s->cbDouble->setChecked(true);
        QCOMPARE(s->width(), 520);
        QVERIFY(s->Image2x240x320->isVisible() && !s->Image240x320->isVisible());
        QCOMPARE(firstDifference(grabbed(s->Image2x240x320), expectedSimFramed(true)), same());
        QCOMPARE(
            firstDifference(fileImage(documents("Screenshot000001.png")), expectedSimFramed(true)),
            same());
        QCOMPARE(f->settings().readString("Screenshot", "Double"), QString("Yes"));

        s->cbDouble->setChecked(false);
        QCOMPARE(s->width(), 276);
        // The single size of this read was saved at the start, so going back to it produces no
        // number 2.
        QVERIFY(!QFile::exists(documents("Screenshot000002.png")));
        QVERIFY(s->y() >= 0);

        // Index 0 is BMP. Numbers are counted per extension, so this file starts at 000000
        // although two PNG files exist, and it is written in single size because that is the one
        // shown now.
        s->cbFileType->setCurrentIndex(0);
        QCOMPARE(QImageReader(documents("Screenshot000000.bmp")).format(), QByteArray("bmp"));
        QCOMPARE(
            firstDifference(fileImage(documents("Screenshot000000.bmp")), expectedSimFramed(false)),
            same());
        QCOMPARE(s->defaultExtension(), QString(".bmp"));
        QCOMPARE(f->settings().readString("Screenshot", "FileType"), QString(".bmp"));
        QVERIFY(!QFile::exists(documents("Screenshot000001.bmp")));
        // A new read makes every size and type due again.
        s->BtnGetPicture->click();
        // The click returns after the read has ended, so the file can be checked at once. BMP
        // number 0 is taken, hence number 1.
        QVERIFY(QFile::exists(documents("Screenshot000001.bmp")));
    }

    void manualSaveFollowsTheExtensionRules_data() {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        QTest::newRow("capitals") << "a.PNG"
                                  << "a.PNG.png";
        QTest::newRow("other type") << "a.jpg"
                                    << "a.png";
        QTest::newRow("none") << "a"
                              << "a.png";
        QTest::newRow("own") << "b.png"
                             << "b.png";
    }
    void manualSaveFollowsTheExtensionRules() {
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        startMain({{"Screenshot", "Autosave", "N"}});
        TfrmScreenshot* s = openAndRead();
        QVERIFY(s);
        // With autosave off the read leaves no file of its own, so what is found later comes from
        // the button.
        QVERIFY(!QFile::exists(documents("Screenshot.png")));
        const QString status = w->statusText();
        QDir(f->dir.path()).mkpath("out");
        Dialogs::clearLog();
        Dialogs::queueFileName(f->path("out/" + chosen));
        s->BtnSave->click();
        QCOMPARE(QImageReader(f->path("out/" + written)).format(), QByteArray("png"));
        QCOMPARE(firstDifference(fileImage(f->path("out/" + written)), expectedSimFramed(false)),
                 same());
        // Exactly one file may exist: the name as chosen must not appear beside the one with the
        // changed extension.
        QCOMPARE(QDir(f->path("out")).entryList(QDir::Files), QStringList{written});
        QCOMPARE(w->statusText(), status);
        const auto calls = Dialogs::fileDialogCalls();
        QCOMPARE(calls.size(), 1);
        // documents("") is the folder with its closing slash. The dialog starts there while no
        // project is open and LastReadPath has not been stored.
        QCOMPARE(calls[0].folder, documents(""));
        QCOMPARE(calls[0].proposedName, QString("Screenshot.png"));
        QCOMPARE(calls[0].filter, QString("png-files (*.png)|*.png"));
        QCOMPARE(f->settings().readString("Screenshot", "LastReadPath"), f->path("out/"));
        // The next dialog opens where the last save went.
        Dialogs::queueFileName(QString());
        // The empty name ends this dialog without a file. The call is logged all the same, and its
        // folder is what matters here.
        s->BtnSave->click();
        QCOMPARE(Dialogs::fileDialogCalls().last().folder, f->path("out/"));
    }

    void settingsAtCreation_data() {
        QTest::addColumn<QString>("doubleValue");
        QTest::addColumn<bool>("doubleSize");
        QTest::addColumn<QString>("autocopy");
        QTest::addColumn<bool>("autoCopyOn");
        QTest::addColumn<QString>("fileType");
        QTest::addColumn<int>("typeIndex");
        // Options are matched by exact spelling: "Yes" turns one on, while "yes", "y" and "N"
        // leave it off. The file type goes by its first four characters, so ".bmpfile" is BMP, and
        // "png" without its dot falls back to PNG, index 1.
        QTest::newRow("yes in lower case is no") << "yes" << false << "N" << false << ".jpg" << 2;
        QTest::newRow("Yes") << "Yes" << true << "Yes" << true << ".bmpfile" << 0;
        QTest::newRow("unknown type") << "N" << false << "y" << false << "png" << 1;
    }
    void settingsAtCreation() {
        QFETCH(QString, doubleValue);
        QFETCH(bool, doubleSize);
        QFETCH(QString, autocopy);
        QFETCH(bool, autoCopyOn);
        QFETCH(QString, fileType);
        QFETCH(int, typeIndex);
        // No instrument: nothing but the settings decides.
        startMain({{"Screenshot", "Double", doubleValue},
                   {"Screenshot", "Autocopy", autocopy},
                   {"Screenshot", "FileType", fileType}},
                  "open");
        w->AScreenshot->trigger();
        TfrmScreenshot* s = TfrmScreenshot::instance();
        QVERIFY(s);
        QCOMPARE(s->cbDouble->isChecked(), doubleSize);
        QCOMPARE(s->width(), doubleSize ? 520 : 276);
        QCOMPARE(s->cbAutoCopy->isChecked(), autoCopyOn);
        QCOMPARE(s->cbFileType->currentIndex(), typeIndex);
        // No Autosave or AutoInc key was written, so these two show the defaults: saving on,
        // counter off.
        QVERIFY(s->cbAutoSave->isChecked());
        QVERIFY(!s->cbAutoInc->isChecked());
        // Creating writes nothing back.
        QCOMPARE(f->settings().readString("Screenshot", "FileType"), fileType);
        // The grey of a fresh window.
        QCOMPARE(firstDifference(grabbed(doubleSize ? s->Image2x240x320 : s->Image240x320),
                                 expectedFramed(doubleSize, [](int, int) { return Grey; })),
                 same());
        // Switching automatic copy writes the key in its own spelling, one key with the other.
        s->cbAutoCopy->setChecked(!autoCopyOn);
        // The option is stored as "Yes" or "No" whatever spelling was read: a starting "y" or "N"
        // counts as off, so switching it on writes "Yes".
        QCOMPARE(f->settings().readString("Screenshot", "Autocopy"),
                 QString(autoCopyOn ? "No" : "Yes"));
    }

    void positionIsKeptOnTheScreen_data() {
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("top");
        QTest::addColumn<QString>("expectLeft"); // "max": screen width - window width
        QTest::addColumn<QString>("expectTop");  // "max25": screen height - window height - 25
        QTest::newRow("beyond the right edge") << 100000 << 10 << "max"
                                               << "10";
        QTest::newRow("left of the screen") << -40 << -5 << "0"
                                            << "0";
        QTest::newRow("below the screen") << 20 << 100000 << "20"
                                          << "max25";
    }
    void positionIsKeptOnTheScreen() {
        QFETCH(int, left);
        QFETCH(int, top);
        QFETCH(QString, expectLeft);
        QFETCH(QString, expectTop);
        startMain({{"Screenshot", "Left", QString::number(left)},
                   {"Screenshot", "Top", QString::number(top)}},
                  "open");
        w->AScreenshot->trigger();
        TfrmScreenshot* s = TfrmScreenshot::instance();
        QVERIFY(s);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // A stored place outside the screen is pulled back until the window fits: left 100000
        // becomes screen width minus window width, and left -40 becomes 0. At the bottom another
        // 25 pixels stay free.
        const int x = expectLeft == "max" ? screen.width() - s->width() : expectLeft.toInt();
        const int y = expectTop == "max25" ? screen.height() - s->height() - 25 : expectTop.toInt();
        QCOMPARE(s->pos(), QPoint(x, y));
        s->close();
        // Closing stores the corrected place, not the one that was read. The default of -1 makes a
        // missing key visible.
        QCOMPARE(f->settings().readInteger("Screenshot", "Left", -1), x);
        QCOMPARE(f->settings().readInteger("Screenshot", "Top", -1), y);
    }

    void aRefusalAtLine100ShowsTheLinesReadAndStillSaves() {
        startMain({}, "refuse:101:2");
        TfrmScreenshot* s = openAndRead();
        QVERIFY(s);
        const QImage expected = expectedFramed(
            false, [](int x, int y) { return y < 100 ? sim::screenPixel(x, y) : Grey; });
        QCOMPARE(firstDifference(grabbed(s->Image240x320), expected), same());
        QCOMPARE(firstDifference(fileImage(documents("Screenshot.png")), expected), same());
        QCOMPARE(firstDifference(QGuiApplication::clipboard()->image(), expected), same());
        QVERIFY(!s->ProgressBar1->isVisible());
        QVERIFY(s->BtnGetPicture->isEnabled());
    }

    // The instrument does not open: the read waits out its five seconds and leaves the
    // picture (and its saved files) as they were.
    void aReadWithoutAnswerLeavesThePicture() {
        startMain({}, "open:2");
        TfrmScreenshot* s = openAndRead();
        QVERIFY(s);
        // The first read still succeeds under this fault and leaves a file. Removing it and
        // clearing the clipboard means that whatever the second read put out would be noticed.
        QVERIFY(QFile::remove(documents("Screenshot.png")));
        QGuiApplication::clipboard()->clear();
        // click() comes back after the wait has run out, so the checks below need no waiting of
        // their own.
        s->BtnGetPicture->click();
        QCOMPARE(firstDifference(grabbed(s->Image240x320), expectedSimFramed(false)), same());
        QVERIFY(!QFile::exists(documents("Screenshot.png")));
        QVERIFY(QGuiApplication::clipboard()->image().isNull());
        QVERIFY(s->BtnGetPicture->isEnabled() && s->BtnClose->isEnabled());
        QVERIFY(!UsbEvents().USBThreadBusyEvent->isSet());
    }

    // Without the counter the plain name is taken only while it is free: a picture already
    // there keeps its bytes and the new one goes under the next free counter name.
    void counterOffNeverWritesOverAPicture_data() {
        QTest::addColumn<bool>("doubleSize");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("written");
        QTest::newRow("single size")
            << false << QStringList{"Screenshot.png"} << "Screenshot000000.png";
        // The plain name and number 0 are both taken in this row, so the search has to go on to
        // number 1.
        QTest::newRow("double size")
            << true << QStringList{"Screenshot.png", "Screenshot000000.png"}
            << "Screenshot000001.png";
    }
    void counterOffNeverWritesOverAPicture() {
        QFETCH(bool, doubleSize);
        QFETCH(QStringList, existing);
        QFETCH(QString, written);
        startMain({{"Screenshot", "Double", doubleSize ? "Yes" : "No"}});
        QMap<QString, QByteArray> before;
        for (const QString& name : existing) {
            QFile file(documents(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Each file gets a text with its own name in it, so that both an overwrite and a
            // mix-up of files would show.
            before[name] = "an earlier picture: " + name.toUtf8();
            file.write(before[name]);
        }
        TfrmScreenshot* s = openAndRead();
        QVERIFY(s);
        for (const QString& name : existing) {
            QFile file(documents(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), before[name]);
        }
        const QString file = documents(written);
        QCOMPARE(firstDifference(fileImage(file), expectedSimFramed(doubleSize)), same());
        QCOMPARE(s->lblFileName->toolTip(), file);
        QVERIFY(w->frmStatusWindow->memo()->toPlainText().contains(
            "The image of the device screen is saved in the file \"" + file + '"'));
        // Counting the files catches a second save under some other name, which the checks by name
        // would miss.
        QCOMPARE(QDir(documents("")).entryList({"Screenshot*"}, QDir::Files).size(),
                 existing.size() + 1);
    }

    // One read, counter off: the single-size picture takes the plain name, the double-size one
    // of the same read and every later read a counter name of their own.
    void counterOffKeepsEveryPictureOfASession() {
        startMain();
        TfrmScreenshot* s = openAndRead();
        QVERIFY(s);
        QCOMPARE(firstDifference(fileImage(documents("Screenshot.png")), expectedSimFramed(false)),
                 same());
        s->cbDouble->setChecked(true);
        QCOMPARE(
            firstDifference(fileImage(documents("Screenshot000000.png")), expectedSimFramed(true)),
            same());
        QCOMPARE(firstDifference(fileImage(documents("Screenshot.png")), expectedSimFramed(false)),
                 same());
        // The window still shows double size, so the new read saves that size. The plain name and
        // number 0 are taken, which leaves number 1.
        s->BtnGetPicture->click();
        QCOMPARE(
            firstDifference(fileImage(documents("Screenshot000001.png")), expectedSimFramed(true)),
            same());
        QCOMPARE(s->lblFileName->toolTip(), documents("Screenshot000001.png"));
        QCOMPARE(firstDifference(fileImage(documents("Screenshot.png")), expectedSimFramed(false)),
                 same());
        QCOMPARE(QDir(documents("")).entryList({"Screenshot*"}, QDir::Files).size(), 3);
    }

    // The question names what would go; anything but Yes (No, Cancel, or Escape, which the box
    // answers with No) deletes nothing.
    void deleteQuestionNamesTheFiles_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("files");
        QTest::addColumn<QString>("question");
        QTest::newRow("two, English")
            << "Eng" << 2 << "Delete screenshot(s)?\n\nScreenshot000000.png\nScreenshot000001.png";
        // Six names are still listed in full. From seven on, five are listed and the rest counted:
        // 7 - 5 = 2 and 40 - 5 = 35 in the rows below.
        QTest::newRow("six, all named")
            << "Eng" << 6
            << "Delete screenshot(s)?\n\nScreenshot000000.png\nScreenshot000001.png\n"
               "Screenshot000002.png\nScreenshot000003.png\nScreenshot000004.png\n"
               "Screenshot000005.png";
        QTest::newRow("many, English")
            << "Eng" << 40
            << "Delete screenshot(s)?\n\nScreenshot000000.png\nScreenshot000001.png\n"
               "Screenshot000002.png\nScreenshot000003.png\nScreenshot000004.png\n… and 35 more";
        QTest::newRow("many, Russian")
            << "Rus" << 7
            << "Удалить файл(ы) образа экрана?\n\nScreenshot000000.png\nScreenshot000001.png\n"
               "Screenshot000002.png\nScreenshot000003.png\nScreenshot000004.png\n… и ещё 2";
    }
    void deleteQuestionNamesTheFiles() {
        QFETCH(QString, language);
        QFETCH(int, files);
        QFETCH(QString, question);
        startMain({{"Screenshot", "Autosave", "N"}}, {}, qPrintable(language));
        TfrmScreenshot* s = openAndRead();
        QVERIFY(s);
        // The files are created from the highest number down, so the rising order in the question
        // must come from sorting the names, not from the order of creation.
        for (int i = files - 1; i >= 0; --i) {
            // The number is padded with zeros to six digits, so 5 gives Screenshot000005.png.
            // Equal length makes the order by name the same as the order by number.
            QFile file(documents(QString("Screenshot%1.png").arg(i, 6, 10, QChar('0'))));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const QStringList before = QDir(documents("")).entryList({"Screenshot*"}, QDir::Files);
        QCOMPARE(before.size(), files);
        // Nothing may be deleted after either answer. The second round and the final Yes need the
        // same files, so a loss in the first round would also spoil them.
        for (Dialogs::Answer answer : {Dialogs::Answer::Cancel, Dialogs::Answer::No}) {
            Dialogs::queueAnswer(answer);
            s->BtnDelete->click();
            QCOMPARE(Dialogs::shownTexts().last(), question);
            QCOMPARE(QDir(documents("")).entryList({"Screenshot*"}, QDir::Files), before);
        }
        Dialogs::queueAnswer(Dialogs::Answer::Yes);
        s->BtnDelete->click();
        // Yes deletes the files behind "and 35 more" as well, not just the five that were named.
        QVERIFY(QDir(documents("")).entryList({"Screenshot*"}, QDir::Files).isEmpty());
    }

    // With a project open, the save dialog opens beside it and proposes its name; a name that
    // the type's extension turns into another existing file is not replaced without asking.
    void manualSaveBesideTheProject() {
        startMain({{"Screenshot", "Autosave", "N"}});
        QDir(f->dir.path()).mkpath("site");
        const QString project = f->synthProject("site/Road 5.vrk12", 20, 3);
        // The answer is queued before the action is triggered, because the dialog takes it while
        // trigger() is still running.
        Dialogs::queueFileName(project);
        w->AOpen->trigger();
        QCOMPARE(w->projectFileName(), project);
        TfrmScreenshot* s = openAndRead();
        QVERIFY(s);
        s->cbFileType->setCurrentIndex(2); // JPEG
        Dialogs::clearLog();
        Dialogs::queueFileName(QString());
        s->BtnSave->click();
        QCOMPARE(Dialogs::fileDialogCalls().size(), 1);
        QCOMPARE(Dialogs::fileDialogCalls()[0].folder, f->path("site/"));
        // The proposed name is that of the project, with .vrk12 replaced by the extension of the
        // selected type.
        QCOMPARE(Dialogs::fileDialogCalls()[0].proposedName, QString("Road 5.jpg"));

        QFile old(f->path("site/Road 5.jpg"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an earlier picture");
        old.close();
        // "Road 5.png" chosen while the type is JPEG is written as "Road 5.jpg".
        Dialogs::queueFileName(f->path("site/Road 5.png"));
        Dialogs::queueAnswer(Dialogs::Answer::No);
        // The question is about the final name. Road 5.png does not exist, so a check of the
        // chosen name alone would find nothing to ask about, and Road 5.jpg would be lost.
        s->BtnSave->click();
        QCOMPARE(Dialogs::shownTexts().last(),
                 "The file \"" + f->path("site/Road 5.jpg") + "\" already exists. Replace it?");
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("an earlier picture"));
        old.close();
        // After a refusal the save ends: the picture must not be put under the chosen name
        // instead.
        QVERIFY(!QFile::exists(f->path("site/Road 5.png")));
        Dialogs::queueFileName(f->path("site/Road 5.png"));
        Dialogs::queueAnswer(Dialogs::Answer::Yes);
        s->BtnSave->click();
        QCOMPARE(QImageReader(f->path("site/Road 5.jpg")).format(), QByteArray("jpeg"));
        // The queued Yes has been used up, which shows that the second attempt asked the question
        // again.
        QVERIFY(!Dialogs::answersPending());
    }

    void copyAndDelete() {
        startMain({{"Screenshot", "Autocopy", "N"}, {"Screenshot", "AutoInc", "1"}});
        TfrmScreenshot* s = openAndRead();
        QVERIFY(s);
        // With automatic copy off the clipboard stays empty after a read, so the picture found
        // there later comes from BtnCopy.
        QVERIFY(QGuiApplication::clipboard()->image().isNull());
        s->cbDouble->setChecked(true);
        s->BtnCopy->click();
        QCOMPARE(firstDifference(QGuiApplication::clipboard()->image(), expectedSimFramed(true)),
                 same());

        // A picture under another name lies in the same folder as the settings file. Deletion must
        // be limited to the Screenshot files and leave both in place.
        QFile other(documents("other.png"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.close();
        const QStringList before = QDir(documents("")).entryList({"Screenshot*"}, QDir::Files);
        // Number 0 comes from the read, number 1 from the change to double size.
        QCOMPARE(before.size(), 2);
        Dialogs::queueAnswer(Dialogs::Answer::No);
        s->BtnDelete->click();
        QCOMPARE(Dialogs::shownTexts().last(),
                 QString("Delete screenshot(s)?\n\n" + before.join('\n')));
        QCOMPARE(QDir(documents("")).entryList({"Screenshot*"}, QDir::Files), before);
        Dialogs::queueAnswer(Dialogs::Answer::Yes);
        s->BtnDelete->click();
        QVERIFY(QDir(documents("")).entryList({"Screenshot*"}, QDir::Files).isEmpty());
        QVERIFY(QFile::exists(documents("other.png")));
        QVERIFY(QFile::exists(documents("VRK-12.ini")));
        QCOMPARE(w->statusText(), QString("The screenshot files have been deleted"));
        QVERIFY(s->lblFileName->text().isEmpty());
        // Nothing left: no question.
        const auto asked = Dialogs::shownTexts().size();
        // No answer is queued for this click. The number of shown texts must stay the same, since
        // there is no file left to ask about.
        s->BtnDelete->click();
        QCOMPARE(Dialogs::shownTexts().size(), asked);
    }

    void secondCommandReadsAgainAndClosingReports() {
        startMain();
        TfrmScreenshot* s = openAndRead();
        QVERIFY(s);
        QVERIFY(QFile::remove(documents("Screenshot.png")));
        // On an open window the action reads again in the same instance and returns after the
        // read. The plain name was freed by the removal above, so the new picture takes it even
        // with the counter off.
        w->AScreenshot->trigger();
        QCOMPARE(TfrmScreenshot::instance(), s);
        QVERIFY(QFile::exists(documents("Screenshot.png")));

        int helps = 0;
        // The hook refers to a local variable, so it has to be cleared before the test ends.
        HelpHook::set([&] { ++helps; });
        QTest::keyClick(s, Qt::Key_F1);
        QCOMPARE(helps, 1);
        HelpHook::set({});

        s->move(30, 40);
        s->BtnClose->click();
        // The window may outlast the click for a moment, so the test lets events run until
        // instance() is null. The position is checked after that, once closing has stored it.
        QTRY_VERIFY(!TfrmScreenshot::instance());
        QCOMPARE(w->statusText(), QString("The screenshots window of the device is closed"));
        QCOMPARE(f->settings().readInteger("Screenshot", "Left", -1), 30);
        QCOMPARE(f->settings().readInteger("Screenshot", "Top", -1), 40);
    }

    // Closing the window while it reads: the read gives up at once and the window goes.
    // The main window's Cancel stops a screen read: the window stays with the picture it had,
    // nothing is saved, and the instrument is free for the next read.
    void cancelStopsAScreenRead() {
        // The delay stretches the read, so that the timer set below fires in the middle of it.
        startMain({}, {}, "Eng", 3000); // about two seconds a read
        TfrmScreenshot* s = openAndRead();
        QVERIFY(s);
        QVERIFY(QFile::exists(documents("Screenshot.png")));
        const QImage before = grabbed(s->Image240x320);
        bool cancelShown = false;
        // The click on BtnGetPicture further down does not return before the read ends, but events
        // run meanwhile. The timer is therefore set first, and its lambda presses Cancel from
        // inside that call.
        QTimer::singleShot(400, [&] {
            cancelShown = s->reading() && w->CancelButton && w->CancelButton->isVisible() &&
                          w->CancelButton->isEnabled();
            if (w->CancelButton)
                w->CancelButton->click();
        });
        s->BtnGetPicture->click();
        // Shows that the timer really found a read under way and a usable Cancel button. Without
        // this, the checks that follow would say nothing about cancelling.
        QVERIFY(cancelShown);
        QVERIFY(!s->reading());
        QCOMPARE(w->statusText(), TForm1::readCancelledText());
        QVERIFY(!w->CancelButton->isVisible());
        QCOMPARE(firstDifference(grabbed(s->Image240x320), before), same());
        // With the counter off a finished read would have gone to the next free name.
        QVERIFY(!QFile::exists(documents("Screenshot000000.png")));
        QVERIFY(s->BtnGetPicture->isEnabled() && s->BtnClose->isEnabled());
        QVERIFY(!UsbEvents().USBThreadBusyEvent->isSet());
    }

    void closingDuringAReadEndsIt() {
        startMain({}, {}, "Eng", 3000); // about two seconds a read
        // openAndRead would wait for the read to end, so the action is triggered directly and the
        // read starts later, while the test waits for the window to go.
        w->AScreenshot->trigger();
        // A QPointer becomes null when the window is deleted, so the lambda and the wait below can
        // test it without touching a dead object.
        QPointer<TfrmScreenshot> s = TfrmScreenshot::instance();
        QVERIFY(s);
        bool wasReading = false;
        QTimer::singleShot(400, [&] {
            // The Close button is disabled during a read, yet close() must still work, as it does
            // for the window's own close control. Progress comes in steps of 16 lines, so a value
            // of 16 or more means the read has gone past its first report.
            wasReading = s && s->reading() && !s->BtnClose->isEnabled() && !w->AOpen->isEnabled() &&
                         s->ProgressBar1->isVisible() && s->ProgressBar1->value() >= 16 &&
                         s->ProgressBar1->maximum() == 320;
            s->close();
        });
        QTRY_VERIFY_WITH_TIMEOUT(!s, 3000);
        QVERIFY(wasReading);
        QVERIFY(!TfrmScreenshot::instance());
        QVERIFY(!UsbEvents().USBThreadBusyEvent->isSet());
        QVERIFY(w->AOpen->isEnabled());
        // A read that was given up saves nothing, although autosave is on by default.
        QVERIFY(!QFile::exists(documents("Screenshot.png")));
    }

    // A dialog-type window of the main window, which X11 window managers keep in front of it;
    // the keyboard is there when it opens, Tab goes through its controls as they are read, its
    // save dialog opens over it, and Escape closes it as its close button does.
    void keyboardAndPlaceInFrontOfTheMainWindow() {
        startMain({{"Screenshot", "Autosave", "N"}});
        TfrmScreenshot* s = openAndRead();
        QVERIFY(s);
        QCOMPARE(s->parentWidget(), w.get());
        QCOMPARE(s->windowType(), Qt::Dialog);
        QVERIFY(s->windowHandle());
        QCOMPARE(s->windowHandle()->transientParent(), w->windowHandle());
        // Keyboard focus belongs to the active window, so the walk with Tab cannot begin before
        // this one is active.
        QVERIFY(QTest::qWaitForWindowActive(s));
        QTRY_COMPARE(QApplication::activeWindow(), s);

        const QStringList chain = {"cbDouble",   "cbFileType", "cbAutoInc",  "BtnGetPicture",
                                   "BtnDelete",  "BtnCopy",    "cbAutoCopy", "BtnSave",
                                   "cbAutoSave", "BtnClose"};
        // The list starts with the control that has the focus on opening. Ten Tabs then give
        // eleven names, the last equal to the first, which proves that the chain is complete and
        // closes on itself.
        QStringList visited{QApplication::focusWidget()->objectName()};
        for (int i = 0; i < chain.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(visited, chain + QStringList{chain.front()});

        Dialogs::queueFileName(QString());
        // Space presses the button as a keyboard user would. The queued empty name ends the dialog
        // at once; what counts is that its parent is this window and not the main one.
        QTest::keyClick(s->BtnSave, Qt::Key_Space);
        QCOMPARE(Dialogs::fileDialogCalls().size(), 1);
        QCOMPARE(Dialogs::lastParent(), s);

        s->move(30, 40);
        // Escape has to pass through the real closing steps. A path that merely hid the window
        // would leave the instance alive and store no position.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!TfrmScreenshot::instance());
        QCOMPARE(w->statusText(), QString("The screenshots window of the device is closed"));
        QCOMPARE(f->settings().readInteger("Screenshot", "Left", -1), 30);
    }
};

// Creates the application object, runs the private slots as tests and returns the result. The moc
// include after it is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestScreenshot)
#include "test_screenshot.moc"
