/*
 * Carries one load's read stream by its operation id: open stores the id, and cancelling,
 * requeueing and answering a redirect all pass it on. open has to come first, because enqueue and
 * resumeRedirect use the core it sets without checking it. Once the id is -1 the load counts as
 * cancelled.
 */
#include "player/script/ScriptURLLoad.h"

#include "foundation/net/NetworkASync.h"
#include "player/core/CorePlayer.h"
#include "player/core/CorePlayerServices.h"
#include "player/globals/CTGlobals.h"
#include "player/script/PlayerAvmCore.h"
#include "player/security/SecurityContext.h"

#include <utility>

namespace player {

ScriptURLLoad::~ScriptURLLoad()
{
    // The stream was given this object as its sink, so it has to stop before the object goes.
    cancel();
    silencePermission(m_permission);
}

bool ScriptURLLoad::open(PlayerAvmCore& core, SecurityContext& caller, bool checkRedirects)
{
    m_core = &core;
    // Held weakly, so the load doesn't keep the core alive and cancel can tell when m_core no
    // longer points to one.
    m_coreLifetime = core.lifetime();
    m_caller = &caller;
    CorePlayerServices* services = core.corePlayer().services();
    if (!services)
        return false;
    URLReadRequest read;
    read.url = url;
    read.requesterURL = caller.url();
    read.contentVersion = int(core.corePlayer().contentVersion());
    read.method = request.method;
    read.contentType = request.contentType;
    read.body = request.body;
    read.headerText = request.headerText;
    read.options = request.options;
    read.bodyFile = request.bodyFile;
    read.bodyTail = request.bodyTail;
    read.checkRedirects = checkRedirects;
    std::string applicationFile;
    if (core.applicationFileOf(url, applicationFile))
        read.applicationFile = std::move(applicationFile);
    m_asyncId = services->openReadStream(read, *this);
    return m_asyncId >= 0;
}

void ScriptURLLoad::cancel()
{
    // The id is cleared before the operation is cancelled, so a second or nested call returns at
    // once.
    int64_t id = std::exchange(m_asyncId, -1);
    // A load finalised after its core (with the heap) has nothing left to stop.
    if (id < 0 || !m_core || m_coreLifetime.expired())
        return;
    // Through the process registry, which outlives the player's services: the operation stops
    // calling this sink at once.
    if (foundation::ASyncManager* registry = m_core->corePlayer().globals().asyncManager()) {
        if (foundation::NetworkASync* operation = registry->findById(id))
            operation->cancel();
    }
}

void ScriptURLLoad::enqueue()
{
    // Without services there is no queue, and the call does nothing.
    if (CorePlayerServices* services = m_core->corePlayer().services())
        services->urlStreams().enqueue(m_asyncId);
}

void ScriptURLLoad::resumeRedirect(bool allowed)
{
    if (CorePlayerServices* services = m_core->corePlayer().services())
        services->resumeRedirect(m_asyncId, allowed);
}

} // namespace player
