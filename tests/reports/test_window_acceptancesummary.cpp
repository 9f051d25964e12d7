// File → Acceptance summary, driven offscreen: its state follows the project and its
// requirements, the preview shows the summary in the window's language and exports it.

#include "app/reports/reportpreview.h"
#include "model/acceptance.h"
#include "support/appfixture.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

// Drives a real main window through its actions and looks at the preview through a test hook, so
// no dialog waits for a person. File names and answers are queued before the action that asks for
// them. The fixture owns the temporary folders, the window works inside them, and both are made
// anew in each test. The expected figures come from evaluating the same archive and limits
// directly, apart from the window.
class TestAcceptanceSummaryWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<AppFixture> fixture;
    // Declared after the fixture, so it is also destroyed first, while the folders it was given
    // still exist.
    std::unique_ptr<TForm1> w;

    static AcceptanceRequirements limits() {
        AcceptanceRequirements r;
        r.evdMin = 60;
        r.kuMin = 0.9;
        return r;
    }

    // The texts of the preview's pages, as the user reads them.
    static QStringList texts(const ReportPreview& p) {
        // One entry per cell, so contains() on the list matches a cell's whole text, not a part of
        // it.
        QStringList all;
        for (const Report::Page& page : p.layout().pages)
            for (const Report::PlacedCell& c : page.cells)
                all << c.text;
        return all;
    }

private slots:
    // Qt Test runs this after each test function, also when a failed check returned early. The
    // hook goes first because its lambda refers to locals of the finished test.
    void cleanup() {
        ReportPreview::setTestHook({});
        w.reset();
        fixture.reset();
        Dialogs::clearLog();
    }

    void followsTheProjectAndItsRequirements() {
        fixture = std::make_unique<AppFixture>();
        w = fixture->start();
        QVERIFY(!w->AAcceptanceSummary->isEnabled()); // no project

        const QString project = fixture->synthProject("Site 7.vrk12", 200, 3);
        Dialogs::queueFileName(project);
        w->AOpen->trigger();
        QVERIFY(w->archive().RecordCount > 0);
        QVERIFY(!w->AAcceptanceSummary->isEnabled()); // no requirement
        int previews = 0;
        ReportPreview::setTestHook([&](ReportPreview&) { ++previews; });
        // Called directly because trigger() does nothing on a disabled action; the handler itself
        // must refuse and open no preview.
        w->AAcceptanceSummaryExecute();
        QCOMPARE(previews, 0);
        QVERIFY2(w->statusText().contains(u"требования не заданы") ||
                     w->statusText().contains(u"no requirement is set"),
                 qPrintable(w->statusText()));

        QVERIFY(w->applyRequirements(limits()));
        QVERIFY(w->AAcceptanceSummary->isEnabled());
        // One undo step takes back both limits, so any() turns false.
        w->AUndo->trigger();
        QVERIFY(!w->document().requirements().any());
        QVERIFY(!w->AAcceptanceSummary->isEnabled());
        w->ARedo->trigger();
        QVERIFY(w->AAcceptanceSummary->isEnabled());
        Dialogs::queueAnswer(Dialogs::Answer::No); // close without saving
        w->AClose->trigger();
        QCOMPARE(w->archive().RecordCount, 0u);
        QVERIFY(!w->AAcceptanceSummary->isEnabled());
    }

    // In the window's language, numbers with that language's separator, every export of the
    // preview offered; the PDF reads back with its title and the lot's verdict.
    void previewInTheWindowsLanguageAndExports() {
        fixture = std::make_unique<AppFixture>();
        const QString project = fixture->synthProject("Site 7.vrk12", 200, 3);
        w = fixture->startEnglishAndOpen(project);
        QVERIFY(w->applyRequirements(limits()));
        const AcceptanceResult expected = evaluateAcceptance(w->archive(), limits(), LangRussian);
        QCOMPARE(expected.lots.size(), size_t(1));
        // QString::number writes a decimal point in every locale; the Russian page must show the
        // same digits with a comma, as 61.3 would become 61,3.
        const QString mean = QString::number(*expected.lots[0].evd.mean, 'f', 1);

        QString pdf;
        int previews = 0;
        // A failed check in here leaves only the lambda; the test function goes on, with the
        // failure recorded.
        ReportPreview::setTestHook([&](ReportPreview& p) {
            ++previews;
            const QStringList shown = texts(p);
            QVERIFY(shown.contains(QStringLiteral("Сводка приёмки")));
            QVERIFY(shown.contains(QString(mean).replace(u'.', u',')));
            QVERIFY(!shown.contains(mean));
            QVERIFY(p.exportFormats().contains(Report::Format::Csv));
            QVERIFY(p.exportFormats().contains(Report::Format::Pdf));
            pdf = fixture->path("summary.pdf");
            Dialogs::queueFileName(pdf);
            p.exportAs(Report::Format::Pdf);
            QCOMPARE(Dialogs::fileDialogCalls().last().proposedName,
                     QStringLiteral("Site 7 - приёмка.pdf"));
        });
        w->ALangRus->trigger();
        QVERIFY(w->AAcceptanceSummary->isEnabled());
        QCOMPARE(w->AAcceptanceSummary->toolTip(), QStringLiteral("Сводка приёмки…"));
        w->AAcceptanceSummary->trigger();
        // Proves the hook ran; without this count its checks could be skipped unnoticed.
        QCOMPARE(previews, 1);
        QCOMPARE(w->statusText(), QStringLiteral("Сформирована сводка приёмки"));
        QFile f(pdf);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.read(4), QByteArray("%PDF"));

        const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
        // QSKIP leaves the function, so the text checks and the English half below run only where
        // the tool is installed.
        if (pdftotext.isEmpty())
            QSKIP("pdftotext (poppler-utils) is missing");
        QProcess p;
        // The dash sends the extracted text to standard output.
        p.start(pdftotext, {pdf, "-"});
        QVERIFY(p.waitForFinished(30000));
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        QVERIFY2(text.contains(u"Сводка приёмки"), qPrintable(text));
        const QString lot = QStringLiteral("Партия \"Весь проект\" (серий: %1): %2")
                                .arg(expected.lots[0].series.size())
                                .arg(verdictText(expected.lots[0].verdict, LangRussian));
        QVERIFY2(text.contains(lot), qPrintable(text));

        // English again: the caption and the document follow.
        w->ALangEng->trigger();
        QCOMPARE(w->AAcceptanceSummary->toolTip(), QStringLiteral("Acceptance summary…"));
        // Replaces the Russian hook, whose checks would fail now; the counter carries on, hence 2
        // below.
        ReportPreview::setTestHook([&](ReportPreview& p) {
            ++previews;
            QVERIFY(texts(p).contains(QStringLiteral("Acceptance summary")));
            QVERIFY(texts(p).contains(mean));
        });
        w->AAcceptanceSummary->trigger();
        QCOMPARE(previews, 2);
    }
};

// Supplies main() with the application object; the moc file is included because the Q_OBJECT class
// is defined in this source file.
QTEST_MAIN(TestAcceptanceSummaryWindow)
#include "test_window_acceptancesummary.moc"
