#pragma once

#include "legacy/core/CorePlayer.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace legacy {

class ScriptObject;
class ScriptThread;

// A name the host page may call, registered by content. The newer script interface registers its own
// kind through the same list, with the flag byte its registration gave.
class ExternalCallback {
public:
    ExternalCallback(CorePlayer* player, std::string name, int securityDomain)
        : m_player(player)
        , m_name(std::move(name))
        , m_securityDomain(securityDomain)
    {
    }
    virtual ~ExternalCallback() = default;
    ExternalCallback(const ExternalCallback&) = delete;
    ExternalCallback& operator=(const ExternalCallback&) = delete;

    // Runs the callback with the request text; its answer as text.
    virtual std::string invoke(const std::string& request) = 0;
    virtual bool isNewerInterface() const { return false; }
    // The newer interface's registration flag; legacy callbacks carry none.
    virtual bool removedWithTimelines() const { return false; }
    virtual ScriptThread* timeline() const { return nullptr; }

    const std::string& name() const { return m_name; }
    int securityDomain() const { return m_securityDomain; }

protected:
    CorePlayer* m_player;

private:
    std::string m_name;
    int m_securityDomain;
};

// A callback of legacy content: a function object called on the timeline that registered it.
class LegacyExternalCallback final : public ExternalCallback {
public:
    LegacyExternalCallback(CorePlayer* player, std::string name, int securityDomain, ScriptObject* function,
        ScriptThread* timeline);
    ~LegacyExternalCallback() override;
    std::string invoke(const std::string& request) override;
    ScriptThread* timeline() const override { return m_timeline; }

private:
    ScriptObject* m_function;
    ScriptThread* m_timeline;
};

// The player's host-page bridge: whether its script was installed, the active callbacks (newest
// first) and those a later registration of the same name replaced.
struct ExternalInterfaceState {
    bool bridgeInstalled { false };
    std::vector<std::unique_ptr<ExternalCallback>> active;
    std::vector<std::unique_ptr<ExternalCallback>> replaced;
};

// The operations on a player's bridge state, shared by every script interface that reaches the host.
class ExternalInterface {
public:
    // The script that defines the value-format functions in the host page.
    static const char* bridgeScript();
    // Once per player: evaluates the bridge script in the host page.
    static void installBridge(CorePlayer* player);
    // The host page's answer to script text or a request; none for empty text, when the content may not
    // script the host page, or when the host answers nothing (always so without a host page).
    static std::optional<std::string> evaluate(CorePlayer* player, const std::string& script);
    static std::optional<std::string> callHost(CorePlayer* player, const std::string& request);
    // Adds the callback under its name; false (and the callback dropped) when the name is held by content
    // that the new callback's may not access.
    static bool addCallback(CorePlayer* player, std::unique_ptr<ExternalCallback> callback);
    // The host calls a registered name; none when no callback holds it.
    static std::optional<std::string> invokeCallback(CorePlayer* player, const std::string& name,
        const std::string& request);
    // A timeline goes away: its legacy callbacks go; with the stricter rule, the newer interface's
    // flagged callbacks and every replaced callback go too.
    static void removeCallbacksOf(CorePlayer* player, ScriptThread* timeline, bool stricterRule);

    // The value format's text rules.
    static std::string escapeXML(const std::string& text);
    static std::string unescapeXML(const std::string& text);
    // Quotes text for a script string of the host page: line ends, double quotes and backslashes escaped.
    static std::string quoteForScript(const std::string& text);
};

} // namespace legacy
