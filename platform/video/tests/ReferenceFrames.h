#pragma once

// The reference frames of the tests' movies: the ffmpeg program's decoding of a movie to raw
// BGRA, 64 x 48, beside the movie with ".bgra" appended to its name.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace platform::video::fixtures {

// Frame `index` of the movie's reference decoding; empty when it has no such frame.
inline std::vector<uint8_t> referenceFrame(const std::string& movie, int index)
{
    std::ifstream in(movie + ".bgra", std::ios::binary);
    std::vector<uint8_t> all((std::istreambuf_iterator<char>(in)), {});
    size_t size = 64 * 48 * 4;
    if (all.size() < (size_t(index) + 1) * size)
        return {};
    return std::vector<uint8_t>(all.begin() + ptrdiff_t(index * size), all.begin() + ptrdiff_t((index + 1) * size));
}

// The largest difference of two frames' bytes; 256 for frames of different sizes.
inline int largestDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    int largest = a.size() == b.size() ? 0 : 256;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        largest = std::max(largest, std::abs(int(a[i]) - int(b[i])));
    return largest;
}

} // namespace platform::video::fixtures
