#pragma once
// Import of a smartphone project (".vrk": a zip archive with a UTF-16 JSON document and one
// curve file per drop) into a project file (".vrk12") beside it.
//
// The converter fills the archive it is given, writes it through the host and leaves the
// archive empty again: the caller opens the written file like any project.

#include "model/archive.h"
#include "model/jsonscanner.h"
#include "model/zipextract.h"
#include "platform/userinterface.h"

#include <QFile>
#include <QString>

#include <cstdint>
#include <utility>

// What the converter needs of the project side of whoever runs it (the main window, the
// command-line tool, the tests); what it tells the user goes through a UserInterface.
class ConverterHost {
public:
    virtual ~ConverterHost();
    // The open project gives way to the import: the window offers to save its changes and
    // closes it as Close does; the tool has nothing open.
    virtual void beforeImport() = 0;
    // The program's temporary folder, made if missing, ending with '/'; empty if there is
    // none.
    virtual QString temporaryFolder() = 0;
    // Writes the converted archive as a project file at `path`; false when that failed (the host
    // has then told the user).
    virtual bool saveArchive(const Archive& archive, const QString& path) = 0;
};

// One conversion. Create it, call Convert once, throw it away.
class TProjectConverter {
public:
    TProjectConverter(Archive& archive, ConverterHost& host, UserInterface& ui);
    TProjectConverter(const TProjectConverter&) = delete;
    TProjectConverter& operator=(const TProjectConverter&) = delete;

    // Converts `vrkPath` into `vrkPath` + "12" and returns that path; empty when nothing was
    // converted (the user has then been told why, except for a document the scanner could
    // not follow). When the target exists, the host is asked first; No returns the existing
    // file's path unchanged.
    QString Convert(const QString& vrkPath);
    // The same with another target (the command-line tool's -o).
    QString Convert(const QString& vrkPath, const QString& targetPath);

    // The scanner's result of the last conversion (ConvResult), for callers that explain a
    // failure the converter itself does not report.
    int lastParserResult() const { return parserResult_; }
    // Drops that did not fit into the archive and were left out.
    int droppedDrops() const { return droppedDrops_; }

    // Scans a document read from `document` (from its current position to its end) and
    // appends its series to the archive; curve files are looked up in the extraction folder.
    // Used by Convert, and directly by the tests and the fuzzer.
    int parseDocument(QIODevice& document);
    // The folder curve files are read from (Convert sets it); ends with '/'. Empty: no curve
    // file is read.
    void setExtractionFolder(const QString& folder) { folder_ = folder; }
    void setZipLimits(const ZipLimits& limits) { zipLimits_ = limits; }

    // "2024-03-07 09:05:41" → Year 24, Month 3, Day 7, Hour 9, Minute 5, Second 41. Fields are
    // taken from fixed places; on the first that is not a number the user is told and the
    // rest stay 0.
    GaugeDT ConvertUnicodeStringToGaugeDT(const QString& text);
    // Soil and object numbers 0..9 of a name: a built-in name 0..4, else a free or matching
    // entry of the archive's name table (5..9), else 0.
    int GetSoilNameNum(const QString& name);
    int GetOnjNameNum(const QString& name);
    // Loads the curve file `bitFileName` (relative to the extraction folder, never outside
    // it) into `samples`, scaled so that the most negative value becomes −smax µm, and
    // deletes the file. CannotOpen or ShortRead leave the samples zero.
    int LoadDataS(const QString& bitFileName, int16_t* samples, float smax);

private:
    struct Drop {
        QString date;
        float Ed = 0, Fmax = 0, SV = 0, Smax = 0;
        int32_t number = 0;
        int16_t samples[CurvePoints] = {};
    };
    struct Series {
        int32_t number = 0;
        int soil = 0, object = 0;
        int32_t baseDiameter = 0;
        QString groundType, groundName;
        double latitude = 0, longitude = 0;
        float A[3] = {0, 0, 0};
        float further = 0; // read with the ground, used by nothing
        // One slot more than a series can hold: drops after the tenth are read into it and
        // forgotten.
        Drop drops[MaxDropsInSeries + 1];
        int dropCount = 0;
    };

    QString convert(const QString& vrkPath, const QString& targetPath);
    int Parser();
    int parseSeriesBody();
    int collectDrops();
    void appendSeries();
    int nameNumber(const QString& name, const char16_t* const builtIn[5][2], uint8_t* table);
    void cleanUp();

    Archive& archive_;
    ConverterHost& host_;
    UserInterface& ui_;
    QString folder_;
    // The folder as given and its canonical form, worked out once per folder.
    std::pair<QString, QString> canonicalFolder_;
    ZipLimits zipLimits_;
    QFile json_;
    JsonLineWindow window_;
    Series series_;
    int parserResult_ = ConvResult::Ok;
    int droppedDrops_ = 0;
    bool archiveFull_ = false;
    bool dateWarned_ = false;
};
