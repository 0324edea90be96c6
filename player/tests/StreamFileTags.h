#pragma once

// The tags of a stream file (ffmpeg writes them for the tests of streams from servers and
// peers): after the 9-byte header, each tag follows the 4-byte size of the one before.

#include "net/connections/rtmp/MediaTag.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

namespace player::testing {

// ffmpeg's name for its Sorenson Spark encoder, found in its list of encoders; the stream-file
// container it writes has the same name. Empty when ffmpeg has none.
inline std::string sparkEncoderName()
{
    FILE* listing = popen("timeout 30 ffmpeg -hide_banner -encoders 2>/dev/null", "r");
    if (!listing)
        return {};
    std::string name;
    char line[512];
    while (fgets(line, sizeof line, listing)) {
        std::istringstream fields(line);
        std::string flags;
        if (name.empty() && std::string(line).find("Sorenson") != std::string::npos)
            fields >> flags >> name;
    }
    pclose(listing);
    return name;
}

inline std::vector<std::unique_ptr<netconn::MediaTag>> fileTags(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<std::unique_ptr<netconn::MediaTag>> tags;
    for (size_t at = 13; at + 11 <= bytes.size();) {
        uint32_t length = uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
        if (at + 11 + length > bytes.size())
            break;
        uint32_t time = uint32_t(bytes[at + 7]) << 24 | uint32_t(bytes[at + 4]) << 16 | uint32_t(bytes[at + 5]) << 8 | bytes[at + 6];
        auto tag = std::make_unique<netconn::MediaTag>(length);
        tag->append(bytes.data() + at + 11, length);
        tag->setType(bytes[at]);
        tag->setTimestamp(time);
        tags.push_back(std::move(tag));
        at += 11 + length + 4;
    }
    return tags;
}

} // namespace player::testing
