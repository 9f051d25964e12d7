// Fault sweeps: the instrument vanishing, refusing or not answering at every command of a
// 20-record download. Every run must end by itself with exit code 1, one line saying why,
// and no output file.

#include "archive.h"
#include "projectfile.h"
#include "synth.h"
#include "toolrun.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Count, two name tables and the tail, then five chunks per record and the next address
// between records.
constexpr int Records = 20;
constexpr int Commands = 4 + Records * 5 + (Records - 1);

class DownloadSweep : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        auto served = std::make_unique<Archive>();
        synthesizeArchive(*served, Records, 5);
        ASSERT_TRUE(writeProjectFile(dir.filePath("served.vrk12"), *served, {}));
    }
    QTemporaryDir dir;
};

TEST_P(DownloadSweep, EveryCommandIndexEndsInAOneLineFailure) {
    const QString out = dir.filePath("out.vrk12");
    for (int n = 1; n <= Commands; ++n) {
        // A time-out is kept short: the sweep is about where it happens, not how long.
        const QString fault = QString::fromLatin1(GetParam()).arg(n);
        const ToolRun r = runTool({"download", "-o", out},
                                  {{"VRK12_LIBUSB", VRK12_SIM_LIBRARY},
                                   {"VRK12_SIM_PROJECT", dir.filePath("served.vrk12")},
                                   {"VRK12_SIM_DATA", dir.filePath("sim")},
                                   {"VRK12_SIM_FAULT", fault}},
                                  30000);
        ASSERT_EQ(r.exitCode, 1) << fault.toStdString() << '\n' << r.err.toStdString();
        const QStringList lines = r.err.split(u'\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 1) << fault.toStdString() << '\n' << r.err.toStdString();
        EXPECT_TRUE(lines[0].startsWith("vrk12-tool: reading ")) << lines[0].toStdString();
        ASSERT_FALSE(QFile::exists(out)) << fault.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DownloadSweep, ::testing::Values("vanish:%1", "refuse:%1", "timeout:%1:20"),
    [](const auto& info) {
        return std::string(info.param).substr(0, std::string(info.param).find(':'));
    });

} // namespace
