#pragma once
// The desktop's stop signals, SIGTERM and SIGINT. The first one asks the
// program to end as the desktop's quit request does, through the message
// loop; but a main thread stuck in a call (a script that never returns, a
// wait that never ends) never reads that request. So a second signal, or a
// first one while the main thread has not finished a scheduler step for
// kStopSignalStuckMs, ends the process at once with the exit code 1 and a
// trace line. Nothing of the engine's teardown runs then.
//
// The handler only wakes a watching thread of its own, which decides, traces
// and ends the process.

// The main thread without a finished step for this long is taken as stuck.
constexpr unsigned kStopSignalStuckMs = 5000;

// The request to end that the first signal makes: true when it is on its way
// (HostPostQuit for the program); false ends the process as a stuck thread
// does. Called on the watching thread.
using StopRequest = bool (*)();

// Installs the handlers of SIGTERM and SIGINT (once a process; a second call
// only changes the request and the delay). Done before the desktop's layer
// starts, which then keeps them.
void InstallStopSignals(StopRequest request, unsigned stuckMs = kStopSignalStuckMs);

// The main thread finished a scheduler step (cheap: one atomic store).
void NoteMainThreadStep();
