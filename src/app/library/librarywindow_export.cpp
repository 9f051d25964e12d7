// The Library window's Export…: the filtered set to a CSV table, GeoJSON or a PDF list, the
// format by the extension typed or else by the filter chosen.

#include "app/common/dialogs.h"
#include "app/common/windowcontext.h"
#include "app/library/libraryexport.h"
#include "app/library/librarymodel.h"
#include "app/library/librarywindow.h"
#include "i18n/messages.h"
#include "platform/guarded.h"
#include "platform/userinterface.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <array>

// Writes the model's filtered rows to the path in the given format and returns whether that
// succeeded. It tells the user the outcome itself, so callers need no message of their own. It
// does not ask before replacing a file; exportFiltered settles that first.
bool TfrmLibrary::exportTo(const QString& path, int format) {
    bool ok = false;
    guarded("frmLibrary::exportTo", [&] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        Library::Error e;
        // A failed read skips every writer, so ok stays false and the error text reaches the
        // warning below.
        const std::vector<Library::SeriesRow> rows = model_->allRows(&e);
        QString why;
        if (e) {
            why = e.text(LanguageFlag);
        } else {
            const int language = LanguageFlag;
            QList<QStringList> texts;
            // GeoJSON is built from the rows themselves; only CSV and PDF need the cell texts.
            if (format != 1) {
                texts.reserve(qsizetype(rows.size()));
                for (const Library::SeriesRow& r : rows)
                    texts << LibraryTableModel::texts(r, language);
            }
            const QStringList header = LibraryTableModel::header(language);
            if (format == 0)
                ok = LibraryExport::writeFile(
                    path,
                    LibraryExport::toCsv(header, texts, LibraryExport::csvSeparator()).toUtf8(),
                    &why);
            else if (format == 1)
                ok = LibraryExport::writeFile(path, LibraryExport::toGeoJson(rows, language), &why);
            else {
                // One flag per column, true for numeric ones, in the same order as the header.
                QList<bool> right;
                for (int c = 0; c < header.size(); ++c)
                    right << LibraryTableModel::numeric(c);
                ok = LibraryExport::writePdf(path, windowTitle(), header, texts, &why, right);
            }
        }
        // Restored before any message, so that a warning does not appear under the wait cursor.
        QApplication::restoreOverrideCursor();
        // The count is filled in before the path is appended, so a "%1" in a file name stays as it
        // is.
        if (ok)
            context_.ui().status(Tr(u"Отбор библиотеки записан (серий: %1): ",
                                    u"The library's set has been written (%1 series): ")
                                     .arg(rows.size()) +
                                 QDir::toNativeSeparators(path));
        else
            context_.ui().warning(Tr(u"Не удалось записать ", u"Could not write ") +
                                  QDir::toNativeSeparators(path) + QStringLiteral(": ") + why);
    });
    return ok;
}

// Settles the target name and the format, then leaves the writing to exportTo.
void TfrmLibrary::exportFiltered() {
    guarded("frmLibrary::exportFiltered", [&] {
        int chosen = 0;
        const QString path = Dialogs::saveFileName(
            Tr(u"Экспорт отбора библиотеки", u"Export the library's set"),
            context_.documentsFolder(), Tr(u"Библиотека", u"Library"),
            Tr(u"Таблица CSV (*.csv)|*.csv|GeoJSON (*.geojson)|*.geojson|Список PDF (*.pdf)|*.pdf",
               u"CSV table (*.csv)|*.csv|GeoJSON (*.geojson)|*.geojson|PDF list (*.pdf)|*.pdf"),
            QStringLiteral("csv"), &chosen);
        // An empty path means the dialog was cancelled.
        if (path.isEmpty())
            return;
        // The extension the user typed wins over the filter left chosen; a name without a
        // known one gets the chosen filter's.
        const QString suffix = QFileInfo(path).suffix().toLower();
        // The clamp keeps the index inside the three extensions below: -1 becomes 0 (CSV), 7
        // becomes 2 (PDF).
        int format = std::clamp(chosen, 0, 2);
        QString target = path;
        // The suffix was lowered, so "Set.PDF" gives format 2 even with the CSV filter chosen. An
        // unknown suffix is kept as part of the name: "list.v2" with the GeoJSON filter becomes
        // "list.v2.geojson".
        if (suffix == u"csv")
            format = 0;
        else if (suffix == u"geojson" || suffix == u"json")
            format = 1;
        else if (suffix == u"pdf")
            format = 2;
        else
            target += std::array{QStringLiteral(".csv"), QStringLiteral(".geojson"),
                                 QStringLiteral(".pdf")}[size_t(format)];
        // A name the dialog did not see is checked here before anything is replaced.
        if (target != path && QFileInfo::exists(target) &&
            !Dialogs::askYesNo(Tr(u"Файл %1 уже существует. Заменить его?",
                                  u"The file %1 already exists. Replace it?")
                                   .arg(QDir::toNativeSeparators(target)),
                               false))
            return;
        // The result can be dropped here because exportTo has already shown it.
        exportTo(target, format);
    });
}
