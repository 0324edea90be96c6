#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace glimt::render {
class RenderTelemetry;
}

namespace telemetry {
class Amf3ClassObject;
class TelemetryAllocationSampler;
}

namespace player {

// What the player core tells telemetry: spans around its phases (with a value where one is
// measured), metrics, markers, the per-tick flush and the script core's sampler. The telemetry
// subsystem implements it and joins it to a player (CorePlayer::setTelemetry); a player
// without one records nothing.
class PlayerTelemetry {
public:
    virtual ~PlayerTelemetry() = default;

    // Whether a session records now.
    virtual bool isActive() const = 0;
    // Opens a span: counts it as open and answers its start time.
    virtual uint64_t openSpan() = 0;
    virtual bool hasOpenSpan() const = 0;
    // Records the span from its start to now and counts it closed (never below none open).
    virtual void closeSpan(const char* name, uint64_t start) = 0;
    virtual void closeSpanWithValue(const char* name, uint64_t start, int64_t value) = 0;
    // A span whose value is a text (an event's type); without a text writer, a plain span.
    virtual void closeSpanWithText(const char* name, uint64_t start, const std::string& text)
    {
        (void)text;
        closeSpan(name, start);
    }
    virtual void writeMetric(const char* name, double value) = 0;
    virtual void writeMarker(const char* name) = 0;
    // Metrics of the other value types.
    virtual void writeIntMetric(const char* name, int32_t value)
    {
        (void)name;
        (void)value;
    }
    virtual void writeUintMetric(const char* name, uint32_t value)
    {
        (void)name;
        (void)value;
    }
    virtual void writeTextMetric(const char* name, const std::string& value)
    {
        (void)name;
        (void)value;
    }
    virtual void writeBooleanMetric(const char* name, bool value)
    {
        (void)name;
        (void)value;
    }
    // The tick's flush of what was recorded and the per-tick sampling.
    virtual void tick() = 0;
    // A script core starts or stops sampling through this telemetry.
    virtual void attachCore() = 0;
    virtual void detachCore() = 0;
    // Whether a script core made now should trace its allocations (an allocation category is
    // available), and the tracer it made (null when it goes).
    virtual bool wantsAllocationTraces() const { return false; }
    virtual void setAllocationTracer(telemetry::TelemetryAllocationSampler* tracer) { (void)tracer; }
    // Whether the profiler started the 3D capture category: scripts' 3D calls are recorded.
    virtual bool isCapturing3D() const { return false; }
    // Where the renderer and the bitmap operations report the regions they redraw; null when
    // this telemetry takes none.
    virtual glimt::render::RenderTelemetry* renderTelemetry() { return nullptr; }
    // An object metric (the capture record of a 3D call).
    virtual void writeObjectMetric(const char* name, telemetry::Amf3ClassObject& object)
    {
        (void)name;
        (void)object;
    }
};

// A span for a scope: recorded when the player's telemetry was active as it opened.
class TelemetrySpan {
public:
    TelemetrySpan(PlayerTelemetry* telemetry, const char* name)
        : m_telemetry(telemetry && telemetry->isActive() ? telemetry : nullptr)
        , m_name(name)
        , m_start(m_telemetry ? m_telemetry->openSpan() : 0)
    {
    }
    ~TelemetrySpan()
    {
        if (m_telemetry)
            m_telemetry->closeSpan(m_name, m_start);
    }
    TelemetrySpan(const TelemetrySpan&) = delete;
    TelemetrySpan& operator=(const TelemetrySpan&) = delete;

protected:
    // The session the span still has to close, taken by a span that closes it another way.
    PlayerTelemetry* takeSession() { return m_telemetry ? std::exchange(m_telemetry, nullptr) : nullptr; }
    const char* name() const { return m_name; }
    uint64_t start() const { return m_start; }
    bool isRecording() const { return m_telemetry != nullptr; }

private:
    PlayerTelemetry* m_telemetry;
    const char* m_name;
    uint64_t m_start;
};

// A span that carries a value when it closes: a value given at once, or one read through a
// pointer as the span closes (a count the scope fills in).
class TelemetryMetricSpan : public TelemetrySpan {
public:
    TelemetryMetricSpan(PlayerTelemetry* telemetry, const char* name, int64_t value)
        : TelemetrySpan(telemetry, name)
        , m_value(value)
    {
    }
    TelemetryMetricSpan(PlayerTelemetry* telemetry, const char* name, const int64_t* value)
        : TelemetrySpan(telemetry, name)
        , m_pointer(value)
    {
    }
    ~TelemetryMetricSpan()
    {
        if (PlayerTelemetry* session = takeSession())
            session->closeSpanWithValue(name(), start(), m_pointer ? *m_pointer : m_value);
    }

private:
    int64_t m_value { 0 };
    const int64_t* m_pointer { nullptr };
};

// A span whose value is a text, copied only when the span records.
class TelemetryTextSpan : public TelemetrySpan {
public:
    TelemetryTextSpan(PlayerTelemetry* telemetry, const char* name, const std::string& text)
        : TelemetrySpan(telemetry, name)
        , m_text(isRecording() ? text : std::string())
    {
    }
    ~TelemetryTextSpan()
    {
        if (PlayerTelemetry* session = takeSession())
            session->closeSpanWithText(name(), start(), m_text);
    }

private:
    std::string m_text;
};

} // namespace player
