#include "app/common/helphook.h"

#include <utility>

namespace HelpHook {
namespace {
Handler& handler() {
    static Handler h;
    return h;
}
} // namespace

void set(Handler h) {
    handler() = std::move(h);
}

void set(std::function<void()> h) {
    if (!h) {
        handler() = nullptr;
        return;
    }
    handler() = [h = std::move(h)](const QString&) { h(); };
}

void set(std::nullptr_t) {
    handler() = nullptr;
}

void open(const QString& page) {
    // A copy, so that a handler replacing itself does not destroy the running function.
    if (const Handler h = handler())
        h(page);
}
} // namespace HelpHook
