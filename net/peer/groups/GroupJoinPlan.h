#pragma once

#include "net/peer/groups/GroupSpecifier.h"
#include "net/peer/support/ByteBuffer.h"

#include <cstdint>
#include <string>

namespace peer {

class CryptoAdapter;

// What joining a group by its specifier text comes to before any group exists: the parsed
// specifier, the digest of its hashed prefix (which keys the group's IP multicast cipher), the
// group ID and its key text (64 lower-case hex digits and a NUL; members of one group share it),
// the engine group text (the hashed prefix, made unique with 64 random hex digits when
// peer-to-peer links are disabled, and a NUL), and this member's rights.
struct GroupJoinPlan {
    GroupSpecifier specifier;
    uint8_t prefixDigest[GroupSpecifier::kHashLength] {};
    uint8_t groupId[GroupSpecifier::kHashLength] {};
    RefPtr<ByteBuffer> keyText { makeRef<ByteBuffer>() };
    RefPtr<ByteBuffer> engineText { makeRef<ByteBuffer>() };
    // The hashed prefix of the text itself, which keys the group's IP multicast authentication.
    std::string hashedPrefix;
    bool mayPublish { false };
    bool mayPost { false };
};

// False when the text is no group specifier or the random source fails.
bool planGroupJoin(const char* text, CryptoAdapter& crypto, GroupJoinPlan* out);

} // namespace peer
