#pragma once

// The process's audio session as the sound outputs share it: initialised once, a route-change
// listener added once, and the objects that hear interruptions (state 1 began, 0 ended). A
// desktop has no session service: interruptions come only from the host (or the tests)
// through notifyAudioInterruption.
namespace hostios {

using InterruptionCallback = void (*)(void* clientData, int state);

// Runs once; later calls return at once.
void initializeAudioSession();
bool isAudioSessionInitialized();
// Adds the route-change listener once.
void addRouteChangeListener();
bool hasRouteChangeListener();

// Adds a listener; removing takes away the first with the same callback and data (nothing
// when there is none).
void addInterruptionListener(InterruptionCallback callback, void* clientData);
void removeInterruptionListener(InterruptionCallback callback, void* clientData);
int interruptionListenerCount();
// Calls every listener with the state; a listener may remove itself or others meanwhile.
void notifyAudioInterruption(int state);

} // namespace hostios
