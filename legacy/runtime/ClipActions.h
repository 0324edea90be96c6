#pragma once

// The clip action blocks of placed clips (the clip-actions field of place-object tags): each
// lists action records bound to sets of clip events. `ClipActionList` keeps a clip's blocks and
// finds or queues the records an event matches; the event-bit functions serve the timelines'
// event dispatch and the handler registration of script objects.
//
// Block layout (little-endian): a 16-bit reserved word; the all-events flags (16 bits before
// content version 6, else 32); records, each: event flags (same width; 0 ends the list), a 32-bit
// size of what follows, a key code byte when the key-press bit is set (counted in the size), then
// the action bytes. The bytes are the movie's: a list points into them and never copies them.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace legacy {

class ActionList;
class ScriptThread;

enum ClipEventBit : uint32_t {
    kClipEventLoad = 0x1,
    kClipEventEnterFrame = 0x2,
    kClipEventUnload = 0x4,
    kClipEventMouseMove = 0x8,
    kClipEventMouseDown = 0x10,
    kClipEventMouseUp = 0x20,
    kClipEventKeyDown = 0x40,
    kClipEventKeyUp = 0x80,
    kClipEventData = 0x100,
    kClipEventInitialize = 0x200,
    kClipEventPress = 0x400,
    kClipEventRelease = 0x800,
    kClipEventReleaseOutside = 0x1000,
    kClipEventRollOver = 0x2000,
    kClipEventRollOut = 0x4000,
    kClipEventDragOver = 0x8000,
    kClipEventDragOut = 0x10000,
    kClipEventKeyPress = 0x20000,
    kClipEventConstruct = 0x40000,
};

// The index 0..21 of a single event bit (0x1 gives 0, 0x200000 gives 21), else -1.
int clipEventBitIndex(uint32_t bit);
// Whether a handler mask takes the event: lifecycle events when the mask has them, input and
// button events never through the mask, anything else always.
bool clipEventMaskWants(uint32_t mask, uint32_t event);

// One record's action bytes.
struct ClipActionRecord {
    const uint8_t* actions;
    uint32_t length;
    uint64_t filePosition;
    uint32_t eventFlags;
};

class ClipActionList {
public:
    // Adds a clip-actions block (in front of those added before). False, adding nothing, when
    // the block is too short for its header.
    bool parse(const uint8_t* data, size_t length, uint64_t filePosition, int contentVersion);
    // The all-events flags of every block.
    uint32_t allEventFlags() const;
    // Appends the records the event matches (a key-press record only for its key code), block
    // by block. False when a record is malformed (its size runs past the block, or a key-press
    // record has no room for its key code): the walk of that block stops there.
    bool matchingRecords(uint32_t event, uint8_t keyCode, std::vector<ClipActionRecord>& out) const;
    // Queues the matching records' actions on the list for the clip's timeline; whether any was
    // queued. malformed tells of a malformed record, which the player treats as a broken movie.
    bool dispatch(uint32_t event, uint8_t keyCode, ActionList& list, ScriptThread* owner, int securityDomain, bool* malformed) const;
    // Whether the actions at the pointer are the body of a load or unload record.
    bool isLoadOrUnloadBody(const uint8_t* actions) const;
    size_t blockCount() const { return m_blocks.size(); }

private:
    struct Block {
        const uint8_t* records;
        size_t recordsLength;
        uint64_t filePosition;
        uint32_t allEvents;
        bool wideFlags;
    };
    // Walks a block's records; visit(record) for each. False when a record is malformed.
    template<typename Visit>
    static bool walkRecords(const Block& block, Visit visit);

    std::vector<Block> m_blocks;
};

} // namespace legacy
