// The names and Ku editors through the main window's commands, with the instrument simulator
// behind the real worker: what the grids show, what lands in the instrument and in files, and
// the texts the user is given.

#include "appfixture.h"

#include "cp1251.h"
#include "events.h"
#include "formcoefku.h"
#include "formobjects.h"
#include "model.h"
#include "protocol.h"
#include "tablefiles.h"
#include "tablegrid.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>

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
        return TfrmObjects::openWindow();
    }
    TfrmCoefKu* openKu() {
        w->ACoefKu->trigger();
        return TfrmCoefKu::openWindow();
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
        if (auto* e = TfrmObjects::openWindow())
            delete e;
        if (auto* e = TfrmCoefKu::openWindow())
            delete e;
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
        QTRY_VERIFY(TfrmObjects::openWindow() == nullptr);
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
        QCOMPARE(TfrmObjects::openWindow(), e);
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
        e->btnToDevice->click();
        QCOMPARE(w->statusText(), u"The coefficients of calculating Ku are saved in the device"_s);
        QCOMPARE(simFile("ku.bin"), QByteArray(KuTableBytes, 0));
        QVERIFY(!kuEditorState().coefficientsChanged);
    }

    // A file with only "_A2" passes the check and empties the cells; a file of the other
    // separator shows red and keeps the instrument's coefficients when written.
    void kuFiles() {
        KuEntry table[10] = {};
        for (int n = 0; n < 10; ++n)
            table[n] = {float(n + 1), float(-n), 5.0f};
        start(true, {}, table);
        TfrmCoefKu* e = openKu();
        waitForFirstRead(u"Calculation coefficients Ku are read"_s);
        TableGrid* grid = e->StringGridCoefKu;

        QVERIFY(TableFiles::writeFileAtomically(f->path("a2.CoefKuVrk"),
                                                "[CoefKu]\r\nCoefKu_01_A2=1.5\r\n"));
        Dialogs::queueFileName(f->path("a2.CoefKuVrk"));
        e->btnFromFile->click();
        QCOMPARE(w->statusText(),
                 "The coefficient values are read from the file "_L1 + f->path("a2.CoefKuVrk"));
        for (int r = 1; r <= 10; ++r)
            QVERIFY(grid->cellText(r, 2).isEmpty() && grid->cellText(r, 3).isEmpty());

        const QString other = sep() == u"," ? u"."_s : u","_s;
        QVERIFY(TableFiles::writeFileAtomically(
            f->path("other.CoefKuVrk"), ("[CoefKu]\r\nCoefKu_01_A0=7" + other +
                                         "5000e+00\r\nCoefKu_02_A1=2" + sep() + "5000e+00\r\n")
                                            .toUtf8()));
        Dialogs::queueFileName(f->path("other.CoefKuVrk"));
        e->btnFromFile->click();
        QVERIFY(kuEditorState().coefficientsChanged);
        grid->setCurrentCell(5, 2);
        QCOMPARE(cellColour(grid, 1, 2), QColor(Qt::red));
        QVERIFY(cellColour(grid, 2, 3) != QColor(Qt::red));
        QVERIFY(cellColour(grid, 3, 2) != QColor(Qt::red)); // empty: not red

        Dialogs::queueAnswer(Dialogs::Answer::Yes);
        QVERIFY(e->close());
        QCOMPARE(Dialogs::shownTexts().last(), u"Coefficients changed. Save to device?"_s);
        KuEntry kept[10];
        const QByteArray bytes = simFile("ku.bin");
        QCOMPARE(bytes.size(), KuTableBytes);
        std::memcpy(kept, bytes.constData(), sizeof kept);
        QCOMPARE(kept[0].A0, 1.0f); // the red text kept the instrument's value
        QCOMPARE(kept[1].A1, 2.5f);
        QCOMPARE(kept[4].A0, 5.0f); // empty cells too
        for (const KuEntry& k : kept)
            QCOMPARE(k.A2, 0.0f);
    }

    // The fixed cells look like buttons; the grids need no scroll bars.
    void gridsArePaintedAsDescribed() {
        start(false);
        TfrmObjects* names = openNames();
        TableGrid* grid = names->StringGridSoils;
        QCOMPARE(grid->columnWidth(0), 25);
        QCOMPARE(grid->columnWidth(1), 120);
        QCOMPARE(grid->rowHeight(3), 18);
        QCOMPARE(grid->viewport()->size(), QSize(265, 108));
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
};

QTEST_MAIN(TestEditors)
#include "test_editors.moc"
