/*
 * Decodes a group specifier text into options, and derives the group ID and this member's publish
 * and post rights from them. parseGroupSpecifier turns the hex into bytes, walks them and gives
 * each option to handleOption, which fills in the GroupSpecifier. An empty option separates what
 * defines the group from what may differ between members, and its position sets
 * m_hashedPrefixLength. groupId relies on that length, so parse first and then pass the same text.
 */
#include "net/peer/groups/GroupSpecifier.h"

#include "foundation/text/TextUtils.h"
#include "net/peer/crypto/Sha256.h"
#include "net/peer/support/ObjectSnapshots.h"
#include "net/peer/support/IndexList.h"
#include "net/peer/support/SortedSet.h"
#include "net/peer/support/Vlu.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>

namespace peer {

namespace {

constexpr uint16_t kLowestMulticastPort = 1024;

// The byte count picks the family: 4 for IPv4, 16 for IPv6, anything else fails. The port comes in
// host order and is converted here.
bool setAddressFromBytes(NetAddress* address, const uint8_t* bytes, uint32_t length, uint16_t port)
{
    if (length == 4) {
        sockaddr_in raw {};
        raw.sin_family = AF_INET;
        raw.sin_port = htons(port);
        std::memcpy(&raw.sin_addr, bytes, 4);
        return address->setFromSockaddr(&raw);
    }
    if (length == 16) {
        sockaddr_in6 raw {};
        raw.sin6_family = AF_INET6;
        raw.sin6_port = htons(port);
        std::memcpy(&raw.sin6_addr, bytes, 16);
        return address->setFromSockaddr(&raw);
    }
    return false;
}

// Family, then address bytes, then port.
int compareAddresses(const NetAddress& a, const NetAddress& b)
{
    if (a.family() != b.family())
        return a.family() < b.family() ? -1 : 1;
    // The families match by now, so both addresses have the same length and one length serves for
    // the comparison.
    int bytes = std::memcmp(a.addressBytes(), b.addressBytes(), a.addressLength());
    if (bytes)
        return bytes < 0 ? -1 : 1;
    if (a.port() != b.port())
        return a.port() < b.port() ? -1 : 1;
    return 0;
}

// These options describe the group itself. handleOption skips them after the separator, where they
// are outside the hashed prefix, so text appended there cannot change the group's capabilities
// without changing its ID.
bool isDefining(uint64_t type)
{
    switch (type) {
    case GroupSpecifier::RoutingOption:
    case GroupSpecifier::MulticastOption:
    case GroupSpecifier::ObjectReplicationOption:
    case GroupSpecifier::PostingOption:
    case GroupSpecifier::PublishPasswordOption:
    case GroupSpecifier::PostingPasswordOption:
    case GroupSpecifier::ServerChannelOption:
    case GroupSpecifier::PeerToPeerDisabledOption:
    case GroupSpecifier::MakeUniqueOption:
    case GroupSpecifier::IPMulticastMemberUpdatesOption:
    case GroupSpecifier::StreamDescriptorOption:
    case GroupSpecifier::VersionOption:
        return true;
    default:
        return false;
    }
}

// The option bytes after "G:"; false for another prefix or hex that does not decode.
bool decodeSpecifierText(const char* text, ByteBuffer* out)
{
    // The order of the tests matters: an empty text fails at its terminator before text[1] is
    // read.
    if (!text || text[0] != 'G' || text[1] != ':')
        return false;
    return out->appendFromHex(text + 2);
}

// Walks the options, telling the visitor of each one with a type and whether the separator came
// before it; false when an option does not read. The separator's offset in the bytes, or the
// length of all of them without one.
template<typename Visit>
bool walkSpecifierOptions(const ByteBuffer& bytes, uint32_t* separatorAt, Visit&& visit)
{
    const uint8_t* start = bytes.data();
    const uint8_t* end = start + bytes.length();
    bool separatorSeen = false;
    *separatorAt = bytes.length();
    for (const uint8_t* cursor = start; cursor < end;) {
        OptionView option;
        // A size of 0 means the option could not be read, and the walk has no way to find the next
        // one.
        size_t size = readOption(cursor, end, &option);
        if (!size)
            return false;
        // A zero-length option is the separator. Only the first sets the offset; later ones are
        // stepped over.
        if (!option.length) {
            if (!separatorSeen)
                *separatorAt = uint32_t(cursor - start);
            separatorSeen = true;
        } else if (!option.hasType || !visit(option, separatorSeen)) {
            return false;
        }
        cursor += size;
    }
    return true;
}

// Installs a fresh buffer rather than appending, so when an option is repeated its last value
// wins.
bool setBytes(RefPtr<ByteBuffer>& buffer, const uint8_t* bytes, uint32_t length)
{
    buffer = makeRef<ByteBuffer>();
    return buffer->append(bytes, length);
}

} // namespace

bool MulticastAddressSpec::setSourceAddress(const uint8_t* bytes, uint32_t length)
{
    // The source is built aside and stored on success, so a bad length leaves the previous one in
    // place. Its port is 0, which keeps ports out of source comparisons.
    RefPtr<NetAddress> source = makeRef<NetAddress>();
    if (!setAddressFromBytes(source.get(), bytes, length, 0))
        return false;
    m_source = std::move(source);
    return true;
}

bool MulticastAddressSpec::equals(const MulticastAddressSpec* other) const
{
    return other && compare(other) == 0;
}

int MulticastAddressSpec::compare(const MulticastAddressSpec* other) const
{
    // The other spec must not be null here; equals checks that before calling.
    int group = compareAddresses(m_groupAddress, other->m_groupAddress);
    if (group)
        return group;
    if (!m_source || !other->m_source)
        return m_source ? 1 : other->m_source ? -1 : 0;
    return compareAddresses(*m_source, *other->m_source);
}

bool MulticastAddressSpec::less(const void* a, const void* b)
{
    return static_cast<const MulticastAddressSpec*>(a)->compare(static_cast<const MulticastAddressSpec*>(b)) < 0;
}

bool MulticastAddressSpec::equal(const void* a, const void* b)
{
    return static_cast<const MulticastAddressSpec*>(a)->compare(static_cast<const MulticastAddressSpec*>(b)) == 0;
}

bool parseMulticastAddress(const uint8_t* value, uint32_t length, MulticastAddressSpec* out)
{
    uint32_t addressLength = 0;
    bool sourceSpecific = false;
    // The length alone tells the form. An address and two port bytes make 4 + 2 = 6 or 16 + 2 =
    // 18, and a source of the same family brings them to 10 or 34.
    switch (length) {
    case 6:
    case 10:
        addressLength = 4;
        sourceSpecific = length == 10;
        break;
    case 18:
    case 34:
        addressLength = 16;
        sourceSpecific = length == 34;
        break;
    default:
        return false;
    }
    if (!value || !out)
        return false;
    // The port is big-endian right after the address: bytes 0x1f 0x90 give 8080.
    uint16_t port = uint16_t(value[addressLength] << 8 | value[addressLength + 1]);
    if (port < kLowestMulticastPort)
        return false;
    if (!setAddressFromBytes(&out->groupAddress(), value, addressLength, port))
        return false;
    // The source starts after the two port bytes. The group address is already stored at this
    // point, so a false result can leave the output partly filled.
    return !sourceSpecific || out->setSourceAddress(value + addressLength + 2, addressLength);
}

// Each buffer and collection exists from the start, because the accessors dereference them without
// a check. The two sets order their entries by hash and tell duplicates by contents.
GroupSpecifier::GroupSpecifier()
    : m_options(makeRef<ByteBuffer>())
    , m_publishSalt(makeRef<ByteBuffer>())
    , m_publishHash(makeRef<ByteBuffer>())
    , m_postingSalt(makeRef<ByteBuffer>())
    , m_postingHash(makeRef<ByteBuffer>())
    , m_publishAuthorization(makeRef<ByteBuffer>())
    , m_postingAuthorization(makeRef<ByteBuffer>())
    , m_bootstrapPeers(makeRef<UniqueSortedSet>(ByteBuffer::lessByHash, ByteBuffer::equalContents))
    , m_streamDescriptors(makeRef<UniqueSortedSet>(ByteBuffer::lessByHash, ByteBuffer::equalContents))
    , m_multicastAddresses(makeRef<IndexList>(retainListItem, releaseListItem))
{
}

GroupSpecifier::~GroupSpecifier() = default;

bool GroupSpecifier::handleOption(uint64_t type, const uint8_t* value, uint32_t length, bool afterSeparator)
{
    // Returning true skips the option without failing the parse.
    if (afterSeparator && isDefining(type))
        return true;
    switch (type) {
    case RoutingOption:
        m_flags |= Routing;
        return true;
    case MulticastOption:
        m_flags |= Multicast;
        return true;
    case ObjectReplicationOption:
        m_flags |= ObjectReplication;
        return true;
    case PostingOption:
        m_flags |= Posting;
        return true;
    case ServerChannelOption:
        m_flags |= ServerChannel;
        return true;
    case PeerToPeerDisabledOption:
        m_flags |= PeerToPeerDisabled;
        return true;
    case IPMulticastMemberUpdatesOption:
        m_flags |= IPMulticastMemberUpdates;
        return true;
    case PublishPasswordOption:
    case PostingPasswordOption: {
        // The hash is the last 32 bytes and the salt is whatever precedes it, so a 40-byte value
        // has an 8-byte salt. Without this check the subtraction below would wrap.
        if (length < kHashLength)
            return false;
        bool publish = type == PublishPasswordOption;
        (publish ? m_hasPublishPassword : m_hasPostingPassword) = true;
        return setBytes(publish ? m_publishSalt : m_postingSalt, value, length - kHashLength)
            && setBytes(publish ? m_publishHash : m_postingHash, value + length - kHashLength, kHashLength);
    }
    case PublishAuthorizationOption:
        return setBytes(m_publishAuthorization, value, length);
    case PostingAuthorizationOption:
        return setBytes(m_postingAuthorization, value, length);
    case IPMulticastAddressOption: {
        RefPtr<MulticastAddressSpec> spec = makeRef<MulticastAddressSpec>();
        if (!parseMulticastAddress(value, length, spec.get()))
            return false;
        return m_multicastAddresses->append(spec.get()) > 0;
    }
    case BootstrapPeerOption:
    case StreamDescriptorOption: {
        RefPtr<ByteBuffer> bytes;
        UniqueSortedSet& set = type == BootstrapPeerOption ? *m_bootstrapPeers : *m_streamDescriptors;
        return setBytes(bytes, value, length) && set.insert(bytes.get());
    }
    case VersionOption: {
        uint64_t version = 0;
        // A decode size of 0 means the number did not read. Versions above kHighestVersion are
        // refused, since groupId has no rule for them.
        if (!vluDecode(value, &version, value + length) || version > kHighestVersion)
            return false;
        m_version = version;
        return true;
    }
    // Unknown types are accepted and ignored. MakeUniqueOption lands here too: nothing is stored
    // for it, but its characters still count in the hashed prefix and so change the group ID.
    default:
        return true;
    }
}

bool parseGroupSpecifier(const char* text, GroupSpecifier* out)
{
    // Decoding appends to m_options, and flags and lists build up as options are read, so pass a
    // newly constructed GroupSpecifier. After a failure it may be partly filled and should be
    // dropped.
    if (!out || !decodeSpecifierText(text, out->m_options.get()))
        return false;
    uint32_t separatorAt = 0;
    bool parsed = walkSpecifierOptions(*out->m_options, &separatorAt, [out](const OptionView& option, bool afterSeparator) {
        return out->handleOption(option.type, option.value, option.valueLength, afterSeparator);
    });
    if (!parsed)
        return false;
    // Converts a byte offset to characters: two for "G:" and two hex digits per byte. In
    // "G:010000" the option 0100 takes two bytes, the separator is at offset 2 and the prefix is 2
    // + 2 * 2 = 6 characters, "G:0100".
    out->m_hashedPrefixLength = 2 + 2 * separatorAt;
    return true;
}

int groupspecPeerToPeerMode(const char* text)
{
    RefPtr<ByteBuffer> bytes = makeRef<ByteBuffer>();
    if (!decodeSpecifierText(text, bytes.get()))
        return 0;
    // Only what names the group counts: the walk ends at the separator.
    bool disabled = false;
    const uint8_t* end = bytes->data() + bytes->length();
    for (const uint8_t* cursor = bytes->data(); cursor < end;) {
        OptionView option;
        size_t size = readOption(cursor, end, &option);
        // Only the framing is checked here, not the option values, so a text can get 1 or 2 from
        // this function and still fail parseGroupSpecifier.
        if (!size || (option.length && !option.hasType))
            return 0;
        if (!option.length)
            break;
        if (option.type == GroupSpecifier::PeerToPeerDisabledOption)
            disabled = true;
        cursor += size;
    }
    return disabled ? 2 : 1;
}

bool checkGroupAuthorization(bool enabled, bool hasPassword, const ByteBuffer& salt, const ByteBuffer& hash,
    const ByteBuffer& authorization)
{
    if (!enabled)
        return false;
    // Without a password option the capability alone is enough, and the buffers are not looked at.
    if (!hasPassword)
        return true;
    if (!salt.length() || !authorization.length() || hash.length() != GroupSpecifier::kHashLength)
        return false;
    Sha256 digest;
    uint8_t computed[GroupSpecifier::kHashLength];
    if (!digest.update(salt.data(), salt.length()) || !digest.update(authorization.data(), authorization.length())
        || !digest.finish(computed))
        return false;
    // Collects the differing bits of all 32 bytes instead of stopping at the first mismatch, so
    // the loop's duration does not show how much of the hash matched. One pair such as 0x3c and
    // 0x3d leaves 0x01, and the result is false.
    uint8_t difference = 0;
    for (uint32_t i = 0; i < GroupSpecifier::kHashLength; ++i)
        difference |= computed[i] ^ hash.data()[i];
    return !difference;
}

bool GroupSpecifier::mayPublish() const
{
    // The right to publish hangs on the Multicast flag; there is no separate publish flag.
    return checkGroupAuthorization(has(Multicast), m_hasPublishPassword, *m_publishSalt, *m_publishHash, *m_publishAuthorization);
}

bool GroupSpecifier::mayPost() const
{
    return checkGroupAuthorization(has(Posting), m_hasPostingPassword, *m_postingSalt, *m_postingHash, *m_postingAuthorization);
}

bool GroupSpecifier::prefixDigest(const char* text, uint32_t prefixLength, uint8_t* out)
{
    // Keeps the digest from reading past the end of a text shorter than the prefix.
    if (!text || std::strlen(text) < prefixLength)
        return false;
    return sha256OneShot(text, prefixLength, out);
}

bool GroupSpecifier::groupId(const char* text, uint8_t* out) const
{
    uint8_t digest[kHashLength];
    if (!prefixDigest(text, m_hashedPrefixLength, digest))
        return false;
    // Versions 0 and 1 use the prefix digest as the ID. Version 2 hashes it once more, so the ID
    // does not reveal the digest. The output needs room for 32 bytes either way.
    if (m_version < 2) {
        std::memcpy(out, digest, kHashLength);
        return true;
    }
    return sha256OneShot(digest, kHashLength, out);
}

bool parseGroupAddressText(const char* text, Uint256* out)
{
    if (!text || !out)
        return false;
    uint8_t bytes[32] = {};
    // Even positions fill the high half of a byte and odd ones the low half, so "abc" becomes 0xab
    // 0xc0. Reading stops after 64 digits, and what follows them is not checked.
    for (size_t i = 0; text[i] && i < 2 * sizeof bytes; ++i) {
        int digit = foundation::hexDigitValue(text[i]);
        if (digit < 0)
            return false;
        bytes[i / 2] |= uint8_t(i % 2 ? digit : digit << 4);
    }
    out->setBytes(bytes);
    return true;
}

} // namespace peer
