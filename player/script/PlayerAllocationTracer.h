#pragma once

#include "debug/telemetry/TelemetryAllocationSampler.h"
#include "gc/GCRoot.h"

#include <memory>

namespace player {

class PlayerAvmCore;

// The allocation tracer of a script core whose player streams allocation traces to a profiler:
// it answers the tracer's questions about call stacks, methods and objects from the core, is the
// collector's allocation sampler while it lives, and writes its buffered records before every
// sweep and reap (the objects they name must still exist when their types are read).
class PlayerAllocationTracer final : private telemetry::AllocationTraceHost {
public:
    explicit PlayerAllocationTracer(PlayerAvmCore& core);
    ~PlayerAllocationTracer();
    PlayerAllocationTracer(const PlayerAllocationTracer&) = delete;
    PlayerAllocationTracer& operator=(const PlayerAllocationTracer&) = delete;

    telemetry::TelemetryAllocationSampler& sampler() { return m_sampler; }
    // False when the collector already had a sampler (the script debugger's): nothing is traced.
    bool isInstalled() const { return m_installed; }

private:
    class FlushBeforeCollecting final : public grumel::GCObserver {
    public:
        FlushBeforeCollecting(grumel::GC* gc, telemetry::TelemetryAllocationSampler& sampler)
            : GCObserver(gc)
            , m_sampler(sampler)
        {
        }
        void beforeSweep() override { m_sampler.flushRecords(); }
        void beforeReap() override { m_sampler.flushRecords(); }
        void beforeReapObject(void*) override { m_sampler.flushRecords(); }

    private:
        telemetry::TelemetryAllocationSampler& m_sampler;
    };

    int32_t collectFrameMethods(const void** methods, int32_t capacity) override;
    std::string methodName(const void* method) override;
    const void* currentToplevel() override;
    std::string typeText(uintptr_t typeWord, const void* toplevel) override;
    size_t objectSize(const void* object, uintptr_t typeWord) override;

    PlayerAvmCore& m_core;
    telemetry::TelemetryAllocationSampler m_sampler;
    std::unique_ptr<FlushBeforeCollecting> m_observer;
    bool m_installed { false };
};

} // namespace player
