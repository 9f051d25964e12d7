#include "usb/screenread.h"

#include <memory>
#include <mutex>

namespace {

std::mutex hooksMutex;
std::shared_ptr<const ScreenReadHooks> currentHooks;

std::shared_ptr<const ScreenReadHooks> hooksNow() {
    std::lock_guard lock(hooksMutex);
    return currentHooks;
}

void forwardStarted() {
    if (const auto h = hooksNow(); h && h->started)
        h->started();
}

void forwardLine(int line) {
    if (const auto h = hooksNow(); h && h->line)
        h->line(line);
}

void forwardFinished() {
    if (const auto h = hooksNow(); h && h->finished)
        h->finished();
}

// The forwarders go into CommandHooks once and then stay: a handler still running from an
// earlier read may be reading them on the worker thread, and replacing a std::function
// under it would be a race. Only somebody who cleared them (tests do) makes this write again.
void installForwarders() {
    if (CommandHooks.screenReadStarted.target<void (*)()>() == nullptr)
        CommandHooks.screenReadStarted = &forwardStarted;
    if (CommandHooks.screenProgress.target<void (*)(int)>() == nullptr)
        CommandHooks.screenProgress = &forwardLine;
    if (CommandHooks.screenReadFinished.target<void (*)()>() == nullptr)
        CommandHooks.screenReadFinished = &forwardFinished;
}

struct HooksInPlace {
    explicit HooksInPlace(const ScreenReadHooks& hooks) {
        installForwarders();
        std::lock_guard lock(hooksMutex);
        currentHooks = std::make_shared<const ScreenReadHooks>(hooks);
    }
    ~HooksInPlace() {
        std::lock_guard lock(hooksMutex);
        currentHooks.reset();
    }
};

} // namespace

ScreenReadEnd readScreen(QByteArray& screen, const RunCommand& run, const ScreenReadHooks& hooks) {
    if (screen.size() != ScreenBufferBytes)
        screen = QByteArray(ScreenBufferBytes, '\0');
    const auto command = std::make_shared<UsbCommand>(CodeScreenshotRd);
    // Shared, not copied: the handler's first write makes the command a picture of its own,
    // on its own thread, while the caller's stays as it was until the command has ended.
    command->payload = screen;
    HooksInPlace inPlace(hooks);
    if (run(command)) {
        screen = command->payload;
        return ScreenReadEnd::Complete;
    }
    // An ended command no longer writes its picture (its result is stored last), so what
    // it holds can be taken. One that has not ended may still be writing: leave it alone.
    if (!command->finished() || command->payload.size() != ScreenBufferBytes)
        return ScreenReadEnd::NoAnswer;
    screen = command->payload;
    return command->succeeded() ? ScreenReadEnd::Complete : ScreenReadEnd::Broken;
}
