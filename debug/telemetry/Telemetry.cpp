/*
 * Runs a profiling session: metrics and timed spans become AMF3 records in an output buffer, and
 * requests from the profiler are read from an input buffer and answered. Metric, span and time
 * records pass through writeRecord, which applies the filter and keeps one record from landing
 * inside another. restart() builds the buffers, tables and filter before anything can be written,
 * and tick() then runs waiting commands and flushes at intervals. A recursive lock guards this
 * state; m_active is also tested before locking so that a stopped session costs little, and tested
 * again once the lock is held. While a Busy object exists, a stop is put off so that buffers in
 * use are not destroyed.
 */
#include "debug/telemetry/Telemetry.h"

#include "platform/VMPI.h"

namespace telemetry {

namespace {

class SystemClock : public TelemetryClock {
public:
    uint64_t ticks() override { return vmpiTicks(); }
    uint64_t ticksPerSecond() override { return vmpiTicksPerSecond(); }
    uint64_t timeMilliseconds() override { return vmpiGetTime(); }
    double dateMilliseconds() override { return vmpiGetDate(); }
};

const Amf3StaticTraits& valueTraits()
{
    // The member names must stand in the order in which TelemetryRecord writes them: name, times,
    // value. The traits are static because records keep only a reference to them.
    static const Amf3StaticTraits traits(".value", { "name", "value" });
    return traits;
}

const Amf3StaticTraits& spanTraits()
{
    // span and delta are the two entries of the times array that writeSpanRecord fills, in that
    // order.
    static const Amf3StaticTraits traits(".span", { "name", "span", "delta" });
    return traits;
}

const Amf3StaticTraits& timeTraits()
{
    static const Amf3StaticTraits traits(".time", { "name", "delta" });
    return traits;
}

const Amf3StaticTraits& spanValueTraits()
{
    static const Amf3StaticTraits traits(".spanValue", { "name", "span", "delta", "value" });
    return traits;
}

// A record built on the stack: its name, its times (span and delta, or delta alone) and its
// value, written by the emitter. Records take an object index but never enter the table.
class TelemetryRecord : public Amf3ClassObject {
public:
    using ValueWriter = void (*)(Amf3Output&, const void*);
    // The name, times and data are borrowed, so they must outlive the record. The callers write it
    // out before the function that built it returns.
    TelemetryRecord(const Amf3Traits& traits, std::string_view name, const uint64_t* times, int timeCount, ValueWriter value,
                    const void* data)
        : m_traits(traits)
        , m_name(name)
        , m_times(times)
        , m_timeCount(timeCount)
        , m_value(value)
        , m_data(data)
    {
    }
    const Amf3Traits* classDescription() const override { return &m_traits; }
    // The next record may be built at the same stack address, so this one must not be remembered
    // as an object to refer back to.
    bool notReferenceable() const override { return true; }
    void writeSealedMembers(Amf3Output& output) const override
    {
        output.writeText(m_name);
        for (int i = 0; i < m_timeCount; ++i)
            output.writeUint64(m_times[i]);
        // A null writer goes with traits that have no value member; the two must be chosen
        // together or the members would not match the names.
        if (m_value)
            m_value(output, m_data);
    }

private:
    const Amf3Traits& m_traits;
    std::string_view m_name;
    const uint64_t* m_times;
    int m_timeCount;
    ValueWriter m_value;
    const void* m_data;
};

// Counts no higher than what fits a U29 with its flag bit.
constexpr uint32_t kMaximumElements = (1u << 28) - 1;

} // namespace

TelemetryClock& systemTelemetryClock()
{
    static SystemClock clock;
    return clock;
}

// Marks the buffers in use; the last one out runs a stop that was asked for meanwhile.
class Telemetry::Busy {
public:
    explicit Busy(Telemetry& session)
        : m_session(session)
    {
        // Busy objects are made after the lock is taken and so end before it is released, which
        // lets the plain counter serve and keeps a late stop under the same lock.
        ++m_session.m_busy;
    }
    ~Busy()
    {
        if (--m_session.m_busy == 0 && m_session.m_stopRequested) {
            // Cleared before the restart, because its flush makes a Busy of its own; with the flag
            // still set, that one's end would call restart again without end.
            m_session.m_stopRequested = false;
            m_session.restart(false);
        }
    }

private:
    Telemetry& m_session;
};

Telemetry::Telemetry(TelemetryTransport* transport, TelemetryClock& clock)
    : m_clock(clock)
    , m_transport(transport)
{
    // The session answers these six commands itself. A name added here also needs a branch in
    // handle(), or dispatch replies that the method is invalid.
    for (const char* name : { ".metric.enable", ".metric.disable", ".metric.isEnabled", ".bufferLength.get", ".bufferLength.set", ".spanThreshold.set" })
        m_commandHandlers.emplace(name, static_cast<TelemetryCommandHandler*>(this));
    m_transport->setListener(this);
}

Telemetry::~Telemetry()
{
    // Nothing the transport reports during the stop may reach a session that is being destroyed.
    m_transport->setListener(nullptr);
    stop();
}

uint64_t Telemetry::now()
{
    uint64_t perSecond = m_clock.ticksPerSecond();
    if (!perSecond)
        return 0;
    // Microseconds since the session started. Ticks are subtracted as integers first, so a large
    // start value costs no precision: 5,000,000 ticks after the start at 10,000,000 a second give
    // 500,000.
    return uint64_t(double(m_clock.ticks() - m_sessionStartTicks) * 1000000.0 / double(perSecond));
}

void Telemetry::tearDown()
{
    // Turned off first, so that a call made while the transport closes returns early and does not
    // touch buffers about to go.
    m_active.store(false, std::memory_order_release);
    m_transport->close();
    // Both buffers go before the context they point to, and the context before the tables it was
    // given: the reverse of the order in restart().
    m_output.reset();
    m_input.reset();
    m_context.reset();
    m_writeReferences.reset();
    m_readReferences.reset();
    m_registry.reset();
    m_filter.reset();
    m_writing = false;
}

void Telemetry::restart(bool start)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // The lock is recursive, so this may be a call from inside a write or a command on the same
    // thread. A stop is remembered for the last Busy to run; a start is not, and it does not
    // cancel a stop already asked for.
    if (m_busy) {
        m_stopRequested = m_stopRequested || !start;
        return;
    }
    if (isActive()) {
        flush();
        // A transport that reports its close while flushing has stopped the session already.
        if (isActive())
            tearDown();
    }
    if (!start)
        return;
    m_writeReferences = std::make_unique<Amf3WriteReferences>();
    m_readReferences = std::make_unique<Amf3ReadReferences>();
    m_registry = std::make_unique<Amf3ClassRegistry>();
    // The context receives plain pointers, so the two reference tables and the registry must exist
    // before it.
    m_context = std::make_unique<Amf3Context>(m_writeReferences.get(), m_readReferences.get(), m_registry.get());
    m_output = std::make_unique<TelemetryOutputBuffer>(m_context.get(), static_cast<Amf3OutputSink*>(this), kDefaultBufferLength);
    m_input = std::make_unique<TelemetryInputBuffer>(m_context.get(), static_cast<TelemetryInputDrain*>(this), kDefaultBufferLength);
    // A new filter has generation 0 and lets all names through, so choices from the previous
    // session do not carry over.
    m_filter = std::make_unique<MetricFilter>();
    m_sessionStartTicks = m_clock.ticks();
    m_spanThreshold = kDefaultSpanThreshold;
    m_lastFlushTime = m_clock.timeMilliseconds();
    // The registry is new for this session, so the request class is registered again before any
    // input comes. processCommands later compares against these same traits.
    m_registry->registerClass(&requestTraits());
    m_writing = false;
    // Set before connecting, because the records below are written at once, while the connection
    // may still be under way.
    m_active.store(true, std::memory_order_release);
    m_transport->connect();
    // The transport can end the session during any of these steps, so activity is tested before
    // each. The lock is still held, so no other thread's record gets ahead of these.
    if (isActive())
        writeStringMetric(".tlm.version", "3,2");
    if (isActive())
        writeDoubleMetric(".tlm.meta", 0.0);
    if (isActive())
        writeDoubleMetric(".tlm.date", m_clock.dateMilliseconds());
}

bool Telemetry::passesFilter(std::string_view name, FilterMode mode)
{
    // Generation 0 means that no pattern has changed anything yet, so the name needs no lookup at
    // all.
    if (m_filter->generation() == 0)
        return true;
    return mode == FilterMode::Cached ? m_filter->isEnabledCached(name) : m_filter->isEnabled(name);
}

// Runs write() under the lock if the name passes the filter. The work of building a record belongs
// inside write(), where a filtered name does not pay for it.
template<typename Write> void Telemetry::writeRecord(std::string_view name, FilterMode mode, Write&& write)
{
    // A stopped session costs this one test.
    if (!isActive())
        return;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // The session may have stopped while this thread waited for the lock. If m_writing is set, the
    // call comes from inside another write on this thread, and its record is dropped because it
    // would split the outer one.
    if (!isActive() || m_writing)
        return;
    Busy busy(*this);
    m_writing = true;
    if (passesFilter(name, mode))
        write();
    m_writing = false;
}

// The data pointer is read only during this call, so callers may pass the address of a parameter.
void Telemetry::writeValueRecord(std::string_view name, FilterMode mode, ValueWriter value, const void* data)
{
    writeRecord(name, mode, [&] {
        TelemetryRecord record(valueTraits(), name, nullptr, 0, value, data);
        m_output->writeObject(&record);
    });
}

void Telemetry::writeSpanRecord(std::string_view name, uint64_t start, bool force, FilterMode mode, ValueWriter value, const void* data)
{
    writeRecord(name, mode, [&] {
        uint64_t now = this->now();
        // A short span leaves m_lastRecordTime alone, so its time goes into the delta of the next
        // record written. force skips this test, but not the filter.
        if (!force && now - start < m_spanThreshold)
            return;
        // With start 1000, the last record at 1200 and now 1450, the span is 450 and the delta
        // 250.
        uint64_t times[2] = { now - start, now - m_lastRecordTime };
        m_lastRecordTime = now;
        TelemetryRecord record(value ? spanValueTraits() : spanTraits(), name, times, 2, value, data);
        m_output->writeObject(&record);
    });
}

// The lambda captures nothing, so it converts to a plain function pointer. It must cast back to
// exactly the type whose address is passed, since const void* no longer tells; the same holds for
// the writers below.
void Telemetry::writeBoolMetric(std::string_view name, bool value)
{
    writeValueRecord(name, FilterMode::Cached, [](Amf3Output& o, const void* v) { o.writeBool(*static_cast<const bool*>(v)); }, &value);
}

void Telemetry::writeUintMetric(std::string_view name, uint32_t value)
{
    writeValueRecord(name, FilterMode::Cached, [](Amf3Output& o, const void* v) { o.writeUint(*static_cast<const uint32_t*>(v)); }, &value);
}

void Telemetry::writeIntMetric(std::string_view name, int32_t value)
{
    writeValueRecord(name, FilterMode::Cached, [](Amf3Output& o, const void* v) { o.writeInt(*static_cast<const int32_t*>(v)); }, &value);
}

void Telemetry::writeDoubleMetric(std::string_view name, double value)
{
    writeValueRecord(name, FilterMode::Cached, [](Amf3Output& o, const void* v) { o.writeDouble(*static_cast<const double*>(v)); }, &value);
}

// The pointer is to the string_view itself and not to its characters, which are read only when the
// record is written.
void Telemetry::writeStringMetric(std::string_view name, std::string_view value)
{
    writeValueRecord(name, FilterMode::Cached, [](Amf3Output& o, const void* v) { o.writeText(*static_cast<const std::string_view*>(v)); }, &value);
}

void Telemetry::writeUint64Metric(std::string_view name, uint64_t value)
{
    writeValueRecord(name, FilterMode::Cached, [](Amf3Output& o, const void* v) { o.writeUint64(*static_cast<const uint64_t*>(v)); }, &value);
}

void Telemetry::writeInt64Metric(std::string_view name, int64_t value)
{
    writeValueRecord(name, FilterMode::Cached, [](Amf3Output& o, const void* v) { o.writeInt64(*static_cast<const int64_t*>(v)); }, &value);
}

void Telemetry::writeBytesMetric(std::string_view name, const uint8_t* bytes, uint32_t length)
{
    // AMF3 sends a length shifted left by one with a flag bit. 268,435,455 becomes 536,870,911,
    // the largest U29, so anything longer is dropped before the lock is taken.
    if (length > kMaximumElements)
        return;
    writeRecord(name, FilterMode::Cached, [&] {
        // The caller's bytes are wrapped for the write, not copied.
        Amf3ByteArray wrapped(m_context.get(), const_cast<uint8_t*>(bytes), length);
        const Amf3ByteArray* data = &wrapped;
        TelemetryRecord record(valueTraits(), name, nullptr, 0,
                               [](Amf3Output& o, const void* v) { o.writeByteArray(const_cast<Amf3ByteArray*>(static_cast<const Amf3ByteArray*>(v))); }, data);
        m_output->writeObject(&record);
    });
}

void Telemetry::writeUintArrayMetric(std::string_view name, const uint32_t* values, uint32_t count)
{
    if (count > kMaximumElements)
        return;
    writeRecord(name, FilterMode::Cached, [&] {
        // The values are copied into a counted vector, made only after the filter has agreed; the
        // reference frees it when the record is done.
        Amf3Ref<Amf3VectorUint> vector(new Amf3VectorUint(count, true));
        for (uint32_t i = 0; i < count; ++i)
            vector->set(i, values[i]);
        TelemetryRecord record(valueTraits(), name, nullptr, 0,
                               [](Amf3Output& o, const void* v) { o.writeVectorUint(static_cast<const Amf3VectorUint*>(v)); }, vector.get());
        m_output->writeObject(&record);
    });
}

// While the object writes its members m_writing is set, so metrics it tries to send from there are
// dropped.
void Telemetry::writeObjectMetric(std::string_view name, Amf3ClassObject* object, FilterMode mode)
{
    writeValueRecord(name, mode, [](Amf3Output& o, const void* v) { o.writeObject(const_cast<Amf3ClassObject*>(static_cast<const Amf3ClassObject*>(v))); }, object);
}

void Telemetry::writeValueMetric(std::string_view name, const Amf3Value& value, FilterMode mode)
{
    writeValueRecord(name, mode, [](Amf3Output& o, const void* v) { o.writeValue(*static_cast<const Amf3Value*>(v)); }, &value);
}

void Telemetry::writeSpan(std::string_view name, uint64_t start, bool force, FilterMode mode)
{
    // The null writer selects the traits without a value member. start must come from this
    // session's now(), or the difference means nothing.
    writeSpanRecord(name, start, force, mode, nullptr, nullptr);
}

// As in the other valued spans, a span dropped for being short takes its value with it.
void Telemetry::writeObjectSpan(std::string_view name, uint64_t start, Amf3ClassObject* object, bool force, FilterMode mode)
{
    writeSpanRecord(name, start, force, mode,
                    [](Amf3Output& o, const void* v) { o.writeObject(const_cast<Amf3ClassObject*>(static_cast<const Amf3ClassObject*>(v))); }, object);
}

void Telemetry::writeValueSpan(std::string_view name, uint64_t start, const Amf3Value& value, bool force, FilterMode mode)
{
    writeSpanRecord(name, start, force, mode, [](Amf3Output& o, const void* v) { o.writeValue(*static_cast<const Amf3Value*>(v)); }, &value);
}

void Telemetry::writeUintSpan(std::string_view name, uint64_t start, uint32_t value, bool force, FilterMode mode)
{
    writeSpanRecord(name, start, force, mode, [](Amf3Output& o, const void* v) { o.writeUint(*static_cast<const uint32_t*>(v)); }, &value);
}

void Telemetry::writeIntSpan(std::string_view name, uint64_t start, int32_t value, bool force, FilterMode mode)
{
    writeSpanRecord(name, start, force, mode, [](Amf3Output& o, const void* v) { o.writeInt(*static_cast<const int32_t*>(v)); }, &value);
}

void Telemetry::writeStringSpan(std::string_view name, uint64_t start, std::string_view value, bool force, FilterMode mode)
{
    writeSpanRecord(name, start, force, mode, [](Amf3Output& o, const void* v) { o.writeText(*static_cast<const std::string_view*>(v)); }, &value);
}

// Marks a moment by the time since the last timed record: with that at 2000 and now 2600, the
// delta is 600. No threshold applies, and a filtered name does not move m_lastRecordTime.
void Telemetry::writeTime(std::string_view name)
{
    writeRecord(name, FilterMode::Cached, [&] {
        uint64_t now = this->now();
        uint64_t delta = now - m_lastRecordTime;
        m_lastRecordTime = now;
        TelemetryRecord record(timeTraits(), name, &delta, 1, nullptr, nullptr);
        m_output->writeObject(&record);
    });
}

void Telemetry::tick()
{
    if (!isActive())
        return;
    // Commands run first, so a new buffer length or filter already counts for the flush below. The
    // lock is not held over from that call, hence the second test of activity.
    processCommands();
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!isActive())
        return;
    // A profiler that asks for a small buffer gets what is pending on every tick.
    bool flushNow = m_output->pending() > 0 && m_output->requestedLength() <= TelemetryOutputBuffer::kMinimumCapacity;
    if (!flushNow && m_clock.timeMilliseconds() - m_lastFlushTime < m_flushInterval)
        return;
    // Written before the flush so that it leaves with it. The time this flush takes to send is
    // therefore reported by a later one.
    writeTxTime();
    flush();
}

void Telemetry::flush()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!isActive())
        return;
    {
        Busy busy(*this);
        // The old value is restored, not simply cleared, because a flush can be called from inside
        // a write. While the buffer drains the flag is set, so no record is added to it from the
        // sending side.
        bool writing = m_writing;
        m_writing = true;
        m_output->drain();
        m_writing = writing;
        m_transport->flush();
        m_lastFlushTime = m_clock.timeMilliseconds();
    }
}

void Telemetry::writeTxTime()
{
    if (!isActive())
        return;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!isActive())
        return;
    // Tested before the time is taken, because taking it resets the count. While the metric is
    // disabled the time goes on adding up in the connection.
    if (m_filter->generation() != 0 && !m_filter->isEnabledCached(".tlm.txtime"))
        return;
    uint64_t transmitTime = m_transport->takeTransmitTime();
    if (transmitTime && isActive())
        writeUint64Metric(".tlm.txtime", transmitTime);
}

void Telemetry::onDataReceived(const uint8_t* bytes, size_t length)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!isActive() || !m_input)
        return;
    Busy busy(*this);
    // A request may arrive in several pieces, so the bytes are collected here and processCommands
    // reads requests out of the input.
    m_input->append(bytes, length);
}

void Telemetry::processCommands()
{
    if (!isActive())
        return;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!isActive())
        return;
    Busy busy(*this);
    // Declared after Busy, so it ends first and writes its record while the lock is held and the
    // buffers cannot go away.
    TelemetrySpan span(this, ".tlm.commandtime");
    // If a handler calls restart(), Busy puts a stop off until this loop has ended, so the input
    // stays valid between requests.
    while (isActive() && m_input->available() > 0 && !m_input->failed()) {
        Amf3ClassObject* object = nullptr;
        if (!m_input->readRequest(&object))
            break;
        Amf3Ref<Amf3ClassObject> held(object);
        // The traits are compared by address, which is what permits the cast below. An object of
        // another class is skipped without a reply.
        if (object->classDescription() != &requestTraits())
            continue;
        TelemetryCommandContext context(static_cast<TelemetryRequest*>(object), this);
        dispatch(context);
    }
}

// Answers do not pass the filter, so the profiler hears them even with all metrics disabled.
// Objects that are not responses are ignored, and so is a response sent from inside another write.
void Telemetry::writeResponse(Amf3ClassObject* object)
{
    if (!object || object->classDescription() != &responseTraits())
        return;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!isActive() || m_writing)
        return;
    Busy busy(*this);
    m_writing = true;
    m_output->writeObject(object);
    m_writing = false;
}

uint32_t Telemetry::getBufferLength()
{
    if (!isActive())
        return 0;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // The answer is the capacity in use; 0 means that the session is stopped.
    return isActive() ? m_output->capacity() : 0;
}

void Telemetry::setBufferLength(uint32_t length)
{
    if (!isActive())
        return;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!isActive())
        return;
    Busy busy(*this);
    m_output->setLength(length);
}

void Telemetry::setMetricEnabled(std::string_view pattern, bool enabled)
{
    if (!isActive())
        return;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // A change moves the filter's generation away from 0, and from then on passesFilter looks
    // names up.
    if (isActive())
        m_filter->setEnabled(pattern, enabled);
}

bool Telemetry::isMetricEnabled(std::string_view name, FilterMode mode)
{
    // A stopped session answers false, so a caller can skip preparing a value nobody would
    // receive.
    if (!isActive())
        return false;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!isActive())
        return false;
    return passesFilter(name, mode);
}

bool Telemetry::registerCommandHandler(std::string_view name, TelemetryCommandHandler* handler)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // emplace keeps the handler already under a name, so a duplicate returns false and replaces
    // nothing. The map does not own handlers: one must be unregistered before it is destroyed.
    return m_commandHandlers.emplace(std::string(name), handler).second;
}

bool Telemetry::unregisterCommandHandler(std::string_view name)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_commandHandlers.erase(std::string(name)) > 0;
}

void Telemetry::dispatch(TelemetryCommandContext& context)
{
    const std::string* method = context.request().method();
    if (method) {
        auto found = m_commandHandlers.find(*method);
        // A handler returns true once it has replied. After false the error below is sent, so a
        // handler must not both reply and return false.
        if (found != m_commandHandlers.end() && found->second->handle(context))
            return;
    }
    context.replyError(-2, "Invalid method");
}

bool Telemetry::handle(TelemetryCommandContext& context)
{
    const TelemetryRequest& request = context.request();
    // The name can be read without a test because dispatch calls a handler only when the request
    // has one.
    const std::string& method = *request.method();
    Amf3Value first = request.firstParameter();
    bool hasParams = request.params() != nullptr;
    bool textCommand = method == ".metric.enable" || method == ".metric.disable" || method == ".metric.isEnabled";
    bool integerCommand = method == ".bufferLength.set" || method == ".spanThreshold.set";
    if (!textCommand && !integerCommand && method != ".bufferLength.get")
        return false;
    // Wrong parameters are answered here, so the result is still true and dispatch adds no second
    // error. A number sent as a double is refused for the integer commands.
    if ((textCommand && (!hasParams || first.type() != kAmf3String)) || (integerCommand && (!hasParams || first.type() != kAmf3Integer))) {
        context.replyError(-3, "Invalid parameters");
        return true;
    }
    // An integer parameter is taken as the unsigned 29 bits it was sent as.
    uint32_t unsignedValue = uint32_t(first.asInt()) & 0x1FFFFFFF;
    if (method == ".metric.enable" || method == ".metric.disable") {
        setMetricEnabled(first.asText(), method == ".metric.enable");
        context.replyResult(Amf3Value::boolean(true));
    } else if (method == ".metric.isEnabled") {
        // Asked without the cache, so a question from the profiler leaves no entry behind for a
        // name that may never be written.
        context.replyResult(Amf3Value::boolean(isMetricEnabled(first.asText(), FilterMode::Uncached)));
    } else if (method == ".bufferLength.get") {
        context.replyResult(Amf3Value::integer(int32_t(getBufferLength())));
    } else if (method == ".bufferLength.set") {
        // AMF3 integers are signed 29-bit values, so 300,000,000 reads back as -236,870,912; the
        // mask has turned it into 300,000,000 again.
        setBufferLength(unsignedValue);
        context.replyResult(Amf3Value::boolean(true));
    } else {
        // In microseconds, like now(). It affects unforced spans closed from here on and returns
        // to the default at the next start.
        m_spanThreshold = unsignedValue;
        context.replyResult(Amf3Value::boolean(true));
    }
    return true;
}

uint64_t Telemetry::memoryUsed(uint64_t* transportBytes)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    uint64_t transport = m_transport->memoryUsed();
    if (transportBytes)
        *transportBytes = transport;
    uint64_t total = 160 + transport + 18 * m_commandHandlers.size() + 304;
    // The buffers, filter and reference tables are made and dropped together, so one test covers
    // them all. A stopped session still counts its transport and handlers.
    if (m_output)
        total += m_output->capacity() + m_input->capacity() + m_filter->size() + m_writeReferences->size() + m_readReferences->size();
    return total;
}

void Telemetry::spanClosed()
{
    uint32_t open = m_openSpans.load(std::memory_order_relaxed);
    // Lowers the count but never below zero. A failed exchange loads the current count into open:
    // if two threads both see 1, one stores 0 and the other then reads 0 and leaves.
    while (open > 0 && !m_openSpans.compare_exchange_weak(open, open - 1, std::memory_order_relaxed)) { }
}

TelemetrySpan::TelemetrySpan(Telemetry* session, const char* name, bool force)
    : m_force(force)
    , m_name(name)
    , m_start(session && session->isActive() ? session->now() : 0)
    , m_session(session)
{
    // Counted even when the session is inactive, because the destructor lowers the count in either
    // case.
    if (m_session)
        m_session->spanOpened();
}

TelemetrySpan::~TelemetrySpan()
{
    if (Telemetry* session = detach()) {
        if (session->isActive())
            session->writeSpan(m_name, m_start, m_force, FilterMode::Cached);
        session->spanClosed();
    }
}

Telemetry* TelemetrySpan::detach()
{
    // Whoever detaches first gets the session and must both write the record and close the span; a
    // later caller gets null and does nothing.
    Telemetry* session = m_session;
    m_session = nullptr;
    return session;
}

// Runs before the base destructor, while the value still exists. Detaching here leaves the base
// with no session, so the span is neither written again without its value nor counted down twice.
template<typename Value> TelemetryValuedSpan<Value>::~TelemetryValuedSpan()
{
    Telemetry* session = detach();
    if (!session)
        return;
    if (session->isActive()) {
        if constexpr (std::is_same_v<Value, std::string>)
            session->writeStringSpan(name(), start(), m_value, isForced(), FilterMode::Cached);
        else if constexpr (std::is_same_v<Value, uint32_t>)
            session->writeUintSpan(name(), start(), m_value, isForced(), FilterMode::Cached);
        else
            session->writeIntSpan(name(), start(), m_value, isForced(), FilterMode::Cached);
    }
    session->spanClosed();
}

// The destructor is defined only in this source file, so other files can use just the value types
// instantiated here. Another type needs a line here and a matching branch above.
template class TelemetryValuedSpan<std::string>;
template class TelemetryValuedSpan<uint32_t>;
template class TelemetryValuedSpan<int32_t>;

const Amf3Traits* TelemetryRect::classDescription() const
{
    static const Amf3StaticTraits traits(".rect", { "xmin", "xmax", "ymin", "ymax" });
    return &traits;
}

void TelemetryRect::writeSealedMembers(Amf3Output& output) const
{
    // The bounds go out in stored order, so the array must follow the trait names: a rectangle
    // from (10, 20) to (110, 70) is written as 10, 110, 20, 70.
    for (int32_t bound : m_bounds)
        output.writeInt(bound);
}

} // namespace telemetry
