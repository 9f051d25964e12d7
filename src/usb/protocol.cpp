/*
 * Turns command codes and parameters into request bytes, exchanges them with the instrument
 * through LibUSB and judges the answers. runCommand looks up the handler; runFrame opens the
 * device, lets exchange write, read and check, copies the answer into the command, closes the
 * device and finishes, while the screen read repeats the exchange for its lines under one open.
 * Answers pass through the shared ReceiveBuffer, so each has to be copied out before the next read
 * overwrites it. A handler that returns non-zero has not finished its command: runCommand must
 * then call Error, which closes the device and stores the final result.
 */
#include "usb/protocol.h"

#include "i18n/messages.h"
#include "model/archive.h"
#include "usb/libusb.h"

#include <QThread>

#include <algorithm>
#include <cstring>

uint8_t ReceiveBuffer[ReceiveBufferSize];
std::atomic<int> UsbResult{0};
KuEntry CoefKu[10];
UsbCommandHooks CommandHooks;

namespace {

// Command codes 1..14 have names in the catalogue, from MsgId::CommandNameFirst on.
constexpr int CommandNameCount = 14;

// The read sizes are header plus payload: 4 + 210 = 214 bytes for names, 4 + 480 = 484 for a
// screen line, 4 + 120 = 124 for the Ku table. A value answer is the header and a u32; a write is
// answered by the header alone.
constexpr int NameAnswerSize = AnswerHeaderSize + NameAnswerPayload;
constexpr int ValueAnswerSize = 8;
constexpr int WriteAnswerSize = 4;
constexpr int ScreenAnswerSize = AnswerHeaderSize + ScreenLineBytes;
constexpr int KuAnswerSize = AnswerHeaderSize + KuTableBytes;

// Low byte first, so 0x1234 goes out as 34 12. The array must already be long enough, since
// nothing here grows it.
void putU16(QByteArray& out, int offset, uint16_t value) {
    out[offset] = char(value & 0xFF);
    out[offset + 1] = char(value >> 8);
}

void putU32(QByteArray& out, int offset, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[offset + i] = char((value >> (8 * i)) & 0xFF);
}

uint16_t getU16(const uint8_t* data) {
    return uint16_t(data[0] | (data[1] << 8));
}

bool isWriteCommand(uint8_t code) {
    return code == CodeSoilsWr || code == CodeObjWr || code == CodeCoefKuWr;
}

bool connected() {
    return !CommandHooks.deviceConnected || CommandHooks.deviceConnected();
}

void call(const std::function<void()>& hook) {
    if (hook)
        hook();
}

// The command has ended: its result first, then the ready signal, so a waiting side that
// sees the signal also sees the result.
void finish(UsbCommand& command, int result) {
    UsbResult = result;
    command.result.store(result);
    call(CommandHooks.signalReady);
}

// The not-opened branch shared by every handler: the waiting side runs into its time-out.
void openFailed(UsbUi& ui) {
    // Only UsbResult changes here. The command is not at hand, so its own result stays at -1 and
    // finished() remains false.
    call(CommandHooks.resetEvents);
    ui.panel1Text(Msg(MsgId::CheckConnection));
    ui.lamp(LampColour::OpenFailed);
    UsbResult = UsbOpenFailed;
}

// Decides what the handler returns: Refused becomes 0 because CmdError has already finished the
// command, Failed becomes the UsbResult code so that runCommand goes on to Error.
enum class Exchange { Accepted, Refused, Failed };

// Steps 4 to 7 of a command with the device open: write, read, refusal, checks. On Failed,
// UsbResult holds the reason; on Refused, CmdError has reported it.
Exchange exchange(UsbUi& ui, UsbCommand& command, const QByteArray& request, int readSize) {
    const uint8_t code = command.code;
    const int written = LibUSB.WriteData(reinterpret_cast<const uint8_t*>(request.constData()),
                                         int(request.size()), UsbTimeoutMs);
    // A failed write ends the exchange before any read. The device is closed here, while a failed
    // answer check further down leaves the closing to Error.
    if (!requestWritten(code, written, int(request.size()))) {
        LibUSB.CloseDevice();
        command.transferResult = written;
        UsbResult = UsbWriteFailed;
        return Exchange::Failed;
    }
    const int received = LibUSB.ReadData(ReceiveBuffer, readSize, UsbTimeoutMs);
    // This test has to come before checkAnswer: the shortest length that accepts is 4 bytes, so a
    // 3-byte refusal would otherwise be reported as a short answer.
    if (received == RefusalSize) {
        CmdError(ui, command);
        return Exchange::Refused;
    }
    // The count is capped at what was asked for; a negative read result passes through min
    // unchanged and fails the length check.
    const int verdict =
        checkAnswer(code, ReceiveBuffer, std::min(received, readSize), command.params.Len);
    if (verdict != UsbOk) {
        command.transferResult = received;
        UsbResult = verdict;
        return Exchange::Failed;
    }
    return Exchange::Accepted;
}

// The common frame of codes 2..13; `store` takes the accepted answer from ReceiveBuffer into
// the command.
template <typename Store> int runFrame(UsbUi& ui, UsbCommand& command, Store store) {
    // With no instrument connected the command ends silently: lamp and UsbResult are untouched and
    // the command's result stays at -1.
    if (!connected())
        return 0;
    ui.lamp(LampColour::Busy);
    if (LibUSB.OpenDevice(ui) != 0) {
        openFailed(ui);
        return 0;
    }
    // The line number matters only to the screen read, so 0 is passed for these commands.
    const QByteArray request = requestFor(command.code, command.params, 0);
    switch (exchange(ui, command, request, answerReadSize(command.code, command.params))) {
    case Exchange::Refused:
        return 0;
    case Exchange::Failed:
        return UsbResult.load();
    case Exchange::Accepted:
        break;
    }
    // The answer is copied and the device closed before finish, because the waiting side may go on
    // as soon as the ready signal comes.
    store(command);
    LibUSB.CloseDevice();
    finish(command, UsbOk);
    ui.lamp(LampColour::Idle);
    return 0;
}

// Copies the bytes, so the command keeps them when the next answer overwrites ReceiveBuffer. The
// size must have passed checkAnswer first; a Len above MaxMemoryBlock cannot get here, as it needs
// more bytes than the capped read delivers.
void takePayload(UsbCommand& command, int size) {
    command.payload =
        QByteArray(reinterpret_cast<const char*>(ReceiveBuffer + AnswerHeaderSize), size);
}

int readMemory(UsbUi& ui, UsbCommand& command) {
    return runFrame(ui, command, [](UsbCommand& c) { takePayload(c, c.params.Len); });
}

int readNames(UsbUi& ui, UsbCommand& command) {
    return runFrame(ui, command, [](UsbCommand& c) { takePayload(c, NameAnswerPayload); });
}

int readValue(UsbUi& ui, UsbCommand& command) {
    return runFrame(ui, command, [](UsbCommand& c) { c.value = answerValue(ReceiveBuffer); });
}

// The instrument's answer to a write is still checked for start byte and echoed code, but it
// carries nothing to store.
int writeEntry(UsbUi& ui, UsbCommand& command) {
    return runFrame(ui, command, [](UsbCommand&) {});
}

// Keeps an exception in the reporting code from leaving the handler. The inner try is needed
// because showing the message may itself throw.
template <typename F> void guardedReport(UsbUi& ui, const char* where, F body) {
    try {
        body();
    } catch (...) {
        try {
            ui.errorText(QStringLiteral("exception in USBThread::%1()").arg(QLatin1String(where)));
        } catch (...) {
            // Nothing more can be told.
        }
    }
}

} // namespace

// ---- Pure encoding and checks --------------------------------------------------------------

QByteArray encodeRequest(uint8_t code, uint32_t field, uint16_t length) {
    // Example: FlashRd at address 0x012345 with Len 256 has length value 128 and becomes AA 03 45
    // 23 01 00 80 00.
    QByteArray out(RequestHeaderSize, '\0');
    out[0] = char(FrameStart);
    out[1] = char(code);
    putU32(out, 2, field);
    putU16(out, 6, length);
    return out;
}

QByteArray encodeNameWrite(uint8_t code, uint16_t index, const uint8_t* src, int srcLen) {
    QByteArray out = encodeRequest(code, index, NameEntrySize);
    out.resize(NameWriteRequestSize, '\0');
    // The clamp keeps the copy inside the entry: a longer source is cut at NameEntrySize, and a
    // null source or negative length copies nothing. Bytes not covered keep the zeros from resize.
    const int n = src ? std::clamp(srcLen, 0, NameEntrySize) : 0;
    if (n > 0)
        std::memcpy(out.data() + RequestHeaderSize, src, size_t(n));
    return out;
}

// No length is passed, so a non-null src must hold KuEntryBytes readable bytes. requestFor checks
// the entry's size for that reason and passes null when it is too short, which leaves the
// coefficients zero.
QByteArray encodeKuWrite(uint16_t index, const uint8_t* src) {
    QByteArray out = encodeRequest(CodeCoefKuWr, index, KuEntryBytes / 2);
    out.resize(KuWriteRequestSize, '\0');
    if (src)
        std::memcpy(out.data() + RequestHeaderSize, src, KuEntryBytes);
    return out;
}

QByteArray requestFor(uint8_t code, const TUsbParams& params, int line) {
    switch (code) {
    case CodeScreenshotRd:
        return encodeRequest(code, uint32_t(line), ScreenWidth);
    case CodeEEPROMRd:
    case CodeFlashRd:
        // Len counts bytes but the wire counts 16-bit words, hence the halving; checkAnswer
        // compares the echoed count with the same len / 2.
        return encodeRequest(code, params.Addr, uint16_t(params.Len / 2));
    case CodeRdTail:
    case CodeRdCount:
        // Two words are the 4 bytes of the u32 that answerValue later takes from the answer.
        return encodeRequest(code, 0, 2);
    case CodeRdNextRec:
        return encodeRequest(code, params.Addr, 2);
    case CodeSoilsRd:
    case CodeObjRd:
        return encodeRequest(code, 0, NameAnswerPayload / 2);
    case CodeSoilsWr:
    case CodeObjWr:
        return encodeNameWrite(code, params.Index,
                               reinterpret_cast<const uint8_t*>(params.Entry.constData()),
                               int(params.Entry.size()));
    case CodeCoefKuRd:
        return encodeRequest(code, 0, 6);
    case CodeCoefKuWr:
        return encodeKuWrite(params.Index,
                             params.Entry.size() >= KuEntryBytes
                                 ? reinterpret_cast<const uint8_t*>(params.Entry.constData())
                                 : nullptr);
    default:
        return encodeRequest(code, 0, 0);
    }
}

// Example: 5 of 8 bytes written still counts as sent for FlashRd, but 19 of 20 fails CoefKuWr.
bool requestWritten(uint8_t code, int written, int size) {
    if (written < 0)
        return false;
    // Half a table entry written would leave the instrument's table damaged; the reads only
    // need the request to have gone out.
    if (isWriteCommand(code) || code == CodeCoefKuRd)
        return written == size;
    return true;
}

int answerReadSize(uint8_t code, const TUsbParams& params) {
    switch (code) {
    case CodeScreenshotRd:
        return ScreenAnswerSize;
    case CodeEEPROMRd:
    case CodeFlashRd:
        // A Len beyond the buffer cannot be read whole; the length check then fails it.
        return std::min(int(params.Len) + AnswerHeaderSize, ReceiveBufferSize);
    case CodeRdTail:
    case CodeRdNextRec:
    case CodeRdCount:
        return ValueAnswerSize;
    case CodeSoilsRd:
    case CodeObjRd:
        return NameAnswerSize;
    case CodeCoefKuRd:
        return KuAnswerSize;
    default:
        return WriteAnswerSize;
    }
}

// The caller must make sure that 8 bytes are there; checkAnswer does so before using it. The casts
// come before the shifts so that a high byte of 0x80 or more does not overflow a signed int. Bytes
// 00 00 12 00 give 0x00120000.
uint32_t answerValue(const uint8_t* data) {
    return uint32_t(data[4]) | (uint32_t(data[5]) << 8) | (uint32_t(data[6]) << 16) |
           (uint32_t(data[7]) << 24);
}

// The needed length is settled first, so that the later reads of offsets 0 to 7 stay within the
// received bytes. FlashRd with Len 256 needs 260 bytes and a word count of 128.
int checkAnswer(uint8_t code, const uint8_t* data, int received, uint16_t len) {
    int needed = WriteAnswerSize;
    switch (code) {
    case CodeScreenshotRd:
        // Any answer with a header passes; the line is taken from the buffer all the same.
        needed = AnswerHeaderSize;
        break;
    case CodeEEPROMRd:
    case CodeFlashRd:
        needed = int(len) + AnswerHeaderSize;
        break;
    case CodeRdTail:
    case CodeRdNextRec:
    case CodeRdCount:
        needed = ValueAnswerSize;
        break;
    case CodeSoilsRd:
    case CodeObjRd:
        needed = NameAnswerSize;
        break;
    case CodeCoefKuRd:
        needed = KuAnswerSize;
        break;
    default:
        break;
    }
    if (!data || received < needed)
        return UsbAnswerShort;
    if (data[0] != FrameStart)
        return UsbBadStart;
    if (data[1] != code)
        return UsbBadCode;
    switch (code) {
    case CodeScreenshotRd:
        // The header must announce a full line of 240 words, even when fewer bytes than that
        // arrived.
        return getU16(data + 2) == ScreenWidth ? UsbOk : UsbBadValue;
    case CodeEEPROMRd:
    case CodeFlashRd:
        return getU16(data + 2) == len / 2 ? UsbOk : UsbBadValue;
    case CodeRdTail:
    case CodeRdNextRec:
        // The limit is exclusive: 0x7FFFFF passes, 0x800000 does not.
        return answerValue(data) < FlashAddressLimit ? UsbOk : UsbBadValue;
    case CodeRdCount:
        return answerValue(data) < RecordCountLimit ? UsbOk : UsbBadValue;
    // Name tables, the Ku table and write answers are accepted on length, start byte and code;
    // their word count is not compared.
    default:
        return UsbOk;
    }
}

QString commandName(int code, int language) {
    if (code < 1 || code > CommandNameCount)
        return {};
    return Msg(int(MsgId::CommandNameFirst) + code - 1, language);
}

QString refusalText(uint8_t start, uint8_t code, uint8_t flags, int language) {
    // Only the three low bits of flags have a meaning here, so 8 or more is treated like a wrong
    // start byte: an unknown link error.
    if (start != FrameStart || flags >= 8)
        return Msg(MsgId::UnknownLinkError, language);
    // Entry c of the names; the instrument's code 0 wraps round to 255.
    const uint8_t c = uint8_t((code & 0x7F) - 1);
    // Bit 0 wins over the other flags, as does a code without a name. Code 0x86 loses its top bit,
    // gives c = 5 and so the name of command 6; code 20 has no name and is shown as the number 20.
    if (c >= CommandNameCount || (flags & 1)) {
        const QString what =
            c < CommandNameCount ? commandName(c + 1, language) : QString::number(int(c) + 1);
        return Msg(MsgId::UnknownCommand, language) + QStringLiteral(" (") + what + u')';
    }
    QString text = Msg(MsgId::LinkError, language) + QStringLiteral(". ") +
                   commandName(c + 1, language) + QStringLiteral(". ");
    // Bit 1 is tested before bit 2, so flags 6 reports the invalid parameter. With flags 0 the
    // text ends after the command name.
    if (flags & 2)
        text += Msg(MsgId::UsbInvalidParameter, language);
    else if (flags & 4)
        text += Msg(MsgId::UsbDataStructureError, language);
    return text;
}

QString linkErrorText(const QString& handlerName, int language) {
    return Msg(MsgId::LinkError, language) + QStringLiteral(" (") + handlerName + u')';
}

namespace {
// Returns null for codes outside the table, such as CodeReboot, so callers must test it. The table
// has static storage, so the pointer stays valid.
const UsbCommandEntry* commandEntry(uint8_t code) {
    for (const UsbCommandEntry& e : UsbCommandTable)
        if (e.code == code)
            return &e;
    return nullptr;
}
} // namespace

const char* handlerNameLatin1(uint8_t code) {
    const UsbCommandEntry* e = commandEntry(code);
    return e ? e->handlerName : "";
}

QString handlerName(uint8_t code) {
    return QString::fromLatin1(handlerNameLatin1(code));
}

// ---- Handlers ------------------------------------------------------------------------------

int ScreenshotRd(UsbUi& ui, UsbCommand& command) {
    if (!connected())
        return 0;
    // Opened once for the whole picture, which is why this handler has its own loop instead of
    // using runFrame.
    if (LibUSB.OpenDevice(ui) != 0) {
        openFailed(ui);
        return 0;
    }
    ui.lamp(LampColour::Busy);
    ui.historyText(Msg(MsgId::ScreenReading));
    call(CommandHooks.screenReadStarted);
    // A payload that already has the full size is left as it is, so lines not reached still show
    // the caller's bytes.
    if (command.payload.size() != ScreenBufferBytes)
        command.payload.resize(ScreenBufferBytes, '\0');
    for (int line = 0; line < ScreenHeight; ++line) {
        // Nobody waits for the picture any more: the device is given back at once, and the
        // command ends without a result, as one that never ran.
        if (command.abandoned.load()) {
            LibUSB.CloseDevice();
            call(CommandHooks.screenReadFinished);
            ui.lamp(LampColour::Idle);
            return 0;
        }
        const QByteArray request = requestFor(CodeScreenshotRd, command.params, line);
        switch (exchange(ui, command, request, ScreenAnswerSize)) {
        case Exchange::Refused:
            return 0;
        case Exchange::Failed:
            return UsbResult.load();
        case Exchange::Accepted:
            break;
        }
        // A short line still fills its place: the rest of the buffer stands in for it.
        std::memcpy(command.payload.data() + line * ScreenLineBytes,
                    ReceiveBuffer + AnswerHeaderSize, ScreenLineBytes);
        if (line % 16 == 0 && CommandHooks.screenProgress)
            CommandHooks.screenProgress(line);
    }
    LibUSB.CloseDevice();
    call(CommandHooks.screenReadFinished);
    ui.lamp(LampColour::Idle);
    finish(command, UsbOk);
    ui.statusText(Msg(MsgId::ScreenRead));
    return 0;
}

int EEPROMRd(UsbUi& ui, UsbCommand& command) {
    return readMemory(ui, command);
}

int FlashRd(UsbUi& ui, UsbCommand& command) {
    return readMemory(ui, command);
}

int RdTail(UsbUi& ui, UsbCommand& command) {
    return readValue(ui, command);
}

int rdNextRec(UsbUi& ui, UsbCommand& command) {
    return readValue(ui, command);
}

int RdCount(UsbUi& ui, UsbCommand& command) {
    return readValue(ui, command);
}

int SoilsRd(UsbUi& ui, UsbCommand& command) {
    return readNames(ui, command);
}

int ObjRd(UsbUi& ui, UsbCommand& command) {
    return readNames(ui, command);
}

int SoilsWr(UsbUi& ui, UsbCommand& command) {
    return writeEntry(ui, command);
}

int ObjWr(UsbUi& ui, UsbCommand& command) {
    return writeEntry(ui, command);
}

int CoefKuRd(UsbUi& ui, UsbCommand& command) {
    return runFrame(ui, command, [](UsbCommand& c) { takePayload(c, KuTableBytes); });
}

int CoefKuWr(UsbUi& ui, UsbCommand& command) {
    return writeEntry(ui, command);
}

// finish comes last, so the waiting side resumes only after the device is closed and the red lamp
// has been visible for 100 ms. It replaces the detailed code 2 to 6 in UsbResult with
// UsbLinkError; for a failed transfer or check the cause remains in the command's transferResult.
void Error(UsbUi& ui, UsbCommand& command, const QString& name) {
    guardedReport(ui, "Error", [&] {
        ui.statusText(linkErrorText(name, LanguageFlag.load()));
        ui.lamp(LampColour::LinkError);
        LibUSB.CloseDevice();
        QThread::msleep(100);
        ui.lamp(LampColour::Idle);
        finish(command, UsbLinkError);
    });
}

// Called from exchange while ReceiveBuffer still holds the refusal. The stored result makes
// finished() true and succeeded() false.
void CmdError(UsbUi& ui, UsbCommand& command) {
    guardedReport(ui, "CmdError", [&] {
        ui.statusText(
            refusalText(ReceiveBuffer[0], ReceiveBuffer[1], ReceiveBuffer[2], LanguageFlag.load()));
        LibUSB.CloseDevice();
        finish(command, UsbRefused);
        ui.lamp(LampColour::Idle);
    });
}

CommandHandler commandHandler(uint8_t code) {
    const UsbCommandEntry* e = commandEntry(code);
    return e ? e->handler : nullptr;
}

// A return of 0 does not mean success: an instrument that is absent, did not open or refused also
// gives 0, so callers must look at the command's result.
void runCommand(UsbCommand& command, UsbUi& ui) {
    const CommandHandler handler = commandHandler(command.code);
    if (handler && handler(ui, command) != 0)
        Error(ui, command, handlerName(command.code));
}
