// Telemetry's AMF3 writer against the VM serializer's on the same values in the same run: the
// VM writes the 10 MB JSON graph as AMF3, telemetry's reader takes those bytes into its own value
// model once, and each iteration times telemetry writing its values and the VM writing the graph.

#include "bench/corelib/CorelibBench.h"

#include "debug/telemetry/Amf3Composites.h"
#include "vm/library/ByteArray/internal/ByteStore.h"
#include "vm/library/JSON/JSONNatives.h"
#include "vm/library/Serialization/DataStream.h"
#include "vm/library/Serialization/ObjectSerializer.h"

namespace pondrak::bench {
namespace {

// Reads from bytes it borrows, so the store behind them must keep its contents until the read
// ends. Here that is one readValue before the timed runs start rewriting the store.
class StoreInput : public telemetry::Amf3Input {
public:
    StoreInput(telemetry::Amf3Context* context, const uint8_t* data, uint32_t length)
        : Amf3Input(context)
        , m_data(data)
        , m_length(length)
    {
    }
    bool read(uint8_t* bytes, size_t length) override
    {
        // Checked before anything is copied, so a refused read moves nothing: with length 10 and
        // position 8, a read of 3 fails and 2 bytes stay available. It also keeps the position at
        // or below the length, so the unsigned subtraction in available() cannot wrap.
        if (length > available())
            return false;
        std::memcpy(bytes, m_data + m_position, length);
        m_position += uint32_t(length);
        return true;
    }
    uint32_t available() const override { return m_length - m_position; }

private:
    const uint8_t* m_data;
    uint32_t m_length;
    uint32_t m_position { 0 };
};

class BufferOutput : public telemetry::Amf3Output {
public:
    using Amf3Output::Amf3Output;
    void write(const uint8_t* bytes, size_t length) override { buffer.insert(buffer.end(), bytes, bytes + length); }
    std::vector<uint8_t> buffer;
};

void BM_TelemetryAmf3Write(benchmark::State& state)
{
    LibraryWorld world;
    String* text = nullptr;
    Atom graph = undefinedAtom;
    const std::string& document = jsonDocument();
    text = world.core()->newStringUTF8(reinterpret_cast<const uint8_t*>(document.data()), int32_t(document.size()));
    mustComplete(world.core(), [&] { graph = JSONClass::parse(world.toplevel, text); });
    bytes::ByteStore store;
    // Serves both as preparation and as the timed peer. Clearing and rewinding first keeps the
    // store at one document's length instead of growing with each run.
    auto writeVm = [&] {
        store.clear();
        store.setPosition(0);
        serialization::ByteStoreOutput output(store);
        mustComplete(world.core(), [&] { serialization::writeObject(world.toplevel, 3, output, graph); });
    };
    // Has to run before the input below takes the store's pointer and length.
    writeVm();

    telemetry::Amf3WriteReferences readerWrites;
    telemetry::Amf3ReadReferences readerReads;
    telemetry::Amf3ClassRegistry registry;
    telemetry::Amf3Context readerContext(&readerWrites, &readerReads, &registry);
    StoreInput input(&readerContext, store.data(), store.length());
    telemetry::Amf3Value values;
    if (!input.readValue(&values))
        std::abort();
    size_t written = 0;
    timeAgainst(state, "vm_amf3",
        [&] {
            // New for each iteration: AMF 3 writes a repeated string or object as an index to its
            // earlier occurrence, and a table kept from the last iteration could point to values
            // absent from this buffer.
            telemetry::Amf3WriteReferences references;
            telemetry::Amf3Context context(&references, &readerReads, &registry);
            BufferOutput output(&context);
            // The VM's size for the same graph serves as the estimate, which limits regrowth while
            // timed.
            output.buffer.reserve(store.length());
            output.writeValue(values);
            written = output.buffer.size();
        },
        writeVm);
    state.counters["telemetry_bytes"] = double(written);
    state.counters["vm_bytes"] = double(store.length());
    // Throughput counts telemetry's own bytes, not the VM's.
    state.SetBytesProcessed(int64_t(state.iterations() * written));
}
BENCHMARK(BM_TelemetryAmf3Write)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
} // namespace pondrak::bench
