#pragma once
// The instrument's name tables and Ku table as typed operations, shared by the editors and
// vrk12-tool: read a name table, write one name entry, read the Ku table, write one Ku entry
// (and the ten-entry writes made of them). Who carries out a command is the caller's business
// (the editors hand it to the USB worker and wait, the tool runs the handler itself); these
// only make the commands and place what comes back.

#include "model/archive.h"
#include "usb/protocol.h"

#include <cstdint>
#include <functional>
#include <memory>

// The editors wait this long for each command.
constexpr int TableCommandTimeoutMs = 2000;

// Runs one command and gives its outcome: a UsbResultValue once it ended (0 success, 9 link
// error, 10 refused, ...), or -1 when it did not end (time-out, the instrument gone, the
// action given up).
using RunTableCommand = std::function<int(const std::shared_ptr<UsbCommand>& command)>;

// Which of the two name tables.
enum class NameTable { Soils, Objects };

// Reads a whole name table into `table` (NameTableSize bytes). The table changes only when
// the command succeeded.
int readNameTable(NameTable which, uint8_t* table, const RunTableCommand& run);
// Writes entry `index` (0..9) of `table` to the instrument.
int writeNameEntry(NameTable which, int index, const uint8_t* table, const RunTableCommand& run);
// Writes entries 0..9 of `table` in order. -1 as soon as one did not end (the rest are not
// sent); otherwise the first failure of an entry (link error, refusal; the others are still
// written), 0 when all went.
int writeNameTable(NameTable which, const uint8_t* table, const RunTableCommand& run);

// Reads the Ku table into `table` (ten entries), which changes only on success.
int readKuTable(KuEntry* table, const RunTableCommand& run);
// Writes entry `index` (0..9) of `table`.
int writeKuEntry(int index, const KuEntry* table, const RunTableCommand& run);
// Writes the ten entries, with the outcome of writeNameTable.
int writeKuTable(const KuEntry* table, const RunTableCommand& run);
