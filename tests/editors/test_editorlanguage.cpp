// The names and Ku editors follow a switch of the program's language made in the main window
// while they are open: captions in the new language, the grids' contents and the changed flag
// as they were, a cell being typed in still being typed in.

#include "support/appfixture.h"
#include "support/editorwindows.h"

#include "app/editors/formcoefku.h"
#include "app/editors/formobjects.h"
#include "app/editors/tablegrid.h"
#include "model/model.h"
#include "usb/events.h"
#include "usb/protocol.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>

#include <cstring>
#include <functional>

using namespace Qt::StringLiterals;

class TestEditorLanguage : public QObject {
    Q_OBJECT

    std::unique_ptr<AppFixture> f;
    std::unique_ptr<TForm1> w;

    // A Russian main window with the simulated instrument plugged in; its soil names 5..9 are
    // blank, so that "Defaults" has names to fill in.
    void startRussian() {
        f = std::make_unique<AppFixture>();
        f->writeSettings({{"Config", "LangId", "Rus"}});
        QDir(f->dir.path()).mkpath("sim");
        QFile soils(f->path("sim/soils.bin"));
        QVERIFY(soils.open(QIODevice::WriteOnly));
        soils.write(QByteArray(NameTableSize, '\0'));
        soils.close();
        qputenv("VRK12_SIM_DATA", f->path("sim").toLocal8Bit());
        qputenv("VRK12_SIM_PRESENT", "1");
        namesEditorState() = {};
        kuEditorState() = {};
        std::memset(CoefKu, 0, sizeof CoefKu);
        w = f->start();
        QCOMPARE(LanguageFlag.load(), int(LangRussian));
        w->AObjects->setEnabled(true);
        w->ACoefKu->setEnabled(true);
        QTRY_VERIFY_WITH_TIMEOUT(DeviceConnected.load(), 10000);
    }
    // Types `text` key by key into the grid's current cell, as the keyboard does.
    static void type(TableGrid* grid, const QString& text) {
        for (const QChar c : text) {
            QWidget* target = grid->findChild<QLineEdit*>();
            if (!target || !target->isVisible())
                target = grid;
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(target, &press);
        }
    }
    static QStringList dataCells(TableGrid* grid, int firstColumn) {
        QStringList cells;
        for (int r = 1; r < grid->rowCount(); ++r)
            for (int c = firstColumn; c < grid->columnCount(); ++c)
                cells << grid->cellText(r, c);
        return cells;
    }

    // What the test needs of either editor.
    struct Editor {
        QWidget* window = nullptr;
        QList<TableGrid*> grids;
        int firstTypedColumn = 1; // columns from here on hold what was read or typed
        QPushButton* button = nullptr;
        std::function<QString(int)> title, buttonText, header;
        std::function<bool()> changed;
    };
    Editor open(bool names) {
        if (names) {
            w->AObjects->trigger();
            TfrmObjects* e = TfrmObjects::instance();
            // The name columns say their language themselves, in both.
            return {e,
                    {e->StringGridSoils, e->StringGridObjects},
                    1,
                    e->btnFromDevice,
                    [](int l) { return Msg(MsgId::NamesWindowTitle, l); },
                    [](int l) { return Msg(MsgId::ButtonFromDevice, l); },
                    [](int) { return u"Soil name"_s; },
                    [] { return namesEditorState().namesChanged; }};
        }
        w->ACoefKu->trigger();
        TfrmCoefKu* e = TfrmCoefKu::instance();
        return {e,
                {e->StringGridCoefKu},
                2,
                e->btnToDevice,
                [](int l) { return Msg(MsgId::KuWindowTitle, l); },
                [](int l) { return Msg(MsgId::ButtonToDevice, l); },
                [](int l) { return Msg(MsgId::ColumnSoilName, l); },
                [] { return kuEditorState().coefficientsChanged; }};
    }
    static QString headerOf(const Editor& e, bool names) {
        return e.grids.front()->cellText(0, names ? 2 : 1);
    }
    void compareCaptions(const Editor& e, bool names, int language) {
        QCOMPARE(e.window->windowTitle(), e.title(language));
        QCOMPARE(e.button->text(), e.buttonText(language));
        QCOMPARE(headerOf(e, names), e.header(language));
    }

private slots:
    void cleanup() {
        deleteOpenEditors();
        w.reset();
        f.reset();
        qunsetenv("VRK12_SIM_PRESENT");
        LanguageFlag = LangRussian;
    }

    void captionsFollowTheSwitchAndTheGridsStay_data() {
        QTest::addColumn<bool>("names");
        QTest::newRow("names") << true;
        QTest::newRow("ku") << false;
    }
    void captionsFollowTheSwitchAndTheGridsStay() {
        QFETCH(bool, names);
        startRussian();
        const Editor e = open(names);
        QVERIFY(e.window && e.window->isVisible());
        // The automatic read fills the grids and leaves nothing changed.
        QTRY_COMPARE_WITH_TIMEOUT(w->statusText(),
                                  Msg(names ? MsgId::ObjectNamesRead : MsgId::KuRead, LangRussian),
                                  10000);
        QTRY_VERIFY(!UsbEvents().USBThreadBusyEvent->isSet());
        compareCaptions(e, names, LangRussian);
        QList<QStringList> read;
        for (TableGrid* grid : e.grids)
            read << dataCells(grid, e.firstTypedColumn);
        QVERIFY(!read.back().join(QString()).isEmpty());
        QVERIFY(!e.changed());

        w->ALangEng->trigger();
        QCOMPARE(LanguageFlag.load(), int(LangEnglish));
        compareCaptions(e, names, LangEnglish);
        for (qsizetype g = 0; g < e.grids.size(); ++g)
            QCOMPARE(dataCells(e.grids[g], e.firstTypedColumn), read[g]);
        QVERIFY(!e.changed());
        if (!names) {
            // The soil names are the program's, not typed: they take the language too.
            QCOMPARE(e.grids.front()->cellText(2, 1),
                     Model::PreparePrintSoilName(w->archive(), 1, LangEnglish));
            QVERIFY(e.grids.front()->cellText(2, 1) !=
                    Model::PreparePrintSoilName(w->archive(), 1, LangRussian));
        }

        // A cell being typed in when the language changes is still being typed in after.
        TableGrid* grid = e.grids.front();
        grid->setCurrentCell(3, e.firstTypedColumn);
        const QString sep = QLocale().decimalPoint();
        const QString first = names ? u"Гли"_s : u"0"_s + sep;
        const QString rest = names ? u"на"_s : u"95"_s;
        type(grid, first);
        w->ALangRus->trigger();
        compareCaptions(e, names, LangRussian);
        type(grid, rest);
        QTest::keyClick(grid->findChild<QLineEdit*>(), Qt::Key_Return);
        QCoreApplication::processEvents();
        QCOMPARE(grid->cellText(3, e.firstTypedColumn), first + rest);
        QVERIFY(e.changed());

        if (!names) {
            // Soils 5..9 have no names in the project: "Defaults" shows the default ones, in
            // the language shown.
            auto* ku = static_cast<TfrmCoefKu*>(e.window);
            ku->ButtonDefault->click();
            QCOMPARE(grid->cellText(6, 1), QString::fromUtf16(Model::DefaultSoilNames[0][0]));
            w->ALangEng->trigger();
            QCOMPARE(grid->cellText(6, 1), QString::fromUtf16(Model::DefaultSoilNames[0][1]));
            QCOMPARE(ku->ButtonDefault->text(), Msg(MsgId::ButtonDefaults, LangEnglish));
        }
    }
};

QTEST_MAIN(TestEditorLanguage)
#include "test_editorlanguage.moc"
