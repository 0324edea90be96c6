// A movie of the older script language, which no bytecode drives, played by the launcher headless
// with recorded input (--input): the field bound to the root's _xmouse shows the pointer the
// window gives, a click and the Tab key move the keyboard focus between its two input fields, and
// what is typed lands in the field that has the focus. Each is checked by what the frames show:
// the fields' pixels against those of a movie whose same fields hold the expected texts.

#include "host_ios/app/tests/LaunchProcess.h"
#include "render/software/HeadlessDisplay.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

struct Picture {
    std::vector<uint8_t> rgba;
    int32_t width { 0 };
    int32_t height { 0 };
};

class LegacyMovieEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = std::filesystem::temp_directory_path() / ("glimt-legacy-app-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // The movie's bundle played headless for the frames, with the input when given; each frame
    // is written into the named folder.
    LaunchResult play(const std::string& movie, const std::string& name, int frames, const std::string& input = "")
    {
        std::string bundle = folder + "/" + name + ".app";
        std::string command = std::string(GLIMT_TEST_PYTHON) + " " + GLIMT_BUNDLE_SCRIPT + " " + movie + " " + bundle;
        if (std::system(command.c_str()) != 0)
            return { -2, "could not write the bundle: " + command };
        std::string arguments = bundle + " --headless --frames " + std::to_string(frames) + " --frames-to " + folder + "/"
            + name + " --root " + folder + "/" + name + "-root";
        if (!input.empty()) {
            std::ofstream(folder + "/" + name + ".input") << input;
            arguments += " --input " + folder + "/" + name + ".input";
        }
        return launch(arguments, 120);
    }
    Picture frame(const std::string& name, int index)
    {
        char file[32];
        std::snprintf(file, sizeof file, "/frame-%05d.png", index);
        Picture picture;
        std::string error;
        EXPECT_TRUE(glimt::render::readRgbaPng(folder + "/" + name + file, picture.rgba, picture.width, picture.height, &error))
            << error;
        return picture;
    }
    // How many pixels of the rectangle (pixels, right and bottom excluded) differ.
    static int differing(const Picture& a, const Picture& b, int x0, int y0, int x1, int y1)
    {
        int count = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                size_t at = (size_t(y) * size_t(a.width) + size_t(x)) * 4;
                if (at + 4 > a.rgba.size() || at + 4 > b.rgba.size() || !std::equal(&a.rgba[at], &a.rgba[at] + 4, &b.rgba[at]))
                    ++count;
            }
        }
        return count;
    }

    std::string folder;
};

TEST_F(LegacyMovieEndToEnd, TheFieldsShowThePointerAndTheTextTypedWhereTheFocusWent)
{
    // The pointer goes to x 137; a click puts the focus in the first field, which takes "ab"; Tab
    // moves it to the second, which takes "cd"; Tab again moves it back to the first (the pointer's
    // field takes no focus), so that no caret shows in the second.
    LaunchResult played = play(GLIMT_LEGACY_NATIVES_MOVIE, "played", 10,
        "2 move 137 20\n"
        "4 down 10 8\n"
        "4 up 10 8\n"
        "5 text ab\n"
        "6 keydown tab\n"
        "6 keyup tab\n"
        "7 text cd\n"
        "8 keydown tab\n"
        "8 keyup tab\n");
    ASSERT_EQ(played.status, 0) << played.output;
    LaunchResult shown = play(GLIMT_LEGACY_SHOWN_MOVIE, "shown", 1);
    ASSERT_EQ(shown.status, 0) << shown.output;

    Picture expected = frame("shown", 1);
    ASSERT_EQ(expected.width, 200);
    ASSERT_EQ(expected.height, 100);
    // The pointer's field (0..80 by 70..90) shows 137 while the pointer rests there, before the
    // click moves it.
    Picture pointed = frame("played", 4);
    ASSERT_EQ(pointed.width, 200);
    EXPECT_EQ(differing(pointed, expected, 0, 70, 80, 90), 0);
    Picture typed = frame("played", 10);
    EXPECT_EQ(differing(typed, expected, 0, 30, 81, 51), 0) << "the second field";
    // The first field holds "ab" with the caret after it: its text differs from the empty field,
    // and the pointer's field now shows 10.
    EXPECT_GT(differing(typed, frame("played", 1), 0, 0, 81, 21), 0) << "the first field";
    EXPECT_GT(differing(typed, expected, 0, 70, 80, 90), 0) << "the pointer's field";
}

} // namespace
