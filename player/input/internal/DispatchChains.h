#pragma once

#include "player/input/InputEvents.h"

#include <vector>

namespace player::input {

// A node's ancestor chain from the node outward, as far as the security contexts reach (each step
// outward must be accessible from the node's context). Bounded: a cyclic tree stops the walk.
std::vector<InputNodePtr> buildDispatchChain(const InputNodePtr& node, const InputHost& host);

// Drops the common outermost entries of both chains; when exactly one chain was empty from the start,
// the other loses its outermost entry. The outermost node (normally the stage) so never rolls.
void trimChains(std::vector<InputNodePtr>& newChain, std::vector<InputNodePtr>& oldChain);

// The event record with what every pointer event carries: target, related object (cleared across
// inaccessible contexts), bubbling, stage point, local point, modifiers.
class EventEmitter {
public:
    EventEmitter(InputListener& listener, InputHost& host, InputScene& scene)
        : m_listener(listener)
        , m_host(host)
        , m_scene(scene)
    {
    }
    // The record for the type and target, or false when no listener for the type lies on the chain.
    bool prepare(PointerEventRecord& event, const char* type, const InputNodePtr& target, const InputNodePtr& related,
        bool bubbles, foundation::FloatPoint device);
    // Dispatches a prepared record; remembers whether a listener was found and the prevented state.
    void send(const PointerEventRecord& event);
    // prepare and send for events that carry nothing beyond the common fields.
    void emit(const char* type, const InputNodePtr& target, const InputNodePtr& related, bool bubbles,
        foundation::FloatPoint device, int32_t clickCount = 0);

    bool anyListener() const { return m_anyListener; }
    bool lastPrevented() const { return m_lastPrevented; }
    InputScene& scene() { return m_scene; }
    // Set for every event that follows.
    bool buttonDown { false };

private:
    InputListener& m_listener;
    InputHost& m_host;
    InputScene& m_scene;
    bool m_anyListener { false };
    bool m_lastPrevented { false };
};

} // namespace player::input
