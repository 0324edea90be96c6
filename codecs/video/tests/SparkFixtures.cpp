/*
 * Loads decoder test data from paths relative to the working directory. A text list names each
 * stream and gives its size and picture count, and readFile supplies the length-prefixed coded
 * pictures and the zlib-packed reference output. A list that cannot be opened yields no streams.
 */
#include "SparkFixtures.h"

#include <fstream>
#include <sstream>
#include <zlib.h>

namespace glimt::video::testing {

std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<SparkStream> loadSparkStreams()
{
    std::vector<SparkStream> streams;
    std::ifstream list("fixtures/spark_streams.txt");
    std::string line;
    while (std::getline(list, line)) {
        std::istringstream fields(line);
        SparkStream stream;
        size_t count = 0;
        fields >> stream.name >> stream.width >> stream.height >> count;
        std::vector<uint8_t> packed = readFile("fixtures/" + stream.name + ".frames");
        for (size_t offset = 0; offset + 4 <= packed.size();) {
            // The length is little-endian, so bytes 5, 1, 0, 0 give 261. The top byte is widened
            // to unsigned first, because shifting a promoted int by 24 could reach its sign bit.
            uint32_t size = packed[offset] | packed[offset + 1] << 8 | packed[offset + 2] << 16 | uint32_t(packed[offset + 3]) << 24;
            offset += 4;
            stream.pictures.emplace_back(packed.begin() + offset, packed.begin() + offset + size);
            offset += size;
        }
        std::vector<uint8_t> compressed = readFile("fixtures/" + stream.name + ".yuv.z");
        stream.decoded.resize(stream.decodedPictureBytes() * count);
        // Passes the room available to uncompress, which overwrites it with the size produced.
        uLongf length = stream.decoded.size();
        if (uncompress(stream.decoded.data(), &length, compressed.data(), compressed.size()) != Z_OK)
            stream.decoded.clear();
        streams.push_back(std::move(stream));
    }
    return streams;
}

} // namespace glimt::video::testing
