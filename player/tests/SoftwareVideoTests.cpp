#include "bitmap/GPUCompositing.h"
#include "bitmap/SBitmapCore.h"
#include "movie/display/DisplayCanvasRenderer.h"
#include "player/globals/BackgroundWork.h"
#include "player/view/SoftwareDisplayList.h"
#include "player/view/SoftwareVideo.h"
#include "player/view/View.h"
#include "player/tests/PlayerTestSupport.h"
#include "player/tests/YuvFixture.h"
#include "render/software/ShapeNode.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace player::testing {
namespace {

constexpr int32_t kWidth = kYuvFixtureWidth;
constexpr int32_t kHeight = kYuvFixtureHeight;

int32_t worstDifference(glimt::bitmap::SBitmapCore& bitmap, const std::vector<uint8_t>& expected)
{
    int32_t worst = 0;
    for (int32_t row = 0; row < kHeight; ++row) {
        const uint8_t* line = bitmap.getBits() + size_t(row) * size_t(bitmap.rowBytes());
        for (size_t i = 0; i < size_t(kWidth) * 4; ++i)
            worst = std::max(worst, std::abs(int32_t(line[i]) - int32_t(expected[size_t(row) * kWidth * 4 + i])));
    }
    return worst;
}

// A decoded frame goes through the plane (the decoder's lock, rows, unlock) and the sink hands
// the renderer ffmpeg's pixels (yuv/make_yuv_reference.py), the table chosen by the frame's
// colour coefficient; a later frame of another matrix rebuilds the table.
TEST(PlayerSoftwareVideo, DecodedFramesReachTheRendererInFfmpegsColours)
{
    struct Case {
        const char* name;
        double coefficient;
        bool limited;
        YuvMatrix matrix;
    };
    const Case cases[] = {
        { "bt709_limited", 1.8556 * 255 / 224, true, YuvMatrix::BT709 },
        { "bt601_full", 1.772, false, YuvMatrix::BT601 },
        { "smpte240m_full", 1.826, false, YuvMatrix::SMPTE240M },
        { "bt601_limited", 1.772 * 255 / 224, true, YuvMatrix::BT601 },
    };
    SoftwareVideoSink sink(nullptr, false);
    SoftwareVideoPlane* plane = sink.ensureFramePlane(3, kWidth, kHeight);
    ASSERT_NE(plane, nullptr);
    ASSERT_TRUE(sink.selectFramePlane(plane));
    EXPECT_EQ(sink.width(), kWidth);
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = readFixture(c.limited ? "yuv/frame_limited.yuv" : "yuv/frame_full.yuv");
        std::vector<uint8_t> expected = readFixture(std::string("yuv/") + c.name + ".bgra");
        ASSERT_EQ(expected.size(), size_t(kWidth) * kHeight * 4) << c.name;
        DecodedVideoFrame frame = yuvFixtureFrame(bytes, c.coefficient, c.limited);
        glimt::bitmap::writeFrameToPlane(*plane, &frame, &frame, kWidth, kHeight, VideoRowsYuv420);
        EXPECT_FALSE(plane->isPending()) << c.name;
        ASSERT_NE(plane->conversionTable(), nullptr);
        EXPECT_EQ(plane->conversionTable()->matrix(), c.matrix) << c.name;
        EXPECT_TRUE(plane->isConverted()) << c.name;
        glimt::bitmap::SBitmapCore* shown = sink.takeCurrentFrameBitmap();
        ASSERT_NE(shown, nullptr) << c.name;
        EXPECT_FALSE(plane->isConverted()) << c.name;
        EXPECT_EQ(shown->format(), uint32_t(glimt::bitmap::kBitmapFormat32));
        EXPECT_LE(worstDifference(*shown, expected), 1) << c.name;
    }
    // The presenter does the same in one call.
    std::vector<uint8_t> bytes = readFixture("yuv/frame_full.yuv");
    DecodedVideoFrame frame = yuvFixtureFrame(bytes, 1.8556, false);
    plane->presentFrame(&frame);
    plane->presentFrame(nullptr);
    EXPECT_LE(worstDifference(*sink.takeCurrentFrameBitmap(), readFixture("yuv/bt709_full.bgra")), 1);
}

// Rows arrive only while a frame is pending; a frame larger than the plane is cut to it, and
// rows past the plane's height are not written.
TEST(PlayerSoftwareVideo, RowsAreConvertedOnlyIntoAPendingFrameAndWithinThePlane)
{
    std::vector<uint8_t> bytes = readFixture("yuv/frame_full.yuv");
    DecodedVideoFrame frame = yuvFixtureFrame(bytes, 1.772, false);
    SoftwareVideoSink sink(nullptr, false);
    SoftwareVideoPlane plane(sink, 20, 10);
    glimt::bitmap::SBitmapCore* bitmap = plane.bitmap();
    ASSERT_NE(bitmap, nullptr);
    size_t rowBytes = size_t(bitmap->rowBytes());
    std::fill(bitmap->getBits(), bitmap->getBits() + rowBytes * 10, 0x5A);
    plane.convertRows(frame, 0, kHeight);
    EXPECT_EQ(bitmap->getBits()[3], 0x5A) << "no pending frame";
    EXPECT_FALSE(plane.isConverted());
    plane.lockPending();
    plane.convertRows(frame, 8, 100);
    plane.unpend();
    EXPECT_EQ(bitmap->getBits()[7 * rowBytes + 3], 0x5A) << "row 7 is before the first";
    EXPECT_EQ(bitmap->getBits()[8 * rowBytes + 3], 0xFF);
    EXPECT_EQ(bitmap->getBits()[9 * rowBytes + 19 * 4 + 3], 0xFF);
    EXPECT_TRUE(plane.isConverted());
    // Rows of 4-byte and 3-byte pixels as they stand.
    std::vector<uint8_t> packed(20 * 3 * 10);
    for (size_t i = 0; i < packed.size(); ++i)
        packed[i] = uint8_t(i);
    ASSERT_TRUE(plane.lockFrame(&packed, nullptr, nullptr, nullptr));
    plane.writeRows(packed.data(), 0, 10, 20, 10, VideoRows24Bit);
    plane.unlockFrame();
    EXPECT_EQ(bitmap->getBits()[rowBytes + 4], packed[20 * 3 + 3]);
    EXPECT_EQ(bitmap->getBits()[rowBytes + 7], 0x5A) << "the fourth byte is left";
    EXPECT_FALSE(plane.lockFrame(nullptr, nullptr, nullptr, nullptr));
}

// A large frame is shared with the background workers and gives the bytes of the single-thread
// conversion.
TEST(PlayerSoftwareVideo, LargeFramesAreConvertedInBandsWithTheSameResult)
{
    GlobalsOwner heap;
    BackgroundWorkManager pool(4);
    std::vector<uint8_t> bytes(96 * 130 + 2 * 48 * 65);
    uint32_t seed = 7;
    for (uint8_t& sample : bytes) {
        seed = seed * 1664525u + 1013904223u;
        sample = uint8_t(seed >> 24);
    }
    DecodedVideoFrame frame { { bytes.data(), bytes.data() + 96 * 130, bytes.data() + 96 * 130 + 48 * 65, 96, 130,
                                  96, 48 },
        1.8556, false };
    SoftwareVideoSink alone(nullptr, false);
    SoftwareVideoSink shared(&pool, false);
    SoftwareVideoPlane single(alone, 96, 130);
    SoftwareVideoPlane banded(shared, 96, 130);
    single.presentFrame(&frame);
    banded.presentFrame(&frame);
    size_t size = size_t(single.bitmap()->rowBytes()) * 130;
    EXPECT_EQ(std::vector<uint8_t>(single.bitmap()->getBits(), single.bitmap()->getBits() + size),
        std::vector<uint8_t>(banded.bitmap()->getBits(), banded.bitmap()->getBits() + size));
}

// A bitmap the sink shows survives the plane that made it: resizing or deleting the plane hands
// it to the sink, which frees it at the next take or when it goes; the accounted bytes follow.
TEST(PlayerSoftwareVideo, TheShownBitmapOutlivesItsPlane)
{
    size_t before = SoftwareVideoPlane::accountedMemory();
    {
        SoftwareVideoSink sink(nullptr, false);
        SoftwareVideoPlane* plane = sink.ensureFramePlane(0, 16, 8);
        EXPECT_EQ(SoftwareVideoPlane::accountedMemory(), before + 16 * 4 * 8);
        ASSERT_TRUE(sink.selectFramePlane(plane));
        glimt::bitmap::SBitmapCore* shown = sink.takeCurrentFrameBitmap();
        ASSERT_EQ(shown, plane->bitmap());
        // A size the plane can take keeps the plane; its old bitmap is now the sink's.
        EXPECT_EQ(sink.ensureFramePlane(0, 32, 8), plane);
        EXPECT_NE(plane->bitmap(), shown);
        EXPECT_EQ(shown->getBits()[0], shown->getBits()[0]);
        EXPECT_EQ(SoftwareVideoPlane::accountedMemory(), before + 16 * 4 * 8 + 32 * 4 * 8);
        EXPECT_TRUE(sink.selectFramePlane(plane));
        EXPECT_EQ(sink.placementChanges(), 2u);
        EXPECT_EQ(sink.takeCurrentFrameBitmap(), plane->bitmap());
        EXPECT_EQ(SoftwareVideoPlane::accountedMemory(), before + 32 * 4 * 8);
        // A plane the sink does not hold is not selected.
        SoftwareVideoPlane stranger(sink, 4, 4);
        EXPECT_FALSE(sink.selectFramePlane(&stranger));
        EXPECT_EQ(sink.ensureFramePlane(SoftwareVideoSink::kFramePlaneCount, 4, 4), nullptr);
        // A forgotten plane is the caller's; deleting it leaves the shown bitmap with the sink.
        std::unique_ptr<SoftwareVideoPlane> forgotten(plane);
        sink.forgetPlane(plane);
        forgotten.reset();
        EXPECT_EQ(SoftwareVideoPlane::accountedMemory(), before + 32 * 4 * 8 + 4 * 4 * 4);
    }
    EXPECT_EQ(SoftwareVideoPlane::accountedMemory(), before);
}

// The renderer's staging planes: written through the lock at the rectangle's corner, shown in
// place of the frame planes until dropped; the rectangles are kept up to four pairs.
TEST(PlayerSoftwareVideo, StagingPlanesAndRectangles)
{
    SoftwareVideoSink sink(nullptr, false);
    sink.setSize(8, 4);
    VideoRowsLock rows = sink.lockForWriting({ 2, 8, 1, 4 });
    ASSERT_NE(rows.pixels, nullptr);
    EXPECT_EQ(rows.rowBytes, 32u);
    rows.pixels[0] = 0x42;
    sink.unlock();
    glimt::bitmap::SBitmapCore* shown = sink.takeCurrentFrameBitmap();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->getBits()[32 + 8], 0x42);
    VideoRectPair pairs[6];
    for (int i = 0; i < 6; ++i)
        pairs[i] = { { 0, i, 0, i }, { i, 10, i, 10 } };
    sink.setRectangles(pairs, 6);
    VideoRectPair read[6];
    EXPECT_EQ(sink.rectangles(read, 6), VideoSink::kMaxRectPairs);
    EXPECT_EQ(read[3].source.xmax, 3);
    sink.dropStagingPlanes();
    EXPECT_EQ(sink.rectangles(read, 6), 0u);
    EXPECT_EQ(sink.takeCurrentFrameBitmap(), nullptr);
}

// Clearing resets the frame state; with hardware planes disabled it marks rows 1 to 4 at both
// edges.
TEST(PlayerSoftwareVideo, ClearingMarksThePlaneOnlyWithHardwarePlanesDisabled)
{
    for (bool marked : { false, true }) {
        SoftwareVideoSink sink(nullptr, marked);
        SoftwareVideoPlane plane(sink, 12, 6);
        plane.setFrameTime(40);
        plane.lockPending();
        std::fill(plane.bitmap()->getBits(), plane.bitmap()->getBits() + 12 * 4 * 6, 0);
        plane.clear();
        EXPECT_TRUE(plane.isCleared());
        EXPECT_FALSE(plane.isPending());
        EXPECT_EQ(plane.frameTime(), 0);
        const uint8_t* row2 = plane.bitmap()->getBits() + 2 * 48;
        EXPECT_EQ(row2[4], marked ? 0xFF : 0) << marked;
        EXPECT_EQ(row2[(12 - 5) * 4 + 3], marked ? 0xFF : 0) << marked;
        EXPECT_EQ(plane.bitmap()->getBits()[4], 0) << "row 0 keeps its pixels";
    }
}

// A display with a hardware sink and video output, each made only when allowed.
class VideoDisplay : public DisplayContext {
public:
    bool isTargetValid() const override { return true; }
    bool vsyncEnabled() const override { return true; }
    bool setVsyncEnabled(bool) override { return true; }
    bool needsResize(int32_t, int32_t, int32_t, int32_t) const override { return false; }
    bool resize(int32_t, int32_t, int32_t, int32_t) override { return true; }
    int32_t width() const override { return 320; }
    int32_t height() const override { return 240; }
    void paint(int32_t, int32_t, int32_t, int32_t) override { }
    void presentFrame() override { }
    std::unique_ptr<VideoSink> createHardwareVideoSink(int32_t) override
    {
        return hasHardware ? std::make_unique<HardwareSink>() : nullptr;
    }
    std::unique_ptr<VideoOutput> createVideoOutput(int32_t) override
    {
        return hasHardware ? std::make_unique<Output>("display") : nullptr;
    }
    size_t videoPlaneCount() const override { return planes; }

    struct HardwareSink : VideoSink {
        void setSize(int32_t, int32_t) override { }
        VideoRowsLock lockForWriting(const foundation::SRECT&) override { return {}; }
        void unlock() override { }
        void setRectangles(const VideoRectPair*, size_t) override { }
        void dropStagingPlanes() override { }
        glimt::bitmap::SBitmapCore* takeCurrentFrameBitmap() override { return nullptr; }
        size_t rectangles(VideoRectPair*, size_t) const override { return 0; }
    };
    struct Output : VideoOutput {
        explicit Output(const char* from)
            : from(from)
        {
        }
        const char* from;
    };
    bool hasHardware { true };
    size_t planes { 0 };
};

class VideoClient : public ViewClient {
public:
    foundation::SRECT displayRect() override { return { 0, 320, 0, 240 }; }
    DisplayContext* createDisplayContext(bool, uint32_t, int32_t, int32_t, int32_t, int32_t) override
    {
        display = new VideoDisplay;
        display->hasHardware = hasHardware;
        display->planes = planes;
        return display;
    }
    std::unique_ptr<VideoOutput> createVideoOutput(int32_t) override
    {
        return std::make_unique<VideoDisplay::Output>("client");
    }
    VideoDisplay* display { nullptr };
    bool hasHardware { true };
    size_t planes { 0 };
};

class RepaintList : public ViewDisplayList {
public:
    std::vector<foundation::SRECT> takeRepaintRects() override { return std::move(rects); }
    void invalidateAll() override { }
    void invalidateRect(const foundation::SRECT& rect) override { invalidated.push_back(rect); }
    void setTargetDisplay(DisplayContext*) override { }
    void updateStageTransform() override { }
    std::vector<foundation::SRECT> rects;
    std::vector<foundation::SRECT> invalidated;
};

// The front StageVideo that no hardware plane took is drawn in software: each render repaints
// its device rectangle while its sink shows frames, and the renderer takes the sink's frame.
TEST(PlayerSoftwareVideo, TheFrontSoftwarePlaneIsRepaintedAndDrawnEachRender)
{
    Sandbox sandbox;
    GlobalsOwner owner;
    TestPlatform platform;
    CorePlayer* player = createCTPlayer(owner.globals, nullptr, nullptr, platform);
    ASSERT_NE(player, nullptr);
    {
        RepaintList list;
        View view(*player, &list);
        auto client = std::make_unique<VideoClient>();
        client->planes = 1;
        view.setViewClient(std::move(client));
        view.updateDisplay(false);
        ASSERT_TRUE(view.syncStageVideos());
        SoftwareVideoSink sink(nullptr, false);
        StageVideoEntry* entry = view.stageVideoAt(0);
        entry->viewport = { 10, 20, 110, 70 };
        entry->hasPlane = true;
        entry->sink = &sink;
        EXPECT_EQ(view.findStageVideoByDecoder(&sink), entry);
        EXPECT_EQ(view.findStageVideoByDecoder(nullptr), nullptr);
        view.markVideoChanged();
        view.render();
        EXPECT_EQ(view.firstVideoPlane(), 0);
        EXPECT_TRUE(list.invalidated.empty()) << "no frame shown yet";
        foundation::SRECT where;
        EXPECT_EQ(view.frontVideoFrame(where), nullptr);

        SoftwareVideoPlane* plane = sink.ensureFramePlane(0, 100, 50);
        ASSERT_TRUE(sink.selectFramePlane(plane));
        view.render();
        view.render();
        ASSERT_EQ(list.invalidated.size(), 2u);
        EXPECT_EQ(list.invalidated[0].xmin, 10);
        EXPECT_EQ(list.invalidated[0].xmax, 110);
        EXPECT_EQ(list.invalidated[0].ymin, 20);
        EXPECT_EQ(list.invalidated[0].ymax, 70);
        EXPECT_EQ(view.frontVideoFrame(where), plane->bitmap());
        EXPECT_EQ(where.xmin, 10);
        EXPECT_EQ(where.ymax, 70);
    }
    destroyCTPlayer(player);
}

// A player of its own globals, destroyed at the end; "pps.cfg" turns hardware video planes
// off when asked.
struct OwnPlayer {
    struct SettingSandbox : Sandbox {
        explicit SettingSandbox(bool disabled)
        {
            if (disabled)
                write("pps.cfg", "DisableHWVideoPlanes=1\n");
        }
    };
    explicit OwnPlayer(bool disabled = false)
        : sandbox(disabled)
        , player(createCTPlayer(owner.globals, nullptr, nullptr, platform))
    {
    }
    ~OwnPlayer()
    {
        if (player)
            destroyCTPlayer(player);
    }
    SettingSandbox sandbox;
    GlobalsOwner owner;
    TestPlatform platform;
    CorePlayer* player;
};

// Decoders get the display's hardware sink unless "DisableHWVideoPlanes" is set or the display
// has none, else a software sink; video outputs come from the display, else (not for hardware)
// from the client.
TEST(PlayerSoftwareVideo, TheViewMakesSinksAndOutputsByHardwareAndSetting)
{
    struct Case {
        const char* what;
        bool disabled;
        bool display;
        bool hardware;
        bool softwareSink;
        const char* output;
        const char* hardwareOutput;
    };
    const Case cases[] = {
        { "hardware display", false, true, true, false, "display", "display" },
        { "hardware planes disabled", true, true, true, true, "display", nullptr },
        { "display without hardware", false, true, false, true, "client", nullptr },
        { "no display", false, false, false, true, "client", nullptr },
    };
    for (const Case& c : cases) {
        OwnPlayer made(c.disabled);
        CorePlayer* player = made.player;
        ASSERT_NE(player, nullptr);
        {
            View view(*player, nullptr);
            auto client = std::make_unique<VideoClient>();
            client->hasHardware = c.hardware;
            view.setViewClient(std::move(client));
            if (c.display) {
                view.updateDisplay(false);
                ASSERT_NE(view.displayContext(), nullptr) << c.what;
            }
            std::unique_ptr<VideoSink> sink = view.createVideoSink(0);
            ASSERT_NE(sink, nullptr) << c.what;
            auto* software = dynamic_cast<SoftwareVideoSink*>(sink.get());
            EXPECT_EQ(software != nullptr, c.softwareSink) << c.what;
            if (software) {
                EXPECT_EQ(software->marksClearedPlanes(), c.disabled) << c.what;
            }
            std::unique_ptr<VideoOutput> output = view.createVideoOutput(0, false);
            ASSERT_NE(output, nullptr) << c.what;
            EXPECT_STREQ(static_cast<VideoDisplay::Output*>(output.get())->from, c.output) << c.what;
            std::unique_ptr<VideoOutput> hardwareOutput = view.createVideoOutput(0, true);
            EXPECT_STREQ(hardwareOutput ? static_cast<VideoDisplay::Output*>(hardwareOutput.get())->from : nullptr,
                c.hardwareOutput)
                << c.what;
        }
    }
}


// Stage video planes: the display's hardware planes unless "DisableHWVideoPlanes" is set;
// otherwise one software plane when the setting is on or the content is of version 26 or more.
TEST(PlayerSoftwareVideo, TheViewOffersPlanesByDisplaySettingAndVersion)
{
    struct Case {
        const char* what;
        bool disabled;
        bool display;
        size_t displayPlanes;
        int32_t version;
        size_t planes;
    };
    const Case cases[] = {
        { "display planes", false, true, 2, 10, 2 },
        { "display planes, version 26", false, true, 3, 26, 3 },
        { "display planes turned off", true, true, 2, 10, 1 },
        { "display without planes, version 25", false, true, 0, 25, 0 },
        { "display without planes, version 26", false, true, 0, 26, 1 },
        { "no display, version 10", false, false, 0, 10, 0 },
        { "no display, version 30", false, false, 0, 30, 1 },
        { "no display, hardware turned off", true, false, 0, 10, 1 },
    };
    for (const Case& c : cases) {
        OwnPlayer made(c.disabled);
        CorePlayer* player = made.player;
        ASSERT_NE(player, nullptr);
        player->setContentVersion(c.version);
        {
            View view(*player, nullptr);
            auto client = std::make_unique<VideoClient>();
            client->planes = c.displayPlanes;
            view.setViewClient(std::move(client));
            if (c.display)
                view.updateDisplay(false);
            EXPECT_EQ(view.stageVideoPlaneCount(), c.planes) << c.what;
        }
    }
}

// The stage of the rendering tests: a display player drawn by the software renderer into a
// 64 x 48 canvas over a grey background; the view shows it through SoftwareDisplayList and has
// one StageVideo (its display's one plane, which no hardware takes), fed by a software sink.
struct VideoStage {
    static constexpr uint32_t kBackground = 0xFF808080;

    explicit VideoStage(CorePlayer& player)
        : view(player, &list)
    {
        context.player = &player;
        display.setBackgroundColor(kBackground);
        canvas.attach({ 0, 64 * 20, 0, 48 * 20 }, 10);
        canvas.renderer().setRoot(&root);
        list.setView(&view);
        auto client = std::make_unique<VideoClient>();
        client->planes = 1;
        view.setViewClient(std::move(client));
        view.updateDisplay(false);
        view.syncStageVideos();
    }
    ~VideoStage() { list.setView(nullptr); }

    // Shows the sink's frames at the viewport (stage pixels) from the next frame on.
    void showVideo(const StageViewport& viewport)
    {
        StageVideoEntry* entry = view.stageVideoAt(0);
        entry->viewport = viewport;
        entry->hasPlane = true;
        entry->sink = &sink;
        view.markVideoChanged();
    }
    // The sink's current plane holds the rows of 4-byte pixels.
    void feed(const std::vector<uint8_t>& bgra, int32_t width, int32_t height)
    {
        SoftwareVideoPlane* plane = sink.ensureFramePlane(0, width, height);
        ASSERT_NE(plane, nullptr);
        ASSERT_TRUE(sink.selectFramePlane(plane));
        glimt::bitmap::writeFrameToPlane(*plane, bgra.data(), bgra.data(), width, height, VideoRows32Bit);
    }
    // One frame: the player renders the view, then the host draws the canvas.
    void frame()
    {
        view.render();
        canvas.render();
        pixels = canvas.display().rgba();
    }
    // 0xAARRGGBB of the canvas.
    uint32_t pixel(int32_t x, int32_t y) const
    {
        const uint8_t* p = &pixels[(size_t(y) * 64 + size_t(x)) * 4];
        return uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }

    movie::PlayerContext context {};
    movie::DisplayPlayer display { nullptr, &context };
    movie::DisplayCanvasRenderer canvas { display, {} };
    glimt::render::ShapeNode root;
    SoftwareDisplayList list { display };
    SoftwareVideoSink sink { nullptr, false };
    View view;
    std::vector<uint8_t> pixels;
};

// 0xAARRGGBB of rows of B, G, R, A bytes.
uint32_t argbAt(const uint8_t* rows, size_t rowBytes, int32_t x, int32_t y)
{
    const uint8_t* p = rows + size_t(y) * rowBytes + size_t(x) * 4;
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// The largest difference of one channel between the stage's pixels from (left, top) and the
// width x height rows of B, G, R, A bytes.
int32_t worstChannelDifference(
    const VideoStage& stage, int32_t left, int32_t top, const std::vector<uint8_t>& expected, int32_t width, int32_t height)
{
    int32_t worst = 0;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint32_t got = stage.pixel(left + x, top + y);
            uint32_t want = argbAt(expected.data(), size_t(width) * 4, x, y);
            for (int shift = 0; shift < 32; shift += 8)
                worst = std::max(worst, std::abs(int32_t((got >> shift) & 0xFF) - int32_t((want >> shift) & 0xFF)));
        }
    }
    return worst;
}

bool inside(const foundation::SRECT& r, int32_t x, int32_t y)
{
    return x >= r.xmin && x < r.xmax && y >= r.ymin && y < r.ymax;
}

// The front StageVideo's frame lies beneath the stage's content over the background: at 1:1 it
// is the frame's pixels exactly (a decoded YUV frame, then a frame of 32-bit rows in the same
// place), the stage's bar stays on top, and everything outside keeps the background. Moving the
// viewport repaints the old place, and so does taking the video away.
TEST(PlayerSoftwareVideo, TheFrontVideoIsDrawnBeneathTheStageAtItsViewport)
{
    OwnPlayer owned;
    ASSERT_NE(owned.player, nullptr);
    {
        VideoStage stage(*owned.player);
        stage.root.addChild()->rect(20, 0, 28, 48, 0xFFFF0000);
        const foundation::SRECT bar { 20, 28, 0, 48 };
        auto expectStage = [&](const foundation::SRECT& video, auto framePixel, const char* what) {
            for (int32_t y = 0; y < 48; ++y) {
                for (int32_t x = 0; x < 64; ++x) {
                    uint32_t expected = inside(bar, x, y) ? 0xFFFF0000
                        : inside(video, x, y)             ? framePixel(x - video.xmin, y - video.ymin)
                                                          : VideoStage::kBackground;
                    ASSERT_EQ(stage.pixel(x, y), expected) << what << " at " << x << ", " << y;
                }
            }
        };

        std::vector<uint8_t> yuv = readFixture("yuv/frame_full.yuv");
        DecodedVideoFrame decoded = yuvFixtureFrame(yuv, 1.772, false);
        SoftwareVideoPlane* plane = stage.sink.ensureFramePlane(0, kWidth, kHeight);
        ASSERT_TRUE(stage.sink.selectFramePlane(plane));
        glimt::bitmap::writeFrameToPlane(*plane, &decoded, &decoded, kWidth, kHeight, VideoRowsYuv420);
        std::vector<uint8_t> converted(plane->bitmap()->getBits(),
            plane->bitmap()->getBits() + size_t(plane->bitmap()->rowBytes()) * kHeight);
        size_t convertedRowBytes = size_t(plane->bitmap()->rowBytes());
        stage.showVideo({ 8, 6, 40, 24 });
        stage.frame();
        expectStage({ 8, 40, 6, 24 },
            [&](int32_t x, int32_t y) { return argbAt(converted.data(), convertedRowBytes, x, y); }, "decoded");

        // The next frame of the sink is drawn at the next render.
        std::vector<uint8_t> rows = readFixture("stagevideo/frame.bgra");
        ASSERT_EQ(rows.size(), size_t(kWidth) * kHeight * 4);
        auto rowPixel = [&](int32_t x, int32_t y) { return argbAt(rows.data(), size_t(kWidth) * 4, x, y); };
        stage.feed(rows, kWidth, kHeight);
        stage.frame();
        expectStage({ 8, 40, 6, 24 }, rowPixel, "next frame");

        stage.view.stageVideoAt(0)->viewport = { 30, 28, 62, 46 };
        stage.view.markVideoChanged();
        stage.frame();
        expectStage({ 30, 62, 28, 46 }, rowPixel, "moved");

        stage.view.stageVideoAt(0)->hasPlane = false;
        stage.view.stageVideoAt(0)->sink = nullptr;
        stage.view.markVideoChanged();
        stage.frame();
        expectStage(foundation::SRECT::empty(), rowPixel, "taken away");
    }
}

// A viewport of another size than the frame stretches it smoothly: the pixels are ImageMagick's
// bilinear scaling (stagevideo/make_stage_video_reference.py) within rounding, and the frame's
// edges do not bleed beyond the viewport.
TEST(PlayerSoftwareVideo, AScaledViewportIsSmoothedAsImageMagickScales)
{
    struct Case {
        int32_t width;
        int32_t height;
    };
    const Case cases[] = { { 48, 27 }, { 64, 18 }, { 40, 36 } };
    OwnPlayer owned;
    ASSERT_NE(owned.player, nullptr);
    std::vector<uint8_t> rows = readFixture("stagevideo/frame.bgra");
    for (const Case& c : cases) {
        std::string name = "stagevideo/scaled_" + std::to_string(c.width) + "x" + std::to_string(c.height) + ".bgra";
        std::vector<uint8_t> expected = readFixture(name);
        ASSERT_EQ(expected.size(), size_t(c.width) * size_t(c.height) * 4) << name;
        VideoStage stage(*owned.player);
        stage.feed(rows, kWidth, kHeight);
        int32_t left = 64 - c.width, top = 48 - c.height;
        stage.showVideo({ double(left), double(top), 64, 48 });
        stage.frame();
        EXPECT_LE(worstChannelDifference(stage, left, top, expected, c.width, c.height), 3) << name;
        if (left > 0) {
            EXPECT_EQ(stage.pixel(left - 1, 47), VideoStage::kBackground) << name;
        }
        if (top > 0) {
            EXPECT_EQ(stage.pixel(63, top - 1), VideoStage::kBackground) << name;
        }
    }
}

// The StageVideo's zoom magnifies its frame and its pan chooses the part that shows: the part
// (its width / zoom.x by its height / zoom.y, from the left or top edge at pan -1 to the right or
// bottom edge at 1) is stretched over the whole viewport as ImageMagick crops and then scales it
// (stagevideo/make_stage_video_reference.py), so that nothing beyond the part bleeds in at its
// edges. The cases run on one stage: each change of pan or zoom shows at the next frame.
TEST(PlayerSoftwareVideo, PanAndZoomChooseThePartOfTheFrameThatIsStretched)
{
    struct Case {
        const char* name;
        StageVideoPoint pan;
        StageVideoPoint zoom;
        // The part of the 32 x 18 frame that shows.
        foundation::SRECT part;
    };
    const Case cases[] = {
        { "zoom 1 shows the whole frame whatever the pan", { 0.7, -0.3 }, { 1, 1 }, { 0, 32, 0, 18 } },
        { "zoom 2 pan 0 shows the centre half", { 0, 0 }, { 2, 2 }, { 8, 24, 4, 13 } },
        { "pan -1 -1 shows the top-left quarter", { -1, -1 }, { 2, 2 }, { 0, 16, 0, 9 } },
        { "pan 1 1 shows the bottom-right quarter", { 1, 1 }, { 2, 2 }, { 16, 32, 9, 18 } },
        { "zoom 4 1.5 pan 0.5 -0.5", { 0.5, -0.5 }, { 4, 1.5 }, { 18, 26, 1, 13 } },
        { "back to zoom 1", { 0, 0 }, { 1, 1 }, { 0, 32, 0, 18 } },
    };
    constexpr int32_t kViewWidth = 64, kViewHeight = 36;
    OwnPlayer owned;
    ASSERT_NE(owned.player, nullptr);
    std::vector<uint8_t> rows = readFixture("stagevideo/frame.bgra");
    VideoStage stage(*owned.player);
    stage.feed(rows, kWidth, kHeight);
    stage.showVideo({ 0, 0, double(kViewWidth), double(kViewHeight) });
    for (const Case& c : cases) {
        const foundation::SRECT& p = c.part;
        EXPECT_EQ(videoSourceRect(kWidth, kHeight, c.pan, c.zoom), p) << c.name;
        std::string name = "stagevideo/zoomed_" + std::to_string(p.xmax - p.xmin) + "x" + std::to_string(p.ymax - p.ymin)
            + "+" + std::to_string(p.xmin) + "+" + std::to_string(p.ymin) + ".bgra";
        std::vector<uint8_t> expected = readFixture(name);
        ASSERT_EQ(expected.size(), size_t(kViewWidth) * kViewHeight * 4) << name;
        StageVideoEntry* entry = stage.view.stageVideoAt(0);
        entry->pan = c.pan;
        entry->zoom = c.zoom;
        stage.view.markVideoChanged();
        stage.frame();
        EXPECT_LE(worstChannelDifference(stage, 0, 0, expected, kViewWidth, kViewHeight), 3) << c.name;
        EXPECT_EQ(stage.pixel(0, kViewHeight), VideoStage::kBackground) << c.name;
    }
}

// A new stage matrix (the host scales the stage) places the StageVideo anew in the very frame
// that draws with it: the video is never drawn at the old place, and the old place is repainted.
TEST(PlayerSoftwareVideo, ANewStageMatrixMovesTheVideoInTheSameFrame)
{
    OwnPlayer owned;
    ASSERT_NE(owned.player, nullptr);
    std::vector<uint8_t> rows = readFixture("stagevideo/frame.bgra");
    VideoStage stage(*owned.player);
    stage.feed(rows, kWidth, kHeight);
    stage.showVideo({ 8, 6, 24, 15 });
    stage.frame();
    auto frameAt = [&](int32_t x, int32_t y) { return argbAt(rows.data(), size_t(kWidth) * 4, x, y); };
    // Half size: 16 x 9 device pixels show the 32 x 18 frame.
    EXPECT_NE(stage.pixel(8, 6), VideoStage::kBackground);
    EXPECT_EQ(stage.pixel(7, 6), VideoStage::kBackground);

    // The stage of 32 x 24 pixels over the 64 x 48 canvas: every stage pixel is two device
    // pixels, so the viewport lands at (16, 12) to (48, 30), the frame's own size.
    ASSERT_TRUE(stage.canvas.renderer().setStageTransform(
        { 0, 32 * 20, 0, 24 * 20 }, { 0, 64, 0, 48 }, 0, glimt::render::kExactFit, {}));
    stage.frame();
    for (int32_t y = 0; y < 48; ++y) {
        for (int32_t x = 0; x < 64; ++x) {
            uint32_t expected
                = inside({ 16, 48, 12, 30 }, x, y) ? frameAt(x - 16, y - 12) : VideoStage::kBackground;
            ASSERT_EQ(stage.pixel(x, y), expected) << x << ", " << y;
        }
    }
}

// Without video the view changes nothing on the canvas: the frames are the ones drawn without
// it, and a frame where nothing changed paints nothing.
TEST(PlayerSoftwareVideo, WithoutVideoTheStageRendersAsWithoutTheView)
{
    OwnPlayer owned;
    ASSERT_NE(owned.player, nullptr);
    {
        VideoStage stage(*owned.player);
        stage.root.addChild()->rect(3.5, 2, 40.25, 30, 0xC0FF8000);
        movie::PlayerContext context {};
        movie::DisplayPlayer display { nullptr, &context };
        display.setBackgroundColor(VideoStage::kBackground);
        movie::DisplayCanvasRenderer plain(display, {});
        plain.attach({ 0, 64 * 20, 0, 48 * 20 }, 10);
        glimt::render::ShapeNode plainRoot;
        plainRoot.addChild()->rect(3.5, 2, 40.25, 30, 0xC0FF8000);
        plain.renderer().setRoot(&plainRoot);
        stage.frame();
        plain.render();
        EXPECT_EQ(stage.pixels, plain.display().rgba());
        stage.frame();
        EXPECT_TRUE(stage.canvas.renderer().paintedRects().empty());
        // A sink that shows no frame draws nothing either.
        stage.showVideo({ 0, 0, 32, 18 });
        stage.frame();
        stage.frame();
        EXPECT_TRUE(stage.canvas.renderer().paintedRects().empty());
        EXPECT_EQ(stage.pixels, plain.display().rgba());
        plain.renderer().setRoot(nullptr);
    }
}

} // namespace
} // namespace player::testing
