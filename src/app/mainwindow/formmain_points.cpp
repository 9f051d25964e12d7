// File → Export measuring points: the series with coordinates as GeoJSON or KML for surveyors
// and GIS programs, with each series' verdict when the project has requirements.

#include "app/mainwindow/formmain.h"

#include "app/common/dialogs.h"
#include "i18n/messages.h"
#include "model/measuringpoints.h"

#include <QFileInfo>

// Gathers the points and builds the whole file in memory before anything is written, so leaving at
// the lock, the empty archive or the dialog creates no file. The project's own file and name stay
// as they are; at most a pending comment is moved into the document, which collect() then reads
// through commentBytes().
void TForm1::AExportPointsExecute() {
    guarded("Form1::AExportPointsExecute", [&] {
        if (projectLocked())
            return;
        if (archive().RecordCount == 0) {
            Dialogs::information(Msg(MsgId::ArchiveEmpty));
            return;
        }
        // A comment still waiting for its timer belongs in the export.
        if (TimerWriteComment.isActive())
            TimerWriteCommentTimer();
        // Empty for a project without a file yet. Otherwise it supplies both name and folder:
        // /data/site.a.vrk12 proposes site.a.geojson in /data/, since completeBaseName() drops
        // just the last suffix.
        const QString project = projectFileName();
        const QString base =
            project.isEmpty() ? QStringLiteral("points") : QFileInfo(project).completeBaseName();
        // The last used folder is read here but not updated, so an export does not move where the
        // Open dialog starts. A folder that no longer exists becomes DocumentsFolder.
        const QString folder = documentsOrFallback(
            project.isEmpty() ? Settings.readString(QStringLiteral("Config"),
                                                    QStringLiteral("LastReadPath"), DocumentsFolder)
                              : QFileInfo(project).absolutePath());
        // The filters in the order of MeasuringPoints::Format.
        int filter = 0;
        const QString chosen =
            Dialogs::saveFileName(Tr(u"Экспорт точек измерений", u"Export measuring points"),
                                  folder, base + QStringLiteral(".geojson"),
                                  QStringLiteral("GeoJSON (*.geojson)|*.geojson|KML (*.kml)|*.kml"),
                                  QStringLiteral("geojson"), &filter);
        if (chosen.isEmpty())
            return;
        // The returned pair, not the dialog's name and filter, decides where the file goes and
        // which writer runs below.
        const auto [path, format] = MeasuringPoints::saveTarget(
            chosen, filter == 1 ? MeasuringPoints::Format::Kml : MeasuringPoints::Format::GeoJson);
        // With requirements, each point carries its series' verdict.
        const MeasuringPoints::Collected points = MeasuringPoints::collect(
            archive(), document_->commentBytes(), LanguageFlag, document_->requirements());
        const QByteArray bytes = format == MeasuringPoints::Format::Kml
                                     ? MeasuringPoints::toKml(points)
                                     : MeasuringPoints::toGeoJson(points);
        QString error;
        if (!MeasuringPoints::writePoints(path, bytes, &error)) {
            Dialogs::warning(Msg(MsgId::CannotCreateFile) + QStringLiteral(": ") + path +
                             QStringLiteral("\n") + error);
            return;
        }
        // Counts series left out as well: 12 points from 15 series would read 12 written, 3
        // without coordinates.
        PrintStatusBarGeneral(Tr(u"Точек измерений записано: ", u"Measuring points written: ") +
                              QString::number(points.points.size()) +
                              Tr(u", серий без координат: ", u", series without coordinates: ") +
                              QString::number(points.withoutCoordinates) + QStringLiteral(" — ") +
                              path);
    });
}
