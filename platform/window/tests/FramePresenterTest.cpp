#include "platform/window/FramePresenter.h"
#include "platform/window/InputEvents.h"
#include "platform/window/TextInput.h"

#include <SDL2/SDL.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <unistd.h>

using namespace platform::window;

TEST(FramePresenter, DisplayChoice)
{
    struct Case {
        bool headless, window, display;
        DisplayMode expected;
    };
    const Case cases[] = {
        { false, false, false, DisplayMode::Headless },
        { false, false, true, DisplayMode::Window },
        { true, false, true, DisplayMode::Headless },
        { false, true, false, DisplayMode::Headless }, // no display: a window cannot open
        { false, true, true, DisplayMode::Window },
    };
    for (const Case& c : cases)
        EXPECT_EQ(chooseDisplayMode(c.headless, c.window, c.display), c.expected) << c.headless << c.window << c.display;
}

TEST(FramePresenter, HeadlessFramesAsPNGMatchTheReferenceDecoder)
{
    // A 5x3 frame inside a wider buffer (stride 24), every byte distinct.
    const int width = 5, height = 3;
    const size_t stride = 24;
    std::vector<uint8_t> buffer(stride * height, 0xEE);
    std::string expected;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width * 4; ++x) {
            uint8_t value = static_cast<uint8_t>(y * 61 + x * 7 + 3);
            buffer[y * stride + x] = value;
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02x", value);
            expected += hex;
        }
    }
    std::string folder = std::filesystem::temp_directory_path() / ("glimt-frames-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    HeadlessPresenter presenter(folder);
    Frame frame { width, height, buffer.data(), stride };
    ASSERT_TRUE(presenter.present(frame));
    ASSERT_TRUE(presenter.present(frame));
    EXPECT_EQ(presenter.framesPresented(), 2);
    EXPECT_EQ(presenter.lastFrame().size(), size_t(width * height * 4));
    EXPECT_TRUE(std::filesystem::exists(folder + "/frame-0001.png"));

    std::string command = std::string(GLIMT_TEST_PYTHON) + " " + GLIMT_WINDOW_TEST_DIR + "/read_png.py " + folder + "/frame-0000.png";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    char line[4096] = {};
    ASSERT_TRUE(pipe && std::fgets(line, sizeof line, pipe.get()));
    std::string decoded = line;
    EXPECT_EQ(decoded, "5 3 " + expected + "\n");
    std::filesystem::remove_all(folder);

    Frame bad { width, height, buffer.data(), 4 }; // stride shorter than a row
    EXPECT_FALSE(presenter.present(bad));
    EXPECT_FALSE(presenter.present(Frame {}));
}

TEST(FramePresenter, WindowWhereADisplayExists)
{
    if (!isDisplayPresent())
        GTEST_SKIP() << "no display";
    std::string error;
    std::unique_ptr<FramePresenter> window = createWindowPresenter("glimt test", 4, 4, error);
    ASSERT_TRUE(window) << error;
    std::vector<uint8_t> pixels(4 * 4 * 4, 0x80);
    EXPECT_TRUE(window->present({ 4, 4, pixels.data(), 16 }));
    EXPECT_TRUE(window->pumpEvents());
}

namespace {

// A frame of distinct colours: red across, green down.
std::vector<uint8_t> gradient(int width, int height)
{
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &pixels[(size_t(y) * width + x) * 4];
            p[0] = uint8_t(x * 255 / width);
            p[1] = uint8_t(y * 255 / height);
            p[2] = 0x40;
            p[3] = 0xFF;
        }
    }
    return pixels;
}

uint32_t pixelAt(const std::string& rgba, int width, int x, int y)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(rgba.data()) + (size_t(y) * width + x) * 4;
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// A window on SDL's offscreen driver; null with a message.
std::unique_ptr<WindowPresenter> openOffscreen(int width, int height, std::string& error)
{
    WindowOptions options;
    options.offscreen = true;
    return createWindowPresenter("glimt test", width, height, options, error);
}

} // namespace

// The offscreen window is the same window code drawing into memory: what it shows is the frame,
// pixel for pixel, and a window of another shape shows it scaled between black bars.
TEST(FramePresenter, OffscreenWindowShowsTheFrameAndLetterboxesIt)
{
    std::string error;
    std::unique_ptr<WindowPresenter> window = openOffscreen(40, 30, error);
    ASSERT_TRUE(window) << error;
    std::vector<uint8_t> pixels = gradient(40, 30);
    ASSERT_TRUE(window->present({ 40, 30, pixels.data(), 160 }));
    std::string shown;
    int width = 0, height = 0;
    ASSERT_TRUE(window->readPixels(shown, width, height, error)) << error;
    ASSERT_EQ(width, 40);
    ASSERT_EQ(height, 30);
    EXPECT_EQ(shown, std::string(pixels.begin(), pixels.end()));

    // Twice as wide: the frame fills the height, centred, with bars of 20 pixels either side.
    window->setSize(80, 30);
    ASSERT_TRUE(window->present({ 40, 30, pixels.data(), 160 }));
    int x, y, w, h;
    window->contentRect(x, y, w, h);
    EXPECT_EQ(x, 20);
    EXPECT_EQ(w, 40);
    ASSERT_TRUE(window->readPixels(shown, width, height, error)) << error;
    ASSERT_EQ(width, 80);
    EXPECT_EQ(pixelAt(shown, width, 0, 15), 0x000000FFu);
    EXPECT_EQ(pixelAt(shown, width, 79, 15), 0x000000FFu);
    EXPECT_EQ(pixelAt(shown, width, 20 + 5, 7), pixelAt(std::string(pixels.begin(), pixels.end()), 40, 5, 7));

    // A frame of another size (the stage turned) is taken as the new content size.
    std::vector<uint8_t> turned = gradient(30, 40);
    ASSERT_TRUE(window->present({ 30, 40, turned.data(), 120 }));
    EXPECT_EQ(window->contentWidth(), 30);
    EXPECT_EQ(window->contentHeight(), 40);
    EXPECT_FALSE(window->present({ 30, 40, turned.data(), 16 }));
}

// A field's caret, in frame pixels, reaches the input method where it shows in the window:
// past the bars and scaled with the frame.
TEST(FramePresenter, CaretRectanglesMapIntoTheWindow)
{
    std::string error;
    std::unique_ptr<WindowPresenter> window = openOffscreen(40, 30, error);
    ASSERT_TRUE(window) << error;
    std::vector<uint8_t> pixels = gradient(40, 30);
    window->setSize(160, 60);
    ASSERT_TRUE(window->present({ 40, 30, pixels.data(), 160 }));

    RecordingTextInput recorded;
    MappedTextInput mapped(recorded, [&](const TextInputRect& caret) {
        DisplayRect shown = window->windowRectOf({ caret.x, caret.x + caret.width, caret.y, caret.y + caret.height });
        return TextInputRect { shown.x, shown.y, shown.width, shown.height };
    });
    mapped.start();
    mapped.setCandidateRect({ 5, 10, 1, 12 });
    mapped.clearComposition();
    mapped.stop();
    // The frame doubles to 80x60 with bars of 40 pixels either side.
    EXPECT_EQ(recorded.calls, (std::vector<std::string> { "start", "candidates 50,20 2x24", "clear", "stop" }));
}

TEST(InputPump, WindowEventsComeWithTheirSizes)
{
    InputPump pump(100, 50);
    ASSERT_TRUE(pump.isAvailable());
    pump.poll();
    const Uint8 kinds[] = { SDL_WINDOWEVENT_SIZE_CHANGED, SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED,
        SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED, SDL_WINDOWEVENT_HIDDEN, SDL_WINDOWEVENT_SHOWN,
        SDL_WINDOWEVENT_MOVED };
    for (Uint8 kind : kinds) {
        SDL_Event e {};
        e.type = SDL_WINDOWEVENT;
        e.window.event = kind;
        e.window.data1 = 200;
        e.window.data2 = 120;
        SDL_PushEvent(&e);
    }
    std::vector<InputEvent> events = pump.poll();
    ASSERT_EQ(events.size(), 7u); // a move is not the stage's business
    EXPECT_EQ(events[0].kind, InputEvent::Kind::Resized);
    EXPECT_EQ(events[0].x, 200);
    EXPECT_EQ(events[0].y, 120);
    EXPECT_EQ(events[1].kind, InputEvent::Kind::FocusLost);
    EXPECT_EQ(events[2].kind, InputEvent::Kind::FocusGained);
    EXPECT_EQ(events[3].kind, InputEvent::Kind::Minimized);
    EXPECT_EQ(events[4].kind, InputEvent::Kind::Restored);
    EXPECT_EQ(events[5].kind, InputEvent::Kind::Hidden);
    EXPECT_EQ(events[6].kind, InputEvent::Kind::Shown);

    // Touches after a resize scale to the new size.
    pump.setSize(200, 120);
    SDL_Event e {};
    e.type = SDL_FINGERMOTION;
    e.tfinger.x = 0.5f;
    e.tfinger.y = 0.5f;
    SDL_PushEvent(&e);
    events = pump.poll();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].x, 100);
    EXPECT_EQ(events[0].y, 60);
}

namespace platform::window {
namespace {

// The offscreen display tells no density and has no touch devices: a window reports its own
// size in pixels, 72 dpi and no touch input, and follows a resize.
TEST(FramePresenter, OffscreenWindowReportsItsDisplay)
{
    std::string error;
    std::unique_ptr<WindowPresenter> window = openOffscreen(64, 48, error);
    ASSERT_TRUE(window) << error;
    DisplayFacts facts = window->displayFacts();
    EXPECT_EQ(facts.width, 64);
    EXPECT_EQ(facts.height, 48);
    EXPECT_GT(facts.dpi, 0);
    EXPECT_EQ(facts.touchDevices, 0);
    // The display's bounds hold the usable part (both empty when the display does not tell).
    EXPECT_GE(facts.display.width, 0);
    EXPECT_LE(facts.usable.width, facts.display.width);
    EXPECT_LE(facts.usable.height, facts.display.height);
    window->setSize(100, 50);
    facts = window->displayFacts();
    EXPECT_EQ(facts.width, 100);
    EXPECT_EQ(facts.height, 50);
}

// Full screen on the offscreen driver: the window takes its display's size, and leaving gives it
// back its own; asking twice changes nothing. Pixels and points are one on this driver.
TEST(FramePresenter, OffscreenFullScreenTakesTheDisplaysSize)
{
    std::string error;
    std::unique_ptr<WindowPresenter> window = openOffscreen(64, 48, error);
    ASSERT_TRUE(window) << error;
    DisplayFacts facts = window->displayFacts();
    if (facts.display.width <= 0)
        GTEST_SKIP() << "the driver tells no display size";
    EXPECT_EQ(window->pixelsPerPoint(), 1.0);
    EXPECT_FALSE(window->isFullScreen());
    ASSERT_TRUE(window->setFullScreen(true));
    ASSERT_TRUE(window->setFullScreen(true));
    EXPECT_TRUE(window->isFullScreen());
    int width = 0, height = 0;
    window->pointSize(width, height);
    EXPECT_EQ(width, facts.display.width);
    EXPECT_EQ(height, facts.display.height);
    ASSERT_TRUE(window->setFullScreen(false));
    EXPECT_FALSE(window->isFullScreen());
    window->pointSize(width, height);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 48);
}

// The cursor a window shows: hidden for None, shown again for any other kind; an image cursor
// without its pixels falls back to the arrow. The offscreen driver draws no cursor, yet the choice
// is kept and the pointer's visibility follows it.
TEST(FramePresenter, CursorChoicesAreKeptAndHideThePointer)
{
    std::string error;
    std::unique_ptr<WindowPresenter> window = openOffscreen(16, 16, error);
    ASSERT_TRUE(window) << error;
    CursorImage empty;
    CursorImage dot;
    dot.width = dot.height = 2;
    dot.hotX = 5; // outside: taken to the last column
    dot.pixels = { 0xFF000000, 0x80FFFFFF, 0x00000000, 0xFFFF0000 };
    struct Case {
        CursorKind kind;
        const CursorImage* image;
        CursorKind kept;
        bool shown;
    };
    const Case cases[] = {
        { CursorKind::None, nullptr, CursorKind::None, false },
        { CursorKind::IBeam, nullptr, CursorKind::IBeam, true },
        { CursorKind::Image, nullptr, CursorKind::Arrow, true },
        { CursorKind::Image, &dot, CursorKind::Image, true },
        { CursorKind::Image, &empty, CursorKind::Arrow, true },
        { CursorKind::Button, nullptr, CursorKind::Button, true },
    };
    for (const Case& c : cases) {
        window->setCursor(c.kind, c.image);
        EXPECT_EQ(window->cursorKind(), c.kept) << int(c.kind);
        EXPECT_EQ(SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE, c.shown) << int(c.kind);
    }
}

} // namespace
} // namespace platform::window
