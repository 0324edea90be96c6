// Clip action blocks: the flags' width by content version, key-press records matched by their
// key code, records that run past their block, the event-bit index and the handler mask, and
// the records queued on an action list.
#include "legacy/core/ActionContext.h"
#include "legacy/runtime/ClipActions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace legacy;

namespace {

// A block written as the movie stores it: the reserved word, the all-events flags, records of
// {flags, key code or -1, actions}, the end marker.
struct ClipRecordSpec {
    uint32_t flags;
    int keyCode;
    std::vector<uint8_t> actions;
};

void putClipFlags(std::vector<uint8_t>& out, uint32_t value, bool wide)
{
    for (int i = 0; i < (wide ? 4 : 2); ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

std::vector<uint8_t> clipBlock(bool wide, const std::vector<ClipRecordSpec>& records)
{
    uint32_t all = 0;
    for (const ClipRecordSpec& record : records)
        all |= record.flags;
    std::vector<uint8_t> out { 0, 0 };
    putClipFlags(out, all, wide);
    for (const ClipRecordSpec& record : records) {
        putClipFlags(out, record.flags, wide);
        putClipFlags(out, uint32_t(record.actions.size() + (record.keyCode >= 0 ? 1 : 0)), true);
        if (record.keyCode >= 0)
            out.push_back(uint8_t(record.keyCode));
        out.insert(out.end(), record.actions.begin(), record.actions.end());
    }
    putClipFlags(out, 0, wide);
    return out;
}

std::vector<std::vector<uint8_t>> actionsMatching(const ClipActionList& list, uint32_t event, uint8_t key, bool* wellFormed = nullptr)
{
    std::vector<ClipActionRecord> records;
    bool ok = list.matchingRecords(event, key, records);
    if (wellFormed)
        *wellFormed = ok;
    std::vector<std::vector<uint8_t>> out;
    for (const ClipActionRecord& record : records)
        out.emplace_back(record.actions, record.actions + record.length);
    return out;
}

TEST(ClipActions, FlagWidthFollowsTheContentVersion)
{
    std::vector<uint8_t> narrow = clipBlock(false, { { kClipEventEnterFrame, -1, { 0x07, 0x00 } } });
    ClipActionList version5;
    ASSERT_TRUE(version5.parse(narrow.data(), narrow.size(), 100, 5));
    EXPECT_EQ(version5.allEventFlags(), kClipEventEnterFrame);
    EXPECT_EQ(actionsMatching(version5, kClipEventEnterFrame, 0), (std::vector<std::vector<uint8_t>> { { 0x07, 0x00 } }));
    std::vector<ClipActionRecord> records;
    version5.matchingRecords(kClipEventEnterFrame, 0, records);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].filePosition, 100u + 4 + 2 + 4);
    // The same bytes read with 32-bit flags take the first record's flags into the all-events
    // flags and find no enter-frame record.
    ClipActionList version6;
    ASSERT_TRUE(version6.parse(narrow.data(), narrow.size(), 100, 6));
    EXPECT_NE(version6.allEventFlags(), kClipEventEnterFrame);
    EXPECT_TRUE(actionsMatching(version6, kClipEventEnterFrame, 0).empty());
    // A block too short for its header adds nothing.
    ClipActionList empty;
    EXPECT_FALSE(empty.parse(narrow.data(), 3, 0, 5));
    EXPECT_EQ(empty.blockCount(), 0u);
}

TEST(ClipActions, KeyPressRecordsMatchTheirKeyCode)
{
    std::vector<uint8_t> block = clipBlock(true, { { kClipEventKeyPress | kClipEventMouseDown, 65, { 0x0A } },
                                                     { kClipEventKeyPress, 66, { 0x0B } }, { kClipEventLoad, -1, { 0x0C } } });
    ClipActionList list;
    ASSERT_TRUE(list.parse(block.data(), block.size(), 0, 8));
    EXPECT_EQ(actionsMatching(list, kClipEventKeyPress, 65), (std::vector<std::vector<uint8_t>> { { 0x0A } }));
    EXPECT_EQ(actionsMatching(list, kClipEventKeyPress, 66), (std::vector<std::vector<uint8_t>> { { 0x0B } }));
    EXPECT_EQ(actionsMatching(list, kClipEventMouseDown, 0), (std::vector<std::vector<uint8_t>> { { 0x0A } }));
    std::vector<ClipActionRecord> loads;
    list.matchingRecords(kClipEventLoad, 0, loads);
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_TRUE(list.isLoadOrUnloadBody(loads[0].actions));
    std::vector<ClipActionRecord> presses;
    list.matchingRecords(kClipEventMouseDown, 0, presses);
    EXPECT_FALSE(list.isLoadOrUnloadBody(presses[0].actions));

    ActionList queue;
    bool malformed = true;
    EXPECT_TRUE(list.dispatch(kClipEventKeyPress, 66, queue, nullptr, 3, &malformed));
    EXPECT_FALSE(malformed);
    ASSERT_EQ(queue.blocks().size(), 1u);
    EXPECT_EQ(queue.blocks()[0].code, std::vector<uint8_t> { 0x0B });
    EXPECT_EQ(queue.blocks()[0].securityDomain, 3);
    EXPECT_FALSE(list.dispatch(kClipEventKeyPress, 67, queue, nullptr, 3, &malformed));
}

// A record whose size runs past its block, is negative, or leaves no room for its key code ends
// the walk as malformed; the records before it still match.
TEST(ClipActions, MalformedRecordsStopTheWalk)
{
    std::vector<uint8_t> good = clipBlock(true, { { kClipEventEnterFrame, -1, { 1, 2 } }, { kClipEventEnterFrame, -1, { 3 } } });
    // The second record's size field sits after the first record (2 + 4 + 4 + 4 + 2 bytes in).
    size_t secondSize = 2 + 4 + 4 + 4 + 2 + 4;
    struct Case {
        const char* what;
        uint32_t size;
        uint32_t flags;
    };
    const Case cases[] = {
        { "past the block", 100, kClipEventEnterFrame },
        { "negative", 0x80000000u, kClipEventEnterFrame },
        { "key press without its key", 0, kClipEventEnterFrame | kClipEventKeyPress },
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> block = good;
        for (int i = 0; i < 4; ++i) {
            block[secondSize + i] = uint8_t(c.size >> (8 * i));
            block[secondSize - 4 + i] = uint8_t(c.flags >> (8 * i));
        }
        if (c.flags & kClipEventKeyPress)
            block.resize(secondSize + 4);
        ClipActionList list;
        ASSERT_TRUE(list.parse(block.data(), block.size(), 0, 7));
        bool wellFormed = true;
        EXPECT_EQ(actionsMatching(list, kClipEventEnterFrame, 0, &wellFormed), (std::vector<std::vector<uint8_t>> { { 1, 2 } })) << c.what;
        EXPECT_FALSE(wellFormed) << c.what;
        ActionList queue;
        bool malformed = false;
        EXPECT_TRUE(list.dispatch(kClipEventEnterFrame, 0, queue, nullptr, 0, &malformed));
        EXPECT_TRUE(malformed) << c.what;
    }
}

TEST(ClipActions, EventBitIndexAndHandlerMask)
{
    struct IndexCase {
        uint32_t bit;
        int index;
    };
    const IndexCase indexes[] = { { 0x1, 0 }, { 0x20000, 17 }, { 0x40000, 18 }, { 0x200000, 21 }, { 0x400000, -1 }, { 3, -1 }, { 0, -1 } };
    for (const IndexCase& c : indexes)
        EXPECT_EQ(clipEventBitIndex(c.bit), c.index) << c.bit;
    struct MaskCase {
        uint32_t mask;
        uint32_t event;
        bool wants;
    };
    const MaskCase masks[] = { { kClipEventLoad, kClipEventLoad, true }, { 0, kClipEventEnterFrame, false },
        { kClipEventConstruct, kClipEventConstruct, true }, { 0xFFFFFFFF, kClipEventMouseDown, false },
        { 0, kClipEventKeyPress, false }, { 0, 0x80000, false }, { 0, 0x400000, true } };
    for (const MaskCase& c : masks)
        EXPECT_EQ(clipEventMaskWants(c.mask, c.event), c.wants) << c.mask << " " << c.event;
}

} // namespace
