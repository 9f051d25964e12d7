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

using CommandPtr = std::shared_ptr<UsbCommand>;

// What the instrument gives back for a memory chunk: Len bytes of `fill`.
void answerChunk(UsbCommand& c, int fill) {
    c.payload = QByteArray(c.params.Len, char(fill));
}

} // namespace

TEST(ArchiveRead, FiveChunksPerRecordThenTheNextAddress) {
    auto a = std::make_unique<Archive>();
    std::memset(static_cast<void*>(a.get()), 0, sizeof(Archive));
    std::vector<Call> calls;
    const auto run = [&](const CommandPtr& c) {
        calls.push_back({c->code, c->params.Addr, c->params.Len});
        if (c->code == CodeRdNextRec)
            c->value = c->params.Addr + 0x2000;
        else
            answerChunk(*c, 0x40 + int(calls.size()));
        return true;
    };
    std::vector<int> progress;
    ASSERT_TRUE(readArchiveRecords(*a, 9, 0x1000, run, [&](int n) { progress.push_back(n); }));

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
            // rdNextRec asks for the successor of the record just read.
            EXPECT_EQ(calls[size_t(r * 6 + 5)].addr, 0x1000u + 0x2000u * uint32_t(r));
        }
    }
    EXPECT_EQ(progress, (std::vector<int>{4, 8}));
    // Chunk j of record r landed at byte 500 j of entry r.
    const auto* rec3 = reinterpret_cast<const uint8_t*>(&a->Records[3]);
    EXPECT_EQ(rec3[0], 0x40 + 3 * 6 + 1);
    EXPECT_EQ(rec3[2483], 0x40 + 3 * 6 + 5);
}

TEST(ArchiveRead, AFailingChunkEndsTheRead) {
    auto a = std::make_unique<Archive>();
    std::memset(static_cast<void*>(a.get()), 0, sizeof(Archive));
    int n = 0;
    const auto run = [&](const CommandPtr& c) {
        if (++n == 10 * 6 + 3) // record 10 takes calls 61..66; this is its third chunk
            return false;
        if (c->code == CodeFlashRd)
            answerChunk(*c, 0xAB);
        return true;
    };
    EXPECT_FALSE(readArchiveRecords(*a, 20, 0, run));
    EXPECT_EQ(n, 63);
    const auto* rec10 = reinterpret_cast<const uint8_t*>(&a->Records[10]);
    EXPECT_EQ(rec10[999], 0xAB);
    EXPECT_EQ(rec10[1000], 0);
}

// An answer shorter than asked (a command that "succeeded" with less) is never taken as a
// whole chunk.
TEST(ArchiveRead, AShortPayloadFailsTheRead) {
    auto a = std::make_unique<Archive>();
    const auto run = [&](const CommandPtr& c) {
        if (c->code == CodeFlashRd)
            c->payload = QByteArray(c->params.Len - 1, 'x');
        return true;
    };
    EXPECT_FALSE(readArchiveRecords(*a, 1, 0, run));
}

TEST(ArchiveRead, TheWholeArchiveInItsOrderOfSteps) {
    auto a = std::make_unique<Archive>();
    std::memset(a->Records, 0x77, sizeof a->Records); // left over from an earlier project
    std::vector<uint8_t> codes;
    const auto run = [&](const CommandPtr& c) {
        codes.push_back(c->code);
        switch (c->code) {
        case CodeRdCount:
            c->value = 2;
            break;
        case CodeSoilsRd:
        case CodeObjRd:
            c->payload = QByteArray(NameTableSize, char(c->code));
            break;
        case CodeRdTail:
            c->value = 0x4000;
            break;
        default:
            answerChunk(*c, 0);
        }
        return true;
    };
    std::vector<ArchiveStep> steps;
    ArchiveReadHooks hooks;
    hooks.step = [&](ArchiveStep s, const Archive&) { steps.push_back(s); };
    ASSERT_TRUE(readArchive(*a, run, hooks));
    EXPECT_EQ(steps, (std::vector<ArchiveStep>{ArchiveStep::Count, ArchiveStep::SoilNames,
                                               ArchiveStep::ObjectNames, ArchiveStep::Tail,
                                               ArchiveStep::Records}));
    EXPECT_EQ(std::vector<uint8_t>(codes.begin(), codes.begin() + 5),
              (std::vector<uint8_t>{CodeRdCount, CodeSoilsRd, CodeObjRd, CodeRdTail, CodeFlashRd}));
    EXPECT_EQ(codes.size(), 4u + 5 + 1 + 5);
    EXPECT_EQ(a->RecordCount, 2u);
    EXPECT_EQ(a->SoilNames[0], CodeSoilsRd);
    EXPECT_EQ(a->ObjectNames[NameTableSize - 1], CodeObjRd);
    // Nothing of what the archive held before survives past the records read.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&a->Records[2])[0], 0);

    // An empty instrument: only the count.
    codes.clear();
    steps.clear();
    const auto empty = [&](const CommandPtr& c) {
        codes.push_back(c->code);
        c->value = 0;
        return true;
    };
    ASSERT_TRUE(readArchive(*a, empty, hooks));
    EXPECT_EQ(codes, (std::vector<uint8_t>{CodeRdCount}));
    EXPECT_EQ(a->RecordCount, 0u);
}

TEST(MemoryRead, ChunksOf508AndTheRestForBothSizes) {
    for (uint32_t size : {EepromBytes, FlashBytes}) {
        std::vector<Call> calls;
        uint64_t sunk = 0;
        const auto end = readMemory(
            CodeEEPROMRd, size,
            [&](const CommandPtr& c) {
                calls.push_back({c->code, c->params.Addr, c->params.Len});
                answerChunk(*c, 0);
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
    const auto failAt51 = [&](const CommandPtr& c) {
        answerChunk(*c, 0);
        return ++n != 51;
    };
    uint64_t sunk = 0;
    const auto sink = [&](const uint8_t*, int length, uint32_t) {
        sunk += uint64_t(length);
        return true;
    };
    uint32_t failedAt = 0;
    EXPECT_EQ(readMemory(CodeEEPROMRd, EepromBytes, failAt51, sink, &failedAt),
              MemoryReadEnd::CommandFailed);
    EXPECT_EQ(sunk, 50u * 508);
    EXPECT_EQ(failedAt, 50u * 508);
    EXPECT_EQ(readMemory(
                  CodeEEPROMRd, EepromBytes,
                  [](const CommandPtr& c) {
                      answerChunk(*c, 0);
                      return true;
                  },
                  [](const uint8_t*, int, uint32_t) { return false; }),
              MemoryReadEnd::SinkFailed);
}
