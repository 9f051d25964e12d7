// The read loops' order of commands and their parameters, with a fake instrument.

#include "instrumentreads.h"
#include "protocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

struct Call {
    uint8_t code;
    uint32_t addr;
    uint16_t len;
};

} // namespace

TEST(ArchiveRead, FiveChunksPerRecordThenTheNextAddress) {
    auto a = std::make_unique<Archive>();
    std::memset(static_cast<void*>(a.get()), 0, sizeof(Archive));
    std::vector<Call> calls;
    RecordAddress = 0x1000;
    const auto run = [&](uint8_t code) {
        calls.push_back({code, UsbParams.Addr, UsbParams.Len});
        if (code == CodeRdNextRec)
            RecordAddress = RecordAddress + 0x2000;
        else
            std::memset(UsbParams.Dst, 0x40 + int(calls.size()), UsbParams.Len);
        return true;
    };
    std::vector<int> progress;
    ASSERT_TRUE(readArchiveRecords(*a, 9, run, [&](int n) { progress.push_back(n); }));

    ASSERT_EQ(calls.size(), 9u * 6 - 1); // no next address after the last record
    const uint16_t lens[5] = {500, 500, 500, 500, 484};
    for (int r = 0; r < 9; ++r) {
        for (int j = 0; j < 5; ++j) {
            const Call& c = calls[size_t(r * 6 + j)];
            EXPECT_EQ(c.code, CodeFlashRd);
            EXPECT_EQ(c.addr, 0x1000u + 0x2000u * uint32_t(r) + 500u * uint32_t(j));
            EXPECT_EQ(c.len, lens[j]);
        }
        if (r < 8) {
            EXPECT_EQ(calls[size_t(r * 6 + 5)].code, CodeRdNextRec);
        }
    }
    EXPECT_EQ(progress, (std::vector<int>{4, 8}));
    // Chunk j of record r landed at byte 500 j of entry r.
    const auto* rec3 = reinterpret_cast<const uint8_t*>(&a->Records[3]);
    EXPECT_EQ(rec3[0], 0x40 + 3 * 6 + 1);
    EXPECT_EQ(rec3[2483], 0x40 + 3 * 6 + 5);
}

TEST(ArchiveRead, AFailingChunkEndsTheReadAndKeepsWhatCame) {
    auto a = std::make_unique<Archive>();
    std::memset(static_cast<void*>(a.get()), 0, sizeof(Archive));
    int n = 0;
    const auto run = [&](uint8_t code) {
        if (++n == 10 * 6 + 3) // record 10 takes calls 61..66; this is its third chunk
            return false;
        if (code == CodeFlashRd)
            std::memset(UsbParams.Dst, 0xAB, UsbParams.Len);
        return true;
    };
    EXPECT_FALSE(readArchiveRecords(*a, 20, run));
    const auto* rec10 = reinterpret_cast<const uint8_t*>(&a->Records[10]);
    EXPECT_EQ(rec10[999], 0xAB);
    EXPECT_EQ(rec10[1000], 0);
}

TEST(MemoryRead, ChunksOf508AndTheRestForBothSizes) {
    for (uint32_t size : {EepromBytes, FlashBytes}) {
        std::vector<Call> calls;
        uint64_t sunk = 0;
        const auto end = readMemory(
            CodeEEPROMRd, size,
            [&](uint8_t code) {
                calls.push_back({code, UsbParams.Addr, UsbParams.Len});
                return true;
            },
            [&](const uint8_t*, int length, uint32_t address) {
                EXPECT_EQ(address, sunk);
                sunk += uint64_t(length);
                return true;
            });
        EXPECT_EQ(end, MemoryReadEnd::Complete);
        EXPECT_EQ(sunk, size);
        EXPECT_EQ(calls.size(), size / 508 + 1);
        EXPECT_EQ(calls.back().len, 4); // the last request asks for 2 words
        EXPECT_EQ(calls.back().addr, size - 4);
    }
}

TEST(MemoryRead, EndsAtAFailedCommandOrAFailedWrite) {
    int n = 0;
    const auto failAt51 = [&](uint8_t) { return ++n != 51; };
    uint64_t sunk = 0;
    const auto sink = [&](const uint8_t*, int length, uint32_t) {
        sunk += uint64_t(length);
        return true;
    };
    EXPECT_EQ(readMemory(CodeEEPROMRd, EepromBytes, failAt51, sink), MemoryReadEnd::CommandFailed);
    EXPECT_EQ(sunk, 50u * 508);
    EXPECT_EQ(readMemory(
                  CodeEEPROMRd, EepromBytes, [](uint8_t) { return true; },
                  [](const uint8_t*, int, uint32_t) { return false; }),
              MemoryReadEnd::SinkFailed);
}
