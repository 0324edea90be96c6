#pragma once

// Frames of the headless player against reference frames: the canvas as RGB words, a PNG read
// into the same form, and the comparison whose tolerance follows edge coverage.
#include "codecs/image/decoders/PixelBufferTarget.h"
#include "codecs/image/decoders/PngDecoder.h"
#include "movie/display/HeadlessMoviePlayer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace movie::testing {

// The canvas as 0xRRGGBB words.
inline std::vector<uint32_t> rgbPixels(HeadlessMoviePlayer& player)
{
    std::vector<uint8_t> rgba = player.display().rgba();
    std::vector<uint32_t> out(rgba.size() / 4);
    for (size_t i = 0; i < out.size(); i++)
        out[i] = uint32_t(rgba[i * 4]) << 16 | uint32_t(rgba[i * 4 + 1]) << 8 | rgba[i * 4 + 2];
    return out;
}

struct Comparison {
    int badPixels { 0 };
    double meanError { 0 };
    std::string firstBad;
};

// The tolerance follows coverage. Where the reference is flat around a pixel (every channel of
// its 3 x 3 neighbourhood within a few levels) the pixel must match within 6 levels, what ramp
// quantisation and rounding leave. Where an edge crosses the neighbourhood, the pixel mixes the
// two sides by its coverage; the renderer's 4 x 4 sub-samples read each edge at the top of
// its sub-row, rounded to the nearest sub-column, so its coverage of a pixel may differ from
// cairo's exact area by up to 3/8 of the pixel: the pixel may differ by 3/8 of the contrast
// across the edge (the larger of the two frames' neighbourhoods), plus the same 6 levels.
inline Comparison compareByCoverage(const std::vector<uint32_t>& actual, const std::vector<uint32_t>& expected, int32_t width, int32_t height)
{
    Comparison result;
    if (actual.size() != expected.size() || actual.size() != size_t(width) * size_t(height)) {
        result.badPixels = width * height;
        result.firstBad = "size differs";
        return result;
    }
    int64_t totalError = 0;
    for (int32_t y = 0; y < height; y++) {
        for (int32_t x = 0; x < width; x++) {
            for (int shift = 0; shift <= 16; shift += 8) {
                int lowest = 255, highest = 0;
                for (int32_t ny = std::max(y - 1, 0); ny <= std::min(y + 1, height - 1); ny++) {
                    for (int32_t nx = std::max(x - 1, 0); nx <= std::min(x + 1, width - 1); nx++) {
                        for (const std::vector<uint32_t>* frame : { &expected, &actual }) {
                            int v = ((*frame)[size_t(ny) * width + nx] >> shift) & 0xFF;
                            lowest = std::min(lowest, v);
                            highest = std::max(highest, v);
                        }
                    }
                }
                int a = (actual[size_t(y) * width + x] >> shift) & 0xFF;
                int e = (expected[size_t(y) * width + x] >> shift) & 0xFF;
                int error = std::abs(a - e);
                totalError += error;
                if (error <= 6 + (highest - lowest) * 3 / 8)
                    continue;
                if (result.badPixels++ == 0) {
                    std::ostringstream where;
                    where << "(" << x << ", " << y << ") channel shift " << shift << ": " << a << " against " << e;
                    result.firstBad = where.str();
                }
            }
        }
    }
    result.meanError = double(totalError) / (3.0 * width * height);
    return result;
}

// The opaque PNG file's pixels as 0xRRGGBB words; empty when it cannot be read.
inline std::vector<uint32_t> readPngPixels(const std::string& path, int32_t* width, int32_t* height)
{
    std::ifstream file(path, std::ios::binary);
    std::vector<uint8_t> bytes { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
    glimt::codecs::PixelBufferTarget target;
    glimt::codecs::DecodeHost host;
    glimt::codecs::PngDecoder png(bytes.data(), static_cast<uint32_t>(bytes.size()), &target, host);
    if (bytes.empty() || !png.readHeader() || !png.decode())
        return {};
    *width = target.width();
    *height = target.height();
    std::vector<uint32_t> out;
    out.reserve(size_t(*width) * size_t(*height));
    // Bytes B, G, R, A in memory.
    for (int32_t y = 0; y < *height; ++y) {
        const uint8_t* row = target.pixels().data() + size_t(y) * size_t(target.rowBytes());
        for (int32_t x = 0; x < *width; ++x)
            out.push_back(uint32_t(row[x * 4 + 2]) << 16 | uint32_t(row[x * 4 + 1]) << 8 | row[x * 4]);
    }
    return out;
}

} // namespace movie::testing
