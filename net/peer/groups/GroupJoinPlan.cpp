/*
 * Turns a group specifier's text into the keys and rights a join needs, in stages: parse, digest
 * and group ID, key text, engine text, rights. A failure at a later stage leaves the plan partly
 * filled, so its contents count only after a true result.
 */
#include "net/peer/groups/GroupJoinPlan.h"

#include "net/peer/crypto/CryptoAdapter.h"

#include <cstring>

namespace peer {

bool planGroupJoin(const char* text, CryptoAdapter& crypto, GroupJoinPlan* out)
{
    if (!out || !parseGroupSpecifier(text, &out->specifier))
        return false;
    GroupSpecifier& specifier = out->specifier;
    uint32_t prefixLength = specifier.hashedPrefixLength();
    if (!GroupSpecifier::prefixDigest(text, prefixLength, out->prefixDigest) || !specifier.groupId(text, out->groupId))
        return false;
    const uint8_t nul = 0;
    if (!out->keyText->appendHex(out->groupId, sizeof out->groupId) || !out->keyText->append(&nul, 1))
        return false;
    // Copied without a NUL because random digits may still follow; the NUL goes on last, once the
    // text is complete.
    if (!out->engineText->append(text, prefixLength))
        return false;
    out->hashedPrefix.assign(text, prefixLength);
    if (specifier.has(GroupSpecifier::PeerToPeerDisabled)) {
        // Every member's engine group is its own: members do not link to each other.
        uint8_t unique[32];
        if (!crypto.randomBytes(unique, sizeof unique) || !out->engineText->appendHex(unique, sizeof unique))
            return false;
    }
    if (!out->engineText->append(&nul, 1))
        return false;
    out->mayPublish = specifier.mayPublish();
    out->mayPost = specifier.mayPost();
    return true;
}

} // namespace peer
