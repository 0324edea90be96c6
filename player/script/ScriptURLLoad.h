#pragma once

#include "player/core/PlayerURLStreamSource.h"
#include "player/script/ScriptLoaders.h"
#include "player/script/URLPermissions.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace player {

class PlayerAvmCore;

// One script load through the host's read streams (URLStream, URLLoader, Sound): the request
// opened as a stream that starts at the player's next URL step, the permission questions put
// to the URL layer while it waits, and the cancelling of its operation. What the stream tells
// goes to the derived load, which turns it into its object's events.
class ScriptURLLoad : public URLReadSink, public std::enable_shared_from_this<ScriptURLLoad> {
public:
    ~ScriptURLLoad() override;

    // The URL to load and what the request sends besides, filled before open.
    std::string url;
    LoaderRequest request;

    // Opens the host's stream, to start at the player's next URL step (redirects put to the
    // load when it checks them); false when the host opens none.
    bool open(PlayerAvmCore& core, SecurityContext& caller, bool checkRedirects);
    // Stops the platform load: nothing more is heard of it.
    void cancel();
    bool isCancelled() const { return m_asyncId < 0; }
    // The host's operation id of the open stream, -1 before it opens and once it ends.
    int64_t operationId() const { return m_asyncId; }

protected:
    // Asks the URL layer on behalf of the caller; a later answer reaches decided only while
    // the load lives.
    template <typename Load>
    URLPermissionAnswer askPermission(const URLPermissionAsk& ask, std::function<void(Load&, bool)> decided)
    {
        std::weak_ptr<ScriptURLLoad> weak = weak_from_this();
        return requestURLPermission(*m_core, m_caller, m_permission, ask, [weak, decided](bool allowed) {
            if (std::shared_ptr<ScriptURLLoad> load = weak.lock())
                decided(static_cast<Load&>(*load), allowed);
        });
    }
    // The permission the stream waits for before it opens (mayOpen), asked once: true once
    // allowed; while the answer is pending the stream is held, and put back in the player's URL
    // queue when allowed; a refusal runs refused, at once or when it comes.
    template <typename Load> bool openWhenAllowed(const URLPermissionAsk& ask, void (Load::*refused)(const URLPermissionAsk&))
    {
        if (m_opening != Opening::Unasked)
            return m_opening == Opening::Allowed;
        m_opening = Opening::Waiting;
        URLPermissionAnswer answer = askPermission<Load>(ask, [ask, refused](Load& load, bool allowed) {
            if (load.isCancelled())
                return;
            if (!allowed) {
                (load.*refused)(ask);
                return;
            }
            load.m_opening = Opening::Allowed;
            load.enqueue();
        });
        if (answer == URLPermissionAnswer::Allowed)
            m_opening = Opening::Allowed;
        else if (answer == URLPermissionAnswer::Refused)
            (static_cast<Load*>(this)->*refused)(ask);
        return answer == URLPermissionAnswer::Allowed;
    }
    // Puts the stream back in the player's URL queue (a stream held by mayOpen goes on).
    void enqueue();
    // The answer to a redirect the stream put to the load.
    void resumeRedirect(bool allowed);
    // The operation was finished by the host: cancelling would find nothing.
    void forgetOperation() { m_asyncId = -1; }

    PlayerAvmCore* m_core { nullptr };
    std::weak_ptr<const void> m_coreLifetime;
    SecurityContext* m_caller { nullptr };
    std::shared_ptr<neturl::URLPermissionRequest> m_permission;

private:
    int64_t m_asyncId { -1 };
    enum class Opening { Unasked, Waiting, Allowed };
    Opening m_opening { Opening::Unasked };
};

} // namespace player
