/*
 * Converts values between the script engine and the telemetry library by writing them as bytes
 * with one side's serialiser and reading those bytes with the other's. toTelemetry fills a byte
 * vector through writeGuarded and parses it with a telemetry reader; toScript captures the
 * telemetry writer's bytes and parses them through readGuarded. Script errors stop in the two
 * guarded functions and come out as null or undefined. Both directions use the one context held in
 * Tables.
 */
#include "player/script/TelemetryValues.h"

#include "debug/telemetry/Amf3Input.h"
#include "debug/telemetry/Amf3Output.h"
#include "vm/core/Exception.h"
#include "vm/core/Toplevel.h"
#include "vm/library/Serialization/Amf3Writer.h"
#include "vm/library/Serialization/DataStream.h"
#include "vm/library/Serialization/ObjectSerializer.h"

#include <csetjmp>
#include <vector>

namespace player {

namespace {

constexpr uint32_t kTelemetryObjectEncoding = 3;

// The core library's writer into memory.
class TelemetryBytesOutput final : public pondrak::serialization::DataOutput {
public:
    pondrak::bytes::ByteFault write(const void* source, uint32_t count) override
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(source);
        m_bytes.insert(m_bytes.end(), bytes, bytes + count);
        return pondrak::bytes::ByteFault::None;
    }
    const std::vector<uint8_t>& bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

// The telemetry reader over a block of memory.
class TelemetryBytesInput final : public telemetry::Amf3Input {
public:
    TelemetryBytesInput(telemetry::Amf3Context* context, const std::vector<uint8_t>& bytes)
        : Amf3Input(context)
        , m_bytes(bytes)
    {
    }
    // Copies the whole length or nothing: with 10 bytes and the position at 8, a read of 3 returns
    // false and the position stays at 8.
    bool read(uint8_t* out, size_t length) override
    {
        if (length > available())
            return false;
        std::copy(m_bytes.begin() + long(m_position), m_bytes.begin() + long(m_position + length), out);
        m_position += length;
        return true;
    }
    // read() checks the length before advancing, so the position never passes the end and the
    // subtraction cannot wrap.
    uint32_t available() const override { return uint32_t(m_bytes.size() - m_position); }

private:
    // A reference, not a copy: the vector must outlive the reader and stay unchanged while it
    // reads.
    const std::vector<uint8_t>& m_bytes;
    size_t m_position { 0 };
};

// The telemetry writer into memory.
class TelemetryBytesCapture final : public telemetry::Amf3Output {
public:
    explicit TelemetryBytesCapture(telemetry::Amf3Context* context)
        : Amf3Output(context)
    {
    }
    void write(const uint8_t* bytes, size_t length) override { m_bytes.insert(m_bytes.end(), bytes, bytes + length); }
    // AMF3 object references are indexes into the objects already written. Each value is read back
    // from its own bytes, so an index carried over from an earlier value would name an object its
    // reader has not met.
    void valueComplete() override { outputContext()->writeReferences->clearObjects(); }
    const std::vector<uint8_t>& bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

// The serialisation may raise script errors (an externalizable class that throws, a writer of
// dynamic members that throws); conversion does not fail, so they stop here. The streams live
// in the caller, outside the frame.
bool writeGuarded(pondrak::Toplevel* toplevel, TelemetryBytesOutput& output, pondrak::Atom value)
{
    pondrak::ExceptionFrame frame;
    frame.beginTry(toplevel->core(), pondrak::ExceptionFrame::CatchAllQuietly);
    // A script error jumps back here with a nonzero result. Bytes written before the error stay in
    // the output, so the caller must not use them after false.
    if (setjmp(frame.jumpBuffer)) {
        frame.beginCatch();
        return false;
    }
    pondrak::serialization::writeObject(toplevel, kTelemetryObjectEncoding, output, value);
    frame.endTry();
    return true;
}

pondrak::Atom readGuarded(pondrak::Toplevel* toplevel, pondrak::serialization::MemoryInput& input)
{
    pondrak::ExceptionFrame frame;
    frame.beginTry(toplevel->core(), pondrak::ExceptionFrame::CatchAllQuietly);
    if (setjmp(frame.jumpBuffer)) {
        frame.beginCatch();
        return pondrak::undefinedAtom;
    }
    pondrak::Atom value = pondrak::serialization::readObject(toplevel, kTelemetryObjectEncoding, input);
    frame.endTry();
    return value;
}

} // namespace

struct TelemetryValueConverter::Tables {
    telemetry::Amf3WriteReferences writeReferences;
    telemetry::Amf3ReadReferences readReferences;
    telemetry::Amf3ClassRegistry registry;
    // Declared after the three tables because it is built from their addresses; Tables must
    // therefore not be copied or moved.
    telemetry::Amf3Context context { &writeReferences, &readReferences, &registry };
};

TelemetryValueConverter::TelemetryValueConverter()
    : m_tables(std::make_unique<Tables>())
{
}

// Defaulted here, where Tables is a complete type, because unique_ptr needs that to delete it.
TelemetryValueConverter::~TelemetryValueConverter() = default;

telemetry::Amf3Value TelemetryValueConverter::toTelemetry(pondrak::Toplevel* toplevel, pondrak::Atom value)
{
    if (value == pondrak::undefinedAtom || pondrak::serialization::isFunctionValue(value))
        return telemetry::Amf3Value::null();
    TelemetryBytesOutput output;
    if (!writeGuarded(toplevel, output, value))
        return telemetry::Amf3Value::null();
    TelemetryBytesInput input(&m_tables->context, output.bytes());
    telemetry::Amf3Value converted;
    if (!input.readValue(&converted))
        return telemetry::Amf3Value::null();
    // The next value's bytes number their objects from 0 again, so this value's objects must leave
    // the table first.
    m_tables->readReferences.clearObjects();
    return converted;
}

pondrak::Atom TelemetryValueConverter::toScript(pondrak::Toplevel* toplevel, const telemetry::Amf3Value& value)
{
    // Owns the bytes that the input below is pointed at, so it has to stay in scope until
    // readGuarded returns.
    TelemetryBytesCapture capture(&m_tables->context);
    capture.writeValue(value);
    pondrak::serialization::MemoryInput input(capture.bytes().data(), capture.bytes().size());
    return readGuarded(toplevel, input);
}

} // namespace player
