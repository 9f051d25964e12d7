// Acceptance in the main window: the requirements dialog (typed limits land in the project and
// its file, a bad number is refused, Escape and Cancel change nothing, undo and redo), the
// verdict marks of table 1 (marks, hints, their colours in every look, the copies unchanged),
// and the lot statistics window (its copied text, following undo and the language).

#include "support/appfixture.h"
#include "support/fixtures.h"

#include "app/acceptance/lotstatistics.h"
#include "app/acceptance/requirementsdialog.h"
#include "app/acceptance/verdictmark.h"
#include "app/mainwindow/resultgrids.h"
#include "app/mainwindow/skins.h"
#include "model/acceptance.h"
#include "model/projectfile.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {

// One drop per series: Evd, Ku (0: the table shows "---"), S/V, object number.
struct Drop {
    float evd, ku, sv;
    uint8_t object;
};

// Series 1 passes, 2 fails Evd, 3 fails S/V, 4 lacks Ku, against Limits below.
const Drop FixtureDrops[] = {
    {52.0f, 0.98f, 2.5f, 0},
    {38.0f, 0.97f, 2.5f, 0},
    {45.0f, 0.96f, 3.6f, 1},
    {47.0f, 0.0f, 2.0f, 1},
};

AcceptanceRequirements limits() {
    AcceptanceRequirements r;
    r.evdMin = 40.0;
    r.kuMin = 0.95;
    r.svMax = 3.5;
    return r;
}

// A text with '.' as the user's decimal separator shows it.
QString local(QString text) {
    return text.replace(u'.', QLocale().decimalPoint());
}

void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

QString clipboardText() {
    return QGuiApplication::clipboard()->text();
}

} // namespace

class TestAcceptanceWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<AppFixture> f;
    QString project;

    std::unique_ptr<TForm1> openFixture() {
        f = std::make_unique<AppFixture>();
        auto a = makeArchive();
        int i = 0;
        for (const Drop& d : FixtureDrops) {
            GaugeRecord& r = a->Records[i];
            r.SeriesNo = uint16_t(i + 1);
            r.Evd = d.evd;
            r.Ku = d.ku;
            r.SV = d.sv;
            r.ObjectNo = d.object;
            r.Fmax = 7000.0f;
            r.Smax = 0.5f;
            r.DateTime = GaugeDT{41, 5, 9, 7, 3, 24};
            ++i;
        }
        a->RecordCount = uint32_t(i);
        formAllSeries(*a);
        project = f->path("site.vrk12");
        writeProjectFile(project, *a, QByteArray());
        auto w = f->startEnglishAndOpen(project);
        settle();
        return w;
    }

    static RequirementsDialog* openDialog(TForm1& w) {
        w.AAcceptance->trigger();
        settle();
        return RequirementsDialog::instance();
    }

    static Table1Model* model(TForm1& w) { return w.StringGrid1->tableModel(); }

    static QList<VerdictMark> marks(TForm1& w) {
        QList<VerdictMark> out;
        for (int r = 0; r < model(w)->dataRowCount(); ++r)
            out << model(w)->verdictMark(r);
        return out;
    }

private slots:
    void init() { Skins::apply(0, false); }
    void cleanup() {
        if (TfrmLotStatistics* s = TfrmLotStatistics::instance())
            s->close();
        if (RequirementsDialog* d = RequirementsDialog::instance())
            d->reject();
        settle();
        Skins::apply(0, false);
    }

    // Typed limits (',' or '.') land in the project and in its file's section "Acceptance";
    // the dialog shows them again with the user's separator; undo and redo bring back the
    // requirements before and after, and the marks follow.
    void typedLimitsLandInTheProject() {
        auto w = openFixture();
        QVERIFY(w->AAcceptance->isEnabled());
        QVERIFY(marks(*w).count(VerdictMark::NoMark) == 4);
        RequirementsDialog* d = openDialog(*w);
        QVERIFY(d && d->isVisible());
        QVERIFY(d->isModal());
        QCOMPARE(d->editEvdMin->text(), QString());
        // Tab goes down the fields as they are read, then to OK and Cancel.
        const QList<QWidget*> chain = {d->editEvdMin,
                                       d->editKuMin,
                                       d->editSVMax,
                                       d->editVMax,
                                       d->comboRule,
                                       d->comboLots,
                                       d->buttons->button(QDialogButtonBox::Ok),
                                       d->buttons->button(QDialogButtonBox::Cancel),
                                       d->editEvdMin};
        QCOMPARE(d->focusWidget(), chain[0]);
        for (qsizetype i = 1; i < chain.size(); ++i) {
            QTest::keyClick(d->focusWidget(), Qt::Key_Tab);
            QCOMPARE(d->focusWidget(), chain[i]);
        }
        QTest::keyClicks(d->editEvdMin, "40");
        QTest::keyClicks(d->editKuMin, "0,95");
        QTest::keyClicks(d->editSVMax, " 3.5 ");
        d->comboLots->setCurrentIndex(1);
        // Enter is OK.
        QTest::keyClick(d->editSVMax, Qt::Key_Return);
        settle();
        QVERIFY(!RequirementsDialog::instance());
        AcceptanceRequirements expected = limits();
        expected.lots = AcceptanceRequirements::Lots::Object;
        QCOMPARE(w->document().requirements(), expected);
        QVERIFY(w->modified());
        QCOMPARE(marks(*w), (QList<VerdictMark>{VerdictMark::Pass, VerdictMark::Fail,
                                                VerdictMark::Fail, VerdictMark::Missing}));
        QCOMPARE(w->AUndo->toolTip(), QString("Undo the change of the acceptance requirements"));

        d = openDialog(*w);
        QVERIFY(d);
        QCOMPARE(d->editEvdMin->text(), QString("40"));
        QCOMPARE(d->editKuMin->text(), local("0.95"));
        QCOMPARE(d->editSVMax->text(), local("3.5"));
        QCOMPARE(d->editVMax->text(), QString());
        QCOMPARE(d->comboLots->currentIndex(), 1);
        d->buttons->button(QDialogButtonBox::Cancel)->click();
        settle();

        w->ASave->trigger();
        QVERIFY(!w->modified());
        Archive read;
        const ProjectReadResult file = readProjectFile(project, read);
        QVERIFY(file.ok());
        IniFile ini;
        ini.loadFromBytes(file.comments);
        QCOMPARE(ini.readString("Acceptance", "EvdMin", {}), QString("40"));
        QCOMPARE(ini.readString("Acceptance", "KuMin", {}), QString("0.95"));
        QCOMPARE(ini.readString("Acceptance", "SVMax", {}), QString("3.5"));
        QCOMPARE(readRequirements(ini), expected);
        // Opened again, the project brings its requirements and the marks with it.
        w->ACloseExecute();
        settle();
        QCOMPARE(marks(*w).count(VerdictMark::NoMark), 1); // the empty table's one row
        QVERIFY(w->openChosenFile(project));
        settle();
        QCOMPARE(w->document().requirements(), expected);
        QCOMPARE(marks(*w)[1], VerdictMark::Fail);
        w->AUndo->trigger(); // the open
        w->AUndo->trigger(); // the close
        settle();

        w->AUndo->trigger();
        settle();
        QCOMPARE(w->document().requirements(), AcceptanceRequirements());
        QCOMPARE(marks(*w).count(VerdictMark::NoMark), 4);
        QCOMPARE(w->statusText(), QString("The change of the acceptance requirements has been "
                                          "canceled"));
        w->ARedo->trigger();
        settle();
        QCOMPARE(w->document().requirements(), expected);
        QCOMPARE(marks(*w)[1], VerdictMark::Fail);
        QCOMPARE(w->statusText(), QString("The change of the acceptance requirements has been "
                                          "restored"));
    }

    // A field that is no number of 0 or more is named, gets the keyboard, and the dialog stays
    // open; nothing changes in the project.
    void aBadNumberIsRefused_data() {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("named");
        QTest::newRow("letters in Evd") << 0 << "4O"
                                        << "Evd at least, MPa";
        QTest::newRow("negative Ku") << 1 << "-0.9"
                                     << "Ku at least";
        QTest::newRow("two separators in S/V") << 2 << "3,5.1"
                                               << "S/V at most, ms";
        QTest::newRow("infinite V") << 3 << "1e999"
                                    << "V (Evd over a lot) at most, %";
    }
    void aBadNumberIsRefused() {
        QFETCH(int, field);
        QFETCH(QString, typed);
        QFETCH(QString, named);
        auto w = openFixture();
        RequirementsDialog* d = openDialog(*w);
        QVERIFY(d);
        QLineEdit* edits[] = {d->editEvdMin, d->editKuMin, d->editSVMax, d->editVMax};
        QTest::keyClicks(d->editEvdMin, field == 0 ? typed : QString("40"));
        if (field != 0)
            QTest::keyClicks(edits[field], typed);
        QTest::keyClick(d->editEvdMin, Qt::Key_Return);
        settle();
        QCOMPARE(RequirementsDialog::instance(), d);
        QVERIFY(d->isVisible());
        QVERIFY(d->labelError->isVisible());
        QVERIFY2(d->labelError->text().startsWith(named + ": \"" + typed + "\""),
                 qPrintable(d->labelError->text()));
        QCOMPARE(d->focusWidget(), edits[field]);
        QCOMPARE(w->document().requirements(), AcceptanceRequirements());
        QVERIFY(!w->modified());
        QVERIFY(!w->AUndo->isEnabled() || w->AUndo->toolTip() != "Undo the change of the "
                                                                 "acceptance requirements");
        // Corrected, it goes through.
        edits[field]->setText(field == 0 ? QString("40") : QString("1"));
        d->buttons->button(QDialogButtonBox::Ok)->click();
        settle();
        QVERIFY(!RequirementsDialog::instance());
        QCOMPARE(w->document().requirements().evdMin, std::optional<double>(40));
    }

    // Escape and Cancel leave the project as it was, and so does OK on what it has already.
    void escapeCancelAndTheSameRequirementsChangeNothing() {
        auto w = openFixture();
        QVERIFY(w->applyRequirements(limits()));
        w->ASave->trigger();
        QVERIFY(!w->modified());
        const QString undoHint = w->AUndo->toolTip();
        for (int way = 0; way < 3; ++way) {
            RequirementsDialog* d = openDialog(*w);
            QVERIFY(d);
            if (way < 2) {
                d->editEvdMin->setText("55");
                d->comboRule->setCurrentIndex(1);
            }
            if (way == 0)
                QTest::keyClick(d->editEvdMin, Qt::Key_Escape);
            else if (way == 1)
                d->buttons->button(QDialogButtonBox::Cancel)->click();
            else
                QTest::keyClick(d->editKuMin, Qt::Key_Enter);
            settle();
            QVERIFY2(!RequirementsDialog::instance(), qPrintable(QString::number(way)));
            QCOMPARE(w->document().requirements(), limits());
            QVERIFY(!w->modified());
            QVERIFY(!w->windowTitle().contains('*'));
            QCOMPARE(w->AUndo->toolTip(), undoHint);
        }
    }

    // Without a project, and while an instrument action holds the project, the requirements
    // and the statistics cannot be opened; a choice made meanwhile is not stored.
    void lockedDuringAnInstrumentActionAndWithoutAProject() {
        f = std::make_unique<AppFixture>();
        {
            auto empty = f->start();
            QVERIFY(!empty->AAcceptance->isEnabled());
            QVERIFY(!empty->ALotStatistics->isEnabled());
        }
        auto w = openFixture();
        {
            ProjectLock::Hold hold(w->projectLock());
            w->AAcceptance->trigger();
            w->ALotStatistics->trigger();
            settle();
            QVERIFY(!RequirementsDialog::instance());
            QVERIFY(!TfrmLotStatistics::instance());
            QVERIFY(!w->applyRequirements(limits()));
            QVERIFY(QTest::qWaitFor([&] { return !w->AAcceptance->isEnabled(); }, 2000));
            QVERIFY(!w->ALotStatistics->isEnabled());
        }
        QVERIFY(w->AAcceptance->isEnabled() && w->ALotStatistics->isEnabled());
        QCOMPARE(w->document().requirements(), AcceptanceRequirements());
        QVERIFY(!w->modified());
    }

    // Each series' mark and hint, by the values table 1 shows.
    void table1MarksEachSeriesWithItsReason() {
        auto w = openFixture();
        QVERIFY(w->applyRequirements(limits()));
        QCOMPARE(marks(*w), (QList<VerdictMark>{VerdictMark::Pass, VerdictMark::Fail,
                                                VerdictMark::Fail, VerdictMark::Missing}));
        const QStringList hints = {"pass", local("fail: Evd 38.0 < 40.0"),
                                   local("fail: S/V 3.600 > 3.500"), "no data: Ku: no value"};
        for (int r = 0; r < 4; ++r)
            for (int c : {0, 3, 9})
                QCOMPARE(model(*w)->data(model(*w)->index(r, c), Qt::ToolTipRole).toString(),
                         hints[r]);
        // A drop taken out of series 2 leaves it without values: Evd 0.0 fails, Ku is missing.
        w->StringGrid1->setCurrentGridRow(3);
        w->StringGrid2Click(7, 1);
        settle();
        QCOMPARE(model(*w)->gridText(3, 3), local("0.0"));
        QCOMPARE(model(*w)->verdictHint(1), local("fail: Evd 0.0 < 40.0; Ku: no value"));
        // Only Evd set: series 4 passes too.
        AcceptanceRequirements evdOnly;
        evdOnly.evdMin = 40.0;
        w->AUndo->trigger();
        settle();
        QVERIFY(w->applyRequirements(evdOnly));
        QCOMPARE(marks(*w), (QList<VerdictMark>{VerdictMark::Pass, VerdictMark::Fail,
                                                VerdictMark::Pass, VerdictMark::Pass}));
        // The language switch gives the hints in Russian.
        w->ALangRus->trigger();
        settle();
        QCOMPARE(model(*w)->verdictHint(1), local("не соответствует: Evd 38.0 < 40.0"));
        // With no requirement set, no marks.
        QVERIFY(w->applyRequirements(AcceptanceRequirements()));
        QCOMPARE(marks(*w).count(VerdictMark::NoMark), 4);
    }

    // The copies of table 1 (whole, a block) and table 2 are the same with marks and without.
    void theCopiesStayAsTheyAre() {
        auto w = openFixture();
        auto copies = [&] {
            QStringList out;
            w->ACopyTable1->trigger();
            out << clipboardText();
            w->StringGrid1->setSelectionGridRect(QRect(QPoint(0, 3), QPoint(12, 4)));
            w->ACopyBlockTable1->trigger();
            out << clipboardText();
            w->ACopyTable2->trigger();
            out << clipboardText();
            return out;
        };
        const QStringList before = copies();
        QVERIFY(before[0].contains(local("38.0")));
        QVERIFY(w->applyRequirements(limits()));
        QCOMPARE(copies(), before);
    }

    // The marks are painted as their symbols' colours, readable on plain and selected cells in
    // every look, red for a failure and green for a pass; the number beside them stays whole.
    void marksReadInEveryLook_data() {
        QTest::addColumn<int>("look");
        for (int n = 0; n <= Skins::Count; ++n)
            QTest::newRow(qPrintable(Skins::caption(n))) << n;
    }
    void marksReadInEveryLook() {
        QFETCH(int, look);
        auto w = openFixture();
        QVERIFY(w->applyRequirements(limits()));
        Skins::apply(look, false);
        w->StringGrid1->setSelectionGridRect(QRect(QPoint(0, 3), QPoint(12, 3))); // series 2
        settle();
        TStringGrid1* grid = w->StringGrid1;
        const QImage picture = grid->viewport()->grab().toImage();
        const int room = verdictMarkRoom(grid->font());
        const QFontMetricsF metrics(grid->font());
        for (int r = 0; r < 4; ++r) {
            const QRect cell = grid->visualRect(model(*w)->index(r, 0)).adjusted(0, 1, -1, -1);
            QVERIFY2(metrics.horizontalAdvance(model(*w)->gridText(r + 2, 0)) + 3 <=
                         cell.width() - room,
                     "the mark covers the number");
            const QRect mark(cell.right() - room + 1, cell.top(), room - 1, cell.height());
            QHash<QRgb, int> counts;
            for (int y = mark.top(); y <= mark.bottom(); ++y)
                for (int x = mark.left(); x <= mark.right(); ++x)
                    ++counts[picture.pixel(x, y) & 0xffffff];
            QRgb background = 0;
            int most = 0;
            for (auto it = counts.cbegin(); it != counts.cend(); ++it)
                if (it.value() > most) {
                    most = it.value();
                    background = it.key();
                }
            QColor best;
            double ratio = 1;
            for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
                const double c = markContrast(QColor(it.key()), QColor(background));
                if (c > ratio) {
                    ratio = c;
                    best = QColor(it.key());
                }
            }
            const QString where = QStringLiteral("row %1: %2 %3 on %4")
                                      .arg(r)
                                      .arg(ratio)
                                      .arg(best.name(), QColor(background).name());
            QVERIFY2(ratio >= 4.5, qPrintable(where));
            if (r == 0)
                QVERIFY2(best.green() > best.red(), qPrintable(where));
            if (r == 1 || r == 2)
                QVERIFY2(best.red() > best.green(), qPrintable(where));
        }
    }

    // The window's text is the table: header, one line per lot, the user's separator, "---"
    // for what is missing; it follows a requirement change, undo and the language at once.
    void lotStatisticsCopyAndFollow() {
        auto w = openFixture();
        QVERIFY(w->applyRequirements(limits()));
        w->ALotStatistics->trigger();
        settle();
        TfrmLotStatistics* s = TfrmLotStatistics::instance();
        QVERIFY(s && s->isVisible());
        QCOMPARE(s->parentWidget(), static_cast<QWidget*>(w.get()));
        QCOMPARE(s->labelRequirements->text(),
                 local("Requirements: Evd ≥ 40.0 MPa; Ku ≥ 0.95; S/V ≤ 3.500 ms\n") +
                     "Rule: each series; Lots: the whole project");
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(s->gridLots, Qt::Key_C, Qt::ControlModifier);
        const QString expected =
            "Lot\tVerdict\tEvd n\tEvd mean\tEvd min\tEvd max\tEvd s\tEvd V, %\tEvd q10\t"
            "Evd below min, %\tKu n\tKu mean\tKu min\tKu max\tKu s\tKu V, %\tKu q10\t"
            "Ku below min, %\r\n" +
            local("Whole project\trejected\t4\t45.5\t38.0\t52.0\t5.8\t12.8\t38.1\t25.0\t"
                  "3\t0.97\t0.96\t0.98\t0.010\t1.0\t0.96\t0.0\r\n");
        QCOMPARE(clipboardText(), expected);
        QCOMPARE(w->statusText(), QString("The lot statistics have been copied to the clipboard"));
        const int verdict = TfrmLotStatistics::VerdictColumn;
        QCOMPARE(s->gridLots->item(0, verdict)->toolTip(),
                 QString("series that fail: 2, 3; series without data: 4"));

        // By object: two lots, each with its own figures; the button copies too.
        AcceptanceRequirements byObject = limits();
        byObject.lots = AcceptanceRequirements::Lots::Object;
        byObject.rule = AcceptanceRequirements::Rule::Quantile;
        QVERIFY(w->applyRequirements(byObject));
        QCOMPARE(s->gridLots->rowCount(), 2);
        s->btnCopy->click();
        const QStringList lines = clipboardText().split("\r\n");
        QCOMPARE(lines.size(), 4);
        const QStringList second = lines[2].split('\t');
        QCOMPARE(second.size(), 18);
        // Series 3 and 4: Ku only once, so no s, V or q10 for it; series 3 breaks S/V.
        QCOMPARE(second.mid(10, 8), (QStringList{"1", local("0.96"), local("0.96"), local("0.96"),
                                                 "---", "---", "---", local("0.0")}));
        QCOMPARE(second[1], QString("rejected"));

        // Undo: back to the first requirements, at once.
        w->AUndo->trigger();
        settle();
        QCOMPARE(s->gridLots->rowCount(), 1);
        w->AUndo->trigger();
        settle();
        QCOMPARE(s->table().rows[0][verdict], QString("---"));
        QVERIFY(s->labelRequirements->text().startsWith("Requirements: none set"));

        // The language switch: captions and texts in Russian.
        w->ARedo->trigger();
        w->ALangRus->trigger();
        settle();
        QCOMPARE(s->windowTitle(), QString("Статистика партий"));
        QCOMPARE(s->gridLots->horizontalHeaderItem(0)->text(), QString("Партия"));
        QCOMPARE(s->gridLots->item(0, 0)->text(), QString("Весь проект"));
        QCOMPARE(s->gridLots->item(0, verdict)->text(), QString("отклонена"));
        QCOMPARE(s->btnCopy->text(), QString("Копировать как текст"));

        // One window at a time; Escape closes it.
        w->ALotStatistics->trigger();
        QCOMPARE(TfrmLotStatistics::instance(), s);
        QTest::keyClick(s->gridLots, Qt::Key_Escape);
        settle();
        QVERIFY(!TfrmLotStatistics::instance());
    }
};

QTEST_MAIN(TestAcceptanceWindow)
#include "test_acceptancewindow.moc"
