#pragma once
// The instrument's command protocol: one 8-byte request (plus a payload for the write
// commands) starting 0xAA, one answer starting 0xAA with the echoed code and a 16-bit word
// count, or a 3-byte refusal. All fields little-endian. No checksum, and no retry at this
// level: a failed exchange ends the command (the long reads try a failed command again).
//
// The encoding and the checks are plain functions over bytes (tested without a device); the
// command handlers run them against LibUSB on the USB worker thread and report through a
// UsbUi. An action hands each command over as a UsbCommand that holds its parameters and
// owns the storage for its results; the results are complete before the worker signals
// that it is ready.

#include "usb/usbui.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

// ---- Layout --------------------------------------------------------------------------------

constexpr uint8_t FrameStart = 0xAA;
constexpr int RequestHeaderSize = 8;
constexpr int AnswerHeaderSize = 4;
constexpr int RefusalSize = 3;
constexpr int ReceiveBufferSize = 4096;
constexpr int MaxMemoryBlock = ReceiveBufferSize - AnswerHeaderSize; // largest Len of 2 and 3
constexpr int UsbTimeoutMs = 3000;

constexpr int ScreenWidth = 240;
constexpr int ScreenHeight = 320;
constexpr int ScreenLineBytes = ScreenWidth * 2;                  // RGB 5-6-5, little-endian
constexpr int ScreenBufferBytes = ScreenLineBytes * ScreenHeight; // 153,600

constexpr int NameAnswerPayload = 210;
constexpr int NameWriteRequestSize = 30;
constexpr int KuTableBytes = 120;
constexpr int KuEntryBytes = 12;
constexpr int KuWriteRequestSize = 20;

// Addresses of the Flash archive and the largest record count the instrument can hold.
constexpr uint32_t FlashAddressLimit = 0x800000;
constexpr uint32_t RecordCountLimit = 2048;

enum UsbCommandCode : uint8_t {
    CodeScreenshotRd = 1,
    CodeEEPROMRd = 2,
    CodeFlashRd = 3,
    CodeRdTail = 4,
    CodeRdNextRec = 5,
    CodeRdCount = 6,
    CodeSoilsRd = 7,
    CodeSoilsWr = 8,
    CodeObjRd = 9,
    CodeObjWr = 10,
    CodeReboot = 11, // in the instrument's set and its error texts; never sent
    CodeCoefKuRd = 12,
    CodeCoefKuWr = 13,
};

// Values of UsbResult.
enum UsbResultValue : int {
    UsbOk = 0,
    UsbOpenFailed = 1,
    UsbWriteFailed = 2,
    UsbAnswerShort = 3,
    UsbBadStart = 4,
    UsbBadCode = 5,
    UsbBadValue = 6, // word count or returned value out of range
    UsbLinkError = 9,
    UsbRefused = 10,
};

// ---- Commands and their buffers -------------------------------------------------------------

// What a command is asked to do.
struct TUsbParams {
    uint32_t Addr = 0;  // byte address (EEPROMRd, FlashRd); the current record (rdNextRec)
    uint16_t Len = 0;   // byte count (EEPROMRd, FlashRd), at most MaxMemoryBlock
    uint16_t Index = 0; // entry 0..9 (SoilsWr, ObjWr, CoefKuWr)
    QByteArray Entry;   // the entry to write (SoilsWr, ObjWr: up to 21 bytes; CoefKuWr: 12)
};

// One command as an instrument action hands it to whoever carries it out (the worker thread
// or, in vrk12-tool, the calling thread): its parameters and the storage for what comes
// back. The command owns that storage and is shared with the worker for as long as the worker
// needs it, so an action that gives up waiting never leaves the worker writing into memory
// that has gone; what the worker finishes late lands here and is never seen by anyone.
struct UsbCommand {
    explicit UsbCommand(uint8_t commandCode, TUsbParams commandParams = {})
        : code(commandCode), params(std::move(commandParams)) {}
    UsbCommand(const UsbCommand&) = delete;
    UsbCommand& operator=(const UsbCommand&) = delete;

    const uint8_t code;
    const TUsbParams params;

    // Results, written by the one thread that runs the command and complete before `result`
    // is stored.
    // EEPROMRd/FlashRd: Len bytes; SoilsRd/ObjRd: the 210-byte table; CoefKuRd: the 120-byte
    // table; ScreenshotRd: the picture, ScreenBufferBytes (lines not read keep what the caller
    // put here).
    QByteArray payload;
    uint32_t value = 0; // RdTail, rdNextRec: a record address; RdCount: the record count
    // Why a link error happened, for whoever explains it to the user: what the failing
    // transfer returned (a negative libusb code, or the bytes of an answer that failed its
    // checks). Written before `result`.
    int transferResult = 0;
    // Set by the action that stopped waiting for this command: a command of many steps (the
    // screen read) ends at its next step instead of reading on for nobody.
    std::atomic<bool> abandoned{false};
    // UsbResultValue once the command has ended; -1 before, and when the instrument was not
    // there or did not open (the caller then runs into its time-out).
    std::atomic<int> result{-1};

    bool finished() const { return result.load() >= 0; }
    bool succeeded() const { return result.load() == UsbOk; }
};

// Runs one command; true when it succeeded (its results are then in the command).
using RunCommand = std::function<bool(const std::shared_ptr<UsbCommand>& command)>;

// A run of commands the worker carries out in one go (a whole archive or memory read). The
// worker calls `body` on its own thread with a RunCommand that runs each command there at
// once, so the action that started it waits once for the whole run instead of handing every
// command over between two threads. Whatever the body fills belongs to the operation (it
// holds it through what it captures), so an action that gives up never leaves the worker
// writing into memory that has gone. The window reads the atomics below while it waits.
struct UsbOperation {
    using Body = std::function<int(const RunCommand& run, UsbOperation& self)>;
    explicit UsbOperation(Body operationBody) : body(std::move(operationBody)) {}
    UsbOperation(const UsbOperation&) = delete;
    UsbOperation& operator=(const UsbOperation&) = delete;

    const Body body;
    // Set by the action that gave up (or by a close): no further command is started.
    std::atomic<bool> cancelled{false};
    // Commands ended so far (whatever their result): the action's stall watch counts on it.
    std::atomic<int> commandsDone{0};
    // What the window shows of the run: a step number, a position and its maximum, set by the
    // body as it goes.
    std::atomic<int> step{0};
    std::atomic<int> position{0};
    std::atomic<int> maximum{0};
    // The body's return value (>= 0) once the run has ended; -1 before.
    std::atomic<int> result{-1};

    bool finished() const { return result.load() >= 0; }
};

// Every answer lands here first; only the thread that runs commands touches it.
extern uint8_t ReceiveBuffer[ReceiveBufferSize];
// The result of the last command (UsbResultValue), as the log and the tool report it.
extern std::atomic<int> UsbResult;

// The Ku coefficient table: entry n for soil number n, exactly the CoefKuRd payload.
#pragma pack(push, 1)
struct KuEntry {
    float A0;
    float A1;
    float A2;
};
#pragma pack(pop)
static_assert(sizeof(KuEntry) == KuEntryBytes);
extern KuEntry CoefKu[10];
static_assert(sizeof(CoefKu) == KuTableBytes);

// ---- Pure encoding and checks --------------------------------------------------------------

// The 8-byte header: AA, code, u32 field (address, line or entry index), u16 length value.
QByteArray encodeRequest(uint8_t code, uint32_t field, uint16_t length);
// SoilsWr/ObjWr: header (index, 21), the 21-byte entry (zero-filled, then at most 21 bytes of
// src), one zero byte: always NameWriteRequestSize bytes.
QByteArray encodeNameWrite(uint8_t code, uint16_t index, const uint8_t* src, int srcLen);
// CoefKuWr: header (index, 6) and the 12 bytes of src: always KuWriteRequestSize bytes.
QByteArray encodeKuWrite(uint16_t index, const uint8_t* src);

// The request a command sends, from its parameters (line: screen line number).
QByteArray requestFor(uint8_t code, const TUsbParams& params, int line);
// Whether WriteData's result counts as the request sent: never when negative; for SoilsWr,
// ObjWr, CoefKuRd and CoefKuWr only when all `size` bytes went.
bool requestWritten(uint8_t code, int written, int size);
// How many bytes a command asks to read; never more than the receive buffer.
int answerReadSize(uint8_t code, const TUsbParams& params);

// Judges an answer of `received` bytes (a negative count is a failed read) in the fixed
// order: length (3), start byte (4), echoed code (5), word count or value (6); 0 accepted.
// len: UsbParams.Len for EEPROMRd and FlashRd. Refusals (exactly 3 bytes) are the caller's
// business before this. Never reads past `received` bytes.
int checkAnswer(uint8_t code, const uint8_t* data, int received, uint16_t len = 0);

// The u32 at offset 4 of an 8-byte answer (RdTail, rdNextRec, RdCount).
uint32_t answerValue(const uint8_t* data);

// The status text of a 3-byte refusal, in the given language.
QString refusalText(uint8_t start, uint8_t code, uint8_t flags, int language);
// "Link Error (RdCount)": the status text of Error.
QString linkErrorText(const QString& handlerName, int language);
// Name of command `code` for the error texts (MsgId::CommandNameFirst + code - 1); empty
// outside 1..14.
QString commandName(int code, int language);
// The handler's own name ("RdCount", "rdNextRec", ...); empty for codes never sent.
QString handlerName(uint8_t code);
// The same as plain text ("" for codes never sent).
const char* handlerNameLatin1(uint8_t code);

// ---- Handlers ------------------------------------------------------------------------------

// What the handlers need of the worker layer (events, connection state, screen window). The
// worker sets these once before it starts; unset ones mean "connected" and "nothing to do".
struct UsbCommandHooks {
    std::function<bool()> deviceConnected;        // DeviceConnected
    std::function<void()> resetEvents;            // ResetEvents (the instrument did not open)
    std::function<void()> signalReady;            // set UsbReadyEvent
    std::function<void()> screenReadStarted;      // progress 0 and shown, file label emptied
    std::function<void(int line)> screenProgress; // after every sixteenth screen line
    std::function<void()> screenReadFinished;     // progress bar hidden
};
extern UsbCommandHooks CommandHooks;

// Each runs one command on the worker thread with the parameters of `command`, and puts what
// came back into it. 0: nothing more to report (success, refusal already reported, instrument
// absent or not opened); otherwise the UsbResult 2..6 of a link error, and the caller must
// call Error with the handler's name.
int ScreenshotRd(UsbUi& ui, UsbCommand& command);
int EEPROMRd(UsbUi& ui, UsbCommand& command);
int FlashRd(UsbUi& ui, UsbCommand& command);
int RdTail(UsbUi& ui, UsbCommand& command);
int rdNextRec(UsbUi& ui, UsbCommand& command);
int RdCount(UsbUi& ui, UsbCommand& command);
int SoilsRd(UsbUi& ui, UsbCommand& command);
int SoilsWr(UsbUi& ui, UsbCommand& command);
int ObjRd(UsbUi& ui, UsbCommand& command);
int ObjWr(UsbUi& ui, UsbCommand& command);
int CoefKuRd(UsbUi& ui, UsbCommand& command);
int CoefKuWr(UsbUi& ui, UsbCommand& command);

// The link error: status text, red lamp, device closed, 100 ms, grey lamp, UsbResult 9,
// ready signalled.
void Error(UsbUi& ui, UsbCommand& command, const QString& handlerName);
// The instrument refused (the 3-byte answer in ReceiveBuffer): status text, UsbResult 10,
// device closed, ready signalled, grey lamp.
void CmdError(UsbUi& ui, UsbCommand& command);

using CommandHandler = int (*)(UsbUi&, UsbCommand&);

// Every command the program sends, in the worker's order of precedence: its code, the name its
// handler reports a link error under, the name of its event and its handler. The worker's
// order, its events and the handler lookups all come from here.
struct UsbCommandEntry {
    uint8_t code;
    const char* handlerName;
    const char* eventName;
    CommandHandler handler;
};
inline constexpr std::array<UsbCommandEntry, 12> UsbCommandTable = {{
    {CodeScreenshotRd, "ScreenshotRd", "ScreenRdEvent", ScreenshotRd},
    {CodeEEPROMRd, "EEPROMRd", "RdEEPROMEvent", EEPROMRd},
    {CodeFlashRd, "FlashRd", "RdFlashEvent", FlashRd},
    {CodeRdTail, "RdTail", "RdTailEvent", RdTail},
    {CodeRdNextRec, "rdNextRec", "rdNextRecEvent", rdNextRec},
    {CodeRdCount, "RdCount", "rdCountEvent", RdCount},
    {CodeSoilsRd, "SoilsRd", "SoilsRdEvent", SoilsRd},
    {CodeSoilsWr, "SoilsWr", "SoilsWrEvent", SoilsWr},
    {CodeObjRd, "ObjRd", "ObjRdEvent", ObjRd},
    {CodeObjWr, "ObjWr", "ObjWrEvent", ObjWr},
    {CodeCoefKuRd, "CoefKuRd", "CoefKuRdEvent", CoefKuRd},
    {CodeCoefKuWr, "CoefKuWr", "CoefKuWrEvent", CoefKuWr},
}};

// The command codes in the worker's order of precedence; its command events follow it.
inline constexpr std::array<uint8_t, UsbCommandTable.size()> WorkerCommandOrder = [] {
    std::array<uint8_t, UsbCommandTable.size()> order{};
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = UsbCommandTable[i].code;
    return order;
}();

// The handler of each command code; null for codes the program never sends.
CommandHandler commandHandler(uint8_t code);

// The worker's step for one command event: the handler of `code`, then Error with its name
// when it returned non-zero. Unknown codes do nothing.
void runCommand(UsbCommand& command, UsbUi& ui);
