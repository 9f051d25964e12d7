// The measuring points of a project as GeoJSON or KML, for surveyors and GIS programs.

#include "i18n/messages.h"
#include "model/measuringpoints.h"
#include "model/projectfile.h"
#include "ownoptions.h"
#include "requirementoptions.h"
#include "toolmessages.h"

#include <cstdio>
#include <memory>

namespace {

// Checks that need only the command line come first, then the project is read, and OUT is written
// last. A mistyped option or an unreadable project therefore ends the run before writePoints() is
// reached.
int exportPoints(const Cli::Parsed& p) {
    const QString file = p.argument(0);
    const QString output = p.value(QStringLiteral("o"));
    if (output.isEmpty())
        return p.wrongUse(Cli::requirements(p.command()));
    // Settled from OUT's name alone, before the project is opened. It is empty for an extension
    // that is not known; otherwise it picks between toKml() and toGeoJson() below.
    const auto format = MeasuringPoints::formatOf(output);
    if (!format)
        return p.wrongUse(
            QStringLiteral("unknown output format: %1 (use .geojson, .json or .kml)").arg(output));
    // given() comes back empty when the requirement options are wrong, and wrongUse then holds the
    // exit code to return.
    int wrongUse = 0;
    const auto given = RequirementOptions::given(p, &wrongUse);
    if (!given)
        return wrongUse;
    const int language = p.language();

    auto archive = std::make_unique<Archive>();
    const ProjectReadResult read = readProjectFile(file, *archive);
    if (!read.ok())
        return fail(file + QStringLiteral(": ") + projectReadErrorText(read));
    // The project's comments go in twice: to collect() directly, and to merged(), which joins the
    // requirements stored with the project and those given as options.
    const MeasuringPoints::Collected points = MeasuringPoints::collect(
        *archive, read.comments, language, RequirementOptions::merged(p, *given, read.comments));
    const QByteArray bytes = *format == MeasuringPoints::Format::Kml
                                 ? MeasuringPoints::toKml(points)
                                 : MeasuringPoints::toGeoJson(points);
    QString error;
    if (!MeasuringPoints::writePoints(output, bytes, &error))
        return fail(error);
    // One arg() call: a % in OUT must not be taken for a place holder.
    const qsizetype n = points.points.size();
    // One point with three series left out reads "1 point written to a.kml, 3 series without
    // coordinates"; a count of 0 takes the plural, as 2 does.
    const QByteArray line =
        QStringLiteral("%1 %2 written to %3, %4 series without coordinates\n")
            .arg(QString::number(n), n == 1 ? QStringLiteral("point") : QStringLiteral("points"),
                 output, QString::number(points.withoutCoordinates))
            .toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    return 0;
}

} // namespace

// The static is built on the first call and lives until the program ends, so the returned
// reference stays valid for callers that keep it.
const Cli::Command& pointsCommand() {
    static const Cli::Command c{
        .name = QStringLiteral("points"),
        .summary = QStringLiteral("the series with a position as measuring points (.geojson "
                                  ".json .kml, by OUT's extension)"),
        .arguments = {{QStringLiteral("FILE"), QStringLiteral("the project file")}},
        .options =
            [] {
                // The list is put together in a lambda because the shared requirement and language
                // options have to be appended to this command's own.
                QList<Cli::Option> options{
                    {{QStringLiteral("o")},
                     QStringLiteral("OUT"),
                     QStringLiteral(
                         "the file to write: GeoJSON for OUT.geojson or OUT.json, KML for "
                         "OUT.kml"),
                     Cli::Use::Required}};
                options << RequirementOptions::options() << Cli::languageOption();
                return options;
            }(),
        .details = QStringLiteral(
            "One point per series that has a position, with its number, date, time, means, "
            "soil, object, drop count and comment; series without a position are left out and "
            "counted. With requirements (stored in the project, or given by the options as for "
            "verdict) each point also carries its series' verdict: a property \"verdict\" "
            "(pass, fail, none) in GeoJSON, a green, red or grey style in KML."),
        .run = exportPoints,
    };
    return c;
}
