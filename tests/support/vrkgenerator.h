#pragma once
// Smartphone projects for the tests and the benchmark: ".vrk" zip archives holding a UTF-16LE
// JSON document laid out the way the phone writes it (one key per line, LF line ends) and one
// curve file per drop. Every value is given as the text that goes into the document, so that
// a test can write what a phone should never write.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

struct VrkDrop {
    QString date = QStringLiteral("2024-03-07 09:05:41");
    QString ed = QStringLiteral("45.5");
    QString fmax = QStringLiteral("7070.0");
    QString smax = QStringLiteral("0.5");
    QString sv = QStringLiteral("2.1");
    QString number = QStringLiteral("1");
    // Written to the document when not empty; otherwise a name is made up when the drop has
    // a curve file.
    QString bitFileName;
    // The first values of the curve file (the rest are 0); empty and no curveBytes: no file.
    std::vector<double> curve;
    // The curve file's content as it stands (e.g. too short).
    std::optional<QByteArray> curveBytes;
    // The inner sample array the phone writes into every drop object.
    bool innerData = true;
};

struct VrkSeries {
    QString number = QStringLiteral("1");
    QString baseDiameter = QStringLiteral("300");
    QString groundType = QStringLiteral("Sand");
    QString groundName = QStringLiteral("Subgrade");
    QString latitude = QStringLiteral("55.5");
    QString longitude = QStringLiteral("37.25");
    QString groundKu = QStringLiteral("0.95");
    QStringList ku = {QStringLiteral("0.1"), QStringLiteral("0.01"), QStringLiteral("0.001")};
    bool kuOnOneLine = false;
    std::vector<VrkDrop> drops;
};

struct VrkMember {
    QByteArray name; // may hold NUL bytes
    QByteArray data;
    bool directory = false;
};

struct VrkProject {
    std::vector<VrkSeries> series;
    QString documentName = QStringLiteral("project.json");
    // Replaces the generated document (bytes as they go into the archive).
    std::optional<QByteArray> document;
    // > 0: the document is padded to exactly this many bytes (a filler key before the series,
    // and a stray last byte for an odd size).
    int64_t documentBytes = 0;
    bool withDocument = true;
    bool withCurves = true;
    // Added after the document and the curve files, in this order.
    std::vector<VrkMember> extraMembers;
};

// The document's text; the bytes are its UTF-16LE form (plus padding).
QString vrkDocumentText(const VrkProject& p, int fillerChars = -1);
QByteArray vrkDocument(const VrkProject& p);
// Name of the curve file of drop d of series s (0-based) when the drop sets none.
QString vrkCurveName(int s, int d);
// 400 little-endian doubles: `values` first, zeros after.
QByteArray vrkCurveFile(const std::vector<double>& values);
// Writes the archive. False with a reason when libzip refused.
bool writeVrk(const QString& path, const VrkProject& p, QString* error = nullptr);

// A regular project of `series` series with `drops` drops each, every value derived from the
// series and drop index (see vrkgenerator.cpp), with curve files when `curves`.
VrkProject vrkGrid(int series, int drops, bool curves = true);
