// `vrk12-tool download` and `dump` against the instrument simulator.

#include "model/archive.h"
#include "model/projectfile.h"
#include "model/synth.h"
#include "support/toolrun.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// Serves a synthetic project through the simulator library, runs the tool against it and judges
// the run by its exit code, its error text and the files it leaves. serve() writes the project,
// keeps the same archive in `served` for comparison, and returns the environment that leads the
// tool to the simulator, so it has to be called before the run that uses it. The fault string
// travels in that environment too, which lets a test choose a failure without changing the tool's
// arguments. Files are placed in a temporary directory that goes away with the fixture.
class ToolInstrument : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const char* name) { return dir.filePath(name); }

    // Serves a synthetic archive of `records` drops; the environment of a run against it.
    std::vector<std::pair<QString, QString>> serve(int records, const QString& fault = {}) {
        served = std::make_unique<Archive>();
        synthesizeArchive(*served, records, 11);
        // A fatal ASSERT_ cannot be used here, because it needs a function returning void. After a
        // failed write the test goes on with an environment that names an unusable project.
        EXPECT_TRUE(writeProjectFile(path("served.vrk12"), *served, {}));
        return {{"VRK12_LIBUSB", VRK12_SIM_LIBRARY},
                {"VRK12_SIM_PROJECT", path("served.vrk12")},
                {"VRK12_SIM_DATA", path("sim")},
                {"VRK12_SIM_FAULT", fault}};
    }

    std::unique_ptr<Archive> served;
};

} // namespace

TEST_F(ToolInstrument, DownloadOfAFullArchiveEqualsTheServedOne) {
    const auto env = serve(MaxRecords);
    const QString out = path("down.vrk12");
    const ToolRun r = runTool({"download", "-o", out}, env);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();

    auto got = std::make_unique<Archive>();
    ASSERT_TRUE(readProjectFile(out, *got).ok());
    ASSERT_EQ(got->RecordCount, uint32_t(MaxRecords));
    // Raw bytes are compared, so a value that differs only in its last bit fails here even if it
    // would print the same.
    EXPECT_EQ(std::memcmp(got->Records, served->Records, sizeof served->Records), 0);
    EXPECT_EQ(std::memcmp(got->SoilNames, served->SoilNames, NameTableSize), 0);
    EXPECT_EQ(std::memcmp(got->ObjectNames, served->ObjectNames, NameTableSize), 0);

    const ToolRun a = runTool({"series", path("served.vrk12"), "--lang", "en"});
    const ToolRun b = runTool({"series", out, "--lang", "en"});
    ASSERT_EQ(a.exitCode, 0);
    EXPECT_EQ(a.out, b.out);
}

TEST_F(ToolInstrument, AnEmptyArchiveGivesAnEmptyProject) {
    const QString out = path("empty.vrk12");
    // The argument serve(0) is evaluated before runTool() is entered, so the project is on disk
    // when the tool starts. Zero records count as a success, not as a failed download.
    ASSERT_EQ(runTool({"download", "-o", out}, serve(0)).exitCode, 0);
    auto got = std::make_unique<Archive>();
    ASSERT_TRUE(readProjectFile(out, *got).ok());
    EXPECT_EQ(got->RecordCount, 0u);
}

TEST_F(ToolInstrument, AFailedDownloadSaysWhyAndLeavesTheOldFileAlone) {
    // A fault item names the kind and the number of the request it spoils. A retry is simply the
    // next request, so 67, 68 and 69 use up the three tries of one command, while a vanished
    // instrument needs a single item.
    struct Case {
        const char* fault;
        const char* message;
    } cases[] = {
        // Each command is tried three times: these faults last three requests in a row.
        {"refuse:67:2,refuse:68:2,refuse:69:2",
         "Reading data from Flash. Invalid command parameter"},
        {"badcount:1,badcount:2,badcount:3", "Link Error (RdCount)"},
        {"timeout:30:10,timeout:31:10,timeout:32:10", "USB read: Time-out"},
        {"vanish:12", "USB write: No such device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        const QString out = path("old.vrk12");
        {
            // The inner scope closes this file before the tool runs; otherwise the text could
            // still sit in the buffer and reach the disk after the run.
            QFile old(out);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
            old.write("previous contents");
        }
        const ToolRun r = runTool({"download", "-o", out, "--lang", "en"}, serve(20, c.fault));
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
        // Opened afresh by name, so the check sees whatever file now stands at that path, even one
        // put there by a rename.
        QFile old(out);
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), QByteArray("previous contents"));
    }
}

TEST_F(ToolInstrument, NoLibraryOrNoInstrumentIsAClearFailure) {
    auto env = serve(3);
    env.push_back({"VRK12_SIM_PRESENT", "0"});
    ToolRun r = runTool({"download", "-o", path("x.vrk12")}, env);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("no instrument")) << r.err.toStdString();

    // Nothing is created at this path, so loading fails first and the simulator's other variables
    // are not needed.
    r = runTool({"dump", "--eeprom", path("e.bin")}, {{"VRK12_LIBUSB", path("missing.so")}});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("cannot load the USB library")) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(path("e.bin")));
}

TEST_F(ToolInstrument, AnInstrumentThatCannotBeOpenedIsAOneLineFailure) {
    struct Case {
        QStringList args;
        const char* fault;
        const char* message;
        const char* file;
    } cases[] = {
        {{"download", "-o", "never.vrk12"}, "open", "could not be opened", "never.vrk12"},
        {{"download", "-o", "never.vrk12"}, "open:1", "udev rule", "never.vrk12"},
        {{"download", "-o", "never.vrk12"}, "claim:1:-13", "Permission denied", "never.vrk12"},
        {{"dump", "--eeprom", "never.bin"}, "configure", "Resource device", "never.bin"},
    };
    // The reference is not const because args[2], the bare file name in both command forms, is
    // replaced by its full path in the temporary directory.
    for (Case& c : cases) {
        SCOPED_TRACE(c.fault);
        c.args[2] = path(c.file);
        auto env = serve(20, c.fault);
        env.push_back({"VRK12_SIM_MISUSE_LOG", path("misuse.log")});
        // Under the leak checker its statistics would be lines of their own.
        env.push_back({"LSAN_OPTIONS", qEnvironmentVariable("LSAN_OPTIONS") +
                                           QStringLiteral(":print_suppressions=0")});
        const ToolRun r = runTool(c.args << "--lang"
                                         << "en",
                                  env);
        EXPECT_EQ(r.exitCode, 1);
        const QStringList lines = r.err.split(u'\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 1) << r.err.toStdString();
        EXPECT_TRUE(lines[0].startsWith("vrk12-tool: ")) << r.err.toStdString();
        EXPECT_TRUE(lines[0].contains(c.message)) << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(path(c.file)));
        // Nothing reached the library on a null handle, and nothing was left open.
        QFile misuse(path("misuse.log"));
        // The log path is shared by the four cases, so a log left by one also fails those after
        // it. The streamed part is evaluated only on failure and then shows what was logged.
        EXPECT_FALSE(misuse.exists())
            << (misuse.open(QIODevice::ReadOnly) ? misuse.readAll().toStdString() : std::string());
    }
}

TEST_F(ToolInstrument, DumpCopiesBothMemoriesWhole) {
    const ToolRun r =
        runTool({"dump", "--eeprom", path("e.bin"), "--flash", path("f.bin")}, serve(5));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QFile e(path("e.bin")), f(path("f.bin"));
    ASSERT_TRUE(e.open(QIODevice::ReadOnly) && f.open(QIODevice::ReadOnly));
    const QByteArray eeprom = e.readAll();
    EXPECT_EQ(eeprom.size(), 0x10000);
    EXPECT_TRUE(eeprom.startsWith("VRK-12 EEPROM"));
    // The flash image is checked by size alone: 0x800000 bytes is 8 MiB, against 64 KiB for the
    // EEPROM.
    EXPECT_EQ(f.size(), 0x800000);
}

TEST_F(ToolInstrument, AFailedDumpLeavesNoPartialImage) {
    // The 50 chunks before the fault take one request each, so requests 51 to 53 are the three
    // tries of the next chunk.
    const ToolRun r =
        runTool({"dump", "--eeprom", path("e.bin")}, serve(5, "refuse:51,refuse:52,refuse:53"));
    EXPECT_EQ(r.exitCode, 1);
    // Chunk 51 starts at 50 x 508 bytes.
    EXPECT_TRUE(r.err.contains("EEPROM at 0x6338")) << r.err.toStdString();
    // By then 25400 bytes had been read, so a file here would be a cut-off image.
    EXPECT_FALSE(QFile::exists(path("e.bin")));
}
