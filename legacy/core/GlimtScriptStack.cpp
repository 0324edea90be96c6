/*
 * Keeps script values in one raw block that doubles when a push finds it full. Growing copies the
 * values bytewise and frees the old block, so references obtained from at() do not survive a push
 * that grows. Popping and clearing just lower the top and leave old values in their slots, while
 * truncate() overwrites them.
 */
#include "legacy/core/GlimtScriptStack.h"

#include "gc/SystemAlloc.h"

#include <cstdlib>
#include <cstring>

namespace legacy {

GlimtScriptStack::~GlimtScriptStack()
{
    grumel::systemFree(m_items);
}

void GlimtScriptStack::push(const ScriptAtom& value)
{
    if (m_top == m_capacity)
        grow();
    m_items[m_top++] = value;
}

ScriptAtom GlimtScriptStack::pop()
{
    if (!m_top)
        return ScriptAtom();
    return m_items[--m_top];
}

void GlimtScriptStack::popMany(uint32_t count)
{
    // Compared before subtracting, since the depth is unsigned: popping 5 from a depth of 3 gives
    // 0 instead of wrapping.
    m_top = count >= m_top ? 0 : m_top - count;
}

void GlimtScriptStack::grow()
{
    // Doubling from 64 values; a stack beyond 2^28 values is a runaway script, not a workload.
    uint32_t capacity = m_capacity ? m_capacity * 2 : 64;
    if (capacity > (1u << 28))
        std::abort();
    auto* items = static_cast<ScriptAtom*>(grumel::systemAlloc(sizeof(ScriptAtom) * capacity));
    if (m_top)
        std::memcpy(static_cast<void*>(items), m_items, sizeof(ScriptAtom) * m_top);
    grumel::systemFree(m_items);
    m_items = items;
    m_capacity = capacity;
}

void GlimtScriptStack::truncate(uint32_t newTop)
{
    if (newTop > m_capacity)
        newTop = m_capacity;
    while (m_top > newTop)
        m_items[--m_top] = ScriptAtom();
}

uint32_t GlimtScriptStack::reserveSlots(uint32_t n)
{
    uint32_t oldTop = m_top;
    for (uint32_t i = 0; i < n; ++i)
        push(ScriptAtom());
    return oldTop;
}

} // namespace legacy
