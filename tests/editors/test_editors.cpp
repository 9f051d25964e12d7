// The names and Ku editors through the main window's commands, with the instrument simulator
// behind the real worker: what the grids show, what lands in the instrument and in files, and
// the texts the user is given.

#include "support/appfixture.h"
#include "support/editorwindows.h"

#include "app/editors/formcoefku.h"
#include "app/editors/formobjects.h"
#include "app/editors/tablegrid.h"
#include "model/model.h"
#include "platform/cp1251.h"
#include "usb/events.h"
#include "usb/protocol.h"
#include "usb/tablefiles.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cmath>
#include <cstring>

using namespace Qt::StringLiterals;

class TestEditors : public QObject {
    Q_OBJECT

    std::unique_ptr<AppFixture> f;
    std::unique_ptr<TForm1> w;

    // A main window; with `present` the simulated instrument is plugged in and `kuTable` (when
    // given) is what it holds as coefficients.
    void start(bool present, const QByteArray& fault = {}, const KuEntry* kuTable = nullptr) {
        f = std::make_unique<AppFixture>();
        f->writeSettings({{"Config", "LangId", "Eng"}});
        QDir(f->dir.path()).mkpath("sim");
        if (kuTable) {
            QFile ku(f->path("sim/ku.bin"));
            QVERIFY(ku.open(QIODevice::WriteOnly));
            ku.write(reinterpret_cast<const char*>(kuTable), KuTableBytes);
        }
        qputenv("VRK12_SIM_DATA", f->path("sim").toLocal8Bit());
        qputenv("VRK12_SIM_FAULT", fault);
        qputenv("VRK12_SIM_PRESENT", present ? "1" : "0");
        namesEditorState() = {};
        kuEditorState() = {};
        std::memset(CoefKu, 0, sizeof CoefKu);
        w = f->start();
        w->AObjects->setEnabled(true);
        w->ACoefKu->setEnabled(true);
        if (present)
            QTRY_COMPARE_WITH_TIMEOUT(w->statusText(), Msg(96, LangEnglish), 10000);
        else
            QTest::qWait(300);
        QCOMPARE(DeviceConnected.load(), present);
        Dialogs::clearLog();
    }
    QString sep() const { return QLocale().decimalPoint(); }
    // Ku between 0.90 and 1.01 all over Evd 20..200 MPa in every entry, A2 zero.
    static void plausibleTable(KuEntry* table) {
        for (int n = 0; n < 10; ++n)
            table[n] = {0.9f + 0.01f * float(n), 1e-4f, 0};
    }
    // The editor open on an instrument that holds `table`, after its first read.
    TfrmCoefKu* openKuReadFrom(const KuEntry* table) {
        start(true, {}, table);
        TfrmCoefKu* e = openKu();
        waitForFirstRead(u"Calculation coefficients Ku are read"_s);
        return e;
    }
    // Writes a coefficient file and loads it with "From file".
    void loadKuFile(TfrmCoefKu* e, const char* name, const QByteArray& bytes) {
        const QString path = f->path(QLatin1String(name));
        QVERIFY(TableFiles::writeFileAtomically(path, bytes));
        Dialogs::queueFileName(path);
        e->btnFromFile->click();
    }
    static QByteArray bytesOf(const KuEntry* table) {
        return QByteArray(reinterpret_cast<const char*>(table), KuTableBytes);
    }
    QByteArray simFile(const char* name) const {
        QFile file(f->path("sim/"_L1 + QLatin1String(name)));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QByteArray readAll(const QString& path) const {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    bool idle() const { return !UsbEvents().USBThreadBusyEvent->isSet(); }

    TfrmObjects* openNames() {
        w->AObjects->trigger();
        return TfrmObjects::instance();
    }
    TfrmCoefKu* openKu() {
        w->ACoefKu->trigger();
        return TfrmCoefKu::instance();
    }
    // Either editor, by what the tests of both need of it.
    struct Editor {
        QWidget* window = nullptr;
        TableGrid* grid = nullptr; // the first in the window
        QPushButton* fromFile = nullptr;
        QString question; // before closing with changes
    };
    Editor openEditor(bool names) {
        if (names) {
            TfrmObjects* e = openNames();
            return {e, e->StringGridSoils, e->btnFromFile, Msg(MsgId::NamesChangedQuestion)};
        }
        TfrmCoefKu* e = openKu();
        return {e, e->StringGridCoefKu, e->btnFromFile, Msg(MsgId::KuChangedQuestion)};
    }
    static void editorRows() {
        QTest::addColumn<bool>("names");
        QTest::newRow("names") << true;
        QTest::newRow("ku") << false;
    }
    // The window gets the keyboard, as a click on it would give it. (A window of the main
    // window counts as active while the main window is: the wait alone would not do.)
    static void activate(QWidget* window) {
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTRY_COMPARE(QApplication::activeWindow(), window);
    }
    // Waits for the automatic read 100 ms after opening to have run.
    void waitForFirstRead(const QString& lastStatus) {
        QTRY_COMPARE_WITH_TIMEOUT(w->statusText(), lastStatus, 10000);
        QTRY_VERIFY(idle());
    }

    // Types `text` key by key into the grid's current cell, as the keyboard does.
    static void type(TableGrid* grid, const QString& text) {
        for (const QChar c : text) {
            QWidget* target = grid->findChild<QLineEdit*>();
            if (!target || !target->isVisible())
                target = grid;
            const int key = c == u'\b' ? int(Qt::Key_Backspace) : 0;
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
            QApplication::sendEvent(target, &press);
        }
    }
    // Ends editing, keeping what was typed.
    static void commit(TableGrid* grid) {
        if (auto* editor = grid->findChild<QLineEdit*>(); editor && editor->isVisible())
            QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
    }
    static QString typed(TableGrid* grid) {
        auto* editor = grid->findChild<QLineEdit*>();
        return editor && editor->isVisible() ? editor->text() : QString();
    }
    static QColor cellColour(TableGrid* grid, int row, int column) {
        const QRect r = grid->visualRect(grid->model()->index(row, column));
        const QImage image = grid->viewport()->grab().toImage();
        return image.pixelColor(r.left() + r.width() - 4, r.center().y());
    }

private slots:
    void cleanup() {
        deleteOpenEditors();
        w.reset();
        f.reset();
        qunsetenv("VRK12_SIM_FAULT");
        qunsetenv("VRK12_SIM_PRESENT");
    }

    // Without an instrument the grids stay empty, and "To device" and "To file" do nothing
    // until the defaults fill them; one window at most; closing asks nothing.
    void namesWithoutAnInstrument() {
        start(false);
        TfrmObjects* e = openNames();
        QVERIFY(e && e->isVisible());
        QCOMPARE(w->statusText(), Msg(158, LangEnglish));
        QCOMPARE(e->windowTitle(), u"Objects names"_s);
        QTest::qWait(300);
        for (int r = 1; r <= 5; ++r)
            for (int c = 1; c <= 2; ++c) {
                QVERIFY(e->StringGridSoils->cellText(r, c).isEmpty());
                QVERIFY(e->StringGridObjects->cellText(r, c).isEmpty());
            }
        QCOMPARE(e->StringGridObjects->cellText(0, 1), u"Название объекта"_s);
        QCOMPARE(e->StringGridSoils->cellText(5, 0), u"5"_s);

        Dialogs::queueFileName(f->path("names.NamesVrk"));
        e->btnToFile->click();
        e->btnToDevice->click();
        QVERIFY(Dialogs::fileDialogCalls().isEmpty());
        QVERIFY(Dialogs::answersPending());

        QCOMPARE(openNames(), e); // the open window comes to the front
        e->btnDefault->click();
        QCOMPARE(w->statusText(),
                 u"The tables are filled with the names of soils and objects by default"_s);
        QCOMPARE(e->StringGridObjects->cellText(5, 2), u" Object #5"_s);
        e->btnToFile->click();
        QVERIFY(!Dialogs::answersPending());
        QCOMPARE(w->statusText(), "The names of soils and objects are saved in the file "_L1 +
                                      f->path("names.NamesVrk"));
        IniFile saved;
        QVERIFY(TableFiles::loadIni(f->path("names.NamesVrk"), saved));
        QCOMPARE(saved.readString("Name03", "SoilRus"), u"Грунт №1"_s);
        // The proposed name is the date and time; the folder the last one used.
        const auto calls = Dialogs::fileDialogCalls();
        QCOMPARE(calls.size(), 1);
        QVERIFY(calls[0].proposedName.endsWith(u".namesvrk"_s));
        QCOMPARE(calls[0].proposedName.size(), int(QStringLiteral("yymmdd.hhmm.namesvrk").size()));
        QCOMPARE(f->settings().readString("Config", "LastReadPath"), f->dir.path() + u'/');

        // Changed, but the instrument is unplugged: no question.
        QVERIFY(namesEditorState().namesChanged);
        QVERIFY(e->close());
        QVERIFY(Dialogs::shownTexts().isEmpty());
        QCOMPARE(w->statusText(),
                 u"The window for editing the names of soils and objects is closed"_s);
        QTRY_VERIFY(TfrmObjects::instance() == nullptr);
    }

    // The twenty-first character is dropped; backspace still works.
    void aNameTakesTwentyCharacters() {
        start(false);
        TfrmObjects* e = openNames();
        TableGrid* grid = e->StringGridSoils;
        grid->setCurrentCell(2, 1);
        type(grid, u"Суглинок тяжелый пылеватый"_s); // 26 characters
        QCOMPARE(typed(grid), u"Суглинок тяжелый пыл"_s);
        type(grid, u"\b\b"_s);
        QCOMPARE(typed(grid), u"Суглинок тяжелый п"_s);
        type(grid, u"xyz"_s);
        commit(grid);
        QCOMPARE(grid->cellText(2, 1), u"Суглинок тяжелый пxy"_s);
        // Not editing, a full cell takes no key either.
        type(grid, u"q"_s);
        QVERIFY(typed(grid).isEmpty());
        QCOMPARE(grid->cellText(2, 1), u"Суглинок тяжелый пxy"_s);
        QVERIFY(namesEditorState().namesChanged);
        // Written into the table as twenty Windows-1251 bytes.
        e->btnDefault->click();
        grid->setCellText(2, 1, u"Суглинок тяжелый пxy"_s);
        Dialogs::queueFileName(f->path("t.namesvrk"));
        e->btnToFile->click();
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(w->archive().SoilNames + 2 * 21), 21),
                 Cp1251::encode(u"Суглинок тяжелый пxy"_s) + '\0');
    }

    // Files: the check, the blank put back, the project name refused by the save dialog.
    void namesFiles() {
        start(false);
        TfrmObjects* e = openNames();
        QVERIFY(TableFiles::writeFileAtomically(f->path("row1.NamesVrk"),
                                                "[Name01]\r\nObjectEng=Dam\r\n"));
        QVERIFY(TableFiles::writeFileAtomically(f->path("empty.NamesVrk"),
                                                "[Name01]\r\nSoilRus=\r\n[Name02]\r\n"));
        Dialogs::queueFileName(f->path("empty.NamesVrk"));
        e->btnFromFile->click();
        QCOMPARE(Dialogs::shownTexts(),
                 QStringList{u"File is not readable or damaged: empty.NamesVrk"_s});
        QVERIFY(!namesEditorState().namesChanged);

        Dialogs::queueFileName(f->path("row1.NamesVrk"));
        e->btnFromFile->click();
        QCOMPARE(w->statusText(), "The names of soils and objects are read from the file "_L1 +
                                      f->path("row1.NamesVrk"));
        QCOMPARE(e->StringGridObjects->cellText(1, 2), u" Dam"_s);
        QCOMPARE(e->StringGridSoils->cellText(1, 1), u" "_s);
        QVERIFY(namesEditorState().namesChanged);
        QVERIFY(!namesEditorState().tablesEmpty);

        // Saved, then loaded again: the same tables, byte for byte.
        e->btnDefault->click();
        e->StringGridObjects->setCellText(4, 1, u" Дамба №4"_s);
        Dialogs::queueFileName(f->path("p.vrk12"));
        Dialogs::queueFileName(f->path("p"));
        e->btnToFile->click();
        const auto calls = Dialogs::fileDialogCalls();
        QCOMPARE(calls.size(), 4);
        QCOMPARE(calls[3].proposedName, u"p.namesvrk"_s);
        QVERIFY(!QFile::exists(f->path("p.vrk12")));
        QVERIFY(QFile::exists(f->path("p.namesvrk")));
        QByteArray soils(reinterpret_cast<const char*>(w->archive().SoilNames), NameTableSize);
        QByteArray objects(reinterpret_cast<const char*>(w->archive().ObjectNames), NameTableSize);
        const uint8_t zero[NameTableSize] = {};
        w->document().setSoilNames(zero);
        w->document().setObjectNames(zero);
        Dialogs::queueFileName(f->path("p.namesvrk"));
        e->btnFromFile->click();
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(w->archive().SoilNames), NameTableSize),
                 soils);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(w->archive().ObjectNames), NameTableSize),
                 objects);
        QCOMPARE(e->StringGridObjects->cellText(4, 1), u" Дамба №4"_s);
    }

    // The instrument's names come into the grids when the window opens; edits go back to it
    // entry by entry; closing with edits asks first.
    void namesToAndFromTheInstrument() {
        start(true);
        TfrmObjects* e = openNames();
        waitForFirstRead(u"The names of the objects are read"_s);
        const auto served = TableFiles::namesFromTable(w->archive().ObjectNames);
        QVERIFY(TableFiles::anyName(served));
        QCOMPARE(e->StringGridObjects->cellText(3, 2), served[2][1]);
        QVERIFY(!namesEditorState().tablesEmpty);
        QVERIFY(!namesEditorState().namesChanged);

        TableGrid* grid = e->StringGridSoils;
        grid->setCurrentCell(5, 2);
        type(grid, u"Peat"_s); // still being edited when written
        e->btnToDevice->click();
        QCOMPARE(w->statusText(), u"The names of the objects are saved in the device"_s);
        QVERIFY(idle());
        QVERIFY(!namesEditorState().namesChanged);
        QCOMPARE(simFile("soils.bin"),
                 QByteArray(reinterpret_cast<const char*>(w->archive().SoilNames), NameTableSize));
        QCOMPARE(simFile("soils.bin").mid(9 * 21, 21), QByteArray("Peat") + QByteArray(17, 0));

        // Read back into zeroed tables: what was written.
        const uint8_t zero[NameTableSize] = {};
        w->document().setSoilNames(zero);
        e->btnFromDevice->click();
        QCOMPARE(grid->cellText(5, 2), u"Peat"_s);

        // Changed with the instrument there: Cancel keeps the window, No closes it.
        e->btnDefault->click();
        Dialogs::queueAnswer(Dialogs::Answer::Cancel);
        QVERIFY(!e->close());
        QCOMPARE(Dialogs::shownTexts().last(), u"Names changed. Save to device?"_s);
        QCOMPARE(TfrmObjects::instance(), e);
        Dialogs::queueAnswer(Dialogs::Answer::Yes);
        QVERIFY(e->close());
        QCOMPARE(simFile("soils.bin").mid(9 * 21, 21), TableFiles::nameEntry(u" Soil #3"_s));
        QVERIFY(!namesEditorState().namesChanged);
    }

    // The coefficient of 12.3456 shows as 1.2346e+01 with the locale's separator; a refusal
    // of the Ku read says the instrument does not support it.
    void kuFromTheInstrument() {
        KuEntry table[10] = {};
        table[0] = {12.3456f, -0.5f, 3.0f};
        table[9] = {1e-7f, 250.0f, 0.0f};
        start(true, {}, table);
        TfrmCoefKu* e = openKu();
        QCOMPARE(w->statusText(), u"The Ku calculation coefficients editing window is open"_s);
        QCOMPARE(e->windowTitle(), u"Coefficients of calculation of Ku"_s);
        waitForFirstRead(u"Calculation coefficients Ku are read"_s);
        TableGrid* grid = e->StringGridCoefKu;
        QCOMPARE(grid->cellText(1, 2), "1"_L1 + sep() + "2346e+01"_L1);
        QCOMPARE(grid->cellText(1, 3), "-5"_L1 + sep() + "0000e-01"_L1);
        QCOMPARE(grid->cellText(10, 2), "1"_L1 + sep() + "0000e-07"_L1);
        QCOMPARE(grid->cellText(0, 1), u"Soil name"_s);
        QCOMPARE(grid->cellText(2, 1), u" Sand"_s);
        QCOMPARE(grid->cellText(6, 1), Model::PreparePrintSoilName(w->archive(), 5, LangEnglish));
        QVERIFY(!kuEditorState().tableEmpty);
        QVERIFY(!kuEditorState().coefficientsChanged);
        QVERIFY(e->close()); // nothing changed: no question
        QVERIFY(Dialogs::shownTexts().isEmpty());
        QCOMPARE(w->statusText(), u"The Ku calculation coefficients editing window is closed"_s);
    }

    void aRefusedKuReadIsNotSupported() {
        start(true, "refuse:2");
        openKu();
        waitForFirstRead(u"The reading of coefficients is not supported by the device"_s);
        QVERIFY(kuEditorState().coefficientsChanged == false);
    }

    // Keys: ',' '.' 'ю' the separator, 'у' and the like "E", other letters nothing.
    void kuKeysAndDefaults() {
        start(false);
        TfrmCoefKu* e = openKu();
        TableGrid* grid = e->StringGridCoefKu;
        grid->setCurrentCell(3, 3);
        type(grid, u"-1ю5уx+02"_s);
        QCOMPARE(typed(grid), "-1"_L1 + sep() + "5E+02"_L1);
        commit(grid);
        QVERIFY(kuEditorState().coefficientsChanged);
        // Until the table was shown or defaulted, nothing goes out.
        Dialogs::queueFileName(f->path("k.CoefKuVrk"));
        e->btnToFile->click();
        QVERIFY(Dialogs::answersPending());
        Dialogs::clearLog();
        while (Dialogs::answersPending())
            Dialogs::openFileName({}, {}, {}, {});

        e->ButtonDefault->click();
        QCOMPARE(w->statusText(),
                 u"The table is filled with default values of Ku calculation coefficients"_s);
        const QString zero = "0"_L1 + sep() + "0000e+00"_L1;
        for (int r = 1; r <= 10; ++r) {
            QCOMPARE(grid->cellText(r, 2), zero);
            QCOMPARE(grid->cellText(r, 3), zero);
        }
        QCOMPARE(grid->cellText(1, 1), u" ---"_s);
        QCOMPARE(grid->cellText(8, 1), u" Soil #1"_s);
        Dialogs::queueFileName(f->path("k"));
        e->btnToFile->click();
        QCOMPARE(w->statusText(),
                 "The coefficient values are saved to a file "_L1 + f->path("k.CoefKuVrk"));
        IniFile ini;
        QVERIFY(TableFiles::loadIni(f->path("k.CoefKuVrk"), ini));
        QCOMPARE(ini.readString("CoefKu", "CoefKu_10_A1"), zero);
    }

    // Defaults written to the instrument: zeros and A2 = 0 in every entry.
    void kuDefaultsToTheInstrument() {
        KuEntry table[10];
        for (KuEntry& k : table)
            k = {1, 2, 3};
        start(true, {}, table);
        TfrmCoefKu* e = openKu();
        waitForFirstRead(u"Calculation coefficients Ku are read"_s);
        e->ButtonDefault->click();
        // Zeros give Ku 0: written only after the warning was answered Yes.
        Dialogs::queueAnswer(Dialogs::Answer::Yes);
        e->btnToDevice->click();
        QVERIFY(Dialogs::shownTexts().value(0).contains(u"Warning: Ku leaves the range"_s));
        QCOMPARE(w->statusText(), u"The coefficients of calculating Ku are saved in the device"_s);
        QCOMPARE(simFile("ku.bin"), QByteArray(KuTableBytes, 0));
        QVERIFY(!kuEditorState().coefficientsChanged);
    }

    // A file with only "_A2" passes the check, empties the cells and says they hold no number;
    // a file with points and commas reads clean under every locale and is written as it reads.
    void kuFiles() {
        KuEntry table[10];
        plausibleTable(table);
        TfrmCoefKu* e = openKuReadFrom(table);
        TableGrid* grid = e->StringGridCoefKu;

        loadKuFile(e, "a2.CoefKuVrk", "[CoefKu]\r\nCoefKu_01_A2=1.5\r\n");
        QCOMPARE(
            w->statusText(),
            "No number in the cells 1 A0, 1 A1, 2 A0, 2 A1, 3 A0, 3 A1, 4 A0, 4 A1, 5 A0, "
            "5 A1, 6 A0, 6 A1, 7 A0, 7 A1, 8 A0, 8 A1, 9 A0, 9 A1, 10 A0, 10 A1 of the file "_L1 +
                f->path("a2.CoefKuVrk"));
        for (int r = 1; r <= 10; ++r)
            QVERIFY(grid->cellText(r, 2).isEmpty() && grid->cellText(r, 3).isEmpty());

        // Written under a comma locale, then edited under a point one.
        TableFiles::KuTexts texts = TableFiles::kuToTexts(table, u","_s);
        texts[0][0] = u"9,5000e-01"_s;
        texts[1][1] = u"2.0000e-04"_s;
        texts[2][1] = u"junk"_s;
        loadKuFile(e, "mixed.CoefKuVrk", TableFiles::kuFileBytes(texts));
        QCOMPARE(w->statusText(),
                 "No number in the cells 3 A1 of the file "_L1 + f->path("mixed.CoefKuVrk"));
        texts[2][1] = u"1,0000e-04"_s;
        loadKuFile(e, "mixed.CoefKuVrk", TableFiles::kuFileBytes(texts));
        QCOMPARE(w->statusText(),
                 "The coefficient values are read from the file "_L1 + f->path("mixed.CoefKuVrk"));
        QVERIFY(kuEditorState().coefficientsChanged);
        grid->setCurrentCell(5, 2);
        QVERIFY(cellColour(grid, 1, 2) != QColor(Qt::red));
        QVERIFY(cellColour(grid, 2, 3) != QColor(Qt::red));

        // Closing: Yes to the close question, Yes to the list of changes.
        Dialogs::queueAnswer(Dialogs::Answer::Yes);
        Dialogs::queueAnswer(Dialogs::Answer::Yes);
        QVERIFY(e->close());
        const QStringList shown = Dialogs::shownTexts();
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown[0], u"Coefficients changed. Save to device?"_s);
        QVERIFY(shown[1].contains("\n1 ---: A0 9"_L1 + sep() + "0000e-01 -> 9"_L1 + sep() +
                                  "5000e-01"_L1));
        QVERIFY(shown[1].contains("\n2 Sand: A0 9"_L1 + sep() + "1000e-01 -> 9"_L1 + sep() +
                                  "1000e-01; A1 1"_L1 + sep() + "0000e-04 -> 2"_L1 + sep() +
                                  "0000e-04"_L1));
        QVERIFY(!shown[1].contains(u"Warning"_s));
        KuEntry expected[10];
        plausibleTable(expected);
        expected[0].A0 = 0.95f;
        expected[1].A1 = 2e-4f;
        QCOMPARE(simFile("ku.bin"), bytesOf(expected));
    }

    // Cells without a number (empty, not a number, beyond float range, the "NAN" of a broken
    // instrument table) refuse the whole write: named in the status bar, the first one
    // current, nothing written; closing with Yes then keeps the window.
    void kuWriteWithCellsWithoutNumberIsRefused() {
        KuEntry table[10];
        plausibleTable(table);
        table[7].A0 = std::nanf("");
        TfrmCoefKu* e = openKuReadFrom(table);
        TableGrid* grid = e->StringGridCoefKu;
        QCOMPARE(grid->cellText(8, 2), u"NAN"_s);
        grid->setCellText(3, 2, QString());
        grid->setCurrentCell(5, 3);
        type(grid, u"\b\b\b\b\b\b\b\b\b\b1e39"_s);
        QVERIFY(kuEditorState().coefficientsChanged);
        grid->setCurrentCell(1, 2);
        const QByteArray before = simFile("ku.bin");
        QCOMPARE(before, bytesOf(table));

        e->btnToDevice->click();
        QCOMPARE(w->statusText(), u"The coefficients are not saved in the device: no number in "
                                  u"the cells 3 A0, 5 A1, 8 A0"_s);
        QCOMPARE(grid->currentRow(), 3);
        QCOMPARE(grid->currentColumn(), 2);
        QVERIFY(Dialogs::shownTexts().isEmpty());
        QVERIFY(idle());
        QCOMPARE(simFile("ku.bin"), before);
        QCOMPARE(std::memcmp(CoefKu, table, sizeof table), 0);

        Dialogs::queueAnswer(Dialogs::Answer::Yes);
        QVERIFY(!e->close());
        QCOMPARE(Dialogs::shownTexts(), QStringList{u"Coefficients changed. Save to device?"_s});
        QCOMPARE(TfrmCoefKu::instance(), e);
        QCOMPARE(simFile("ku.bin"), before);
    }

    // The entries that change are shown, old and new with their Ku, before anything goes out:
    // Escape (Cancel) writes nothing, Yes exactly the new values; a set whose Ku leaves
    // 0.80..1.10 is pointed out but may still be written.
    void kuWriteIsConfirmedFirst() {
        KuEntry table[10];
        plausibleTable(table);
        TfrmCoefKu* e = openKuReadFrom(table);
        TableGrid* grid = e->StringGridCoefKu;
        grid->setCellText(2, 2, "9"_L1 + sep() + "5000e-01"_L1);
        grid->setCellText(4, 3, u"2.5e-4"_s); // a point is a separator under every locale
        const QByteArray before = simFile("ku.bin");

        e->btnToDevice->click(); // nothing queued: the box is closed as with Escape
        const QString question = Dialogs::shownTexts().value(0);
        QVERIFY(question.startsWith(
            u"Save the Ku calculation coefficients to the device? These change:\n2 Sand: "_s));
        QVERIFY(question.contains("A0 9"_L1 + sep() + "1000e-01 -> 9"_L1 + sep() + "5000e-01"_L1));
        QVERIFY(question.contains("Ku at Evd 20/50/100/200 MPa: 0"_L1 + sep() + "912/0"_L1 + sep() +
                                  "915/0"_L1 + sep() + "920/0"_L1 + sep() + "930 -> 0"_L1 + sep() +
                                  "952/0"_L1 + sep() + "955/0"_L1 + sep() + "960/0"_L1 + sep() +
                                  "970"_L1));
        QVERIFY(question.contains("\n4 Clay loam: "_L1));
        QVERIFY(!question.contains(u"\n3 "_s));
        QVERIFY(!question.contains(u"Warning"_s));
        QCOMPARE(w->statusText(), u"Saving the coefficients to the device is cancelled"_s);
        QCOMPARE(simFile("ku.bin"), before);
        QCOMPARE(std::memcmp(CoefKu, table, sizeof table), 0);
        QVERIFY(idle());

        Dialogs::queueAnswer(Dialogs::Answer::Yes);
        e->btnToDevice->click();
        QCOMPARE(w->statusText(), u"The coefficients of calculating Ku are saved in the device"_s);
        KuEntry expected[10];
        plausibleTable(expected);
        expected[1].A0 = 0.95f;
        expected[3].A1 = 2.5e-4f;
        QCOMPARE(simFile("ku.bin"), bytesOf(expected));

        // A0 = -5 and 1E30: warned about, written when the user says Yes all the same.
        Dialogs::clearLog();
        grid->setCellText(6, 2, u"-5"_s);
        grid->setCellText(7, 2, u"1E30"_s);
        Dialogs::queueAnswer(Dialogs::Answer::Yes);
        e->btnToDevice->click();
        const QString warned = Dialogs::shownTexts().value(0);
        QVERIFY(warned.contains("\n\nWarning: Ku leaves the range 0"_L1 + sep() + "800 ... 1"_L1 +
                                sep() + "100:\n6 "_L1));
        QVERIFY(warned.contains(": Ku -4"_L1 + sep() + "998 ... -4"_L1 + sep() +
                                "980 at Evd 20-200 MPa\n7 "_L1));
        expected[5].A0 = -5;
        expected[6].A0 = 1e30f;
        QCOMPARE(simFile("ku.bin"), bytesOf(expected));

        // Nothing new for the instrument: written without a question.
        Dialogs::clearLog();
        e->btnToDevice->click();
        QVERIFY(Dialogs::shownTexts().isEmpty());
        QCOMPARE(w->statusText(), u"The coefficients of calculating Ku are saved in the device"_s);
    }

    // Names an entry would cut or change are listed before they are written to the instrument
    // or a file: Escape writes nothing, Yes writes them as listed.
    void namesThatWouldChangeAreAskedAbout() {
        start(true);
        TfrmObjects* e = openNames();
        waitForFirstRead(u"The names of the objects are read"_s);
        const QByteArray soils(reinterpret_cast<const char*>(w->archive().SoilNames),
                               NameTableSize);
        const QByteArray objects(reinterpret_cast<const char*>(w->archive().ObjectNames),
                                 NameTableSize);
        e->StringGridSoils->setCellText(1, 1, u"Суглинок тяжелый пылеватый"_s);
        e->StringGridObjects->setCellText(2, 2, QString(u"Caf"_s) + QChar(0xFFFD));

        e->btnToDevice->click();
        const QString expectedQuestion =
            u"These names will be written changed:\n"
            u"Soil 1 (Russian): \"Суглинок тяжелый пылеватый\" -> \"Суглинок тяжелый пыл\" "
            u"(longer than 20 bytes)\n"
            u"Object 2 (English): \"Caf\uFFFD\" -> \"Caf?\" (characters outside Windows-1251 "
            u"become \"?\")\n\nWrite them so?"_s;
        QCOMPARE(Dialogs::shownTexts(), QStringList{expectedQuestion});
        QCOMPARE(w->statusText(), u"The names are not saved in the device"_s);
        QVERIFY(simFile("soils.bin").isEmpty() && simFile("objects.bin").isEmpty());
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(w->archive().SoilNames), NameTableSize),
                 soils);
        QVERIFY(idle());

        Dialogs::clearLog();
        Dialogs::queueFileName(f->path("n.NamesVrk"));
        e->btnToFile->click();
        QCOMPARE(Dialogs::shownTexts(), QStringList{expectedQuestion});
        QCOMPARE(w->statusText(), u"The names are not saved to a file"_s);
        QVERIFY(Dialogs::answersPending()); // no file dialog
        QVERIFY(!QFile::exists(f->path("n.NamesVrk")));
        Dialogs::clearLog();
        while (Dialogs::answersPending())
            Dialogs::openFileName({}, {}, {}, {});

        // Closing: Yes to the close question, Escape to the list: the window stays.
        e->StringGridObjects->setCurrentCell(3, 1);
        type(e->StringGridObjects, u"x"_s);
        commit(e->StringGridObjects);
        Dialogs::queueAnswer(Dialogs::Answer::Yes);
        QVERIFY(!e->close());
        QCOMPARE(TfrmObjects::instance(), e);
        QVERIFY(simFile("soils.bin").isEmpty() && simFile("objects.bin").isEmpty());

        Dialogs::queueAnswer(Dialogs::Answer::Yes);
        e->btnToDevice->click();
        QCOMPARE(w->statusText(), u"The names of the objects are saved in the device"_s);
        QCOMPARE(simFile("soils.bin").left(21), TableFiles::nameEntry(u"Суглинок тяжелый пыл"_s));
        QCOMPARE(simFile("objects.bin").mid(3 * 21, 21), QByteArray("Caf?") + QByteArray(17, 0));
        QCOMPARE(simFile("objects.bin").mid(4 * 21, 21),
                 TableFiles::nameEntry(e->StringGridObjects->cellText(3, 1)));
        QCOMPARE(simFile("objects.bin").mid(0, 3 * 21), objects.left(3 * 21));
    }

    // A character without a Windows-1251 form is refused as it is typed or pasted, with the
    // reason in the status bar; the rest of the text goes in.
    void namesRefuseCharactersOutsideWindows1251() {
        start(false);
        TfrmObjects* e = openNames();
        TableGrid* grid = e->StringGridSoils;
        grid->setCurrentCell(2, 1);
        type(grid, u"Zé€rich"_s);
        QCOMPARE(typed(grid), u"Z€rich"_s);
        QCOMPARE(w->statusText(), u"Not entered: the device keeps names in Windows-1251, which "
                                  u"has no characters \"é\""_s);
        auto* editor = grid->findChild<QLineEdit*>();
        QVERIFY(editor && editor->isVisible());
        // A key outside the basic plane comes as one event of two halves.
        QKeyEvent emoji(QEvent::KeyPress, 0, Qt::NoModifier, u"😀"_s);
        QApplication::sendEvent(editor, &emoji);
        QCOMPARE(typed(grid), u"Z€rich"_s);
        QCOMPARE(w->statusText(), u"Not entered: the device keeps names in Windows-1251, which "
                                  u"has no characters \"😀\""_s);
        w->ui().status(QString());
        QGuiApplication::clipboard()->setText(u" Grün 😀"_s);
        editor->paste();
        QCOMPARE(typed(grid), u"Z€rich"_s);
        QCOMPARE(w->statusText(), u"Not entered: the device keeps names in Windows-1251, which "
                                  u"has no characters \"ü😀\""_s);
        QGuiApplication::clipboard()->setText(u" №2"_s);
        editor->paste();
        QCOMPARE(typed(grid), u"Z€rich №2"_s);
        commit(grid);
        QCOMPARE(grid->cellText(2, 1), u"Z€rich №2"_s);
    }

    // The fixed cells look like buttons; the grids need no scroll bars.
    void gridsArePaintedAsDescribed() {
        start(false);
        TfrmObjects* names = openNames();
        TableGrid* grid = names->StringGridSoils;
        QCOMPARE(grid->columnWidth(0), 25);
        QVERIFY(grid->columnWidth(1) >= 120 && grid->columnWidth(2) >= 120);
        QCOMPARE(grid->rowHeight(3), 18);
        QCOMPARE(grid->viewport()->height(), 108);
        QCOMPARE(grid->columnWidth(0) + grid->columnWidth(1) + grid->columnWidth(2),
                 grid->viewport()->width());
        const QColor button = grid->palette().color(QPalette::Button);
        const QColor base = grid->palette().color(QPalette::Base);
        QCOMPARE(cellColour(grid, 0, 1), button);
        QCOMPARE(cellColour(grid, 3, 0), button);
        grid->setCurrentCell(1, 1);
        QCOMPARE(cellColour(grid, 4, 2), base);
        const QColor selected = cellColour(grid, 1, 1);
        QVERIFY(selected == grid->palette().color(QPalette::Active, QPalette::Highlight) ||
                selected == grid->palette().color(QPalette::Inactive, QPalette::Highlight));
    }

    // Both editors are dialog-type windows of the main window (X11 window managers keep only
    // such windows, not plain ones, in front of the window they belong to, and give them no task
    // bar entry); their boxes and file dialogs open over them, the main window's over it.
    void editorsStayInFrontAndAskOverThemselves_data() { editorRows(); }
    void editorsStayInFrontAndAskOverThemselves() {
        QFETCH(bool, names);
        start(false);
        const Editor e = openEditor(names);
        QCOMPARE(e.window->parentWidget(), w.get());
        QCOMPARE(e.window->windowType(), Qt::Dialog);
        QVERIFY(e.window->windowHandle());
        QCOMPARE(e.window->windowHandle()->transientParent(), w->windowHandle());

        activate(e.window);
        Dialogs::queueFileName(f->path("missing.file"));
        e.fromFile->click();
        QCOMPARE(Dialogs::shownTexts().size(), 1); // the file cannot be read
        QCOMPARE(Dialogs::lastParent(), e.window);

        activate(w.get());
        Dialogs::queueFileName(QString());
        w->AOpen->trigger();
        QCOMPARE(Dialogs::lastParent(), w.get());
    }

    // Escape while a cell is edited takes the typing back; Escape then closes the window as its
    // close button does: with changes the instrument has not got, after the close question
    // (Escape there, Cancel, keeps the window; No closes it), without them at once.
    void escapeClosesAnEditorAsItsCloseButtonDoes_data() { editorRows(); }
    void escapeClosesAnEditorAsItsCloseButtonDoes() {
        QFETCH(bool, names);
        start(true);
        Editor e = openEditor(names);
        const QString read = names ? u"The names of the objects are read"_s
                                   : u"Calculation coefficients Ku are read"_s;
        waitForFirstRead(read);
        activate(e.window);
        QCOMPARE(QApplication::focusWidget(), e.grid);
        const QModelIndex cell = e.grid->currentIndex();
        const QString before = e.grid->cellText(cell.row(), cell.column());
        QTest::keyClicks(e.grid, u"7"_s);
        QCOMPARE(typed(e.grid), u"7"_s);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(e.grid->cellText(cell.row(), cell.column()), before);
        QVERIFY(e.window->isVisible());
        QVERIFY(Dialogs::shownTexts().isEmpty());

        // The key typed counts as a change, as it does for the close button. The question is a
        // real box over the editor; Escape there is Cancel, and the window stays.
        QPointer<QWidget> boxParent;
        QString boxText;
        QTimer::singleShot(0, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                boxParent = box->parentWidget();
                boxText = box->text();
                QTest::keyClick(box, Qt::Key_Escape);
            }
        });
        // Should the box not be there to answer, the test goes on rather than waits.
        QTimer::singleShot(3000, [] {
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        });
        Dialogs::setNonInteractive(false);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        Dialogs::setNonInteractive(true);
        QCOMPARE(boxText, e.question);
        QCOMPARE(boxParent.data(), e.window);
        QVERIFY(e.window->isVisible());
        // The keyboard comes back to the editor, not to the main window.
        QTRY_COMPARE(QApplication::activeWindow(), e.window);
        QTRY_VERIFY(QApplication::focusWidget());
        Dialogs::queueAnswer(Dialogs::Answer::No);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!Dialogs::answersPending());
        QVERIFY(!e.window->isVisible());

        // Nothing changed: no question.
        Dialogs::clearLog();
        e = openEditor(names);
        waitForFirstRead(read);
        activate(e.window);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!e.window->isVisible());
        QVERIFY(Dialogs::shownTexts().isEmpty());
    }

    // Tab goes through the grids and then the buttons from the top, and round again; the arrows
    // move inside a grid, and Tab in a cell being edited keeps the text and goes on.
    void tabGoesFromTheGridsToTheButtons_data() {
        QTest::addColumn<bool>("names");
        QTest::addColumn<QStringList>("chain");
        QTest::newRow("names") << true << QStringList{"StringGridSoils", "StringGridObjects",
                                                      "btnFromDevice",   "btnToDevice",
                                                      "btnFromFile",     "btnToFile",
                                                      "btnDefault",      "btnClose"};
        QTest::newRow("ku") << false
                            << QStringList{"StringGridCoefKu", "btnFromDevice", "btnToDevice",
                                           "btnFromFile",      "btnToFile",     "ButtonDefault",
                                           "btnClose"};
    }
    void tabGoesFromTheGridsToTheButtons() {
        QFETCH(bool, names);
        QFETCH(QStringList, chain);
        start(false);
        const Editor e = openEditor(names);
        activate(e.window);
        QStringList visited{QApplication::focusWidget()->objectName()};
        for (int i = 0; i < chain.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(visited, chain + QStringList{chain.front()});

        const int row = e.grid->currentIndex().row();
        QTest::keyClick(e.grid, Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), e.grid);
        QCOMPARE(e.grid->currentIndex().row(), row + 1);
        const QModelIndex cell = e.grid->currentIndex();
        QTest::keyClicks(e.grid, u"4"_s);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), chain[1]);
        QCOMPARE(e.grid->cellText(cell.row(), cell.column()), u"4"_s);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), e.grid);
        QCOMPARE(e.grid->currentIndex(), cell);
    }

    // The names window takes any size from the least its headers need: the name columns share
    // its width, the number column keeps its own, and no header is cut.
    void namesColumnsFollowTheWindowsWidth() {
        start(false);
        TfrmObjects* e = openNames();
        const TableGrid* grids[] = {e->StringGridSoils, e->StringGridObjects};
        const auto widths = [](const TableGrid* g) {
            return QList<int>{g->columnWidth(0), g->columnWidth(1), g->columnWidth(2)};
        };
        const auto showsEveryColumnWhole = [&] {
            for (const TableGrid* g : grids) {
                const QList<int> now = widths(g);
                QCOMPARE(now[0] + now[1] + now[2], g->viewport()->width());
                for (int c = 0; c < 3; ++c)
                    QVERIFY2(now[c] >= g->fontMetrics().horizontalAdvance(g->cellText(0, c)) + 4,
                             qPrintable(g->cellText(0, c)));
                QCOMPARE(g->viewport()->height(), 6 * 18);
            }
        };
        showsEveryColumnWhole();
        const QList<int> before[] = {widths(grids[0]), widths(grids[1])};

        const QSize wider = e->size() + QSize(200, 100);
        e->resize(wider);
        QTRY_COMPARE(e->size(), wider);
        QTRY_COMPARE(grids[0]->columnWidth(1) + grids[0]->columnWidth(2),
                     before[0][1] + before[0][2] + 200);
        for (int g = 0; g < 2; ++g) {
            const QList<int> now = widths(grids[g]);
            QCOMPARE(now[0], before[g][0]);
            QVERIFY(now[1] >= before[g][1] + 99 && now[2] >= before[g][2] + 99);
        }
        showsEveryColumnWhole();

        e->resize(100, 100);
        QTRY_COMPARE(e->size(), e->minimumSize());
        QTRY_COMPARE(grids[0]->columnWidth(1) + grids[0]->columnWidth(2),
                     grids[0]->viewport()->width() - grids[0]->columnWidth(0));
        showsEveryColumnWhole();
    }
};

QTEST_MAIN(TestEditors)
#include "test_editors.moc"
