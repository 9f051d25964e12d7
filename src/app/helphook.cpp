#include "helphook.h"

#include <utility>

namespace HelpHook {
namespace {
std::function<void()>& handler() {
    static std::function<void()> h;
    return h;
}
} // namespace

void set(std::function<void()> h) {
    handler() = std::move(h);
}

void open() {
    // A copy, so that a handler replacing itself does not destroy the running function.
    if (const std::function<void()> h = handler())
        h();
}
} // namespace HelpHook
