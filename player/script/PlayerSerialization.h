#pragma once

#include "vm/library/Serialization/ObjectSerializer.h"

namespace player {

// What the player adds to the serialisation of its toplevels: AMF0 for byte arrays, streams
// and sockets whose objectEncoding is 0. AMF 3 needs no hooks of the player's.
class PlayerSerializationHost final : public pondrak::serialization::SerializationHost {
public:
    pondrak::Atom readAmf0(pondrak::Toplevel* toplevel, pondrak::serialization::DataInput& source) override;
    void writeAmf0(pondrak::Toplevel* toplevel, pondrak::serialization::DataOutput& target, pondrak::Atom value) override;
    pondrak::serialization::SerializationHooks* amf3Hooks(pondrak::Toplevel*) override { return nullptr; }

    // The one host, stateless, that every player toplevel uses.
    static PlayerSerializationHost& instance();
};

} // namespace player
