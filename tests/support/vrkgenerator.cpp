/*
 * Builds phone projects as text and packs them into a zip archive with libzip. The document grows
 * from the inside out: dropText fills the drop list of seriesText, vrkDocumentText wraps the
 * series, and vrkDocument turns the result into UTF-16LE bytes of the wanted size. writeVrk
 * gathers the document, curve files and extra members in one list before it opens the archive. A
 * made-up curve name appears both in the document and as a member name, so seriesText and writeVrk
 * have to pick it under the same condition.
 */
#include "support/vrkgenerator.h"

#include <QFile>

#include <zip.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

// Name and value go in without JSON escaping, so a quote or backslash in a value reaches the
// document raw. `last` leaves out the comma: Device, phone, quoted and last at indent 2 gives `
// "Device": "phone"` and LF.
void key(QString& out, int indent, const QString& name, const QString& value, bool quoted,
         bool last) {
    out += QString(indent, u' ') + u'"' + name + QStringLiteral("\": ");
    out += quoted ? u'"' + value + u'"' : value;
    out += last ? QStringLiteral("\n") : QStringLiteral(",\n");
}

void line(QString& out, int indent, const QString& text) {
    out += QString(indent, u' ') + text + u'\n';
}

QString dropText(const VrkDrop& d, const QString& bitFileName, bool last) {
    QString o;
    line(o, 8, QStringLiteral("{"));
    key(o, 10, QStringLiteral("Date"), d.date, true, false);
    key(o, 10, QStringLiteral("Ed"), d.ed, false, false);
    key(o, 10, QStringLiteral("Fmax"), d.fmax, false, false);
    key(o, 10, QStringLiteral("Smax"), d.smax, false, false);
    key(o, 10, QStringLiteral("SV"), d.sv, false, false);
    // The comma depends on what follows: Number closes the object only when neither a curve file
    // name nor the inner array comes after it.
    key(o, 10, QStringLiteral("Number"), d.number, false, bitFileName.isEmpty() && !d.innerData);
    if (!bitFileName.isEmpty())
        key(o, 10, QStringLiteral("BitFileName"), bitFileName, true, !d.innerData);
    // This array has the same key name as the series' list of drops, so a reader has to tell the
    // two apart by nesting.
    if (d.innerData) {
        line(o, 10, QStringLiteral("\"Data\": ["));
        line(o, 12, QStringLiteral("0.0,"));
        line(o, 12, QStringLiteral("-0.01,"));
        line(o, 12, QStringLiteral("-0.02"));
        line(o, 10, QStringLiteral("]"));
    }
    line(o, 8, last ? QStringLiteral("}") : QStringLiteral("},"));
    return o;
}

// `index` is the 0-based place in the project, not the series' own number; it serves only to make
// up curve file names.
QString seriesText(const VrkSeries& s, int index, bool withCurves, bool last) {
    QString o;
    line(o, 4, QStringLiteral("{"));
    key(o, 6, QStringLiteral("Number"), s.number, false, false);
    key(o, 6, QStringLiteral("BaseDiameter"), s.baseDiameter, false, false);
    key(o, 6, QStringLiteral("GroundType"), s.groundType, true, false);
    line(o, 6, QStringLiteral("\"Location\": {"));
    key(o, 8, QStringLiteral("Latitude"), s.latitude, false, false);
    key(o, 8, QStringLiteral("Longitude"), s.longitude, false, true);
    line(o, 6, QStringLiteral("},"));
    line(o, 6, QStringLiteral("\"Ground\": {"));
    key(o, 8, QStringLiteral("Name"), s.groundName, true, false);
    line(o, 8, QStringLiteral("\"Ku\": ["));
    line(o, 10, s.groundKu);
    line(o, 8, QStringLiteral("]"));
    line(o, 6, QStringLiteral("},"));
    if (s.kuOnOneLine) {
        line(o, 6,
             QStringLiteral("\"A\": [") + s.ku.join(QStringLiteral(", ")) + QStringLiteral("],"));
    } else {
        line(o, 6, QStringLiteral("\"A\": ["));
        // An empty list skips the loop and leaves the opening and closing brackets on lines of
        // their own, which is still valid JSON.
        for (int i = 0; i < s.ku.size(); ++i)
            line(o, 8, s.ku[i] + (i + 1 < s.ku.size() ? QStringLiteral(",") : QString()));
        line(o, 6, QStringLiteral("],"));
    }
    if (s.drops.empty()) {
        line(o, 6, QStringLiteral("\"Data\": []"));
    } else {
        line(o, 6, QStringLiteral("\"Data\": ["));
        for (size_t d = 0; d < s.drops.size(); ++d) {
            const VrkDrop& drop = s.drops[d];
            QString name = drop.bitFileName;
            // Only a drop with curve content gets a made-up name, and only when curve files are
            // written, so the name has a member behind it. `curveBytes` is tested for presence: an
            // empty array still counts as a file. A name the drop sets itself is written in either
            // case.
            if (name.isEmpty() && withCurves && (!drop.curve.empty() || drop.curveBytes))
                name = vrkCurveName(index, int(d));
            o += dropText(drop, name, d + 1 == s.drops.size());
        }
        line(o, 6, QStringLiteral("]"));
    }
    line(o, 4, last ? QStringLiteral("}") : QStringLiteral("},"));
    return o;
}

// Copies the string's UTF-16 units as they lie in memory, two bytes each and without a byte order
// mark; the result is little-endian on a little-endian host. U+0429 becomes 29 04.
QByteArray utf16le(const QString& text) {
    QByteArray bytes(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    return bytes;
}

// Characters of the filler line without its content.
constexpr int FillerFrame = 14; // `  "Note": "",` and LF

} // namespace

// Turns the 0-based indexes into 1-based names: series 0, drop 2 gives bits/s1_d3.bit.
QString vrkCurveName(int s, int d) {
    return QStringLiteral("bits/s%1_d%2.bit").arg(s + 1).arg(d + 1);
}

// The size is fixed at 400 * 8 = 3200 bytes: values past the 400th are dropped, missing ones stay
// zero. The doubles are copied in the host's byte order.
QByteArray vrkCurveFile(const std::vector<double>& values) {
    QByteArray bytes(3200, '\0');
    for (size_t i = 0; i < values.size() && i < 400; ++i)
        std::memcpy(bytes.data() + i * 8, &values[i], 8);
    return bytes;
}

// A negative `fillerChars` leaves the Note key out altogether, while 0 writes it with an empty
// string; vrkDocument relies on that difference when it measures the unpadded text.
QString vrkDocumentText(const VrkProject& p, int fillerChars) {
    QString o;
    line(o, 0, QStringLiteral("{"));
    key(o, 2, QStringLiteral("Version"), QStringLiteral("2.1"), true, false);
    if (fillerChars >= 0)
        key(o, 2, QStringLiteral("Note"), QString(fillerChars, u'.'), true, false);
    line(o, 2, QStringLiteral("\"Series\": ["));
    for (size_t s = 0; s < p.series.size(); ++s)
        o += seriesText(p.series[s], int(s), p.withCurves, s + 1 == p.series.size());
    line(o, 2, QStringLiteral("],"));
    key(o, 2, QStringLiteral("Device"), QStringLiteral("phone"), true, true);
    line(o, 0, QStringLiteral("}"));
    return o;
}

// Ready-made bytes win over everything else, `documentBytes` included.
QByteArray vrkDocument(const VrkProject& p) {
    if (p.document)
        return *p.document;
    if (p.documentBytes <= 0)
        return utf16le(vrkDocumentText(p));
    // Worked in bytes, two per character. With 1000 plain bytes and 1101 wanted, room is 1101 -
    // 1000 - 28 = 73: 36 filler characters bring the document to 1100, and the odd byte makes
    // 1101.
    const int64_t plain = int64_t(vrkDocumentText(p).size()) * 2;
    const int64_t room = p.documentBytes - plain - 2 * FillerFrame;
    // The frame of the filler line is counted too, so asking for exactly the unpadded size gives
    // room -28 and an empty result.
    if (room < 0)
        return {}; // the caller asked for less than the series need
    QByteArray bytes = utf16le(vrkDocumentText(p, int(room / 2)));
    if (room % 2)
        bytes += ' ';
    return bytes;
}

// `error` may be null. It is filled when libzip fails; a failure while patching names returns
// false and leaves it untouched.
bool writeVrk(const QString& path, const VrkProject& p, QString* error) {
    struct Entry {
        QByteArray name;
        QByteArray data;
        bool directory;
    };
    // The list has to stay alive and unchanged until zip_close: libzip gets pointers into these
    // byte arrays and reads them only when it writes the archive.
    std::vector<Entry> entries;
    if (p.withDocument)
        entries.push_back({p.documentName.toUtf8(), vrkDocument(p), false});
    if (p.withCurves) {
        for (size_t s = 0; s < p.series.size(); ++s) {
            for (size_t d = 0; d < p.series[s].drops.size(); ++d) {
                const VrkDrop& drop = p.series[s].drops[d];
                // The counterpart of the test in seriesText; if the two differ, the document names
                // files that the archive lacks.
                if (drop.curve.empty() && !drop.curveBytes)
                    continue;
                const QString name =
                    drop.bitFileName.isEmpty() ? vrkCurveName(int(s), int(d)) : drop.bitFileName;
                entries.push_back({name.toUtf8(),
                                   drop.curveBytes ? *drop.curveBytes : vrkCurveFile(drop.curve),
                                   false});
            }
        }
    }
    // libzip takes names as C strings: a NUL is written as a stand-in byte first and patched
    // into the finished file (both the local header and the central directory hold the name).
    std::vector<std::pair<QByteArray, QByteArray>> patches;
    for (const VrkMember& m : p.extraMembers) {
        QByteArray name = m.name;
        if (name.contains('\0')) {
            QByteArray standIn = name;
            // One byte replaces one byte, so the name keeps its length and the offsets and sizes
            // stored in the archive stay right after patching.
            standIn.replace('\0', '\x7f');
            patches.emplace_back(standIn, name);
            name = standIn;
        }
        entries.push_back({name, m.data, m.directory});
    }

    int code = 0;
    // ZIP_TRUNCATE ignores what an existing file at this path holds, so no old members survive.
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!zip) {
        if (error)
            *error = QStringLiteral("zip_open failed: %1").arg(code);
        return false;
    }
    for (const Entry& e : entries) {
        bool ok;
        if (e.directory) {
            ok = zip_dir_add(zip, e.name.constData(), ZIP_FL_ENC_UTF_8) >= 0;
        } else {
            // The last argument 0 leaves ownership of the buffer with `entries`.
            zip_source_t* src =
                zip_source_buffer(zip, e.data.constData(), zip_uint64_t(e.data.size()), 0);
            // With ZIP_FL_OVERWRITE a repeated name replaces the earlier member, so an extra
            // member can take the place of the document or a curve file.
            ok = src && zip_file_add(zip, e.name.constData(), src,
                                     ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) >= 0;
            // libzip takes over the source only when the add succeeds; after a failure it is still
            // ours to free.
            if (!ok && src)
                zip_source_free(src);
        }
        if (!ok) {
            if (error)
                *error = QString::fromUtf8(zip_strerror(zip));
            // Discarding frees the handle without writing; the error text belongs to the handle
            // and has to be copied first.
            zip_discard(zip);
            return false;
        }
    }
    // The members are written here, so a full disk or an unwritable folder can show up this late.
    // A failed close leaves the handle open, hence the discard.
    if (zip_close(zip) != 0) {
        if (error)
            *error = QString::fromUtf8(zip_strerror(zip));
        zip_discard(zip);
        return false;
    }
    if (patches.empty())
        return true;
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = f.readAll();
    for (const auto& [standIn, real] : patches)
        bytes.replace(standIn, real);
    // The size has not changed, so writing from the start covers the old content completely.
    return f.seek(0) && f.write(bytes) == bytes.size();
}

VrkProject vrkGrid(int series, int drops, bool curves) {
    static const char16_t* const soils[] = {u"Sand", u"Clay", u"Щебень", u"Песок"};
    static const char16_t* const objects[] = {u"Subgrade", u"Объект №7", u"Surface layer"};
    VrkProject p;
    p.withCurves = curves;
    for (int s = 0; s < series; ++s) {
        VrkSeries vs;
        vs.number = QString::number(s + 1);
        // Cycles through 300, 400 and 500.
        vs.baseDiameter = QString::number(300 + s % 3 * 100);
        vs.groundType = QString::fromUtf16(soils[s % 4]);
        vs.groundName = QString::fromUtf16(objects[s % 3]);
        // Quarter degrees: 15 and 45 minutes, exact in binary.
        vs.latitude = QStringLiteral("%1.25").arg(50 + s % 10);
        vs.longitude = QStringLiteral("%1.75").arg(30 + s % 7);
        vs.ku = {QStringLiteral("0.5"), QStringLiteral("0.01"), QStringLiteral("0.0001")};
        for (int d = 0; d < drops; ++d) {
            VrkDrop vd;
            // Minutes and hours come from the series, seconds from the drop: series 61, drop 2
            // gives 01:01:10. Seconds do not wrap, so they stay below 60 for up to 12 drops.
            vd.date = QStringLiteral("2024-03-07 %1:%2:%3")
                          .arg(s / 60 % 24, 2, 10, QChar(u'0'))
                          .arg(s % 60, 2, 10, QChar(u'0'))
                          .arg(d * 5, 2, 10, QChar(u'0'));
            // Stays between 30.5 and 69.5: series 5, drop 1 gives 30 + 38 = 68, written as 68.5.
            vd.ed = QStringLiteral("%1.5").arg(30 + (s * 7 + d * 3) % 40);
            vd.fmax = QString::number(7000 + s + d);
            vd.smax = QStringLiteral("0.%1").arg(300 + d * 10 + s % 10);
            vd.sv = QStringLiteral("1.%1").arg(d);
            vd.number = QString::number(d + 1);
            if (curves) {
                vd.curve.resize(400);
                // Half a sine wave below zero whose depth grows with the drop: drop 2 reaches
                // about -3 at sample 200.
                for (int i = 0; i < 400; ++i)
                    vd.curve[size_t(i)] = -std::sin(double(i) * 3.14159 / 400.0) * (1 + d);
            }
            vs.drops.push_back(vd);
        }
        p.series.push_back(vs);
    }
    return p;
}
