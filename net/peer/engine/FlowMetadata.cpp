/*
 * Turns flow metadata into its wire bytes and back, with one letter table serving both directions.
 * encode() builds the bytes on the stack and copies them to an allocation of the exact size;
 * decode() finds the kind by its two letters and reads what that kind carries. Output arguments
 * are written only on success, so a false return leaves the caller nothing to free. Bytes left
 * over after a decoded form are ignored.
 */
#include "net/peer/engine/FlowMetadata.h"

#include "foundation/memory/CodecAllocation.h"
#include "net/peer/support/Vlu.h"

#include <cstring>

namespace peer {

namespace {

struct KindLetters {
    int32_t kind;
    // Two letters and the terminator; only the letters go on the wire.
    char letters[3];
};

// The wire letters of each kind, read by both directions.
constexpr KindLetters kKindLetters[] = {
    { FlowMetadata::NetConnection, "TC" },
    { FlowMetadata::GroupControl, "GC" },
    { FlowMetadata::RelayControl, "FC" },
    { FlowMetadata::RelayData, "FD" },
    { FlowMetadata::GroupPeer, "GR" },
};

constexpr uint8_t kFlagBit = 0x01;
constexpr uint8_t kNumberFollows = 0x04;

const KindLetters* lettersOf(int32_t kind)
{
    for (const KindLetters& entry : kKindLetters) {
        if (entry.kind == kind)
            return &entry;
    }
    return nullptr;
}

// Reads two bytes unchecked, so the caller must have made sure of them, as decode() does.
const KindLetters* kindOf(const uint8_t* bytes)
{
    for (const KindLetters& entry : kKindLetters) {
        if (!std::memcmp(entry.letters, bytes, 2))
            return &entry;
    }
    return nullptr;
}

} // namespace

FlowMetadata::FlowMetadata(uint64_t number, uint32_t flag)
    : m_kind(NetConnection)
    , m_number(number)
    , m_flag(flag)
    , m_hasNumber(true)
{
}

bool FlowMetadata::setKind(int32_t kind)
{
    // NetConnection is left to the constructor, which also sets the number that goes with it.
    if (kind == NetConnection || m_kind != None)
        return false;
    m_kind = kind;
    return true;
}

bool FlowMetadata::number(uint64_t* out) const
{
    if (!m_hasNumber)
        return false;
    // A null out just asks whether there is a number.
    if (out)
        *out = m_number;
    return true;
}

bool FlowMetadataCodec::encode(const FlowMetadata* metadata, uint8_t** bytes, uint32_t* length)
{
    if (!metadata || !bytes || !length)
        return false;
    const KindLetters* letters = lettersOf(metadata->m_kind);
    if (!letters)
        return false;
    uint8_t wire[3 + kVluMaxSize];
    std::memcpy(wire, letters->letters, 2);
    size_t size = 2;
    if (metadata->m_kind == FlowMetadata::NetConnection) {
        // Flag 1 with a number gives 0x01 | 0x04 = 0x05; a flag other than 1 is written as 0.
        wire[size++] = uint8_t((metadata->m_flag == 1 ? kFlagBit : 0) | (metadata->m_hasNumber ? kNumberFollows : 0));
        if (metadata->m_hasNumber)
            size += vluEncode(metadata->m_number, wire + size);
    } else if (metadata->m_kind == FlowMetadata::GroupPeer) {
        // No flags byte here: this kind is written with a number even if none was set, and that
        // number is then 0.
        size += vluEncode(metadata->m_number, wire + size);
    }
    uint8_t* out = static_cast<uint8_t*>(cryptoMalloc(size));
    if (!out)
        return false;
    std::memcpy(out, wire, size);
    *bytes = out;
    *length = uint32_t(size);
    return true;
}

bool FlowMetadataCodec::decode(const uint8_t* bytes, uint32_t length, FlowMetadata** out)
{
    if (!bytes || !out || length < 2)
        return false;
    const KindLetters* letters = kindOf(bytes);
    if (!letters)
        return false;
    const uint8_t* end = bytes + length;
    switch (letters->kind) {
    case FlowMetadata::GroupControl:
    case FlowMetadata::RelayControl:
    case FlowMetadata::RelayData: {
        if (!m_acceptsGroupKinds)
            return false;
        FlowMetadata* metadata = new FlowMetadata;
        metadata->m_kind = letters->kind;
        *out = metadata;
        return true;
    }
    case FlowMetadata::GroupPeer: {
        uint64_t number;
        // The letters alone are not enough for this kind, as a number must follow.
        if (length < 3 || !vluDecode(bytes + 2, &number, end))
            return false;
        return makeGroupReference(number, out);
    }
    case FlowMetadata::NetConnection: {
        if (length < 3)
            return false;
        uint8_t flags = bytes[2];
        uint64_t number = 0;
        bool hasNumber = flags & kNumberFollows;
        if (hasNumber && !vluDecode(bytes + 3, &number, end))
            return false;
        // The constructor marks the number as present, so the true state is put back on the next
        // line; without a number in the bytes, number() then returns false.
        FlowMetadata* metadata = new FlowMetadata(number, flags & kFlagBit);
        metadata->m_hasNumber = hasNumber;
        *out = metadata;
        return true;
    }
    }
    return false;
}

bool FlowMetadataCodec::groupReference(const FlowMetadata* metadata, uint64_t* number)
{
    if (!metadata || metadata->m_kind != FlowMetadata::GroupPeer)
        return false;
    if (number)
        *number = metadata->m_number;
    return true;
}

bool FlowMetadataCodec::makeGroupReference(uint64_t number, FlowMetadata** out)
{
    if (!out)
        return false;
    FlowMetadata* metadata = new FlowMetadata;
    metadata->m_kind = FlowMetadata::GroupPeer;
    metadata->m_number = number;
    metadata->m_hasNumber = true;
    *out = metadata;
    return true;
}

} // namespace peer
