/*
 * Converts a zipped phone project into an archive file. The zip is unpacked into a temporary
 * folder, and the first JSON document there is read line by line, by key words and braces, without
 * building a tree, so the code depends on the document's line layout. Each series is gathered in
 * series_, its drops and their curve files included, and is copied into archive_ at its closing
 * brace. The parsing steps hand back a ConvResult, and anything but Ok ends the conversion before
 * saving. archive_ is only a workspace here: it is emptied before the import and again by cleanUp,
 * and the saved file is the result.
 */
#include "model/projectconverter.h"

#include "platform/guarded.h"

#include "i18n/messages.h"
#include "model/model.h"
#include "model/series.h"
#include "platform/cp1251.h"
#include "platform/folders.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>

ConverterHost::~ConverterHost() = default;

namespace {

// Every operation of the converter reports an unexpected exception to its host and gives its
// neutral result, so that one bad project never takes the program down.
template <class R, class F>
R guarded(UserInterface& ui, const char* operation, R fallback, F&& body) {
    return guardedTo([&ui](const QString& text) { ui.warning(text); }, operation,
                     std::forward<F>(body), fallback);
}

// Two names match when the longer one contains the shorter, with case respected, so "Wet Sand"
// matches "Sand". Empty names are refused first, because every string contains the empty one.
bool namesMatch(const QString& a, const QString& b) {
    if (a.isEmpty() || b.isEmpty())
        return false;
    return a.size() <= b.size() ? b.contains(a) : a.contains(b);
}

// Drops the fraction, so 1234.9 gives 1234. The clamp must come before the cast, since converting
// a double outside the range of int16_t is undefined; 40000 gives 32767.
int16_t toSample(double v) {
    if (std::isnan(v))
        return 0;
    const double t = std::trunc(v);
    return int16_t(std::clamp(t, -32768.0, 32767.0));
}

constexpr char16_t SeriesKey[] = u"\"Series\":";
constexpr char16_t KuArrayKey[] = u"\"A\":";
// A shorter document is reported as an empty archive and is not parsed.
constexpr int JsonMinimumBytes = 3000;
// A series is started only while this much of the document is still unread: what is left
// after the last series is the closing of the document.
constexpr int64_t SeriesTailBytes = 200;
// Upper limit of lines read inside a Location or Ground object, so that a closing brace that never
// comes cannot swallow the rest of the document.
constexpr int LinesInSmallObject = 8;

} // namespace

TProjectConverter::TProjectConverter(Archive& archive, ConverterHost& host, UserInterface& ui)
    : archive_(archive), host_(host), ui_(ui) {}

// The default target is the source name with 12 appended: site.vrk becomes site.vrk12.
QString TProjectConverter::Convert(const QString& vrkPath) {
    return Convert(vrkPath, vrkPath + QStringLiteral("12"));
}

QString TProjectConverter::Convert(const QString& vrkPath, const QString& targetPath) {
    return guarded(ui_, "ProjectConverter::Convert", QString(),
                   [&] { return convert(vrkPath, targetPath); });
}

// Returns the path of the target, or an empty string when nothing was saved. The target path also
// comes back when the user chooses to keep a file that already exists; nothing is unpacked then.
QString TProjectConverter::convert(const QString& vrkPath, const QString& targetPath) {
    parserResult_ = ConvResult::Ok;
    host_.beforeImport();
    // The Close action empties the archive; we append from record 0 whatever it did.
    archive_.clearCounts();

    if (QFileInfo::exists(targetPath) &&
        !ui_.question(Msg(MsgId::ConvertedFileExists), false, UserInterface::Look::Warning))
        return targetPath;

    ui_.status(Msg(MsgId::ConvertingProjectFile) + QStringLiteral(" \"") + vrkPath + u'"');
    // nameNumber takes a zero first byte as a free entry, so the tables must be blank before the
    // first name is looked up.
    std::memset(archive_.SoilNames, 0, NameTableSize);
    std::memset(archive_.ObjectNames, 0, NameTableSize);

    // Declared ahead of the early returns below, so that each of them, and an exception too,
    // passes through cleanUp.
    struct Finally {
        TProjectConverter* self;
        ~Finally() { self->cleanUp(); }
    } finally{this};

    auto fail = [&](const QString& text) {
        ui_.status(text);
        ui_.warning(text);
        return QString();
    };

    QString temp = host_.temporaryFolder();
    if (temp.isEmpty())
        return fail(Msg(MsgId::CannotCreateTempFolder));
    if (!temp.endsWith(u'/'))
        temp += u'/';
    folder_ = temp + QStringLiteral("Conv/");
    // Files left by a conversion that was cut short must not be taken for this project's.
    if (!Folders::deleteDirAndFiles(folder_, 0) || !QDir().mkpath(folder_))
        return fail(Msg(MsgId::CannotCreateTempFolder));

    ui_.progress(0, 100, true);
    ui_.status(Msg(MsgId::UnpackingProject));
    // Unpacking fills the first 85 percent of the progress bar and Parser the rest. Halfway
    // through, 50 * 85 / 100 shows 42.
    const ZipExtractResult unzipped =
        extractZip(vrkPath, folder_, zipLimits_,
                   [&](int64_t i, int64_t n) { ui_.progress(int(i * 85 / n), 100, true); });
    if (unzipped == ZipExtractResult::TooFewMembers)
        return fail(Msg(MsgId::ArchiveEmpty));
    if (unzipped != ZipExtractResult::Ok)
        return fail(Msg(MsgId::PhoneProjectUnzipFailed));

    // Sorted by name, so the choice does not depend on the order in which the file system lists
    // the files when there are several documents.
    const QStringList documents =
        QDir(folder_).entryList({QStringLiteral("*.json")}, QDir::Files | QDir::Hidden, QDir::Name);
    if (documents.isEmpty())
        return fail(Msg(MsgId::PhoneProjectNoJson));
    json_.setFileName(folder_ + documents.first());
    if (!json_.open(QIODevice::ReadOnly))
        return fail(Msg(MsgId::FileUnreadable));
    if (json_.size() < JsonMinimumBytes)
        return fail(Msg(MsgId::ArchiveEmpty));

    ui_.status(Msg(MsgId::ConvertingProject));
    parserResult_ = parseDocument(json_);
    // No message is raised here; the reason stays in parserResult_.
    if (parserResult_ != ConvResult::Ok)
        return QString();
    // A full archive is not a failure: the series that fitted are still saved, and the status line
    // tells how many drops are absent.
    if (droppedDrops_ > 0)
        ui_.status(
            Tr(u"Архив заполнен, не вошли сбросы: ", u"The archive is full, drops left out: ") +
            QString::number(droppedDrops_));
    if (!host_.saveArchive(archive_, targetPath))
        return QString();
    return targetPath;
}

// Runs from a destructor, where an escaping exception would end the program, hence the catch for
// everything. The document is closed before its folder is deleted, because Windows does not remove
// an open file.
void TProjectConverter::cleanUp() {
    try {
        ui_.progress(0, 100, false);
        json_.close();
        if (!folder_.isEmpty())
            Folders::deleteDirAndFiles(folder_, 0);
        // The written file is the result; the caller reads it anew.
        archive_.clearCounts();
        std::memset(archive_.SoilNames, 0, NameTableSize);
        std::memset(archive_.ObjectNames, 0, NameTableSize);
    } catch (...) {
    }
}

// The counter and both flags belong to one document, so they are reset here before parsing starts.
int TProjectConverter::parseDocument(QIODevice& document) {
    droppedDrops_ = 0;
    archiveFull_ = false;
    dateWarned_ = false;
    window_.attach(&document, document.size() - document.pos());
    int r =
        guarded(ui_, "ProjectConverter::Parser", ConvResult::Exception, [&] { return Parser(); });
    // A document that could not be read to its end is not converted, even when what was
    // read happened to close cleanly.
    if (window_.readFailed())
        r = ConvResult::ShortRead;
    window_.detach();
    return r;
}

int TProjectConverter::Parser() {
    window_.clear();
    if (const int r = window_.StringSearch(SeriesKey))
        return r;
    // Without an opening brace after the key there is no series to read. This counts as success
    // and leaves the archive without records.
    if (!lineHas(window_.readLine(), u"{"))
        return ConvResult::Ok;
    while (window_.unread() > SeriesTailBytes) {
        const double done = 1.0 - double(window_.unread()) / double(window_.size());
        // Maps the part already read onto the last 15 percent of the bar: half the document gives
        // int(0.5 * 15 + 85) = 92.
        ui_.progress(int(done * 15 + 85), 100, true);
        if (const int r = parseSeriesBody())
            return r;
    }
    return ConvResult::Ok;
}

// Reads one series, starting behind its opening brace. The order of the tests matters: a
// GroundType line also contains the word Ground, so it has to be tested first.
int TProjectConverter::parseSeriesBody() {
    series_ = Series{};
    for (;;) {
        if (window_.exhausted())
            return ConvResult::EndOfDocument;
        const QString line = window_.readLine();
        if (lineHas(line, KuArrayKey)) {
            // Coefficients are read only from an array spread over several lines, one number to a
            // line. An array closed on the line of its key leaves A as it was.
            if (lineHas(line, u"[") && !lineHas(line, u"]")) {
                if (const int r = GetFloatParamFromString(window_.readLine(), series_.A[0]))
                    return r;
                if (const int r = GetFloatParamFromString(window_.readLine(), series_.A[1]))
                    return r;
                // The line is fetched before it is parsed, because its first character decides how
                // it is treated. An empty one ends the parsing and never reaches third[0].
                const QString third = window_.readLine();
                if (third.isEmpty())
                    return ConvResult::Exception;
                // A negative third coefficient is not taken: its line does not start with a
                // digit.
                if (third[0] >= u'0' && third[0] <= u'9') {
                    if (const int r = GetFloatParamFromString(third, series_.A[2]))
                        return r;
                } else {
                    series_.A[2] = 0;
                }
            }
        } else if (lineHas(line, u"BaseDiameter")) {
            if (const int r = GetIntParamFromString(line, series_.baseDiameter))
                return r;
        } else if (lineHas(line, u"Data")) {
            if (lineHas(line, u"]")) {
                series_ = Series{};
                continue;
            }
            const QString next = window_.readLine();
            if (next.isEmpty())
                return ConvResult::Exception;
            if (next[0] != u'{') {
                series_ = Series{};
                continue;
            }
            // The opening brace of the first drop has just been read, so collectDrops begins
            // inside that drop.
            if (const int r = collectDrops())
                return r;
        } else if (lineHas(line, u"GroundType")) {
            series_.groundType = GetStrParamFromString(line);
            // The lookup can also store a new name in the archive's table, so the number is valid
            // only together with that table.
            series_.soil = GetSoilNameNum(series_.groundType);
        } else if (lineHas(line, u"Location")) {
            for (int i = 0; i < LinesInSmallObject; ++i) {
                const QString l = window_.readLine();
                if (lineHas(l, u"}"))
                    break;
                // The results are ignored on purpose of the flow here: an unreadable coordinate
                // does not stop the project, unlike an unreadable BaseDiameter.
                if (lineHas(l, u"Latitude"))
                    GetCoordinateParamFromString(l, series_.latitude);
                else if (lineHas(l, u"Longitude"))
                    GetCoordinateParamFromString(l, series_.longitude);
            }
        } else if (lineHas(line, u"Number")) {
            GetIntParamFromString(line, series_.number);
        } else if (lineHas(line, u"Ground")) {
            for (int i = 0; i < LinesInSmallObject; ++i) {
                const QString l = window_.readLine();
                if (lineHas(l, u"Ku")) {
                    GetFloatParamFromString(window_.readLine(), series_.further);
                } else if (lineHas(l, u"Name")) {
                    series_.groundName = GetStrParamFromString(l);
                    series_.object = GetOnjNameNum(series_.groundName);
                } else if (lineHas(l, u"}")) {
                    break;
                }
            }
        } else if (lineHas(line, u"{")) {
            // An object under an unknown key is skipped up to the next closing brace, which would
            // otherwise be taken for the end of the series.
            if (!lineHas(line, u"}")) {
                if (const int r = window_.StringSearch(u"}"))
                    return r;
            }
        } else if (lineHas(line, u"}")) {
            window_.GetJsonStr();
            // The only place where a series enters the archive. One cut short by an error or by
            // the end of the document adds no records.
            appendSeries();
            return ConvResult::Ok;
        }
    }
}

int TProjectConverter::collectDrops() {
    QString bitFileName;
    for (;;) {
        if (window_.exhausted())
            return ConvResult::EndOfDocument;
        const QString line = window_.readLine();
        // The index can reach MaxDropsInSeries itself, so the array needs one element beyond that
        // count. Surplus drops are read into this spare element, which is wiped at their closing
        // brace.
        Drop& d = series_.drops[std::min(series_.dropCount, MaxDropsInSeries)];
        int r = ConvResult::Ok;
        if (lineHas(line, u"BitFileName")) {
            bitFileName = GetStrParamFromString(line);
        } else if (lineHas(line, u"Data")) {
            // Values listed in the document are passed over; the curve comes from the file named
            // by BitFileName.
            if (lineHas(line, u"[") && !lineHas(line, u"]"))
                r = window_.StringSearch(u"]");
        } else if (lineHas(line, u"Date")) {
            d.date = GetStrParamFromString(line);
        } else if (lineHas(line, u"Ed")) {
            r = GetFloatParamFromString(line, d.Ed);
        } else if (lineHas(line, u"Fmax")) {
            r = GetFloatParamFromString(line, d.Fmax);
        } else if (lineHas(line, u"Smax")) {
            r = GetFloatParamFromString(line, d.Smax);
        } else if (lineHas(line, u"Number")) {
            r = GetIntParamFromString(line, d.number);
        } else if (lineHas(line, u"SV")) {
            r = GetFloatParamFromString(line, d.SV);
        } else if (lineHas(line, u"}")) {
            // The curve is loaded only at the closing brace because it is scaled with d.Smax,
            // which may stand on a line after the file name. The result is ignored: a drop whose
            // file cannot be read keeps a curve of zeros.
            if (!bitFileName.isEmpty()) {
                LoadDataS(bitFileName, d.samples, d.Smax);
                bitFileName.clear();
            }
            if (series_.dropCount < MaxDropsInSeries)
                ++series_.dropCount;
            else
                d = Drop{};
            // A bare brace marks the last drop. A brace followed by anything else, such as a
            // comma, means that another drop follows.
            if (line == u"}")
                return ConvResult::Ok;
            window_.GetJsonStr();
        }
        if (r != ConvResult::Ok)
            return r;
    }
}

// Copies the gathered series into the archive, whole or not at all: with room for 5 records, a
// series of 6 drops is left out completely and its 6 drops are counted.
void TProjectConverter::appendSeries() {
    const int drops = series_.dropCount;
    // Once a series did not fit, the later ones are left out too: the project keeps the
    // phone's series in their order, without gaps.
    if (archiveFull_ || archive_.RecordCount + uint32_t(drops) > uint32_t(MaxRecords)) {
        archiveFull_ = true;
        droppedDrops_ += drops;
        return;
    }
    if (archive_.SeriesCount >= uint32_t(SeriesStartEntries))
        return;
    // Must be stored before the loop, while RecordCount is still the index of this series' first
    // record.
    archive_.SeriesStart[archive_.SeriesCount] = uint16_t(archive_.RecordCount);
    for (int i = 0; i < drops; ++i) {
        const Drop& d = series_.drops[i];
        GaugeRecord& r = archive_.Records[archive_.RecordCount];
        // Fields not set below become zero instead of keeping what the slot held before.
        std::memset(static_cast<void*>(&r), 0, sizeof r);
        r.SoilNo = uint8_t(series_.soil);
        r.ObjectNo = uint8_t(series_.object);
        r.DropsInSeries = uint8_t(drops);
        r.DropNo = uint8_t(i + 1);
        r.DateTime = ConvertUnicodeStringToGaugeDT(d.date);
        // Keeps the low 16 bits, so 70000 is stored as 4464.
        r.SeriesNo = uint16_t(uint32_t(series_.number));
        r.BaseDiameter = int16_t(uint16_t(uint32_t(series_.baseDiameter)));
        r.Latitude = series_.latitude;
        r.Longitude = series_.longitude;
        r.Fmax = d.Fmax;
        r.Smax = d.Smax;
        r.Evd = d.Ed;
        // Calculated for each drop from the series' coefficients and the drop's own Ed. The
        // coefficients may follow the drops in the document, which is one reason to build records
        // only after the whole series is read.
        r.Ku = PolinomF(2, series_.A, d.Ed);
        r.SV = d.SV;
        std::memcpy(r.DisplacementCurve, d.samples, sizeof r.DisplacementCurve);
        ++archive_.RecordCount;
    }
    ++archive_.SeriesCount;
}

// Takes two digits at fixed places: 2024-03-07T09:05:41 gives Year 24, Month 3, Day 7, Hour 9,
// Minute 5, Second 41. Reading runs from the seconds back to the year and stops at the first pair
// that is not a number; the fields not yet reached stay 0.
GaugeDT TProjectConverter::ConvertUnicodeStringToGaugeDT(const QString& text) {
    GaugeDT dt{};
    struct Field {
        int position; // 1-based, two characters
        uint8_t GaugeDT::*field;
    };
    static constexpr Field fields[] = {
        {18, &GaugeDT::Second}, {15, &GaugeDT::Minute}, {12, &GaugeDT::Hour},
        {9, &GaugeDT::Day},     {6, &GaugeDT::Month},   {3, &GaugeDT::Year},
    };
    for (const Field& f : fields) {
        int32_t v = 0;
        // For a text that is too short the position is held at its end, which yields an empty
        // piece.
        if (!parseInt32(QStringView(text).mid(std::min<qsizetype>(f.position - 1, text.size()), 2),
                        v)) {
            // Told once per document: a phone that writes its dates differently would
            // otherwise raise one box per drop.
            if (!dateWarned_) {
                dateWarned_ = true;
                ui_.warning(QStringLiteral(
                    "exception in ProjectConverter::ConvertUnicodeStringToGaugeDT()"));
            }
            return dt;
        }
        dt.*f.field = uint8_t(v);
    }
    return dt;
}

// Gives 0 to 4 for a built-in name and 5 to 9 for an entry of the archive's table, adding the name
// there if needed. The first match wins, so the order of the names counts.
int TProjectConverter::nameNumber(const QString& name, const char16_t* const builtIn[5][2],
                                  uint8_t* table) {
    const QString n = trimBlanks(name);
    if (n.isEmpty())
        return 0;
    for (int number = 0; number < 5; ++number) {
        for (int language = 0; language < 2; ++language) {
            if (namesMatch(n, trimBlanks(QString::fromUtf16(builtIn[number][language]))))
                return number;
        }
    }
    for (int k = 0; k < 5; ++k) {
        uint8_t* russian = table + 2 * k * NameEntrySize;
        uint8_t* english = russian + NameEntrySize;
        // Entries are filled from the front, so the first free one ends the search: the first
        // unknown name gets number 5, the next one 6. The name is known in one language only and
        // is therefore stored in both entries.
        if (russian[0] == 0) {
            // One byte is left for the terminating zero. The code page uses one byte per
            // character, so the cut cannot split a character.
            const QByteArray bytes = Cp1251::encode(n).left(NameEntrySize - 1);
            for (uint8_t* entry : {russian, english}) {
                std::memset(entry, 0, NameEntrySize);
                std::memcpy(entry, bytes.constData(), size_t(bytes.size()));
            }
            return 5 + k;
        }
        if (namesMatch(n, trimBlanks(Cp1251::decodeField(russian, NameEntrySize))))
            return 5 + k;
    }
    // With all five entries taken, a further name gets number 0, which the tables show as " ---".
    return 0;
}

int TProjectConverter::GetSoilNameNum(const QString& name) {
    return guarded(ui_, "ProjectConverter::GetSoilNameNum", 0,
                   [&] { return nameNumber(name, Model::BuiltInSoilNames, archive_.SoilNames); });
}

int TProjectConverter::GetOnjNameNum(const QString& name) {
    return guarded(ui_, "ProjectConverter::GetOnjNameNum", 0, [&] {
        return nameNumber(name, Model::BuiltInObjectNames, archive_.ObjectNames);
    });
}

// Reads a drop's curve as raw doubles and scales it so that its lowest point becomes -smax * 1000.
// With a lowest value of -2.0 and smax 0.5 the scale is 250: -2.0 is stored as -500 and 1.0 as
// 250.
int TProjectConverter::LoadDataS(const QString& bitFileName, int16_t* samples, float smax) {
    return guarded(ui_, "ProjectConverter::LoadDataS", ConvResult::Exception, [&] {
        // Cleared first, so that each early return below leaves a flat curve.
        std::fill(samples, samples + CurvePoints, int16_t(0));
        if (folder_.isEmpty())
            return ConvResult::CannotOpen;
        // The name comes from the document: it may name only a file below our folder. The
        // canonical path also catches a link that leads out of it.
        const auto relative = pathBelowFolder(bitFileName, true);
        if (!relative || relative->isEmpty())
            return ConvResult::CannotOpen;
        // The folder is resolved once and kept until folder_ changes, instead of once per drop.
        if (canonicalFolder_.first != folder_)
            canonicalFolder_ = {folder_, QFileInfo(folder_).canonicalFilePath()};
        const QString& folder = canonicalFolder_.second;
        const QFileInfo info(folder_ + *relative);
        const QString path = info.canonicalFilePath();
        // Both canonical paths are empty when the target does not exist. The added slash keeps out
        // a neighbour such as Conv2, whose path also begins with that of Conv.
        if (folder.isEmpty() || path.isEmpty() || !path.startsWith(folder + u'/') || !info.isFile())
            return ConvResult::CannotOpen;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return ConvResult::CannotOpen;
        double values[CurvePoints];
        constexpr qint64 Bytes = sizeof values;
        static_assert(Bytes == 3200);
        if (file.read(reinterpret_cast<char*>(values), Bytes) != Bytes)
            return ConvResult::ShortRead;
        file.close();
        // Each file serves one drop: a later drop naming the same file finds it gone and gets
        // zeros.
        file.remove();

        // Starting from 0 means that only negative values count. A curve without any uses the
        // reference 1.0, which also avoids a division by zero.
        double lowest = 0;
        for (double v : values) {
            if (v < lowest)
                lowest = v;
        }
        const double reference = lowest == 0 ? 1.0 : std::fabs(lowest);
        const double scale = double(smax) * 1000.0 / reference;
        for (int i = 0; i < CurvePoints; ++i)
            samples[i] = toSample(values[i] * scale);
        return ConvResult::Ok;
    });
}
