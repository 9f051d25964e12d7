// The main window's side of the reports commands.

#include "formmain.h"

#include "archivereport.h"
#include "dialogs.h"
#include "formprotocol.h"
#include "messages.h"
#include "reportpreview.h"
#include "resultgrids.h"
#include "userinterface.h"

// Gathers the options from the program's state, then shows the finished report in a preview. An
// empty archive ends the command before the question or the status text appears.
void TForm1::APrintExecute() {
    guarded("Form1::APrintExecute", [&] {
        const QString baseName = reportBaseName(projectFileName());
        if (archive().RecordCount == 0)
            return;
        ArchiveReportOptions options;
        options.language = LanguageFlag;
        options.created = reportCreationTime();
        const auto [top, bottom] = StringGrid1->selectedGridRows();
        // A single selected row gives bottom equal to top, so no question is asked and the series
        // range in the options stays untouched, as it does after "No".
        if (bottom > top &&
            Dialogs::askYesNo(Tr(u"Сформировать отчет по выделенному блоку? (\"Нет\" - по всему "
                                 u"архиву)",
                                 u"Generate a report on the selected block? (\"No\" - for the "
                                 u"entire archive)"),
                              true)) {
            // Grid rows include the header, series numbers do not. With H header rows, selected
            // rows H+2 to H+5 give firstSeries 2 and seriesCount 4, both ends included.
            options.firstSeries = top - Table1HeaderRows;
            options.seriesCount = bottom - top + 1;
        }
        std::array<int, 13> widths{};
        for (int c = 0; c < 13; ++c)
            widths[size_t(c)] = StringGrid1->columnWidth(c);
        options.tableColumnWidths = widths;
        ui().status(archiveReportStatus(baseName, LanguageFlag));
        ReportPreview preview(archiveReport(archive(), options), baseName, DocumentsFolder, true,
                              this);
        ReportPreview::run(preview);
    });
}

void TForm1::APrintProtocolExecute() {
    guarded("Form1::APrintProtocolExecute", [&] {
        // This comes before the check for an empty archive, so an open window is brought up
        // whatever the archive holds now.
        if (TfrmProtocol* open = TfrmProtocol::instance()) {
            open->raise();
            open->activateWindow();
            return;
        }
        if (archive().RecordCount == 0)
            return;
        ui().status(Tr(u"Открыто окно формирования протоколов ГОСТ Р 59866",
                       u"The window for the formation of GOST R 59866 protocols is open"));
        QStringList series;
        for (uint32_t k = 0; k < archive().SeriesCount; ++k)
            series << table1Row(archive(), int(k), LanguageFlag)[0];
        const auto [top, bottom] = StringGrid1->selectedGridRows();
        auto* window = new TfrmProtocol(archive(), Settings, series, top - Table1HeaderRows,
                                        bottom - Table1HeaderRows, DocumentsFolder, this);
        // rect().center() is the offset from the new window's own corner, so the difference is the
        // corner that puts both centres together.
        window->move(geometry().center() - window->rect().center());
        window->show();
    });
}
