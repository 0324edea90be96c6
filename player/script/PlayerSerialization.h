#pragma once

#include "vm/library/Serialization/ObjectSerializer.h"

namespace player {

// What the player adds to the serialisation of its toplevels: AMF0 for byte arrays, streams
// and sockets whose objectEncoding is 0, and text in named character sets for readMultiByte and
// writeMultiByte through the player's code pages. AMF 3 needs no hooks of the player's.
class PlayerSerializationHost final : public pondrak::serialization::SerializationHost {
public:
    pondrak::Atom readAmf0(pondrak::Toplevel* toplevel, pondrak::serialization::DataInput& source) override;
    void writeAmf0(pondrak::Toplevel* toplevel, pondrak::serialization::DataOutput& target, pondrak::Atom value) override;
    pondrak::serialization::SerializationHooks* amf3Hooks(pondrak::Toplevel*) override { return nullptr; }
    // The character set's name picks a code page from the process's table, the system's (Mac
    // Roman) when the table lacks it; UTF-8 reads as readUTFBytes does. Decoding stops at a NUL
    // byte; bytes that are no text of the code page read as UTF-8. Characters a code page lacks
    // are written as "?".
    pondrak::String* decodeText(
        pondrak::Toplevel* toplevel, const uint8_t* bytes, uint32_t length, pondrak::String* charSet) override;
    bool encodeText(pondrak::Toplevel* toplevel, pondrak::String* value, pondrak::String* charSet,
        std::string& bytes) override;

    // The one host, stateless, that every player toplevel uses.
    static PlayerSerializationHost& instance();
};

} // namespace player
