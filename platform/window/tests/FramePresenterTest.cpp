#include "platform/window/FramePresenter.h"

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
