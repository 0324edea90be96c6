#pragma once

// The capture records of scripts' 3D calls: while the profiler has the 3D capture category on,
// each recorded call becomes an object metric (".3d.as.Context3D.clear" and so on) whose class
// is the call's name ("Context3D_clear") and whose sealed members are the call's arguments.

#include "debug/telemetry/Amf3Value.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace player {

class CorePlayer;

// One argument of a recorded call, written as its kind says: int as an integer when it fits in
// 29 signed bits (else a double), uint and id (an object's address, 0 for null) as an integer
// below 2^28 (else a double), double, bool, bytes as a byte array holding a copy of the data.
struct CaptureField {
    enum class Kind : uint8_t { Int, Uint, Double, Bool, Id, Bytes };
    Kind kind;
    int64_t integer { 0 };
    double number { 0 };
    std::vector<uint8_t> bytes {};

    static CaptureField ofInt(int32_t value) { return { Kind::Int, value, 0 }; }
    static CaptureField ofUint(uint32_t value) { return { Kind::Uint, value, 0 }; }
    static CaptureField ofDouble(double value) { return { Kind::Double, 0, value }; }
    static CaptureField ofBool(bool value) { return { Kind::Bool, value ? 1 : 0, 0 }; }
    static CaptureField ofId(const void* object) { return { Kind::Id, int64_t(reinterpret_cast<uintptr_t>(object)), 0 }; }
    static CaptureField ofBytes(const void* data, size_t length)
    {
        const auto* first = static_cast<const uint8_t*>(data);
        return { Kind::Bytes, 0, 0, std::vector<uint8_t>(first, first + (data ? length : 0)) };
    }
};

class Context3DCaptureRecord final : public telemetry::Amf3ClassObject {
public:
    Context3DCaptureRecord(const telemetry::Amf3StaticTraits& traits, std::initializer_list<CaptureField> fields)
        : m_traits(traits)
        , m_fields(fields)
    {
    }
    const telemetry::Amf3Traits* classDescription() const override { return &m_traits; }
    void writeSealedMembers(telemetry::Amf3Output& output) const override;

private:
    const telemetry::Amf3StaticTraits& m_traits;
    std::vector<CaptureField> m_fields;
};

// Whether the player's telemetry records 3D calls now: a call whose record copies data asks
// first, so that nothing is copied while nobody records.
bool isCapturing3D(CorePlayer& player);
// Writes the record of a call under its metric name when the player captures 3D calls. The
// traits name the call and its fields, in the order of the values.
void capture3DCall(CorePlayer& player, const char* metric, const telemetry::Amf3StaticTraits& traits,
    std::initializer_list<CaptureField> fields);

} // namespace player
