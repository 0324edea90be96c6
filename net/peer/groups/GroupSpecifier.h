#pragma once

#include "net/peer/support/ByteBuffer.h"
#include "net/peer/support/NetAddress.h"
#include "net/peer/support/RefCounted.h"
#include "net/peer/support/Uint256.h"

#include <cstdint>

namespace peer {

class IndexList;
class UniqueSortedSet;

// One IP multicast address a group listens on: a group address with its port and, for a
// source-specific join, the one source it accepts. The registry numbers it when it asks the host
// for a socket.
class MulticastAddressSpec : public RefCounted {
public:
    MulticastAddressSpec() = default;

    NetAddress& groupAddress() { return m_groupAddress; }
    const NetAddress& groupAddress() const { return m_groupAddress; }
    // Null for an any-source join.
    const NetAddress* sourceAddress() const { return m_source.get(); }
    bool setSourceAddress(const uint8_t* bytes, uint32_t length);

    // The group core that registered this multicast address (not held), none before.
    RefCounted* core() const { return m_core; }
    void setCore(RefCounted* core) { m_core = core; }
    int32_t registryHandle() const { return m_registryHandle; }
    void setRegistryHandle(int32_t handle) { m_registryHandle = handle; }
    int32_t socketId() const { return m_socketId; }
    void setSocketId(int32_t id) { m_socketId = id; }

    // Equal group addresses, and both without a source or both with equal ones.
    bool equals(const MulticastAddressSpec* other) const;
    // The group address first, then the source; no source orders before one.
    int compare(const MulticastAddressSpec* other) const;
    static bool less(const void* a, const void* b);
    static bool equal(const void* a, const void* b);

private:
    NetAddress m_groupAddress;
    RefPtr<NetAddress> m_source;
    RefCounted* m_core { nullptr };
    int32_t m_registryHandle { -1 };
    int32_t m_socketId { -1 };
};

// What a group specifier says: the group's identity and capabilities, and this member's proofs.
// Parse with parseGroupSpecifier.
class GroupSpecifier {
public:
    enum Flags : uint32_t {
        Routing = 1 << 0,
        Multicast = 1 << 1,
        ObjectReplication = 1 << 2,
        Posting = 1 << 3,
        ServerChannel = 1 << 4,
        PeerToPeerDisabled = 1 << 5,
        IPMulticastMemberUpdates = 1 << 6,
    };
    // Option types of the specifier's list.
    enum OptionType : uint64_t {
        RoutingOption = 0x00,
        MulticastOption = 0x01,
        ObjectReplicationOption = 0x02,
        PostingOption = 0x03,
        PublishPasswordOption = 0x05,
        PostingPasswordOption = 0x07,
        IPMulticastAddressOption = 0x0a,
        BootstrapPeerOption = 0x0b,
        ServerChannelOption = 0x0c,
        PeerToPeerDisabledOption = 0x0d,
        MakeUniqueOption = 0x0e,
        PublishAuthorizationOption = 0x15,
        PostingAuthorizationOption = 0x17,
        IPMulticastMemberUpdatesOption = 0x1b,
        StreamDescriptorOption = 0x21,
        VersionOption = 0x7f,
    };
    static constexpr uint32_t kHashLength = 32;
    static constexpr uint64_t kHighestVersion = 2;

    GroupSpecifier();
    ~GroupSpecifier();
    GroupSpecifier(const GroupSpecifier&) = delete;
    GroupSpecifier& operator=(const GroupSpecifier&) = delete;

    const ByteBuffer& options() const { return *m_options; }
    // How many characters of the text (from its start) name the group: up to the end of the
    // last option before the separator, or all of it without one.
    uint32_t hashedPrefixLength() const { return m_hashedPrefixLength; }
    uint64_t version() const { return m_version; }
    uint32_t flags() const { return m_flags; }
    bool has(Flags flag) const { return m_flags & flag; }
    const ByteBuffer& publishSalt() const { return *m_publishSalt; }
    const ByteBuffer& publishHash() const { return *m_publishHash; }
    const ByteBuffer& postingSalt() const { return *m_postingSalt; }
    const ByteBuffer& postingHash() const { return *m_postingHash; }
    const ByteBuffer& publishAuthorization() const { return *m_publishAuthorization; }
    const ByteBuffer& postingAuthorization() const { return *m_postingAuthorization; }
    bool hasPublishPassword() const { return m_hasPublishPassword; }
    bool hasPostingPassword() const { return m_hasPostingPassword; }
    // Peer IDs (raw bytes) to contact at join, without duplicates.
    UniqueSortedSet& bootstrapPeers() const { return *m_bootstrapPeers; }
    // Multicast stream descriptors every member plays from the join, without duplicates.
    UniqueSortedSet& streamDescriptors() const { return *m_streamDescriptors; }
    // The MulticastAddressSpecs in the order given.
    IndexList& multicastAddresses() const { return *m_multicastAddresses; }

    // Whether this member may publish and post: the capability, and the password's proof when
    // the group has one.
    bool mayPublish() const;
    bool mayPost() const;

    // The digest of the hashed prefix of the text (which also keys the group's IP multicast
    // cipher), and the group ID: that digest, hashed again for version 2.
    static bool prefixDigest(const char* text, uint32_t prefixLength, uint8_t* out);
    bool groupId(const char* text, uint8_t* out) const;

private:
    friend bool parseGroupSpecifier(const char* text, GroupSpecifier* out);
    bool handleOption(uint64_t type, const uint8_t* value, uint32_t length, bool afterSeparator);

    RefPtr<ByteBuffer> m_options;
    uint32_t m_hashedPrefixLength { 0 };
    uint64_t m_version { 1 };
    uint32_t m_flags { 0 };
    bool m_hasPublishPassword { false };
    bool m_hasPostingPassword { false };
    RefPtr<ByteBuffer> m_publishSalt;
    RefPtr<ByteBuffer> m_publishHash;
    RefPtr<ByteBuffer> m_postingSalt;
    RefPtr<ByteBuffer> m_postingHash;
    RefPtr<ByteBuffer> m_publishAuthorization;
    RefPtr<ByteBuffer> m_postingAuthorization;
    RefPtr<UniqueSortedSet> m_bootstrapPeers;
    RefPtr<UniqueSortedSet> m_streamDescriptors;
    RefPtr<IndexList> m_multicastAddresses;
};

// Reads "G:" and the hex of an option list. False, with nothing to join, for a missing text, any
// other prefix, hex that does not decode, an option running past the end, a bad multicast
// address, a password hash under 32 bytes, or a version above 2 or unreadable.
bool parseGroupSpecifier(const char* text, GroupSpecifier* out);

// 0 for no group specifier (or one malformed before its separator), 2 when it disables
// peer-to-peer links before the separator, 1 otherwise.
int groupspecPeerToPeerMode(const char* text);

// Granted when the capability is enabled and either there is no password hash, or SHA-256 of
// the salt and the authorization equals it.
bool checkGroupAuthorization(bool enabled, bool hasPassword, const ByteBuffer& salt, const ByteBuffer& hash,
    const ByteBuffer& authorization);

// Up to 64 hex digits as a 256-bit big-endian number; fewer leave the low bytes zero.
bool parseGroupAddressText(const char* text, Uint256* out);

// An IPv4 or IPv6 group address with a port of 1024 or more, and optionally its source.
bool parseMulticastAddress(const uint8_t* value, uint32_t length, MulticastAddressSpec* out);

} // namespace peer
