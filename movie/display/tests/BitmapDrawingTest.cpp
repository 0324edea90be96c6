#include "movie/display/BitmapDrawing.h"
#include "movie/display/BitmapPixelData.h"
#include "movie/display/LegacyBitmapData.h"
#include "movie/display/LegacyDisplayBridge.h"
#include "movie/display/tests/DisplayTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace movie {
namespace {

// The player as a drawing reaches it: it counts the off-screen renderings under way and notes
// the count after each change.
class CountingHost final : public testing::RecordingHost {
public:
    void adjustOffscreenRenderDepth(bool leaving) override
    {
        if (!leaving)
            ++depth;
        else if (depth)
            --depth;
        changes.push_back(depth);
    }
    bool isGpuRenderingOff() const override { return gpuRenderingOff; }

    uint32_t depth { 0 };
    bool gpuRenderingOff { false };
    std::vector<uint32_t> changes;
};

// A display player whose player core is the counting host.
struct CountingStage {
    CountingStage() { context.player = &host; }

    CountingHost host;
    PlayerContext context {};
    DisplayPlayer player { &host, &context };
};

DrawPlacement unscaled(const foundation::SRECT& clip)
{
    foundation::MATRIX identity;
    identity.setIdentity();
    return drawPlacement(identity, ColorTransform::identity(), 1, clip, false);
}

// Drawing a display object into a bitmap is an off-screen rendering: the player counts one
// more (inside another rendering too), not when it draws without a GPU renderer, and takes the
// count back on every way out, also when nothing is left to draw into.
TEST(BitmapDrawing, ANodeDrawnIntoABitmapCountsAsAnOffScreenRendering)
{
    CountingStage stage;
    CountingHost& host = stage.host;
    DisplayPlayer& player = stage.player;
    SObject* node = player.createSObject();
    BitmapPixelData target;
    ASSERT_TRUE(target.create(10, 10, true, 0));

    struct Case {
        const char* what;
        bool gpuRenderingOff;
        uint32_t depthBefore;
        bool clipped;
        std::vector<uint32_t> changes;
    };
    const Case cases[] = {
        { "a drawing", false, 0, false, { 1, 0 } },
        { "a drawing inside another rendering", false, 1, false, { 2, 1 } },
        { "a drawing without a GPU renderer", true, 0, false, {} },
        { "a drawing clipped away", false, 0, true, { 1, 0 } },
    };
    for (const Case& c : cases) {
        host.gpuRenderingOff = c.gpuRenderingOff;
        host.depth = c.depthBefore;
        host.changes.clear();
        drawNodeInto(target, *node, unscaled(c.clipped ? foundation::SRECT::empty() : target.bounds()));
        EXPECT_EQ(host.changes, c.changes) << c.what;
        EXPECT_EQ(host.depth, c.depthBefore) << c.what;
    }

    // A display player without a player core draws all the same.
    DisplayPlayer alone(nullptr, nullptr);
    host.changes.clear();
    drawNodeInto(target, *alone.createSObject(), unscaled(target.bounds()));
    EXPECT_TRUE(host.changes.empty());
}

// A legacy movie's BitmapData.draw of a clip goes through the same drawing: the player of the
// clip's display list counts it as an off-screen rendering too.
TEST(BitmapDrawing, ALegacyClipDrawnIntoABitmapCountsAsAnOffScreenRendering)
{
    CountingStage stage;
    CountingHost& host = stage.host;
    DisplayPlayer& player = stage.player;
    SObject* root = player.createSObject();
    LegacyMoviePlayer engine(player, *root);
    legacy::BitmapDataImpl* bitmap = engine.createBitmapData(10, 10, true, 0);
    ASSERT_NE(bitmap, nullptr);
    foundation::MATRIX identity;
    identity.setIdentity();
    foundation::SRECT whole { 0, 10, 0, 10 };
    EXPECT_EQ(engine.drawClipIntoBitmap(*bitmap, engine.rootClip(), identity, ColorTransform::identity(), 1, whole, false), 0);
    EXPECT_EQ(host.changes, (std::vector<uint32_t> { 1, 0 }));
    EXPECT_EQ(host.depth, 0u);
    bitmap->release();
}

} // namespace
} // namespace movie
