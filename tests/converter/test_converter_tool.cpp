// `vrk12-tool convert`, run as a user runs it, and the converted project read back through
// the tool's own commands.

#include "support/vrkgenerator.h"

#include "i18n/messages.h"
#include "model/resulttables.h"
#include "model/series.h"
#include "platform/cp1251.h"
#include "support/toolrun.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>

namespace {

ToolRun tool(const QStringList& args) {
    return runTool(args);
}

// Numbers below 5 are built in. From 5 on a name fills two neighbouring entries with the same
// text: 5 uses 0 and 1, 6 uses 2 and 3. No terminator is copied, so the table must be zeroed
// beforehand and the name must be shorter than an entry.
void setName(uint8_t* table, int number, const QString& name) {
    const QByteArray bytes = Cp1251::encode(name);
    for (int e : {2 * (number - 5), 2 * (number - 5) + 1})
        std::memcpy(table + e * NameEntrySize, bytes.constData(), size_t(bytes.size()));
}

// The archive the grid describes, built field by field from the generator's texts.
std::unique_ptr<Archive> expectedArchive(const VrkProject& p) {
    auto a = std::make_unique<Archive>();
    // Whatever is not assigned below, such as the curves, stays zero.
    std::memset(static_cast<void*>(a.get()), 0, sizeof(Archive));
    // The grid's names in order of first appearance: two of each kind are not built in.
    setName(a->SoilNames, 5, QString::fromUtf8("Щебень"));
    setName(a->ObjectNames, 5, QString::fromUtf8("Объект №7"));
    // The numbers are written out here instead of being asked of the converter, which keeps the
    // expected side independent. Both "Sand" and "Песок" stand for number 1. at() throws on a name
    // the grid should not contain.
    const std::map<QString, int> soils = {{"Sand", 1}, {"Clay", 3}, {"Щебень", 5}, {"Песок", 1}};
    const std::map<QString, int> objects = {
        {"Subgrade", 2}, {"Объект №7", 5}, {"Surface layer", 4}};
    int i = 0;
    for (const VrkSeries& s : p.series) {
        const float ku[3] = {s.ku[0].toFloat(), s.ku[1].toFloat(), s.ku[2].toFloat()};
        for (size_t d = 0; d < s.drops.size(); ++d, ++i) {
            const VrkDrop& vd = s.drops[d];
            GaugeRecord& r = a->Records[i];
            r.SoilNo = uint8_t(soils.at(s.groundType));
            r.ObjectNo = uint8_t(objects.at(s.groundName));
            r.DropsInSeries = uint8_t(s.drops.size());
            r.DropNo = uint8_t(d + 1);
            // The fields run from second to year, the reverse of the text. From "2024-03-07
            // 09:05:41" positions 17, 14, 11, 8, 5 and 2 give 41, 5, 9, 7, 3 and 24.
            r.DateTime =
                GaugeDT{uint8_t(vd.date.mid(17, 2).toInt()), uint8_t(vd.date.mid(14, 2).toInt()),
                        uint8_t(vd.date.mid(11, 2).toInt()), uint8_t(vd.date.mid(8, 2).toInt()),
                        uint8_t(vd.date.mid(5, 2).toInt()),  uint8_t(vd.date.mid(2, 2).toInt())};
            r.SeriesNo = uint16_t(s.number.toInt());
            r.BaseDiameter = int16_t(s.baseDiameter.toInt());
            // The grid writes whole degrees and a quarter or three quarters of one.
            r.Latitude = s.latitude.section(u'.', 0, 0).toInt() * 100 + 15;
            // Three quarters of a degree are 45 minutes, as one quarter is 15. Adding them after
            // the whole degrees is right only for coordinates that are not negative.
            r.Longitude = s.longitude.section(u'.', 0, 0).toInt() * 100 + 45;
            r.Fmax = vd.fmax.toFloat();
            r.Smax = vd.smax.toFloat();
            r.Evd = vd.ed.toFloat();
            // Evd has to be assigned first, because the polynomial is evaluated at it.
            r.Ku = PolinomF(2, ku, r.Evd);
            r.SV = vd.sv.toFloat();
        }
    }
    a->RecordCount = uint32_t(i);
    // The series are formed from the records, so the records and their count must be complete by
    // now.
    formAllSeries(*a);
    return a;
}

class ConvertTool : public ::testing::Test {
protected:
    QTemporaryDir dir;
};

} // namespace

TEST_F(ConvertTool, ConvertedGridReadsBackAsGenerated) {
    const VrkProject grid = vrkGrid(200, 10);
    const QString vrk = dir.filePath("grid.vrk");
    QString error;
    ASSERT_TRUE(writeVrk(vrk, grid, &error)) << error.toStdString();

    const ToolRun run = tool({"convert", vrk});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, vrk + "12\n");
    const ToolRun check = tool({"check", vrk + "12"});
    EXPECT_EQ(check.exitCode, 0);
    EXPECT_EQ(check.out, "ok\n");

    const ToolRun series = tool({"series", vrk + "12", "--lang", "en"});
    ASSERT_EQ(series.exitCode, 0);
    const QStringList lines = series.out.split(u'\n', Qt::SkipEmptyParts);
    // One line per series follows the header rows, which are skipped in the comparisons below.
    ASSERT_EQ(lines.size(), Table1HeaderRows + 200);
    const auto expected = expectedArchive(grid);
    ASSERT_EQ(expected->SeriesCount, 200u);
    for (int k = 0; k < 200; ++k) {
        QStringList row;
        // The expected rows come from the same table code that the model offers, so an error in
        // that code could hide on both sides; the literal checks after the loop cover this.
        for (const QString& cell : table1Row(*expected, k, LangEnglish))
            row << cell;
        ASSERT_EQ(lines[Table1HeaderRows + k], row.join(u'\t')) << "series " << k;
    }
    // Spot checks that do not go through the table code.
    EXPECT_TRUE(lines[Table1HeaderRows].startsWith("1\t07.03.24\t00:00:00\t"));
    EXPECT_TRUE(lines[Table1HeaderRows + 2].contains("\tЩебень\t"));
    EXPECT_TRUE(lines.last().endsWith("\t10"));

    // Converting again overwrites the earlier output without asking.
    const ToolRun again = tool({"convert", vrk, "-o", vrk + "12"});
    EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_EQ(tool({"check", vrk + "12"}).exitCode, 0);
}

TEST_F(ConvertTool, FailureExplainsItselfAndWritesNothing) {
    const QString broken = dir.filePath("broken.vrk");
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'z'));
    // Closing flushes the bytes, which the tool must find when it opens the file.
    f.close();
    const QString out = dir.filePath("out.vrk12");
    const ToolRun run = tool({"convert", broken, "-o", out, "--lang", "en"});
    EXPECT_EQ(run.exitCode, 1);
    // The error line names the program, then the input file, then the reason in the language asked
    // for.
    EXPECT_TRUE(
        run.err.contains("vrk12-tool: " + broken +
                         ": It was not possible to unzip the project file from the smartphone"))
        << run.err.toStdString();
    EXPECT_FALSE(QFile::exists(out));

    VrkProject p = vrkGrid(2, 2, false);
    // This time the archive itself is sound and the document is long enough, so the failure moves
    // on from unpacking to scanning. The extra member again makes up for the absent curves.
    p.document = QByteArray(6000, 'x');
    p.extraMembers = {{"readme.txt", "x"}};
    ASSERT_TRUE(writeVrk(broken, p));
    const ToolRun scan = tool({"convert", broken, "-o", out});
    EXPECT_EQ(scan.exitCode, 1);
    EXPECT_TRUE(scan.err.contains("no series list")) << scan.err.toStdString();
    EXPECT_FALSE(QFile::exists(out));

    // A missing input ends with the same exit code as a broken one.
    EXPECT_EQ(tool({"convert", dir.filePath("missing.vrk")}).exitCode, 1);
}
