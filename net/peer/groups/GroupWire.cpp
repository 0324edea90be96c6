/*
 * Parses greetings and member lists straight from the received bytes, copying no keys, so the
 * results last only as long as those bytes. MemberListReader keeps one cursor across its calls:
 * readHead must succeed first, leaving the cursor after the list's own options, and nextEntry then
 * advances it entry by entry. Both use the same option loop, which insists on a closing zero
 * length, while readGreeting also accepts the end of the bytes.
 */
#include "net/peer/groups/GroupWire.h"

#include "net/peer/groups/GroupNeighbor.h"
#include "net/peer/support/SortedSet.h"
#include "net/peer/support/Vlu.h"

namespace peer {

namespace {

// Adds the encoded addresses of the value to the set while it holds fewer than the limit; false
// when the value does not read as addresses.
bool readAddresses(const uint8_t* value, uint32_t length, UniqueSortedSet* set, bool skipLinkLocal)
{
    const uint8_t* end = value + length;
    for (const uint8_t* cursor = value; cursor < end;) {
        RefPtr<NetAddress> address = makeRef<NetAddress>();
        size_t size = address->decode(cursor, end);
        if (!size)
            return false;
        cursor += size;
        // The limit counts what the set held before: with 6 addresses inside, two new ones fit.
        // Surplus addresses are still decoded, so a malformed one after the limit refuses the
        // value all the same.
        if (set->size() >= MemberListReader::kMaxAddresses || (skipLinkLocal && isLinkLocalAddress(*address)))
            continue;
        set->insert(address.get());
    }
    return true;
}

// Reads options up to a zero length, handing each to the visitor; false when one does not read,
// the list ends without its zero length, or the visitor refuses.
template<typename Visit>
bool readTerminatedOptions(const uint8_t*& cursor, const uint8_t* end, Visit&& visit)
{
    for (;;) {
        OptionView option;
        // Running out of bytes gives size 0 and so fails, which is how a missing terminator is
        // noticed.
        size_t size = cursor < end ? readOption(cursor, end, &option) : 0;
        if (!size || (option.length && !option.hasType))
            return false;
        // Moving on before the terminator test consumes the terminator too, so the caller's cursor
        // stands on whatever follows the list.
        cursor += size;
        if (!option.length)
            return true;
        if (!visit(option))
            return false;
    }
}

} // namespace

bool isLinkLocalAddress(const NetAddress& address)
{
    if (address.addressLength() != 16)
        return false;
    const uint8_t* bytes = address.addressBytes();
    // The mask keeps the top two bits of the second byte, so fe80 to febf match: 9f & c0 is 80,
    // while c0 & c0 is c0 and fails.
    return bytes[0] == 0xfe && (bytes[1] & 0xc0) == 0x80;
}

bool readGreeting(const uint8_t* bytes, uint32_t length, Greeting* out)
{
    if (!bytes || !out || length < 2 || bytes[0] != GroupNeighbor::Greeting)
        return false;
    *out = Greeting {};
    bool hasKey = false;
    const uint8_t* end = bytes + length;
    for (const uint8_t* cursor = bytes + 1; cursor < end;) {
        OptionView option;
        size_t size = readOption(cursor, end, &option);
        if (!size || (option.length && !option.hasType))
            return false;
        // Bytes after a zero length are ignored.
        if (!option.length)
            break;
        cursor += size;
        if (option.type == GroupNeighbor::GroupKeyOption) {
            out->key = option.value;
            out->keyLength = option.valueLength;
            // A separate flag, because a key option with an empty value still counts as present.
            hasKey = true;
        } else if (option.type == GroupNeighbor::JoinProofOption) {
            out->proof = option.value;
            out->proofLength = option.valueLength;
        } else if (option.type == GroupNeighbor::TargetOption) {
            out->target = option.value;
            out->targetLength = option.valueLength;
        }
    }
    return hasKey;
}

MemberListReader::MemberListReader(const uint8_t* bytes, const uint8_t* end)
    : m_cursor(bytes)
    , m_end(bytes && end > bytes ? end : bytes)
{
}

bool MemberListReader::readHead(UniqueSortedSet* senderAddresses)
{
    if (!m_cursor || !senderAddresses)
        return false;
    return readTerminatedOptions(m_cursor, m_end, [&](const OptionView& option) {
        switch (option.type) {
        case GroupNeighbor::ReplyWantedOption:
            // Flags are set as options are read and stay set if a later one fails, so they mean
            // something only after readHead has returned true.
            m_replyWanted = true;
            return true;
        case GroupNeighbor::AddressesOption:
            // Set even for an empty option, which tells a sender that lists no addresses from one
            // that sent no such option.
            m_listedAddresses = true;
            return readAddresses(option.value, option.valueLength, senderAddresses, false);
        case GroupNeighbor::ReportedAddressOption:
            // Decode's size becomes the flag, so an unreadable address both hides reportedAddress
            // and refuses the list.
            m_hasReported = m_reported.decode(option.value, option.value + option.valueLength);
            if (m_hasReported)
                m_reported.setOrigin(NetAddress::Remote);
            return m_hasReported;
        case GroupNeighbor::CrowdedOption:
            m_crowded = true;
            return true;
        default:
            return true;
        }
    });
}

bool MemberListReader::nextEntry(const uint8_t** key, uint32_t* keyLength, uint64_t* age, UniqueSortedSet* hints)
{
    if (!m_cursor || m_cursor >= m_end || !key || !keyLength || !age || !hints)
        return false;
    size_t size = vluDecodeCounted(m_cursor, keyLength, m_end);
    if (!size)
        return false;
    *key = m_cursor + size;
    // With a one-byte count of 32 the cursor moves 33 bytes, to the age.
    m_cursor += size + *keyLength;
    size = vluDecode(m_cursor, age, m_end);
    if (!size)
        return false;
    m_cursor += size;
    bool read = readTerminatedOptions(m_cursor, m_end, [&](const OptionView& option) {
        // Link-local addresses are skipped here but not in readHead. The hints are not cleared
        // first, so a set reused between entries would mix members and fill up towards the limit.
        return option.type != GroupNeighbor::AddressesOption || readAddresses(option.value, option.valueLength, hints, true);
    });
    if (!read)
        m_cursor = m_end;
    return read;
}

} // namespace peer
