/*
 * Turns values into AMF 3 bytes and back for the transfer records. Writing passes a VectorOutput
 * over the record's vector to writeObject, and reading passes a MemoryInput over the bytes to
 * readObject, both with encoding 3.
 */
#include "vm/library/Serialization/WorkerValues.h"

#include "vm/core/ErrorCodes.h"
#include "vm/core/Toplevel.h"
#include "vm/library/Concurrent/TransferRecords.h"
#include "vm/library/Serialization/DataStream.h"
#include "vm/library/Serialization/ObjectSerializer.h"

#include <cstring>
#include <limits>

namespace pondrak::serialization {

bytes::ByteFault VectorOutput::write(const void* source, uint32_t count)
{
    // Subtracting avoids a sum that wraps: at 4294967290 bytes 5 more fit, and a count of 6 is
    // refused with nothing appended.
    if (count > std::numeric_limits<uint32_t>::max() - m_bytes.size())
        return bytes::ByteFault::OutOfMemory;
    const auto* first = static_cast<const uint8_t*>(source);
    m_bytes.insert(m_bytes.end(), first, first + count);
    return bytes::ByteFault::None;
}

namespace {

class Amf3ValueSerializer final : public ValueSerializer {
public:
    void write(Toplevel* toplevel, Atom value, std::vector<uint8_t>& bytes) override
    {
        VectorOutput output(bytes);
        writeObject(toplevel, 3, output, value);
    }
    Atom read(Toplevel* toplevel, const uint8_t* bytes, size_t length) override
    {
        MemoryInput input(bytes, length);
        return readObject(toplevel, 3, input);
    }
};

// Static, so the pointer handed to setValueSerializer stays valid after registration returns.
Amf3ValueSerializer s_serializer;

} // namespace

ValueSerializer* workerValueSerializer()
{
    return &s_serializer;
}

void registerWorkerValueSerializer()
{
    setValueSerializer(&s_serializer);
}

} // namespace pondrak::serialization
