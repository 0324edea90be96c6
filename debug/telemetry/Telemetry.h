#pragma once

#include "debug/telemetry/Amf3Composites.h"
#include "debug/telemetry/MetricFilter.h"
#include "debug/telemetry/TelemetryCommands.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace telemetry {

// What the transport tells its session.
class TelemetryTransportListener {
public:
    virtual ~TelemetryTransportListener() = default;
    virtual void connected() = 0;
    // The connection failed or closed.
    virtual void closed() = 0;
    virtual void dataReceived(const uint8_t* bytes, size_t length) = 0;
};

// The connection to the profiler. The session does not own it. connect() returns at once; the
// connection is made later on the transport's own thread, and bytes sent before that wait in
// the transport.
class TelemetryTransport {
public:
    virtual ~TelemetryTransport() = default;
    virtual void setListener(TelemetryTransportListener* listener) = 0;
    virtual void connect() = 0;
    virtual void close() = 0;
    virtual void send(const uint8_t* bytes, size_t length) = 0;
    virtual void flush() = 0;
    // Microseconds spent inside socket sends since the last call.
    virtual uint64_t takeTransmitTime() = 0;
    virtual uint64_t memoryUsed() const = 0;
};

// The session's clocks: a monotonic tick count for spans, wall-clock milliseconds for flush
// timing, and the date.
class TelemetryClock {
public:
    virtual ~TelemetryClock() = default;
    virtual uint64_t ticks() = 0;
    virtual uint64_t ticksPerSecond() = 0;
    virtual uint64_t timeMilliseconds() = 0;
    virtual double dateMilliseconds() = 0;
};
// The platform's clocks.
TelemetryClock& systemTelemetryClock();

// Names the runtime builds at run time go through the tree walk; constant names use the cache.
enum class FilterMode { Cached, Uncached };

// A player's live telemetry session: named measurements turned into AMF3 records sent to a
// profiler, and the profiler's commands read from the same connection and answered.
class Telemetry final : private TelemetryTransportListener,
                        private TelemetryCommandHandler,
                        private Amf3OutputSink,
                        private TelemetryInputDrain,
                        private TelemetryReplySink {
public:
    static constexpr uint32_t kDefaultBufferLength = 1024;
    static constexpr uint32_t kDefaultSpanThreshold = 5;
    static constexpr uint32_t kFlushInterval = 1000;

    explicit Telemetry(TelemetryTransport* transport, TelemetryClock& clock = systemTelemetryClock());
    ~Telemetry() override;
    Telemetry(const Telemetry&) = delete;
    Telemetry& operator=(const Telemetry&) = delete;

    void start() { restart(true); }
    void stop() { restart(false); }
    bool isActive() const { return m_active.load(std::memory_order_acquire); }
    // Microseconds since the session started.
    uint64_t now();

    void writeBoolMetric(std::string_view name, bool value);
    void writeUintMetric(std::string_view name, uint32_t value);
    void writeIntMetric(std::string_view name, int32_t value);
    void writeDoubleMetric(std::string_view name, double value);
    void writeStringMetric(std::string_view name, std::string_view value);
    void writeUint64Metric(std::string_view name, uint64_t value);
    void writeInt64Metric(std::string_view name, int64_t value);
    void writeBytesMetric(std::string_view name, const uint8_t* bytes, uint32_t length);
    void writeUintArrayMetric(std::string_view name, const uint32_t* values, uint32_t count);
    void writeObjectMetric(std::string_view name, Amf3ClassObject* object, FilterMode mode);
    void writeValueMetric(std::string_view name, const Amf3Value& value, FilterMode mode);
    void writeSpan(std::string_view name, uint64_t start, bool force, FilterMode mode);
    void writeObjectSpan(std::string_view name, uint64_t start, Amf3ClassObject* object, bool force, FilterMode mode);
    void writeValueSpan(std::string_view name, uint64_t start, const Amf3Value& value, bool force, FilterMode mode);
    void writeUintSpan(std::string_view name, uint64_t start, uint32_t value, bool force, FilterMode mode);
    void writeIntSpan(std::string_view name, uint64_t start, int32_t value, bool force, FilterMode mode);
    void writeStringSpan(std::string_view name, uint64_t start, std::string_view value, bool force, FilterMode mode);
    void writeTime(std::string_view name);

    // The periodic pump: commands, then a flush when one is due.
    void tick();
    void processCommands();
    void flush();
    void writeTxTime();
    // Straight to the transport, past the buffer.
    void sendRaw(const uint8_t* bytes, size_t length) { m_transport->send(bytes, length); }
    // Bytes received from the profiler.
    void onDataReceived(const uint8_t* bytes, size_t length);

    uint32_t getBufferLength();
    void setBufferLength(uint32_t length);
    void setMetricEnabled(std::string_view pattern, bool enabled);
    bool isMetricEnabled(std::string_view name, FilterMode mode);
    uint32_t spanThreshold() const { return m_spanThreshold; }
    void setSpanThreshold(uint32_t microseconds) { m_spanThreshold = microseconds; }

    // False when the name is taken (the built-in names included).
    bool registerCommandHandler(std::string_view name, TelemetryCommandHandler* handler);
    bool unregisterCommandHandler(std::string_view name);
    void dispatch(TelemetryCommandContext& context);
    void writeResponse(Amf3ClassObject* object) override;

    uint64_t memoryUsed(uint64_t* transportBytes);

    // Span scope objects count themselves here.
    uint32_t openSpans() const { return m_openSpans.load(std::memory_order_relaxed); }
    void spanOpened() { m_openSpans.fetch_add(1, std::memory_order_relaxed); }
    void spanClosed();

private:
    // Transport listener.
    void connected() override { }
    void closed() override { stop(); }
    void dataReceived(const uint8_t* bytes, size_t length) override { onDataReceived(bytes, length); }
    // The built-in commands.
    bool handle(TelemetryCommandContext& context) override;
    // Output sink.
    void write(const uint8_t* bytes, size_t length) override { m_transport->send(bytes, length); }
    // Input drain.
    void drainInput() override { processCommands(); }

    using ValueWriter = void (*)(Amf3Output& output, const void* value);
    class Busy;

    void restart(bool start);
    void tearDown();
    bool passesFilter(std::string_view name, FilterMode mode);
    // The frame of every record writer: under the lock, only when active and not already
    // writing a record, and only for a name the filter lets through.
    template<typename Write> void writeRecord(std::string_view name, FilterMode mode, Write&& write);
    void writeValueRecord(std::string_view name, FilterMode mode, ValueWriter value, const void* data);
    // A span record when the span lasted the threshold or is forced; with a value writer, a
    // ".spanValue" record.
    void writeSpanRecord(std::string_view name, uint64_t start, bool force, FilterMode mode, ValueWriter value, const void* data);

    std::atomic<bool> m_active { false };
    std::atomic<uint32_t> m_openSpans { 0 };
    std::recursive_mutex m_lock;
    TelemetryClock& m_clock;
    uint64_t m_sessionStartTicks { 0 };
    std::unique_ptr<TelemetryOutputBuffer> m_output;
    std::unique_ptr<TelemetryInputBuffer> m_input;
    std::unique_ptr<MetricFilter> m_filter;
    std::unique_ptr<Amf3WriteReferences> m_writeReferences;
    std::unique_ptr<Amf3ReadReferences> m_readReferences;
    std::unique_ptr<Amf3ClassRegistry> m_registry;
    std::unique_ptr<Amf3Context> m_context;
    std::atomic<uint32_t> m_spanThreshold { kDefaultSpanThreshold };
    uint64_t m_lastRecordTime { 0 };
    bool m_writing { false };
    // Operations that use the buffers in progress; a stop asked for meanwhile (a transport that
    // reports its close from inside a send, a handler) waits until the last one ends.
    uint32_t m_busy { 0 };
    bool m_stopRequested { false };
    std::unordered_map<std::string, TelemetryCommandHandler*> m_commandHandlers;
    TelemetryTransport* m_transport;
    uint64_t m_lastFlushTime { 0 };
    uint32_t m_flushInterval { kFlushInterval };
};

// Times a piece of work on the stack: a ".span" record when it closes, if the session was
// active.
class TelemetrySpan {
public:
    TelemetrySpan(Telemetry* session, const char* name, bool force = false);
    virtual ~TelemetrySpan();
    TelemetrySpan(const TelemetrySpan&) = delete;
    TelemetrySpan& operator=(const TelemetrySpan&) = delete;

protected:
    // The session, taken away so that the plain span writes nothing more.
    Telemetry* detach();
    const char* name() const { return m_name; }
    uint64_t start() const { return m_start; }
    bool isForced() const { return m_force; }

private:
    bool m_force;
    const char* m_name;
    uint64_t m_start;
    Telemetry* m_session;
};

// A span that carries a value: a ".spanValue" record.
template<typename Value> class TelemetryValuedSpan : public TelemetrySpan {
public:
    TelemetryValuedSpan(Telemetry* session, const char* name, Value value, bool force = false)
        : TelemetrySpan(session, name, force)
        , m_value(std::move(value))
    {
    }
    ~TelemetryValuedSpan() override;

private:
    Value m_value;
};
using TelemetryValueSpan = TelemetryValuedSpan<std::string>;
using TelemetryMetricSpan = TelemetryValuedSpan<uint32_t>;
using TelemetryIntSpan = TelemetryValuedSpan<int32_t>;

// A rectangle, sent as the value of an object metric.
class TelemetryRect : public Amf3ClassObject {
public:
    TelemetryRect(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax)
        : m_bounds { xmin, xmax, ymin, ymax }
    {
    }
    const Amf3Traits* classDescription() const override;
    void writeSealedMembers(Amf3Output& output) const override;

private:
    int32_t m_bounds[4];
};

} // namespace telemetry
