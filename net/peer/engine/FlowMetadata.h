#pragma once

#include "net/peer/support/RefCounted.h"

#include <cstdint>

namespace peer {

// What a flow is for, carried in its first user data chunk: two letters, and for some kinds a
// flags byte and a number.
class FlowMetadata : public RefCounted {
public:
    enum Kind : int32_t {
        None = 0,
        // "TC": a net connection's or net stream's flow; the number is the stream's identifier.
        NetConnection = 1,
        // "GC": the group control flow between a member and the server.
        GroupControl = 2,
        // "FC": a member's answers to the server about a relayed stream.
        RelayControl = 3,
        // "FD": a relayed stream the server feeds to a member.
        RelayData = 4,
        // "GR": a flow between two members of a group; the number selects its purpose.
        GroupPeer = -1,
    };

    FlowMetadata() = default;
    // A net connection flow with the number.
    FlowMetadata(uint64_t number, uint32_t flag);

    // Refused for NetConnection and once a kind is set.
    bool setKind(int32_t kind);
    int32_t kind() const { return m_kind; }
    uint32_t flag() const { return m_flag; }
    // False without a number.
    bool number(uint64_t* out) const;

private:
    friend class FlowMetadataCodec;

    int32_t m_kind { None };
    uint64_t m_number { 0 };
    uint32_t m_flag { 0 };
    bool m_hasNumber { false };
};

// How the protocol instance and its groups turn flow metadata into bytes and back. The group
// registry supplies a second implementation for the flows of engine groups.
class MetadataCodec {
public:
    virtual ~MetadataCodec() = default;
    // New bytes from cryptoMalloc, which the caller frees with cryptoFree.
    virtual bool encode(const FlowMetadata* metadata, uint8_t** bytes, uint32_t* length) = 0;
    // A new metadata object, its reference the caller's.
    virtual bool decode(const uint8_t* bytes, uint32_t length, FlowMetadata** out) = 0;
    virtual void release(FlowMetadata* metadata) { RefCounted::release(metadata); }
    virtual bool groupReference(const FlowMetadata* metadata, uint64_t* number) { return false; }
    virtual bool makeGroupReference(uint64_t number, FlowMetadata** out) { return false; }
    virtual void dispose(FlowMetadata* metadata) { release(metadata); }
};

// The codec the adapter gives the instance. Without group kinds accepted, "GC", "FC" and "FD"
// are refused on decoding.
class FlowMetadataCodec : public MetadataCodec {
public:
    explicit FlowMetadataCodec(bool acceptsGroupKinds = true)
        : m_acceptsGroupKinds(acceptsGroupKinds)
    {
    }

    bool encode(const FlowMetadata* metadata, uint8_t** bytes, uint32_t* length) override;
    bool decode(const uint8_t* bytes, uint32_t length, FlowMetadata** out) override;
    bool groupReference(const FlowMetadata* metadata, uint64_t* number) override;
    bool makeGroupReference(uint64_t number, FlowMetadata** out) override;

private:
    bool m_acceptsGroupKinds;
};

} // namespace peer
