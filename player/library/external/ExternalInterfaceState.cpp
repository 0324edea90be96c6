/*
 * Keeps the functions scripts registered for the container in two lists: the live ones, which
 * lookups search, and the replaced ones, held until the state goes. Each entry carries one
 * reference count, taken when it enters the live list and given back by the destructor. A
 * registration moves a displaced entry to the second list and tells the host, if one is set. Both
 * lists are traced for the collector.
 */
#include "player/library/external/ExternalInterfaceState.h"

#include "gc/GC.h"
#include "legacy/runtime/ExternalInterface.h"
#include "player/script/PlayerAvmCore.h"
#include "player/security/SecurityContext.h"

#include <algorithm>

namespace player {

ExternalInterfaceState::ExternalInterfaceState(PlayerAvmCore& core)
    : grumel::GCRoot(core.gc(), Extent::ExactTracer)
    , m_core(core)
{
}

ExternalInterfaceState::~ExternalInterfaceState()
{
    // A function registered under two names has two entries and two counts, so every entry of both
    // lists is released once.
    for (const ExternalCallback& callback : m_live)
        release(callback.function);
    for (const ExternalCallback& callback : m_replaced)
        release(callback.function);
}

void ExternalInterfaceState::hold(pondrak::ScriptObject* function)
{
    grumel::GC::incrementRef(reinterpret_cast<uintptr_t>(function));
}

void ExternalInterfaceState::release(pondrak::ScriptObject* function)
{
    grumel::GC::decrementRef(reinterpret_cast<uintptr_t>(function));
}

ExternalInterfaceState::Registration ExternalInterfaceState::registerCallback(
    const std::string& name, SecurityContext* context, pondrak::ScriptObject* function)
{
    auto held = std::find_if(m_live.begin(), m_live.end(), [&](const ExternalCallback& entry) { return entry.name == name; });
    bool replacing = held != m_live.end();
    if (replacing) {
        // A name already held needs both contexts: when either is null the call is refused, even
        // one that would remove the name.
        if (!context || !held->context || !m_core.security().canAccess(*context, *held->context))
            return Registration::Refused;
        // The replaced registration keeps its function until the player lets it go.
        m_replaced.push_back(*held);
        // Erasing invalidates held, so the copy above comes first. The count moves with the entry,
        // hence no release here.
        m_live.erase(held);
    }
    if (!function) {
        // Removing a name nobody held still answers Removed, but the host is not told.
        if (replacing && m_host)
            m_host->callbackNamed(name, true);
        return Registration::Removed;
    }
    hold(function);
    m_live.insert(m_live.begin(), ExternalCallback { name, context, function });
    if (m_host)
        m_host->callbackNamed(name, false);
    return replacing ? Registration::Replaced : Registration::Added;
}

const ExternalCallback* ExternalInterfaceState::find(const std::string& name) const
{
    // The pointer returned leads into m_live and may dangle after the next registerCallback.
    auto found = std::find_if(m_live.begin(), m_live.end(), [&](const ExternalCallback& entry) { return entry.name == name; });
    return found == m_live.end() ? nullptr : &*found;
}

SecurityContext* ExternalInterfaceState::holderOf(const std::string& name) const
{
    const ExternalCallback* found = find(name);
    return found ? found->context : nullptr;
}

bool ExternalInterfaceState::gcTrace(grumel::GC* gc, size_t)
{
    for (const ExternalCallback& callback : m_live)
        gc->markPointer(callback.function);
    for (const ExternalCallback& callback : m_replaced)
        gc->markPointer(callback.function);
    return false;
}

bool mayScriptHostPage(const SecurityContext* context)
{
    if (!context)
        return false;
    if (context->securityDomain().isPrivileged())
        return true;
    return context->sandboxType() != SandboxType::LocalWithFile;
}

const char* externalBridgeScript()
{
    // The container's value format is the same for every script interface that reaches it.
    return legacy::ExternalInterface::bridgeScript();
}

} // namespace player
