// The archive report command, the preview and the protocol window, driven offscreen.

#include "appfixture.h"
#include "formprotocol.h"
#include "pageview.h"
#include "reportpreview.h"
#include "resultgrids.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

class TestReportWindows : public QObject {
    Q_OBJECT

    std::unique_ptr<AppFixture> fixture;
    std::unique_ptr<TForm1> w;
    QString project;

    void open(int records) {
        fixture = std::make_unique<AppFixture>();
        project = fixture->synthProject("Site 7.vrk12", records, 3);
        w = fixture->startEnglishAndOpen(project);
        w->APrint->setEnabled(true);
        w->APrintProtocol->setEnabled(true);
    }

    void selectSeries(int first, int last) {
        TStringGrid1* grid = w->StringGrid1;
        grid->setCurrentGridRow(first + 2);
        const QItemSelection block(grid->model()->index(first, 0), grid->model()->index(last, 12));
        grid->selectionModel()->select(block, QItemSelectionModel::ClearAndSelect |
                                                  QItemSelectionModel::Rows);
    }

    // Runs the command with the preview handed to `check` instead of shown modally.
    int previews = 0;
    void onPreview(std::function<void(ReportPreview&)> check) {
        previews = 0;
        ReportPreview::setTestHook([this, check](ReportPreview& p) {
            ++previews;
            check(p);
        });
    }

    // The view's pixels as the user sees them.
    static QImage shot(PageView* view) { return view->viewport()->grab().toImage(); }
    // The widest run of white paper across a few rows in the middle.
    static int paperWidth(const QImage& img) {
        int widest = 0;
        for (int y = img.height() / 3; y < img.height() * 2 / 3; y += 7) {
            int left = -1, right = -1;
            for (int x = 0; x < img.width(); ++x)
                if (img.pixel(x, y) == qRgb(255, 255, 255)) {
                    if (left < 0)
                        left = x;
                    right = x;
                }
            if (left >= 0)
                widest = std::max(widest, right - left + 1);
        }
        return widest;
    }
    static int markerPixels(const QImage& img) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += img.pixel(x, y) == qRgb(255, 235, 90);
        return n;
    }

private slots:
    void cleanup() {
        ReportPreview::setTestHook({});
        if (TfrmProtocol* p = TfrmProtocol::instance())
            delete p;
        w.reset();
        fixture.reset();
        Dialogs::clearLog();
    }

    void emptyArchiveShowsNothing() {
        fixture = std::make_unique<AppFixture>();
        w = fixture->start();
        onPreview([](ReportPreview&) {});
        const QString status = w->statusText();
        w->APrintExecute();
        w->APrintProtocolExecute();
        QCOMPARE(previews, 0);
        QCOMPARE(w->statusText(), status);
        QVERIFY(!TfrmProtocol::instance());
    }

    void oneRowPrintsTheWholeTableAndExports() {
        open(200);
        const int series = int(w->archive().SeriesCount);
        selectSeries(4, 4);
        QString pdf;
        onPreview([&](ReportPreview& p) {
            QVERIFY(p.pageCount() > 1);
            QCOMPARE(p.currentPage(), 1);
            // The proposed export name is the project's base name with the extension.
            pdf = fixture->path("exported.pdf");
            Dialogs::queueFileName(pdf);
            p.exportAs(Report::Format::Pdf);
            QCOMPARE(Dialogs::fileDialogCalls().last().proposedName, QStringLiteral("Site 7.pdf"));
            // Finding moves to the next page holding the text and marks it.
            const QString lastNo = w->StringGrid1->tableModel()
                                       ->data(w->StringGrid1->model()->index(series - 1, 0))
                                       .toString();
            QVERIFY(p.find(lastNo + QStringLiteral("\n")) || p.find(lastNo));
            QCOMPARE(p.currentPage(), p.pageCount());
            QCOMPARE(p.marked(), lastNo);
            p.zoomIn();
            QVERIFY(p.zoomFactor() > 0);
            QImage shot = p.grab().toImage();
            int dark = 0;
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
        QCOMPARE(f.read(4), QByteArray("%PDF"));
        QVERIFY(!Dialogs::answersPending());
    }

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
            p.setCurrentPage(0);
            QCOMPARE(p.currentPage(), 1);
            QCOMPARE(shot(view), first);
            p.setCurrentPage(p.pageCount() + 5);
            QCOMPARE(p.currentPage(), p.pageCount());
            QCOMPARE(pageBox->value(), p.pageCount());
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
            QVERIFY(qAbs(p.zoomFactor() - fitZoom / 1.5625) < 1e-9);
            const int smaller = paperWidth(shot(view));
            QVERIFY2(qAbs(smaller - fitWidth / 1.5625) <= 3,
                     qPrintable(QStringLiteral("%1 after %2").arg(smaller).arg(fitWidth)));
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
            QCOMPARE(shot(view), first);

            // Finding marks the text on the page it moves to, scrolled into view even when
            // the page is much larger than the view.
            QCOMPARE(markerPixels(first), 0);
            QString text;
            for (const auto& c : p.layout().pages[1].cells)
                if (!c.text.isEmpty())
                    text = c.text; // the last one, low on the page
            QVERIFY(!text.isEmpty());
            for (int i = 0; i < 6; ++i)
                p.zoomIn();
            QVERIFY(p.find(text));
            QCOMPARE(p.currentPage(), 2);
            QCOMPARE(p.marked(), text);
            QVERIFY(markerPixels(shot(view)) > 100);
            // A text no page holds: the marker goes and the user is told.
            QVERIFY(!p.find(QStringLiteral("no such text anywhere")));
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
            QVERIFY2(paper > close.width() * close.height() / 4 && ink > 100,
                     qPrintable(QStringLiteral("%1 paper, %2 ink").arg(paper).arg(ink)));
        });
        w->APrintExecute();
        QVERIFY(ran);
    }

    void blockQuestion_data() {
        QTest::addColumn<bool>("yes");
        QTest::newRow("yes: the block") << true;
        QTest::newRow("no: the whole table") << false;
    }
    void blockQuestion() {
        QFETCH(bool, yes);
        open(60);
        const int series = int(w->archive().SeriesCount);
        selectSeries(2, 4);
        int dataRows = -1;
        QString firstCell;
        onPreview([&](ReportPreview& p) {
            dataRows = 0;
            // The series numbers in column 0 of the data rows (below the heads, cell 14 on).
            const auto& cells = p.layout().pages[0].cells;
            firstCell = cells.value(2 + 12).text;
            for (const auto& page : p.layout().pages)
                dataRows += int(page.cells.size() - 2 - 12 - 1) / 12;
        });
        Dialogs::queueAnswer(yes ? Dialogs::Answer::Yes : Dialogs::Answer::No);
        w->APrintExecute();
        QCOMPARE(previews, 1);
        QVERIFY(Dialogs::shownTexts().last().startsWith("Generate a report on the selected block"));
        QCOMPARE(dataRows >= 0, true);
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
        project = fixture->synthProject("site/Road.2.vrk12", 30, 5);
        w = fixture->startEnglishAndOpen(project);
        QCOMPARE(w->projectFileName(), project);
        TfrmProtocol* window = nullptr;
        if (document != "report") {
            w->APrintProtocolExecute();
            window = TfrmProtocol::instance();
            QVERIFY(window);
            for (QComboBox* box :
                 {window->sComboBoxObjectName, window->sComboBoxFirmName,
                  window->sComboBoxSerNumVrk, window->sComboBoxSertificat, window->sComboBoxPost1,
                  window->sComboBoxPost2, window->sComboBoxInitial1, window->sComboBoxInitial2})
                box->setEditText(QStringLiteral("x"));
        }
        const auto exportDialog = [&](Report::Format format) {
            Dialogs::clearLog();
            onPreview([format](ReportPreview& p) {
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
        QCOMPARE(p->sComboBoxA->currentIndex(), 1);
        QCOMPARE(p->sComboBoxB->currentIndex(), 3);
        QCOMPARE(p->sComboBoxObjectName->currentText(), QStringLiteral("..."));
        QCOMPARE(p->EditEstimatedKu->text(), QStringLiteral("1.0"));
        QCOMPARE(p->saveButtons.first()->toolTip(), QStringLiteral("Saving a line to a list"));

        onPreview([](ReportPreview&) {});
        p->sButtonLogPreviewClick();
        QCOMPARE(previews, 0);
        QCOMPARE(Dialogs::shownTexts().last(),
                 QStringLiteral("Fill in the required fields (names, positions, surnames)"));
        p->sComboBoxObjectName->setEditText(QStringLiteral("Ring road"));
        int logRows = 0;
        onPreview([&](ReportPreview& r) { logRows = r.pageCount(); });
        p->sButtonLogPreviewClick();
        QCOMPARE(previews, 1);
        QVERIFY(logRows >= 1);
        // The protocols need every list field.
        p->sButtonProtocolKuPreviewClick();
        QCOMPARE(previews, 1);

        p->sComboBoxPost1->setEditText(QStringLiteral("Engineer"));
        p->sComboBoxPost2->setEditText(QStringLiteral("Chief"));
        p->close();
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
        p->sbSaveClick(p->sComboBoxFirmName);
        QCOMPARE(p->sComboBoxFirmName->count(), 1);
    }
};

QTEST_MAIN(TestReportWindows)
#include "test_window_reports.moc"
