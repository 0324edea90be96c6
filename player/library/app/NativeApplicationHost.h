#pragma once

#include <optional>
#include <string>
#include <vector>

namespace player {
class PlayerAvmCore;
}

// The host's side of the native application object: what the object asks of the application
// host (identity, descriptor, version, exit) and the events the host dispatches on it. Each call enters the
// player as a script entry of its own (entry bracket, time limit, errors reported).
namespace player::app {

struct ApplicationIdentity {
    std::string applicationID;
    std::string publisherID;
    std::string version;
    // The application.xml text; empty when the bundle has none.
    std::string descriptorXML;
};

// What the object asks of the host.
class NativeApplicationHost {
public:
    virtual ~NativeApplicationHost() = default;
    virtual const ApplicationIdentity& identity() const = 0;
    // NativeApplication.exit: the code the process ends with.
    virtual void exit(int code) = 0;
    // Seconds since the user last gave input.
    virtual int timeSinceLastUserInput() const { return 0; }
};

// The host of the process's main player; without one the identity is empty and exit does
// nothing.
void setNativeApplicationHost(NativeApplicationHost* host);

struct InvokeData {
    std::vector<std::optional<std::string>> arguments; // none: null
    std::string currentDirectory;
    std::optional<std::string> reason;                 // none: null
};

// Dispatches "invoke" (not bubbling, not cancelable); answers whether its default was prevented.
bool dispatchInvokeEvent(PlayerAvmCore& core, const InvokeData& invoke);
// Dispatches a plain event of the type; onlyWithListener skips it when nothing listens.
// Answers whether its default was prevented.
bool dispatchApplicationEvent(PlayerAvmCore& core, const char* type, bool cancelable, bool onlyWithListener);
// The system's network configuration changed: the object reports a burst of changes as one
// "networkChange", 2,000 ms after the last, and every net connection of the player hears it.
void notifyNetworkChange(PlayerAvmCore& core);
// Whether anything hears network changes: a "networkChange" listener, or net connections.
bool watchesNetworkChanges(PlayerAvmCore& core);
// Whether a listener for the type waits on the object (false before any script made it).
bool hasApplicationListener(PlayerAvmCore& core, const char* type);

} // namespace player::app
