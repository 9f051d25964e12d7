// Smartphone project import: archives made by the generator, converted as the Open action
// converts them, and the written project read back.

#include "support/converterfixture.h"

#include "i18n/messages.h"
#include "model/model.h"
#include "model/series.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <tuple>

namespace {

// Fixture for the tests that go through a real file. A test fills a VrkProject, write() saves it
// as an archive inside dir, convertFile() runs the converter on that path, and readBack() loads
// the output into a second archive for checking. TearDown() runs after failures too, so a refused
// project must clean up as thoroughly as a converted one.
class Converter : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::unique_ptr<Archive> archive = zeroedArchive();
    // Members are initialised in declaration order, and host takes both *archive and a path made
    // from dir, so it has to stay below them.
    TestHost host{*archive, dir.filePath("tmp/")};
    int parserResult = 0;
    int dropped = 0;
    // Default limits unless a test narrows them before calling convertFile(), which hands them to
    // the converter.
    ZipLimits limits;

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Several tests compare messages with Russian literals, so the language has to be fixed
        // before the converter runs.
        LanguageFlag = LangRussian;
    }
    void TearDown() override {
        // Whatever happened: no extraction folder left, progress bar hidden, archive empty.
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("tmp/Conv")));
        // Calling back() on an empty container is undefined, and a test need not have touched the
        // progress bar at all.
        if (!host.progressCalls.empty()) {
            EXPECT_EQ(host.progressCalls.back(), std::make_pair(0, false));
        }
        // The converted data lives only in the written file afterwards; a test that wants records
        // must use readBack(), not the shared archive.
        EXPECT_EQ(archive->RecordCount, 0u);
        EXPECT_EQ(archive->SeriesCount, 0u);
    }

    // EXPECT is used here and in readBack() because gtest's ASSERT macros need a function that
    // returns void. A failed write therefore does not stop the test at this point.
    QString write(const VrkProject& p, const char* name = "p.vrk") {
        const QString path = dir.filePath(name);
        QString error;
        EXPECT_TRUE(writeVrk(path, p, &error)) << error.toStdString();
        return path;
    }
    QString convertFile(const QString& path) {
        // A new converter for each call keeps one conversion's state out of the next. Its parser
        // result and dropped count are copied into the fixture because the object is gone once
        // this function returns.
        TProjectConverter c(*archive, host, host);
        c.setZipLimits(limits);
        const QString result = c.Convert(path);
        parserResult = c.lastParserResult();
        dropped = c.droppedDrops();
        return result;
    }
    QString convert(const VrkProject& p) { return convertFile(write(p)); }

    std::unique_ptr<Archive> readBack(const QString& path) {
        // A second archive is filled, so the one shared with the host stays empty for the check in
        // TearDown().
        auto a = zeroedArchive();
        const ProjectReadResult r = readProjectFile(path, *a);
        EXPECT_TRUE(r.ok()) << projectReadErrorText(r).toStdString();
        return a;
    }
};

} // namespace

TEST_F(Converter, PhoneProjectBecomesRecords) {
    VrkDrop first = drop("Infinity", "4.0");
    // Curve points are scaled so that the most negative one equals Smax, then stored in
    // thousandths with their sign. With a minimum of -2.0 and Smax 4.0, the point -0.5 becomes
    // -0.5 / 2.0 × 4.0 × 1000 = -1000, and -2.0 becomes -4000.
    first.curve = {0.0, -0.5, -2.0};
    VrkDrop second = drop("40");
    second.fmax = u8("7100.5");
    second.sv = u8("2.25");
    second.number = u8("2");
    second.date = u8("2023-12-31 23:59:58");
    second.curve = {0.25};
    VrkSeries s1 = series(7, "Sand", {first, second});
    s1.latitude = u8("55.5");
    s1.longitude = u8("-37.25");
    s1.ku = {u8("1"), u8("0.5"), u8("-0.5")};
    VrkSeries s2 = series(65538, "Clay", {drop("30")});
    s2.groundName = u8("Объект №7");
    s2.baseDiameter = u8("200");
    VrkSeries s3 = series(9, "Щебень", {drop("31")});
    VrkProject p;
    p.series = {s1, s2, s3};

    const QString vrk = write(p);
    const QString result = convertFile(vrk);
    ASSERT_EQ(result, vrk + "12");
    EXPECT_TRUE(host.messages.isEmpty()) << host.messages.join(", ").toStdString();
    EXPECT_EQ(host.closed, 1);
    // Only the first three status lines are pinned down, in order; later ones may vary without
    // failing the test.
    EXPECT_EQ(host.statuses.mid(0, 3),
              (QStringList{Msg(87) + " \"" + vrk + "\"", Msg(88), Msg(89)}));

    const auto a = readBack(result);
    // Records lie flat, one per drop in project order: 2 + 1 + 1 = 4, so the first series owns
    // records 0 and 1.
    ASSERT_EQ(a->RecordCount, 4u);
    ASSERT_EQ(a->SeriesCount, 3u);

    const GaugeRecord& r0 = a->Records[0];
    EXPECT_EQ(r0.SoilNo, 1);
    EXPECT_EQ(r0.ObjectNo, 2); // "Subgrade"
    EXPECT_EQ(r0.DropsInSeries, 2);
    EXPECT_EQ(r0.DropNo, 1);
    EXPECT_EQ(r0.SeriesNo, 7);
    EXPECT_EQ(r0.BaseDiameter, 300);
    EXPECT_EQ(r0.DateTime.Year, 24);
    EXPECT_EQ(r0.DateTime.Month, 3);
    EXPECT_EQ(r0.DateTime.Day, 7);
    EXPECT_EQ(r0.DateTime.Hour, 9);
    EXPECT_EQ(r0.DateTime.Minute, 5);
    EXPECT_EQ(r0.DateTime.Second, 41);
    // Coordinates are stored as degrees × 100 plus minutes. 55.5 gives 55 × 100 + 0.5 × 60 = 5530,
    // and -37.25 gives -(3700 + 15) = -3715.
    EXPECT_DOUBLE_EQ(r0.Latitude, 5530.0);
    EXPECT_DOUBLE_EQ(r0.Longitude, -3715.0);
    // An Ed of "Infinity" is not an error: it is kept as NaN and printed as dashes.
    EXPECT_TRUE(std::isnan(r0.Evd));
    EXPECT_EQ(Model::PreparePrintEvd(r0.Evd), "---");
    EXPECT_FLOAT_EQ(r0.Smax, 4.0f);
    EXPECT_EQ(r0.DisplacementCurve[0], 0);
    EXPECT_EQ(r0.DisplacementCurve[1], -1000);
    EXPECT_EQ(r0.DisplacementCurve[2], -4000);
    for (int i = 3; i < CurvePoints; ++i)
        ASSERT_EQ(r0.DisplacementCurve[i], 0) << i;
    // No force values are set from the project, so this curve has to stay zero throughout.
    for (int16_t f : r0.ForceCurve)
        ASSERT_EQ(f, 0);
    EXPECT_EQ(r0.Excluded, 0);

    const GaugeRecord& r1 = a->Records[1];
    EXPECT_EQ(r1.DropsInSeries, 2);
    EXPECT_EQ(r1.DropNo, 2);
    EXPECT_EQ(r1.SeriesNo, 7);
    EXPECT_FLOAT_EQ(r1.Evd, 40.0f);
    // A negative third coefficient is dropped: 1 + 0.5·40, not 1 + 0.5·40 − 0.5·40².
    EXPECT_FLOAT_EQ(r1.Ku, 21.0f);
    EXPECT_FLOAT_EQ(r1.Fmax, 7100.5f);
    EXPECT_FLOAT_EQ(r1.SV, 2.25f);
    EXPECT_EQ(r1.DateTime.Year, 23);
    EXPECT_EQ(r1.DateTime.Second, 58);
    // No negative value: the reference is 1, so 0.25 × 0.5 × 1000.
    EXPECT_EQ(r1.DisplacementCurve[0], 125);

    const GaugeRecord& r2 = a->Records[2];
    EXPECT_EQ(r2.SoilNo, 3); // "Clay" meets "Clay loam" first
    EXPECT_EQ(r2.ObjectNo, 5);
    EXPECT_EQ(r2.SeriesNo, 2); // the low 16 bits of 65538
    EXPECT_EQ(r2.BaseDiameter, 200);
    EXPECT_EQ(r2.DropsInSeries, 1);
    // The second-degree polynomial is evaluated at Ed: 0.1 + 0.01 × 30 + 0.001 × 30² = 1.3.
    EXPECT_FLOAT_EQ(r2.Ku, PolinomF(2, std::array<float, 3>{0.1f, 0.01f, 0.001f}.data(), 30.0f));

    const GaugeRecord& r3 = a->Records[3];
    // Numbers from 5 up belong to names that are not built in, given out in order of first
    // appearance. Such a name reads the same in both languages.
    EXPECT_EQ(r3.SoilNo, 5);
    EXPECT_EQ(Model::PreparePrintSoilName(*a, 5, LangRussian), u8("Щебень"));
    EXPECT_EQ(Model::PreparePrintSoilName(*a, 5, LangEnglish), u8("Щебень"));
    EXPECT_EQ(Model::PreparePrintObjectName(*a, 5, LangEnglish), u8("Объект №7"));
    // A name takes two entries, so number 5 fills entries 0 and 1, and entry 2 would be the start
    // of number 6.
    EXPECT_EQ(a->SoilNames[2 * NameEntrySize], 0) << "only names met in the project are kept";
}

TEST_F(Converter, ProjectsThatCannotBeConverted) {
    struct Case {
        const char* what;
        // The archive is built only when its case runs, because the cases share one file name and
        // would otherwise overwrite each other before being converted.
        std::function<QString()> make; // the ".vrk" path
        const char* message;
    };
    // A project that is sound in itself; the cases spoil it in one respect, so the message can be
    // traced to that respect.
    const auto oneDrop = [] {
        VrkDrop d = drop("40");
        d.curve = {-1.0};
        VrkProject p;
        p.series = {series(1, "Sand", {d})};
        return p;
    };
    const std::vector<Case> cases = {
        {"a single member",
         [&] {
             VrkProject p = oneDrop();
             p.withCurves = false;
             // The document is padded well past the 3000-byte minimum, which leaves the single
             // member as the only reason for refusal.
             p.documentBytes = 4000;
             return write(p);
         },
         "Архив пуст"},
        {"a document of 2999 bytes",
         [&] {
             VrkProject p = oneDrop();
             p.documentBytes = 2999;
             EXPECT_EQ(vrkDocument(p).size(), 2999);
             return write(p);
         },
         "Архив пуст"},
        {"not a zip archive",
         [&] {
             QFile f(dir.filePath("p.vrk"));
             EXPECT_TRUE(f.open(QIODevice::WriteOnly));
             // The file object closes when the lambda returns, so these bytes are on disk before
             // the conversion starts.
             f.write(QByteArray(5000, 'x'));
             return f.fileName();
         },
         "Не удалось распаковать файл проекта со смартфона"},
        {"no document",
         [&] {
             VrkProject p = oneDrop();
             p.documentName = u8("project.txt");
             return write(p);
         },
         "В проекте со смартфона не найден .json-файл"},
        {"no temporary folder",
         [&] {
             // Nothing restores the folder name afterwards, so this case has to stay last in the
             // list.
             host.temp.clear();
             return write(oneDrop());
         },
         "Не могу создать временную папку"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.messages.clear();
        host.statuses.clear();
        const QString vrk = c.make();
        EXPECT_EQ(convertFile(vrk), QString());
        EXPECT_EQ(host.messages, QStringList{u8(c.message)});
        // value() returns an empty string for a bad index, so an empty status list shows up as a
        // failed comparison instead of an invalid access.
        EXPECT_EQ(host.statuses.value(host.statuses.size() - 1), u8(c.message));
        EXPECT_FALSE(QFileInfo::exists(vrk + "12"));
    }
}

// The accepted side of the size boundary: 2999 bytes are refused above, 3000 are parsed. The size
// is asserted first, since the test would prove nothing if the generator padded differently.
TEST_F(Converter, DocumentOf3000BytesIsParsed) {
    VrkDrop d = drop("40");
    d.curve = {-1.0};
    VrkProject p;
    p.series = {series(1, "Sand", {d})};
    p.documentBytes = 3000;
    ASSERT_EQ(vrkDocument(p).size(), 3000);
    const QString result = convert(p);
    ASSERT_FALSE(result.isEmpty()) << host.messages.join(", ").toStdString();
    EXPECT_EQ(readBack(result)->RecordCount, 1u);
}

TEST_F(Converter, ExistingConvertedFile) {
    VrkDrop d = drop("40");
    d.curve = {-1.0};
    VrkProject p;
    p.series = {series(1, "Sand", {d, d})};
    p.documentBytes = 4000;
    const QString vrk = write(p);
    QFile old(vrk + "12");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an older conversion");
    old.close();

    host.overwrite = false;
    // The path comes back even when the user declines, so the return value cannot tell a kept file
    // from a new one; only the content read below can.
    EXPECT_EQ(convertFile(vrk), vrk + "12");
    EXPECT_EQ(host.questions, QStringList{Msg(83)});
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("an older conversion"));
    old.close();

    host.overwrite = true;
    EXPECT_EQ(convertFile(vrk), vrk + "12");
    // Two records, one per drop, show that the old text was replaced.
    EXPECT_EQ(readBack(vrk + "12")->RecordCount, 2u);
}

class UnsafeMemberName : public Converter, public ::testing::WithParamInterface<const char*> {};

TEST_P(UnsafeMemberName, RefusesTheWholeArchive) {
    // The parameters are C strings, so two things are spliced in here: the absolute path, known
    // only at run time, and the zero byte, which would end the literal early.
    QByteArray name = GetParam();
    name.replace("<outside>", QFile::encodeName(dir.filePath("outside.bin")));
    name.replace("<nul>", QByteArray(1, '\0'));

    VrkDrop d = drop("40");
    d.curve = {-1.0};
    VrkProject p;
    p.series = {series(1, "Sand", {d})};
    p.documentBytes = 4000;
    // The acceptable member comes first on purpose. If names were checked one by one during
    // extraction, harmless.bin would already be on disk when the bad name was met.
    p.extraMembers = {{"harmless.bin", "data"}, {name, "escaped"}};
    QStringList extractedAtMessage{"(no message)"};
    // The folder is listed while the message is being shown, because it is gone by the end of the
    // conversion. The placeholder text above makes the comparison fail if no message arrives.
    host.onMessage = [&] { extractedAtMessage = filesBelow(dir.filePath("tmp/Conv")); };

    EXPECT_EQ(convert(p), QString());
    EXPECT_EQ(host.messages, QStringList{Msg(90)});
    EXPECT_EQ(extractedAtMessage, QStringList()) << "nothing is extracted before all names pass";
    const QStringList left = filesBelow(dir.path());
    EXPECT_EQ(left, QStringList{dir.filePath("p.vrk")}) << left.join(", ").toStdString();
}

// The names cover absolute paths, both separators, drive prefixes, parent steps at the start and
// in the middle, and zero bytes. Some would not leave the folder: "bits/.." leads back to the
// folder itself, yet it is refused as well.
INSTANTIATE_TEST_SUITE_P(Names, UnsafeMemberName,
                         ::testing::Values("<outside>", "/outside.bin", "\\outside.bin",
                                           "C:/outside.bin", "c:outside.bin", "../outside.bin",
                                           "../../outside.bin", "bits/../../outside.bin",
                                           "bits\\..\\..\\outside.bin", "bits/..", "..",
                                           ".../outside.bin", "bits/<nul>/../outside.bin",
                                           "ok<nul>.bin"));

TEST_F(Converter, OversizedMembersAreRefused) {
    // The limits are lowered to 65536 and 131072 bytes so that small archives can reach them.
    limits.maxMemberBytes = 64 * 1024;
    limits.maxTotalBytes = 128 * 1024;
    VrkDrop d = drop("40");
    d.curve = {-1.0};
    VrkProject base;
    base.series = {series(1, "Sand", {d})};
    base.documentBytes = 4000;

    EXPECT_FALSE(convert(base).isEmpty()) << "a normal project passes these limits";

    struct Case {
        const char* what;
        std::vector<VrkMember> members;
        int64_t statedSize; // ≥ 0: the size written into the archive for "big.bin"
    };
    // Each case breaks one rule only. 65537 bytes is one over the member limit. Three members of
    // 60000 pass that limit singly but total 180000, over 131072. The last case fits both limits,
    // yet holds 20000 bytes where its header states 100.
    const std::vector<Case> cases = {
        {"one member over the limit", {{"big.bin", QByteArray(64 * 1024 + 1, 'a')}}, -1},
        {"members over the total",
         {{"a.bin", QByteArray(60000, 'a')},
          {"b.bin", QByteArray(60000, 'b')},
          {"c.bin", QByteArray(60000, 'c')}},
         -1},
        {"a member larger than its stated size", {{"big.bin", QByteArray(20000, 'a')}}, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.messages.clear();
        VrkProject p = base;
        p.extraMembers = c.members;
        const QString vrk = write(p);
        if (c.statedSize >= 0) {
            // Patch the uncompressed size in the local header (offset 22) and the central
            // directory entry (offset 24) of "big.bin".
            QFile f(vrk);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            QByteArray bytes = f.readAll();
            int patched = 0;
            // In both headers the name sits at a fixed distance from the signature: 30 bytes in
            // the local one, 46 in the central one.
            for (const auto& [signature, offset, nameAt] :
                 {std::tuple{QByteArray("PK\x03\x04"), 22, 30},
                  std::tuple{QByteArray("PK\x01\x02"), 24, 46}}) {
                for (qsizetype at = bytes.indexOf(signature); at >= 0;
                     at = bytes.indexOf(signature, at + 4)) {
                    if (bytes.mid(at + nameAt, 7) != "big.bin")
                        continue;
                    const uint32_t v = uint32_t(c.statedSize);
                    std::memcpy(bytes.data() + at + offset, &v, 4);
                    ++patched;
                }
            }
            // Exactly one local and one central header must have been changed; any other count
            // means the case does not test what it claims.
            ASSERT_EQ(patched, 2);
            // readAll() left the position at the end. The length is unchanged, so writing from the
            // start replaces the whole file.
            f.seek(0);
            f.write(bytes);
        }
        EXPECT_EQ(convertFile(vrk), QString());
        EXPECT_EQ(host.messages, QStringList{Msg(90)});
    }
}

TEST_F(Converter, CurveFilesAreReadOnlyInsideTheExtractionFolder) {
    // Files a hostile document might point at: beside the extraction folder and above it.
    const QByteArray precious = vrkCurveFile({-1.0, -2.0});
    for (const char* name : {"tmp/outside.bit", "outside.bit"}) {
        QDir().mkpath(QFileInfo(dir.filePath(name)).path());
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(precious);
    }
    std::vector<VrkDrop> drops;
    // Seen from tmp/Conv, the first and third names lead to tmp/outside.bit, the second and the
    // absolute one to outside.bit in the test folder. Both files exist, so a zero curve cannot be
    // put down to a missing file.
    for (const QString& name : {u8("../outside.bit"), u8("../../outside.bit"),
                                u8("bits/../../outside.bit"), dir.filePath("outside.bit")}) {
        VrkDrop d = drop("40");
        d.bitFileName = name;
        drops.push_back(d);
    }
    // The phone's JSON writer may escape the slash; both separators count.
    VrkDrop escaped = drop("40", "2.0");
    escaped.bitFileName = u8("bits\\/escaped.bit");
    drops.push_back(escaped);
    VrkDrop shortFile = drop("40");
    // The filling is non-zero, so the zeros expected below come from the file being too short, not
    // from its content.
    shortFile.curveBytes = QByteArray(3199, '\x7f');
    drops.push_back(shortFile);

    VrkProject p;
    p.series = {series(1, "Sand", drops)};
    p.extraMembers = {{"bits/escaped.bit", vrkCurveFile({-0.5, -1.0})}};
    const QString result = convert(p);
    ASSERT_FALSE(result.isEmpty()) << host.messages.join(", ").toStdString();

    for (const char* name : {"tmp/outside.bit", "outside.bit"}) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        EXPECT_EQ(f.readAll(), precious) << name;
    }
    const auto a = readBack(result);
    // A curve that cannot be used costs only the curve; the drop itself keeps its record.
    ASSERT_EQ(a->RecordCount, 6u);
    for (int i : {0, 1, 2, 3, 5}) {
        for (int16_t v : a->Records[i].DisplacementCurve)
            ASSERT_EQ(v, 0) << "drop " << i;
    }
    // Record 4 is the drop with the escaped slash: -0.5 / 1.0 × 2.0 × 1000 = -1000, then -2000 for
    // the minimum.
    EXPECT_EQ(a->Records[4].DisplacementCurve[0], -1000);
    EXPECT_EQ(a->Records[4].DisplacementCurve[1], -2000);
}

TEST_F(Converter, DocumentEndingInsideASeriesOrADrop) {
    const QString text = vrkDocumentText(vrkGrid(3, 10, false));
    struct Case {
        const char* what;
        qsizetype cut;
    };
    // Cuts are counted in UTF-16 units and taken near the end, so complete series stand before
    // them. The conversion still fails as a whole instead of writing a partial project.
    const std::vector<Case> cases = {
        {"inside a drop", text.lastIndexOf(u8("\"Ed\"")) + 20},
        {"inside a series", text.lastIndexOf(u8("        }\n")) + 10},
        {"between drops", text.lastIndexOf(u8("},\n")) + 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.messages.clear();
        VrkProject p;
        const QString cut = text.left(c.cut);
        p.document = QByteArray(reinterpret_cast<const char*>(cut.utf16()), cut.size() * 2);
        // The grid is made without curves, so a second member is needed to get past the check for
        // an empty archive.
        p.extraMembers = {{"readme.txt", "x"}};
        const QString vrk = write(p);
        EXPECT_EQ(convertFile(vrk), QString());
        EXPECT_EQ(parserResult, ConvResult::EndOfDocument);
        // No message is shown for this failure; the empty path and the parser result are what
        // report it.
        EXPECT_TRUE(host.messages.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(vrk + "12"));
    }
}

TEST_F(Converter, SeriesThatDoNotFitAreLeftOut) {
    // 204 series of 10 and one of 7 fill the archive exactly; the last drop has no room.
    VrkProject p = vrkGrid(206, 10, false);
    p.series[204].drops.resize(7);
    p.series[205].drops.resize(1);
    p.extraMembers = {{"readme.txt", "x"}};
    const QString result = convert(p);
    ASSERT_FALSE(result.isEmpty());
    EXPECT_EQ(dropped, 1);
    EXPECT_TRUE(host.statuses.contains(u8("Архив заполнен, не вошли сбросы: 1")))
        << host.statuses.join(" | ").toStdString();
    const auto a = readBack(result);
    EXPECT_EQ(a->RecordCount, uint32_t(MaxRecords));
    // 204 × 10 + 7 = 2047 records, so the last slot belongs to series 205.
    EXPECT_EQ(a->Records[MaxRecords - 1].SeriesNo, 205);
    EXPECT_EQ(a->Records[MaxRecords - 1].DropsInSeries, 7);
}
