// The main window driven as a user drives it, with every dialog answered in advance.

#include "support/appfixture.h"

#include "app/common/dialogs.h"
#include "app/mainwindow/formlanguage.h"
#include "app/mainwindow/formmain.h"
#include "app/mainwindow/formstatus.h"
#include "app/mainwindow/resultgrids.h"
#include "app/mainwindow/skins.h"
#include "i18n/messages.h"
#include "model/comments.h"
#include "model/projectfile.h"
#include "model/synth.h"

#include <QCheckBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

// Starts the real main window on a throwaway AppFixture folder, triggers its actions, and compares
// widgets, archive, settings and files with what the action should leave behind. Dialogs are
// answered from a queue, so file names and answers must be queued before the action that asks for
// them, in the order they will be used. Settings likewise have to be written before the window
// starts. The dialog log and queue, LanguageFlag and the current skin are shared by the whole
// process and outlive a single test. The fixture is declared before its window, so the window is
// destroyed first, while its folder still exists.
class TestFormMain : public QObject {
    Q_OBJECT

private slots:
    // The log is shared by all tests, so emptying it here lets a test compare absolute counts,
    // such as two file dialogs since its own start.
    void init() { Dialogs::clearLog(); }
    void cleanup() {
        // A leftover answer means an expected question never came up. It would also be taken by
        // the first dialog of a later test and make that one fail or pass for the wrong reason.
        QVERIFY2(!Dialogs::answersPending(), "an answer was queued but not asked for");
    }

    // No settings are written beforehand, which is what makes the language chooser appear. It
    // comes up inside start(), so the choice has to be queued first.
    void firstStartShowsTheChooserAndWritesTheDefaults() {
        AppFixture f;
        TfrmLanguage::queueChoice(LangEnglish);
        auto w = f.start();
        QCOMPARE(int(LanguageFlag), LangEnglish);
        // No stored size: a usable window (its size and place are checked in test_keyboard).
        QVERIFY(w->width() >= std::min(1024, w->screen()->availableGeometry().width()));
        // Table 1 takes the width its columns need, within the limits of a stored ratio.
        QVERIFY(w->table1Ratio() >= 0.2 && w->table1Ratio() <= 0.8);
        QVERIFY(w->CheckBoxS->isChecked());
        QVERIFY(w->CheckBoxF->isChecked());
        QCOMPARE(Skins::current(), 1);
        QCOMPARE(Skins::skinName(1), QString("Acryl (internal)"));
        QVERIFY(Skins::rim());
        QVERIFY(w->skinItems[1]->isChecked());
        const IniFile ini = f.settings();
        QCOMPARE(ini.readString("Config", "LangId"), QString("Eng"));
        // The default of -1 keeps a missing key apart from a stored count; the first start must
        // have written 1.
        QCOMPARE(ini.readInteger("Config", "Uses", -1), 1);
        QVERIFY(w->windowTitle().startsWith("VRK-1.2. Drop weight tester ("));
        QCOMPARE(w->frmStatusWindow->windowTitle(), Msg(179, LangEnglish));
    }

    void chooserClosedWithoutAChoiceKeepsRussian() {
        AppFixture f;
        // The flag is global and an earlier test may have left it at English, so it is set to
        // Russian to make "keeps" meaningful. The queued -1 stands for closing the chooser without
        // choosing, and the language kept is still written to the settings.
        LanguageFlag = LangRussian;
        TfrmLanguage::queueChoice(-1);
        auto w = f.start();
        QCOMPARE(int(LanguageFlag), LangRussian);
        QCOMPARE(f.settings().readString("Config", "LangId"), QString("Rus"));
    }

    // Table1Width is stored in millionths of the available width: 333000 reads back as 0.333,
    // while 900000 (0.9) is limited to 0.8 and 100000 (0.1) is raised to 0.2.
    void windowBoundsAndTableRatioAreLimited_data() {
        QTest::addColumn<int>("table1Width");
        QTest::addColumn<double>("ratio");
        QTest::newRow("too wide") << 900000 << 0.8;
        QTest::newRow("too narrow") << 100000 << 0.2;
        QTest::newRow("in range") << 333000 << 0.333;
    }
    void windowBoundsAndTableRatioAreLimited() {
        QFETCH(int, table1Width);
        QFETCH(double, ratio);
        AppFixture f;
        f.writeSettings({{"Config", "LangId", "Eng"},
                         {"FormMain", "Table1Width", QString::number(table1Width)},
                         {"FormMain", "Width", "800"},
                         {"FormMain", "Height", "99999"},
                         {"FormMain", "Left", "99999"},
                         {"FormMain", "Top", "-50"}});
        auto w = f.start();
        QVERIFY2(qAbs(w->table1Ratio() - ratio) < 0.01,
                 qPrintable(QString::number(w->table1Ratio())));
        // Positions are taken relative to the available area, whose origin need not be 0,0 when a
        // panel occupies an edge. The stored Left of 99999 becomes the last position that still
        // shows the whole window: with an area 1920 wide and a window 800 wide that is 1120. The
        // Top of -50 becomes 0, and the height is cut to the area's height.
        const QRect screen = w->screen()->availableGeometry();
        QCOMPARE(w->height(), screen.height());
        QCOMPARE(w->x() - screen.left(), screen.width() - w->width());
        QCOMPARE(w->y() - screen.top(), 0);
    }

    void titles_data() {
        // The number serves both to pick the LangId written to the settings and as the language
        // argument of Msg: 0 is Russian, 1 is English.
        QTest::addColumn<int>("language");
        QTest::addColumn<bool>("modified");
        QTest::addColumn<QString>("title");
        QTest::newRow("ru") << 0 << false << QString::fromUtf8("ВРК-1.2 - Site");
        QTest::newRow("ru modified") << 0 << true << QString::fromUtf8("ВРК-1.2 - Site *");
        QTest::newRow("en") << 1 << false << QString("VRK-1.2 - Site");
        QTest::newRow("en modified") << 1 << true << QString("VRK-1.2 - Site *");
    }
    void titles() {
        QFETCH(int, language);
        QFETCH(bool, modified);
        QFETCH(QString, title);
        AppFixture f;
        f.writeSettings({{"Config", "LangId", language ? "Eng" : "Rus"}});
        auto w = f.start();
        // Only the name is set and no such file is created: the title is built from the name and
        // the modified mark alone, dropping the folder and the extension.
        w->document().setFileName(f.path("Site.vrk12"));
        w->document().setModified(modified);
        QCOMPARE(w->NewApplicationTitle(), QString("Site"));
        QCOMPARE(w->windowTitle(), title);
        QCOMPARE(Dialogs::applicationTitle(), title);
        // With no file name the title falls back to a message text: number 0 for an untouched
        // project, number 1 plus " *" for a modified one. A part in brackets follows, of which
        // only the brackets are checked.
        w->document().setFileName(QString());
        w->NewApplicationTitle();
        const QString none = modified ? Msg(1, language) + " *" : Msg(0, language);
        QVERIFY(w->windowTitle().startsWith(none + " ("));
        QVERIFY(w->windowTitle().endsWith(")"));
    }

    void openFillsBothTables() {
        AppFixture f;
        const QString file = f.synthProject("small.vrk12", 23, 4);
        auto w = f.startEnglishAndOpen(file);
        const Archive& a = w->archive();
        QCOMPARE(a.RecordCount, 23u);
        auto* model = static_cast<Table1Model*>(w->StringGrid1->model());
        QCOMPARE(model->dataRowCount(), int(a.SeriesCount));
        QCOMPARE(model->gridText(0, 0), QString("№ series"));
        const int last = int(a.SeriesCount) - 1;
        // A series index becomes a grid row by adding 2, because the first two grid rows are
        // headers; with 5 series the last one has index 4 and stands in row 6. The expected texts
        // come from table1Row, so the test checks what the grid holds against the archive, not the
        // formatting itself.
        const Table1Row expected = table1Row(a, last, LangEnglish);
        for (int c = 0; c < Table1Columns; ++c)
            QCOMPARE(model->gridText(last + 2, c), expected[size_t(c)]);
        // Opening a project selects its last series, and the comment editor must follow to the
        // same index, counted without the header rows.
        QCOMPARE(w->StringGrid1->currentGridRow(), last + 2);
        QCOMPARE(w->CommentEngine.CurrentSeries, last);
        const int drops = table2DropCount(a, last);
        // Column 0 holds the labels and each drop takes one more, so 3 drops give 4 columns. The
        // minimum of 2 keeps one value column even for a series without drops.
        QCOMPARE(w->StringGrid2->columnCount(), std::max(2, drops + 1));
        const auto col = table2Column(a, last, 1);
        for (int r = 1; r < Table2Rows; ++r)
            QCOMPARE(w->StringGrid2->item(r, 1)->text(), col[size_t(r)]);
        QVERIFY(w->statusText().startsWith("File readed \"small.vrk12\"(Series: "));
        QVERIFY(w->windowTitle().startsWith("VRK-1.2 - small"));
        QCOMPARE(f.settings().readString("Config", "LastReadPath"), f.path(""));
    }

    void openingADamagedFileWarnsAndKeepsTheOpenProject() {
        AppFixture f;
        f.writeSettings({{"Config", "LangId", "Eng"}});
        const QString good = f.synthProject("good.vrk12", 10, 1);
        const QString bad = f.path("bad.vrk12");
        QFile::copy(good, bad);
        {
            // ReadWrite matters, since opening for writing alone would truncate the copy.
            // Overwriting six bytes in place keeps the length, so it is the checksum that rejects
            // the file and not a size check. The block closes the file, which puts the bytes on
            // disk before the window reads it.
            QFile b(bad);
            QVERIFY(b.open(QIODevice::ReadWrite));
            b.seek(100);
            b.write("damage");
        }
        auto w = f.start();
        Dialogs::queueFileName(good);
        w->AOpen->trigger();
        QVERIFY(w->archive().RecordCount > 0);
        Dialogs::queueFileName(bad);
        Dialogs::queueAnswer(Dialogs::Answer::Ok);
        w->AOpen->trigger();
        // Why, and nothing of the open project lost.
        QCOMPARE(Dialogs::shownTexts().last(),
                 QString("File is not readable or damaged: bad.vrk12.\nThe checksum does not "
                         "match: the data in the file are damaged."));
        QCOMPARE(w->archive().RecordCount, 10u);
        QVERIFY(!static_cast<Table1Model*>(w->StringGrid1->model())->gridText(2, 0).isEmpty());
        QCOMPARE(w->projectFileName(), good);
    }

    void unopenableFileBringsTheDialogBack() {
        AppFixture f;
        f.writeSettings({{"Config", "LangId", "Eng"}});
        auto w = f.start();
        // A name that cannot be opened leads back to the Open dialog without a message box. The
        // empty name queued next counts as Cancel and ends the loop, hence exactly two dialogs.
        Dialogs::queueFileName(f.path("missing.vrk12"));
        Dialogs::queueFileName(QString()); // then Cancel
        w->AOpen->trigger();
        QCOMPARE(Dialogs::fileDialogCalls().size(), 2);
        QVERIFY(Dialogs::shownTexts().isEmpty());
    }

    void saveAsAppendsTheExtensionAndSaveWritesInPlace() {
        AppFixture f;
        const QString file = f.synthProject("src.vrk12", 15, 2);
        auto w = f.startEnglishAndOpen(file);
        // Clearing the name makes the project look as if it had never been saved, so Save As has
        // to propose a name of its own; the pattern below checks that proposal's form.
        w->document().setFileName(QString());
        Dialogs::queueFileName(f.path("copy.txt"));
        w->ASaveAs->trigger();
        // The extension is added to what was typed and does not replace a different one:
        // "copy.txt" becomes "copy.txt.vrk12".
        QCOMPARE(w->projectFileName(), f.path("copy.txt.vrk12"));
        QVERIFY(QFile::exists(f.path("copy.txt.vrk12")));
        QVERIFY(!w->modified());
        QVERIFY(w->statusText().startsWith("File saved \"" + f.path("copy.txt.vrk12") + "\" ("));
        const QRegularExpression proposed("^\\d{6}\\.\\d{4}\\.vrk12$");
        QVERIFY(proposed.match(Dialogs::fileDialogCalls().last().proposedName).hasMatch());

        // Save goes to the project's own file without asking.
        w->document().setModified(true);
        w->ASave->trigger();
        QVERIFY(!w->modified());
        // The two calls are the Open that loaded the project and the Save As above; Save must not
        // have added a third.
        QCOMPARE(Dialogs::fileDialogCalls().size(), 2);
    }

    // Without a project the commands that need one are disabled: Ctrl+S writes nothing and
    // asks nothing. The Save command itself still refuses an empty archive.
    void saveWithAnEmptyArchiveWritesNothing() {
        AppFixture f;
        f.writeSettings({{"Config", "LangId", "Eng"}});
        auto w = f.start();
        for (QAction* command :
             {w->ASave, w->ASaveAs, w->APrint, w->APrintProtocol, w->AExportPoints, w->ACopyTable1,
              w->ACopyBlockTable1, w->ACopyTable2, w->ACopyGraph, w->ACopyGraphDataS,
              w->ACopyGraphDataF, w->ADeleteResults, w->AAcceptance, w->ALotStatistics,
              w->AAcceptanceSummary})
            QVERIFY2(!command->isEnabled(), qPrintable(command->objectName()));
        QVERIFY(w->AOpen->isEnabled());
        // With a name set, a save that slipped through would go straight to this path without a
        // dialog, so the checks that the file does not exist can really catch it.
        w->document().setFileName(f.path("x.vrk12"));
        w->activateWindow();
        // Shortcuts are only delivered to an active window. Without this wait the key press could
        // be lost and the test would pass without trying anything.
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QTest::keyClick(w.get(), Qt::Key_S, Qt::ControlModifier);
        QVERIFY(Dialogs::shownTexts().isEmpty());
        QVERIFY(!QFile::exists(f.path("x.vrk12")));
        Dialogs::queueAnswer(Dialogs::Answer::Ok);
        // Calls the command's method directly, because trigger() on a disabled action does nothing
        // and would never reach the refusal of an empty archive.
        w->ASaveExecute();
        QCOMPARE(Dialogs::shownTexts(), QStringList{"Archive is empty"});
        QVERIFY(!QFile::exists(f.path("x.vrk12")));

        // A project enables them; closing it disables them again.
        Dialogs::queueFileName(f.synthProject("p.vrk12", 20, 4));
        w->AOpen->trigger();
        QVERIFY(w->ASave->isEnabled() && w->APrint->isEnabled() && w->ACopyTable2->isEnabled());
        w->AClose->trigger();
        QVERIFY(!w->ASave->isEnabled() && !w->APrint->isEnabled() && !w->ACopyTable2->isEnabled());
        QVERIFY(!w->AAcceptance->isEnabled() && !w->ALotStatistics->isEnabled());
    }

    void failedWriteKeepsTheOldFileAndTheModifiedMark() {
        AppFixture f;
        // The project has to be larger than the 1 MiB allowed below; a small one would fit under
        // the limit and the save would succeed.
        const QString file = f.synthProject("site.vrk12", 2047, 3);
        auto w = f.startEnglishAndOpen(file);
        QFile original(file);
        QVERIFY(original.open(QIODevice::ReadOnly));
        const QByteArray before = original.readAll();
        original.close();
        w->document().setModified(true);
        Dialogs::queueAnswer(Dialogs::Answer::Ok);
        {
            // The limit gets a block of its own so that it covers the save and nothing after it. 1
            // << 20 is 1,048,576 bytes.
            FileSizeLimit limit(1 << 20); // the disk "fills up" after 1 MiB
            w->ASave->trigger();
        }
        QCOMPARE(Dialogs::shownTexts().last(),
                 "Can't create data file. It may be no free space or disk is write protected: " +
                     file);
        QVERIFY(w->modified());
        // The file is opened afresh and compared with the bytes read before the attempt, so a
        // partly overwritten or truncated project would show up here.
        QVERIFY(original.open(QIODevice::ReadOnly));
        QCOMPARE(original.readAll(), before);
    }

    void saveAsIntoAMissingFolderOffersRetry() {
        AppFixture f;
        const QString file = f.synthProject("a.vrk12", 5, 3);
        auto w = f.startEnglishAndOpen(file);
        // The answers are used in turn: the first name fails, Retry brings the Save As dialog
        // back, and the second name is the one the project keeps.
        Dialogs::queueFileName(f.path("no/such/folder/b.vrk12"));
        Dialogs::queueAnswer(Dialogs::Answer::Retry);
        Dialogs::queueFileName(f.path("b.vrk12"));
        w->ASaveAs->trigger();
        QCOMPARE(w->projectFileName(), f.path("b.vrk12"));
        QVERIFY(QFile::exists(f.path("b.vrk12")));
    }

    void closeAsksToSaveAndEmptiesEverything() {
        AppFixture f;
        const QString file = f.synthProject("c.vrk12", 12, 5);
        auto w = f.startEnglishAndOpen(file);
        w->document().setModified(true);
        // No drops the changes and lets the close go on, after which archive, file name, modified
        // mark and title must all be back to the state without a project.
        Dialogs::queueAnswer(Dialogs::Answer::No);
        w->AClose->trigger();
        QCOMPARE(Dialogs::shownTexts().last(), QString("Data changed. Save to file?"));
        QCOMPARE(w->archive().RecordCount, 0u);
        QCOMPARE(w->archive().SeriesCount, 0u);
        QVERIFY(w->projectFileName().isEmpty());
        QVERIFY(!w->modified());
        QVERIFY(w->windowTitle().startsWith("VRK-1.2. Drop weight tester"));
    }

    void commentWithALineBreakTravelsThroughSaveAndOpen() {
        AppFixture f;
        const QString file = f.synthProject("k.vrk12", 30, 6);
        auto w = f.startEnglishAndOpen(file);
        // Grid row 3 is the series with index 1, after the two header rows; GetComment(1) further
        // down asks for the same series.
        w->StringGrid1->setCurrentGridRow(3);
        w->MemoComment->setPlainText("a\nb");
        // Typing marks the project modified at once, but the text itself waits for a 30-second
        // timer. Whatever saves the project must therefore write the waiting text first, or the
        // last edit would be missing from the file.
        QVERIFY(w->TimerWriteComment.isActive());
        QCOMPARE(w->TimerWriteComment.interval(), 30000);
        QVERIFY(w->modified());
        w->ASave->trigger(); // flushes the pending comment first
        QVERIFY(!w->TimerWriteComment.isActive());

        // Another series, then back: the comment comes from the file.
        w->StringGrid1->setCurrentGridRow(2);
        QCOMPARE(w->MemoComment->toPlainText(), QString());
        w->StringGrid1->setCurrentGridRow(3);
        QCOMPARE(w->MemoComment->toPlainText(), QString("a\nb"));

        w->AClose->trigger();
        Dialogs::queueFileName(file);
        w->AOpen->trigger();
        // The line break is stored as CR LF, while the editor works with a plain LF. The
        // conversion has to be made in both directions, or a comment would change by merely being
        // shown.
        QCOMPARE(w->GetComment(1), QString("a\r\nb"));
        w->StringGrid1->setCurrentGridRow(3);
        QCOMPARE(w->MemoComment->toPlainText(), QString("a\nb"));
        QVERIFY(!w->modified());
    }

    void useInAveragingToggledTwiceRestoresTheMeans() {
        AppFixture f;
        f.writeSettings({{"Config", "LangId", "Eng"}});
        auto w = f.start();
        auto made = std::make_unique<Archive>();
        Archive& a = *made;
        synthesizeArchive(a, 40, 11);
        int k = 0;
        // Looks for the first series with at least three drops, so that a mean remains when one is
        // left out. The loop has no upper bound and relies on this seed producing such a series.
        while (table2DropCount(a, k) < 3)
            ++k;
        // Clears the exclusion marks of the first three drops so that the first click is certain
        // to exclude. The results derived from the marks must then be recalculated, or the mean
        // noted below would belong to the old marks.
        for (int i = 0; i < 3; ++i)
            a.Records[a.SeriesStart[k] + i].Excluded = 0;
        recalcAll(a);
        // The document takes over the archive and "made" is empty afterwards. As the project did
        // not come through the Open command, the table is filled by hand on the next line.
        w->document().replace(std::move(made), {}, QString(), false);
        w->DataTable1Fill();
        w->StringGrid1->setCurrentGridRow(k + 2);
        auto* model = static_cast<Table1Model*>(w->StringGrid1->model());
        const QString meanBefore = model->gridText(k + 2, 3);
        // Row 7 holds the use-in-averaging mark, and column 2 is the second drop because column 0
        // holds the labels. Excluding it must change the mean in column 3 of table 1, and
        // including it again must restore the very same text.
        w->StringGrid2Click(7, 2);
        QCOMPARE(w->StringGrid2->item(7, 2)->text(), QString("-"));
        QVERIFY(model->gridText(k + 2, 3) != meanBefore);
        QVERIFY(w->modified());
        w->StringGrid2Click(7, 2);
        QCOMPARE(w->StringGrid2->item(7, 2)->text(), QString("+"));
        QCOMPARE(model->gridText(k + 2, 3), meanBefore);
    }

    void deletingARangeOfSeriesRemovesTheirComments() {
        AppFixture f;
        const QString file = f.synthProject("d.vrk12", 60, 8);
        auto w = f.startEnglishAndOpen(file);
        // This reference follows the window's archive, so the counts and numbers read through it
        // later are those after the deletion. What is needed from before is copied out here.
        const Archive& a = w->archive();
        const uint32_t seriesBefore = a.SeriesCount;
        // The test uses series indexes up to 4, so at least five series must exist.
        QVERIFY(seriesBefore >= 5);
        const uint32_t no1 = GetCurSeriesNum(a, 1), no3 = GetCurSeriesNum(a, 3),
                       no4 = GetCurSeriesNum(a, 4);
        for (int k : {1, 3, 4}) {
            w->StringGrid1->setCurrentGridRow(k + 2);
            w->MemoComment->setPlainText(QString("note %1").arg(k));
        }
        // Calls the timer's handler directly, so that the last note is stored without waiting out
        // its 30 seconds.
        w->TimerWriteCommentTimer();

        // Select rows of series 1..3 and delete them.
        w->StringGrid1->setCurrentGridRow(3);
        // The model's own rows do not count the headers, unlike setCurrentGridRow: model row 1 is
        // grid row 3. Rows 1 to 3 are thus the series with indexes 1 to 3.
        w->StringGrid1->selectionModel()->select(
            QItemSelection(w->StringGrid1->model()->index(1, 0),
                           w->StringGrid1->model()->index(3, 12)),
            QItemSelectionModel::Select | QItemSelectionModel::Rows);
        Dialogs::queueAnswer(Dialogs::Answer::Yes);
        w->ADeleteResults->trigger();
        QCOMPARE(Dialogs::shownTexts().last(),
                 QString("Delete the selected series? (%1...%2)").arg(no1).arg(no3));
        QCOMPARE(a.SeriesCount, seriesBefore - 3);
        QCOMPARE(w->statusText(), QString("Delete Result(s): %1...%2").arg(no1).arg(no3));
        // With indexes 1 to 3 gone, the former index 4 moves to 1, yet it keeps its series number.
        // Comments are stored under that number, which is why "note 4" is still found under no4.
        QCOMPARE(GetCurSeriesNum(a, 1), no4);
        IniFile store(w->document().commentFileName());
        store.load();
        QVERIFY(!store.valueExists("Comment", QString::number(no1)));
        QVERIFY(!store.valueExists("Comment", QString::number(no3)));
        QCOMPARE(store.readString("Comment", QString::number(no4)), QString("note 4"));
        // The current row stays at index 3, where the last deleted series stood; that place now
        // holds the series that had index 6.
        QCOMPARE(w->StringGrid1->currentGridRow(), 3 + 2);
        QVERIFY(w->modified());
    }

    // A switch of language shows every row in the new language at once (names of soils and
    // objects, the letters of the coordinates), with the selection and the comment kept.
    void languageSwitchRefillsTheRowsAtOnce() {
        AppFixture f;
        f.writeSettings({{"Config", "LangId", "Rus"}});
        const QString file = f.synthProject("l.vrk12", 60, 9, true);
        auto w = f.start();
        w->resize(1000, 700);
        Dialogs::queueFileName(file);
        w->AOpen->trigger();
        const Archive& a = w->archive();
        w->StringGrid1->setCurrentGridRow(4);
        const QString comment = w->MemoComment->toPlainText();
        const Table1Model& model = *w->StringGrid1->tableModel();
        // Works out every cell anew from the archive in the given language and compares it with
        // the model, so one row left in the old language is enough to return false.
        auto rowsIn = [&](int language) {
            for (uint32_t k = 0; k < a.SeriesCount; ++k)
                for (int c = 0; c < Table1Columns; ++c)
                    if (model.gridText(int(k) + 2, c) != table1Row(a, int(k), language)[size_t(c)])
                        return false;
            return true;
        };
        QVERIFY(rowsIn(LangRussian));
        QVERIFY(!rowsIn(LangEnglish)); // the fixture's rows do differ between the languages
        w->ALangEng->trigger();
        QVERIFY(rowsIn(LangEnglish));
        QCOMPARE(w->StringGrid1->currentGridRow(), 4);
        QCOMPARE(w->MemoComment->toPlainText(), comment);
        QCOMPARE(w->StringGrid2->item(1, 0)->text(), QString("Evd, MPa"));
        w->ALangRus->trigger();
        QVERIFY(rowsIn(LangRussian));
        QCOMPARE(w->StringGrid1->currentGridRow(), 4);
        // Changing the language only changes how the data are shown, so it must not make the
        // project count as modified.
        QVERIFY(!w->modified());
    }

    void languageSwitchRefreshesHeadersAndLabelWidth() {
        AppFixture f;
        f.writeSettings({{"Config", "LangId", "Rus"}});
        const QString file = f.synthProject("l.vrk12", 20, 9);
        auto w = f.start();
        w->resize(1000, 700);
        Dialogs::queueFileName(file);
        w->AOpen->trigger();
        auto* model = static_cast<Table1Model*>(w->StringGrid1->model());
        QCOMPARE(model->gridText(0, 0), QString::fromUtf8("№ серии"));
        // The labels' column: at least its usual width, and every label whole.
        const auto labelsWhole = [&] {
            // Measures the labels with the grid's own font and keeps 7 pixels of the column back,
            // so a label that only just fits the bare width counts as cut off.
            const QFontMetrics m(w->StringGrid2->font());
            for (int r = 0; r < w->StringGrid2->rowCount(); ++r)
                if (m.horizontalAdvance(w->StringGrid2->item(r, 0)->text()) >
                    w->StringGrid2->columnWidth(0) - 7)
                    return false;
            return true;
        };
        QVERIFY(w->StringGrid2->columnWidth(0) >= 160);
        QVERIFY(labelsWhole());
        const QString number = model->gridText(2, 0);
        w->ALangEng->trigger();
        QCOMPARE(int(LanguageFlag), LangEnglish);
        QCOMPARE(model->gridText(0, 0), QString("№ series"));
        QCOMPARE(w->StringGrid2->item(1, 0)->text(), QString("Evd, MPa"));
        // The English labels get a wider minimum, 180 against 160 for Russian, and the column is
        // set again on each switch.
        QVERIFY(w->StringGrid2->columnWidth(0) >= 180);
        QVERIFY(labelsWhole());
        QCOMPARE(model->gridText(2, 0), number);
        QCOMPARE(w->statusText(), QString("English is selected"));
        QCOMPARE(shownCaption(w->AOpen->text()), QString("Open..."));
        QCOMPARE(f.settings().readString("Config", "LangId"), QString("Eng"));
        w->ALangRus->trigger();
        QCOMPARE(w->statusText(), QString::fromUtf8("Выбран русский язык"));
        QVERIFY(w->StringGrid2->columnWidth(0) >= 160);
        QVERIFY(labelsWhole());
    }

    void debugModeFromSettingsIsLocked() {
        AppFixture f;
        f.writeSettings({{"Config", "LangId", "Eng"}, {"Config", "SuperUser", "1"}});
        auto w = f.start();
        QVERIFY(w->debugMode());
        QVERIFY(w->ARdFromEEPROM->isVisible());
        Dialogs::queueAnswer(Dialogs::Answer::Ok);
        // With SuperUser set in the settings the switch cannot turn debug mode off: it only shows
        // a message, and the mode stays on.
        w->itmDebugModeOnOff->trigger();
        QCOMPARE(Dialogs::shownTexts().last(), QString("Debug mode enabled via config file"));
        QVERIFY(w->debugMode());
    }

    void debugModeSwitch() {
        AppFixture f;
        f.writeSettings({{"Config", "LangId", "Eng"}});
        auto w = f.start();
        QVERIFY(!w->ARdFromEEPROM->isVisible());
        w->itmDebugModeOnOff->trigger();
        QVERIFY(w->ARdFromEEPROM->isVisible());
        QCOMPARE(w->statusText(), QString("Debug mode enabled"));
        w->itmDebugModeOnOff->trigger();
        QVERIFY(!w->ARdFromEEPROM->isVisible());
        QCOMPARE(w->statusText(), QString("Debug mode disabled"));
        const QStringList lines = w->frmStatusWindow->memo()->toPlainText().split('\n');
        // The history puts its own text before each message, so only the end of the last line is
        // compared.
        QVERIFY(lines.last().endsWith(": Debug mode disabled"));
    }

    void exitWritesTheSettingsAndRemovesTheTemporaryFolder() {
        AppFixture f;
        f.writeSettings({{"Config", "LangId", "Eng"}, {"Config", "CheckBoxF", "0"}});
        auto w = f.start();
        QVERIFY(!w->CheckBoxF->isChecked());
        // The path is copied before the exit, so the folder can still be looked up after the
        // window has removed it.
        const QString temp = w->TempFolder;
        QVERIFY(QFileInfo(temp).isDir());
        w->resize(900, 600);
        w->AExitExecute();
        QVERIFY(!QFileInfo::exists(temp));
        const IniFile ini = f.settings();
        QCOMPARE(ini.readInteger("FormMain", "Width", 0), 900);
        QCOMPARE(ini.readInteger("FormMain", "Maximized", -1), 0);
        QCOMPARE(ini.readString("FormMain", "Skin"), QString("Acryl (internal)"));
        // The default is the opposite of the expected value, so a key that was never written would
        // fail here.
        QCOMPARE(ini.readBool("Config", "CheckBoxF", true), false);
        // In millionths again: the stored share has to lie between 490,000 and 510,000, about half
        // the width.
        QVERIFY(qAbs(ini.readInteger("FormMain", "Table1Width", 0) - 500000) < 10000);
    }

    void twoCopiesGetDifferentTemporaryFolders() {
        AppFixture f;
        f.writeSettings({{"Config", "LangId", "Eng"}});
        auto first = f.start();
        // TempFolder ends with a slash, so the name is simply appended. The first window is still
        // alive and its folder holds a fresh Comment.ini, so the second start has to leave Vrk12_0
        // alone and take Vrk12_1.
        QFile young(first->TempFolder + "Comment.ini");
        QVERIFY(young.open(QIODevice::WriteOnly));
        young.close();
        auto second = f.start();
        QVERIFY(first->TempFolder.endsWith("Vrk12_0/"));
        QVERIFY(second->TempFolder.endsWith("Vrk12_1/"));
    }

    void skinsFromSettingsMenuAndExit() {
        AppFixture f;
        f.writeSettings({{"Config", "LangId", "Eng"},
                         {"FormMain", "Skin", "topaz (internal)"},
                         {"FormMain", "Border", "0"}});
        auto w = f.start();
        // "topaz" in lower case does not match "Topaz", so the start falls back to skin 0 instead
        // of 8.
        QCOMPARE(Skins::current(), 0); // names compare exactly
        QVERIFY(w->skinItems[0]->isChecked());
        QVERIFY(!Skins::rim());

        w->skinItems[8]->trigger();
        QCOMPARE(w->statusText(), QString("Skin selected: \"Topaz\""));
        QCOMPARE(Skins::current(), 8);
        QVERIFY(w->skinItems[8]->isChecked());
        w->itmExtraBorder->trigger();
        QCOMPARE(w->statusText(), QString("The rim around the window is turned on"));
        QVERIFY(Skins::rim());
        // Setting the number directly reports with a different text than choosing from the menu,
        // but it is this last selection that the exit stores.
        w->SetSkinNumber(3);
        QCOMPARE(w->statusText(), QString("Skin selection: Blue Shadows"));
        w->AExitExecute();
        QCOMPARE(f.settings().readString("FormMain", "Skin"), QString("Blue Shadows (internal)"));
        QCOMPARE(f.settings().readBool("FormMain", "Border", false), true);

        // A second fixture brings fresh settings. Skin 0 is stored as plain "Windows", without the
        // " (internal)" the other skins carry.
        AppFixture g;
        g.writeSettings({{"Config", "LangId", "Eng"}});
        auto v = g.start();
        v->skinItems[0]->trigger();
        QCOMPARE(v->statusText(), QString("Skin selected: \"Windows\""));
        v->AExitExecute();
        QCOMPARE(g.settings().readString("FormMain", "Skin"), QString("Windows"));
    }

    void commandLineJoinsItsArguments() {
        AppFixture f;
        f.writeSettings({{"Config", "LangId", "Eng"}});
        const QString file = f.synthProject("with blanks.vrk12", 7, 2);
        auto w = f.start();
        // A path with a blank arrives as two arguments when it is not quoted; they are joined with
        // one blank to give "with blanks.vrk12", and the file opens without a dialog.
        w->CommandString({f.path("with"), "blanks.vrk12"});
        QCOMPARE(w->projectFileName(), file);
        QCOMPARE(w->archive().RecordCount, 7u);
        QVERIFY(Dialogs::fileDialogCalls().isEmpty());
    }
};

QTEST_MAIN(TestFormMain)
#include "test_formmain.moc"
