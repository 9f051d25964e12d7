// Fault sweeps: the instrument glitching, refusing, falling silent or vanishing at every
// command of a 20-record download. A command is tried three times: one spoilt answer is
// survived and the project written is the served one byte for byte; the same fault three
// times in a row, or an instrument that vanishes, ends the run by itself with exit code 1,
// one line saying why, and no output file.

#include "model/archive.h"
#include "model/projectfile.h"
#include "model/synth.h"
#include "support/toolrun.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Count, two name tables and the tail, then five chunks per record and the next address
// between records.
constexpr int Records = 20;
constexpr int Commands = 4 + Records * 5 + (Records - 1);

struct Sweep {
    const char* name;
    const char* fault; // %1: the request it spoils
    int times;         // on this many requests in a row
    bool survived;
};

class DownloadSweep : public ::testing::TestWithParam<Sweep> {
protected:
    void SetUp() override {
        auto served = std::make_unique<Archive>();
        synthesizeArchive(*served, Records, 5);
        ASSERT_TRUE(writeProjectFile(dir.filePath("served.vrk12"), *served, {}));
        QFile file(dir.filePath("served.vrk12"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        servedBytes = file.readAll();
    }
    QTemporaryDir dir;
    QByteArray servedBytes;
};

TEST_P(DownloadSweep, EveryCommandIndex) {
    const Sweep& sweep = GetParam();
    const QString out = dir.filePath("out.vrk12");
    for (int n = 1; n <= Commands; ++n) {
        QStringList items;
        for (int k = 0; k < sweep.times; ++k)
            items << QString::fromLatin1(sweep.fault).arg(n + k);
        const QString fault = items.join(u',');
        QFile::remove(out);
        // A time-out is kept short: the sweep is about where it happens, not how long.
        const ToolRun r = runTool({"download", "-o", out},
                                  {{"VRK12_LIBUSB", VRK12_SIM_LIBRARY},
                                   {"VRK12_SIM_PROJECT", dir.filePath("served.vrk12")},
                                   {"VRK12_SIM_DATA", dir.filePath("sim")},
                                   {"VRK12_SIM_FAULT", fault}},
                                  30000);
        if (sweep.survived) {
            ASSERT_EQ(r.exitCode, 0) << fault.toStdString() << '\n' << r.err.toStdString();
            QFile written(out);
            ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << fault.toStdString();
            ASSERT_EQ(written.readAll(), servedBytes) << fault.toStdString();
            continue;
        }
        ASSERT_EQ(r.exitCode, 1) << fault.toStdString() << '\n' << r.err.toStdString();
        const QStringList lines = r.err.split(u'\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 1) << fault.toStdString() << '\n' << r.err.toStdString();
        EXPECT_TRUE(lines[0].startsWith("vrk12-tool: reading ")) << lines[0].toStdString();
        ASSERT_FALSE(QFile::exists(out)) << fault.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, DownloadSweep,
                         ::testing::Values(Sweep{"vanish", "vanish:%1", 1, false},
                                           Sweep{"refuse_once", "refuse:%1", 1, true},
                                           Sweep{"refuse", "refuse:%1", 3, false},
                                           Sweep{"timeout_once", "timeout:%1:20", 1, true},
                                           Sweep{"timeout", "timeout:%1:20", 3, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
