#include "foundation/text/CaptureList.h"

#include "gc/SystemAlloc.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace foundation {

namespace {

// A piece that records its destruction.
class RecordedText : public CapturedText {
public:
    RecordedText(std::vector<int>& destroyed, int id)
        : m_destroyed(destroyed)
        , m_id(id)
    {
        data = static_cast<uint8_t*>(grumel::systemAlloc(4));
        std::memcpy(data, "text", 4);
        length = 4;
    }
    ~RecordedText() override { m_destroyed.push_back(m_id); }

private:
    std::vector<int>& m_destroyed;
    int m_id;
};

TEST(CaptureList, StartsWithRoomForTen)
{
    auto* list = new CaptureList;
    EXPECT_EQ(list->count, 0u);
    EXPECT_EQ(list->capacity, 10u);
    EXPECT_NE(list->items, nullptr);
    delete list;
}

TEST(CaptureList, DestroysItsCountedPiecesSkippingEmptyEntries)
{
    std::vector<int> destroyed;
    auto* list = new CaptureList;
    list->items[0] = new RecordedText(destroyed, 1);
    list->items[1] = nullptr;
    list->items[2] = new RecordedText(destroyed, 3);
    list->count = 3;
    // Entries beyond the count are not the list's, whatever they hold.
    RecordedText beyond(destroyed, 4);
    list->items[3] = &beyond;
    delete list;
    EXPECT_EQ(destroyed, (std::vector<int> { 1, 3 }));
}

TEST(CapturedText, ClearingFreesTheBytesAndEmptiesThePiece)
{
    auto* piece = new CapturedText;
    piece->clear();
    piece->data = static_cast<uint8_t*>(grumel::systemAlloc(8));
    piece->length = 8;
    piece->clear();
    EXPECT_EQ(piece->data, nullptr);
    EXPECT_EQ(piece->length, 0);
    piece->data = static_cast<uint8_t*>(grumel::systemAlloc(3));
    piece->length = 3;
    delete piece;
}

} // namespace

} // namespace foundation
