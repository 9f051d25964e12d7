#pragma once
// The instrument's command protocol: one 8-byte request (plus a payload for the write
// commands) starting 0xAA, one answer starting 0xAA with the echoed code and a 16-bit word
// count, or a 3-byte refusal. All fields little-endian. No checksum, no retry: a failed
// exchange ends the command.
//
// The encoding and the checks are plain functions over bytes (tested without a device); the
// command handlers run them against LibUSB on the USB worker thread and report through a
// UsbUi. The shared buffers below are how the user-interface thread hands parameters to the
// worker and gets results back: the user-interface thread writes UsbParams only between
// TrySetBusy and setting a command event, the worker writes everything else, and the
// results are complete before the worker signals that it is ready.

#include "usbui.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>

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

// ---- Shared buffers ------------------------------------------------------------------------

struct TUsbParams {
    uint32_t Addr = 0;         // byte address (EEPROMRd, FlashRd)
    uint16_t Len = 0;          // byte count (EEPROMRd, FlashRd), at most MaxMemoryBlock
    void* Dst = nullptr;       // destination (EEPROMRd, FlashRd, CoefKuRd)
    uint16_t Index = 0;        // entry 0..9 (SoilsWr, ObjWr, CoefKuWr)
    uint16_t SrcLen = 0;       // entry length (SoilsWr, ObjWr), 21
    const void* Src = nullptr; // entry source (SoilsWr, ObjWr, CoefKuWr)
};

extern TUsbParams UsbParams;
// Every answer lands here first.
extern uint8_t ReceiveBuffer[ReceiveBufferSize];
// The archive record to read next (RdTail starts it, rdNextRec advances it).
extern std::atomic<uint32_t> RecordAddress;
// The screen window's image, ScreenBufferBytes long; null while there is none.
extern uint8_t* ScreenBuffer;
// The result of the last command (UsbResultValue).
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

// The request a command sends, from the parameters it reads (line: screen line number).
QByteArray requestFor(uint8_t code, const TUsbParams& params, uint32_t recordAddress, int line);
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
// Name of command `code` for the error texts (catalogue entry 180 + code - 1); empty
// outside 1..14.
QString commandName(int code, int language);
// The handler's own name ("RdCount", "rdNextRec", ...); empty for codes never sent.
QString handlerName(uint8_t code);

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

// Each runs one command on the worker thread, reading UsbParams. 0: nothing more to report
// (success, refusal already reported, instrument absent or not opened); otherwise the
// UsbResult 2..6 of a link error, and the caller must call Error with the handler's name.
int ScreenshotRd(UsbUi& ui);
int EEPROMRd(UsbUi& ui);
int FlashRd(UsbUi& ui);
int RdTail(UsbUi& ui);
int rdNextRec(UsbUi& ui);
int RdCount(UsbUi& ui);
int SoilsRd(UsbUi& ui);
int SoilsWr(UsbUi& ui);
int ObjRd(UsbUi& ui);
int ObjWr(UsbUi& ui);
int CoefKuRd(UsbUi& ui);
int CoefKuWr(UsbUi& ui);

// The link error: status text, red lamp, device closed, 100 ms, grey lamp, UsbResult 9,
// ready signalled.
void Error(UsbUi& ui, const QString& handlerName);
// The instrument refused (the 3-byte answer in ReceiveBuffer): status text, UsbResult 10,
// device closed, ready signalled, grey lamp.
void CmdError(UsbUi& ui);

// The worker's step for one command event: the handler of `code`, then Error with its name
// when it returned non-zero. Unknown codes do nothing.
void runCommand(uint8_t code, UsbUi& ui);
