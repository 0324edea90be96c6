#pragma once

#include "legacy/core/ScriptAtom.h"

#include <cstdint>

namespace legacy {

// A growable stack of plain values: arguments and results of calls pass through it. Pushing adds no
// reference and popping drops none; the player keeps every heap object until it is torn down, so the
// values on a stack stay valid while they sit there.
class GlimtScriptStack {
public:
    GlimtScriptStack() = default;
    ~GlimtScriptStack();
    GlimtScriptStack(const GlimtScriptStack&) = delete;
    GlimtScriptStack& operator=(const GlimtScriptStack&) = delete;

    void push(const ScriptAtom& value);
    // The top value, or undefined when the stack is empty.
    ScriptAtom pop();
    // Pops count values (fewer when the stack holds fewer).
    void popMany(uint32_t count);
    uint32_t depth() const { return m_top; }
    const ScriptAtom& at(uint32_t fromBottom) const { return m_items[fromBottom]; }
    void clear() { m_top = 0; }
    // Drops the values above newTop (clamped to the capacity), leaving undefined in their slots.
    void truncate(uint32_t newTop);
    // Pushes n undefined values; answers the depth before them.
    uint32_t reserveSlots(uint32_t n);

private:
    void grow();

    uint32_t m_top { 0 };
    uint32_t m_capacity { 0 };
    ScriptAtom* m_items { nullptr };
};

} // namespace legacy
