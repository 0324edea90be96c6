/*
 * Lets a telemetry sampler follow the allocations of one script core. The constructor registers
 * the sampler with the core's collector and adds an observer that flushes its records ahead of
 * collection; the overrides then turn the sampler's type words and method pointers into call
 * frames, names and sizes. When the collector already has a sampler, construction stops early and
 * that one stays in place.
 */
#include "player/script/PlayerAllocationTracer.h"

#include "gc/GC.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/String.h"
#include "vm/core/Traits.h"
#include "vm/exec/debugger/DebugSources.h"

#include <array>

namespace player {

PlayerAllocationTracer::PlayerAllocationTracer(PlayerAvmCore& core)
    : m_core(core)
    , m_sampler(*this)
{
    grumel::GC* gc = core.gc();
    if (gc->allocationSampler())
        return;
    m_observer = std::make_unique<FlushBeforeCollecting>(gc, m_sampler);
    gc->setAllocationSampler(&m_sampler);
    m_installed = true;
}

PlayerAllocationTracer::~PlayerAllocationTracer()
{
    m_sampler.stop();
    // The collector's slot is cleared only while it still points at this sampler, so one set in
    // the meantime keeps its place.
    if (m_installed && m_core.gc()->allocationSampler() == &m_sampler)
        m_core.gc()->setAllocationSampler(nullptr);
}

int32_t PlayerAllocationTracer::collectFrameMethods(const void** methods, int32_t capacity)
{
    std::array<pondrak::MethodInfo*, telemetry::TelemetrySampler::kFrameLimit + 1> frames {};
    // The array has one slot more than kFrameLimit, so a larger capacity is cut down to
    // kFrameLimit.
    int32_t limit = std::min<int32_t>(capacity, int32_t(frames.size()) - 1);
    int32_t count = m_core.collectFrameMethods(frames.data(), limit);
    for (int32_t i = 0; i < std::min(count, limit); ++i)
        methods[i] = frames[size_t(i)];
    return count;
}

std::string PlayerAllocationTracer::methodName(const void* method)
{
    return static_cast<const pondrak::MethodInfo*>(method)->buildName();
}

const void* PlayerAllocationTracer::currentToplevel()
{
    return pondrak::AvmCore::threadToplevel();
}

std::string PlayerAllocationTracer::typeText(uintptr_t typeWord, const void*)
{
    if (typeWord == grumel::kStringTypeWord)
        return "[class String]";
    if (typeWord == grumel::kNamespaceTypeWord)
        return "[class Namespace]";
    // Records are written before the collector sweeps, so the type of a new object still lives.
    const auto* traits = reinterpret_cast<const pondrak::Traits*>(typeWord);
    if (!traits || !traits->hasName())
        return std::string();
    std::string name = traits->name() ? pondrak::utf8Text(traits->name()) : std::string(traits->qualifiedName.name);
    return "[object " + name + "]";
}

size_t PlayerAllocationTracer::objectSize(const void* object, uintptr_t typeWord)
{
    // The cast below holds for script objects only, so strings and namespaces report 0.
    if (typeWord == grumel::kStringTypeWord || typeWord == grumel::kNamespaceTypeWord)
        return 0;
    return static_cast<const pondrak::ScriptObject*>(object)->bytesUsed();
}

} // namespace player
