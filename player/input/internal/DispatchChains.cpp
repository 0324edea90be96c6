/*
 * Works out which nodes a pointer event passes through, then fills in and sends the event's
 * record. prepare comes first and refuses when the target is absent or has no listener, so only a
 * complete record should reach send; emit joins the two for plain events. Over one emitter's life
 * send only ever raises the listener flag, while each event overwrites the prevented state.
 */
#include "player/input/internal/DispatchChains.h"

#include "player/input/GlobalToLocal.h"

#include <cmath>

namespace player::input {

namespace {

constexpr size_t kMaxChain = 100000;

} // namespace

std::vector<InputNodePtr> buildDispatchChain(const InputNodePtr& node, const InputHost& host)
{
    std::vector<InputNodePtr> chain;
    if (!node)
        return chain;
    // Ancestors are checked against the starting node's context, not their neighbour's, and the
    // first refusal hides everything beyond it.
    int context = node->securityContext();
    for (InputNodePtr current = node; current && chain.size() < kMaxChain; current = current->parentNode()) {
        if (current != node && !host.canAccess(context, current->securityContext()))
            break;
        chain.push_back(current);
    }
    return chain;
}

void trimChains(std::vector<InputNodePtr>& newChain, std::vector<InputNodePtr>& oldChain)
{
    // The back of a chain is its outermost node: new [b, a, stage] with an empty old chain becomes
    // [b, a].
    if (newChain.empty() != oldChain.empty()) {
        std::vector<InputNodePtr>& other = newChain.empty() ? oldChain : newChain;
        other.pop_back();
        return;
    }
    // New [b, a, stage] and old [c, a, stage] leave [b] and [c], the nodes that really changed.
    while (!newChain.empty() && !oldChain.empty() && newChain.back() == oldChain.back()) {
        newChain.pop_back();
        oldChain.pop_back();
    }
}

bool EventEmitter::prepare(PointerEventRecord& event, const char* type, const InputNodePtr& target,
    const InputNodePtr& related, bool bubbles, foundation::FloatPoint device)
{
    if (!target || !target->hasDisplayObject() || !m_listener.hasListener(type, *target))
        return false;
    event.type = type;
    event.target = target;
    event.bubbles = bubbles;
    // Whole twips, as the display list places things.
    foundation::FloatPoint stage = deviceToStage(m_scene, device);
    // Rounding comes before the division, so 30.4 twips give 1.5 pixels.
    event.stageX = std::round(stage.x) / 20.0;
    event.stageY = std::round(stage.y) / 20.0;
    if (related) {
        // Different contexts must reach each other both ways before the related object is exposed.
        int a = target->securityContext();
        int b = related->securityContext();
        if (a == b || (m_host.canAccess(a, b) && m_host.canAccess(b, a)))
            event.relatedObject = related;
        else
            event.relatedObjectInaccessible = true;
    }
    // With the mouse locked, the local point keeps the record's initial values.
    if (!m_host.mouseLocked()) {
        foundation::FloatPoint local { device.x, device.y };
        globalToLocalFloat(*target, &m_scene, &local, true, m_host.apiLevel());
        event.localX = local.x / 20.0;
        event.localY = local.y / 20.0;
    }
    event.modifiers = m_host.modifiers();
    event.buttonDown = buttonDown;
    return true;
}

void EventEmitter::send(const PointerEventRecord& event)
{
    bool prevented = false;
    if (m_listener.dispatchPointerEvent(event, &prevented))
        m_anyListener = true;
    m_lastPrevented = prevented;
}

void EventEmitter::emit(const char* type, const InputNodePtr& target, const InputNodePtr& related, bool bubbles,
    foundation::FloatPoint device, int32_t clickCount)
{
    // Input is recorded even when no listener exists, so this precedes prepare.
    if (target && target->hasDisplayObject())
        m_host.recordUserInput();
    PointerEventRecord event;
    if (!prepare(event, type, target, related, bubbles, device))
        return;
    event.clickCount = clickCount;
    send(event);
}

} // namespace player::input
