#pragma once

// Where a script core meets its worker isolate (vm/threads/Isolate.h): the binding that makes
// a core the runtime of an isolate on its thread, the termination error, and what a native
// does when a blocking wait was cut short.

#include "vm/core/Atom.h"
#include "vm/threads/Isolate.h"

#include <string>

namespace pondrak {

class AvmCore;
class Toplevel;

// While alive, the core runs the isolate on the calling thread: the isolate knows the core's
// interrupt words, the thread is registered for the aggregate's safepoints, and natives find
// the isolate of their core. Destruction is the core going away for the isolate: it ends in
// state 6 unless it failed or ended by an exception.
class IsolateCoreBinding {
public:
    IsolateCoreBinding(Isolate* isolate, AvmCore* core);
    ~IsolateCoreBinding();
    IsolateCoreBinding(const IsolateCoreBinding&) = delete;
    IsolateCoreBinding& operator=(const IsolateCoreBinding&) = delete;

    // The core's toplevel is initialised: a starting isolate is running.
    void toplevelReady();

private:
    FixedHeapRef<Isolate> m_isolate;
    AvmCore* m_core;
    AggregateSafepointScope m_safepoints;
};

// The isolate a core runs, or null for a core without one.
Isolate* isolateOfCore(AvmCore* core);

// Error 1513, raised so that no script handler catches it and telemetry does not report it.
[[noreturn]] void throwWorkerTerminated(Toplevel* toplevel);
// After a wait of a Mutex, Condition or channel was cut short: the script-timeout handling of
// the core when its interrupt word says so, else the termination error.
[[noreturn]] void handleInterruptedWait(Toplevel* toplevel);
// Asks the aggregate to end the isolate with that id; the caller's own isolate raises the
// termination error at once. True when a running isolate was told to end.
bool requestWorkerExit(Toplevel* toplevel, int32_t isolateId);

// The text an exception is kept as: an Error's string ("RangeError: Error #1506"), else the
// value's error-message form. Made in a function of its own, so that its destructors never
// live across an exception frame.
std::string exceptionText(AvmCore* core, Atom atom);

// Runs a worker's code in an exception frame. An exception that escapes it ends the isolate in
// state 9 with the exception's text kept (Isolate::uncaughtError); the termination error only
// unwinds. The calling isolate and everything outside it go on in either case.
using WorkerBody = void (*)(Toplevel* toplevel, void* argument);
void runWorkerCode(Isolate* isolate, Toplevel* toplevel, WorkerBody body, void* argument);

} // namespace pondrak
