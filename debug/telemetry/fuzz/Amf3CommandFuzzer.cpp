// Feeds arbitrary bytes to a telemetry session as if the profiler sent them, in blocks whose
// sizes the input chooses, and reads the same bytes as AMF3 values replayed into a writer.

#include "debug/telemetry/Telemetry.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

using namespace telemetry;

// Swallows what the session sends and keeps the listener, through which command() plays the part
// of the peer. The session must have set the listener by the time start() returns.
class NullTransport : public TelemetryTransport {
public:
    void setListener(TelemetryTransportListener* listener) override { this->listener = listener; }
    void connect() override { }
    void close() override { }
    void send(const uint8_t*, size_t length) override { sent += length; }
    void flush() override { }
    uint64_t takeTransmitTime() override { return 0; }
    uint64_t memoryUsed() const override { return 0; }
    TelemetryTransportListener* listener { nullptr };
    size_t sent { 0 };
};

class BlockInput : public Amf3Input {
public:
    BlockInput(Amf3Context* context, const uint8_t* data, size_t size)
        : Amf3Input(context)
        , m_data(data)
        , m_size(size)
    {
    }
    bool read(uint8_t* bytes, size_t length) override
    {
        // m_position never passes m_size, so the subtraction cannot wrap, whereas adding length to
        // the position could. A short read consumes nothing.
        if (length > m_size - m_position)
            return false;
        for (size_t i = 0; i < length; ++i)
            bytes[i] = m_data[m_position + i];
        m_position += length;
        return true;
    }
    uint32_t available() const override { return uint32_t(m_size - m_position); }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_position { 0 };
};

class DiscardOutput : public Amf3Output {
public:
    using Amf3Output::Amf3Output;
    void write(const uint8_t*, size_t length) override { written += length; }
    // Objects are forgotten after each complete value, matching the clearObjects() call on the
    // reading side in replay().
    void valueComplete() override { outputContext()->writeReferences->clearObjects(); }
    size_t written { 0 };
};

void replay(const uint8_t* data, size_t size)
{
    Amf3WriteReferences writeReferences;
    Amf3ReadReferences readReferences;
    Amf3ClassRegistry registry;
    registry.registerClass(&requestTraits());
    // The context keeps pointers to the tables and the registry, so they are declared first and
    // outlive it.
    Amf3Context context(&writeReferences, &readReferences, &registry);
    BlockInput input(&context, data, size);
    DiscardOutput output(&context);
    // Stops at the first value that cannot be copied, so bytes after a malformed one are not
    // looked at.
    while (input.available() > 0 && output.transcode(input, 1) == 1)
        readReferences.clearObjects();
}

// Handling commands after each block makes the session meet requests cut at arbitrary points,
// which exercises its roll back and retry. The transport is declared before the session and so
// outlives it.
void command(const uint8_t* data, size_t size)
{
    NullTransport transport;
    Telemetry session(&transport);
    session.start();
    size_t position = 0;
    while (position < size) {
        // The first byte of each block gives its length.
        size_t length = 1 + data[position] % 64;
        ++position;
        // A length byte of 69 asks for 1 + 5 = 6 bytes; the clamp cuts that to what is left, which
        // is 0 when the length byte is the last one.
        length = std::min(length, size - position);
        transport.listener->dataReceived(data + position, length);
        position += length;
        session.processCommands();
    }
    session.tick();
    session.stop();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Each pass builds its own context or session, so neither sees state read by the other.
    replay(data, size);
    command(data, size);
    return 0;
}
