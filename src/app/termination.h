#pragma once
// The end of a run that nobody asked for in the window: SIGTERM, SIGINT and SIGHUP (a kill,
// the end of the desktop session, a closed terminal), and the session manager's request to
// save before logging out. None of them may wait for a person.

class TForm1;

// Installs the signal handlers (once per process; the window must outlive the event loop).
// A signal ends the session of `window`: unsaved work goes to its recovery copy, a question
// still open is closed as its Cancel, a running instrument action gives up, and the window
// closes without asking. The logout request writes the recovery copy and leaves the program
// running, in case the logout is cancelled.
void endOnSignals(TForm1& window);
