#pragma once

// A stage frame drawn by the software renderer against a reference drawn by cairo from the same
// art source (make_bench_frame.py): the PSNR of the reference's part of the stage.

#include "render/software/HeadlessDisplay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace player::testing {

struct FrameComparison {
    bool read { false };
    std::string error;
    double psnr { 0 };
};

// The frame is the 1024 x 768 stage in RGBA; the reference, a PNG in the tests' folder, is the
// part of it from (cropX, cropY).
inline FrameComparison compareWithReference(const std::vector<uint8_t>& frame, const std::string& referencePath,
    int cropX, int cropY)
{
    FrameComparison result;
    std::vector<uint8_t> reference;
    int32_t width = 0, height = 0;
    result.read = glimt::render::readRgbaPng(referencePath, reference, width, height, &result.error);
    if (!result.read)
        return result;
    double squares = 0;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* drawn = &frame[(size_t(cropY + y) * 1024 + size_t(cropX + x)) * 4];
            const uint8_t* expected = &reference[(size_t(y) * size_t(width) + size_t(x)) * 4];
            for (int c = 0; c < 3; ++c)
                squares += double(drawn[c] - expected[c]) * double(drawn[c] - expected[c]);
        }
    }
    double mse = squares / (double(width) * height * 3);
    result.psnr = mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
    return result;
}

// Fails the test when the frame falls below the floor against the reference (a file of the
// tests' folder), leaving the frame beside the test's temporary files.
inline void expectFrameLikeReference(const std::vector<uint8_t>& frame, const std::string& testDir,
    const std::string& referenceName, int cropX, int cropY, double psnrFloor)
{
    FrameComparison compared = compareWithReference(frame, testDir + "/" + referenceName, cropX, cropY);
    ASSERT_TRUE(compared.read) << compared.error;
    if (compared.psnr >= psnrFloor)
        return;
    std::string path = ::testing::TempDir() + referenceName;
    glimt::render::writeRgbaPng(path, frame.data(), 1024, 768, nullptr);
    ADD_FAILURE() << "PSNR " << compared.psnr << " dB against cairo; the frame is in " << path;
}

} // namespace player::testing
