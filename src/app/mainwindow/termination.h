#pragma once
// The end of a run that nobody asked for in the window: SIGTERM, SIGINT and SIGHUP (a kill,
// the end of the desktop session, a closed terminal), and the session manager's request to
// save before logging out. None of them may wait for a person.

#include <functional>

class QWidget;

// Installs the signal handlers (once per process; the window must outlive the event loop).
// A signal calls `endSession` (from then on the window keeps unsaved work instead of asking),
// closes a question still open as its Cancel, and then closes `window`. The logout request
// calls `keepUnsavedWork` and leaves the program running, in case the logout is cancelled.
void endOnSignals(QWidget& window, std::function<void()> endSession,
                  std::function<void()> keepUnsavedWork);
