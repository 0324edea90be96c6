#pragma once

// The object serialisation that values take between workers: AMF 3 (encoding 3) into and out
// of a record's bytes, behind the ValueSerializer interface of the transfer records.

namespace pondrak {

class ValueSerializer;

namespace serialization {

// The one AMF 3 value serializer; it keeps no state.
ValueSerializer* workerValueSerializer();
// Makes it the serializer of the transfer records (idempotent).
void registerWorkerValueSerializer();

} // namespace serialization
} // namespace pondrak
