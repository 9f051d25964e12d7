// The read loops' order of commands and their parameters, and how they try a failed command
// again, with a fake instrument.

#include "i18n/messages.h"
#include "usb/instrumentreads.h"
#include "usb/protocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

// The parameters are copied out while the command runs, so the order and the addresses can be
// checked after the read has finished and the commands are gone.
struct Call {
    uint8_t code;
    uint32_t addr;
    uint16_t len;
};

using CommandPtr = std::shared_ptr<UsbCommand>;

// What the instrument gives back for a memory chunk: Len bytes of `fill`.
void answerChunk(UsbCommand& c, int fill) {
    // The payload is exactly as long as was asked for; the read loops refuse any other length, as
    // AShortPayloadFailsTheRead shows for a shorter one.
    c.payload = QByteArray(c.params.Len, char(fill));
}

} // namespace

TEST(ArchiveRead, FiveChunksPerRecordThenTheNextAddress) {
    auto a = std::make_unique<Archive>();
    // Zeroing gives a known background, so a byte that no chunk has written reads as 0. The cast
    // to void* tells the compiler that clearing the class byte by byte is intended.
    std::memset(static_cast<void*>(a.get()), 0, sizeof(Archive));
    std::vector<Call> calls;
    const auto run = [&](const CommandPtr& c) {
        calls.push_back({c->code, c->params.Addr, c->params.Len});
        // Records lie 0x2000 apart in this fake, so record r must be read from 0x1000 + 0x2000 r.
        // Every chunk is filled with 0x40 plus its call number, which makes each one recognisable
        // in the archive later.
        if (c->code == CodeRdNextRec)
            c->value = c->params.Addr + 0x2000;
        else
            answerChunk(*c, 0x40 + int(calls.size()));
        return true;
    };
    std::vector<int> progress;
    ASSERT_TRUE(readArchiveRecords(*a, 9, 0x1000, run, [&](int n) { progress.push_back(n); }));

    // A record costs five chunks and one request for the next address, so nine records make 54
    // calls, less the one that the last record does not need: 53.
    ASSERT_EQ(calls.size(), 9u * 6 - 1); // no next address after the last record
    // The five lengths add up to 2484 bytes, one whole record, with the last chunk taking what
    // four times 500 leaves.
    const uint16_t lens[5] = {500, 500, 500, 500, 484};
    for (int r = 0; r < 9; ++r) {
        for (int j = 0; j < 5; ++j) {
            // With six calls to a record, chunk j of record r is call r * 6 + j, counted from 0.
            // Record 3 therefore begins at call 18.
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
    // Progress comes at every fourth record index and not at 0, so nine records give 4 and 8.
    EXPECT_EQ(progress, (std::vector<int>{4, 8}));
    // Chunk j of record r landed at byte 500 j of entry r.
    const auto* rec3 = reinterpret_cast<const uint8_t*>(&a->Records[3]);
    // Record 3's first chunk is the 19th call, and the call is logged before the fill is made, so
    // the byte is 0x40 + 19 = 0x53. Byte 2483 belongs to its fifth chunk, call 23, and holds 0x57.
    EXPECT_EQ(rec3[0], 0x40 + 3 * 6 + 1);
    EXPECT_EQ(rec3[2483], 0x40 + 3 * 6 + 5);
}

TEST(ArchiveRead, AFailingChunkEndsTheRead) {
    auto a = std::make_unique<Archive>();
    std::memset(static_cast<void*>(a.get()), 0, sizeof(Archive));
    int n = 0;
    const auto run = [&](const CommandPtr& c) {
        // The command is left without a result here, which the reader takes as an instrument that
        // never opened. It is not tried again, so the count stays at 63.
        if (++n == 10 * 6 + 3) // record 10 takes calls 61..66; this is its third chunk
            return false;
        if (c->code == CodeFlashRd)
            answerChunk(*c, 0xAB);
        return true;
    };
    EXPECT_FALSE(readArchiveRecords(*a, 20, 0, run));
    EXPECT_EQ(n, 63);
    const auto* rec10 = reinterpret_cast<const uint8_t*>(&a->Records[10]);
    // Two chunks of 500 arrived, so bytes 0 to 999 of record 10 are filled and byte 1000, the
    // first of the failed chunk, still holds the zero from the start.
    EXPECT_EQ(rec10[999], 0xAB);
    EXPECT_EQ(rec10[1000], 0);
}

// An answer shorter than asked (a command that "succeeded" with less) is never taken as a
// whole chunk.
TEST(ArchiveRead, AShortPayloadFailsTheRead) {
    auto a = std::make_unique<Archive>();
    const auto run = [&](const CommandPtr& c) {
        // 499 bytes come where 500 were asked for, and the run reports success. The reader
        // therefore has to compare the payload's size itself before copying; trusting the return
        // value would read past the payload.
        if (c->code == CodeFlashRd)
            c->payload = QByteArray(c->params.Len - 1, 'x');
        return true;
    };
    EXPECT_FALSE(readArchiveRecords(*a, 1, 0, run));
}

TEST(ArchiveRead, TheWholeArchiveInItsOrderOfSteps) {
    auto a = std::make_unique<Archive>();
    // 0x77 stands for old contents. The check on record 2 further down passes only if the read
    // clears what lies beyond the records it fills.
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
            // Each table is filled with its own command code, so soil and object names stored in
            // each other's place would be noticed.
            c->payload = QByteArray(NameTableSize, char(c->code));
            break;
        case CodeRdTail:
            c->value = 0x4000;
            break;
        // The request for the next address lands here as well. It gets a payload nobody needs and
        // no value, which does no harm because the addresses are not checked in this test.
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
    // Four commands come before the records, then five chunks, one next address and five chunks
    // more: 15 in all for two records.
    EXPECT_EQ(codes.size(), 4u + 5 + 1 + 5);
    EXPECT_EQ(a->RecordCount, 2u);
    EXPECT_EQ(a->SoilNames[0], CodeSoilsRd);
    EXPECT_EQ(a->ObjectNames[NameTableSize - 1], CodeObjRd);
    // Nothing of what the archive held before survives past the records read.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&a->Records[2])[0], 0);

    // An empty instrument: only the count.
    codes.clear();
    steps.clear();
    // This fake answers 0 to whatever it is asked. With a count of 0 the read must succeed without
    // asking for names or a tail, since an empty instrument has no record to point at.
    const auto empty = [&](const CommandPtr& c) {
        codes.push_back(c->code);
        c->value = 0;
        return true;
    };
    ASSERT_TRUE(readArchive(*a, empty, hooks));
    EXPECT_EQ(codes, (std::vector<uint8_t>{CodeRdCount}));
    // The same archive held 2 records a moment ago, so the count is really overwritten and not
    // left as it was.
    EXPECT_EQ(a->RecordCount, 0u);
}

TEST(MemoryRead, ChunksOf508AndTheRestForBothSizes) {
    for (uint32_t size : {EepromBytes, FlashBytes}) {
        std::vector<Call> calls;
        uint64_t sunk = 0;
        // Both sizes run under the EEPROM code: the loop only passes the code on, and the split
        // into chunks depends on the size alone.
        const auto end = readMemory(
            CodeEEPROMRd, size,
            [&](const CommandPtr& c) {
                calls.push_back({c->code, c->params.Addr, c->params.Len});
                answerChunk(*c, 0);
                return true;
            },
            [&](const uint8_t*, int length, uint32_t address) {
                // Every chunk must begin where the one before ended, which rules out gaps,
                // overlaps and chunks out of order.
                EXPECT_EQ(address, sunk);
                sunk += uint64_t(length);
                return true;
            });
        EXPECT_EQ(end, MemoryReadEnd::Complete);
        EXPECT_EQ(sunk, size);
        // Both sizes leave 4 bytes over after the whole chunks of 508, hence one more request than
        // size / 508. For 0x800000 bytes that is 16513 full chunks and a last one of 4.
        EXPECT_EQ(calls.size(), size / 508 + 1);
        EXPECT_EQ(calls.back().len, 4); // the last request asks for 2 words
        EXPECT_EQ(calls.back().addr, size - 4);
    }
}

TEST(MemoryRead, EndsAtAFailedCommandOrAFailedWrite) {
    int n = 0;
    const auto failAt51 = [&](const CommandPtr& c) {
        answerChunk(*c, 0);
        // The payload is filled even for the failing command, so the sink would get data if the
        // loop ignored the return value. The totals below show that only the 50 chunks before it,
        // 25400 bytes, were passed on.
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
    // Here every command succeeds and the sink refuses the first chunk, so the two ways of
    // stopping can be told apart by the value returned.
    EXPECT_EQ(readMemory(
                  CodeEEPROMRd, EepromBytes,
                  [](const CommandPtr& c) {
                      answerChunk(*c, 0);
                      return true;
                  },
                  [](const uint8_t*, int, uint32_t) { return false; }),
              MemoryReadEnd::SinkFailed);
}

// ---- A glitch is tried again; a persistent fault or a vanished instrument fails the read ----

namespace {

// A fake instrument that serves `records` records and spoils `failures` commands in a row
// from call number `from` on (counted over every attempt), as `result` with the failing
// transfer's `transfer`.
struct Faulty {
    // Calls are counted from 1. The default of 0 failures leaves an empty range, so a Faulty made
    // without arguments spoils nothing.
    int from = 0;
    int failures = 0;
    // A negative value is not stored at all: the command then returns without ever having ended,
    // as when the device could not be opened.
    int result = UsbLinkError;
    int transfer = 0;
    uint32_t records = 20;
    // The count lives in the object, so tests pass it with std::ref. A copy inside the reader
    // would do the counting and leave this one at 0.
    int calls = 0;

    bool operator()(const CommandPtr& c) {
        ++calls;
        // The range is half open: from 51 with 2 failures spoils calls 51 and 52, and call 53, the
        // third attempt, is answered.
        if (calls >= from && calls < from + failures) {
            c->transferResult = transfer;
            if (result >= 0)
                c->result.store(result);
            return false;
        }
        switch (c->code) {
        case CodeRdCount:
            c->value = records;
            break;
        case CodeSoilsRd:
        case CodeObjRd:
            c->payload = QByteArray(NameTableSize, char(c->code));
            break;
        case CodeRdTail:
        case CodeRdNextRec:
            // Each record starts 0x1000 after the last, which leaves room for its 2484 bytes. The
            // addresses rise, so chunks of neighbouring records get different fill bytes.
            c->value = c->params.Addr + 0x1000;
            break;
        default:
            // Every byte tells where it came from: the chunk's address.
            c->payload = QByteArray(c->params.Len, char(c->params.Addr / 500));
        }
        c->result.store(UsbOk);
        return true;
    }
};

// One row describes a run of spoilt commands and what the retry logic should make of it. The table
// serves both the archive and the memory reads, so the two must share the same rules.
struct GlitchCase {
    const char* name;
    int result;   // what the spoilt commands end with (-1: they never end)
    int transfer; // what their failing transfer returned
    int failures; // how many in a row
    bool survives;
    ReadProblem problem; // when it does not
    int attempts;        // commands run for the failing one
};

// A command gets three attempts in all, so one or two failures in a row are survived and a third
// ends the read. The reported problem comes from the last attempt: -116 means no answer, while 8
// bytes that arrived but failed the check mean a bad answer. Transfer result -19 and a command
// that never ended both count as a lost instrument and are not repeated.
const GlitchCase glitchCases[] = {
    {"time-out once", UsbLinkError, -116, 1, true, ReadProblem::None, 2},
    {"refused twice", UsbRefused, 0, 2, true, ReadProblem::None, 3},
    {"short answer once", UsbLinkError, 200, 1, true, ReadProblem::None, 2},
    {"time-out three times", UsbLinkError, -116, 3, false, ReadProblem::NoAnswer, 3},
    {"refused three times", UsbRefused, 0, 3, false, ReadProblem::Refused, 3},
    {"garbled three times", UsbLinkError, 8, 3, false, ReadProblem::BadAnswer, 3},
    {"instrument gone", UsbLinkError, -19, 1, false, ReadProblem::Disconnected, 1},
    {"instrument not opened", -1, 0, 1, false, ReadProblem::Disconnected, 1},
};

} // namespace

TEST(ArchiveRetry, AGlitchIsSurvivedAPersistentFaultOrAnUnplugIsNot) {
    auto reference = std::make_unique<Archive>();
    Faulty clean;
    // The undisturbed read gives both the bytes and the number of calls that a survived glitch has
    // to match.
    ASSERT_TRUE(readArchive(*reference, std::ref(clean)));
    const int cleanCalls = clean.calls;

    // The third chunk of record 10: count, names, tail are calls 1..4; record r's chunks
    // follow at 5 + 6 r.
    const int at = 5 + 10 * 6 + 2;
    for (const GlitchCase& g : glitchCases) {
        SCOPED_TRACE(g.name);
        auto a = std::make_unique<Archive>();
        // The values fill from, failures, result and transfer in that order; records keeps its
        // default of 20.
        Faulty faulty{at, g.failures, g.result, g.transfer};
        ArchiveReadFailure failure;
        const bool ok = readArchive(*a, std::ref(faulty), {}, &failure);
        ASSERT_EQ(ok, g.survives);
        if (ok) {
            // Each failed attempt costs one extra call and nothing else is repeated. A clean read
            // of 20 records takes 4 + 20 * 6 - 1 = 123 calls, so "refused twice" ends at 125.
            EXPECT_EQ(faulty.calls, cleanCalls + g.attempts - 1);
            // Each byte depends on its chunk's address, so a retried chunk stored in the wrong
            // place or skipped would differ from the reference.
            EXPECT_EQ(std::memcmp(a->Records, reference->Records, 20 * sizeof(GaugeRecord)), 0);
            EXPECT_EQ(a->SeriesCount, reference->SeriesCount);
            continue;
        }
        // The failing chunk is call 67, so three attempts end at call 69 and a lost instrument
        // ends at 67.
        EXPECT_EQ(faulty.calls, at + g.attempts - 1); // nothing after the failing command
        EXPECT_EQ(failure.step, ArchiveStep::Records);
        // The record is counted from 0; the text shown to the user adds one.
        EXPECT_EQ(failure.record, 10);
        EXPECT_EQ(failure.records, 20);
        EXPECT_EQ(failure.code, CodeFlashRd);
        EXPECT_EQ(failure.problem, g.problem);
    }
}

TEST(ArchiveRetry, EveryStepIsTriedAgainAndNamedWhenItFails) {
    const struct {
        int call;
        ArchiveStep step;
        uint8_t code;
    } steps[] = {{1, ArchiveStep::Count, CodeRdCount},
                 {2, ArchiveStep::SoilNames, CodeSoilsRd},
                 {3, ArchiveStep::ObjectNames, CodeObjRd},
                 {4, ArchiveStep::Tail, CodeRdTail},
                 {5 + 6 * 3 + 5, ArchiveStep::Records, CodeRdNextRec}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.call);
        auto a = std::make_unique<Archive>();
        // Two refusals in a row still leave the third attempt, so the read goes through at every
        // step.
        Faulty once{s.call, 2, UsbRefused};
        EXPECT_TRUE(readArchive(*a, std::ref(once)));
        Faulty always{s.call, 3, UsbLinkError, -116};
        ArchiveReadFailure failure;
        EXPECT_FALSE(readArchive(*a, std::ref(always), {}, &failure));
        EXPECT_EQ(failure.step, s.step);
        EXPECT_EQ(failure.code, s.code);
        EXPECT_EQ(failure.problem, ReadProblem::NoAnswer);
    }
}

TEST(ArchiveRetry, TheFailureInPlainWordsInBothLanguages) {
    ArchiveReadFailure f;
    f.step = ArchiveStep::Records;
    f.record = 10;
    f.records = 20;
    f.code = CodeFlashRd;
    f.problem = ReadProblem::NoAnswer;
    f.result = UsbLinkError;
    f.transferResult = -116;
    // The texts follow the global LanguageFlag, which is saved here and put back at the end so
    // that the language does not leak into other tests.
    const int language = LanguageFlag;
    LanguageFlag = LangEnglish;
    const QString en = archiveReadFailureText(f);
    EXPECT_TRUE(en.contains("record 11 of 20")) << en.toStdString();
    EXPECT_TRUE(en.contains("did not answer")) << en.toStdString();
    EXPECT_TRUE(en.contains("Check the USB cable")) << en.toStdString();
    // The user's text must stay free of command names; those belong to the detail text checked
    // next.
    EXPECT_FALSE(en.contains("FlashRd")) << en.toStdString();
    EXPECT_TRUE(archiveReadFailureDetail(f).contains("FlashRd"));
    f.problem = ReadProblem::Disconnected;
    EXPECT_TRUE(archiveReadFailureText(f).contains("unplugged"));
    LanguageFlag = LangRussian;
    f.problem = ReadProblem::Refused;
    const QString ru = archiveReadFailureText(f);
    EXPECT_TRUE(ru.contains(QString::fromUtf8("записи 11 из 20"))) << ru.toStdString();
    EXPECT_TRUE(ru.contains(QString::fromUtf8("отказался"))) << ru.toStdString();
    f.step = ArchiveStep::SoilNames;
    EXPECT_TRUE(archiveReadFailureText(f).contains(QString::fromUtf8("названий грунтов")));
    LanguageFlag = language;
}

TEST(MemoryRetry, AGlitchedChunkIsReadAgainAPersistentOneEndsTheDump) {
    for (const GlitchCase& g : glitchCases) {
        SCOPED_TRACE(g.name);
        // A memory read has no commands before its chunks, so call 51 is chunk 51, the one that
        // begins at byte 50 * 508 = 25400.
        Faulty faulty{51, g.failures, g.result, g.transfer};
        QByteArray image;
        uint32_t failedAt = 0;
        ReadProblem problem = ReadProblem::None;
        const MemoryReadEnd end = readMemory(
            CodeEEPROMRd, EepromBytes, std::ref(faulty),
            [&](const uint8_t* bytes, int length, uint32_t address) {
                // The image's length is the address expected next, so a retried chunk that reached
                // the sink twice would be caught at once.
                EXPECT_EQ(address, uint32_t(image.size()));
                image.append(reinterpret_cast<const char*>(bytes), length);
                return true;
            },
            &failedAt, &problem);
        if (g.survives) {
            EXPECT_EQ(end, MemoryReadEnd::Complete);
            // The size is asserted first because the next check indexes into the image.
            ASSERT_EQ(image.size(), qsizetype(EepromBytes));
            // Chunk 51 is there, not a gap or a copy of its neighbour.
            EXPECT_EQ(uint8_t(image[50 * 508]), uint8_t((50 * 508 / 500) & 0xFF));
        } else {
            EXPECT_EQ(end, MemoryReadEnd::CommandFailed);
            EXPECT_EQ(image.size(), 50 * 508);
            EXPECT_EQ(failedAt, 50u * 508);
            EXPECT_EQ(problem, g.problem);
            EXPECT_EQ(faulty.calls, 51 + g.attempts - 1);
        }
    }
}
