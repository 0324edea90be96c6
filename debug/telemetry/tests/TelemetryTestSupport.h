#pragma once

#include "debug/telemetry/Telemetry.h"
#include "debug/telemetry/tests/Amf3TestSupport.h"

#include <functional>
#include <vector>

namespace telemetry::testing {

// A transport that keeps what it is sent and lets the test play the connection's side.
class FakeTransport : public TelemetryTransport {
public:
    void setListener(TelemetryTransportListener* listener) override { this->listener = listener; }
    void connect() override { ++connects; }
    void close() override { ++closes; }
    void send(const uint8_t* bytes, size_t length) override
    {
        sent.insert(sent.end(), bytes, bytes + length);
        ++sends;
        if (onSend)
            onSend();
    }
    void flush() override { ++flushes; }
    uint64_t takeTransmitTime() override { return std::exchange(transmitTime, 0); }
    uint64_t memoryUsed() const override { return 100; }

    // The profiler sends bytes.
    void receive(const std::vector<uint8_t>& bytes) { listener->dataReceived(bytes.data(), bytes.size()); }

    TelemetryTransportListener* listener { nullptr };
    std::vector<uint8_t> sent;
    std::function<void()> onSend;
    int connects { 0 };
    int closes { 0 };
    int sends { 0 };
    int flushes { 0 };
    uint64_t transmitTime { 0 };
};

// Ticks are microseconds; the test moves time on.
class FakeClock : public TelemetryClock {
public:
    uint64_t ticks() override { return microseconds; }
    uint64_t ticksPerSecond() override { return 1000000; }
    uint64_t timeMilliseconds() override { return microseconds / 1000; }
    double dateMilliseconds() override { return date; }
    void advanceMilliseconds(uint64_t milliseconds) { microseconds += milliseconds * 1000; }

    uint64_t microseconds { 5000000 };
    double date { 1.5e12 };
};

// The profiler's side of the stream: its own reference tables, as the peer keeps them.
struct ProfilerSide {
    TestContext tables;
    CaptureOutput output { &tables.context };
    Amf3StaticTraits request { ".request", { "method", "params", "id" } };

    // A request; params are dense values; no id when id is empty.
    std::vector<uint8_t> requestBytes(const std::string& method, const std::vector<Amf3Value>& params, const Amf3Value& id)
    {
        Amf3Ref<Amf3GenericObject> object(new Amf3GenericObject(&request));
        object->setMember(0, Amf3Value::text(method));
        Amf3Ref<Amf3RecordedArray> array(new Amf3RecordedArray(&tables.context, Amf3RecordedArray::Kind::Array));
        for (const Amf3Value& param : params)
            array->appendDense(param);
        object->setMember(1, Amf3Value::object(array.get()));
        object->setMember(2, id.isEmpty() ? Amf3Value::null() : id);
        output.bytes.clear();
        output.writeObject(object.get());
        return output.bytes;
    }
};

// Reads the session's stream back as values, with tables of a reader of its own.
struct StreamReader {
    TestContext tables;
    std::vector<Amf3Value> read(const std::vector<uint8_t>& bytes)
    {
        BytesInput input(&tables.context, bytes);
        std::vector<Amf3Value> values;
        while (input.available() > 0) {
            Amf3Value value;
            if (!input.readValue(&value))
                break;
            values.push_back(value);
            tables.readReferences.clearObjects();
        }
        return values;
    }
};

inline const Amf3Value* memberOf(const Amf3Value& value, const char* name)
{
    if (value.type() != kAmf3Object)
        return nullptr;
    return static_cast<Amf3GenericObject*>(value.asObject())->member(name);
}

inline std::string classOf(const Amf3Value& value)
{
    if (value.type() != kAmf3Object)
        return std::string();
    return static_cast<Amf3ClassObject*>(value.asObject())->classDescription()->className();
}

} // namespace telemetry::testing
