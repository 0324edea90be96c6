#include "player/input/StageTransform.h"

#include <gtest/gtest.h>

using namespace player::input;
using foundation::SRECT;

namespace {

class TestStageHost : public StageHost {
public:
    SRECT clientRect() const override { return client; }
    SRECT frameRect() const override { return frame; }
    int rootVersion() const override { return root; }
    bool isFullScreen() const override { return fullScreen; }
    bool paused() const override { return isPaused; }
    bool clearing() const override { return isClearing; }
    void computeStageMatrix(const SRECT& src, const SRECT& cl, int, uint32_t f, bool, bool) override
    {
        source = src;
        usedClient = cl;
        flags = f;
        ++computations;
    }
    void dispatchResize() override { ++resizes; }
    void broadcastStageResize() override { ++legacyResizes; }

    SRECT client { 0, 400, 0, 300 }; // device pixels
    SRECT frame { 0, 11000, 0, 8000 }; // 550 by 400 pixels in twips
    int root { 8 };
    bool fullScreen { false };
    bool isPaused { false };
    bool isClearing { false };
    SRECT source {};
    SRECT usedClient {};
    uint32_t flags { 0 };
    int computations { 0 };
    int resizes { 0 };
    int legacyResizes { 0 };
};

} // namespace

TEST(InputStage, ResizeNoticeOncePerSize)
{
    TestStageHost host;
    StageTransform stage(host);
    stage.notifyStageResize();
    stage.notifyStageResize();
    EXPECT_EQ(host.resizes, 1);
    EXPECT_EQ(host.legacyResizes, 1);
    EXPECT_EQ(stage.stageWidth(), 400);
    host.client = { 0, 500, 0, 300 };
    host.isClearing = true; // the size follows, without events
    stage.notifyStageResize();
    EXPECT_EQ(stage.stageWidth(), 500);
    EXPECT_EQ(host.resizes, 1);

    // Version 9 with showAll: the frame size, no event whatever the view's size.
    TestStageHost newer;
    newer.root = 9;
    StageTransform modern(newer);
    modern.notifyStageResize();
    EXPECT_EQ(modern.stageWidth(), 550);
    EXPECT_EQ(modern.stageHeight(), 400);
    EXPECT_EQ(newer.resizes, 0);
}

TEST(InputStage, ZoomStaysInsideTheFrame)
{
    TestStageHost host;
    StageTransform stage(host);
    // Zooming out twice from the whole stage: the rectangle would cover the frame, so show all.
    stage.zoomBy(0x20000, nullptr);
    stage.zoomBy(0x20000, nullptr);
    EXPECT_TRUE(stage.visibleRect().isEmpty());

    // Zooming in near a corner keeps the rectangle inside the frame.
    foundation::SPOINT corner { 535, 395 }; // device pixels, one to a stage pixel
    stage.zoomBy(0x8000, &corner);
    const SRECT& visible = stage.visibleRect();
    ASSERT_FALSE(visible.isEmpty());
    EXPECT_LE(visible.xmax, host.frame.xmax);
    EXPECT_LE(visible.ymax, host.frame.ymax);
    EXPECT_GE(visible.xmin, host.frame.xmin);
    EXPECT_EQ(host.source, visible); // the stage matrix now shows the zoomed part

    host.isPaused = true;
    SRECT before = stage.visibleRect();
    stage.zoomBy(0x8000, nullptr);
    stage.showAll();
    EXPECT_EQ(stage.visibleRect(), before);
    host.isPaused = false;
    stage.zoom100();
    EXPECT_EQ(stage.stageFlags() & StageTransform::kScaleModeMask, StageTransform::NoScale);
    EXPECT_TRUE(stage.visibleRect().isEmpty());
}

TEST(InputStage, FullScreenSourceRectIsCut)
{
    TestStageHost host;
    StageTransform stage(host);
    EXPECT_FALSE(stage.setFullScreenSourceRect({ 10, 4010, 20, 3020 }));
    EXPECT_EQ(stage.fullScreenSourceRect(), (SRECT { 10, 2890, 20, 2900 }));
    host.fullScreen = true;
    EXPECT_TRUE(stage.setFullScreenSourceRect({ 0, 800, 0, 600 }));
    EXPECT_EQ(host.usedClient, (SRECT { 0, 800, 0, 600 }));
    EXPECT_EQ(host.flags, 0x103u);
}
