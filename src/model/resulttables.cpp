/*
 * Builds the cell texts of the two result tables and the tab-separated curve export from an
 * archive's records. A table row or column is found by turning a series position into a record
 * index with seriesRange, and an invalid position gives empty texts instead of a failure. For the
 * export, curveDataLines turns each drop into points with curvePoints, which takes its times from
 * curveSampleTime, and curveDataText lays the points out side by side; callers that already hold
 * points can enter at curveDataText.
 */
#include "model/resulttables.h"

#include "i18n/messages.h"
#include "model/model.h"

#include <cmath>

using namespace Model;

namespace {
QString degreeTemplate() {
    return QStringLiteral("°   '   \"");
}
} // namespace

// Both header rows follow the column order of table1Row, which fills its cells by index. Moving a
// column means changing all three lists together.
std::array<Table1Row, 2> table1Headers(int language) {
    const bool en = language == LangEnglish;
    auto m = [&](MsgId id) { return Msg(id, language); };
    std::array<Table1Row, 2> h;
    h[0] = {m(MsgId::HeaderSeries), m(MsgId::HeaderDate),         m(MsgId::HeaderTime),
            m(MsgId::HeaderEvd),    m(MsgId::HeaderKu),           m(MsgId::HeaderSV),
            m(MsgId::HeaderForce),  m(MsgId::HeaderDisplacement), m(MsgId::HeaderSoil),
            m(MsgId::HeaderObject), m(MsgId::HeaderLatitude),     m(MsgId::HeaderLongitude),
            m(MsgId::HeaderImpacts)};
    h[1] = {QString(),
            m(MsgId::HeaderDateFormat),
            m(MsgId::HeaderTimeFormat),
            m(MsgId::HeaderEvdUnit),
            en ? QStringLiteral("Ku") : QStringLiteral("Kу"),
            QStringLiteral("S/V, ms"),
            m(MsgId::HeaderForceKN),
            m(MsgId::HeaderDisplacementMm),
            QString(),
            QString(),
            degreeTemplate(),
            degreeTemplate(),
            QString()};
    return h;
}

// The series means and the drop count are read from the first record, so they are current only
// once series.cpp has stored them there.
Table1Row table1Row(const Archive& a, int k, int language) {
    Table1Row row;
    const SeriesRange range = seriesRange(a, k);
    // Must come before the record is read: an empty range has no first record, and the row then
    // stays thirteen empty strings.
    if (range.length() <= 0)
        return row;
    const GaugeRecord& r = a.Records[range.first];
    row[0] = QString::number(r.SeriesNo);
    row[1] = PreparePrintDateDDMMYY(r.DateTime);
    row[2] = PreparePrintTimeHHMMSS(r.DateTime);
    row[3] = PreparePrintEvd(r.MeanEvd);
    row[4] = PreparePrintKu(r.MeanKu);
    row[5] = PreparePrintSV(std::fabs(r.MeanSV));
    // The mean is shown without its sign, while table2Column passes the SV of a single drop on as
    // stored.
    row[6] = PreparePrintF(r.MeanF);
    row[7] = PreparePrintS(r.MeanS);
    row[8] = PreparePrintSoilName(a, r.SoilNo, language);
    row[9] = PreparePrintObjectName(a, r.ObjectNo, language);
    row[10] = PreparePrintCoord(Latitude, r.Latitude, language);
    row[11] = PreparePrintCoord(Longitude, r.Longitude, language);
    row[12] = QString::number(r.DropsInSeries);
    return row;
}

std::array<QString, Table2Rows> table2Labels(int language) {
    auto m = [&](MsgId id) { return Msg(id, language); };
    return {QStringLiteral("№"),         m(MsgId::LabelEvd),           m(MsgId::LabelKu),
            m(MsgId::LabelSV),           m(MsgId::LabelForce),         m(MsgId::LabelDisplacement),
            m(MsgId::LabelEvdDeviation), m(MsgId::LabelUseInAveraging)};
}

int table2DropCount(const Archive& a, int k) {
    return seriesDropCount(a, k);
}

// j counts from 1 as the column heading does: for a series starting at record 20, j = 3 reads
// record 22. A j outside the series gives empty cells.
std::array<QString, Table2Rows> table2Column(const Archive& a, int k, int j) {
    std::array<QString, Table2Rows> col;
    const SeriesRange range = seriesRange(a, k);
    if (j < 1 || j > seriesDropCount(a, k))
        return col;
    const GaugeRecord& r = a.Records[range.first + j - 1];
    col[0] = QString::number(j);
    col[1] = PreparePrintEvd(r.Evd);
    col[2] = PreparePrintKu(r.Ku);
    col[3] = PreparePrintSV(r.SV);
    col[4] = PreparePrintF(r.Fmax);
    col[5] = PreparePrintS(r.Smax);
    // The deviation is measured against the mean stored in the series' first record, so it goes
    // stale if drops are excluded without recalcSeries being run.
    col[6] = PreparePrintDelta(a.Records[range.first].MeanEvd, r.Evd);
    col[7] = r.Excluded == 0 ? QStringLiteral("+") : QStringLiteral("-");
    return col;
}

// The table is filled once, on the first call. Repeated adding gathers single-precision rounding,
// so replacing it with 0.06f * (i + 1) could change late samples slightly. Index 0 gives 0.06, and
// an index outside the curve gives 0.
float curveSampleTime(int i) {
    static const std::array<float, CurvePoints> times = [] {
        std::array<float, CurvePoints> t{};
        float x = 0;
        for (int n = 0; n < CurvePoints; ++n) {
            x += 0.06f;
            t[size_t(n)] = x;
        }
        return t;
    }();
    return i >= 0 && i < CurvePoints ? times[size_t(i)] : 0.0f;
}

QList<QPointF> curvePoints(const GaugeRecord& r, CurveKind kind) {
    QList<QPointF> points;
    points.reserve(CurvePoints);
    for (int i = 0; i < CurvePoints; ++i) {
        // Samples are whole thousandths of the shown unit: a stored -7070 becomes -7.07 kN, and a
        // stored -500 becomes -0.5 mm.
        const int16_t sample = kind == CurveKind::Force ? r.ForceCurve[i] : r.DisplacementCurve[i];
        points.append(QPointF(curveSampleTime(i), sample * 0.001));
    }
    return points;
}

QStringList curveDataText(const QList<QList<QPointF>>& curves, CurveKind kind, int language) {
    QStringList lines;
    qsizetype drops = 0;
    // Counts the leading non-empty curves, up to the limit. Lengths of 300, 0 and 300 give one
    // drop, because the columns are numbered by position and a gap would shift them.
    while (drops < curves.size() && drops < MaxDropsInSeries && !curves[drops].isEmpty())
        ++drops;
    if (drops == 0)
        return lines;
    const QString impact = Msg(MsgId::ImpactSuffix, language);
    const QChar letter = kind == CurveKind::Force ? u'F' : u'S';

    QString heading = QStringLiteral("1") + impact;
    QString names = QStringLiteral("t1\t") + letter + u'1';
    // Each drop fills two columns, so the heading steps by two tabs where the names line has one
    // tab before t and one before the letter. Two force drops give t1, F1, t2, F2.
    for (int d = 2; d <= drops; ++d) {
        heading += QStringLiteral("\t\t") + QString::number(d) + impact;
        names += QStringLiteral("\tt") + QString::number(d) + u'\t' + letter + QString::number(d);
    }
    lines << heading << names;

    // The first curve sets the number of lines; points of a longer later curve beyond that are not
    // written.
    for (qsizetype i = 0; i < curves[0].size(); ++i) {
        QString line;
        for (qsizetype d = 0; d < drops; ++d) {
            // A shorter curve leaves its columns empty rather than reading past its end.
            const QPointF p = i < curves[d].size() ? curves[d][i] : QPointF();
            // Each line carries 2 * drops - 1 tabs even where a curve has run out, which keeps
            // later drops under their own headings.
            if (d > 0)
                line += u'\t';
            if (i < curves[d].size())
                line += formatFixed(p.x(), 2) + u'\t' + formatFixed(p.y(), 2);
            else
                line += u'\t';
        }
        lines << line;
    }
    return lines;
}

// The limit is applied before any points are built, so drops past the tenth cost nothing. A series
// without drops gives an empty list.
QStringList curveDataLines(const Archive& a, int k, CurveKind kind, int language) {
    const int drops = std::min(seriesDropCount(a, k), MaxDropsInSeries);
    const int first = seriesRange(a, k).first;
    QList<QList<QPointF>> curves;
    for (int d = 0; d < drops; ++d)
        curves.append(curvePoints(a.Records[first + d], kind));
    return curveDataText(curves, kind, language);
}
