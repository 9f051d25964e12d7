#pragma once
// The series of a project as measuring points for surveyors and GIS programs: one point per
// series that has a position, written as GeoJSON (WGS 84 decimal degrees, longitude first) or
// as KML 2.2. With requirements set, each point carries its series' verdict: a property
// "verdict" (pass, fail, none) in GeoJSON, and in KML a style of three (green, red, grey) the
// document declares, with the same word among the placemark's data. Without requirements the
// files hold neither.

#include "model/acceptance.h"
#include "model/archive.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace MeasuringPoints {

struct Point {
    uint32_t seriesNo = 0;
    QString date;         // as the series table shows it: 07.03.24
    QString time;         // 09:05:41
    double latitude = 0;  // decimal degrees, north positive, rounded to 7 decimals
    double longitude = 0; // decimal degrees, east positive, rounded to 7 decimals
    // The means rounded as the series table rounds them, always with a '.' (the table's text
    // carries the user's decimal separator); "---" where the table shows "---".
    QString evd, ku, sv;
    QString soil, object; // names without the table's leading blank
    int drops = 0;
    QString comment; // line breaks as LF
    // The series' verdict, when the points were judged.
    std::optional<SeriesVerdict> verdict;
};

struct Collected {
    QList<Point> points;
    int withoutCoordinates = 0; // series left out: no position, or one the table shows as "---"
    bool judged = false;        // requirements were set: every point has its verdict
};

// Decimal degrees of a stored ±(degrees × 100 + minutes) value, rounded to 7 decimals; nullopt
// where the table shows "---" (zero, not finite, degrees beyond 90 or 180 once the rounded
// minutes carried) and where the value lies beyond ±90 / ±180 degrees.
std::optional<double> decimalDegrees(int kind, double stored);

// The points of every series of `a`. `commentFile` holds the comment file's bytes as the
// project file carries them; `language` chooses the soil and object names. The points are
// judged by the requirements the comment file stores, if any.
Collected collect(const Archive& a, const QByteArray& commentFile, int language);
// The same, judged by `requirements` instead (none set: not judged), as evaluateAcceptance
// judges the series.
Collected collect(const Archive& a, const QByteArray& commentFile, int language,
                  const AcceptanceRequirements& requirements);

// A FeatureCollection of Point features, UTF-8.
QByteArray toGeoJson(const Collected& c);
// A KML 2.2 document with one Placemark per point, UTF-8.
QByteArray toKml(const Collected& c);

enum class Format { GeoJson, Kml };
// By the file name's extension: .geojson and .json, .kml (any case); nullopt for others.
std::optional<Format> formatOf(const QString& path);

struct SaveTarget {
    QString path;
    Format format = Format::GeoJson;
};
// Where and how a save dialog's answer is written: a name with a known extension keeps it and
// its format; any other name gets the chosen filter's extension (".geojson", ".kml") and is
// written in that format.
SaveTarget saveTarget(const QString& chosenPath, Format chosenFilter);

// Writes `bytes` to `path` in full or not at all (an existing file stays as it was on
// failure). On failure returns false and puts one line saying why into *error.
bool writePoints(const QString& path, const QByteArray& bytes, QString* error);

} // namespace MeasuringPoints
