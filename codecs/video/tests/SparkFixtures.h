#pragma once

// Reads the Sorenson Spark streams that make_spark_fixtures.py wrote: coded pictures and the
// reference decoder's pictures.

#include "codecs/video/SparkDecoder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace glimt::video::testing {

// Holds the dequantisation table for a test, as a frame source does around its decoder.
struct DequantReference {
    DequantReference() { SparkTables::acquireDequant(); }
    ~DequantReference() { SparkTables::releaseDequant(); }
};

struct SparkStream {
    std::string name;
    int32_t width { 0 };
    int32_t height { 0 };
    std::vector<std::vector<uint8_t>> pictures;
    // The reference decoding of every picture: planar 4:2:0, chroma of ceil(width / 2) x ceil(height / 2).
    std::vector<uint8_t> decoded;

    size_t decodedPictureBytes() const
    {
        size_t chroma = static_cast<size_t>((width + 1) / 2) * ((height + 1) / 2);
        return static_cast<size_t>(width) * height + 2 * chroma;
    }
};

std::vector<SparkStream> loadSparkStreams();
std::vector<uint8_t> readFile(const std::string& path);

} // namespace glimt::video::testing
