/*
 * Tests how a canvas hands out its pixel memory. Cases build a MemoryCanvas, lock it, look at the
 * pointer, lock count or lock rectangle, and unlock it again; getBits is expected to be null after
 * a failed lock and after the last unlock. A SubCanvas and an SBitmapCore are also set over such a
 * canvas to see that they use its row size and, for the view, its memory. Rectangles are written
 * xmin, xmax, ymin, ymax, with the maximum excluded.
 */
#include "bitmap/Canvas.h"
#include "bitmap/SBitmapCore.h"

#include <gtest/gtest.h>

#include <cstring>

namespace glimt::bitmap {
namespace {

TEST(Canvas, EmptyCanvasNeverLocks)
{
    for (auto [width, height] : { std::pair { 0, 4 }, std::pair { 4, 0 } }) {
        MemoryCanvas canvas(nullptr, width, height, kCanvasFormatPremultiplied32);
        EXPECT_FALSE(canvas.lock(nullptr));
        EXPECT_EQ(canvas.getBits(), nullptr);
        EXPECT_EQ(canvas.lockCount(), 0);
    }
}

TEST(Canvas, LockRectangleIsClampedAndEmptyOnesFail)
{
    MemoryCanvas canvas(nullptr, 4, 4, kCanvasFormatPremultiplied32);
    SRECT wide { -5, 10, -5, 10 };
    ASSERT_TRUE(canvas.lock(&wide));
    EXPECT_EQ(canvas.lockRect().xmin, 0);
    EXPECT_EQ(canvas.lockRect().xmax, 4);
    EXPECT_EQ(canvas.lockRect().ymin, 0);
    EXPECT_EQ(canvas.lockRect().ymax, 4);
    canvas.unlock(0);
    // Clamped to the 4 by 4 canvas, columns 4 to 8 become 4 to 4, which is empty, so the lock
    // fails and must leave the count at 0.
    SRECT outside { 4, 8, 0, 4 };
    EXPECT_FALSE(canvas.lock(&outside));
    EXPECT_EQ(canvas.lockCount(), 0);
}

TEST(Canvas, NestedLocksMapOnceAndUnmapAtTheLastUnlock)
{
    MemoryCanvas canvas(nullptr, 8, 8, kCanvasFormatOpaque32);
    SRECT first { 0, 2, 0, 2 };
    SRECT second { 4, 8, 4, 8 };
    ASSERT_TRUE(canvas.lock(&first));
    ASSERT_TRUE(canvas.lock(&second));
    EXPECT_EQ(canvas.lockPixelsCalls, 1);
    EXPECT_EQ(canvas.lockRect().xmax, 2); // the outermost lock's rectangle stays
    EXPECT_NE(canvas.getBits(), nullptr);
    canvas.unlock(0);
    EXPECT_EQ(canvas.unlockPixelsCalls, 0);
    EXPECT_NE(canvas.getBits(), nullptr);
    canvas.unlock(0);
    EXPECT_EQ(canvas.unlockPixelsCalls, 1);
    EXPECT_EQ(canvas.getBits(), nullptr);
}

TEST(Canvas, ClearRectZeroesOnlyTheRectangle)
{
    MemoryCanvas canvas(nullptr, 8, 4, kCanvasFormatPremultiplied32);
    ASSERT_TRUE(canvas.lock(nullptr));
    uint8_t* bits = canvas.getBits();
    int32_t rowBytes = canvas.getRowBytes();
    // A nonzero fill over all 4 rows, padding included, makes a cleared byte too many as visible
    // as one too few.
    std::memset(bits, 0xAB, static_cast<size_t>(rowBytes) * 4);
    SRECT rect { 2, 5, 1, 3 };
    canvas.clearRect(&rect);
    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t offset = 0; offset < rowBytes; ++offset) {
            // At 4 bytes per pixel, columns 2 to 4 are bytes 8 to 19 of rows 1 and 2.
            bool cleared = (y == 1 || y == 2) && offset >= 8 && offset < 20;
            ASSERT_EQ(bits[y * rowBytes + offset], cleared ? 0 : 0xAB) << y << " " << offset;
        }
    }
    canvas.unlock(0);
}

TEST(Canvas, SubCanvasAddressesItsRectangleOfTheParent)
{
    MemoryCanvas parent(nullptr, 100, 20, kCanvasFormatPremultiplied32);
    ASSERT_EQ(parent.getRowBytes(), 400);
    {
        SRECT rect { 10, 20, 5, 15 };
        SubCanvas sub(parent, &rect);
        EXPECT_EQ(sub.width(), 10);
        EXPECT_EQ(sub.height(), 10);
        EXPECT_EQ(parent.lockCount(), 1); // kept locked while the view exists
        ASSERT_TRUE(sub.lock(nullptr));
        // Row 5 at 400 bytes per row plus column 10 at 4 bytes per pixel. The view keeps the
        // parent's row size, since its rows lie inside the parent's.
        EXPECT_EQ(sub.getBits(), parent.getBits() + 5 * 400 + 40);
        EXPECT_EQ(sub.getRowBytes(), 400);
        sub.unlock(0);
        // A 16-bit parent: two bytes per pixel.
        MemoryCanvas narrow(nullptr, 16, 4, kCanvasFormat555);
        SRECT corner { 3, 5, 1, 2 };
        SubCanvas view(narrow, &corner);
        ASSERT_TRUE(view.lock(nullptr));
        EXPECT_EQ(view.getBits(), narrow.getBits() + narrow.getRowBytes() + 6);
        view.unlock(0);
    }
    // The view's destructor gave back its lock on the parent, so the check has to come after the
    // scope closes.
    EXPECT_EQ(parent.lockCount(), 0);
}

TEST(Canvas, DescribeBitmapGivesTheStoreFormat)
{
    struct Case {
        uint32_t canvasFormat;
        uint32_t coreFormat;
    };
    static const Case cases[] = { { kCanvasFormat555, kBitmapFormat16 }, { kCanvasFormatOpaque32, kBitmapFormat32 },
        { kCanvasFormatPremultiplied32, kBitmapFormat32 } };
    for (const Case& c : cases) {
        MemoryCanvas canvas(nullptr, 6, 3, c.canvasFormat);
        SBitmapCore core;
        core.attachCanvas(&canvas, 6, 3);
        EXPECT_EQ(core.format(), c.coreFormat);
        EXPECT_EQ(core.rowBytes(), canvas.getRowBytes());
        EXPECT_TRUE(core.canvasView());
        EXPECT_EQ(core.hasAlpha, c.canvasFormat == kCanvasFormatPremultiplied32);
        EXPECT_EQ(canvas.lockCount(), 0);
    }
}

TEST(CanvasDeathTest, CorruptedWidthStopsAtTheNextLock)
{
    MemoryCanvas canvas(nullptr, 4, 4, kCanvasFormatPremultiplied32);
    canvas.corruptWidthForTesting(400);
    // gtest runs the statement in a child process, so this one survives; the empty pattern matches
    // whatever the child prints.
    EXPECT_DEATH(canvas.lock(nullptr), "");
}

} // namespace
} // namespace glimt::bitmap
