// Arbitrary bytes as the instrument's answers. The first byte picks what is fed:
//   0  one answer to one command: code, the requested byte count (u16), then the answer.
//      Every check of the link runs on it: the answer check, the value, the refusal text,
//      and the request the command would have sent.
//   1  a whole archive download, 2 a memory dump (EEPROM or Flash, a few chunks): the rest
//      is a chain of answers, each a u16 length and that many bytes, handed out one per
//      command in the order the download sends them. An answer is judged as the worker judges
//      it (3 bytes: a refusal; otherwise checked, then taken into the command).
// Nothing may read past an answer, and what a download accepts must be a consistent archive.

#include "fuzzsupport.h"
#include "usb/instrumentreads.h"
#include "usb/protocol.h"

#include <cstdlib>
#include <cstring>

namespace {

struct Input {
    const uint8_t* data;
    size_t size;

    bool take(void* to, size_t n) {
        if (size < n)
            return false;
        std::memcpy(to, data, n);
        data += n;
        size -= n;
        return true;
    }
    uint16_t u16() {
        uint8_t b[2] = {0, 0};
        take(b, 2);
        return uint16_t(b[0] | (b[1] << 8));
    }
};

bool validVerdict(int v) {
    return v == UsbOk || v == UsbAnswerShort || v == UsbBadStart || v == UsbBadCode ||
           v == UsbBadValue;
}

void oneAnswer(Input in) {
    uint8_t code = 0;
    in.take(&code, 1);
    TUsbParams params;
    params.Len = in.u16();
    params.Addr = params.Len * 7u;
    params.Index = uint16_t(params.Len % 10);
    params.Entry = QByteArray(reinterpret_cast<const char*>(in.data),
                              qsizetype(std::min<size_t>(in.size, 21)));
    // An exact copy on the heap: AddressSanitizer then sees a read past the answer.
    const int received = int(std::min<size_t>(in.size, ReceiveBufferSize));
    std::unique_ptr<uint8_t[]> answer(new uint8_t[size_t(received)]);
    if (received > 0)
        std::memcpy(answer.get(), in.data, size_t(received));

    const int verdict = checkAnswer(code, answer.get(), received, params.Len);
    if (!validVerdict(verdict))
        std::abort();
    if (verdict == UsbOk && received < AnswerHeaderSize)
        std::abort();
    if (received >= 8)
        (void)answerValue(answer.get());
    if (received >= RefusalSize) {
        for (int language : {0, 1}) {
            if (refusalText(answer[0], answer[1], answer[2], language).isEmpty())
                std::abort();
        }
    }
    (void)commandName(code, 1);
    (void)handlerName(code);
    const int readSize = answerReadSize(code, params);
    if (readSize < AnswerHeaderSize || readSize > ReceiveBufferSize)
        std::abort();
    const QByteArray request = requestFor(code, params, params.Len % ScreenHeight);
    if (request.size() < RequestHeaderSize)
        std::abort();
    (void)requestWritten(code, received - 1, int(request.size()));
}

// Carries out a command the way the worker does, with the next answer of the chain.
class ScriptedLink {
public:
    explicit ScriptedLink(Input in) : in_(in) {}

    bool run(UsbCommand& c) {
        if (in_.size < 2)
            return false;
        const int length = in_.u16();
        const int readSize = answerReadSize(c.code, c.params);
        const int received = std::min({length, readSize, int(in_.size)});
        // The receive buffer keeps what earlier answers left, as the real one does.
        std::memcpy(buffer_, in_.data, size_t(received));
        in_.data += std::min<size_t>(size_t(length), in_.size);
        in_.size -= std::min<size_t>(size_t(length), in_.size);
        if (received == RefusalSize) {
            (void)refusalText(buffer_[0], buffer_[1], buffer_[2], 0);
            return false;
        }
        if (checkAnswer(c.code, buffer_, received, c.params.Len) != UsbOk)
            return false;
        auto payload = [&](int n) {
            c.payload = QByteArray(reinterpret_cast<const char*>(buffer_ + AnswerHeaderSize), n);
        };
        switch (c.code) {
        case CodeEEPROMRd:
        case CodeFlashRd:
            payload(c.params.Len);
            break;
        case CodeSoilsRd:
        case CodeObjRd:
            payload(NameAnswerPayload);
            break;
        case CodeCoefKuRd:
            payload(KuTableBytes);
            break;
        case CodeRdTail:
        case CodeRdNextRec:
        case CodeRdCount:
            c.value = answerValue(buffer_);
            break;
        default:
            break;
        }
        return true;
    }

private:
    Input in_;
    uint8_t buffer_[ReceiveBufferSize] = {};
};

void download(Input in) {
    static Archive* const archive = new Archive();
    ScriptedLink link(in);
    int steps = 0;
    ArchiveReadHooks hooks;
    hooks.step = [&](ArchiveStep, const Archive&) { ++steps; };
    const bool ok = readArchive(
        *archive, [&](const std::shared_ptr<UsbCommand>& c) { return link.run(*c); }, hooks);
    if (steps < 1 || steps > 5)
        std::abort();
    if (ok) {
        fuzz::checkArchive(*archive);
        fuzz::showArchive(*archive, {});
    }
}

void dump(Input in) {
    uint8_t selector = 0;
    in.take(&selector, 1);
    const uint8_t code = (selector & 1) ? CodeFlashRd : CodeEEPROMRd;
    const uint32_t size = uint32_t(selector >> 1) * 61u; // up to about eight chunks
    ScriptedLink link(in);
    uint32_t expected = 0;
    uint32_t failedAt = 0;
    const MemoryReadEnd end = readMemory(
        code, size, [&](const std::shared_ptr<UsbCommand>& c) { return link.run(*c); },
        [&](const uint8_t* bytes, int length, uint32_t address) {
            if (address != expected || length <= 0 || length > MemoryChunkBytes)
                std::abort();
            for (int i = 0; i < length; ++i)
                (void)bytes[i];
            expected += uint32_t(length);
            return true;
        },
        &failedAt);
    if ((end == MemoryReadEnd::Complete) != (expected == size) ||
        (end == MemoryReadEnd::CommandFailed && failedAt != expected))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in{data, size};
    uint8_t mode = 0;
    if (!in.take(&mode, 1))
        return 0;
    switch (mode % 3) {
    case 0:
        oneAnswer(in);
        break;
    case 1:
        download(in);
        break;
    default:
        dump(in);
        break;
    }
    return 0;
}
