// Arbitrary bytes as the phone's JSON document: the scanner must end on every input without
// reading or writing out of bounds, and whatever it appends must fit the archive: at most
// 2047 records, a drop count of 1..10 per series, names and numbers in their ranges.

#include "projectconverter.h"

#include <QBuffer>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

class SilentHost : public ConverterHost {
public:
    void closeProject() override {}
    bool askOverwrite(const QString&) override { return false; }
    void status(const QString&) override {}
    void message(const QString&) override {}
    void progress(int position, bool) override {
        if (position < 0 || position > 100)
            std::abort();
    }
    void clearPanel1() override {}
    void processEvents() override {}
    QString temporaryFolder() override { return QString(); }
    bool saveArchive(const QString&) override { return false; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::unique_ptr<Archive> archive = std::make_unique<Archive>();
    static SilentHost host;
    archive->clearCounts();
    std::memset(archive->SoilNames, 0, NameTableSize);
    std::memset(archive->ObjectNames, 0, NameTableSize);

    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TProjectConverter converter(*archive, host);
    // No extraction folder: a curve file named by the document is never opened.
    converter.parseDocument(buffer);

    const Archive& a = *archive;
    if (a.RecordCount > uint32_t(MaxRecords) || a.SeriesCount > uint32_t(SeriesStartEntries))
        std::abort();
    for (uint32_t i = 0; i < a.RecordCount; ++i) {
        const GaugeRecord& r = a.Records[i];
        if (r.DropsInSeries < 1 || r.DropsInSeries > MaxDropsInSeries || r.DropNo < 1 ||
            r.DropNo > r.DropsInSeries || r.SoilNo > 9 || r.ObjectNo > 9)
            std::abort();
    }
    for (const uint8_t* table : {a.SoilNames, a.ObjectNames}) {
        for (int e = 0; e < NameEntries; ++e) {
            if (table[e * NameEntrySize + NameEntrySize - 1] != 0)
                std::abort();
        }
    }
    return 0;
}
