#pragma once
// The two long reads from the instrument, shared by the main window and vrk12-tool: the
// archive, record by record along the instrument's chain of record addresses, and a whole
// memory (EEPROM or Flash) in fixed chunks. Who carries out a command is the caller's
// business (the window hands it to its USB worker and waits, the tool runs the handler
// itself); these loops only make the commands, order them and place what comes back.

#include "model/archive.h"
#include "usb/protocol.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

constexpr int RecordChunkBytes = 500; // 500, 500, 500, 500, 484
constexpr int MemoryChunkBytes = 508;
constexpr uint32_t EepromBytes = 0x10000;
constexpr uint32_t FlashBytes = 0x800000;

// The steps of an archive read, in order, for the caller's status texts.
enum class ArchiveStep { Count, SoilNames, ObjectNames, Tail, Records };

// A command of the long reads is tried this often before the read fails: a time-out, a
// refusal or a spoiled answer is most often a glitch on the cable that the next try does not
// meet. An instrument that has gone is not asked again.
constexpr int CommandAttempts = 3;

// What went wrong with a command, in the terms the user is told.
enum class ReadProblem {
    None,
    NoAnswer,     // nothing came back in time (or the request did not go out)
    BadAnswer,    // an answer came, but cut short or garbled
    Refused,      // the instrument refused the request
    Disconnected, // the instrument left the bus or could not be opened
};
ReadProblem readProblemOf(const UsbCommand& command);

// Runs `command`; when it fails for a reason worth another try, runs a fresh copy of it, up
// to CommandAttempts in all. `command` ends as the last copy run. A command counts as failed
// also when its payload is shorter than `payloadBytes`.
bool runRetrying(const RunCommand& run, std::shared_ptr<UsbCommand>& command, int payloadBytes = 0);

// Where and why an archive read failed.
struct ArchiveReadFailure {
    ArchiveStep step = ArchiveStep::Count;
    int record = 0;   // the record being read (from 0), at ArchiveStep::Records
    int records = 0;  // the records to be read
    uint8_t code = 0; // the command that failed
    ReadProblem problem = ReadProblem::None;
    int result = -1;        // its UsbResultValue (-1: it never ended)
    int transferResult = 0; // what its failing transfer returned
};

// The failure in plain words for a message box, in the current language: what was being
// read, what happened, what to do.
QString archiveReadFailureText(const ArchiveReadFailure& failure);
// The same failure in the link's own terms (command, result, transfer), for the history.
QString archiveReadFailureDetail(const ArchiveReadFailure& failure);

struct ArchiveReadHooks {
    // Called before each step; Count first, the others only when the count is not 0.
    std::function<void(ArchiveStep step, const Archive& a)> step;
    // Called with n = 4, 8, 12 ... records done.
    std::function<void(int done)> progress;
    // Called before each record is read, with its index (from 0).
    std::function<void(int record)> record;
};

// Reads the instrument's archive into `a`, which is emptied first: the record count, the two
// name tables, the tail address, then every record (five FlashRd chunks, then rdNextRec
// unless it was the last one), each complete record taken up by series forming. Each command
// is tried up to CommandAttempts times. True when all of it came (also for an empty
// archive). On false `a` holds whatever had arrived (callers that keep a project throw it
// away), and `failure`, when given, says where and why.
bool readArchive(Archive& a, const RunCommand& run, const ArchiveReadHooks& hooks = {},
                 ArchiveReadFailure* failure = nullptr);

// Reads records 0 .. records-1 into a.Records along the chain that starts at `address` (the
// tail): five FlashRd chunks per record, then rdNextRec unless it was the last one. Each
// complete record is taken up by series forming. progress(n) is called with n = 4, 8, 12 ...
// records done. Returns false at the first command that fails CommandAttempts times.
bool readArchiveRecords(Archive& a, int records, uint32_t address, const RunCommand& run,
                        const std::function<void(int done)>& progress = {},
                        ArchiveReadFailure* failure = nullptr,
                        const std::function<void(int record)>& recordStarted = {});

// How a memory read ended.
enum class MemoryReadEnd { Complete, CommandFailed, SinkFailed };

// Reads `size` bytes of a memory from address 0 with `code` (EEPROMRd or FlashRd) in chunks
// of MemoryChunkBytes (the last one what remains), each handed to sink(bytes, length,
// address); a sink that returns false ends the read. Each chunk is tried up to
// CommandAttempts times. `failedAt` and `problem`, when given, get the address of the chunk
// that failed and why.
MemoryReadEnd readMemory(uint8_t code, uint32_t size, const RunCommand& run,
                         const std::function<bool(const uint8_t*, int, uint32_t)>& sink,
                         uint32_t* failedAt = nullptr, ReadProblem* problem = nullptr);
