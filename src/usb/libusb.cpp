/*
 * Loads a libusb-0.1 library at run time and moves bytes to and from the instrument through the
 * function pointers found in it. LoadLibusb has to succeed before an instrument can be found;
 * OpenDevice then searches the buses and opens, configures and claims it, and WriteData and
 * ReadData use the handle that leaves. These methods share the library, the function table and the
 * handle, which are given up in the order handle, table, library. Loading, searching, opening,
 * closing and transfers run inside guardedTo, which is given a reporter for the link's troubles.
 */
#include "usb/libusb.h"

#include "i18n/messages.h"
#include "platform/guarded.h"
#include "platform/usblog.h"

#include <QLibrary>
#include <QtGlobal>

#include <exception>
#include <utility>

// Constructed before main runs, so the constructor only sets the log sink; the library is loaded
// later, by LoadLibusb.
LibUsbTransport LibUSB;

namespace {

// Rows are found by their code and not by position, so the gaps in the numbering need no filler.
struct ErrorRow {
    int code;
    const char16_t* russian; // nullptr: the English text in both languages
    const char16_t* english;
};

// The negated errno values libusb returns, with the texts users have always seen.
constexpr ErrorRow ErrorRows[] = {
    {0, u"", u""},
    {-1, u"LibUsb: Операция запрещена", u"LibUsb: Operation not permitted"},
    {-2, u"LibUsb: Нет такого файла или папки",
     u"LibUsb: No entry, ENOFILE, no such file or directory"},
    {-3, u"LibUsb: Нет такого процесса", u"LibUsb: No such process"},
    {-4, u"LibUsb: Прерванный вызов функции", u"LibUsb: Interrupted function call"},
    {-5, u"LibUsb: Ошибка ввода/вывода", u"LibUsb: I/O error"},
    {-6, u"LibUsb: Нет такого устройства или адреса", u"LibUsb: No such device or address"},
    {-7, u"LibUsb: Слишком длинный список аргументов", u"LibUsb: Arg list too long"},
    {-8, u"LibUsb: Ошибка формата", u"LibUsb: Exec format error"},
    {-9, u"LibUsb: Неверный дескриптор", u"LibUsb: Bad file descriptor"},
    {-10, u"LibUsb: Нет порожденных процессов", u"LibUsb: No child processes"},
    {-11, u"LibUsb: Ресурс временно недоступен", u"LibUsb: Resource temporarily unavailable"},
    {-12, u"LibUsb: Не хватает места", u"LibUsb: Not enough space"},
    {-13, u"LibUsb: Доступ запрещен", u"LibUsb: Permission denied"},
    {-14, u"LibUsb: Неверный адрес", u"LibUsb: Bad address"},
    {-16, nullptr, u"LibUsb: strerror reports \"Resource device\""},
    {-17, u"LibUsb: Файл существует", u"LibUsb: File exists"},
    {-18, u"LibUsb: Неправильная ссылка", u"LibUsb: Improper link (cross-device link?)"},
    {-19, u"LibUsb: Нет такого устройства", u"LibUsb: No such device"},
    {-20, u"LibUsb: Нет такой папки", u"LibUsb: Not a directory"},
    {-21, nullptr, u"LibUsb: Is a directory"},
    {-22, u"LibUsb: Неправильный аргумент", u"LibUsb: Invalid argument"},
    {-23, u"LibUsb: Слишком много открытых файлов в системе",
     u"LibUsb: Too many open files in system"},
    {-24, u"LibUsb: Слишком много открытых файлов", u"LibUsb: Too many open files"},
    {-25, u"LibUsb: Неправильная операция ввода/вывода",
     u"LibUsb: Inappropriate I/O control operation"},
    {-27, u"LibUsb: Файл слишком велик", u"LibUsb: File too large"},
    {-28, u"LibUsb: Нет свободного места на устройстве", u"LibUsb: No space left on device"},
    {-29, nullptr, u"LibUsb: Invalid seek (seek on a pipe?)"},
    {-30, u"LibUsb: Файловая система только для чтения", u"LibUsb: Read-only file system"},
    {-31, u"LibUsb: Слишком много ссылок", u"LibUsb: Too many links"},
    {-32, u"LibUsb: Обрыв в канале", u"LibUsb: Broken pipe"},
    {-33, nullptr, u"LibUsb: Domain error (math functions)"},
    {-34, u"LibUsb: Результат слишком велик (или мал)",
     u"LibUsb: Result too large (possibly too small)"},
    {-38, u"LibUsb: Слишком длинное имя файла", u"LibUsb: Filename too long"},
    {-41, u"LibUsb: Папка не пуста", u"LibUsb: Directory not empty"},
    {-116, u"LibUsb: Тайм-аут", u"LibUsb: Time-out"},
};

#ifdef Q_OS_WIN
// libusb-win32 exports the whole interface; a build that lacks any of it is not one we trust.
constexpr const char* RequiredEntryPoints[] = {
    "usb_bulk_read",
    "usb_bulk_setup_async",
    "usb_bulk_write",
    "usb_cancel_async",
    "usb_claim_interface",
    "usb_clear_halt",
    "usb_close",
    "usb_control_msg",
    "usb_device",
    "usb_find_busses",
    "usb_find_devices",
    "usb_free_async",
    "usb_get_busses",
    "usb_get_descriptor",
    "usb_get_descriptor_by_endpoint",
    "usb_get_string",
    "usb_get_string_simple",
    "usb_get_version",
    "usb_init",
    "usb_install_driver_np",
    "usb_install_driver_np_rundll",
    "usb_install_needs_restart_np",
    "usb_install_service_np",
    "usb_install_service_np_rundll",
    "usb_interrupt_read",
    "usb_interrupt_setup_async",
    "usb_interrupt_write",
    "usb_isochronous_setup_async",
    "usb_open",
    "usb_reap_async",
    "usb_reap_async_nocancel",
    "usb_release_interface",
    "usb_reset",
    "usb_resetep",
    "usb_set_altinterface",
    "usb_set_configuration",
    "usb_set_debug",
    "usb_strerror",
    "usb_submit_async",
    "usb_touch_inf_file_np",
    "usb_touch_inf_file_np_rundll",
    "usb_uninstall_service_np",
    "usb_uninstall_service_np_rundll",
};
constexpr const char* DefaultLibraryName = "libusb0.dll";
#else
constexpr const char* DefaultLibraryName = "libusb-0.1.so.4";
#endif

// What a transfer returns when there is no library or no open device to send it to.
constexpr int NoDevice = -19;

// F comes from the type of the target, so a function is called with the signature its Api field
// declares. Only the presence of the name is checked, not that the exported function has that
// signature. The target is null when the name is missing.
template <typename F> bool resolve(QLibrary& library, const char* name, F& target) {
    target = reinterpret_cast<F>(library.resolve(name));
    return target != nullptr;
}

} // namespace

QString libusbLibraryName() {
    // The environment variable goes before the built-in name, and an empty one counts as unset.
    // Its value is handed to QLibrary as it stands, so it may also be a path.
    const QString fromEnv = qEnvironmentVariable("VRK12_LIBUSB");
    return fromEnv.isEmpty() ? QString::fromLatin1(DefaultLibraryName) : fromEnv;
}

QString libusbErrorText(int code, int language) {
    for (const ErrorRow& row : ErrorRows) {
        if (row.code != code)
            continue;
        // Any language other than LangRussian gets the English text.
        const char16_t* text = (language == LangRussian && row.russian) ? row.russian : row.english;
        return QString::fromUtf16(text);
    }
    // Codes without a row keep their number: -15 gives "LibUsb: Error -15". Code 0 does have a
    // row, with an empty text.
    return QStringLiteral("LibUsb: Error ") + QString::number(code);
}

QString transferDump(const uint8_t* buffer, int length) {
    QString dump = QStringLiteral(" (");
    // At most the first four bytes are shown, so a log line stays short however long the transfer.
    // A null buffer or a length of 0 or less gives " ()".
    const int shown = buffer ? qBound(0, length, 4) : 0;
    for (int i = 0; i < shown; ++i) {
        if (i > 0)
            dump += u' ';
        // Two hexadecimal digits with a leading zero, in capitals: the bytes 5, 160, 0, 31, 34
        // come out as " (05 A0 00 1F)".
        dump += QStringLiteral("%1").arg(buffer[i], 2, 16, QLatin1Char('0')).toUpper();
    }
    dump += u')';
    return dump;
}

QString transferLogLine(bool write, const uint8_t* buffer, int length, int result, int language) {
    QString line =
        write ? QStringLiteral("LibUsb WriteData(), ") : QStringLiteral("LibUsb ReadData(), ");
    line += QString::number(length);
    // Only a transfer of the full length is OK. A short one takes the other branch with its byte
    // count as the code: 3 of 8 bytes gives "8 byte(s), ERROR LibUsb: Error 3".
    if (result == length)
        return line + QStringLiteral(" byte(s), OK") + transferDump(buffer, length);
    return line + QStringLiteral(" byte(s), ERROR ") + libusbErrorText(result, language);
}

LibUsbTransport::LibUsbTransport() : logSink_(LogUSBWrite) {}

LibUsbTransport::~LibUsbTransport() {
    // The handle goes first, because closing it calls into the library. The function pointers are
    // cleared before the unload, after which they would point at code that is no longer mapped.
    closeHandle();
    api_ = Api{};
    if (library_)
        library_->unload();
}

void LibUsbTransport::setLogSink(std::function<void(const QString&)> sink, LogLines lines) {
    // An empty sink brings back LogUSBWrite with all lines, whatever was passed in lines. Both
    // tests of sink here must come before the move below, which may leave it empty.
    defaultSink_ = !sink;
    logLines_ = sink ? lines : LogLines::All;
    logSink_ = sink ? std::move(sink) : std::function<void(const QString&)>(LogUSBWrite);
}

void LibUsbTransport::log(const QString& text) const {
    logSink_(text);
}

// Two of these come with every command: a line is made only for somebody who reads it.
void LibUsbTransport::logTransfer(bool write, const uint8_t* buffer, int length, int result) const {
    // A short transfer counts as failed too, since its result differs from the length.
    if (logLines_ == LogLines::FailedTransfers && result == length)
        return;
    // The log's own switch matters only for the default sink; a caller's sink gets its lines
    // whether that log is on or off.
    if (defaultSink_ && !usbLog().enabled())
        return;
    log(transferLogLine(write, buffer, length, result, LanguageFlag.load()));
}

// The link's troubles go to the status bar of whoever asked, else to the log.
std::function<void(const QString&)> LibUsbTransport::reportTo(UsbUi* ui) {
    // ui is captured as a bare pointer, so the returned function must not be used after the UsbUi
    // is gone.
    return [ui](const QString& text) {
        if (ui)
            ui->errorText(text);
        else
            qWarning("%s", qPrintable(text));
    };
}

bool LibUsbTransport::isLoaded() const {
    return library_ != nullptr;
}

QString LibUsbTransport::ErrorText(int code) const {
    return libusbErrorText(code, LanguageFlag.load());
}

// Gives 0 when the library is ready, also when an earlier call loaded it, 1 when it cannot be
// loaded and 2 when an entry point is missing.
int LibUsbTransport::LoadLibusb(UsbUi& ui) {
    return guardedTo(
        reportTo(&ui), "LibUSB::LoadLibusb",
        [&]() -> int {
            log(QStringLiteral("============================="));
            log(QStringLiteral("=    Initialize LibUsb      ="));
            log(QStringLiteral("============================="));
            if (library_)
                return 0;

            const QString name = libusbLibraryName();
            log(QStringLiteral("LoadLibrary(\"%1\");").arg(name));
            auto library = std::make_unique<QLibrary>(name);
            if (!library->load())
                return 1;
            log(QStringLiteral("LibUsb loaded!"));
            log(QStringLiteral("Library initialize..."));

            Api api;
            bool complete = true;
#ifdef Q_OS_WIN
            // Only asks whether the names are there; the pointers that are kept are resolved
            // below. After the first missing name the rest are not looked up.
            for (const char* entry : RequiredEntryPoints)
                complete = complete && library->resolve(entry) != nullptr;
#endif
            // In the order the library lists them; the first missing one ends the attempt.
            complete = complete && resolve(*library, "usb_bulk_read", api.bulk_read) &&
                       resolve(*library, "usb_bulk_write", api.bulk_write) &&
                       resolve(*library, "usb_claim_interface", api.claim_interface) &&
                       resolve(*library, "usb_close", api.close) &&
                       resolve(*library, "usb_find_busses", api.find_busses) &&
                       resolve(*library, "usb_find_devices", api.find_devices) &&
                       resolve(*library, "usb_get_busses", api.get_busses) &&
                       resolve(*library, "usb_init", api.init) &&
                       resolve(*library, "usb_open", api.open) &&
                       resolve(*library, "usb_set_configuration", api.set_configuration);
            if (!complete) {
                // Destroying a QLibrary does not unload it, so without this call the rejected
                // library would stay in the process.
                library->unload();
                return 2;
            }
            // The members are set only now, so a failed attempt leaves no half-filled table
            // behind. library_ being set is what the other methods take as proof that the search
            // and open pointers can be called.
            api_ = api;
            library_ = std::move(library);
            // libusb-0.1 wants usb_init before any other of its functions, so it runs here, once
            // for each load.
            api_.init();
            log(QStringLiteral("Library initialized!"));
            return 0;
        },
        0);
}

void LibUsbTransport::closeHandle() {
    // Needs api_ as it was when the handle was opened: once the table is cleared, the handle could
    // only be forgotten, not closed. That is why the callers clear api_ afterwards.
    if (DeviceHandle && api_.close)
        api_.close(DeviceHandle);
    // Makes a second call harmless, and tells OpenDevice to open anew and the transfers to answer
    // NoDevice.
    DeviceHandle = nullptr;
}

void LibUsbTransport::Unload() {
    guardedTo(reportTo(nullptr), "LibUSB::Unload", [&] {
        log(QStringLiteral("LibUsb close..."));
        closeHandle();
        api_ = Api{};
        if (library_) {
            library_->unload();
            // An empty library_ makes isLoaded false and lets a later LoadLibusb start over.
            library_.reset();
        }
        log(QStringLiteral("LibUsb closed!"));
        log(QStringLiteral("============================="));
    });
}

// Walks the lists as the last find_busses and find_devices left them, so the callers run those
// first, and only with a library loaded, because get_busses is called unchecked. The first match
// wins when several instruments are connected. The result belongs to the library and must not be
// freed.
struct usb_device* LibUsbTransport::findInstrument() const {
    // The bus list comes from the library; the walk trusts only its next-links.
    for (struct usb_bus* bus = api_.get_busses(); bus; bus = bus->next) {
        for (struct usb_device* dev = bus->devices; dev; dev = dev->next) {
            if (dev->descriptor.idVendor == InstrumentVendorId &&
                dev->descriptor.idProduct == InstrumentProductId)
                return dev;
        }
    }
    return nullptr;
}

// Gives 0 when the instrument is on the bus and 1 when it is not or no library is loaded. It opens
// nothing and leaves the present handle alone.
int LibUsbTransport::CheckDevice(UsbUi& ui) {
    return guardedTo(
        reportTo(&ui), "LibUSB::CheckDevice",
        [&]() -> int {
            if (!library_)
                return 1;
            // Buses before devices: the second call looks for devices on the buses the first one
            // found.
            api_.find_busses();
            api_.find_devices();
            return findInstrument() ? 0 : 1;
        },
        1);
}

QString instrumentNotConnectedText() {
    return Tr(u"Прибор не подключен к шине USB или выключен. Включите прибор, подключите его к "
              u"шине USB и перезапустите программу.",
              u"The device is not connected to the USB bus or turned off. Turn on the device, "
              u"connect it to the USB bus and restart the program.");
}

// Gives 0 with a handle ready for transfers, or 1 with the handle closed and the reason shown
// through ui.
int LibUsbTransport::OpenDevice(UsbUi& ui) {
    return guardedTo(
        reportTo(&ui), "LibUSB::OpenDevice",
        [&]() -> int {
            const auto notConnected = [&] {
                closeHandle();
                ui.errorText(instrumentNotConnectedText());
                return 1;
            };
            if (!library_)
                return notConnected();

            log(QStringLiteral("Find buses and devices..."));
            // Both calls return how much changed since they last ran, which is how a replugged
            // instrument is noticed below.
            const int busChanges = api_.find_busses();
            const int deviceChanges = api_.find_devices();
            log(QStringLiteral("Buses and devices found!"));
            log(QStringLiteral("Device search..."));

            struct usb_device* dev = findInstrument();
            if (!dev)
                return notConnected();

            // With nothing changed on the bus and a handle at hand, the open one is kept and
            // neither configured nor claimed again, so repeated calls cost no more than the
            // search.
            if (busChanges != 0 || deviceChanges != 0 || !DeviceHandle) {
                // A handle from before the bus changed is dropped, not leaked.
                closeHandle();
                // Without the udev rule, or with the instrument pulled out since the search, the
                // library gives no handle; it would dereference a null one in every later call.
                DeviceHandle = api_.open(dev);
                if (!DeviceHandle)
                    return notConnected();
                // A handle that is not configured and claimed moves no data: the open has failed,
                // and the library's own reason is the one worth showing.
                const int configured =
                    api_.set_configuration(DeviceHandle, InstrumentConfiguration);
                if (configured < 0)
                    return openFailed(ui, configured);
                const int claimed = api_.claim_interface(DeviceHandle, InstrumentInterface);
                if (claimed < 0)
                    return openFailed(ui, claimed);
            }
            log(QStringLiteral("Device found!"));
            return 0;
        },
        1);
}

int LibUsbTransport::openFailed(UsbUi& ui, int code) {
    // Drops the half-prepared handle, so that the next OpenDevice finds none and goes through
    // opening, configuring and claiming again.
    closeHandle();
    ui.errorText(ErrorText(code));
    return 1;
}

void LibUsbTransport::CloseDevice() {
    guardedTo(reportTo(nullptr), "LibUSB::CloseDevice", [&] {
        // Only the handle goes; the library stays loaded, so OpenDevice can follow without another
        // LoadLibusb.
        closeHandle();
        log(QStringLiteral("Device closed! (DeviceHandle=NULL)"));
        log(QStringLiteral("--------------"));
    });
}

int LibUsbTransport::WriteData(const uint8_t* buffer, int length, int timeoutMs) {
    // Kept outside the guarded block and set beforehand, so a call without a library or an open
    // handle returns -19, the value readProblemOf takes for an instrument that is gone.
    int result = NoDevice;
    guardedTo(reportTo(nullptr), "LibUSB::WriteData", [&] {
        // The cast drops const only because the libusb-0.1 signature takes a plain char pointer
        // for writing too.
        if (api_.bulk_write && DeviceHandle)
            result = api_.bulk_write(DeviceHandle, EndpointOut,
                                     const_cast<char*>(reinterpret_cast<const char*>(buffer)),
                                     length, timeoutMs);
        // Logged also when nothing was sent, so an attempt without a device shows up as an error
        // line.
        logTransfer(true, buffer, length, result);
    });
    return result;
}

int LibUsbTransport::ReadData(uint8_t* buffer, int length, int timeoutMs) {
    int result = NoDevice;
    guardedTo(reportTo(nullptr), "LibUSB::ReadData", [&] {
        // The buffer must have room for length bytes. A positive result below length means that
        // only so many of them were filled, and the caller has to compare the two.
        if (api_.bulk_read && DeviceHandle)
            result = api_.bulk_read(DeviceHandle, EndpointIn, reinterpret_cast<char*>(buffer),
                                    length, timeoutMs);
        logTransfer(false, buffer, length, result);
    });
    return result;
}
