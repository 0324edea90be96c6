/*
 * Keeps the clip-action blocks of a placed clip and finds the records an event matches. `parse`
 * reads only a block's header; the records are read from the movie's bytes again on each query, so
 * those bytes must outlive the list. Matching, queueing and the load/unload test all go through
 * `walkRecords`, which holds the bounds checks for the records. New blocks go in front, so the
 * block added last is matched and queued first.
 */
#include "legacy/runtime/ClipActions.h"

#include "legacy/core/ActionContext.h"

#include <algorithm>

namespace legacy {

namespace {

// Lifecycle events go by the mask; input and button events never do.
constexpr uint32_t kClipLifecycleEvents = 0x40307;
// Shares no bit with the lifecycle mask; together they cover bits 0 to 21 (0x3fffff).
constexpr uint32_t kClipInputEvents = 0x3bfcf8;
constexpr uint32_t kHighestClipEventBit = 0x200000;

// Built byte by byte, so the data needs no alignment and the host's byte order does not matter: 01
// 02 gives 0x0201.
uint32_t clipActionsU16(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8;
}

uint32_t clipActionsU32(const uint8_t* bytes)
{
    return clipActionsU16(bytes) | clipActionsU16(bytes + 2) << 16;
}

} // namespace

int clipEventBitIndex(uint32_t bit)
{
    // `bit & (bit - 1)` clears the lowest set bit, so anything left means several were set: 0x6 &
    // 0x5 is 0x4, and the answer is -1.
    if (bit == 0 || bit > kHighestClipEventBit || (bit & (bit - 1)))
        return -1;
    int index = 0;
    while (bit >>= 1)
        ++index;
    return index;
}

bool clipEventMaskWants(uint32_t mask, uint32_t event)
{
    if (event & kClipLifecycleEvents)
        return (mask & event) != 0;
    return !(event & kClipInputEvents);
}

bool ClipActionList::parse(const uint8_t* data, size_t length, uint64_t filePosition, int contentVersion)
{
    bool wide = contentVersion >= 6;
    // 4 bytes before version 6, 6 bytes from it on. A block of just that length is accepted and
    // has no records.
    size_t header = 2 + (wide ? 4 : 2);
    if (!data || length < header)
        return false;
    uint32_t allEvents = wide ? clipActionsU32(data + 2) : clipActionsU16(data + 2);
    m_blocks.insert(m_blocks.begin(), Block { data + header, length - header, filePosition + header, allEvents, wide });
    return true;
}

uint32_t ClipActionList::allEventFlags() const
{
    uint32_t flags = 0;
    for (const Block& block : m_blocks)
        flags |= block.allEvents;
    return flags;
}

// `position` never passes `recordsLength`, so the subtractions cannot wrap. The walk ends well at
// zero flags, or when too few bytes are left for another flags field.
template<typename Visit>
bool ClipActionList::walkRecords(const Block& block, Visit visit)
{
    size_t flagBytes = block.wideFlags ? 4 : 2;
    size_t position = 0;
    // Sizes come from the movie: every step is checked against what is left, in 64 bits.
    while (block.recordsLength - position >= flagBytes) {
        const uint8_t* at = block.records + position;
        uint32_t flags = block.wideFlags ? clipActionsU32(at) : clipActionsU16(at);
        if (!flags)
            return true;
        if (block.recordsLength - position - flagBytes < 4)
            return false;
        uint64_t size = clipActionsU32(at + flagBytes);
        size_t bodyStart = position + flagBytes + 4;
        // A negative size, or one past the block, ends the walk as malformed.
        if (size > 0x7FFFFFFF || size > block.recordsLength - bodyStart)
            return false;
        ClipActionRecord record { block.records + bodyStart, uint32_t(size), block.filePosition + bodyStart, flags };
        bool hasKey = flags & kClipEventKeyPress;
        uint8_t keyCode = 0;
        if (hasKey) {
            // The key code is counted in the size: a record without room for it is malformed.
            if (size < 1)
                return false;
            // The key code is taken off the front of the body: with a size of 5, the record has 4
            // action bytes starting one byte later.
            keyCode = block.records[bodyStart];
            ++record.actions;
            --record.length;
            ++record.filePosition;
        }
        visit(record, hasKey, keyCode);
        // Advances by the stored size, not `record.length`, which no longer counts the key code.
        // With 16-bit flags, a first record of size 5 has its body at 6 and the next record at 11.
        position = bodyStart + size_t(size);
    }
    return true;
}

bool ClipActionList::matchingRecords(uint32_t event, uint8_t keyCode, std::vector<ClipActionRecord>& out) const
{
    bool wellFormed = true;
    for (const Block& block : m_blocks) {
        // A block whose all-events flags lack the event is not walked, so a malformed record in it
        // goes unreported.
        if (!(block.allEvents & event))
            continue;
        wellFormed &= walkRecords(block, [&](const ClipActionRecord& record, bool hasKey, uint8_t recordKey) {
            if (!(record.eventFlags & event))
                return;
            if (event == kClipEventKeyPress && hasKey && recordKey != keyCode)
                return;
            out.push_back(record);
        });
    }
    return wellFormed;
}

// Records found ahead of a malformed one are still queued, so a true result and `malformed` can
// come together. The action bytes are copied into the queued block.
bool ClipActionList::dispatch(uint32_t event, uint8_t keyCode, ActionList& list, ScriptThread* owner, int securityDomain,
    bool* malformed) const
{
    std::vector<ClipActionRecord> records;
    bool wellFormed = matchingRecords(event, keyCode, records);
    if (malformed)
        *malformed = !wellFormed;
    for (const ClipActionRecord& record : records)
        list.push(ActionBlock { nullptr, owner, securityDomain, std::vector<uint8_t>(record.actions, record.actions + record.length) });
    return !records.empty();
}

// Compares addresses, not contents: the pointer must be the start of a record's actions in the
// movie's own bytes, not of a copy such as `dispatch` queues.
bool ClipActionList::isLoadOrUnloadBody(const uint8_t* actions) const
{
    constexpr uint32_t kLoadOrUnload = kClipEventLoad | kClipEventUnload;
    bool found = false;
    for (const Block& block : m_blocks) {
        if (!(block.allEvents & kLoadOrUnload))
            continue;
        bool wellFormed = walkRecords(block, [&](const ClipActionRecord& record, bool, uint8_t) {
            if ((record.eventFlags & kLoadOrUnload) && record.actions == actions)
                found = true;
        });
        // Tested before the malformed case, so a match ahead of a broken record still counts;
        // without one, a broken block ends the search and later blocks are not tried.
        if (found)
            return true;
        if (!wellFormed)
            return false;
    }
    return false;
}

} // namespace legacy
