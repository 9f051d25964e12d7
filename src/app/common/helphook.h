#pragma once
// F1 in any window opens the help at that window's page. The windows cannot know the main
// window (it owns the help and is made after some of them), so they call this hook, which the
// main window sets.

#include <QString>

#include <cstddef>
#include <functional>
#include <utility>

namespace HelpHook {
// Called with the page asked for: a file name of the guide, maybe with "#anchor".
using Handler = std::function<void(const QString& page)>;

// Replaces the handler.
void set(Handler handler);
// A handler that does not care which page was asked for.
void set(std::function<void()> handler);
// No handler: F1 does nothing.
void set(std::nullptr_t);
// Runs the handler, if any, for `page`.
void open(const QString& page);
} // namespace HelpHook

inline void setHelpHandler(std::function<void()> handler) {
    HelpHook::set(std::move(handler));
}
