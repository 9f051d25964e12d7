#pragma once
// The two long reads from the instrument, shared by the main window and vrk12-tool: the
// archive, record by record along the instrument's chain of record addresses, and a whole
// memory (EEPROM or Flash) in fixed chunks. Who carries out a command is the caller's
// business (the window asks its USB worker and waits, the tool runs the handler itself);
// these loops only fill UsbParams, order the commands and place what comes back.

#include "archive.h"

#include <cstdint>
#include <functional>

// Runs one command with the parameters already in UsbParams; true when it succeeded.
using RunCommand = std::function<bool(uint8_t code)>;

constexpr int RecordChunkBytes = 500; // 500, 500, 500, 500, 484
constexpr int MemoryChunkBytes = 508;
constexpr uint32_t EepromBytes = 0x10000;
constexpr uint32_t FlashBytes = 0x800000;

// Reads records 0 .. records-1 into a.Records, starting at RecordAddress (RdTail must have
// run): five FlashRd chunks per record, then rdNextRec unless it was the last one. Each
// complete record is taken up by series forming. progress(n) is called with n = 4, 8, 12 ...
// records done. Returns false at the first failing command: the records before it are
// complete and formed, the one being read keeps the chunks that arrived.
bool readArchiveRecords(Archive& a, int records, const RunCommand& run,
                        const std::function<void(int done)>& progress = {});

// How a memory read ended.
enum class MemoryReadEnd { Complete, CommandFailed, SinkFailed };

// Reads `size` bytes of a memory from address 0 with `code` (EEPROMRd or FlashRd) in chunks
// of MemoryChunkBytes (the last one what remains), each into a 512-byte buffer and then
// handed to sink(bytes, length, address); a sink that returns false ends the read.
MemoryReadEnd readMemory(uint8_t code, uint32_t size, const RunCommand& run,
                         const std::function<bool(const uint8_t*, int, uint32_t)>& sink);
