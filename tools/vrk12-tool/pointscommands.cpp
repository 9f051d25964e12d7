// The measuring points of a project as GeoJSON or KML, for surveyors and GIS programs.

#include "measuringpoints.h"
#include "messages.h"
#include "ownoptions.h"
#include "projectfile.h"
#include "toolmessages.h"

#include <QLocale>

#include <cstdio>
#include <memory>

namespace {

const char* const PointsUsage =
    "usage: vrk12-tool points FILE -o OUT [--lang ru|en]\n"
    "  one point per series that has a position, with its number, date, time, means, soil,\n"
    "  object, drop count and comment; GeoJSON for OUT.geojson or OUT.json, KML for OUT.kml;\n"
    "  series without a position are left out and counted\n";

int usageError(const QString& why) {
    fail(why);
    std::fputs(PointsUsage, stderr);
    return 2;
}

} // namespace

int pointsCommand(const QStringList& args) {
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        std::fputs(PointsUsage, stdout);
        return 0;
    }
    QString file, output, lang;
    for (int i = 0; i < args.size(); ++i) {
        const QString& s = args[i];
        if (s == u"-o" || s == u"--lang") {
            if (i + 1 >= args.size())
                return usageError(s + QStringLiteral(" needs a value"));
            (s == u"-o" ? output : lang) = args[++i];
        } else if (s.startsWith(u'-') && s.size() > 1) {
            return usageError(QStringLiteral("unknown option ") + s);
        } else if (file.isEmpty()) {
            file = s;
        } else {
            return usageError(QStringLiteral("unexpected argument ") + s);
        }
    }
    if (file.isEmpty() || output.isEmpty())
        return usageError(QStringLiteral("needs FILE and -o OUT"));
    if (!lang.isEmpty() && lang != u"ru" && lang != u"en")
        return usageError(QStringLiteral("bad value for --lang: ") + lang);
    const auto format = MeasuringPoints::formatOf(output);
    if (!format)
        return usageError(
            QStringLiteral("unknown output format: %1 (use .geojson, .json or .kml)").arg(output));
    const int language = lang == u"ru"                                      ? LangRussian
                         : lang == u"en"                                    ? LangEnglish
                         : QLocale::system().language() == QLocale::Russian ? LangRussian
                                                                            : LangEnglish;

    auto archive = std::make_unique<Archive>();
    const ProjectReadResult read = readProjectFile(file, *archive);
    if (!read.ok())
        return fail(file + QStringLiteral(": ") + projectReadErrorText(read));
    const MeasuringPoints::Collected points =
        MeasuringPoints::collect(*archive, read.comments, language);
    const QByteArray bytes = *format == MeasuringPoints::Format::Kml
                                 ? MeasuringPoints::toKml(points)
                                 : MeasuringPoints::toGeoJson(points);
    QString error;
    if (!MeasuringPoints::writePoints(output, bytes, &error))
        return fail(error);
    // One arg() call: a % in OUT must not be taken for a place holder.
    const qsizetype n = points.points.size();
    const QByteArray line =
        QStringLiteral("%1 %2 written to %3, %4 series without coordinates\n")
            .arg(QString::number(n), n == 1 ? QStringLiteral("point") : QStringLiteral("points"),
                 output, QString::number(points.withoutCoordinates))
            .toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    return 0;
}
