#include "instrumentreads.h"

#include "series.h"

#include <algorithm>
#include <cstring>

namespace {

std::shared_ptr<UsbCommand> command(uint8_t code, uint32_t address = 0, uint16_t length = 0) {
    TUsbParams params;
    params.Addr = address;
    params.Len = length;
    return std::make_shared<UsbCommand>(code, std::move(params));
}

// What came back must be as long as asked; anything else is not the instrument's data.
bool copyPayload(const UsbCommand& c, void* to, int size) {
    if (c.payload.size() < size)
        return false;
    std::memcpy(to, c.payload.constData(), size_t(size));
    return true;
}

} // namespace

bool readArchive(Archive& a, const RunCommand& run, const ArchiveReadHooks& hooks) {
    a.zeroRecordsAndCounts();
    auto step = [&](ArchiveStep s) {
        if (hooks.step)
            hooks.step(s, a);
    };
    step(ArchiveStep::Count);
    const auto count = command(CodeRdCount);
    if (!run(count))
        return false;
    a.RecordCount = count->value;
    if (a.RecordCount == 0)
        return true;

    step(ArchiveStep::SoilNames);
    const auto soils = command(CodeSoilsRd);
    if (!run(soils) || !copyPayload(*soils, a.SoilNames, sizeof a.SoilNames))
        return false;
    step(ArchiveStep::ObjectNames);
    const auto objects = command(CodeObjRd);
    if (!run(objects) || !copyPayload(*objects, a.ObjectNames, sizeof a.ObjectNames))
        return false;

    step(ArchiveStep::Tail);
    const auto tail = command(CodeRdTail);
    if (!run(tail))
        return false;
    step(ArchiveStep::Records);
    const int records = int(std::min<uint32_t>(a.RecordCount, MaxRecords));
    return readArchiveRecords(a, records, tail->value, run, hooks.progress);
}

bool readArchiveRecords(Archive& a, int records, uint32_t address, const RunCommand& run,
                        const std::function<void(int done)>& progress) {
    records = std::clamp(records, 0, MaxRecords);
    SeriesFormingState state;
    for (int i = 0; i < records; ++i) {
        auto* record = reinterpret_cast<uint8_t*>(&a.Records[i]);
        int offset = 0;
        int length = RecordChunkBytes;
        while (offset < int(sizeof(GaugeRecord))) {
            const auto chunk = command(CodeFlashRd, address + uint32_t(offset), uint16_t(length));
            if (!run(chunk) || !copyPayload(*chunk, record + offset, length))
                return false;
            offset += length;
            length = std::min(length, int(sizeof(GaugeRecord)) - offset);
        }
        ResultCheck(a, state, i);
        if (i + 1 >= records)
            break;
        const auto next = command(CodeRdNextRec, address);
        if (!run(next))
            return false;
        address = next->value;
        if ((i + 1) % 4 == 0 && progress)
            progress(i + 1);
    }
    return true;
}

MemoryReadEnd readMemory(uint8_t code, uint32_t size, const RunCommand& run,
                         const std::function<bool(const uint8_t*, int, uint32_t)>& sink,
                         uint32_t* failedAt) {
    uint32_t address = 0;
    while (address < size) {
        const int length = int(std::min<uint32_t>(MemoryChunkBytes, size - address));
        const auto chunk = command(code, address, uint16_t(length));
        if (!run(chunk) || chunk->payload.size() < length) {
            if (failedAt)
                *failedAt = address;
            return MemoryReadEnd::CommandFailed;
        }
        if (!sink(reinterpret_cast<const uint8_t*>(chunk->payload.constData()), length, address))
            return MemoryReadEnd::SinkFailed;
        address += uint32_t(length);
    }
    return MemoryReadEnd::Complete;
}
