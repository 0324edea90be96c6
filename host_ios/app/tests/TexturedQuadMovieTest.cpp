// A movie as a new user would write it, played by the launcher in "gpu" mode: its program draws a
// textured quad through a 3D context, reads the back buffer into a bitmap with drawToBitmapData
// and traces the bitmap encoded as PNG; Pillow reads the file (png_pixels.py), which must hold
// the texture's four texels, one a quarter.

#include "host_ios/app/tests/LaunchProcess.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The hexadecimal word after "png " in the launcher's output, as bytes; empty when none.
std::vector<uint8_t> tracedPng(const std::string& output)
{
    size_t at = output.find("png ");
    std::vector<uint8_t> bytes;
    if (at == std::string::npos)
        return bytes;
    for (size_t i = at + 4; i + 1 < output.size() && std::isxdigit(uint8_t(output[i])) && std::isxdigit(uint8_t(output[i + 1])); i += 2)
        bytes.push_back(uint8_t(std::stoi(output.substr(i, 2), nullptr, 16)));
    return bytes;
}

// What Pillow reads: its first line (mode and size), then the pixels, rows top first.
std::string pillowRead(const std::string& path, std::vector<uint32_t>& pixels)
{
    std::string command = std::string("timeout 60 ") + GLIMT_PILLOW_PYTHON + " " + GLIMT_PNG_PIXELS_SCRIPT + " " + path;
    FILE* pipe = popen(command.c_str(), "r");
    std::string text;
    char buffer[4096];
    size_t n;
    while (pipe && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        text.append(buffer, n);
    if (pipe)
        pclose(pipe);
    std::istringstream lines(text);
    std::string header;
    std::getline(lines, header);
    std::string word;
    while (lines >> word)
        pixels.push_back(uint32_t(std::stoul(word, nullptr, 16)));
    return header;
}

} // namespace

TEST(TexturedQuadMovie, ItsDrawToBitmapDataPngHoldsTheTexels)
{
    std::string folder = std::filesystem::temp_directory_path() / ("glimt-quad3d-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::string bundle = folder + "/Quad.app";
    std::string make = std::string(GLIMT_TEST_PYTHON) + " " + GLIMT_BUNDLE_SCRIPT + " " + GLIMT_TEXTURED_QUAD_MOVIE + " "
        + bundle + " --render-mode gpu";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    LaunchResult run = launch(bundle + " --headless --block " + GLIMT_TEXTURED_QUAD_BLOCK + " --frames 4 --root " + folder, 300);
    if (contains(run.output, "error 3702") || contains(run.output, "no GL ES display")) {
        std::filesystem::remove_all(folder);
        GTEST_SKIP() << "no 3D context here: " << run.output;
    }
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(contains(run.output, "requested\n")) << run.output;
    std::vector<uint8_t> png = tracedPng(run.output);
    ASSERT_GT(png.size(), 8u) << run.output;
    std::string path = folder + "/quad.png";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    std::vector<uint32_t> pixels;
    std::string header = pillowRead(path, pixels);
    std::filesystem::remove_all(folder);
    EXPECT_TRUE(header == "RGB 32 32" || header == "RGBA 32 32") << header;
    ASSERT_EQ(pixels.size(), 32u * 32u) << header;
    const uint32_t texels[2][2] = { { 0xFFFF0000u, 0xFF00FF00u }, { 0xFF0000FFu, 0xFF808080u } };
    int differing = 0;
    for (uint32_t y = 0; y < 32; ++y) {
        for (uint32_t x = 0; x < 32; ++x)
            differing += pixels[y * 32 + x] != texels[y / 16][x / 16];
    }
    EXPECT_EQ(differing, 0) << std::hex << pixels[0] << " " << pixels[31] << " " << pixels[32 * 31] << " " << pixels[32 * 32 - 1];
}
