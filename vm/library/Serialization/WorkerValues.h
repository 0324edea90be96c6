#pragma once

// The object serialisation that values take between workers: AMF 3 (encoding 3) into and out
// of a record's bytes, behind the ValueSerializer interface of the transfer records.

#include "vm/library/Serialization/DataStream.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pondrak {

class ValueSerializer;

namespace serialization {

// Appends to a record's bytes; a value of 4 GiB or more is refused as out of memory.
class VectorOutput final : public DataOutput {
public:
    explicit VectorOutput(std::vector<uint8_t>& bytes)
        : m_bytes(bytes)
    {
    }
    bytes::ByteFault write(const void* source, uint32_t count) override;

private:
    std::vector<uint8_t>& m_bytes;
};

// The one AMF 3 value serializer; it keeps no state.
ValueSerializer* workerValueSerializer();
// Makes it the serializer of the transfer records (idempotent).
void registerWorkerValueSerializer();

} // namespace serialization
} // namespace pondrak
