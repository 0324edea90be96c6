// The clip effects the legacy natives set on a played movie's display list (filters, masks,
// scroll rectangles, opaque backgrounds, bitmap caching, nine-slice grids) are drawn by the
// renderer: a filter made by the natives draws as the same filter read from a place record.
#include "LegacyBridgeFixture.h"

#include "legacy/natives/NativeTable.h"
#include "movie/display/DisplayProperties.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace legacytest;

// Method ids of the clip (900) and drawing (901) natives.
constexpr int64_t kClipSetMask = 11;
constexpr int64_t kClipCacheAsBitmap = 401;
constexpr int64_t kClipSetCacheAsBitmap = 402;
constexpr int64_t kClipOpaqueBackground = 403;
constexpr int64_t kClipSetOpaqueBackground = 404;
constexpr int64_t kClipScrollRect = 405;
constexpr int64_t kClipSetScrollRect = 406;
constexpr int64_t kClipSetFilters = 418;
constexpr int64_t kDrawingScaleNineGrid = 12;
constexpr int64_t kDrawingSetScaleNineGrid = 13;

// tests/movies/legacy_effects.mvs played one frame, with content's Rectangle class (keeping its
// constructor arguments).
struct LegacyClipEffectsTest : movie::testing::LegacyBridgeFixture {
    LegacyClipEffectsTest()
        : LegacyBridgeFixture("display_legacy_effects")
    {
        ScriptObject* geom = player.newScriptObject(0);
        geom->setVariableByName("Rectangle", player.object(player.newNativeFunction(ClipTreeFixture::keepArguments, 0)), 0);
        ScriptObject* package = player.newScriptObject(0);
        package->setVariableByName("geom", player.object(geom), 0);
        player.global()->setVariableByName("glimt", player.object(package), 0);
    }
    movie::LegacyClip* clip(const char* name)
    {
        for (movie::SObject* child = root->firstChild(); child; child = child->nextSibling()) {
            if (child->name() == name)
                return bridge.clipOf(child);
        }
        return nullptr;
    }
    ScriptAtom rectangle(double x, double y, double width, double height)
    {
        ScriptObject* made = player.newScriptObject(0);
        made->setVariableByName("x", n(x), 0);
        made->setVariableByName("y", n(y), 0);
        made->setVariableByName("width", n(width), 0);
        made->setVariableByName("height", n(height), 0);
        return player.object(made);
    }
};

// A blur made by the filter natives and set as the subject's filter list draws the subject
// exactly as the reference, whose blur the loader read from its place record, 50 pixels left.
TEST_F(LegacyClipEffectsTest, FiltersSetByTheNativesDrawAsPlacedFilters)
{
    ASSERT_TRUE(loaded);
    movie::LegacyClip* subject = clip("subject");
    ASSERT_NE(subject, nullptr);
    NativeFunction blurClass = kNativeClassTable[findNativeClassRow(1102)].handler;
    ScriptAtom blur = player.invoke(blurClass, 0, player.object(player.newScriptObject(0)), { n(6), n(4.5), n(2) }, true);
    ScriptObject* list = player.newScriptArray(0);
    list->setElement(0, blur);
    call(clipNatives, kClipSetFilters, subject, { player.object(list) });
    ASSERT_TRUE(player.raisedErrors().empty());
    const glimt::render::FilterList* filters = movie::DisplayProperties::getFilters(subject->node());
    ASSERT_NE(filters, nullptr);
    EXPECT_EQ(filters->count(), 1);
    movieHost.render();
    EXPECT_NE(pixel(60, 3), 0xFFFFFFu) << "the blur spreads above the square";
    int differing = 0;
    // Rows above the triangle.
    for (int32_t y = 0; y < 40; ++y) {
        for (int32_t x = 0; x < 45; ++x)
            differing += pixel(x, y) != pixel(x + 50, y);
    }
    EXPECT_EQ(differing, 0);

    // An empty list takes the blur away.
    call(clipNatives, kClipSetFilters, subject, { player.object(player.newScriptArray(0)) });
    movieHost.render();
    EXPECT_EQ(pixel(60, 3), 0xFFFFFFu);
    EXPECT_EQ(pixel(60, 10), 0xFF0000u);
}

// setMask shows the masked square only under the window, which itself is no longer drawn;
// a clip cannot mask itself, and undefined takes the mask away.
TEST_F(LegacyClipEffectsTest, AMaskShowsTheClipOnlyUnderIt)
{
    ASSERT_TRUE(loaded);
    movie::LegacyClip* masked = clip("masked");
    movie::LegacyClip* window = clip("window");
    ASSERT_TRUE(masked && window);
    EXPECT_TRUE(call(clipNatives, kClipSetMask, masked, { clipAtom(window) }).isTrue());
    movieHost.render();
    struct Case {
        int32_t x, y;
        uint32_t masked, unmasked;
    };
    const Case cases[] = {
        { 7, 57, 0xFFFFFF, 0xFF0000 }, // the square outside the window
        { 15, 65, 0xFF0000, 0x0000FF }, // under the window
        { 22, 58, 0xFFFFFF, 0xFF0000 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(pixel(c.x, c.y), c.masked) << c.x << "," << c.y;
    EXPECT_FALSE(call(clipNatives, kClipSetMask, masked, { clipAtom(masked) }).isTrue());
    EXPECT_TRUE(call(clipNatives, kClipSetMask, masked, { ScriptAtom() }).isTrue());
    movieHost.render();
    for (const Case& c : cases)
        EXPECT_EQ(pixel(c.x, c.y), c.unmasked) << c.x << "," << c.y;
    EXPECT_TRUE(player.raisedErrors().empty());
}

// The render-cache properties change the drawing and read back as set: a scroll rectangle moves
// the content by its corner and clips it to its size, an opaque background fills the clip's
// bounds under its content, and cacheAsBitmap draws as before.
TEST_F(LegacyClipEffectsTest, RenderCachePropertiesAreDrawnAndReadBack)
{
    ASSERT_TRUE(loaded);
    movie::LegacyClip* scrolled = clip("scrolled");
    movie::LegacyClip* corner = clip("corner");
    ASSERT_TRUE(scrolled && corner);
    EXPECT_EQ(call(clipNatives, kClipScrollRect, scrolled).getType(), kTypeUndefined);
    call(clipNatives, kClipSetScrollRect, scrolled, { rectangle(5, 0, 10, 20) });
    EXPECT_EQ(constructorArguments(player, call(clipNatives, kClipScrollRect, scrolled)), "5,0,10,20");

    EXPECT_EQ(call(clipNatives, kClipOpaqueBackground, corner).getType(), kTypeUndefined);
    call(clipNatives, kClipSetOpaqueBackground, corner, { n(0xFFFF00) });
    EXPECT_EQ(player.toNumber(call(clipNatives, kClipOpaqueBackground, corner)), 0xFFFF00);

    call(clipNatives, kClipSetCacheAsBitmap, clip("masked"), { player.boolean(true) });
    EXPECT_TRUE(call(clipNatives, kClipCacheAsBitmap, clip("masked")).isTrue());
    movieHost.render();
    struct Case {
        int32_t x, y;
        uint32_t rgb;
    };
    const Case cases[] = {
        { 57, 60, 0xFF0000 }, { 64, 74, 0xFF0000 }, // the square's left 10 pixels, moved to 55
        { 67, 60, 0xFFFFFF }, { 74, 74, 0xFFFFFF }, // clipped away
        { 41, 41, 0x00FF00 }, { 48, 48, 0xFFFF00 }, // the triangle over its background
        { 7, 57, 0xFF0000 }, { 15, 65, 0x0000FF }, // the cached square and the window over it
    };
    for (const Case& c : cases)
        EXPECT_EQ(pixel(c.x, c.y), c.rgb) << c.x << "," << c.y;

    // Undefined takes both away again.
    call(clipNatives, kClipSetScrollRect, scrolled, {});
    call(clipNatives, kClipSetOpaqueBackground, corner, {});
    EXPECT_EQ(call(clipNatives, kClipScrollRect, scrolled).getType(), kTypeUndefined);
    movieHost.render();
    EXPECT_EQ(pixel(67, 60), 0xFF0000u);
    EXPECT_EQ(pixel(48, 48), 0xFFFFFFu);
    EXPECT_TRUE(player.raisedErrors().empty());
}

// The nine-slice grid is kept in twips on the node and reads back in pixels; none reads as
// undefined.
TEST_F(LegacyClipEffectsTest, TheNineSliceGridIsKeptOnTheNode)
{
    ASSERT_TRUE(loaded);
    movie::LegacyClip* subject = clip("subject");
    ASSERT_NE(subject, nullptr);
    EXPECT_EQ(call(drawingNatives, kDrawingScaleNineGrid, subject).getType(), kTypeUndefined);
    EXPECT_TRUE(call(drawingNatives, kDrawingSetScaleNineGrid, subject, { rectangle(4, 4, 12, 12) }).isTrue());
    foundation::SRECT grid = subject->node().aux().scale9Grid;
    EXPECT_EQ(grid.xmin, 80);
    EXPECT_EQ(grid.xmax, 320);
    EXPECT_EQ(constructorArguments(player, call(drawingNatives, kDrawingScaleNineGrid, subject)), "4,4,12,12");
    call(drawingNatives, kDrawingSetScaleNineGrid, subject, { ScriptAtom() });
    EXPECT_TRUE(subject->node().aux().scale9Grid.isEmpty());
    EXPECT_EQ(call(drawingNatives, kDrawingScaleNineGrid, subject).getType(), kTypeUndefined);
    EXPECT_TRUE(player.raisedErrors().empty());
}

} // namespace
