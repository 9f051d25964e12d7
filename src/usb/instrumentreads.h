#pragma once
// The two long reads from the instrument, shared by the main window and vrk12-tool: the
// archive, record by record along the instrument's chain of record addresses, and a whole
// memory (EEPROM or Flash) in fixed chunks. Who carries out a command is the caller's
// business (the window hands it to its USB worker and waits, the tool runs the handler
// itself); these loops only make the commands, order them and place what comes back.

#include "archive.h"
#include "protocol.h"

#include <cstdint>
#include <functional>
#include <memory>

constexpr int RecordChunkBytes = 500; // 500, 500, 500, 500, 484
constexpr int MemoryChunkBytes = 508;
constexpr uint32_t EepromBytes = 0x10000;
constexpr uint32_t FlashBytes = 0x800000;

// The steps of an archive read, in order, for the caller's status texts.
enum class ArchiveStep { Count, SoilNames, ObjectNames, Tail, Records };

struct ArchiveReadHooks {
    // Called before each step; Count first, the others only when the count is not 0.
    std::function<void(ArchiveStep step, const Archive& a)> step;
    // Called with n = 4, 8, 12 ... records done.
    std::function<void(int done)> progress;
};

// Reads the instrument's archive into `a`, which is emptied first: the record count, the two
// name tables, the tail address, then every record (five FlashRd chunks, then rdNextRec
// unless it was the last one), each complete record taken up by series forming. True when all
// of it came (also for an empty archive). On false `a` holds whatever had arrived; callers
// that keep a project throw it away.
bool readArchive(Archive& a, const RunCommand& run, const ArchiveReadHooks& hooks = {});

// Reads records 0 .. records-1 into a.Records along the chain that starts at `address` (the
// tail): five FlashRd chunks per record, then rdNextRec unless it was the last one. Each
// complete record is taken up by series forming. progress(n) is called with n = 4, 8, 12 ...
// records done. Returns false at the first failing command.
bool readArchiveRecords(Archive& a, int records, uint32_t address, const RunCommand& run,
                        const std::function<void(int done)>& progress = {});

// How a memory read ended.
enum class MemoryReadEnd { Complete, CommandFailed, SinkFailed };

// Reads `size` bytes of a memory from address 0 with `code` (EEPROMRd or FlashRd) in chunks
// of MemoryChunkBytes (the last one what remains), each handed to sink(bytes, length,
// address); a sink that returns false ends the read. `failedAt`, when given, gets the address
// of the chunk that failed.
MemoryReadEnd readMemory(uint8_t code, uint32_t size, const RunCommand& run,
                         const std::function<bool(const uint8_t*, int, uint32_t)>& sink,
                         uint32_t* failedAt = nullptr);
