/*
 * Keeps a table of listening names and a single message slot inside one shared block, edited in
 * place as raw bytes. Operations such as send and addListener take a LocalAreaLock and give up
 * without it; private helpers rely on the caller holding it. find serves lookups, additions and
 * removals, and where nothing matches its offset is the place a new entry goes. send fills the
 * slot, peekMessage copies it, and clearMessage or expireStaleMessage empties it by recording a
 * length of 0.
 */
#include "net/connections/local/LocalConnectionArea.h"

#include "foundation/text/TextUtils.h"

#include <cstring>

namespace netconn {

namespace {

bool sameNameIgnoringCase(const uint8_t* bytes, size_t length, std::string_view name)
{
    return length == name.size()
        && foundation::stringCompareNoCaseN(reinterpret_cast<const char*>(bytes), name.data(), length) == 0;
}

// Whether a lookup on behalf of a sandbox kind passes over an entry of sandbox class y ('1' + the
// listener's sandbox type): files and network content never see each other's names.
bool hiddenFromKind(int kind, uint8_t y)
{
    if (kind == 1)
        return y == '1' || y == '3';
    if (kind == 0 || kind == 2)
        return y == '2';
    // Other kinds see every entry; expireStaleMessage passes 3 to reach all registrations of a
    // name.
    return false;
}

} // namespace

bool LocalConnectionArea::acceptBlock(uint8_t* block, bool fresh)
{
    if (!block)
        return false;
    if (fresh) {
        const uint32_t one = 1;
        std::memcpy(block + kFormatOffset, &one, 4);
        std::memcpy(block + kCreatedOffset, &one, 4);
        // Eight bytes cover the timestamp and the length after it, so the slot starts empty; the
        // single NUL below makes the table empty.
        std::memset(block + kTimestampOffset, 0, 8);
        block[kTableOffset] = 0;
    }
    uint32_t marker = 0;
    std::memcpy(&marker, block + kFormatOffset, 4);
    return marker == 1;
}

uint32_t LocalConnectionArea::readWord(uint32_t offset) const
{
    uint32_t value = 0;
    std::memcpy(&value, m_block + offset, 4);
    return value;
}

void LocalConnectionArea::writeWord(uint32_t offset, uint32_t value)
{
    std::memcpy(m_block + offset, &value, 4);
}

uint32_t LocalConnectionArea::messageLength() const { return readWord(kLengthOffset); }

int64_t LocalConnectionArea::stringLength(uint32_t offset) const
{
    if (offset >= kTableSize)
        return -1;
    const void* end = std::memchr(table() + offset, 0, kTableSize - offset);
    if (!end)
        return -1;
    return static_cast<const uint8_t*>(end) - (table() + offset);
}

LocalConnectionArea::Found LocalConnectionArea::find(std::string_view name, int kind) const
{
    const uint8_t* t = table();
    Found found;
    uint32_t position = 0;
    for (;;) {
        int64_t length = stringLength(position);
        // A length of 0 is the closing NUL, where addListener may write; -1 means the table ran
        // out unclosed.
        if (length <= 0) {
            found.offset = position;
            found.terminated = length == 0;
            return found;
        }
        if (sameNameIgnoringCase(t + position, static_cast<size_t>(length), name)) {
            uint32_t end = position + static_cast<uint32_t>(length);
            // An entry is the name and two marker strings, each closed by a NUL. For abc at offset
            // 0, end is 3, the version character sits at 6 and the class character at 10.
            bool marked = end + 7 < kTableSize && t[end + 1] == ':' && t[end + 2] == ':' && t[end + 5] == ':'
                && t[end + 6] == ':';
            // An entry without both markers is visible to every kind. A hidden match does not stop
            // the scan, since the name may be registered again further on for another class.
            if (!marked || !hiddenFromKind(kind, t[end + 7])) {
                found.offset = position;
                found.matched = true;
                found.terminated = true;
                return found;
            }
        }
        position += static_cast<uint32_t>(length) + 1;
    }
}

// Needs a matched Found, whose string is known to end inside the table. An entry without a version
// marker counts as version 1.
int LocalConnectionArea::versionAt(const Found& found) const
{
    const uint8_t* t = table();
    uint32_t end = found.offset + static_cast<uint32_t>(stringLength(found.offset));
    if (end + 3 >= kTableSize || t[end + 1] != ':' || t[end + 2] != ':')
        return 1;
    uint8_t digit = t[end + 3];
    // A listener of another implementation may write anything there; only a digit is a version.
    return digit >= '0' && digit <= '9' ? digit - '0' : 1;
}

int LocalConnectionArea::listenerVersion(std::string_view name, int kind)
{
    LocalAreaLock guard(*this);
    if (!guard.taken() || !m_block)
        return 0;
    Found found = find(name, kind);
    return found.matched ? versionAt(found) : 0;
}

std::vector<std::string> LocalConnectionArea::listListeners(std::string_view prefix, std::string_view suffix)
{
    std::vector<std::string> names;
    LocalAreaLock guard(*this);
    if (!guard.taken() || !m_block)
        return names;
    const uint8_t* t = table();
    uint32_t position = 0;
    for (;;) {
        int64_t length = stringLength(position);
        if (length <= 0)
            break;
        const uint8_t* text = t + position;
        size_t size = static_cast<size_t>(length);
        // A one-character name has its NUL at text[1], so that read stays in the table. Prefix and
        // suffix may overlap: aba passes with prefix ab and suffix ba.
        bool counted = text[0] != ':' && text[1] != ':' && size >= prefix.size() && size >= suffix.size()
            && sameNameIgnoringCase(text, prefix.size(), prefix)
            && sameNameIgnoringCase(text + size - suffix.size(), suffix.size(), suffix);
        if (counted)
            names.emplace_back(reinterpret_cast<const char*>(text), size);
        position += static_cast<uint32_t>(length) + 1;
    }
    return names;
}

// Needs a matched Found and the lock still held since find. With abc at 0 and de after it, both
// fully marked, run is 4 + 4 + 4 = 12, the scan stops at 24, and bytes 12 to 23 move down to 0.
bool LocalConnectionArea::removeAt(const Found& found)
{
    uint8_t* t = table();
    uint32_t run = static_cast<uint32_t>(stringLength(found.offset)) + 1;
    // Up to two marker strings ("::" and one character) belong to the name.
    for (int marker = 0; marker < 2; ++marker) {
        uint32_t next = found.offset + run;
        if (stringLength(next) != 3 || t[next] != ':' || t[next + 1] != ':')
            break;
        run += 4;
    }
    // Everything after the run moves down, the closing NUL included; a table that never closes
    // moves to its end and the freed bytes become NULs.
    uint32_t end = found.offset + run;
    for (;;) {
        int64_t length = stringLength(end);
        if (length < 0) {
            end = kTableSize;
            break;
        }
        if (length == 0) {
            end += 1;
            break;
        }
        end += static_cast<uint32_t>(length) + 1;
    }
    uint32_t from = found.offset + run;
    if (end > from)
        std::memmove(t + found.offset, t + from, end - from);
    // The move leaves old bytes in the last run positions; zeroing them also closes a table that
    // had no closing NUL.
    if (end == kTableSize)
        std::memset(t + kTableSize - run, 0, run);
    return true;
}

bool LocalConnectionArea::removeListener(std::string_view name, int kind)
{
    LocalAreaLock guard(*this);
    if (!guard.taken() || !m_block)
        return false;
    Found found = find(name, kind);
    return found.matched && removeAt(found);
}

bool LocalConnectionArea::addListener(std::string_view name, int kind, int sandboxType, char version)
{
    // A name is one NUL-free string that cannot pass for a marker.
    if (name.empty() || name.find('\0') != std::string_view::npos || name.size() > kTableSize || name[0] == ':'
        || sandboxType < 0 || sandboxType > 8)
        return false;
    LocalAreaLock guard(*this);
    if (!guard.taken() || !m_block)
        return false;
    // The check uses kind while the entry records sandboxType, so a name can be listed twice for
    // classes hidden from each other.
    Found found = find(name, kind);
    if (found.matched || !found.terminated)
        return false;
    // The 10 bytes include the name's own NUL and the new closing NUL: abc in an empty table fills
    // bytes 0 to 12, and the next entry starts at 12, over that closing NUL.
    if (static_cast<size_t>(found.offset) + name.size() + 10 > kTableSize)
        return false;
    uint8_t* at = table() + found.offset;
    std::memcpy(at, name.data(), name.size());
    at += name.size();
    const uint8_t entry[10] = { 0, ':', ':', static_cast<uint8_t>(version), 0, ':', ':',
        static_cast<uint8_t>('1' + sandboxType), 0, 0 };
    std::memcpy(at, entry, sizeof entry);
    return true;
}

// The first byte selects a 16-bit or 32-bit big-endian length ahead of the name. The bytes 02 00
// 03 a b c give header 3 and nameLength 3, so the message must hold at least 6 bytes.
bool LocalConnectionArea::readTargetNameLocked(std::string* name, size_t capacity) const
{
    uint32_t length = messageLength();
    if (length < 2 || length > kMessageCapacity)
        return false;
    const uint8_t* message = m_block + kMessageOffset;
    uint64_t header = 0;
    uint64_t nameLength = 0;
    if (message[0] == 0x02) {
        header = 3;
        if (length < header)
            return false;
        nameLength = (uint32_t(message[1]) << 8) | message[2];
    } else if (message[0] == 0x0C) {
        header = 5;
        if (length < header)
            return false;
        nameLength = (uint32_t(message[1]) << 24) | (uint32_t(message[2]) << 16) | (uint32_t(message[3]) << 8)
            | message[4];
    } else {
        return false;
    }
    // The sums are 64-bit, so a huge recorded length cannot wrap past the check. With a capacity
    // of 1024, a name of 1023 bytes passes and one of 1024 does not.
    if (header + nameLength > length || nameLength == 0xFFFFFFFFu || nameLength + 1 > capacity)
        return false;
    name->assign(reinterpret_cast<const char*>(message + header), static_cast<size_t>(nameLength));
    return true;
}

bool LocalConnectionArea::readTargetName(std::string* name, size_t capacity)
{
    LocalAreaLock guard(*this);
    if (!guard.taken() || !m_block)
        return false;
    return readTargetNameLocked(name, capacity);
}

int LocalConnectionArea::send(const uint8_t* data, uint32_t length, int senderVersion, int expectedVersion,
    int senderKind)
{
    LocalAreaLock guard(*this);
    if (!guard.taken() || !m_block || messageLength() != 0)
        return kSendLater;
    // An empty or oversized message could never be read back: it is refused, never written.
    if (length == 0 || length > kMessageCapacity)
        return kSendRefused;
    // The message goes in before its listener is checked, because readTargetNameLocked parses only
    // the slot. The lock is held throughout, so no other lock holder sees a message that is then
    // taken back.
    writeWord(kTimestampOffset, lockTime());
    writeWord(kLengthOffset, length);
    std::memcpy(m_block + kMessageOffset, data, length);
    std::string target;
    if (!readTargetNameLocked(&target, kNameCapacity))
        return kSendWritten;
    // listenerVersion and clearMessage take the lock again on this thread, which works only
    // because nested takes are counted.
    int version = listenerVersion(target, senderKind);
    if (version == 0) {
        clearMessage();
        return kSendRefused;
    }
    if (senderVersion < 9 || version == expectedVersion)
        return kSendWritten;
    // The listener changed since the message was built for it. Content of version 11 and later
    // takes its message back; that of 9 and 10 leaves it to expire.
    if (senderVersion >= 11)
        clearMessage();
    return kSendRefused;
}

bool LocalConnectionArea::clearMessage()
{
    LocalAreaLock guard(*this);
    if (!guard.taken() || !m_block)
        return false;
    writeWord(kTimestampOffset, 0);
    writeWord(kLengthOffset, 0);
    return true;
}

bool LocalConnectionArea::expireStaleMessage()
{
    LocalAreaLock guard(*this);
    if (!guard.taken() || !m_block || messageLength() == 0)
        return false;
    // Unsigned subtraction survives a wrap of the tick count: a lock at 5 and a stamp of
    // 0xFFFFFFFB give 10. An age of exactly 300 still keeps the message.
    int32_t age = static_cast<int32_t>(lockTime() - readWord(kTimestampOffset));
    if (age <= static_cast<int32_t>(messageTimeout()))
        return false;
    std::string target;
    if (readTargetNameLocked(&target, kNameCapacity)) {
        // Each removal shortens the table, so this ends.
        while (removeListener(target, 3)) {
        }
    }
    clearMessage();
    return true;
}

// The message stays in the slot, so later sends get kSendLater until clearMessage or the time-out
// empties it.
bool LocalConnectionArea::peekMessage(std::vector<uint8_t>* message)
{
    message->clear();
    LocalAreaLock guard(*this);
    if (!guard.taken() || !m_block)
        return false;
    uint32_t length = messageLength();
    if (length == 0 || length > kMessageCapacity)
        return false;
    message->assign(m_block + kMessageOffset, m_block + kMessageOffset + length);
    return true;
}

} // namespace netconn
