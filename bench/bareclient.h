#pragma once
// The floor of an instrument read: a client with no program around it that makes the same
// library calls as the program for each command (bus scan, open, configure, claim, write the
// request, read the answer, close) against the same simulator, in the same run as the
// program's own figures.

#include "usb/instrumentreads.h"
#include "usb/protocol.h"

#include <QByteArray>
#include <QLibrary>

#include <usb.h>

#include <algorithm>
#include <cstdint>
#include <type_traits>

namespace bare {

struct Api {
    void (*init)() = nullptr;
    int (*find_busses)() = nullptr;
    int (*find_devices)() = nullptr;
    usb_bus* (*get_busses)() = nullptr;
    usb_dev_handle* (*open)(struct usb_device*) = nullptr;
    int (*set_configuration)(usb_dev_handle*, int) = nullptr;
    int (*claim_interface)(usb_dev_handle*, int) = nullptr;
    int (*bulk_write)(usb_dev_handle*, int, char*, int, int) = nullptr;
    int (*bulk_read)(usb_dev_handle*, int, char*, int, int) = nullptr;
    int (*close)(usb_dev_handle*) = nullptr;
};

class Client {
public:
    explicit Client(const QString& library) : lib_(library) {
        if (!lib_.load())
            return;
        auto get = [&](auto& f, const char* name) {
            f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(lib_.resolve(name));
            return f != nullptr;
        };
        ok_ = get(api_.init, "usb_init") && get(api_.find_busses, "usb_find_busses") &&
              get(api_.find_devices, "usb_find_devices") &&
              get(api_.get_busses, "usb_get_busses") && get(api_.open, "usb_open") &&
              get(api_.set_configuration, "usb_set_configuration") &&
              get(api_.claim_interface, "usb_claim_interface") &&
              get(api_.bulk_write, "usb_bulk_write") && get(api_.bulk_read, "usb_bulk_read") &&
              get(api_.close, "usb_close");
        if (ok_)
            api_.init();
    }
    ~Client() { lib_.unload(); }
    bool ok() const { return ok_; }

    // One command as the program makes it; the answer lands in `answer`.
    bool command(uint8_t code, const TUsbParams& params, QByteArray& answer) {
        api_.find_busses();
        api_.find_devices();
        struct usb_device* found = nullptr;
        for (usb_bus* bus = api_.get_busses(); bus && !found; bus = bus->next)
            for (struct usb_device* d = bus->devices; d && !found; d = d->next)
                if (d->descriptor.idVendor == 0x0483 && d->descriptor.idProduct == 0x0130)
                    found = d;
        if (!found)
            return false;
        usb_dev_handle* handle = api_.open(found);
        if (!handle)
            return false;
        bool done = api_.set_configuration(handle, 1) >= 0 && api_.claim_interface(handle, 0) >= 0;
        QByteArray request = requestFor(code, params, 0);
        const int size = answerReadSize(code, params);
        answer.resize(size);
        done = done && api_.bulk_write(handle, 0x01, request.data(), int(request.size()), 1000) ==
                           int(request.size());
        done = done && api_.bulk_read(handle, 0x82, answer.data(), size, 1000) > 0;
        api_.close(handle);
        return done;
    }

    // The archive download's commands: count, names, tail, then the chunks of each record and
    // the step to the next. Returns the number of commands, or -1 when one failed.
    int download(int records) {
        QByteArray answer;
        int commands = 0;
        auto run = [&](uint8_t code, TUsbParams p = {}) {
            ++commands;
            return command(code, p, answer);
        };
        if (!run(CodeRdCount) || !run(CodeSoilsRd) || !run(CodeObjRd) || !run(CodeRdTail))
            return -1;
        uint32_t address = answerValue(reinterpret_cast<const uint8_t*>(answer.constData()));
        for (int i = 0; i < records; ++i) {
            for (int offset = 0; offset < int(sizeof(GaugeRecord)); offset += RecordChunkBytes) {
                TUsbParams p;
                p.Addr = address + uint32_t(offset);
                p.Len = uint16_t(std::min(RecordChunkBytes, int(sizeof(GaugeRecord)) - offset));
                if (!run(CodeFlashRd, p))
                    return -1;
            }
            if (i + 1 >= records)
                break;
            TUsbParams p;
            p.Addr = address;
            if (!run(CodeRdNextRec, p))
                return -1;
            address = answerValue(reinterpret_cast<const uint8_t*>(answer.constData()));
        }
        return commands;
    }

    // A memory dump of `size` bytes in the program's chunks.
    int dump(uint8_t code, uint32_t size) {
        QByteArray answer;
        int commands = 0;
        for (uint32_t address = 0; address < size; address += MemoryChunkBytes) {
            TUsbParams p;
            p.Addr = address;
            p.Len = uint16_t(std::min<uint32_t>(MemoryChunkBytes, size - address));
            ++commands;
            if (!command(code, p, answer))
                return -1;
        }
        return commands;
    }

private:
    QLibrary lib_;
    Api api_;
    bool ok_ = false;
};

} // namespace bare
