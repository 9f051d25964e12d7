#include "instrumentreads.h"

#include "protocol.h"
#include "series.h"

#include <algorithm>

bool readArchiveRecords(Archive& a, int records, const RunCommand& run,
                        const std::function<void(int done)>& progress) {
    records = std::clamp(records, 0, MaxRecords);
    SeriesFormingState state;
    for (int i = 0; i < records; ++i) {
        UsbParams.Addr = RecordAddress;
        UsbParams.Dst = &a.Records[i];
        UsbParams.Len = RecordChunkBytes;
        int remaining = int(sizeof(GaugeRecord));
        for (;;) {
            if (!run(CodeFlashRd))
                return false;
            UsbParams.Addr += UsbParams.Len;
            UsbParams.Dst = static_cast<uint8_t*>(UsbParams.Dst) + UsbParams.Len;
            remaining -= UsbParams.Len;
            if (remaining == 0)
                break;
            if (remaining < UsbParams.Len)
                UsbParams.Len = uint16_t(remaining);
        }
        ResultCheck(a, state, i);
        if (i + 1 >= records)
            break;
        if (!run(CodeRdNextRec))
            return false;
        if ((i + 1) % 4 == 0 && progress)
            progress(i + 1);
    }
    return true;
}

MemoryReadEnd readMemory(uint8_t code, uint32_t size, const RunCommand& run,
                         const std::function<bool(const uint8_t*, int, uint32_t)>& sink) {
    uint8_t buffer[512];
    struct Forget { // the buffer ends with this call
        ~Forget() { UsbParams.Dst = nullptr; }
    } forget;
    UsbParams.Addr = 0;
    UsbParams.Len = uint16_t(std::min<uint32_t>(MemoryChunkBytes, size));
    UsbParams.Dst = buffer;
    uint32_t remaining = size;
    while (remaining != 0) {
        if (!run(code))
            return MemoryReadEnd::CommandFailed;
        if (!sink(buffer, UsbParams.Len, UsbParams.Addr))
            return MemoryReadEnd::SinkFailed;
        UsbParams.Addr += UsbParams.Len;
        remaining -= UsbParams.Len;
        if (remaining < UsbParams.Len)
            UsbParams.Len = uint16_t(remaining);
    }
    return MemoryReadEnd::Complete;
}
