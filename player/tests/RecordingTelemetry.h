/*
 * Captures object metrics as the AMF3 bytes they serialize to at the moment of the call, so later
 * changes to an object do not alter what was recorded. The span, plain metric, marker and tick
 * calls overridden here leave no trace, and openSpan gives 0 with no span reported open.
 */
#pragma once

#include "debug/telemetry/Amf3Composites.h"
#include "debug/telemetry/Amf3Output.h"
#include "player/core/PlayerTelemetry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace player::testing {

// A profiler's session reduced to what the 3D calls use: the capture category's switch and the
// object metrics, each kept as its name and its AMF3 bytes.
class RecordingTelemetry final : public PlayerTelemetry {
public:
    struct Metric {
        std::string name;
        std::vector<uint8_t> bytes;
    };

    bool isActive() const override { return true; }
    uint64_t openSpan() override { return 0; }
    bool hasOpenSpan() const override { return false; }
    void closeSpan(const char*, uint64_t) override { }
    void closeSpanWithValue(const char*, uint64_t, int64_t) override { }
    void writeMetric(const char*, double) override { }
    void writeMarker(const char*) override { }
    void tick() override { }
    void attachCore() override { }
    void detachCore() override { }
    bool isCapturing3D() const override { return capturing; }
    void writeObjectMetric(const char* name, telemetry::Amf3ClassObject& object) override
    {
        // New tables for each metric: AMF3 writes a repeated string, object or class description
        // as an index into them, so sharing them would make one metric's bytes depend on those
        // before it.
        telemetry::Amf3WriteReferences writeReferences;
        telemetry::Amf3ReadReferences readReferences;
        telemetry::Amf3ClassRegistry registry;
        telemetry::Amf3Context context { &writeReferences, &readReferences, &registry };
        Output output(&context);
        output.writeObject(&object);
        metrics.push_back({ name, output.bytes });
    }

    // The metrics' names in the order written.
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const Metric& metric : metrics)
            out.push_back(metric.name);
        return out;
    }

    // Only reported through isCapturing3D; writeObjectMetric records even when it is false.
    bool capturing { true };
    std::vector<Metric> metrics;

private:
    struct Output final : telemetry::Amf3Output {
        using Amf3Output::Amf3Output;
        // The parameter hides the member of the same name, so this-> selects the buffer being
        // appended to.
        void write(const uint8_t* bytes, size_t length) override { this->bytes.insert(this->bytes.end(), bytes, bytes + length); }
        std::vector<uint8_t> bytes;
    };
};

} // namespace player::testing
