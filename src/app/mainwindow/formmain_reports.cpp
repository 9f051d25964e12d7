// The main window's side of the reports commands.

#include "app/mainwindow/formmain.h"

#include "app/common/dialogs.h"
#include "app/mainwindow/resultgrids.h"
#include "app/reports/formprotocol.h"
#include "app/reports/reportpreview.h"
#include "i18n/messages.h"
#include "platform/userinterface.h"
#include "reports/acceptancereport.h"
#include "reports/archivereport.h"

#include <QFileInfo>

namespace {

// Where the export dialogs of the reports open and the name they propose (without the
// extension): beside the project file and after it; while no project file is named, the
// documents folder and no name. A project whose folder has gone falls back to the documents.
ReportExportStart reportExportStart(const QString& project, const QString& documents) {
    QString folder = documents;
    if (!project.isEmpty()) {
        // The inner QFileInfo strips the file name and the outer one tests what is left:
        // "D:/work/a.x" gives "D:/work", which is returned as "D:/work/" if it is still a
        // directory. The documents path is returned just as it was passed in.
        const QFileInfo projectFolder(QFileInfo(project).absolutePath());
        if (projectFolder.isDir())
            folder = projectFolder.absoluteFilePath() + u'/';
    }
    return {folder, reportBaseName(project)};
}

} // namespace

void TForm1::APrintExecute() {
    guarded("Form1::APrintExecute", [&] {
        const QString baseName = reportBaseName(projectFileName());
        if (archive().RecordCount == 0)
            return;
        ArchiveReportOptions options;
        options.language = LanguageFlag;
        options.created = reportCreationTime();
        options.requirements = document_->requirements();
        // The selection comes in grid rows, header rows included, while the report counts series
        // from zero, hence the subtraction below. Both ends are inclusive: rows 4 to 6 make 6 - 4
        // + 1 = 3 series. A single selected row asks nothing and leaves the range in the options
        // at its defaults, as the answer "No" does.
        const auto [top, bottom] = StringGrid1->selectedGridRows();
        if (bottom > top &&
            Dialogs::askYesNo(Tr(u"Сформировать отчет по выделенному блоку? (\"Нет\" - по всему "
                                 u"архиву)",
                                 u"Generate a report on the selected block? (\"No\" - for the "
                                 u"entire archive)"),
                              true)) {
            options.firstSeries = top - Table1HeaderRows;
            options.seriesCount = bottom - top + 1;
        }
        // The report takes over the column widths the user sees in table 1 at this moment. The
        // array size and the loop bound must change together if the table gets another number of
        // columns.
        std::array<int, 13> widths{};
        for (int c = 0; c < 13; ++c)
            widths[size_t(c)] = StringGrid1->columnWidth(c);
        options.tableColumnWidths = widths;
        ui().status(archiveReportStatus(baseName, LanguageFlag));
        const ReportExportStart start = reportExportStart(projectFileName(), DocumentsFolder);
        ReportPreview preview(archiveReport(archive(), options), start.baseName, start.folder, true,
                              this);
        ReportPreview::run(preview);
    });
}

void TForm1::AAcceptanceSummaryExecute() {
    guarded("Form1::AAcceptanceSummaryExecute", [&] {
        if (projectLocked() || archive().RecordCount == 0)
            return;
        // Without a single requirement there is nothing to judge the series by, so the command
        // ends with a hint in the status bar and opens no preview.
        const AcceptanceRequirements requirements = document_->requirements();
        if (!requirements.any()) {
            ui().status(Tr(u"Сводка приёмки: требования не заданы (Правка → Требования "
                           u"приёмки…)",
                           u"Acceptance summary: no requirement is set (Edit → Acceptance "
                           u"requirements…)"));
            return;
        }
        AcceptanceReportOptions options;
        options.language = LanguageFlag;
        options.projectName = reportBaseName(projectFileName());
        options.created = reportCreationTime();
        ui().status(Tr(u"Сформирована сводка приёмки", u"The acceptance summary is formed"));
        // Not const, because the name gets a suffix: "test" becomes "test - acceptance". An empty
        // name stays empty, so that the dialog does not propose the bare suffix.
        ReportExportStart start = reportExportStart(projectFileName(), DocumentsFolder);
        // Not the archive report's name: an export of one must not propose to replace the
        // other.
        if (!start.baseName.isEmpty())
            start.baseName += Tr(u" - приёмка", u" - acceptance");
        ReportPreview preview(acceptanceReport(archive(), requirements, options), start.baseName,
                              start.folder, true, this);
        ReportPreview::run(preview);
    });
}

void TForm1::APrintProtocolExecute() {
    guarded("Form1::APrintProtocolExecute", [&] {
        // Looked up before the archive is checked, so a window already open can be brought forward
        // even when the archive is empty.
        if (TfrmProtocol* open = TfrmProtocol::instance()) {
            open->raise();
            open->activateWindow();
            return;
        }
        if (archive().RecordCount == 0)
            return;
        ui().status(Tr(u"Открыто окно формирования протоколов ГОСТ Р 59866",
                       u"The window for the formation of GOST R 59866 protocols is open"));
        // One caption per series, in archive order: the text of the first column of table 1, in
        // the language set at this moment.
        QStringList series;
        for (uint32_t k = 0; k < archive().SeriesCount; ++k)
            series << table1Row(archive(), int(k), LanguageFlag)[0];
        const auto [top, bottom] = StringGrid1->selectedGridRows();
        // Asked at each preview: the window stays open while another project may be opened.
        const auto exportStart = [this] {
            return reportExportStart(projectFileName(), DocumentsFolder);
        };
        // Unlike the archive report, the window gets the selection even when it is one row, as the
        // first and last series, both counted from zero and both included.
        auto* window = new TfrmProtocol(archive(), Settings, series, top - Table1HeaderRows,
                                        bottom - Table1HeaderRows, exportStart, this);
        // Puts centre over centre: with the main window centred at (800, 500), a window of 600 by
        // 400 has its own centre at (299, 199) and moves to (501, 301). Done before show() so that
        // it does not jump on screen.
        window->move(geometry().center() - window->rect().center());
        window->show();
    });
}
