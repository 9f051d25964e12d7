/*
 * Fetches the instrument's archive, or a whole memory, by sending one command after another
 * through a runner the caller supplies. Both loops make a command, pass it to runRetrying and
 * place the payload only once it has the wanted length. In the archive read the record count
 * decides whether anything more is asked, and the value of the tail command becomes the address at
 * which the chain of records starts. A command that fails for good is turned into a ReadProblem,
 * which the archive read stores with the step and the record so that it can be worded for the user
 * or for the history.
 */
#include "usb/instrumentreads.h"

#include "i18n/messages.h"
#include "model/series.h"

#include <algorithm>
#include <cstring>

namespace {

// What libusb-0.1 returns for a transfer to a device that has left the bus (-ENODEV).
constexpr int DeviceGone = -19;

std::shared_ptr<UsbCommand> command(uint8_t code, uint32_t address = 0, uint16_t length = 0) {
    TUsbParams params;
    params.Addr = address;
    params.Len = length;
    return std::make_shared<UsbCommand>(code, std::move(params));
}

// What came back must be as long as asked; anything else is not the instrument's data.
bool copyPayload(const UsbCommand& c, void* to, int size) {
    // Only a shorter payload is turned down; of a longer one the first size bytes are copied.
    if (c.payload.size() < size)
        return false;
    std::memcpy(to, c.payload.constData(), size_t(size));
    return true;
}

} // namespace

ReadProblem readProblemOf(const UsbCommand& c) {
    switch (c.result.load()) {
    case UsbOk:
        // It ended well, but what came is not what was asked for.
        return ReadProblem::BadAnswer;
    case UsbRefused:
        return ReadProblem::Refused;
    case UsbLinkError:
        // Tested before the sign, because -19 is negative too and would otherwise count as
        // NoAnswer and be tried again.
        if (c.transferResult == DeviceGone)
            return ReadProblem::Disconnected;
        // Zero or a negative value means that no bytes moved, a positive one that some did: -116
        // gives NoAnswer, 12 gives BadAnswer.
        return c.transferResult <= 0 ? ReadProblem::NoAnswer : ReadProblem::BadAnswer;
    default:
        // Never ended: the instrument was not there or did not open, or the run was stopped.
        return ReadProblem::Disconnected;
    }
}

bool runRetrying(const RunCommand& run, std::shared_ptr<UsbCommand>& c, int payloadBytes) {
    for (int attempt = 1;; ++attempt) {
        // A run that ended well with a short payload is a failure here. With payloadBytes at 0 the
        // runner's word alone decides.
        if (run(c) && c->payload.size() >= payloadBytes)
            return true;
        // Tested before the copy is made, so after the third failure c is still the command that
        // failed and the caller can read the reason from it.
        if (attempt >= CommandAttempts || readProblemOf(*c) == ReadProblem::Disconnected)
            return false;
        // The used command holds its result and payload, so the next try gets a new object with
        // the same code and parameters. c is a reference: the caller sees the replacement.
        c = std::make_shared<UsbCommand>(c->code, c->params);
    }
}

namespace {

// The command that failed, and why.
void noteFailure(ArchiveReadFailure& f, const UsbCommand& c) {
    // Fills only what the command itself knows; step, record and records are set by the callers.
    f.code = c.code;
    f.problem = readProblemOf(c);
    f.result = c.result.load();
    f.transferResult = c.transferResult;
}

QString stepText(const ArchiveReadFailure& f) {
    switch (f.step) {
    case ArchiveStep::Count:
        return Tr(u"количества записей архива", u"the number of records in the archive");
    case ArchiveStep::SoilNames:
        return Tr(u"названий грунтов", u"the soil names");
    case ArchiveStep::ObjectNames:
        return Tr(u"названий объектов", u"the object names");
    case ArchiveStep::Tail:
        return Tr(u"адреса архива в памяти прибора",
                  u"where the archive lies in the instrument's memory");
    case ArchiveStep::Records:
        break;
    }
    // Records are counted from 0 inside and from 1 for the user: record 4 of 20 is shown as
    // "record 5 of 20".
    return Tr(u"записи %1 из %2", u"record %1 of %2").arg(f.record + 1).arg(f.records);
}

QString problemText(ReadProblem p) {
    // The full number of tries can be quoted because runRetrying gives up earlier only on
    // Disconnected, whose text names no number.
    const QString tries = QString::number(CommandAttempts);
    switch (p) {
    case ReadProblem::None:
    case ReadProblem::NoAnswer:
        return Tr(u"прибор не ответил (попыток: %1)", u"the instrument did not answer (%1 tries)")
            .arg(tries);
    case ReadProblem::BadAnswer:
        return Tr(u"ответ прибора пришёл неполным или искажённым (попыток: %1)",
                  u"the instrument's answer came incomplete or garbled (%1 tries)")
            .arg(tries);
    case ReadProblem::Refused:
        return Tr(u"прибор отказался выполнить запрос (попыток: %1)",
                  u"the instrument refused the request (%1 tries)")
            .arg(tries);
    case ReadProblem::Disconnected:
        return Tr(u"связь с прибором потеряна: он отключён от USB, выключен или не открывается",
                  u"the connection to the instrument was lost: it was unplugged, switched off "
                  u"or could not be opened");
    }
    return {};
}

} // namespace

QString archiveReadFailureText(const ArchiveReadFailure& f) {
    const QString what = Tr(u"Архив не удалось считать из прибора.",
                            u"The archive could not be read from the instrument.");
    const QString happened =
        Tr(u"При чтении %1 %2.", u"While reading %1, %2.").arg(stepText(f), problemText(f.problem));
    const QString todo =
        f.problem == ReadProblem::Disconnected
            ? Tr(u"Подключите прибор снова, проверьте кабель и повторите чтение.",
                 u"Connect the instrument again, check the cable and try again.")
            : Tr(u"Проверьте USB-кабель и что прибор включён, затем повторите чтение.",
                 u"Check the USB cable and that the instrument is switched on, then try again.");
    // This holds as long as the caller reads into an Archive apart from the open project, since
    // readArchive clears the one it is given before the first command.
    const QString kept =
        Tr(u"Открытый проект не изменён.", u"The open project has not been changed.");
    return what + u'\n' + happened + u'\n' + todo + u'\n' + kept;
}

QString archiveReadFailureDetail(const ArchiveReadFailure& f) {
    return Tr(u"Сбой чтения архива: %1, UsbResult %2, передача %3",
              u"Archive read failed: %1, UsbResult %2, transfer %3")
        .arg(handlerName(f.code).isEmpty() ? QStringLiteral("-") : handlerName(f.code))
        .arg(f.result)
        .arg(f.transferResult);
}

bool readArchive(Archive& a, const RunCommand& run, const ArchiveReadHooks& hooks,
                 ArchiveReadFailure* failure) {
    a.zeroRecordsAndCounts();
    ArchiveReadFailure local;
    ArchiveReadFailure& f = failure ? *failure : local;
    // f is the caller's struct or the local one, so the steps below write to it without a null
    // test; the reset drops what an earlier read left there.
    f = ArchiveReadFailure();
    auto step = [&](ArchiveStep s) {
        // Set before the hook and the command, so that a failure is noted under the step that was
        // running.
        f.step = s;
        if (hooks.step)
            hooks.step(s, a);
    };
    const auto failed = [&](const UsbCommand& c) {
        noteFailure(f, c);
        return false;
    };
    step(ArchiveStep::Count);
    auto count = command(CodeRdCount);
    if (!runRetrying(run, count))
        return failed(*count);
    a.RecordCount = count->value;
    // An empty archive is a success, and neither names nor tail are asked for.
    if (a.RecordCount == 0)
        return true;

    step(ArchiveStep::SoilNames);
    auto soils = command(CodeSoilsRd);
    // The length demanded here is the one copied below, so copyPayload cannot fail and its result
    // is not tested. The object names work the same way.
    if (!runRetrying(run, soils, int(sizeof a.SoilNames)))
        return failed(*soils);
    copyPayload(*soils, a.SoilNames, sizeof a.SoilNames);
    step(ArchiveStep::ObjectNames);
    auto objects = command(CodeObjRd);
    if (!runRetrying(run, objects, int(sizeof a.ObjectNames)))
        return failed(*objects);
    copyPayload(*objects, a.ObjectNames, sizeof a.ObjectNames);

    step(ArchiveStep::Tail);
    auto tail = command(CodeRdTail);
    if (!runRetrying(run, tail))
        return failed(*tail);
    // The minimum is taken unsigned and before the cast, so a huge count ends at MaxRecords and
    // not as a negative int.
    const int records = int(std::min<uint32_t>(a.RecordCount, MaxRecords));
    f.records = records;
    step(ArchiveStep::Records);
    return readArchiveRecords(a, records, tail->value, run, hooks.progress, &f, hooks.record);
}

bool readArchiveRecords(Archive& a, int records, uint32_t address, const RunCommand& run,
                        const std::function<void(int done)>& progress, ArchiveReadFailure* failure,
                        const std::function<void(int record)>& recordStarted) {
    // Keeps the index below MaxRecords. With 0 or a negative number no command is sent and the
    // read succeeds.
    records = std::clamp(records, 0, MaxRecords);
    const auto failed = [&](int i, const UsbCommand& c) {
        if (failure) {
            failure->step = ArchiveStep::Records;
            failure->record = i;
            failure->records = records;
            noteFailure(*failure, c);
        }
        return false;
    };
    // Lives outside the loop so that ResultCheck gets the same state with each record, in the
    // order of reading.
    SeriesFormingState state;
    for (int i = 0; i < records; ++i) {
        if (recordStarted)
            recordStarted(i);
        // The record is filled in place as raw bytes, so the layout of GaugeRecord must match what
        // the instrument sends byte for byte.
        auto* record = reinterpret_cast<uint8_t*>(&a.Records[i]);
        int offset = 0;
        int length = RecordChunkBytes;
        while (offset < int(sizeof(GaugeRecord))) {
            auto chunk = command(CodeFlashRd, address + uint32_t(offset), uint16_t(length));
            if (!runRetrying(run, chunk, length))
                return failed(i, *chunk);
            copyPayload(*chunk, record + offset, length);
            offset += length;
            // Shrinks the last chunk to what remains. For a record of 2484 bytes the offsets 0 to
            // 1500 take 500 bytes each, offset 2000 takes 484, and then the loop ends.
            length = std::min(length, int(sizeof(GaugeRecord)) - offset);
        }
        ResultCheck(a, state, i);
        // The last record has no successor to ask for, and progress is skipped with it: 8 records
        // report 4 only.
        if (i + 1 >= records)
            break;
        // address has stayed at the start of the current record through all its chunks, and that
        // start is what the request for the next one needs.
        auto next = command(CodeRdNextRec, address);
        // A failure here is noted against record i, although its own bytes are already in place.
        if (!runRetrying(run, next))
            return failed(i, *next);
        address = next->value;
        if ((i + 1) % 4 == 0 && progress)
            progress(i + 1);
    }
    return true;
}

MemoryReadEnd readMemory(uint8_t code, uint32_t size, const RunCommand& run,
                         const std::function<bool(const uint8_t*, int, uint32_t)>& sink,
                         uint32_t* failedAt, ReadProblem* problem) {
    uint32_t address = 0;
    while (address < size) {
        // For 65536 bytes this gives 129 chunks of 508 and a last one of 4 at address 65532. A
        // size of 0 ends as Complete without a command.
        const int length = int(std::min<uint32_t>(MemoryChunkBytes, size - address));
        auto chunk = command(code, address, uint16_t(length));
        if (!runRetrying(run, chunk, length)) {
            if (failedAt)
                *failedAt = address;
            if (problem)
                *problem = readProblemOf(*chunk);
            return MemoryReadEnd::CommandFailed;
        }
        // The bytes belong to the chunk and go with it, so a sink that wants to keep them must
        // copy them. When the sink fails, failedAt and problem are left untouched.
        if (!sink(reinterpret_cast<const uint8_t*>(chunk->payload.constData()), length, address))
            return MemoryReadEnd::SinkFailed;
        address += uint32_t(length);
    }
    return MemoryReadEnd::Complete;
}
