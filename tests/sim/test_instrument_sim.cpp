// The simulator driven through raw libusb-0.1 calls, as a loader would drive the real library.

#include "model/projectfile.h"
#include "model/synth.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <usb.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// Holds the libusb-0.1 entry points as pointers looked up by name, so a test can drive the shared
// simulator through usb_ and a second loaded copy through a table of its own. A session runs in a
// fixed order: init, findBusses, findDevices, getBusses, open, setConfiguration, claimInterface,
// then bulkWrite and bulkRead in pairs, and close. The simulator takes its settings from
// environment variables, which the tests set before init. Each signature must match the library's,
// because resolve casts to it unchecked.
struct Usb {
    void (*init)();
    int (*findBusses)();
    int (*findDevices)();
    usb_bus* (*getBusses)();
    usb_dev_handle* (*open)(struct usb_device*);
    int (*close)(usb_dev_handle*);
    int (*setConfiguration)(usb_dev_handle*, int);
    int (*claimInterface)(usb_dev_handle*, int);
    int (*bulkWrite)(usb_dev_handle*, int, const char*, int, int);
    int (*bulkRead)(usb_dev_handle*, int, char*, int, int);
    // The rest of the entry points that take a handle: the program never calls them, but the
    // simulator checks the handle in each.
    struct usb_device* (*device)(usb_dev_handle*);
    int (*releaseInterface)(usb_dev_handle*, int);
    int (*interruptWrite)(usb_dev_handle*, int, const char*, int, int);
    int (*interruptRead)(usb_dev_handle*, int, char*, int, int);
    int (*controlMsg)(usb_dev_handle*, int, int, int, int, char*, int, int);
    int (*setAltinterface)(usb_dev_handle*, int);
    int (*resetep)(usb_dev_handle*, unsigned int);
    int (*clearHalt)(usb_dev_handle*, unsigned int);
    int (*reset)(usb_dev_handle*);
    int (*getStringSimple)(usb_dev_handle*, int, char*, size_t);
    int (*getString)(usb_dev_handle*, int, int, char*, size_t);
    int (*getDescriptor)(usb_dev_handle*, unsigned char, unsigned char, void*, int);
    int (*getDescriptorByEndpoint)(usb_dev_handle*, int, unsigned char, unsigned char, void*, int);
};

// F is deduced from the field, which gives the cast its type. A failed ASSERT leaves only this
// function, so the caller goes on to the next symbol and the field stays null.
template <typename F> void resolve(void* lib, const char* name, F& f) {
    f = reinterpret_cast<F>(dlsym(lib, name));
    ASSERT_NE(f, nullptr) << name;
}

std::vector<uint8_t> bytesOf(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    return {b, b + n};
}

// Little-endian: 78 00 00 00 gives 120. Each byte is widened before the shift, since a promoted
// int would overflow at << 24 for bytes from 0x80 up. The caller makes sure that at + 3 is inside
// the vector.
uint32_t u32At(const std::vector<uint8_t>& a, size_t at) {
    return uint32_t(a[at]) | uint32_t(a[at + 1]) << 8 | uint32_t(a[at + 2]) << 16 |
           uint32_t(a[at + 3]) << 24;
}
uint16_t u16At(const std::vector<uint8_t>& a, size_t at) {
    return uint16_t(a[at] | a[at + 1] << 8);
}

// written and read hold the raw return values, a byte count or a negative error. bytes stays empty
// unless the read returned more than zero.
struct Answer {
    int written = 0;
    int read = 0;
    std::vector<uint8_t> bytes;
};

// Builds the 8-byte header, with address and value little-endian, and appends the payload:
// request(3, 500, 250) is AA 03 F4 01 00 00 FA 00. value is not checked against the payload, which
// lets tests send requests where the two disagree.
std::vector<uint8_t> request(uint8_t code, uint32_t addr, uint16_t value,
                             const std::vector<uint8_t>& payload = {}) {
    std::vector<uint8_t> r{0xAA, code};
    for (int i = 0; i < 4; ++i)
        r.push_back(uint8_t(addr >> (8 * i)));
    r.push_back(uint8_t(value));
    r.push_back(uint8_t(value >> 8));
    r.insert(r.end(), payload.begin(), payload.end());
    return r;
}

// The memset gives every byte a defined value, padding included, before records are compared byte
// for byte. Whatever synthesizeArchive doesn't set stays zero.
std::unique_ptr<Archive> synthetic(int records, uint64_t seed) {
    auto a = std::make_unique<Archive>();
    std::memset(static_cast<void*>(a.get()), 0, sizeof(Archive));
    synthesizeArchive(*a, records, seed);
    return a;
}

// The library and its function table are shared by the whole suite, while the data folder and the
// open handle belong to one test. A test sets its environment variables, calls start(), then
// openInstrument(), and talks through exchange() or the helpers built on it. A variable changed
// after start() needs another start() to count. handle_ must be null or open at all times, because
// TearDown closes whatever it holds.
class InstrumentSim : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // RTLD_LOCAL keeps the simulator's symbols out of the global scope, so they are reached
        // only through dlsym on this handle. The fixture never unloads it, so its state outlives a
        // single test and start() has to reset it.
        lib_ = dlopen(VRK_SIM_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib_, nullptr) << dlerror();
        resolve(lib_, "usb_init", usb_.init);
        resolve(lib_, "usb_find_busses", usb_.findBusses);
        resolve(lib_, "usb_find_devices", usb_.findDevices);
        resolve(lib_, "usb_get_busses", usb_.getBusses);
        resolve(lib_, "usb_open", usb_.open);
        resolve(lib_, "usb_close", usb_.close);
        resolve(lib_, "usb_set_configuration", usb_.setConfiguration);
        resolve(lib_, "usb_claim_interface", usb_.claimInterface);
        resolve(lib_, "usb_bulk_write", usb_.bulkWrite);
        resolve(lib_, "usb_bulk_read", usb_.bulkRead);
        resolve(lib_, "usb_device", usb_.device);
        resolve(lib_, "usb_release_interface", usb_.releaseInterface);
        resolve(lib_, "usb_interrupt_write", usb_.interruptWrite);
        resolve(lib_, "usb_interrupt_read", usb_.interruptRead);
        resolve(lib_, "usb_control_msg", usb_.controlMsg);
        resolve(lib_, "usb_set_altinterface", usb_.setAltinterface);
        resolve(lib_, "usb_resetep", usb_.resetep);
        resolve(lib_, "usb_clear_halt", usb_.clearHalt);
        resolve(lib_, "usb_reset", usb_.reset);
        resolve(lib_, "usb_get_string_simple", usb_.getStringSimple);
        resolve(lib_, "usb_get_string", usb_.getString);
        resolve(lib_, "usb_get_descriptor", usb_.getDescriptor);
        resolve(lib_, "usb_get_descriptor_by_endpoint", usb_.getDescriptorByEndpoint);
    }

    void SetUp() override {
        ASSERT_TRUE(data_.isValid());
        // setenv acts on the whole process, so a fault or project set by an earlier test would
        // otherwise leak into this one.
        for (const char* v :
             {"VRK12_SIM_PROJECT", "VRK12_SIM_FAULT", "VRK12_SIM_LATENCY_US", "VRK12_SIM_PRESENT"})
            unsetenv(v);
        setenv("VRK12_SIM_DATA", data_.path().toLocal8Bit().constData(), 1);
        setenv("VRK12_SIM_MISUSE_LOG", misuseLogPath().toLocal8Bit().constData(), 1);
    }

    void TearDown() override {
        // Tests that close the handle themselves must set handle_ to null, or this would be a
        // second close, which the simulator logs as misuse.
        if (handle_)
            usb_.close(handle_);
        handle_ = nullptr;
    }

    // usb_init with the environment as the test left it.
    void start() { usb_.init(); }

    QString misuseLogPath() const { return data_.filePath("misuse.log"); }
    // What the simulator refused as misuse so far, one "function: why" line each.
    QStringList misuse() const {
        QFile log(misuseLogPath());
        // A log that doesn't exist counts as no misuse, so tests can compare with an empty list.
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    // Takes effect at the next start(). Each call overwrites the same file, so only the last
    // archive is served. If writing fails, the ASSERT leaves just this function and the variable
    // keeps its former value.
    void serve(const Archive& a) {
        const QString path = data_.filePath("served.vrk12");
        ASSERT_TRUE(writeProjectFile(path, a, {}));
        setenv("VRK12_SIM_PROJECT", path.toLocal8Bit().constData(), 1);
    }

    // Scans again on every call, so a device that has vanished since is no longer found. The
    // returned pointer belongs to the library's own list and must not be freed.
    struct usb_device* findInstrument() {
        usb_.findBusses();
        usb_.findDevices();
        for (usb_bus* bus = usb_.getBusses(); bus; bus = bus->next)
            for (struct usb_device* d = bus->devices; d; d = d->next)
                if (d->descriptor.idVendor == 0x0483 && d->descriptor.idProduct == 0x0130)
                    return d;
        return nullptr;
    }

    // The handle is kept in handle_ for exchange() and TearDown. An earlier handle is overwritten,
    // not closed, so close it first. Configuration has to come before the claim, or the claim is
    // refused. If either step fails, the test is marked failed but the handle is still returned.
    usb_dev_handle* openInstrument() {
        struct usb_device* d = findInstrument();
        if (!d)
            return nullptr;
        handle_ = usb_.open(d);
        if (handle_) {
            EXPECT_EQ(usb_.setConfiguration(handle_, 1), 0);
            EXPECT_EQ(usb_.claimInterface(handle_, 0), 0);
        }
        return handle_;
    }

    // Sends on endpoint 0x01 and reads the answer on 0x82. The read is tried even when the write
    // failed, so a test can check both results, as with a vanished device. timeout applies to the
    // read only.
    Answer exchange(const std::vector<uint8_t>& req, int readSize = 4096, int timeout = 3000) {
        Answer a;
        a.written = usb_.bulkWrite(handle_, 0x01, reinterpret_cast<const char*>(req.data()),
                                   int(req.size()), 3000);
        // At least one byte, so that data() is a valid pointer even for a readSize of 0.
        std::vector<char> buf(size_t(std::max(readSize, 1)));
        a.read = usb_.bulkRead(handle_, 0x82, buf.data(), readSize, timeout);
        if (a.read > 0)
            a.bytes = bytesOf(buf.data(), size_t(a.read));
        return a;
    }

    // A command that must succeed; its payload.
    std::vector<uint8_t> payloadOf(const std::vector<uint8_t>& req) {
        const Answer a = exchange(req);
        EXPECT_EQ(a.written, int(req.size()));
        // The length is tested first because the next two conditions index the bytes. A refusal is
        // only three bytes long (start byte, code, status), so it ends here too.
        if (a.read < 4 || a.bytes[0] != 0xAA || a.bytes[1] != req[1]) {
            ADD_FAILURE() << "command " << int(req[1]) << " answered " << a.read;
            return {};
        }
        return {a.bytes.begin() + 4, a.bytes.end()};
    }

    // The value 2 asks for two 16-bit words, the 4 bytes of one number. An answer of another size
    // gives 0xFFFFFFFF, which matches no count or address the tests expect.
    uint32_t valueOf(uint8_t code, uint32_t addr = 0) {
        const std::vector<uint8_t> p = payloadOf(request(code, addr, 2));
        return p.size() == 4 ? u32At(p, 0) : 0xFFFFFFFFu;
    }

    // Reads in steps of 508 bytes, which with the 4-byte answer header makes 512. size must be
    // even, since the request counts 16-bit words. For 0x10000 bytes that is 129 full steps and a
    // last one of 4. On a wrong answer it returns what it has so far, so callers check the size.
    std::vector<uint8_t> readMemory(uint8_t code, uint32_t size) {
        std::vector<uint8_t> out;
        for (uint32_t addr = 0; addr < size;) {
            const uint32_t len = std::min<uint32_t>(508, size - addr);
            const std::vector<uint8_t> p = payloadOf(request(code, addr, uint16_t(len / 2)));
            if (p.size() != len)
                return out;
            out.insert(out.end(), p.begin(), p.end());
            addr += len;
        }
        return out;
    }

    static inline void* lib_ = nullptr;
    static inline Usb usb_{};
    QTemporaryDir data_;
    usb_dev_handle* handle_ = nullptr;
};

TEST_F(InstrumentSim, EnumeratesTheInstrumentOnlyWhenPresent) {
    struct Case {
        const char* present;
        bool listed;
    };
    // The unset case must come first: SetUp clears the variable and nothing in the loop clears it
    // again.
    for (const Case c : {Case{nullptr, true}, Case{"1", true}, Case{"0", false}}) {
        SCOPED_TRACE(c.present ? c.present : "unset");
        if (c.present)
            setenv("VRK12_SIM_PRESENT", c.present, 1);
        start();
        struct usb_device* d = findInstrument();
        EXPECT_EQ(d != nullptr, c.listed);
        // The bus is listed even when the instrument is absent, so an empty bus list would be a
        // different failure.
        ASSERT_NE(usb_.getBusses(), nullptr);
        EXPECT_NE(usb_.getBusses()->dirname[0], '\0');
        if (d) {
            EXPECT_NE(d->filename[0], '\0');
        }
    }
}

// Sends the same 8-byte request at each stage of opening: it fails on a bare handle, fails again
// when only configured, and passes once the interface is claimed. The early claim must fail
// without leaving the interface claimed.
TEST_F(InstrumentSim, RefusesTransfersBeforeConfigurationAndClaim) {
    start();
    struct usb_device* d = findInstrument();
    ASSERT_NE(d, nullptr);
    handle_ = usb_.open(d);
    ASSERT_NE(handle_, nullptr);
    const std::vector<uint8_t> req = request(6, 0, 2);
    const auto write = [&] {
        return usb_.bulkWrite(handle_, 0x01, reinterpret_cast<const char*>(req.data()), 8, 100);
    };
    EXPECT_LT(write(), 0);
    EXPECT_LT(usb_.claimInterface(handle_, 0), 0) << "claim before configuration";
    ASSERT_EQ(usb_.setConfiguration(handle_, 1), 0);
    EXPECT_LT(write(), 0);
    ASSERT_EQ(usb_.claimInterface(handle_, 0), 0);
    EXPECT_EQ(write(), 8);
    char buf[8];
    EXPECT_LT(usb_.bulkRead(handle_, 0x81, buf, 8, 100), 0) << "wrong endpoint";
    EXPECT_LT(usb_.bulkWrite(nullptr, 0x01, buf, 8, 100), 0);
}

TEST_F(InstrumentSim, RefusesANullOrClosedHandleInEveryCallThatTakesOne) {
    start();
    ASSERT_NE(openInstrument(), nullptr);
    usb_dev_handle* const closed = handle_;
    ASSERT_EQ(usb_.close(closed), 0);
    handle_ = nullptr;
    // Another handle is open meanwhile, and the closed one must not pass for it.
    ASSERT_NE(openInstrument(), nullptr);
    // If the library reused the address, the closed handle would be the open one again, and the
    // calls below would succeed and disturb the live session.
    ASSERT_NE(handle_, closed) << "a closed handle came back from usb_open";

    char buf[64] = {};
    // Wraps each entry point as a function from handle to int, so one loop can check them all with
    // otherwise plausible arguments. usb_device returns a pointer, so its null result is turned
    // into the -22 that the others return.
    struct Case {
        const char* function;
        std::function<int(usb_dev_handle*)> call;
    };
    const Case cases[] = {
        {"usb_close", [&](usb_dev_handle* h) { return usb_.close(h); }},
        {"usb_device", [&](usb_dev_handle* h) { return usb_.device(h) ? 0 : -22; }},
        {"usb_set_configuration", [&](usb_dev_handle* h) { return usb_.setConfiguration(h, 1); }},
        {"usb_claim_interface", [&](usb_dev_handle* h) { return usb_.claimInterface(h, 0); }},
        {"usb_release_interface", [&](usb_dev_handle* h) { return usb_.releaseInterface(h, 0); }},
        {"usb_bulk_write", [&](usb_dev_handle* h) { return usb_.bulkWrite(h, 0x01, buf, 8, 100); }},
        {"usb_bulk_read", [&](usb_dev_handle* h) { return usb_.bulkRead(h, 0x82, buf, 8, 100); }},
        {"usb_interrupt_write",
         [&](usb_dev_handle* h) { return usb_.interruptWrite(h, 0x01, buf, 8, 100); }},
        {"usb_interrupt_read",
         [&](usb_dev_handle* h) { return usb_.interruptRead(h, 0x82, buf, 8, 100); }},
        {"usb_control_msg",
         [&](usb_dev_handle* h) { return usb_.controlMsg(h, 0x80, 6, 0x0100, 0, buf, 18, 100); }},
        {"usb_set_altinterface", [&](usb_dev_handle* h) { return usb_.setAltinterface(h, 0); }},
        {"usb_resetep", [&](usb_dev_handle* h) { return usb_.resetep(h, 0x82); }},
        {"usb_clear_halt", [&](usb_dev_handle* h) { return usb_.clearHalt(h, 0x82); }},
        {"usb_reset", [&](usb_dev_handle* h) { return usb_.reset(h); }},
        {"usb_get_string_simple",
         [&](usb_dev_handle* h) { return usb_.getStringSimple(h, 2, buf, sizeof buf); }},
        {"usb_get_string",
         [&](usb_dev_handle* h) { return usb_.getString(h, 2, 0x0409, buf, sizeof buf); }},
        {"usb_get_descriptor",
         [&](usb_dev_handle* h) { return usb_.getDescriptor(h, USB_DT_DEVICE, 0, buf, 18); }},
        {"usb_get_descriptor_by_endpoint",
         [&](usb_dev_handle* h) {
             return usb_.getDescriptorByEndpoint(h, 0, USB_DT_DEVICE, 0, buf, 18);
         }},
    };
    struct Bad {
        usb_dev_handle* handle;
        const char* why;
    };
    // Collects the log lines in call order: all functions with the null handle, then all with the
    // closed one. The log must match it line for line, so a missing, extra or reordered entry
    // fails.
    QStringList expected;
    for (const Bad bad : {Bad{nullptr, "null handle"}, Bad{closed, "closed or unknown handle"}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.function) + ", " + bad.why);
            EXPECT_EQ(c.call(bad.handle), -22);
            expected << QStringLiteral("%1: %2").arg(c.function, bad.why);
        }
    }
    EXPECT_EQ(misuse(), expected);
    // None of it reached the open handle or counted as a request.
    EXPECT_EQ(usb_.device(handle_), findInstrument());
    // 120 is the record count of the built-in archive, so a right answer here shows the open
    // session still works.
    EXPECT_EQ(valueOf(6), 120u);
    // The returned length leaves out the terminating zero: "VRK-12" is 6 characters.
    EXPECT_EQ(usb_.getStringSimple(handle_, 2, buf, sizeof buf), 6);
    EXPECT_STREQ(buf, "VRK-12");
    // Compared with the count from before, so the valid calls above added no line.
    EXPECT_EQ(misuse().size(), expected.size());
}

TEST_F(InstrumentSim, AProperSessionIsNoMisuse) {
    // Faults are comma-separated. A refusal or a timeout is the simulated instrument's doing, so
    // neither may be logged as the caller's misuse.
    setenv("VRK12_SIM_FAULT", "refuse:1,timeout:2:10", 1);
    start();
    for (int session = 0; session < 2; ++session) {
        ASSERT_NE(openInstrument(), nullptr);
        exchange(request(6, 0, 2), 8, 50);
        EXPECT_EQ(usb_.close(handle_), 0);
        handle_ = nullptr;
    }
    EXPECT_EQ(misuse(), QStringList());
}

TEST_F(InstrumentSim, HandlesLeftOpenAreReportedWhenTheLibraryGoesAway) {
    // A copy of the library is a simulator of its own, which this test may unload.
    const QString copy = data_.filePath("libsim-copy.so");
    ASSERT_TRUE(QFile::copy(QStringLiteral(VRK_SIM_LIBRARY), copy));
    for (const bool closeIt : {true, false}) {
        SCOPED_TRACE(closeIt ? "closed" : "left open");
        // Each round starts without a log, so the second comparison sees only its own entries.
        QFile::remove(misuseLogPath());
#if defined(__SANITIZE_ADDRESS__)
        // The simulator keeps its memory for good, which goes unreachable with the copy.
        __lsan::ScopedDisabler keptForGood;
#endif
        void* lib = dlopen(copy.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib, nullptr) << dlerror();
        // Loading the suite's own file again would return the same handle, and dlclose would then
        // only lower its reference count instead of unloading it.
        ASSERT_NE(lib, lib_);
        // Only the six functions used here are resolved; the other pointers stay null.
        Usb own{};
        resolve(lib, "usb_init", own.init);
        resolve(lib, "usb_find_busses", own.findBusses);
        resolve(lib, "usb_find_devices", own.findDevices);
        resolve(lib, "usb_get_busses", own.getBusses);
        resolve(lib, "usb_open", own.open);
        resolve(lib, "usb_close", own.close);
        own.init();
        own.findBusses();
        own.findDevices();
        ASSERT_NE(own.getBusses(), nullptr);
        usb_dev_handle* h = own.open(own.getBusses()->devices);
        ASSERT_NE(h, nullptr);
        if (closeIt) {
            EXPECT_EQ(own.close(h), 0);
        }
        // The report is written as the library unloads, so the log is read only afterwards. From
        // here on h and all pointers in own are invalid.
        ASSERT_EQ(dlclose(lib), 0);
        EXPECT_EQ(misuse(), closeIt
                                ? QStringList()
                                : QStringList{QStringLiteral("unload: 1 handle(s) never closed")});
    }
}

// "open" fails every open, "open:N" only the Nth one since usb_init. With "open:2" three opens
// give true, false, true. The device stays listed in each case, so the failure shows up in
// usb_open and not in the search.
TEST_F(InstrumentSim, OpenFaultsMakeUsbOpenFail) {
    struct Case {
        const char* fault;
        std::vector<bool> opened; // of three opens in a row
    };
    const Case cases[] = {
        {"open", {false, false, false}},
        {"open:2", {true, false, true}},
        {"refuse:1,open:3", {true, true, false}},
        {"vanish:1", {true, true, true}}, // a request fault leaves opening alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        setenv("VRK12_SIM_FAULT", c.fault, 1);
        start();
        struct usb_device* d = findInstrument();
        ASSERT_NE(d, nullptr) << "the device is listed all the same";
        std::vector<bool> opened;
        for (int i = 0; i < 3; ++i) {
            usb_dev_handle* h = usb_.open(d);
            opened.push_back(h != nullptr);
            if (h) {
                // Closed at once, so that no handle stays open into the next case's usb_init.
                EXPECT_EQ(usb_.close(h), 0);
            }
        }
        EXPECT_EQ(opened, c.opened);
    }
    // A new usb_init counts afresh.
    setenv("VRK12_SIM_FAULT", "open:1", 1);
    start();
    EXPECT_EQ(usb_.open(findInstrument()), nullptr);
    start();
    // Failing a second time shows the reset: had the count gone on, this would be open number 2
    // and "open:1" would let it through.
    EXPECT_EQ(usb_.open(findInstrument()), nullptr);
    EXPECT_EQ(misuse(), QStringList()) << "a fault is not misuse";
}

TEST_F(InstrumentSim, ConfigureAndClaimFaultsLeaveAHandleThatMovesNothing) {
    // configured and claimed are the results expected on the first handle. A fault may carry the
    // error to return, as in "claim:1:-13"; without one it is -16. secondOpenWorks tells whether a
    // new handle gets through, which depends on whether the fault names one call or all of them.
    struct Case {
        const char* fault;
        int configured;
        int claimed;
        bool secondOpenWorks;
    };
    const Case cases[] = {
        {"configure:1:-5", -5, -1, true}, // claiming an unconfigured device is refused too
        {"configure", -16, -1, false},    {"claim:1", 0, -16, true},
        {"claim:1:-13", 0, -13, true},    {"claim:2", 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        setenv("VRK12_SIM_FAULT", c.fault, 1);
        start();
        struct usb_device* d = findInstrument();
        ASSERT_NE(d, nullptr);
        handle_ = usb_.open(d);
        ASSERT_NE(handle_, nullptr);
        EXPECT_EQ(usb_.setConfiguration(handle_, 1), c.configured);
        EXPECT_EQ(usb_.claimInterface(handle_, 0), c.claimed);
        const std::vector<uint8_t> req = request(6, 0, 2);
        const int written =
            usb_.bulkWrite(handle_, 0x01, reinterpret_cast<const char*>(req.data()), 8, 100);
        // Only a claimed handle moves data. After any earlier failure the write returns -1 and not
        // the injected code.
        EXPECT_EQ(written, c.claimed == 0 ? 8 : -1);
        usb_.close(handle_);
        handle_ = nullptr;

        // There is no start() in between, so the fault count carries over. That is why "claim:2"
        // spares the first handle and hits this one.
        handle_ = usb_.open(d);
        ASSERT_NE(handle_, nullptr);
        // The && skips the claim when configuring failed, so only the first failing step counts.
        const bool works =
            usb_.setConfiguration(handle_, 1) == 0 && usb_.claimInterface(handle_, 0) == 0;
        EXPECT_EQ(works, c.secondOpenWorks);
        if (works) {
            EXPECT_EQ(valueOf(6), 120u);
        }
        usb_.close(handle_);
        handle_ = nullptr;
    }
}

TEST_F(InstrumentSim, CountsTheBuiltInAndAServedArchive) {
    start();
    ASSERT_NE(openInstrument(), nullptr);
    EXPECT_EQ(valueOf(6), 120u);
    usb_.close(handle_);
    handle_ = nullptr;

    // 0 covers an archive without records, which must be reported as 0 and not fall back to the
    // built-in 120.
    for (int records : {0, 1, 37}) {
        serve(*synthetic(records, 5));
        start();
        ASSERT_NE(openInstrument(), nullptr);
        EXPECT_EQ(valueOf(6), uint32_t(records));
        usb_.close(handle_);
        handle_ = nullptr;
    }
}

// Fills the archive to its limit and walks it as a reader would: code 4 gives the address of the
// first record, code 5 the address after a given one, and code 3 reads the bytes there. The
// records must come back in archive order and byte for byte, though their addresses jump back
// once.
TEST_F(InstrumentSim, FullWalkGivesBackEveryRecordAcrossTheWrap) {
    auto a = synthetic(MaxRecords, 7);
    ASSERT_EQ(a->RecordCount, uint32_t(MaxRecords));
    serve(*a);
    start();
    ASSERT_NE(openInstrument(), nullptr);
    ASSERT_EQ(valueOf(6), uint32_t(MaxRecords));
    // 105 words are 210 bytes, the ten names of 21 bytes each in one answer.
    EXPECT_EQ(payloadOf(request(7, 0, 105)), bytesOf(a->SoilNames, NameTableSize));
    EXPECT_EQ(payloadOf(request(9, 0, 105)), bytesOf(a->ObjectNames, NameTableSize));

    std::vector<uint32_t> addresses{valueOf(4)};
    for (int i = 0; i < MaxRecords; ++i) {
        // A copy and not a reference, because the push_back below may move the vector's storage.
        const uint32_t at = addresses.back();
        // Also stops the walk when valueOf failed, since its 0xFFFFFFFF lies far past the end.
        ASSERT_LT(at, 0x800000u);
        std::vector<uint8_t> record;
        // The step is the length set inside the body, so the last, shorter piece ends exactly at
        // RecordBytes.
        for (uint32_t off = 0, len = 500; off < RecordBytes; off += len) {
            len = std::min<uint32_t>(500, uint32_t(RecordBytes) - off);
            const std::vector<uint8_t> chunk = payloadOf(request(3, at + off, uint16_t(len / 2)));
            ASSERT_EQ(chunk.size(), len) << "record " << i;
            record.insert(record.end(), chunk.begin(), chunk.end());
        }
        ASSERT_EQ(record, bytesOf(&a->Records[i], RecordBytes)) << "record " << i;
        // The newest record has no successor, so none is asked for.
        if (i + 1 < MaxRecords)
            addresses.push_back(valueOf(5, at));
    }
    // A set drops duplicates, so equal sizes mean that no address was visited twice.
    EXPECT_EQ(std::set<uint32_t>(addresses.begin(), addresses.end()).size(), addresses.size());
    int wraps = 0;
    for (size_t i = 1; i < addresses.size(); ++i) {
        // Adds 1 for each step back. Addresses 300, 400, 100, 200 give 0 + 1 + 0, one wrap, and
        // the last, 200, lies below the first, 300.
        wraps += addresses[i] < addresses[i - 1];
        EXPECT_NE(addresses[i], addresses[i - 1] + RecordBytes) << "records are not packed";
    }
    EXPECT_EQ(wraps, 1);
    EXPECT_LT(addresses.back(), addresses.front()) << "the newest record lies past the wrap";
}

TEST_F(InstrumentSim, WrittenTablesReadBackAndSurviveARestart) {
    start();
    ASSERT_NE(openInstrument(), nullptr);
    // A name entry is 21 bytes, padded with zeros. A coefficient entry is three floats, 12 bytes,
    // sent and compared in their memory form.
    std::vector<uint8_t> soil(21, 0), object(21, 0), ku(12);
    std::memcpy(soil.data(), "Loam test", 9);
    std::memcpy(object.data(), "Subgrade B", 10);
    const float coeffs[3] = {0.5f, -1.25f, 3e-4f};
    std::memcpy(ku.data(), coeffs, 12);
    std::vector<uint8_t> soilPayload = soil;
    // The request announces 21 bytes but carries 22, which keeps the payload to whole 16-bit
    // words. The extra byte is not part of the entry, so the comparisons below use the 21-byte
    // vector.
    soilPayload.push_back(0);
    std::vector<uint8_t> objectPayload = object;
    objectPayload.push_back(0);

    // A successful write is answered by the 4-byte header alone, with no payload.
    EXPECT_EQ(exchange(request(8, 3, 21, soilPayload)).bytes,
              (std::vector<uint8_t>{0xAA, 8, 0, 0}));
    EXPECT_EQ(exchange(request(10, 9, 21, objectPayload)).bytes,
              (std::vector<uint8_t>{0xAA, 10, 0, 0}));
    EXPECT_EQ(exchange(request(13, 4, 6, ku)).bytes, (std::vector<uint8_t>{0xAA, 13, 0, 0}));

    // The first round reads in the session that wrote, the second after a restart on the same data
    // folder, so the tables must have been stored and not just held in memory.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "same session" : "after usb_init");
        const std::vector<uint8_t> soils = payloadOf(request(7, 0, 105));
        const std::vector<uint8_t> objects = payloadOf(request(9, 0, 105));
        // Here 6 is the word count of one entry, yet the answer holds the whole table: ten entries
        // of 12 bytes, 120 in all.
        const std::vector<uint8_t> table = payloadOf(request(12, 0, 6));
        ASSERT_EQ(soils.size(), 210u);
        ASSERT_EQ(objects.size(), 210u);
        ASSERT_EQ(table.size(), 120u);
        // Entries lie at index times size: name 3 at 3 * 21 = 63, name 9 at 9 * 21 = 189 up to the
        // end, and coefficients 4 at 4 * 12 = 48.
        EXPECT_EQ(std::vector<uint8_t>(soils.begin() + 63, soils.begin() + 84), soil);
        EXPECT_EQ(std::vector<uint8_t>(objects.begin() + 189, objects.end()), object);
        EXPECT_EQ(std::vector<uint8_t>(table.begin() + 48, table.begin() + 60), ku);
        usb_.close(handle_);
        handle_ = nullptr;
        start();
        ASSERT_NE(openInstrument(), nullptr);
    }
}

TEST_F(InstrumentSim, DumpsTheWholeEepromAndFlash) {
    start();
    ASSERT_NE(openInstrument(), nullptr);
    EXPECT_EQ(readMemory(2, 0x10000).size(), 0x10000u);

    const std::vector<uint8_t> flash = readMemory(3, 0x800000);
    // An ASSERT, because readMemory returns a shorter vector on failure and the comparison below
    // indexes into it at tail.
    ASSERT_EQ(flash.size(), 0x800000u);
    // The first record lies in the dump where the archive walk finds it.
    const uint32_t tail = valueOf(4);
    const std::vector<uint8_t> first = payloadOf(request(3, tail, 250));
    ASSERT_EQ(first.size(), 500u);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), flash.begin() + tail));
}

TEST_F(InstrumentSim, ScreenLinesFormADeterministicPicture) {
    start();
    ASSERT_NE(openInstrument(), nullptr);
    std::vector<uint8_t> screen;
    for (uint32_t line = 0; line < 320; ++line) {
        // One line is 240 pixels of 2 bytes plus the 4-byte header: 484. Bytes 2 and 3 of the
        // header repeat the pixel count.
        const Answer a = exchange(request(1, line, 240), 484);
        ASSERT_EQ(a.read, 484) << line;
        ASSERT_EQ(u16At(a.bytes, 2), 240) << line;
        screen.insert(screen.end(), a.bytes.begin() + 4, a.bytes.end());
    }
    std::set<uint16_t> colours;
    for (size_t i = 0; i < screen.size(); i += 2)
        colours.insert(u16At(screen, i));
    // A blank or almost plain picture would pass the size checks; several colours show there is
    // something drawn.
    EXPECT_GE(colours.size(), 8u);
    const Answer again = exchange(request(1, 100, 240), 484);
    EXPECT_TRUE(std::equal(again.bytes.begin() + 4, again.bytes.end(), screen.begin() + 48000));
}

// Each refusal is three bytes: the start byte 0xAA, the code sent, and a status. In these cases 1
// answers an unknown code, 2 an address, index or length out of range, and 4 a request with a
// wrong start byte or missing bytes.
TEST_F(InstrumentSim, RefusesMalformedRequests) {
    start();
    ASSERT_NE(openInstrument(), nullptr);
    const uint32_t tail = valueOf(4);
    struct Case {
        const char* what;
        std::vector<uint8_t> req;
        std::vector<uint8_t> answer;
    };
    std::vector<uint8_t> badStart = request(6, 0, 2);
    badStart[0] = 0x55;
    // The range cases sit right at the limits. 0xFFFE plus 4 bytes ends at 0x10002, past the
    // 0x10000 of the EEPROM; 2047 words are 4094 bytes, and with the header 4098, more than the
    // 4096 that exchange reads. The first screen line and index refused are 320 and 10, since both
    // count from 0.
    const Case cases[] = {
        {"unknown code", request(14, 0, 0), {0xAA, 14, 1}},
        {"code 0", request(0, 0, 0), {0xAA, 0, 1}},
        {"wrong start byte", badStart, {0xAA, 6, 4}},
        {"request too short", {0xAA, 6, 0, 0, 0}, {0xAA, 6, 4}},
        {"screen line 320", request(1, 320, 240), {0xAA, 1, 2}},
        {"EEPROM past its end", request(2, 0xFFFE, 2), {0xAA, 2, 2}},
        {"Flash past its end", request(3, 0x7FFFFE, 2), {0xAA, 3, 2}},
        {"more than a buffer", request(3, 0, 2047), {0xAA, 3, 2}},
        {"next of a non-record", request(5, tail + 1, 2), {0xAA, 5, 2}},
        {"name index 10", request(8, 10, 21, std::vector<uint8_t>(22)), {0xAA, 8, 2}},
        {"name entry missing", request(10, 0, 21), {0xAA, 10, 4}},
        {"Ku index 10", request(13, 10, 6, std::vector<uint8_t>(12)), {0xAA, 13, 2}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(exchange(c.req).bytes, c.answer) << c.what;
    EXPECT_EQ(valueOf(6), 120u) << "still answering";
}

TEST_F(InstrumentSim, InjectsEachFaultAtItsCommand) {
    // Each fault names the second request. check gets that answer and compares lengths before it
    // indexes, because bytes may be short or empty. Its ASSERTs leave only the lambda, so the loop
    // still closes the handle. The short answer must not be 3 bytes long, or it could pass for a
    // refusal.
    struct Case {
        const char* fault;
        std::function<void(const Answer&)> check;
    };
    const Case cases[] = {
        {"refuse:2:6",
         [](const Answer& a) {
             EXPECT_EQ(a.bytes, (std::vector<uint8_t>{0xAA, 6, 6}));
         }},
        {"short:2",
         [](const Answer& a) {
             EXPECT_LT(a.read, 8);
             EXPECT_NE(a.read, 3);
         }},
        {"badstart:2",
         [](const Answer& a) {
             ASSERT_EQ(a.read, 8);
             EXPECT_NE(a.bytes[0], 0xAA);
         }},
        {"badcode:2",
         [](const Answer& a) {
             ASSERT_EQ(a.read, 8);
             EXPECT_NE(a.bytes[1], 6);
         }},
        {"badcount:2",
         [](const Answer& a) {
             ASSERT_EQ(a.read, 8);
             EXPECT_GE(u32At(a.bytes, 4), 2048u);
         }},
        {"timeout:2:10", [](const Answer& a) { EXPECT_EQ(a.read, -116); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        setenv("VRK12_SIM_FAULT", c.fault, 1);
        start();
        ASSERT_NE(openInstrument(), nullptr);
        EXPECT_EQ(valueOf(6), 120u);
        // Reads exactly the 8 bytes of a full answer, header and one number, with a short timeout
        // so the timeout case doesn't hold up the suite.
        const Answer a = exchange(request(6, 0, 2), 8, 50);
        // The fault touches the answer only, so the request itself is still accepted in full.
        EXPECT_EQ(a.written, 8);
        c.check(a);
        EXPECT_EQ(valueOf(6), 120u) << "the next command is answered again";
        usb_.close(handle_);
        handle_ = nullptr;
    }
}

TEST_F(InstrumentSim, SeveralFaultsAndAVanishingDevice) {
    // Both faults share one request count: the first request is refused with status 1, the second
    // is answered, and the third finds the device gone.
    setenv("VRK12_SIM_FAULT", "refuse:1:1,vanish:3", 1);
    start();
    ASSERT_NE(openInstrument(), nullptr);
    EXPECT_EQ(exchange(request(7, 0, 105)).bytes, (std::vector<uint8_t>{0xAA, 7, 1}));
    EXPECT_EQ(valueOf(6), 120u);
    const Answer gone = exchange(request(6, 0, 2));
    EXPECT_EQ(gone.written, -19);
    EXPECT_EQ(gone.read, -19);
    // The device stays gone for later requests too, and a new scan no longer lists it.
    EXPECT_EQ(exchange(request(6, 0, 2)).written, -19);
    EXPECT_EQ(findInstrument(), nullptr);

    // A fresh usb_init starts over without faults.
    unsetenv("VRK12_SIM_FAULT");
    // The handle is closed even though its device vanished; it still belongs to the old session
    // and would otherwise stay open across usb_init.
    usb_.close(handle_);
    handle_ = nullptr;
    start();
    ASSERT_NE(openInstrument(), nullptr);
    EXPECT_EQ(valueOf(6), 120u);
}

TEST_F(InstrumentSim, LatencyIsSpentOnEveryTransfer) {
    setenv("VRK12_SIM_LATENCY_US", "20000", 1);
    start();
    ASSERT_NE(openInstrument(), nullptr);
    // Taken after opening, so time spent on setup cannot make up for a missing delay.
    const auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(valueOf(6), 120u);
    // Each valueOf is one write and one read, so three calls are 6 transfers of 20 ms, at least
    // 120 ms. There is no upper limit, since a busy machine may take longer.
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(6 * 20));
}

} // namespace
