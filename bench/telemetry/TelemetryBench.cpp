// The cost of telemetry to the code that measures: an emitter on a stopped session (a flag
// test) and on a running one (a record built on the stack and buffered), a span scope object,
// and the AMF3 writer's throughput on a graph of arrays, objects and strings.

#include "debug/telemetry/Telemetry.h"

#include <benchmark/benchmark.h>

namespace {

using namespace telemetry;

// Takes the bytes and drops them, as a connection that is always ready would.
class DiscardTransport : public TelemetryTransport {
public:
    void setListener(TelemetryTransportListener*) override { }
    void connect() override { }
    void close() override { }
    void send(const uint8_t*, size_t length) override { sent += length; }
    void flush() override { }
    uint64_t takeTransmitTime() override { return 0; }
    uint64_t memoryUsed() const override { return 0; }
    // Total over the transport's whole life, so it includes whatever the session sends outside the
    // timed loop.
    size_t sent { 0 };
};

// Counts the bytes of one output. The graph benchmark makes a new one in each pass, so written
// starts from 0 there.
class DiscardOutput : public Amf3Output {
public:
    using Amf3Output::Amf3Output;
    void write(const uint8_t*, size_t length) override { written += length; }
    void valueComplete() override { outputContext()->writeReferences->clearObjects(); }
    size_t written { 0 };
};

void BM_EmitterStopped(benchmark::State& state)
{
    // Declared before the session, which holds a pointer to it, so that it is destroyed after the
    // session.
    DiscardTransport transport;
    Telemetry session(&transport);
    for (auto _ : state)
        session.writeUintMetric(".rend.paintbits", 7);
}
BENCHMARK(BM_EmitterStopped);

void BM_EmitterRunning(benchmark::State& state)
{
    DiscardTransport transport;
    Telemetry session(&transport);
    session.start();
    uint32_t value = 0;
    for (auto _ : state)
        session.writeUintMetric(".rend.paintbits", value++);
    // Counts what has reached the transport by now; records that the session still holds are not
    // in the figure.
    state.SetBytesProcessed(int64_t(transport.sent));
}
BENCHMARK(BM_EmitterRunning);

// The disabled pattern has another prefix than the metric written, so this measures a metric that
// is still wanted while a filter is set.
void BM_EmitterRunningFiltered(benchmark::State& state)
{
    DiscardTransport transport;
    Telemetry session(&transport);
    session.start();
    session.setMetricEnabled(".as.*", false);
    uint32_t value = 0;
    for (auto _ : state)
        session.writeUintMetric(".rend.paintbits", value++);
}
BENCHMARK(BM_EmitterRunningFiltered);

void BM_SpanScope(benchmark::State& state)
{
    DiscardTransport transport;
    Telemetry session(&transport);
    session.start();
    for (auto _ : state) {
        // The span is made and destroyed within each pass, so both ends of its life are timed. The
        // clobber between them makes the compiler treat memory as read there, so stores cannot be
        // dropped or moved across it.
        TelemetrySpan span(&session, ".player.render", true);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SpanScope);

void BM_Amf3OutputGraph(benchmark::State& state)
{
    Amf3WriteReferences writeReferences;
    Amf3ReadReferences readReferences;
    Amf3ClassRegistry registry;
    Amf3Context context(&writeReferences, &readReferences, &registry);
    // The order of the names gives the slots that setMember fills below: 0 is id and 3 is tags.
    // The objects point to these traits, which are declared before the array and so outlive it.
    Amf3StaticTraits record("Record", { "id", "name", "score", "tags" });
    Amf3Ref<Amf3RecordedArray> records(new Amf3RecordedArray(&context, Amf3RecordedArray::Kind::Array));
    for (int i = 0; i < 1000; ++i) {
        Amf3Ref<Amf3GenericObject> object(new Amf3GenericObject(&record));
        object->setMember(0, Amf3Value::integer(i));
        object->setMember(1, Amf3Value::text("record number " + std::to_string(i)));
        object->setMember(2, Amf3Value::number(i * 0.25));
        Amf3Ref<Amf3RecordedArray> tags(new Amf3RecordedArray(&context, Amf3RecordedArray::Kind::Array));
        tags->appendDense(Amf3Value::text("chemistry"));
        tags->appendDense(Amf3Value::boolean(i % 2 == 0));
        object->setMember(3, Amf3Value::object(tags.get()));
        records->appendDense(Amf3Value::object(object.get()));
    }
    size_t bytes = 0;
    for (auto _ : state) {
        // AMF3 can replace a string it has already written by a short reference. A table kept from
        // pass to pass would let later passes write fewer bytes than the first, so each pass
        // starts with an empty one.
        Amf3WriteReferences fresh;
        Amf3Context writing(&fresh, &readReferences, &registry);
        DiscardOutput output(&writing);
        output.writeArray(records.get());
        bytes += output.written;
    }
    state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(BM_Amf3OutputGraph)->Unit(benchmark::kMillisecond);

} // namespace
