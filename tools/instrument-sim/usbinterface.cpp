// The libusb-0.1 entry points of the simulator: one bus with the instrument on it, handles
// that must be configured and claimed before they move data, and the faults the tests ask for.
// Error codes are those of the Windows libusb-0.1 build (time-out -116), which the program's
// error texts are made for.
//
// The real library dereferences whatever handle it is given; a null or closed handle there is
// a crash, maybe only on another machine. Here every such call is refused, and so is every
// other misuse, and written to the misuse log, so that a test can tell that the program never
// tried it.

#include "instrument.h"

#include "model/projectfile.h"
#include "model/synth.h"

#include <QString>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#pragma GCC visibility push(default)
#include <usb.h>
#pragma GCC visibility pop

namespace {

constexpr int EndpointOut = 0x01;
constexpr int EndpointIn = 0x82;
constexpr int ErrPermission = -1;
constexpr int ErrAccess = -13;
constexpr int ErrBusy = -16;
constexpr int ErrNoDevice = -19;
constexpr int ErrInvalid = -22;
constexpr int ErrTimeout = -116;

enum class FaultKind {
    Refuse,
    Short,
    BadStart,
    BadCode,
    BadCount,
    Timeout,
    Vanish,
    Open,
    Configure,
    Claim
};

// Open, Configure and Claim spoil a call of their own function rather than a request.
bool spoilsACall(FaultKind kind) {
    return kind == FaultKind::Open || kind == FaultKind::Configure || kind == FaultKind::Claim;
}

struct Fault {
    FaultKind kind;
    unsigned long command = 0; // request or call number; 0: every call
    long arg = -1;             // -1: none given
    bool argGiven = false;     // for the error codes, which are negative themselves
};

struct Handle {
    bool configured = false;
    bool claimed = false;
};

// Handles are serial numbers dressed as pointers and never handed out twice: a closed handle
// stays recognisable as closed, where a freed pointer could come back from the next open.
using HandleKey = uintptr_t;

struct Simulator {
    std::mutex mutex;
    sim::Instrument instrument;
    std::vector<Fault> faults;
    unsigned long latencyUs = 0;
    bool present = true;
    bool vanished = false;
    unsigned long commands = 0;
    bool busesFound = false;
    bool listedDevice = false;
    bool answerPending = false;
    bool answerWithheld = false; // a time-out fault swallowed the answer
    long withheldWaitMs = -1;
    unsigned long opens = 0;
    unsigned long configures = 0;
    unsigned long claims = 0;
    std::vector<uint8_t> pending;
    std::map<HandleKey, Handle> handles;
    HandleKey lastHandle = 0;
    std::string lastError;
    std::string misuseLog; // file path; empty: not kept
    // Steady-clock times of the first write and the end of the last read since the last look
    // (vrk12_sim_transfer_span), for benchmarks that time the transfers of a whole program.
    long long firstTransferNs = -1;
    long long lastTransferNs = -1;

    usb_endpoint_descriptor endpoints[2]{};
    usb_interface_descriptor altsetting{};
    usb_interface interface {};
    usb_config_descriptor config{};
    struct usb_device device {};
    usb_bus bus{};
};

Simulator& simulator() {
    static Simulator* s = new Simulator; // never destroyed: callers may outlive static teardown
    return *s;
}

void describeDevice(Simulator& s) {
    s.endpoints[0].bLength = USB_DT_ENDPOINT_SIZE;
    s.endpoints[0].bDescriptorType = USB_DT_ENDPOINT;
    s.endpoints[0].bEndpointAddress = EndpointOut;
    s.endpoints[0].bmAttributes = USB_ENDPOINT_TYPE_BULK;
    s.endpoints[0].wMaxPacketSize = 64;
    s.endpoints[1] = s.endpoints[0];
    s.endpoints[1].bEndpointAddress = EndpointIn;
    s.altsetting.bLength = USB_DT_INTERFACE_SIZE;
    s.altsetting.bDescriptorType = USB_DT_INTERFACE;
    s.altsetting.bNumEndpoints = 2;
    s.altsetting.bInterfaceClass = USB_CLASS_VENDOR_SPEC;
    s.altsetting.endpoint = s.endpoints;
    s.interface.altsetting = &s.altsetting;
    s.interface.num_altsetting = 1;
    s.config.bLength = USB_DT_CONFIG_SIZE;
    s.config.bDescriptorType = USB_DT_CONFIG;
    s.config.bNumInterfaces = 1;
    s.config.bConfigurationValue = 1;
    s.config.MaxPower = 50;
    s.config.interface = &s.interface;

    struct usb_device& d = s.device;
    std::snprintf(d.filename, sizeof d.filename, "002");
    d.bus = &s.bus;
    d.descriptor.bLength = USB_DT_DEVICE_SIZE;
    d.descriptor.bDescriptorType = USB_DT_DEVICE;
    d.descriptor.bcdUSB = 0x0200;
    d.descriptor.bMaxPacketSize0 = 64;
    d.descriptor.idVendor = 0x0483;
    d.descriptor.idProduct = 0x0130;
    d.descriptor.bcdDevice = 0x0100;
    d.descriptor.iManufacturer = 1;
    d.descriptor.iProduct = 2;
    d.descriptor.iSerialNumber = 3;
    d.descriptor.bNumConfigurations = 1;
    d.config = &s.config;
    d.devnum = 2;
    std::snprintf(s.bus.dirname, sizeof s.bus.dirname, "001");
    s.bus.location = 1;
}

const char* env(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
}

std::vector<Fault> parseFaults(const char* text) {
    static const struct {
        const char* name;
        FaultKind kind;
    } kinds[] = {{"refuse", FaultKind::Refuse},       {"short", FaultKind::Short},
                 {"badstart", FaultKind::BadStart},   {"badcode", FaultKind::BadCode},
                 {"badcount", FaultKind::BadCount},   {"timeout", FaultKind::Timeout},
                 {"vanish", FaultKind::Vanish},       {"open", FaultKind::Open},
                 {"configure", FaultKind::Configure}, {"claim", FaultKind::Claim}};
    std::vector<Fault> out;
    if (!text)
        return out;
    std::string all(text);
    size_t pos = 0;
    while (pos <= all.size()) {
        size_t end = all.find(',', pos);
        if (end == std::string::npos)
            end = all.size();
        const std::string item = all.substr(pos, end - pos);
        pos = end + 1;
        if (item.empty())
            continue;
        const auto ignore = [&] {
            std::fprintf(stderr, "instrument simulator: fault \"%s\" ignored\n", item.c_str());
        };
        const size_t c1 = item.find(':');
        const std::string name = item.substr(0, c1);
        const auto* k = std::find_if(std::begin(kinds), std::end(kinds),
                                     [&](const auto& e) { return name == e.name; });
        if (k == std::end(kinds)) {
            ignore();
            continue;
        }
        Fault f{k->kind, 0, -1};
        if (c1 == std::string::npos) {
            // Without a number a call fault spoils every call; a request fault needs its request.
            if (spoilsACall(k->kind))
                out.push_back(f);
            else
                ignore();
            continue;
        }
        char* stop = nullptr;
        f.command = std::strtoul(item.c_str() + c1 + 1, &stop, 10);
        if (f.command == 0 || (*stop != '\0' && *stop != ':')) {
            ignore();
            continue;
        }
        if (*stop == ':') {
            f.arg = std::strtol(stop + 1, nullptr, 0);
            f.argGiven = true;
        }
        out.push_back(f);
    }
    return out;
}

sim::ArchiveContent loadArchive() {
    auto a = std::make_unique<Archive>();
    std::memset(static_cast<void*>(a.get()), 0, sizeof(Archive));
    if (const char* project = env("VRK12_SIM_PROJECT")) {
        const ProjectReadResult r = readProjectFile(QString::fromLocal8Bit(project), *a);
        if (!r.ok())
            std::fprintf(stderr, "instrument simulator: %s: %s; the archive is empty\n", project,
                         projectReadErrorText(r).toLocal8Bit().constData());
    } else {
        synthesizeArchive(*a, 120, 1);
    }
    sim::ArchiveContent c;
    const auto* first = reinterpret_cast<const uint8_t*>(a->Records);
    c.records.assign(first, first + size_t(a->RecordCount) * sizeof(GaugeRecord));
    c.soilNames.assign(a->SoilNames, a->SoilNames + NameTableSize);
    c.objectNames.assign(a->ObjectNames, a->ObjectNames + NameTableSize);
    return c;
}

std::filesystem::path dataFolder() {
    if (const char* d = env("VRK12_SIM_DATA"))
        return d;
    std::error_code ec;
    return std::filesystem::temp_directory_path(ec) / "vrk12-instrument-sim";
}

void configure(Simulator& s) {
    describeDevice(s);
    s.faults = parseFaults(env("VRK12_SIM_FAULT"));
    const char* latency = env("VRK12_SIM_LATENCY_US");
    s.latencyUs = latency ? std::strtoul(latency, nullptr, 10) : 0;
    const char* present = env("VRK12_SIM_PRESENT");
    s.present = !(present && std::strcmp(present, "0") == 0);
    const char* misuse = env("VRK12_SIM_MISUSE_LOG");
    s.misuseLog = misuse ? misuse : "";
    s.vanished = false;
    s.commands = 0;
    s.opens = 0;
    s.configures = 0;
    s.claims = 0;
    s.firstTransferNs = -1;
    s.lastTransferNs = -1;
    s.busesFound = false;
    s.listedDevice = false;
    s.answerPending = false;
    s.answerWithheld = false;
    s.pending.clear();
    s.bus.devices = nullptr;
    s.instrument.reset(loadArchive(), dataFolder());
}

// The latency of one transfer, kept to the microsecond: a plain sleep overshoots by a tenth of
// a millisecond or more, which would be charged to the program in its timings. The last
// stretch is therefore spun.
void pause(unsigned long us) {
    if (!us)
        return;
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::microseconds(us);
    // A virtual machine may wake a sleeper a millisecond late: the last stretch is spun.
    constexpr auto Spun = std::chrono::microseconds(1500);
    if (std::chrono::microseconds(us) > Spun)
        std::this_thread::sleep_until(end - Spun);
    while (Clock::now() < end) {
        // Busy on purpose: giving the core away here could cost a whole time slice.
    }
}

long long nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A failure of the device (gone, faulty, silent): the caller did nothing wrong.
int fail(Simulator& s, int code, const char* what) {
    s.lastError = what;
    return code;
}

// A call the caller should not have made: refused as the device would, and logged.
int misuse(Simulator& s, const char* function, int code, const char* what) {
    if (!s.misuseLog.empty()) {
        if (std::FILE* f = std::fopen(s.misuseLog.c_str(), "a")) {
            std::fprintf(f, "%s: %s\n", function, what);
            std::fclose(f);
        }
    }
    return fail(s, code, what);
}

// The handle behind `dev` if it is open, else null after logging the misuse.
Handle* openHandle(Simulator& s, usb_dev_handle* dev, const char* function) {
    if (!dev) {
        misuse(s, function, ErrInvalid, "null handle");
        return nullptr;
    }
    const auto it = s.handles.find(reinterpret_cast<HandleKey>(dev));
    if (it == s.handles.end()) {
        misuse(s, function, ErrInvalid, "closed or unknown handle");
        return nullptr;
    }
    return &it->second;
}

// The open handle behind `dev` while its device is on the bus: 0, else the error.
int liveHandle(Simulator& s, usb_dev_handle* dev, Handle*& h, const char* function) {
    h = openHandle(s, dev, function);
    if (!h)
        return ErrInvalid;
    if (s.vanished)
        return fail(s, ErrNoDevice, "No such device");
    return 0;
}

// Checks a handle for a transfer; 0 when it may move data.
int transferAllowed(Simulator& s, usb_dev_handle* dev, int ep, int expectedEp,
                    const char* function) {
    Handle* h = nullptr;
    if (const int error = liveHandle(s, dev, h, function))
        return error;
    if (!h->configured || !h->claimed)
        return misuse(s, function, ErrPermission, "interface not claimed");
    if (ep != expectedEp)
        return misuse(s, function, ErrInvalid, "invalid endpoint");
    return 0;
}

// The fault that spoils this call of an open, configure or claim, if any. `call` counts the
// calls of that function since usb_init.
const Fault* callFault(const Simulator& s, FaultKind kind, unsigned long call) {
    const auto it = std::find_if(s.faults.begin(), s.faults.end(), [&](const Fault& f) {
        return f.kind == kind && (f.command == 0 || f.command == call);
    });
    return it == s.faults.end() ? nullptr : &*it;
}

// The entry points with nothing behind them here (or nothing to do): the handle is checked as
// everywhere, then `result` comes back; an ErrInvalid one counts as misuse.
int handleOnly(usb_dev_handle* dev, const char* function, int result) {
    Simulator& s = simulator();
    std::lock_guard lock(s.mutex);
    Handle* h = nullptr;
    if (const int error = liveHandle(s, dev, h, function))
        return error;
    return result == ErrInvalid ? misuse(s, function, ErrInvalid, "not supported") : result;
}

// Spoils the answer of the current command as the faults for it say.
void applyFaults(Simulator& s, uint8_t code) {
    for (const Fault& f : s.faults) {
        if (f.command != s.commands || spoilsACall(f.kind))
            continue;
        std::vector<uint8_t>& a = s.pending;
        switch (f.kind) {
        case FaultKind::Refuse:
            a = sim::refusal(code, f.arg < 0 ? uint8_t(sim::InvalidParameter) : uint8_t(f.arg));
            break;
        case FaultKind::Short: {
            // Never 3 bytes: that would read as a refusal.
            size_t len = f.arg >= 0 ? size_t(f.arg) : a.size() / 2;
            if (len == 3)
                len = 2;
            a.resize(std::min(len, a.size()));
            break;
        }
        case FaultKind::BadStart:
            if (!a.empty())
                a[0] = 0x55;
            break;
        case FaultKind::BadCode:
            if (a.size() > 1)
                a[1] = uint8_t(a[1] ^ 0x20);
            break;
        case FaultKind::BadCount:
            // Address and count answers get a value out of range, the others a wrong count.
            if (a.size() == 8 && (code == 4 || code == 5 || code == 6)) {
                const uint32_t v = code == 6 ? 2048 : sim::FlashSize;
                for (int i = 0; i < 4; ++i)
                    a[4 + i] = uint8_t(v >> (8 * i));
            } else if (a.size() >= 4) {
                a[2] = uint8_t(a[2] + 1);
            }
            break;
        case FaultKind::Timeout:
            s.answerWithheld = true;
            s.withheldWaitMs = f.arg;
            break;
        case FaultKind::Vanish:
        case FaultKind::Open:
        case FaultKind::Configure:
        case FaultKind::Claim:
            break;
        }
    }
}

// Handles still open when the library goes away were lost by the caller: the real library
// would keep the device busy until the process ends.
struct LostHandles {
    ~LostHandles() {
        Simulator& s = simulator();
        std::lock_guard lock(s.mutex);
        if (!s.handles.empty()) {
            const std::string what = std::to_string(s.handles.size()) + " handle(s) never closed";
            misuse(s, "unload", 0, what.c_str());
        }
    }
} lostHandles;

} // namespace

extern "C" {

void usb_init(void) {
    Simulator& s = simulator();
    std::lock_guard lock(s.mutex);
    configure(s);
}

void usb_set_debug(int) {}

int usb_find_busses(void) {
    Simulator& s = simulator();
    std::lock_guard lock(s.mutex);
    const int changes = s.busesFound ? 0 : 1;
    s.busesFound = true;
    return changes;
}

int usb_find_devices(void) {
    Simulator& s = simulator();
    std::lock_guard lock(s.mutex);
    const bool listed = s.busesFound && s.present && !s.vanished;
    const int changes = listed != s.listedDevice ? 1 : 0;
    s.listedDevice = listed;
    s.bus.devices = listed ? &s.device : nullptr;
    return changes;
}

struct usb_bus* usb_get_busses(void) {
    Simulator& s = simulator();
    std::lock_guard lock(s.mutex);
    return s.busesFound ? &s.bus : nullptr;
}

usb_dev_handle* usb_open(struct usb_device* dev) {
    Simulator& s = simulator();
    std::lock_guard lock(s.mutex);
    if (dev != &s.device) {
        misuse(s, __func__, ErrInvalid, "not a device of this bus");
        return nullptr;
    }
    if (!s.present || s.vanished) {
        fail(s, ErrNoDevice, "No such device");
        return nullptr;
    }
    // As without the udev rule: the device is there but may not be opened.
    if (callFault(s, FaultKind::Open, ++s.opens)) {
        fail(s, ErrAccess, "Permission denied");
        return nullptr;
    }
    s.handles.emplace(++s.lastHandle, Handle{});
    return reinterpret_cast<usb_dev_handle*>(s.lastHandle);
}

// Closing works on a device that has left the bus: the handle is freed all the same.
int usb_close(usb_dev_handle* dev) {
    Simulator& s = simulator();
    std::lock_guard lock(s.mutex);
    if (!openHandle(s, dev, __func__))
        return ErrInvalid;
    s.handles.erase(reinterpret_cast<HandleKey>(dev));
    return 0;
}

struct usb_device* usb_device(usb_dev_handle* dev) {
    Simulator& s = simulator();
    std::lock_guard lock(s.mutex);
    return openHandle(s, dev, __func__) ? &s.device : nullptr;
}

int usb_set_configuration(usb_dev_handle* dev, int configuration) {
    Simulator& s = simulator();
    std::lock_guard lock(s.mutex);
    Handle* h = nullptr;
    if (const int error = liveHandle(s, dev, h, __func__))
        return error;
    if (configuration != 1)
        return misuse(s, __func__, ErrInvalid, "no such configuration");
    if (const Fault* f = callFault(s, FaultKind::Configure, ++s.configures))
        return fail(s, f->argGiven ? int(f->arg) : ErrBusy, "configuration refused");
    h->configured = true;
    return 0;
}

int usb_claim_interface(usb_dev_handle* dev, int interface) {
    Simulator& s = simulator();
    std::lock_guard lock(s.mutex);
    Handle* h = nullptr;
    if (const int error = liveHandle(s, dev, h, __func__))
        return error;
    if (!h->configured)
        return misuse(s, __func__, ErrPermission, "device not configured");
    if (interface != 0)
        return misuse(s, __func__, ErrInvalid, "no such interface");
    if (const Fault* f = callFault(s, FaultKind::Claim, ++s.claims))
        return fail(s, f->argGiven ? int(f->arg) : ErrBusy, "interface busy");
    h->claimed = true;
    return 0;
}

int usb_release_interface(usb_dev_handle* dev, int interface) {
    Simulator& s = simulator();
    std::lock_guard lock(s.mutex);
    Handle* h = openHandle(s, dev, __func__);
    if (!h)
        return ErrInvalid;
    if (interface != 0 || !h->claimed)
        return misuse(s, __func__, ErrInvalid, "interface not claimed");
    h->claimed = false;
    return 0;
}

int usb_bulk_write(usb_dev_handle* dev, int ep, const char* bytes, int size, int) {
    Simulator& s = simulator();
    unsigned long latency;
    int result;
    {
        std::lock_guard lock(s.mutex);
        latency = s.latencyUs;
        result = transferAllowed(s, dev, ep, EndpointOut, __func__);
        if (result == 0 && (!bytes || size <= 0))
            result = misuse(s, __func__, ErrInvalid, "empty transfer");
        if (result == 0) {
            if (s.firstTransferNs < 0)
                s.firstTransferNs = nowNs();
            ++s.commands;
            if (std::any_of(s.faults.begin(), s.faults.end(), [&](const Fault& f) {
                    return f.kind == FaultKind::Vanish && f.command == s.commands;
                })) {
                s.vanished = true;
                s.answerPending = false;
                result = fail(s, ErrNoDevice, "No such device");
            } else {
                const auto* req = reinterpret_cast<const uint8_t*>(bytes);
                s.pending = s.instrument.answer(req, size_t(size));
                s.answerPending = true;
                s.answerWithheld = false;
                applyFaults(s, size > 1 ? req[1] : 0);
                result = size;
            }
        }
    }
    pause(latency);
    return result;
}

int usb_bulk_read(usb_dev_handle* dev, int ep, char* bytes, int size, int timeout) {
    Simulator& s = simulator();
    unsigned long latency;
    long waitMs = -1;
    int result;
    {
        std::lock_guard lock(s.mutex);
        latency = s.latencyUs;
        result = transferAllowed(s, dev, ep, EndpointIn, __func__);
        if (result == 0 && (!bytes || size <= 0))
            result = misuse(s, __func__, ErrInvalid, "empty transfer");
        if (result == 0) {
            if (!s.answerPending || s.answerWithheld) {
                // Nothing to send: the read runs into its time-out.
                waitMs = std::max(timeout, 0);
                if (s.answerWithheld && s.withheldWaitMs >= 0)
                    waitMs = std::min(waitMs, s.withheldWaitMs);
                s.answerPending = false;
                s.answerWithheld = false;
                result = fail(s, ErrTimeout, "Time-out");
            } else {
                const size_t n = std::min(s.pending.size(), size_t(size));
                std::memcpy(bytes, s.pending.data(), n);
                s.answerPending = false;
                result = int(n);
            }
        }
    }
    if (waitMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
    pause(latency);
    {
        std::lock_guard lock(s.mutex);
        s.lastTransferNs = nowNs();
    }
    return result;
}

int usb_interrupt_write(usb_dev_handle* dev, int, const char*, int, int) {
    return handleOnly(dev, __func__, ErrInvalid);
}
int usb_interrupt_read(usb_dev_handle* dev, int, char*, int, int) {
    return handleOnly(dev, __func__, ErrInvalid);
}
int usb_control_msg(usb_dev_handle* dev, int, int, int, int, char*, int, int) {
    return handleOnly(dev, __func__, ErrInvalid);
}
int usb_set_altinterface(usb_dev_handle* dev, int alternate) {
    return handleOnly(dev, __func__, alternate == 0 ? 0 : ErrInvalid);
}
int usb_resetep(usb_dev_handle* dev, unsigned int) {
    return handleOnly(dev, __func__, 0);
}
int usb_clear_halt(usb_dev_handle* dev, unsigned int) {
    return handleOnly(dev, __func__, 0);
}
int usb_reset(usb_dev_handle* dev) {
    return handleOnly(dev, __func__, 0);
}

int usb_get_string_simple(usb_dev_handle* dev, int index, char* buf, size_t buflen) {
    static const char* const strings[] = {"", "Instrument maker", "VRK-12", "00000001"};
    Simulator& s = simulator();
    std::lock_guard lock(s.mutex);
    Handle* h = nullptr;
    if (const int error = liveHandle(s, dev, h, __func__))
        return error;
    if (!buf || buflen == 0 || index < 1 || index > 3)
        return misuse(s, __func__, ErrInvalid, "no such string");
    std::snprintf(buf, buflen, "%s", strings[index]);
    return int(std::strlen(buf));
}

int usb_get_string(usb_dev_handle* dev, int, int, char*, size_t) {
    return handleOnly(dev, __func__, ErrInvalid);
}
int usb_get_descriptor(usb_dev_handle* dev, unsigned char, unsigned char, void*, int) {
    return handleOnly(dev, __func__, ErrInvalid);
}
int usb_get_descriptor_by_endpoint(usb_dev_handle* dev, int, unsigned char, unsigned char, void*,
                                   int) {
    return handleOnly(dev, __func__, ErrInvalid);
}

char* usb_strerror(void) {
    Simulator& s = simulator();
    std::lock_guard lock(s.mutex);
    static thread_local char text[128];
    std::snprintf(text, sizeof text, "%s", s.lastError.c_str());
    return text;
}

// Not part of libusb: the first transfer and the end of the last since the previous call (or
// usb_init), as steady-clock nanoseconds, -1 when there was none; the next span starts anew.
__attribute__((visibility("default"))) void vrk12_sim_transfer_span(long long* firstNs,
                                                                    long long* lastNs) {
    Simulator& s = simulator();
    std::lock_guard lock(s.mutex);
    if (firstNs)
        *firstNs = s.firstTransferNs;
    if (lastNs)
        *lastNs = s.lastTransferNs;
    s.firstTransferNs = -1;
    s.lastTransferNs = -1;
}

} // extern "C"
