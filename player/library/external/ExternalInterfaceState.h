#pragma once

// The player's side of ExternalInterface: the container that hosts the player (a page's script
// engine), when it has one, and the names scripts registered for the container to call.
//
// A desktop application has no container: the core's state then has no host, so the interface
// is unavailable, nothing is evaluated and every request answers nothing. A host that embeds
// the player in a container installs an ExternalHost; the tests install one over Node.js.

#include "gc/GCRoot.h"
#include "player/security/SecurityForward.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pondrak {
class ScriptObject;
}

namespace player {

class PlayerAvmCore;

// The container around the player, as the interface asks of it.
class ExternalHost {
public:
    virtual ~ExternalHost() = default;
    // The id of the player's element in the container's document; none without one.
    virtual std::optional<std::string> objectID() const { return std::nullopt; }
    // Whether the container answers through the element's SetReturnValue.
    virtual bool activeX() const { return false; }
    // The container's answer to script text; none when it answers nothing.
    virtual std::optional<std::string> evaluate(const std::string& text) = 0;
    // The container's answer to an XML call request; none when it answers nothing.
    virtual std::optional<std::string> deliverCall(const std::string& request) = 0;
    // A name the container may now call (or, when removed, no longer).
    virtual void callbackNamed(const std::string& name, bool removed) = 0;
};

// One registration: the name, the context of the code that registered it and the function.
struct ExternalCallback {
    std::string name;
    SecurityContext* context;
    pondrak::ScriptObject* function;
};

// The core's registrations and whether the container got its value-format functions. The
// registered functions are kept alive by the state, a root of the core's collector.
class ExternalInterfaceState final : public grumel::GCRoot {
public:
    explicit ExternalInterfaceState(PlayerAvmCore& core);
    ~ExternalInterfaceState() override;

    // The host is not owned; null takes it away.
    void setHost(ExternalHost* host) { m_host = host; }
    ExternalHost* host() const { return m_host; }

    bool bridgeInstalled() const { return m_bridgeInstalled; }
    void setBridgeInstalled() { m_bridgeInstalled = true; }

    enum class Registration { Added, Replaced, Removed, Refused };
    // Registers the function under the name (a null function removes the name). A name held
    // by code whose context the new caller may not access is refused; the registration it
    // would have replaced stays, the one it replaces goes to the replaced list.
    Registration registerCallback(const std::string& name, SecurityContext* context, pondrak::ScriptObject* function);
    // The live registration of the name, or null.
    const ExternalCallback* find(const std::string& name) const;
    // The context of the live registration of the name, or null.
    SecurityContext* holderOf(const std::string& name) const;
    size_t liveCount() const { return m_live.size(); }
    size_t replacedCount() const { return m_replaced.size(); }

    bool gcTrace(grumel::GC* gc, size_t cursor) override;

private:
    void hold(pondrak::ScriptObject* function);
    void release(pondrak::ScriptObject* function);

    PlayerAvmCore& m_core;
    ExternalHost* m_host { nullptr };
    bool m_bridgeInstalled { false };
    // Newest first.
    std::vector<ExternalCallback> m_live;
    std::vector<ExternalCallback> m_replaced;
};

// Whether code of the context may script the page the player sits in. No container here reports
// a page of its own (the player is the application), so local content that may read files only
// is kept away from it and everything else may.
bool mayScriptHostPage(const SecurityContext* context);

// The script that defines the container's value-format functions, evaluated there once.
const char* externalBridgeScript();

// The container calls a registered name with a request ("<invoke name=... returntype=...>"):
// the registered function's answer, or none when no registration holds the name or the call
// fails. Runs a script entry of the core; called from the player's thread.
std::optional<std::string> invokeExternalCallback(PlayerAvmCore& core, const std::string& name, const std::string& request);

} // namespace player
