// The archive report command, the preview and the protocol window, driven offscreen.

#include "app/mainwindow/resultgrids.h"
#include "app/reports/formprotocol.h"
#include "app/reports/pageview.h"
#include "app/reports/reportpreview.h"
#include "reports/archivereport.h"
#include "reports/reportrender.h"
#include "support/appfixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

// Runs the report commands of a real main window on made-up projects and checks what the preview
// and the protocol window show, save and propose. A test normally calls open, may pick rows with
// selectSeries, installs its checks with onPreview and then executes a command, which hands its
// preview to those checks. The drawing checks grab the view and count or box pixels of one colour,
// so they judge what is painted and not only the state. The fixture, the window and the hook are
// shared members, and cleanup puts them all back after each test. The protocol window is reached
// through its own static instance, so it too must be gone before the next test starts.
class TestReportWindows : public QObject {
    Q_OBJECT

    std::unique_ptr<AppFixture> fixture;
    // Declared after the fixture so that it is destroyed before it, the same order cleanup uses.
    std::unique_ptr<TForm1> w;
    QString project;

    // Call it once per test, while w is still empty: the new fixture takes the old one's place
    // before w is replaced. The base name "Site 7" comes back in the status text and in the
    // proposed export name.
    void open(int records) {
        fixture = std::make_unique<AppFixture>();
        project = fixture->synthProject("Site 7.vrk12", records, 3);
        w = fixture->startEnglishAndOpen(project);
        w->APrint->setEnabled(true);
        w->APrintProtocol->setEnabled(true);
    }

    // Both arguments are zero-based rows of the grid's model and both ends are included, so (2, 4)
    // selects three series.
    void selectSeries(int first, int last) {
        TStringGrid1* grid = w->StringGrid1;
        // Grid rows count two higher than model rows: series 4 is model row 4 but grid row 6. The
        // current row is set first, so that whatever it does to the selection is replaced by the
        // block below.
        grid->setCurrentGridRow(first + 2);
        const QItemSelection block(grid->model()->index(first, 0), grid->model()->index(last, 12));
        // ClearAndSelect drops any earlier selection, so exactly the rows first to last remain
        // selected.
        grid->selectionModel()->select(block, QItemSelectionModel::ClearAndSelect |
                                                  QItemSelectionModel::Rows);
    }

    // Runs the command with the preview handed to `check` instead of shown modally.
    int previews = 0;
    // The hook keeps its own copy of `check`, but the tests' lambdas refer to their local
    // variables, so it must not run after the test has ended; cleanup removes it. A QVERIFY or
    // QCOMPARE that fails inside `check` returns from the lambda only, and the test function goes
    // on after the command.
    void onPreview(std::function<void(ReportPreview&)> check) {
        previews = 0;
        // Counting happens before the checks, so a preview whose checks fail is still counted.
        ReportPreview::setTestHook([this, check](ReportPreview& p) {
            ++previews;
            check(p);
        });
    }

    // The view's pixels as the user sees them.
    static QImage shot(PageView* view) { return view->viewport()->grab().toImage(); }
    // The widest run of white paper across a few rows in the middle.
    static int paperWidth(const QImage& img) {
        // Stays 0 when no sampled row holds a white pixel, which then fails the width comparisons
        // of the callers.
        int widest = 0;
        // Every seventh row of the middle third is enough: a row crossed by text or a line still
        // reaches from one paper edge to the other.
        for (int y = img.height() / 3; y < img.height() * 2 / 3; y += 7) {
            // -1 means that no white pixel has been met in this row yet.
            int left = -1, right = -1;
            for (int x = 0; x < img.width(); ++x)
                if (img.pixel(x, y) == qRgb(255, 255, 255)) {
                    // The left end is set once and the right end moves with each white pixel, so
                    // ink between them does not split the width. White at x = 10 and last at x =
                    // 109 gives 109 - 10 + 1 = 100.
                    if (left < 0)
                        left = x;
                    right = x;
                }
            if (left >= 0)
                widest = std::max(widest, right - left + 1);
        }
        return widest;
    }
    // Counts only pixels of exactly the marker's colour; where ink covers or blends with the
    // marker they are left out. The tests therefore ask for more than 100 pixels, or for none, and
    // not for an exact area.
    static int markerPixels(const QImage& img) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += img.pixel(x, y) == qRgb(255, 235, 90);
        return n;
    }

    // The bounding box of the dark pixels of `img` inside `area`.
    static QRect inkBox(const QImage& img, const QRect& area) {
        // A null rectangle united with another gives the other, so the first dark pixel starts the
        // box. Without dark pixels it stays empty, which callers can test. The area must lie
        // inside the image, since pixels are read without a range check.
        QRect box;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (qGray(img.pixel(x, y)) < 128)
                    box |= QRect(x, y, 1, 1);
        return box;
    }

    // Only for failure messages: a box at 3,4 of 10 by 20 pixels reads "3,4 10x20".
    static QString rectText(const QRect& r) {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }

    // The name of the widget holding the focus (an editable box's own line edit counts as the
    // box).
    static QString focusName() {
        QWidget* focus = QApplication::focusWidget();
        // Climbs to the nearest ancestor with a name of its own. Unnamed widgets and Qt's internal
        // ones, whose names start with "qt_", are passed over, so focus in a box's inner editor is
        // reported under the box's name.
        while (focus && (focus->objectName().isEmpty() || focus->objectName().startsWith("qt_")))
            focus = focus->parentWidget();
        // Without any focus a readable word is returned, so a failed comparison of names shows
        // what happened.
        return focus ? focus->objectName() : QStringLiteral("<none>");
    }

private slots:
    // Qt Test calls this after every test function and every data row, failed ones included. The
    // order matters: first the hook that refers to the ended test, then the protocol window while
    // the main window still exists, then the main window, and the fixture under it last.
    void cleanup() {
        ReportPreview::setTestHook({});
        // A test that stopped early, or never closed the window, leaves it open; it is deleted
        // here directly, without waiting for the event loop.
        if (TfrmProtocol* p = TfrmProtocol::instance())
            delete p;
        w.reset();
        fixture.reset();
        Dialogs::clearLog();
    }

    // With no project open both commands must do nothing at all: no preview, no change of the
    // status text and no protocol window.
    void emptyArchiveShowsNothing() {
        fixture = std::make_unique<AppFixture>();
        w = fixture->start();
        // The check is empty because only the count matters; with a hook set, a preview opened by
        // mistake is counted and does not wait for a user.
        onPreview([](ReportPreview&) {});
        const QString status = w->statusText();
        w->APrintExecute();
        w->APrintProtocolExecute();
        QCOMPARE(previews, 0);
        QCOMPARE(w->statusText(), status);
        QVERIFY(!TfrmProtocol::instance());
    }

    // A single selected row is no block, so no question is asked and no answer is queued. The 200
    // records then fill more than one page, which the search for a text on the last page depends
    // on.
    void oneRowPrintsTheWholeTableAndExports() {
        open(200);
        selectSeries(4, 4);
        QString pdf;
        onPreview([&](ReportPreview& p) {
            QVERIFY(p.pageCount() > 1);
            QCOMPARE(p.currentPage(), 1);
            // The proposed export name is the project's base name with the extension.
            pdf = fixture->path("exported.pdf");
            // The answer has to be queued before the export, because the file dialog takes it
            // while exportAs runs.
            Dialogs::queueFileName(pdf);
            p.exportAs(Report::Format::Pdf);
            QCOMPARE(Dialogs::fileDialogCalls().last().proposedName, QStringLiteral("Site 7.pdf"));
            // Finding moves to the page holding the text and marks it: a series number only
            // the last page holds.
            QString lastNo;
            for (const auto& c : p.layout().pages.last().cells) {
                bool elsewhere = false;
                // Runs over all pages but the last: with three pages it looks at indexes 0 and 1.
                // Only a text found on none of them forces find to move to the last page.
                for (int page = 0; page + 1 < p.pageCount(); ++page)
                    elsewhere = elsewhere || p.layout().pages[page].contains(c.text);
                if (!c.text.isEmpty() && !elsewhere) {
                    lastNo = c.text;
                    break;
                }
            }
            // An empty string would mean that every text of the last page is repeated earlier, and
            // the find check below would prove nothing.
            QVERIFY(!lastNo.isEmpty());
            QVERIFY(p.find(lastNo));
            QCOMPARE(p.currentPage(), p.pageCount());
            QCOMPARE(p.marked(), lastNo);
            p.zoomIn();
            QVERIFY(p.zoomFactor() > 0);
            QImage shot = p.grab().toImage();
            int dark = 0;
            // Every third pixel in both directions is sampled, one in nine, so more than 50 dark
            // samples stand for a page with a good deal of ink.
            for (int y = 0; y < shot.height(); y += 3)
                for (int x = 0; x < shot.width(); x += 3)
                    dark += qGray(shot.pixel(x, y)) < 80;
            QVERIFY2(dark > 50, "the page is drawn");
        });
        w->APrintExecute();
        QCOMPARE(previews, 1);
        QCOMPARE(w->statusText(), QStringLiteral("The report on the project \"Site 7\""));
        QFile f(pdf);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The export ran inside the hook, so the file is read back only after the command has
        // returned. The first four bytes show that a PDF was written and not another format under
        // that name.
        QCOMPARE(f.read(4), QByteArray("%PDF"));
        // Nothing may be left in the queue: the file name was used up, and no answer was waiting
        // for a dialog that never came.
        QVERIFY(!Dialogs::answersPending());
    }

    // Works through one open preview step by step, and each step starts from the page and zoom the
    // one before it left. The first picture, page 1 at fit width, is the reference that later
    // steps return to.
    void previewDrawsTheShownPage() {
        open(200);
        bool ran = false;
        onPreview([&](ReportPreview& p) {
            ran = true;
            auto* view = p.findChild<PageView*>();
            QVERIFY(view);
            QVERIFY(p.pageCount() > 2);
            auto* pageBox = p.findChild<QSpinBox*>();
            QVERIFY(pageBox);
            QLabel* total = nullptr;
            // The label has no name to look up, so it is recognised by the " / " its text starts
            // with.
            for (QLabel* l : p.findChildren<QLabel*>())
                if (l->text().startsWith(QStringLiteral(" / ")))
                    total = l;
            QVERIFY(total);
            QCOMPARE(total->text(), QStringLiteral(" / %1 ").arg(p.pageCount()));

            // Pages: each shows its own drawing; out-of-range numbers are clamped.
            const QImage first = shot(view);
            p.setCurrentPage(2);
            QCOMPARE(p.currentPage(), 2);
            QCOMPARE(pageBox->value(), 2);
            QVERIFY2(shot(view) != first, "page 2 is drawn, not page 1 again");
            // Page numbers start at 1, so 0 is clamped to the first page, whose drawing must match
            // the reference pixel for pixel.
            p.setCurrentPage(0);
            QCOMPARE(p.currentPage(), 1);
            QCOMPARE(shot(view), first);
            p.setCurrentPage(p.pageCount() + 5);
            QCOMPARE(p.currentPage(), p.pageCount());
            QCOMPARE(pageBox->value(), p.pageCount());
            // The other direction: a number entered in the box turns the page, where the steps
            // above checked that turning the page updates the box.
            pageBox->setValue(1);
            QCOMPARE(p.currentPage(), 1);

            // The starting mode fits the paper to the view's width; zooming redraws it at the
            // new size and the Fit width button brings the fit back.
            const double fitZoom = p.zoomFactor();
            const int fitWidth = paperWidth(first);
            QVERIFY2(fitWidth > view->viewport()->width() * 9 / 10,
                     qPrintable(
                         QStringLiteral("%1 of %2").arg(fitWidth).arg(view->viewport()->width())));
            p.zoomOut();
            p.zoomOut();
            // One zoom step is a factor of 1.25, so two steps out divide by 1.25 * 1.25 = 1.5625:
            // a fit zoom of 0.8 becomes 0.512.
            QVERIFY(qAbs(p.zoomFactor() - fitZoom / 1.5625) < 1e-9);
            const int smaller = paperWidth(shot(view));
            // The paper's edges fall on whole pixels, so the drawn width may differ from the
            // computed one by up to 3.
            QVERIFY2(qAbs(smaller - fitWidth / 1.5625) <= 3,
                     qPrintable(QStringLiteral("%1 after %2").arg(smaller).arg(fitWidth)));
            // One step in from two steps out leaves the zoom a single factor of 1.25 below the
            // fit.
            p.zoomIn();
            QVERIFY(qAbs(p.zoomFactor() - fitZoom / 1.25) < 1e-9);
            QVERIFY(qAbs(paperWidth(shot(view)) - fitWidth / 1.25) <= 3);
            QAction* fit = nullptr;
            for (QAction* a : p.findChildren<QAction*>())
                if (a->text() == QStringLiteral("Fit width"))
                    fit = a;
            QVERIFY(fit);
            fit->trigger();
            QCOMPARE(p.zoomFactor(), fitZoom);
            // Going out, in and back to fit must leave no trace, neither in the zoom nor in the
            // scroll position, or the pictures would differ.
            QCOMPARE(shot(view), first);

            // Finding marks the text on the page it moves to, scrolled into view even when
            // the page is much larger than the view.
            QCOMPARE(markerPixels(first), 0);
            QString text;
            for (const auto& c : p.layout().pages[1].cells)
                if (!c.text.isEmpty())
                    text = c.text; // the last one, low on the page
            QVERIFY(!text.isEmpty());
            // Six steps enlarge the page about 3.8 times (1.25 to the sixth power), so a text low
            // on page 2 lies outside the view unless find scrolls to it.
            for (int i = 0; i < 6; ++i)
                p.zoomIn();
            QVERIFY(p.find(text));
            QCOMPARE(p.currentPage(), 2);
            QCOMPARE(p.marked(), text);
            QVERIFY(markerPixels(shot(view)) > 100);
            // A text no page holds: the marker goes and the user is told.
            QVERIFY(!p.find(QStringLiteral("no such text anywhere")));
            // A failed search leaves the page where it was and only takes the marker away.
            QCOMPARE(p.currentPage(), 2);
            QCOMPARE(markerPixels(shot(view)), 0);
            QCOMPARE(Dialogs::shownTexts().last(),
                     QStringLiteral("Text not found: no such text anywhere"));

            // Far zoomed in the page is drawn straight into the view, still paper and ink.
            for (int i = 0; i < 20; ++i)
                p.zoomIn();
            const QImage close = shot(view);
            int paper = 0, ink = 0;
            for (int y = 0; y < close.height(); ++y)
                for (int x = 0; x < close.width(); ++x) {
                    paper += close.pixel(x, y) == qRgb(255, 255, 255);
                    ink += qGray(close.pixel(x, y)) < 80;
                }
            // More than a quarter of the view must be pure white and some of it dark, which rules
            // out both an empty view and one filled with a single colour.
            QVERIFY2(paper > close.width() * close.height() / 4 && ink > 100,
                     qPrintable(QStringLiteral("%1 paper, %2 ink").arg(paper).arg(ink)));
        });
        w->APrintExecute();
        // The checks live in the hook, so without this flag the test would pass if no preview ever
        // opened.
        QVERIFY(ran);
    }

    // At fit width (the landscape report is drawn smaller than its paper) the texts keep the
    // page's proportions: the title, descenders and all, is drawn as on paper at that scale,
    // not cut at the bottom of its cell.
    void fitWidthDrawsTextsAtThePagesScale() {
        open(30);
        ArchiveReportOptions o;
        o.language = LangRussian; // "Измеренные значения модуля упругости": descenders
        // The preview is built directly here, not through the command, because it has to be really
        // shown for the view to get its size and fit the page to it.
        ReportPreview p(archiveReport(w->archive(), o), QString(), QString(), true);
        p.show();
        QVERIFY(QTest::qWaitForWindowExposed(&p));
        auto* view = p.findChild<PageView*>();
        QVERIFY(view->fitsWidth());
        // A condition for the test to mean something: at a zoom near 1 the text would keep its
        // proportions even if it were not scaled with the page.
        QVERIFY2(p.zoomFactor() < 0.95, qPrintable(QString::number(p.zoomFactor())));
        // The inner widget is grabbed and not the viewport, so the scroll position does not shift
        // the coordinates.
        const QImage shown = view->widget()->grab().toImage();
        // The resolution at which the page image gets the same size as the page on the screen: a
        // zoom of 0.8 on a 96 dpi screen gives 76.8.
        const double dpi = p.zoomFactor() * view->logicalDpiX();
        const QImage paper = Report::pageImage(p.layout(), 0, dpi);
        // Turns layout units into pixels of both images, since the layout counts PixelsPerInch
        // units to the inch.
        const double scale = dpi / Report::PixelsPerInch;
        const QRectF title = p.layout().pages[0].cells[0].rect;
        QCOMPARE(p.layout().pages[0].cells[0].text,
                 QStringLiteral("Измеренные значения модуля упругости"));
        // Rounded inwards on all four sides so that the cell's edges and its neighbours are not
        // taken for text: a left edge at 10.2 becomes 11 and a right edge at 99.7 becomes 98.
        const QRect cell(
            QPoint(int(std::ceil(title.left() * scale)), int(std::ceil(title.top() * scale))),
            QPoint(int(title.right() * scale) - 1, int(title.bottom() * scale) - 1));
        const QRect onPaper = inkBox(paper, cell);
        // On the screen the page starts Margin pixels in from the widget's corner, while the page
        // image starts at 0. The cell is moved there for the search and the result moved back, so
        // both boxes can be compared directly.
        const QRect onScreen = inkBox(shown, cell.translated(PageView::Margin, PageView::Margin))
                                   .translated(-PageView::Margin, -PageView::Margin);
        QVERIFY(!onPaper.isEmpty());
        // Two pixels of play for each edge, as glyphs may be rounded differently on the screen and
        // in the image.
        const auto near = [](int a, int b) { return std::abs(a - b) <= 2; };
        QVERIFY2(
            near(onScreen.left(), onPaper.left()) && near(onScreen.right(), onPaper.right()) &&
                near(onScreen.top(), onPaper.top()) && near(onScreen.bottom(), onPaper.bottom()),
            qPrintable(
                QStringLiteral("screen %1, paper %2").arg(rectText(onScreen), rectText(onPaper))));
        // Below the descenders there is paper left in the cell.
        QVERIFY(onScreen.bottom() < cell.bottom());
    }

    // Typing does not search and puts old marks away; Enter looks from the page shown on, F3
    // moves on, Shift+F3 goes back; Escape closes the preview.
    void previewFindsOnEnterAndF3AndClosesOnEscape() {
        open(200);
        bool ran = false;
        onPreview([&](ReportPreview& p) {
            ran = true;
            p.activateWindow();
            // Key events go to the widget with the focus, and there is none until the window is
            // active.
            QVERIFY(QTest::qWaitForWindowActive(&p));
            auto* view = p.findChild<PageView*>();
            auto* box = p.findChild<QLineEdit*>("findBox");
            QVERIFY(view && box);
            QVERIFY(p.pageCount() > 2);
            box->setFocus();
            // The column heads stand on every page.
            QTest::keyClicks(box, QStringLiteral("Coordinat"));
            QCOMPARE(p.currentPage(), 1);
            QCOMPARE(markerPixels(shot(view)), 0);
            QTest::keyClick(box, Qt::Key_Return);
            QCOMPARE(p.currentPage(), 1);
            QVERIFY(markerPixels(shot(view)) > 100);
            // The focus widget is looked up at each press, because a search may have moved the
            // focus away from the box.
            const auto press = [&](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);
            };
            // Each step gives the modifier and the page expected after F3, starting from page 1.
            // The sequence works only because the text stands on every page, so each press moves
            // exactly one page and wraps at both ends.
            const QList<std::pair<Qt::KeyboardModifiers, int>> steps = {
                {Qt::NoModifier, 2},
                {Qt::ShiftModifier, 1},
                {Qt::ShiftModifier, p.pageCount()}, // round to the last page
                {Qt::NoModifier, 1},                // and on to the first
                {Qt::NoModifier, 2}};
            for (const auto& [modifiers, page] : steps) {
                press(Qt::Key_F3, modifiers);
                QCOMPARE(p.currentPage(), page);
            }
            QVERIFY(markerPixels(shot(view)) > 100);
            // Changing the text takes the marks away and searches nothing yet.
            QTest::keyClick(box, Qt::Key_Backspace);
            QCOMPARE(p.currentPage(), 2);
            QCOMPARE(markerPixels(shot(view)), 0);
            // The search starts from the page shown, page 2, and finds the shortened text there,
            // so the page does not change.
            QTest::keyClick(box, Qt::Key_Return);
            QCOMPARE(p.currentPage(), 2);
            QVERIFY(markerPixels(shot(view)) > 100);
            QCOMPARE(p.marked(), QStringLiteral("Coordina"));

            press(Qt::Key_Escape);
            QVERIFY(!p.isVisible());
        });
        w->APrintExecute();
        QVERIFY(ran);
        QCOMPARE(previews, 1);
    }

    // A switch of the program's language reaches the open protocol window at once: its title,
    // labels and buttons follow, and what was typed stays.
    void protocolWindowFollowsALanguageSwitch() {
        open(40);
        w->APrintProtocolExecute();
        TfrmProtocol* p = TfrmProtocol::instance();
        QVERIFY(p);
        p->EditLength->setText(QStringLiteral("1234"));
        // Gathers the texts anew at each call, so the lists before and after a switch can be
        // compared as a whole.
        auto shown = [p] {
            QStringList texts{p->windowTitle(), p->sButtonLogPreview->text(),
                              p->sButtonClose->text()};
            for (const QLabel* label : p->findChildren<QLabel*>())
                texts << label->text();
            for (const QGroupBox* group : p->findChildren<QGroupBox*>())
                texts << group->title();
            return texts;
        };
        const QStringList english = shown();
        QVERIFY(english.contains(protocolText(ProtocolText::Caption, LangEnglish)));
        QVERIFY(english.contains(protocolText(ProtocolText::FirmLabel, LangEnglish)));
        w->ALangRus->trigger();
        const QStringList russian = shown();
        QVERIFY(russian.contains(protocolText(ProtocolText::Caption, LangRussian)));
        QVERIFY(russian.contains(protocolText(ProtocolText::FirmLabel, LangRussian)));
        QVERIFY(russian.contains(protocolText(ProtocolText::GroupSignatures, LangRussian)));
        // The Russian text being present is not enough: a second label could still hold the
        // English one.
        QVERIFY(!russian.contains(protocolText(ProtocolText::FirmLabel, LangEnglish)));
        QCOMPARE(p->sButtonClose->text(), Msg(MsgId::ButtonClose, LangRussian));
        QCOMPARE(p->EditLength->text(), QStringLiteral("1234"));
        w->ALangEng->trigger();
        // Switching back must restore every text in the same order, which also catches one that
        // changes in one direction only.
        QCOMPARE(shown(), english);
    }

    // Tab goes organisation, site, serial number, certificate, the two signatures, the figures,
    // the range and the buttons; Escape closes the window, keeping what was typed as its
    // close button does.
    void protocolWindowTabOrderAndEscape() {
        open(40);
        w->APrintProtocolExecute();
        TfrmProtocol* p = TfrmProtocol::instance();
        QVERIFY(p);
        p->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(p));
        // The first name stands again at the end, so the check also covers the step from the last
        // button round to the first box.
        const QStringList chain = {"sComboBoxFirmName",
                                   "sComboBoxObjectName",
                                   "sComboBoxSerNumVrk",
                                   "sComboBoxCertificate",
                                   "sComboBoxPost1",
                                   "sComboBoxInitial1",
                                   "sComboBoxPost2",
                                   "sComboBoxInitial2",
                                   "EditLength",
                                   "EditThickness",
                                   "EditHumidity",
                                   "EditEstimatedEvd",
                                   "EditEstimatedKu",
                                   "sComboBoxA",
                                   "sComboBoxB",
                                   "sButtonLogPreview",
                                   "sButtonProtocolVePreview",
                                   "sButtonProtocolKuPreview",
                                   "sButtonClose",
                                   "sComboBoxFirmName"};
        // Begins with the widget focused at opening, before any key, so the starting focus is
        // checked as well.
        QStringList visited = {focusName()};
        for (int i = 1; i < chain.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << focusName();
        }
        QCOMPARE(visited, chain);
        // Shift+Tab goes back.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(focusName(), QStringLiteral("sButtonClose"));

        p->EditThickness->setFocus();
        p->EditThickness->selectAll();
        QTest::keyClicks(p->EditThickness, QStringLiteral("12"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        // The closed window is deleted later by a posted event. The test runs no event loop at
        // this point, so the deletion is carried out by hand before the instance is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!TfrmProtocol::instance());
        QCOMPARE(w->Settings.readString("frmProtocol", "Thickness"), QStringLiteral("12"));
        // The typed figure is there again at the next opening.
        w->APrintProtocolExecute();
        p = TfrmProtocol::instance();
        QVERIFY(p);
        QCOMPARE(p->EditThickness->text(), QStringLiteral("12"));
    }

    void blockQuestion_data() {
        QTest::addColumn<bool>("yes");
        QTest::newRow("yes: the block") << true;
        QTest::newRow("no: the whole table") << false;
    }
    // Answering yes to the question limits the report to the selected rows, answering no prints
    // the whole table. Both cases are told apart by the first data cell and the number of data
    // rows.
    void blockQuestion() {
        QFETCH(bool, yes);
        open(60);
        const int series = int(w->archive().SeriesCount);
        selectSeries(2, 4);
        // -1 means that the preview never ran; the hook sets it to 0 before counting.
        int dataRows = -1;
        QString firstCell;
        onPreview([&](ReportPreview& p) {
            dataRows = 0;
            // The series numbers in column 0 of the data rows (below the heads, cell 14 on).
            const auto& cells = p.layout().pages[0].cells;
            // Two cells and twelve column heads come first, so the first data cell has index 14.
            // On a page with fewer cells, value gives an empty cell and the comparison fails
            // without reading past the end.
            firstCell = cells.value(2 + 12).text;
            for (const auto& page : p.layout().pages)
                dataRows += int(page.cells.size() - 2 - 12 - 1) / 12;
        });
        Dialogs::queueAnswer(yes ? Dialogs::Answer::Yes : Dialogs::Answer::No);
        w->APrintExecute();
        QCOMPARE(previews, 1);
        QVERIFY(Dialogs::shownTexts().last().startsWith("Generate a report on the selected block"));
        QCOMPARE(dataRows >= 0, true);
        // With yes the table must begin at the first selected series, model row 2, and with no at
        // row 0.
        const QString expected = table1Row(w->archive(), yes ? 2 : 0, LangEnglish)[0];
        QCOMPARE(firstCell, expected);
        if (yes)
            QCOMPARE(dataRows, 3);
        else
            QVERIFY(dataRows >= std::min(series, 10));
    }

    // Every export of the report and of the three documents opens beside the project file and
    // proposes its name; without a project file, the documents folder and the extension alone.
    // The protocol window asks at each preview, so a project named or unnamed meanwhile counts.
    void exportDialogsStartBesideTheProject_data() {
        QTest::addColumn<QString>("document");
        QTest::newRow("archive report") << "report";
        QTest::newRow("measurement log") << "log";
        QTest::newRow("Evd protocol") << "evd";
        QTest::newRow("Ku protocol") << "ku";
    }
    void exportDialogsStartBesideTheProject() {
        QFETCH(QString, document);
        fixture = std::make_unique<AppFixture>();
        QDir(fixture->dir.path()).mkpath("site");
        // The extra dot in the name checks that only the last extension is replaced:
        // "Road.2.vrk12" must become "Road.2.pdf", not "Road.pdf".
        project = fixture->synthProject("site/Road.2.vrk12", 30, 5);
        w = fixture->startEnglishAndOpen(project);
        QCOMPARE(w->projectFileName(), project);
        TfrmProtocol* window = nullptr;
        if (document != "report") {
            w->APrintProtocolExecute();
            window = TfrmProtocol::instance();
            QVERIFY(window);
            // The protocols are refused while a list field is unfilled, so every one gets some
            // text; what it says does not matter here.
            for (QComboBox* box :
                 {window->sComboBoxObjectName, window->sComboBoxFirmName,
                  window->sComboBoxSerNumVrk, window->sComboBoxCertificate, window->sComboBoxPost1,
                  window->sComboBoxPost2, window->sComboBoxInitial1, window->sComboBoxInitial2})
                box->setEditText(QStringLiteral("x"));
        }
        // Opens the chosen document, exports it and returns the file dialog's call. The log is
        // cleared first so that entry 0 belongs to this export; if no dialog came up, an empty
        // call is returned and the comparisons fail.
        const auto exportDialog = [&](Report::Format format) {
            Dialogs::clearLog();
            onPreview([format](ReportPreview& p) {
                // An empty name stands for a cancelled dialog: the folder and the proposal are
                // recorded and no file is needed.
                Dialogs::queueFileName(QString());
                p.exportAs(format);
            });
            if (document == "report")
                w->APrintExecute();
            else if (document == "log")
                window->sButtonLogPreviewClick();
            else if (document == "evd")
                window->sButtonProtocolVePreviewClick();
            else
                window->sButtonProtocolKuPreviewClick();
            return Dialogs::fileDialogCalls().value(0);
        };
        Dialogs::FileDialogCall call = exportDialog(Report::Format::Pdf);
        QCOMPARE(call.folder, fixture->path("site/"));
        QCOMPARE(call.proposedName, QStringLiteral("Road.2.pdf"));
        call = exportDialog(Report::Format::Png);
        QCOMPARE(call.folder, fixture->path("site/"));
        QCOMPARE(call.proposedName, QStringLiteral("Road.2.png"));

        // The protocol window stays open while the project loses its file name, so a folder
        // remembered from its opening would show up here.
        w->document().setFileName(QString());
        call = exportDialog(Report::Format::Html);
        QCOMPARE(call.folder, fixture->path("documents/"));
        QCOMPARE(call.proposedName, QStringLiteral(".html"));
        QVERIFY(!Dialogs::answersPending());
    }

    void protocolWindowListsAndChecks() {
        open(40);
        selectSeries(1, 3);
        w->APrintProtocolExecute();
        TfrmProtocol* p = TfrmProtocol::instance();
        QVERIFY(p);
        QCOMPARE(w->statusText(),
                 QStringLiteral("The window for the formation of GOST R 59866 protocols is open"));
        // A second command only brings the window forward.
        w->APrintProtocolExecute();
        QCOMPARE(TfrmProtocol::instance(), p);
        QCOMPARE(p->windowTitle(),
                 QStringLiteral("Printing of the protocol according to GOST R 59866"));
        // The range boxes take over the block selected in the grid, with the same zero-based
        // numbers: rows 1 to 3 give indexes 1 and 3.
        QCOMPARE(p->sComboBoxA->currentIndex(), 1);
        QCOMPARE(p->sComboBoxB->currentIndex(), 3);
        // With nothing saved yet the box shows "...", which counts as not filled in, as the
        // refused log below shows.
        QCOMPARE(p->sComboBoxObjectName->currentText(), QStringLiteral("..."));
        QCOMPARE(p->EditEstimatedKu->text(), QStringLiteral("1.0"));
        QCOMPARE(p->saveButtons.first()->toolTip(), QStringLiteral("Saving a line to a list"));

        onPreview([](ReportPreview&) {});
        p->sButtonLogPreviewClick();
        QCOMPARE(previews, 0);
        QCOMPARE(Dialogs::shownTexts().last(),
                 QStringLiteral("Fill in the required fields (names, positions, surnames)"));
        // The log needs only this one of the list fields; the others still hold their "..." when
        // it opens.
        p->sComboBoxObjectName->setEditText(QStringLiteral("Ring road"));
        int logRows = 0;
        onPreview([&](ReportPreview& r) { logRows = r.pageCount(); });
        p->sButtonLogPreviewClick();
        QCOMPARE(previews, 1);
        QVERIFY(logRows >= 1);
        // The protocols need every list field.
        p->sButtonProtocolKuPreviewClick();
        // The count was not reset after the log, so a total still at 1 means that the Ku protocol
        // was refused.
        QCOMPARE(previews, 1);

        p->sComboBoxPost1->setEditText(QStringLiteral("Engineer"));
        p->sComboBoxPost2->setEditText(QStringLiteral("Chief"));
        p->close();
        // Closing only schedules the deletion, so it is carried out here; otherwise the next
        // command would find the old window and not build one from the saved settings.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!TfrmProtocol::instance());
        QCOMPARE(w->Settings.readString("frmProtocol", "ObjectName1"), QStringLiteral("Ring road"));

        w->APrintProtocolExecute();
        p = TfrmProtocol::instance();
        QVERIFY(p);
        QCOMPARE(p->sComboBoxObjectName->currentText(), QStringLiteral("Ring road"));
        QCOMPARE(p->sComboBoxPost1->currentText(), QStringLiteral("Engineer"));
        QCOMPARE(p->sComboBoxPost2->currentText(), QStringLiteral("Chief"));
        QCOMPARE(p->sComboBoxPost2->count(), 2);
        QCOMPARE(p->sComboBoxInitial2->currentText(), QStringLiteral("..."));
        // Erasing the only entry of a list clears the box.
        p->sbEraseClick(p->sComboBoxObjectName);
        QCOMPARE(p->sComboBoxObjectName->count(), 0);
        QCOMPARE(p->sComboBoxObjectName->currentText(), QString());
        p->sComboBoxFirmName->setEditText(QStringLiteral("Builders"));
        p->sbSaveClick(p->sComboBoxFirmName);
        // Saving the same text a second time must not add a second entry.
        p->sbSaveClick(p->sComboBoxFirmName);
        QCOMPARE(p->sComboBoxFirmName->count(), 1);
    }
};

// Supplies a main function with a QApplication, which the widgets need. The class with Q_OBJECT is
// defined in this source file and not in a header, so its generated moc code has to be included
// after it.
QTEST_MAIN(TestReportWindows)
#include "test_window_reports.moc"
