#pragma once

#include "gc/AllocationSampler.h"

#include <cstddef>
#include <cstdint>

// The small interfaces through which the collector reaches subsystems built above it:
// the script engine core it serves, the telemetry sink that times its phases and the
// allocation sampler of the profiler. Each of them is optional; a collector without
// them works alone.

namespace grumel {

// The script engine core attached to a collector, as the collector sees it.
class CollectorCore {
public:
    virtual ~CollectorCore() = default;

    // True when a sampler is attached and has a sample flagged as due. The collector asks on
    // every allocation and every reaped object, so the answer is a word the core keeps set
    // (from the sampler's thread too) rather than a call.
    bool isSamplePending() const { return m_samplePending != 0; }
    // Takes the due sample; the core clears the word here.
    virtual void takePendingSample() = 0;

    // Pseudo-frames ("[mark]", "[sweep]", "[reap]") on the sampler's call stack; only
    // pushed when a sampler exists. A push that answers false is not popped.
    virtual bool pushPseudoFrame(const char* name) = 0;
    virtual void popPseudoFrame() = 0;

    // The stack-limit setting, saved when a thread first enters the collector and given
    // back when it leaves; in between the core sets its limit for the entering thread.
    virtual uintptr_t stackLimit() const = 0;
    virtual void setStackLimitForCurrentThread() = 0;
    virtual void restoreStackLimit(uintptr_t limit) = 0;

protected:
    void setSamplePending(bool pending) { m_samplePending = pending ? 1 : 0; }

private:
    volatile int32_t m_samplePending { 0 };
};

// A telemetry sink that records named spans.
class TelemetrySink {
public:
    virtual ~TelemetrySink() = default;
    virtual bool isActive() const = 0;
    virtual uint64_t currentTime() const = 0;
    virtual void writeSpan(const char* name, uint64_t startTime, uint64_t value) = 0;

    int nestingDepth { 0 };
};

// Times one named span on a sink (which may be null) from construction to destruction.
class TelemetrySpan {
public:
    TelemetrySpan(const char* name, TelemetrySink* sink, uint64_t value = 0)
        : m_name(name)
        , m_sink(sink)
        , m_value(value)
    {
        if (!m_sink)
            return;
        m_startTime = m_sink->isActive() ? m_sink->currentTime() : 0;
        m_sink->nestingDepth++;
    }
    ~TelemetrySpan()
    {
        if (!m_sink)
            return;
        if (m_sink->isActive())
            m_sink->writeSpan(m_name, m_startTime, m_value);
        m_sink->nestingDepth--;
    }
    TelemetrySpan(const TelemetrySpan&) = delete;
    TelemetrySpan& operator=(const TelemetrySpan&) = delete;

private:
    const char* m_name;
    TelemetrySink* m_sink;
    uint64_t m_value;
    uint64_t m_startTime { 0 };
};

} // namespace grumel
