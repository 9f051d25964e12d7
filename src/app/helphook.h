#pragma once
// F1 in any window opens the help. The windows cannot know the main window (it owns the help
// file and is made after some of them), so they call this hook, which the main window sets.

#include <functional>
#include <utility>

namespace HelpHook {
// Replaces the handler; an empty function makes F1 do nothing.
void set(std::function<void()> handler);
// Runs the handler, if any.
void open();
} // namespace HelpHook

inline void setHelpHandler(std::function<void()> handler) {
    HelpHook::set(std::move(handler));
}
