#pragma once
// The filtered set of the library written out: CSV for spreadsheets (the table's texts), GeoJSON
// for maps (the series that have a position) and a PDF list to print. Every file is written
// whole or not at all: an existing file stays as it was when a write fails.

#include "library/library.h"

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>

#include <vector>

namespace LibraryExport {

// ';' where the user's decimal separator is a comma (a spreadsheet keeps each number in one
// cell), ',' otherwise.
QChar csvSeparator();
// RFC 4180: the head line and one line per row, CR LF line ends; a field holding the
// separator, a quote or a line break is quoted, its quotes doubled.
QString toCsv(const QStringList& header, const QList<QStringList>& rows, QChar separator);

// A FeatureCollection (RFC 7946, WGS 84, longitude first) of the rows with a position: the
// series' number, date, time, Evd, Ku, S/V (numbers, null where the table shows "---"), soil
// and object in `language`, drops, comment, verdict (when judged) and project.
QByteArray toGeoJson(const std::vector<Library::SeriesRow>& rows, int language);

// A list on A4 landscape pages: a title, the column heads on every page, one line per row and
// the page number; the columns `rightAligned` names (numbers) to the right. False with one
// line saying why on failure.
bool writePdf(const QString& path, const QString& title, const QStringList& header,
              const QList<QStringList>& rows, QString* error, const QList<bool>& rightAligned = {});

// Writes bytes in full or not at all.
bool writeFile(const QString& path, const QByteArray& bytes, QString* error);

} // namespace LibraryExport
