/*
 * Turns a 3D call into a telemetry metric while 3D capture is on. capture3DCall first asks
 * isCapturing3D, then builds a record from the traits and fields and hands it to the telemetry,
 * and writeSealedMembers writes the record's values as AMF3.
 */
#include "player/library/display3D/Context3DCapture.h"

#include "debug/telemetry/Amf3Composites.h"
#include "debug/telemetry/Amf3Output.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerTelemetry.h"

namespace player {

void Context3DCaptureRecord::writeSealedMembers(telemetry::Amf3Output& output) const
{
    // AMF3 writes sealed values without their names, so the fields must come in the same order as
    // the members in the traits.
    for (const CaptureField& field : m_fields) {
        switch (field.kind) {
        case CaptureField::Kind::Int:
            output.writeInt(int32_t(field.integer));
            break;
        case CaptureField::Kind::Uint:
        case CaptureField::Kind::Id:
            output.writeUint64(uint64_t(field.integer));
            break;
        case CaptureField::Kind::Double:
            output.writeDouble(field.number);
            break;
        case CaptureField::Kind::Bool:
            output.writeBool(field.integer != 0);
            break;
        case CaptureField::Kind::Bytes: {
            // A fixed array over the record's own copy, written and gone with the record.
            telemetry::Amf3ByteArray array(nullptr, const_cast<uint8_t*>(field.bytes.data()), uint32_t(field.bytes.size()));
            output.writeByteArray(&array);
            break;
        }
        }
    }
}

bool isCapturing3D(CorePlayer& player)
{
    PlayerTelemetry* telemetry = player.telemetry();
    return telemetry && telemetry->isCapturing3D();
}

void capture3DCall(CorePlayer& player, const char* metric, const telemetry::Amf3StaticTraits& traits,
    std::initializer_list<CaptureField> fields)
{
    if (!isCapturing3D(player))
        return;
    Context3DCaptureRecord record(traits, fields);
    // The pointer is not null here, because isCapturing3D is true only when there is a telemetry
    // object.
    player.telemetry()->writeObjectMetric(metric, record);
}

} // namespace player
