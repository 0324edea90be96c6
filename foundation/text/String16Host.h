#pragma once

#include <cstddef>
#include <cstdint>

namespace foundation {

class StringRep16;

// What the legacy engine's UTF-16 strings need of the player that owns them: memory on its collector, its
// shared empty body and its legacy name table. The player implements it over its collector, which finds
// and frees unreachable bodies and runs their destructors.
class String16Host {
public:
    virtual ~String16Host() = default;

    // Zero-filled memory for a new body, whose destructor the collector runs when it frees the body.
    virtual void* allocateBody(size_t size) = 0;
    // Memory without pointers for count units, not zero-filled.
    virtual uint16_t* allocateUnits(size_t count) = 0;
    // The empty body that every empty string of this player shares.
    virtual StringRep16* emptyBody() = 0;
    // The player's unique interned body for the text of body, created when missing.
    virtual StringRep16* internName(StringRep16* body) = 0;
};

} // namespace foundation
