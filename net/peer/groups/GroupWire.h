#pragma once

#include "net/peer/support/NetAddress.h"
#include "net/peer/support/RefCounted.h"

#include <cstdint>

namespace peer {

class UniqueSortedSet;

// The greeting a member sends to join a neighbour: the byte 0x01, then options up to the end or
// a zero length, the last of each type winning: 0 the group key (required), 1 the join proof, 3
// the target's peer key.
struct Greeting {
    const uint8_t* key { nullptr };
    uint32_t keyLength { 0 };
    const uint8_t* proof { nullptr };
    uint32_t proofLength { 0 };
    const uint8_t* target { nullptr };
    uint32_t targetLength { 0 };
};

// False when the first byte is not 0x01, there is nothing after it, an option does not read, or
// there is no group key.
bool readGreeting(const uint8_t* bytes, uint32_t length, Greeting* out);

// A member list after its type byte: its own options up to a zero length (0 asks for the
// receiver's list, 15 says the sender is crowded, 13 is where the sender sees the receiver, 10
// the sender's addresses), then entries of a key, an age in seconds and options (10: the
// member's addresses) up to a zero length.
class MemberListReader {
public:
    // Addresses read beyond this many in one set are dropped.
    static constexpr int32_t kMaxAddresses = 8;

    MemberListReader(const uint8_t* bytes, const uint8_t* end);

    // Reads the list's own options, adding the sender's addresses to the set (which may hold
    // some already); false when any of them is malformed, and then nothing of the list counts.
    bool readHead(UniqueSortedSet* senderAddresses);
    bool replyWanted() const { return m_replyWanted; }
    bool crowded() const { return m_crowded; }
    bool listedAddresses() const { return m_listedAddresses; }
    // The address the sender sees the receiver at, or null.
    const NetAddress* reportedAddress() const { return m_hasReported ? &m_reported : nullptr; }

    // The next entry: false at the end or at a malformed entry (which ends the list). The key
    // points into the list's bytes; link-local addresses are left out of the hints.
    bool nextEntry(const uint8_t** key, uint32_t* keyLength, uint64_t* age, UniqueSortedSet* hints);

private:
    const uint8_t* m_cursor;
    const uint8_t* m_end;
    bool m_replyWanted { false };
    bool m_crowded { false };
    bool m_listedAddresses { false };
    bool m_hasReported { false };
    NetAddress m_reported;
};

// Member lists on the wire: IPv6 link-local addresses (fe80::/10) are never announced.
bool isLinkLocalAddress(const NetAddress& address);

} // namespace peer
