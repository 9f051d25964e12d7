/*
 * Reads and writes the instrument's two name tables and its Ku table, with the caller's runner
 * carrying out each command. A read fetches a table whole in one command and copies it out only
 * when it came complete; a write sends ten indexed entries, one command each, and sums them up in
 * one outcome. Both kinds of table go through the same helpers and differ in command codes and
 * sizes.
 */
#include "usb/instrumenttables.h"

#include <cstring>

namespace {

uint8_t readCode(NameTable which) {
    return which == NameTable::Soils ? CodeSoilsRd : CodeObjRd;
}

uint8_t writeCode(NameTable which) {
    return which == NameTable::Soils ? CodeSoilsWr : CodeObjWr;
}

std::shared_ptr<UsbCommand> entryCommand(uint8_t code, int index, const void* entry, int size) {
    TUsbParams params;
    params.Index = uint16_t(index);
    // QByteArray copies the bytes, so the command does not depend on the caller's table
    // afterwards.
    params.Entry = QByteArray(static_cast<const char*>(entry), size);
    return std::make_shared<UsbCommand>(code, std::move(params));
}

// A success whose payload is shorter than the table is not the instrument's table.
int readInto(uint8_t code, void* table, int size, const RunTableCommand& run) {
    const auto command = std::make_shared<UsbCommand>(code);
    const int result = run(command);
    if (result != UsbOk)
        return result;
    if (command->payload.size() < size)
        return UsbAnswerShort;
    std::memcpy(table, command->payload.constData(), size_t(size));
    return UsbOk;
}

int writeAll(const std::function<int(int index)>& writeOne) {
    int outcome = UsbOk;
    for (int index = 0; index < 10; ++index) {
        const int result = writeOne(index);
        if (result < 0)
            return result;
        // The first failure is kept and later ones do not replace it: if entry 2 gives 10 and
        // entry 5 gives 9, the outcome is 10 and entries 6 to 9 are still sent.
        if (outcome == UsbOk)
            outcome = result;
    }
    return outcome;
}

} // namespace

int readNameTable(NameTable which, uint8_t* table, const RunTableCommand& run) {
    return readInto(readCode(which), table, NameTableSize, run);
}

int writeNameEntry(NameTable which, int index, const uint8_t* table, const RunTableCommand& run) {
    // Checked before the index is used to reach into the table.
    if (index < 0 || index >= 10)
        return UsbBadValue;
    return run(entryCommand(writeCode(which), index, table + index * NameEntrySize, NameEntrySize));
}

int writeNameTable(NameTable which, const uint8_t* table, const RunTableCommand& run) {
    return writeAll([&](int index) { return writeNameEntry(which, index, table, run); });
}

int readKuTable(KuEntry* table, const RunTableCommand& run) {
    return readInto(CodeCoefKuRd, table, KuTableBytes, run);
}

int writeKuEntry(int index, const KuEntry* table, const RunTableCommand& run) {
    if (index < 0 || index >= 10)
        return UsbBadValue;
    return run(entryCommand(CodeCoefKuWr, index, &table[index], KuEntryBytes));
}

int writeKuTable(const KuEntry* table, const RunTableCommand& run) {
    return writeAll([&](int index) { return writeKuEntry(index, table, run); });
}
