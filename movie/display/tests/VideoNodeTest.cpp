// Nodes showing an embedded video stream: which frames are decoded as the wanted frame moves,
// and the composed frame drawn over the character's bounds by the software renderer.
#include "bitmap/VideoFrames.h"
#include "movie/display/DisplayList.h"
#include "movie/display/HeadlessMoviePlayer.h"
#include "movie/display/SObject.h"
#include "movie/display/VideoNode.h"
#include "movie/display/tests/DisplayTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace movie {
namespace {

// The fixture's frames: the first byte is the frame's grey level, a second byte of 1 marks a
// key frame. A frame is 8 x 6 pixels of that grey with a black first column.
class GreyFrames final : public VideoFrameSource {
public:
    bool hasDecoder() const override { return true; }
    bool isReady() const override { return true; }
    bool resetRequested() const override { return false; }
    void reset() override { levels.clear(); }
    bool isKeyFrame(const uint8_t* data, int32_t size) const override { return size > 1 && data[1] == 1; }
    bool decodeFrame(const uint8_t* data, int32_t size) override
    {
        levels.push_back(size > 0 ? data[0] : 0);
        return true;
    }
    bool composeFrame(glimt::bitmap::SBitmapCore& bitmap, int64_t& bytes) override
    {
        if (levels.empty())
            return false;
        Frame frame(levels.back(), cropLeft);
        bytes = 8 * 6 * 4;
        return glimt::bitmap::drawVideoFrame(bitmap, {}, frame);
    }
    bool isBusy() const override { return busy; }
    void clearBusy() override { busy = false; }

    std::vector<int> levels;
    int32_t cropLeft { 0 };
    bool busy { false };

private:
    class Frame final : public glimt::bitmap::VideoFrame {
    public:
        Frame(uint8_t level, int32_t cropLeft)
            : m_level(level)
            , m_cropLeft(cropLeft)
        {
        }
        int32_t width() const override { return 8; }
        int32_t height() const override { return 6; }
        int alphaKind() const override { return 0; }
        glimt::bitmap::CropInsets cropInsets() const override { return { m_cropLeft, 0, 0, 0 }; }
        void convertRows(uint8_t* pixels, int32_t rowBytes, int32_t firstRow, int32_t rowCount) override
        {
            for (int32_t y = firstRow; y < firstRow + rowCount; ++y) {
                uint8_t* row = pixels + ptrdiff_t(rowBytes) * y;
                for (int32_t x = 0; x < 8; ++x) {
                    uint8_t grey = x == 0 ? 0 : m_level;
                    const uint8_t pixel[4] = { grey, grey, grey, 255 };
                    std::memcpy(row + x * 4, pixel, 4);
                }
            }
        }
        void release() override { }

    private:
        uint8_t m_level;
        int32_t m_cropLeft;
    };
};

struct LoadedVideo {
    std::unique_ptr<HeadlessMoviePlayer> player;
    SObject* node { nullptr };
};

LoadedVideo loadVideo()
{
    LoadedVideo loaded;
    loaded.player = std::make_unique<HeadlessMoviePlayer>(HeadlessMoviePlayer::Options {});
    std::string error;
    EXPECT_TRUE(loaded.player->load(testing::readMovie("display_video_stream"), &error)) << error;
    loaded.player->playFrame();
    // The stream is placed on the movie's root timeline, below the list's root.
    std::vector<SObject*> pending { loaded.player->displayPlayer().mainDisplayList().root() };
    while (!pending.empty() && !loaded.node) {
        SObject* node = pending.back();
        pending.pop_back();
        for (SObject* child = node ? node->firstChild() : nullptr; child; child = child->nextSibling()) {
            if (child->isType(CharacterType::VideoStream))
                loaded.node = child;
            pending.push_back(child);
        }
    }
    return loaded;
}

// 0xRRGGBB of a pixel of the last render.
uint32_t pixelAt(HeadlessMoviePlayer& player, int32_t x, int32_t y)
{
    std::vector<uint8_t> rgba = player.display().rgba();
    size_t at = (size_t(y) * size_t(player.width()) + size_t(x)) * 4;
    return uint32_t(rgba[at]) << 16 | uint32_t(rgba[at + 1]) << 8 | rgba[at + 2];
}

TEST(VideoNode, DecodesFromTheNearestStartBeforeTheWantedFrame)
{
    LoadedVideo loaded = loadVideo();
    ASSERT_NE(loaded.node, nullptr);
    const SCharacter& video = *loaded.node->character();
    ASSERT_EQ(video.type, CharacterType::VideoStream);
    auto isStart = [](const uint8_t* data, int32_t size) { return size > 1 && data[1] == 1; };
    struct Case {
        const char* what;
        uint16_t wanted;
        uint16_t lastDecoded;
        int32_t start;
        int32_t target;
    };
    constexpr uint16_t none = VideoNodeState::noFrame;
    // Frames 0 and 5 are key frames; frame 3 has no data.
    const Case cases[] = {
        { "from nothing: the key frame before", 4, none, 0, 4 },
        { "a key frame wanted is decoded alone", 5, none, 5, 5 },
        { "a frame without data shows the one before it", 3, none, 0, 2 },
        { "the next frame goes on from the last", 6, 5, 6, 6 },
        { "a key frame nearer than the last decoded one is taken", 7, 1, 5, 7 },
        { "just past the last decoded frame", 2, 1, 2, 2 },
        { "past a frame without data: on from the last decoded one", 4, 2, 4, 4 },
        { "backwards: the nearest earlier key frame, not the first frame", 6, 7, 5, 6 },
        { "the frame shown already decodes nothing", 5, 5, -1, 5 },
        { "the wanted frame wraps at the frame count", 12, none, 0, 4 },
    };
    for (const Case& c : cases) {
        VideoDecodePlan plan = planVideoDecode(video, c.wanted, c.lastDecoded, isStart);
        EXPECT_EQ(plan.start, c.start) << c.what;
        EXPECT_EQ(plan.target, c.target) << c.what;
    }
}

TEST(VideoNode, TheWantedFrameIsDrawnOverTheCharactersBounds)
{
    LoadedVideo loaded = loadVideo();
    ASSERT_NE(loaded.node, nullptr);
    HeadlessMoviePlayer& player = *loaded.player;
    // Without a source the stream shows nothing.
    EXPECT_EQ(pixelAt(player, 8, 8), 0xFFFFFFu);

    auto frames = std::make_shared<GreyFrames>();
    loaded.node->attachVideoSource(frames);
    player.render();
    // Placed at ratio 5, a key frame: decoded alone.
    EXPECT_EQ(frames->levels, (std::vector<int> { 0x60 }));
    EXPECT_EQ(frames->byteTotal(), 8 * 6 * 4);
    // The 8 x 6 frame fills the 16 x 12 pixels at (4, 3): two pixels a frame pixel.
    EXPECT_EQ(pixelAt(player, 4, 5), 0x000000u);
    EXPECT_EQ(pixelAt(player, 5, 5), 0x000000u);
    EXPECT_EQ(pixelAt(player, 6, 5), 0x606060u);
    EXPECT_EQ(pixelAt(player, 19, 14), 0x606060u);
    EXPECT_EQ(pixelAt(player, 20, 14), 0xFFFFFFu);
    EXPECT_EQ(pixelAt(player, 19, 15), 0xFFFFFFu);
    EXPECT_EQ(pixelAt(player, 3, 5), 0xFFFFFFu);

    // Moving on by two frames decodes those two only.
    loaded.node->setRatio(7);
    loaded.node->markDirty(SObject::changedFlag);
    player.render();
    EXPECT_EQ(frames->levels, (std::vector<int> { 0x60, 0x70, 0x80 }));
    EXPECT_EQ(pixelAt(player, 10, 8), 0x808080u);

    // A crop cuts the frame's first column away: the rest fills the bounds.
    frames->cropLeft = 1;
    loaded.node->markDirty(SObject::changedFlag);
    player.render();
    EXPECT_EQ(pixelAt(player, 4, 5), 0x808080u);

    // A decoder still busy with a frame shows nothing.
    frames->busy = true;
    frames->levels.clear();
    loaded.node->markDirty(SObject::changedFlag);
    player.render();
    EXPECT_EQ(pixelAt(player, 10, 8), 0xFFFFFFu);
}

} // namespace
} // namespace movie
