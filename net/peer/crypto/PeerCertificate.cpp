#include "net/peer/crypto/PeerCertificate.h"

#include "net/peer/support/Vlu.h"

namespace peer {

namespace {

// The slot of a group in the key table and the flag of its support; -1 for other groups.
int certificateGroupSlot(uint64_t group)
{
    switch (group) {
    case 2:
        return 0;
    case 5:
        return 1;
    case 14:
        return 2;
    default:
        return -1;
    }
}

} // namespace

PeerCertificate::~PeerCertificate()
{
    RefCounted::release(m_name);
}

void PeerCertificate::reset()
{
    m_bytes.setLength(0);
    m_firstSectionLength = 0;
    RefCounted::release(m_name);
    m_name = nullptr;
    for (KeySlot& slot : m_keys)
        slot = {};
    m_flags = 0;
}

bool PeerCertificate::parseBuffer(const ByteBuffer* buffer)
{
    return buffer && parse(buffer->data(), buffer->length());
}

bool PeerCertificate::parse(const uint8_t* bytes, uint32_t length)
{
    reset();
    if (!bytes)
        return false;
    if (!m_bytes.append(bytes, length))
        return false;
    const uint8_t* start = m_bytes.data();
    const uint8_t* end = start + length;
    m_firstSectionLength = length;
    bool inFirstSection = true;
    for (const uint8_t* cursor = start; cursor < end;) {
        OptionView option;
        size_t size = readOption(cursor, end, &option);
        if (!size)
            return false;
        if (!option.length && inFirstSection) {
            m_firstSectionLength = uint32_t(cursor - start);
            inFirstSection = false;
        }
        cursor += size;
        if (inFirstSection && option.hasType && !readField(option.type, uint32_t(option.value - start), option.valueLength))
            return false;
    }
    return true;
}

bool PeerCertificate::readField(uint64_t type, uint32_t valueOffset, uint32_t valueLength)
{
    const uint8_t* value = m_bytes.data() + valueOffset;
    switch (type) {
    case NameOption: {
        RefCounted::release(m_name);
        m_name = new ByteBuffer;
        static const uint8_t terminator = 0;
        return m_name->append(value, valueLength) && m_name->append(&terminator, 1);
    }
    case AncillaryMarkerOption:
        m_flags |= AncillaryMarkerSeen;
        return true;
    case SupportedGroupOption: {
        uint64_t group;
        if (!vluDecode(value, &group, value + valueLength))
            return true;
        int slot = certificateGroupSlot(group);
        if (slot >= 0)
            m_flags |= uint8_t(SupportsGroup2 << slot);
        return true;
    }
    case PublicKeyOption: {
        m_flags |= PublicKeysPresent;
        uint64_t group;
        size_t groupSize = vluDecode(value, &group, value + valueLength);
        int slot = groupSize ? certificateGroupSlot(group) : -1;
        if (slot >= 0)
            m_keys[slot] = { valueOffset + uint32_t(groupSize), valueLength - uint32_t(groupSize) };
        return true;
    }
    default:
        return true;
    }
}

const uint8_t* PeerCertificate::publicKey(int32_t group, uint32_t* outLength) const
{
    int slot = group < 0 ? -1 : certificateGroupSlot(uint64_t(group));
    if (!hasPublicKeys() || slot < 0 || !m_keys[slot].length)
        return nullptr;
    if (outLength)
        *outLength = m_keys[slot].length;
    return m_bytes.data() + m_keys[slot].offset;
}

bool PeerCertificate::supportsGroup(int32_t group) const
{
    if (hasPublicKeys())
        return publicKey(group, nullptr);
    int slot = group < 0 ? -1 : certificateGroupSlot(uint64_t(group));
    return slot >= 0 && (m_flags & (SupportsGroup2 << slot));
}

int32_t PeerCertificate::commonGroup(const PeerCertificate* other, int32_t preferred) const
{
    if (!other)
        return -1;
    auto bothSupport = [&](int32_t group) { return supportsGroup(group) && other->supportsGroup(group); };
    if (bothSupport(preferred))
        return preferred;
    for (int32_t group : { 14, 5, 2 }) {
        if (bothSupport(group))
            return group;
    }
    return -1;
}

} // namespace peer
