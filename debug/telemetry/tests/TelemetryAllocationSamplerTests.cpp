#include "debug/telemetry/TelemetryAllocationSampler.h"
#include "debug/telemetry/tests/TelemetryTestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace telemetry {
namespace {

using namespace telemetry::testing;

// A script engine as the tracer sees it: a call stack the test sets, methods named "m<index>",
// types named by their word, sizes the test chooses.
class FakeEngine final : public AllocationTraceHost {
public:
    int32_t collectFrameMethods(const void** methods, int32_t capacity) override
    {
        int32_t count = 0;
        for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
            if (count == capacity)
                return capacity + 1;
            methods[count++] = *it;
        }
        return count;
    }
    std::string methodName(const void* method) override { return "m" + std::to_string(uintptr_t(method) / 16); }
    std::string typeText(uintptr_t typeWord, const void*) override
    {
        return typeWord == grumel::kStringTypeWord ? "[class String]" : "[object T" + std::to_string(typeWord) + "]";
    }
    // Strings make no report of their own.
    size_t objectSize(const void* object, uintptr_t typeWord) override
    {
        if (typeWord == grumel::kStringTypeWord)
            return 0;
        return sizes.count(object) ? sizes[object] : 40;
    }

    // Calls nested this deep, innermost last.
    void enter(int depth)
    {
        stack.clear();
        for (int i = 1; i <= depth; ++i)
            stack.push_back(reinterpret_cast<const void*>(uintptr_t(i * 16)));
    }

    std::vector<const void*> stack;
    std::map<const void*, size_t> sizes;
};

double numberOf(const Amf3Value* value)
{
    if (!value)
        return -1;
    return value->type() == kAmf3Integer ? double(value->asInt()) : value->asDouble();
}

const void* address(uintptr_t word)
{
    return reinterpret_cast<const void*>(word);
}

struct Tracing {
    FakeTransport transport;
    FakeClock clock;
    Telemetry session { &transport, clock };
    FakeEngine engine;
    TelemetryAllocationSampler tracer { engine };
    StreamReader reader;

    Tracing()
    {
        session.start();
        records();
        tracer.startObjectTracing(&session);
    }

    // The records written since the last call, as "name: members".
    std::vector<std::string> records()
    {
        session.flush();
        std::vector<std::string> lines;
        for (const Amf3Value& record : reader.read(transport.sent)) {
            const Amf3Value* name = memberOf(record, "name");
            const Amf3Value* value = memberOf(record, "value");
            if (!name || !value)
                continue;
            std::string line = name->asText() + ":";
            if (value->type() == kAmf3VectorUint) {
                auto* vector = static_cast<Amf3VectorUint*>(value->asObject());
                for (uint32_t i = 0; i < vector->count(); ++i)
                    line += " " + std::to_string(vector->get(i));
            } else if (value->type() == kAmf3ByteArray) {
                auto* bytes = static_cast<Amf3ByteArray*>(value->asObject());
                for (uint32_t i = 0; i < bytes->length(); ++i)
                    line += bytes->data()[i] ? char(bytes->data()[i]) : '|';
            } else if (value->type() == kAmf3Object) {
                for (const char* member : { "id", "size", "stackid", "type" }) {
                    const Amf3Value* field = memberOf(*value, member);
                    if (!field)
                        continue;
                    line += std::string(" ") + member + "=";
                    line += field->type() == kAmf3String ? field->asText() : std::to_string(int64_t(numberOf(field)));
                }
            }
            lines.push_back(line);
        }
        transport.sent.clear();
        return lines;
    }
    std::vector<std::string> flushed()
    {
        tracer.flushRecords();
        return records();
    }
};

TEST(TelemetryAllocationSampler, StacksAreSentOnceAndLongOnesEndInTheMarker)
{
    Tracing tracing;
    // No script code runs: stack 0, and the size comes from the object at flush.
    tracing.tracer.recordObjectType(address(0x1000), 7);
    tracing.engine.enter(2);
    tracing.tracer.recordObjectType(address(0x2000), 7);
    tracing.tracer.recordAllocation(address(0x3000), 24);
    tracing.tracer.recordObjectType(address(0x3000), grumel::kStringTypeWord);
    tracing.engine.enter(200);
    tracing.tracer.recordObjectType(address(0x4000), 9);
    std::vector<std::string> lines = tracing.flushed();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], ".memory.newObject: id=4096 size=40 stackid=0 type=[object T7]");
    EXPECT_EQ(lines[1], ".memory.newObject: id=8192 size=40 stackid=1 type=[object T7]");
    EXPECT_EQ(lines[2], ".memory.newObject: id=12288 size=24 stackid=1 type=[class String]");
    EXPECT_EQ(lines[3], ".memory.newObject: id=16384 size=40 stackid=2 type=[object T9]");
    // Methods are numbered innermost first, in the order they were met.
    std::string names = ".sampler.methodNameMap:m2|m1|";
    for (int i = 200; i >= 73; --i)
        names += "m" + std::to_string(i) + "|";
    EXPECT_EQ(lines[4], names);
    // The 200-frame stack keeps 128 ids, the last of them the marker of a cut stack.
    std::string stacks = ".memory.stackIdMap: 2 1 2 128";
    for (int id = 3; id <= 129; ++id)
        stacks += " " + std::to_string(id);
    stacks += " 4294967295";
    EXPECT_EQ(lines[5], stacks);

    // The same stack again reuses its number and sends nothing new.
    tracing.engine.enter(2);
    tracing.tracer.recordObjectType(address(0x5000), 7);
    EXPECT_EQ(tracing.flushed(), (std::vector<std::string> { ".memory.newObject: id=20480 size=40 stackid=1 type=[object T7]" }));
}

TEST(TelemetryAllocationSampler, InternalAllocationsFromTheThreshold)
{
    const struct {
        int32_t threshold;
        size_t size;
        bool recorded;
    } cases[] = {
        { 1024, 1023, false },
        { 1024, 1024, true },
        { 1024, 70000, true },
        { 0, 1, true },
    };
    for (const auto& test : cases) {
        Tracing tracing;
        tracing.tracer.startAllTracing(&tracing.session, test.threshold);
        tracing.tracer.recordAllocation(address(0x8000), test.size);
        std::vector<std::string> expected;
        if (test.recorded)
            expected.push_back(".memory.newObject: id=32768 size=" + std::to_string(test.size) + " stackid=0 type=[Internal Object]");
        EXPECT_EQ(tracing.flushed(), expected) << test.size;
        // Only what was announced has its free reported.
        tracing.tracer.recordDeallocation(address(0x8000), test.size);
        EXPECT_EQ(tracing.records().size(), test.recorded ? 1u : 0u) << test.size;
    }
    // Without the all-allocations category nothing internal is traced.
    Tracing objectsOnly;
    objectsOnly.tracer.recordAllocation(address(0x8000), 1 << 20);
    EXPECT_TRUE(objectsOnly.flushed().empty());
}

TEST(TelemetryAllocationSampler, BufferedObjectsTakeTheSizeTheyDieWith)
{
    Tracing tracing;
    tracing.tracer.recordObjectType(address(0x1000), 7);
    // A resize while the record waits in the buffer records nothing.
    tracing.tracer.objectResized(address(0x1000));
    // A free writes its record at once; the waiting record follows with the freed size.
    tracing.tracer.recordDeallocation(address(0x1000), 64);
    EXPECT_EQ(tracing.records(), (std::vector<std::string> { ".memory.deleteObject: id=4096" }));
    EXPECT_EQ(tracing.flushed(), (std::vector<std::string> { ".memory.newObject: id=4096 size=64 stackid=0 type=[object T7]" }));

    // Once written, a resize reports the object's own size at once.
    tracing.tracer.recordObjectType(address(0x2000), 7);
    tracing.flushed();
    tracing.engine.sizes[address(0x2000)] = 4000;
    tracing.tracer.objectResized(address(0x2000));
    EXPECT_EQ(tracing.records(), (std::vector<std::string> { ".memory.updateObject: id=8192 size=4000 stackid=0" }));
    // Its dependent allocations resize it too.
    tracing.tracer.dependentAllocation(address(0x2000), address(0x9000));
    tracing.engine.sizes[address(0x2000)] = 5000;
    tracing.tracer.objectResized(address(0x9000));
    EXPECT_EQ(tracing.records(), (std::vector<std::string> { ".memory.updateObject: id=8192 size=5000 stackid=0" }));

    // A full buffer writes itself before it takes the next record.
    for (uintptr_t i = 0; i <= TelemetryAllocationSampler::kRecordCapacity; ++i)
        tracing.tracer.recordObjectType(address(0x100000 + i * 16), 7);
    EXPECT_EQ(tracing.records().size(), size_t(TelemetryAllocationSampler::kRecordCapacity));
    EXPECT_EQ(tracing.flushed().size(), 1u);

    // Stopping frees the buffers; nothing more is traced.
    size_t tracingMemory = tracing.tracer.memoryUsed();
    tracing.tracer.stop();
    EXPECT_GT(tracingMemory, tracing.tracer.memoryUsed() + TelemetryAllocationSampler::kStackBufferBytes);
    tracing.tracer.recordObjectType(address(0x7000), 7);
    EXPECT_TRUE(tracing.flushed().empty());
}

TEST(TelemetryAllocationSampler, CountedAllocationsGoToTheBuildingObject)
{
    Tracing tracing;
    tracing.tracer.startAllTracing(&tracing.session, 16);
    uint64_t counter = 0;
    tracing.tracer.beginCounting(&counter);
    tracing.tracer.recordAllocation(address(0x1000), 300);
    tracing.tracer.recordAllocation(address(0x2000), 200);
    tracing.tracer.recordDeallocation(address(0x1000), 300);
    tracing.tracer.endCounting();
    EXPECT_EQ(counter, 200u);
    EXPECT_TRUE(tracing.flushed().empty());
}

TEST(AllocationTraceTable, KeepsEveryKeyThroughGrowthAndRemoval)
{
    AllocationTraceTable table(16);
    for (uintptr_t key = 2; key < 5000; ++key)
        table.put(key * 8, int64_t(key));
    EXPECT_EQ(table.count(), 4998u);
    for (uintptr_t key = 2; key < 5000; key += 2)
        EXPECT_TRUE(table.remove(key * 8));
    for (uintptr_t key = 2; key < 5000; ++key) {
        int64_t value = 0;
        bool found = table.find(key * 8, &value);
        EXPECT_EQ(found, key % 2 == 1) << key;
        if (found)
            EXPECT_EQ(value, int64_t(key));
    }
    // Removals shrink it again.
    for (uintptr_t key = 3; key < 5000; key += 2)
        table.remove(key * 8);
    EXPECT_EQ(table.count(), 0u);
    EXPECT_LE(table.capacity(), 64u);
}

} // namespace
} // namespace telemetry
