/*
 * Ties a clip's script object to its timeline and lets references outlive either of them.
 * Detaching works once: it drops external callbacks while the timeline pointer is still set, then
 * cuts the links both ways. A handle falls back to its stored path and looks the clip up from the
 * root.
 */
#include "legacy/core/ClipObjects.h"

#include "legacy/core/CorePlayer.h"
#include "legacy/runtime/ExternalInterface.h"
#include "render/software/FilterList.h"

namespace legacy {

// Defined here because a by-value parameter needs the complete FilterList type, which the header
// only forward-declares.
void ClipDisplayNode::setFilterList(glimt::render::FilterList filters)
{
    (void)filters;
}

ScriptClipObject::ScriptClipObject(ScriptThread* timeline, CorePlayer* player)
    : ScriptObject(player, 4)
    , m_timeline(timeline)
{
}

ScriptClipObject::~ScriptClipObject()
{
    detach(true);
    m_detached = false;
    m_timeline = nullptr;
}

void ScriptClipObject::detach(bool keepContents)
{
    if (m_detached)
        return;
    m_detached = true;
    if (m_timeline && player() && player()->hasExternalInterfaceState())
        ExternalInterface::removeCallbacksOf(player(), m_timeline, player()->strictExternalCallbackRemoval());
    // A timeline that already points to another script object keeps that link.
    if (m_timeline && m_timeline->legacyObject == this)
        m_timeline->legacyObject = nullptr;
    m_timeline = nullptr;
    if (!keepContents)
        clear();
}

ScriptObjectHandle::ScriptObjectHandle(ScriptObject* object)
    : m_referent(object)
    , m_player(object->player())
{
    // The path is recorded now, while the timeline can still name it; other objects get no path,
    // so resolve answers null once they are cleared.
    if (m_player && object->getTimeline()) {
        m_path = m_player->getTargetPath(object->getTimeline(), '.');
        m_hasPath = true;
    }
}

ScriptObject* ScriptObjectHandle::resolve(Check check) const
{
    // A clip whose timeline is leaving the display list is gone: its path may name another.
    ScriptThread* timeline = m_referent && !m_referent->isCleared() ? m_referent->getTimeline() : nullptr;
    if (!m_referent || m_referent->isCleared() || (timeline && timeline->unloading())) {
        if (!m_hasPath || !m_player)
            return nullptr;
        ScriptThread* found = m_player->findTargetFromRoot(m_path);
        return found && !found->unloading() ? found->legacyObject : nullptr;
    }
    if (check == Check::Apply && m_player && !m_player->canAccessObject(m_referent, false))
        return nullptr;
    return m_referent;
}

} // namespace legacy
