#pragma once
// The version text of the title bar and of the About window (GetVersionString of the old
// program and the About window's date part): the file version of the build and the build
// date, a text in the form of the C __DATE__ ("Jun 17 2026", the day space-padded: "Jun  7
// 2026").
//
// The file version is not read here: the caller passes VRK_FILE_VERSION (buildconfig.h).

#include <QString>

#include <optional>

namespace VersionInfo {

struct BuildDate {
    QString month3;
    QString day;
    QString year;
};

// Splits like sscanf(text, "%3s %2s %4s"): each field skips white space and takes at most
// that many characters that are not white space, and the blanks between fields may be absent.
// nullopt if that does not give three parts. So "Jun 17 2026" gives Jun/17/2026, "Jan  7 2026"
// gives Jan/7/2026, and - as sscanf would - "garbage" gives gar/ba/ge.
std::optional<BuildDate> splitBuildDate(const QString& text);

// "Jan".."Dec" (exactly so written) give "01".."12"; anything else "01".
QString monthNumber(const QString& month3);

// The title's version text. Russian (language 0): version + " от " + day + "." + month + "."
// + year ("2.3.2.515 от 17.06.2026"); English (any other language): version + " from " + year
// + "/" + month + "/" + day ("2.3.2.515 from 2026/06/17"). The day as the date text has it
// (no zero added). An empty version gives an empty text; a date that cannot be split gives
// the version alone.
QString versionText(const QString& fileVersion, const QString& buildDate, int language);

// The About window's date part. Russian: " от " + day + the month in the genitive with a blank
// each side (" января " ... " декабря "; unknown months " января ") + year + " г.". English:
// ", " + year + "/" + the three-letter month unchanged + "/" + day. nullopt if the date cannot
// be split.
std::optional<QString> aboutDatePart(const QString& buildDate, int language);

// This build's date text (__DATE__ of versioninfo.cpp, the only object file that holds it).
QString buildDateText();

} // namespace VersionInfo
