// The protocol's bytes and verdicts, without a device.

#include "i18n/messages.h"
#include "model/archive.h"
#include "support/recordingui.h"
#include "usb/libusb.h"
#include "usb/protocol.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <array>
#include <vector>

namespace {

// QByteArray holds plain char, which may be signed, so 0xAA could compare and print as a negative
// number. As a vector of uint8_t the request can be set against a braced list of byte values, and
// gtest prints readable numbers when they differ.
std::vector<uint8_t> bytes(const QByteArray& a) {
    return {a.begin(), a.end()};
}

// An 8-byte value answer: AA code, word count 2, u32 value.
std::array<uint8_t, 8> valueAnswer(uint8_t code, uint32_t value) {
    // The value goes lowest byte first, so 0x7FFFFF becomes FF FF 7F 00 in bytes 4 to 7. The count
    // is in 16-bit words, and the four value bytes make 2 of them.
    return {0xAA,
            code,
            2,
            0,
            uint8_t(value),
            uint8_t(value >> 8),
            uint8_t(value >> 16),
            uint8_t(value >> 24)};
}

// The expected text is kept as UTF-16 so that Russian and English rows go through the same
// QString::fromUtf16 comparison.
struct RefusalCase {
    uint8_t start, code, flags;
    int language;
    const char16_t* expected;
};

TEST(RefusalText, ReadsFlagsAndCodeAsTheInstrumentMeansThem) {
    // The rows also fix which field wins. With start AB the code and flags no longer matter, and
    // flags 08 and FF give the general connection error even though code 7 has a name. Flag 1 puts
    // the command's name in brackets, or its number if it has none. Flags 2 and 4 choose the tail
    // after the name. Codes 0F and 20 have no name, so they are reported as unknown even with no
    // flag set.
    const RefusalCase cases[] = {
        {0xAA, 0x07, 0x02, LangRussian,
         u"Ошибка связи. Чтение названий грунтов. Неверный параметр USB-команды"},
        // Bit 7 of the code is not part of it.
        {0xAA, 0x87, 0x01, LangEnglish, u"Unknown USB command code (Reading soil names)"},
        // Code 0 wraps to entry 255: the number shown is the code + 256.
        {0xAA, 0x00, 0x01, LangEnglish, u"Unknown USB command code (256)"},
        {0xAA, 0x20, 0x00, LangEnglish, u"Unknown USB command code (32)"},
        {0xAA, 0x0F, 0x00, LangEnglish, u"Unknown USB command code (15)"},
        // Code 14 still has a name (the last catalogue entry).
        {0xAA, 0x0E, 0x00, LangEnglish, u"Link Error. Invalid command parameter. "},
        {0xAB, 0x07, 0x02, LangEnglish,
         u"Unknown USB connection error. Turn off the device, restart the program"},
        {0xAA, 0x07, 0x08, LangRussian,
         u"Неизвестная ошибка связи по USB. Выключите прибор, перезапустите программу"},
        {0xAA, 0x07, 0xFF, LangEnglish,
         u"Unknown USB connection error. Turn off the device, restart the program"},
        {0xAA, 0x01, 0x04, LangEnglish,
         u"Link Error. Reading the screenshot line. USB Command Data Structure error"},
        // Invalid parameter wins over the structure error; no flag leaves the tail empty.
        {0xAA, 0x02, 0x06, LangEnglish,
         u"Link Error. Reading data from EEPROM. Invalid command parameter"},
        {0xAA, 0x06, 0x00, LangEnglish, u"Link Error. Reading the number of archive entries. "},
        {0xAA, 0x0D, 0x01, LangRussian,
         u"Неизвестный код USB-команды (Запись коэффициентов для вычисления Kу)"},
    };
    for (const RefusalCase& c : cases) {
        // The casts to int matter: a uint8_t would be streamed as a character, not as a hex
        // number.
        SCOPED_TRACE(testing::Message()
                     << std::hex << int(c.start) << ' ' << int(c.code) << ' ' << int(c.flags));
        EXPECT_EQ(refusalText(c.start, c.code, c.flags, c.language),
                  QString::fromUtf16(c.expected));
    }
}

TEST(CheckAnswer, RecordCountBelow2048Accepted) {
    // An empty instrument is a valid answer, so 0 passes. 0xFFFFFFFF guards against a signed
    // comparison, where it would be -1 and slip under the 2048 limit.
    const std::pair<uint32_t, int> cases[] = {
        {0, UsbOk}, {2047, UsbOk}, {2048, UsbBadValue}, {0xFFFFFFFF, UsbBadValue}};
    for (const auto& [value, verdict] : cases) {
        const auto a = valueAnswer(CodeRdCount, value);
        EXPECT_EQ(checkAnswer(CodeRdCount, a.data(), 8), verdict) << value;
    }
}

TEST(CheckAnswer, RecordAddressesStayInsideTheFlash) {
    // Both commands answer with a flash address and share one limit: 0x7FFFFF is the last address
    // accepted and 0x800000 the first one refused.
    for (const uint8_t code : {CodeRdTail, CodeRdNextRec}) {
        const auto inside = valueAnswer(code, 0x7FFFFF);
        const auto outside = valueAnswer(code, 0x800000);
        EXPECT_EQ(checkAnswer(code, inside.data(), 8), UsbOk) << int(code);
        EXPECT_EQ(checkAnswer(code, outside.data(), 8), UsbBadValue) << int(code);
        // answerValue is the inverse of valueAnswer: it joins bytes 4 to 7 again, so FF FF 7F 00
        // reads back as 0x7FFFFF.
        EXPECT_EQ(answerValue(inside.data()), 0x7FFFFFu);
    }
}

TEST(CheckAnswer, ChecksRunLengthStartCodeValueInThatOrder) {
    // The answer starts out wrong in every field, and the faults are then mended one at a time.
    // Each verdict therefore shows which check comes first among those that would still fail.
    auto a = valueAnswer(CodeRdCount, 5000); // value out of range as well, everywhere below
    a[0] = 0x55;
    a[1] = CodeRdTail;
    // A run of 7 is one byte short of the 4-byte header plus the 4-byte value. The start byte and
    // the code are wrong too, yet the length is what gets reported.
    EXPECT_EQ(checkAnswer(CodeRdCount, a.data(), 7), UsbAnswerShort);
    // A negative run is a libusb error number handed on as a length. It has to count as short
    // before a single byte of the buffer is looked at.
    EXPECT_EQ(checkAnswer(CodeRdCount, a.data(), -116), UsbAnswerShort);
    EXPECT_EQ(checkAnswer(CodeRdCount, a.data(), 8), UsbBadStart);
    a[0] = 0xAA;
    EXPECT_EQ(checkAnswer(CodeRdCount, a.data(), 8), UsbBadCode);
    a[1] = CodeRdCount;
    EXPECT_EQ(checkAnswer(CodeRdCount, a.data(), 8), UsbBadValue);
    // The echo must be exact: bit 7 matters in an answer, unlike in a refusal.
    a = valueAnswer(CodeRdCount | 0x80, 1);
    EXPECT_EQ(checkAnswer(CodeRdCount, a.data(), 8), UsbBadCode);
}

TEST(CheckAnswer, MemoryBlocksNeedTheirWordCount) {
    const uint16_t len = 64;
    // The block is a 4-byte header followed by len bytes of memory, and the count in byte 2 is in
    // words, so 64 bytes need a count of 32.
    std::vector<uint8_t> a(len + 4, 0);
    a[0] = 0xAA;
    a[1] = CodeEEPROMRd;
    a[2] = 31; // one word short, though the length is right
    EXPECT_EQ(checkAnswer(CodeEEPROMRd, a.data(), int(a.size()), len), UsbBadValue);
    a[2] = 32;
    EXPECT_EQ(checkAnswer(CodeEEPROMRd, a.data(), int(a.size()), len), UsbOk);
    // 67 bytes of the 68 are one too few, even though the header itself is now correct.
    EXPECT_EQ(checkAnswer(CodeEEPROMRd, a.data(), int(a.size()) - 1, len), UsbAnswerShort);
    // Flash asks the same of its answers, under its own code.
    EXPECT_EQ(checkAnswer(CodeFlashRd, a.data(), int(a.size()), len), UsbBadCode);
    a[1] = CodeFlashRd;
    EXPECT_EQ(checkAnswer(CodeFlashRd, a.data(), int(a.size()), len), UsbOk);
}

TEST(CheckAnswer, ScreenLineNeedsOnlyAHeaderWithTheRightCount) {
    // The count promises 240 words of pixels, but a run of 4 passes: the header of a screen line
    // is judged on its own, without the pixels.
    const uint8_t header[4] = {0xAA, CodeScreenshotRd, 240, 0};
    EXPECT_EQ(checkAnswer(CodeScreenshotRd, header, 4), UsbOk);
    EXPECT_EQ(checkAnswer(CodeScreenshotRd, header, 2), UsbAnswerShort);
    const uint8_t wrong[4] = {0xAA, CodeScreenshotRd, 239, 0};
    EXPECT_EQ(checkAnswer(CodeScreenshotRd, wrong, 4), UsbBadValue);
}

TEST(CheckAnswer, TablesAndWritesCheckNoCount) {
    std::vector<uint8_t> names(214, 0);
    // 214 is the 4-byte header plus a table of 210 bytes, which matches the 105 words that the
    // read request asks for. The exact length is the only guard on the table's size.
    names[0] = 0xAA;
    names[1] = CodeObjRd;
    names[2] = 0x77; // nobody looks at it
    EXPECT_EQ(checkAnswer(CodeObjRd, names.data(), 214), UsbOk);
    EXPECT_EQ(checkAnswer(CodeObjRd, names.data(), 213), UsbAnswerShort);
    // The two 9s stand where other answers carry their word count. For a write the start byte, the
    // echoed code and the length of 4 are enough.
    const uint8_t ack[4] = {0xAA, CodeSoilsWr, 9, 9};
    EXPECT_EQ(checkAnswer(CodeSoilsWr, ack, 4), UsbOk);
    std::vector<uint8_t> ku(124, 0);
    ku[0] = 0xAA;
    ku[1] = CodeCoefKuRd;
    EXPECT_EQ(checkAnswer(CodeCoefKuRd, ku.data(), 123), UsbAnswerShort);
    EXPECT_EQ(checkAnswer(CodeCoefKuRd, ku.data(), 124), UsbOk);
}

// A request header is AA, the code, a 32-bit field and a 16-bit word count. What goes into the
// field depends on the command: an address, a line number, a table index or zero.
TEST(Requests, HeadersCarryFieldAndLengthLittleEndian) {
    TUsbParams p;
    p.Addr = 0x00123456;
    // Len is in bytes and the header counts words: 2048 bytes are 1024 words, 0x0400, sent as 00
    // 04.
    p.Len = 2048;
    EXPECT_EQ(bytes(requestFor(CodeFlashRd, p, 0)),
              (std::vector<uint8_t>{0xAA, 0x03, 0x56, 0x34, 0x12, 0x00, 0x00, 0x04}));
    TUsbParams next;
    next.Addr = 0x7FF010;
    EXPECT_EQ(bytes(requestFor(CodeRdNextRec, next, 0)),
              (std::vector<uint8_t>{0xAA, 0x05, 0x10, 0xF0, 0x7F, 0x00, 0x02, 0x00}));
    // The parameters still hold 0x7FF010 here, but a count request has no use for an address and
    // must send zeros.
    EXPECT_EQ(bytes(requestFor(CodeRdCount, next, 0)),
              (std::vector<uint8_t>{0xAA, 0x06, 0, 0, 0, 0, 0x02, 0x00}));
    // The line comes from the third argument and not from Addr: 319 is 0x013F, sent as 3F 01. The
    // count F0 is the 240 words that the line's answer must announce.
    EXPECT_EQ(bytes(requestFor(CodeScreenshotRd, p, 319)),
              (std::vector<uint8_t>{0xAA, 0x01, 0x3F, 0x01, 0, 0, 0xF0, 0x00}));
    EXPECT_EQ(bytes(requestFor(CodeSoilsRd, p, 0)),
              (std::vector<uint8_t>{0xAA, 0x07, 0, 0, 0, 0, 105, 0}));
    // The count of 6 words is one Ku entry of 12 bytes, although the answer to this command runs
    // to 124 bytes. The count in a request is therefore no measure of how much to read.
    EXPECT_EQ(bytes(requestFor(CodeCoefKuRd, p, 0)),
              (std::vector<uint8_t>{0xAA, 0x0C, 0, 0, 0, 0, 6, 0}));
}

TEST(Requests, NameWriteIsAlwaysThirtyBytes) {
    uint8_t name[40];
    // The source bytes run from C0 to E7 and are never zero, so padding can be told from copied
    // text.
    for (int i = 0; i < 40; ++i)
        name[i] = uint8_t(0xC0 + i);
    // The lengths cover an exact fit, a short name to be padded, a long one to be cut and an empty
    // one.
    for (const int srcLen : {21, 5, 40, 0}) {
        TUsbParams p;
        p.Index = 9;
        p.Entry = QByteArray(reinterpret_cast<const char*>(name), srcLen);
        const auto r = bytes(requestFor(CodeSoilsWr, p, 0));
        // 8 header bytes, 21 bytes of name and one closing zero make 30, whatever the source
        // length. This is an ASSERT because the loop below indexes up to r[28].
        ASSERT_EQ(r.size(), 30u) << srcLen;
        EXPECT_EQ(std::vector<uint8_t>(r.begin(), r.begin() + 8),
                  (std::vector<uint8_t>{0xAA, 0x08, 9, 0, 0, 0, 21, 0}));
        for (int i = 0; i < 21; ++i)
            EXPECT_EQ(r[8 + i], i < srcLen ? name[i] : 0) << srcLen << ' ' << i;
        // With 40 source bytes name[21] is D5, so a copy that ran one byte too far would show up
        // here.
        EXPECT_EQ(r[29], 0);
    }
    EXPECT_EQ(encodeNameWrite(CodeObjWr, 3, name, 21).at(1), char(0x0A));
}

TEST(Requests, KuWriteCarriesOneEntry) {
    const KuEntry e{1.5f, -2.0f, 0.0f};
    TUsbParams p;
    p.Index = 4;
    // The entry travels as the raw bytes of the struct, so this relies on three packed floats and
    // a little-endian host.
    p.Entry = QByteArray(reinterpret_cast<const char*>(&e), sizeof e);
    const auto r = bytes(requestFor(CodeCoefKuWr, p, 0));
    ASSERT_EQ(r.size(), 20u);
    EXPECT_EQ(std::vector<uint8_t>(r.begin(), r.begin() + 8),
              (std::vector<uint8_t>{0xAA, 0x0D, 4, 0, 0, 0, 6, 0}));
    // 1.5f and -2.0f, IEEE little-endian.
    EXPECT_EQ(std::vector<uint8_t>(r.begin() + 8, r.end()),
              (std::vector<uint8_t>{0, 0, 0xC0, 0x3F, 0, 0, 0, 0xC0, 0, 0, 0, 0}));
}

TEST(Requests, TableCommandsMustBeWrittenWhole) {
    for (const uint8_t code : {CodeSoilsWr, CodeObjWr, CodeCoefKuWr}) {
        // The full size is taken from the request itself, so the check follows the encoder if a
        // request ever changes its length. Default parameters are enough, since the three write
        // requests do not vary in size with their contents.
        const int size = int(requestFor(code, TUsbParams{}, 0).size());
        EXPECT_TRUE(requestWritten(code, size, size)) << int(code);
        EXPECT_FALSE(requestWritten(code, size - 1, size)) << int(code);
        EXPECT_FALSE(requestWritten(code, -116, size)) << int(code);
    }
    // This one is a read, but it is held to the same rule as the table writes: 4 bytes of 8 are a
    // failure.
    EXPECT_FALSE(requestWritten(CodeCoefKuRd, 4, 8));
    // The other reads only need the request to have gone out.
    EXPECT_TRUE(requestWritten(CodeRdCount, 4, 8));
    // Zero bytes written still passes for a memory read; only a negative result, which is an error
    // number, fails it.
    EXPECT_TRUE(requestWritten(CodeFlashRd, 0, 8));
    EXPECT_FALSE(requestWritten(CodeFlashRd, -5, 8));
}

TEST(Requests, ReadSizesNeverPassTheReceiveBuffer) {
    TUsbParams p;
    p.Len = 4092;
    // 4092 bytes plus the 4-byte header fill the 4096-byte limit exactly, so this is the longest
    // block that can be read whole.
    EXPECT_EQ(answerReadSize(CodeEEPROMRd, p), 4096);
    p.Len = 60000;
    EXPECT_EQ(answerReadSize(CodeFlashRd, p), 4096);
    // And such an answer cannot pass the length check, so nothing is copied.
    std::vector<uint8_t> a(4096, 0);
    a[0] = 0xAA;
    a[1] = CodeFlashRd;
    // 60000 bytes are 30000 words, 0x7530, stored as 30 75. With start, code and count all
    // correct, only the length is left to refuse the answer: 4096 came where 60004 are needed.
    a[2] = uint8_t((60000 / 2) & 0xFF);
    a[3] = uint8_t((60000 / 2) >> 8);
    EXPECT_EQ(checkAnswer(CodeFlashRd, a.data(), 4096, 60000), UsbAnswerShort);
}

TEST(Names, HandlerAndCommandNames) {
    EXPECT_EQ(handlerName(CodeRdNextRec), QStringLiteral("rdNextRec"));
    // A command without a handler name gives an empty string, so callers can test for it.
    EXPECT_EQ(handlerName(CodeReboot), QString());
    EXPECT_EQ(commandName(11, LangEnglish), QStringLiteral("Rebooting (turning off) the device"));
    EXPECT_EQ(linkErrorText(QStringLiteral("RdCount"), LangEnglish),
              QStringLiteral("Link Error (RdCount)"));
    EXPECT_EQ(linkErrorText(QStringLiteral("SoilsRd"), LangRussian),
              QString::fromUtf16(u"Ошибка связи (SoilsRd)"));
}

TEST(LibusbErrorText, BothColumnsAndTheFallback) {
    EXPECT_EQ(libusbErrorText(-116, LangEnglish), QStringLiteral("LibUsb: Time-out"));
    EXPECT_EQ(libusbErrorText(-116, LangRussian), QString::fromUtf16(u"LibUsb: Тайм-аут"));
    for (const int language : {LangRussian, LangEnglish}) {
        // These texts exist in one wording, so both languages must give the same string. Numbers
        // without an entry, such as -26 and the positive 3, fall back to the bare number, and 0
        // gives no text at all.
        EXPECT_EQ(libusbErrorText(-16, language),
                  QStringLiteral("LibUsb: strerror reports \"Resource device\""));
        EXPECT_EQ(libusbErrorText(-29, language),
                  QStringLiteral("LibUsb: Invalid seek (seek on a pipe?)"));
        EXPECT_EQ(libusbErrorText(-26, language), QStringLiteral("LibUsb: Error -26"));
        EXPECT_EQ(libusbErrorText(3, language), QStringLiteral("LibUsb: Error 3"));
        EXPECT_EQ(libusbErrorText(0, language), QString());
    }
    EXPECT_EQ(libusbErrorText(-2, LangEnglish),
              QStringLiteral("LibUsb: No entry, ENOFILE, no such file or directory"));
    EXPECT_EQ(libusbErrorText(-41, LangRussian), QString::fromUtf16(u"LibUsb: Папка не пуста"));
}

TEST(TransferLog, OkLinesDumpUpToFourBytesErrorLinesNone) {
    const uint8_t request[8] = {0xAA, 0x01, 0x00, 0x00, 0xF0, 0x00, 0, 0};
    EXPECT_EQ(transferLogLine(true, request, 8, 8, LangEnglish),
              QStringLiteral("LibUsb WriteData(), 8 byte(s), OK (AA 01 00 00)"));
    // Two bytes are dumped as two, not padded to four, and hex digits come out as capitals: 0b is
    // shown as 0B.
    const uint8_t two[2] = {0xAA, 0x0b};
    EXPECT_EQ(transferLogLine(true, two, 2, 2, LangEnglish),
              QStringLiteral("LibUsb WriteData(), 2 byte(s), OK (AA 0B)"));
    // The number is the length asked for, not what came.
    EXPECT_EQ(transferLogLine(false, request, 8, 3, LangEnglish),
              QStringLiteral("LibUsb ReadData(), 8 byte(s), ERROR LibUsb: Error 3"));
    EXPECT_EQ(transferLogLine(false, request, 214, -116, LangRussian),
              QString::fromUtf16(u"LibUsb ReadData(), 214 byte(s), ERROR LibUsb: Тайм-аут"));
}

class HandlerFrame : public testing::Test {
protected:
    void SetUp() override {
        LanguageFlag = LangEnglish;
        // -1 is a marker that no handler has stored a result yet, so the tests can tell an
        // untouched UsbResult from any verdict.
        UsbResult = -1;
        CommandHooks = {};
        CommandHooks.resetEvents = [this] { ++resets; };
        CommandHooks.signalReady = [this] { ++readies; };
    }
    void TearDown() override {
        // The hooks capture this fixture by pointer. Left in place they would count into a
        // destroyed object when a later test runs a handler.
        CommandHooks = {};
        LanguageFlag = LangRussian;
    }
    int resets = 0;
    int readies = 0;
    RecordingUi ui;
};

TEST_F(HandlerFrame, NothingHappensWhileTheInstrumentIsNotConnected) {
    CommandHooks.deviceConnected = [] { return false; };
    for (const CommandHandler handler : {RdCount, FlashRd, ScreenshotRd, SoilsWr}) {
        UsbCommand command(CodeRdCount);
        EXPECT_EQ(handler(ui, command), 0);
        EXPECT_FALSE(command.finished());
    }
    EXPECT_TRUE(ui.calls.isEmpty()) << ui.calls.join('\n').toStdString();
    EXPECT_EQ(UsbResult.load(), -1);
    // Both counters only ever grow, so a sum of zero means that neither hook was called.
    EXPECT_EQ(resets + readies, 0);
}

TEST_F(HandlerFrame, AnInstrumentThatDoesNotOpenLeavesTheCallerToItsTimeOut) {
    // The test needs a transport with no library behind it. If the library were loaded, opening
    // could take another path and the calls listed below would not hold.
    ASSERT_FALSE(LibUSB.isLoaded());
    UsbCommand count(CodeRdCount);
    EXPECT_EQ(RdCount(ui, count), 0);
    EXPECT_FALSE(count.finished());
    ASSERT_EQ(ui.calls.size(), 4) << ui.calls.join('\n').toStdString();
    EXPECT_EQ(ui.calls[0], "lamp:00ff00");
    EXPECT_TRUE(ui.calls[1].startsWith("error:The device is not connected to the USB bus"));
    EXPECT_EQ(ui.calls[2], "panel1:Check Connection");
    EXPECT_EQ(ui.calls[3], "lamp:000000");
    // The reason is left in UsbResult alone, while the command itself stays unfinished. No ready
    // signal is sent either, so whoever waits for the command runs into its time-out.
    EXPECT_EQ(UsbResult.load(), UsbOpenFailed);
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(readies, 0);
}

} // namespace
