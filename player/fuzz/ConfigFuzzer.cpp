// Configuration files of any content: the first byte picks the file's keys, the rest is its
// text. Every line is read on its own; nothing may crash or read past the text.

#include "player/globals/Configuration.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static const player::ConfigFileKind kinds[]
        = { player::ConfigFileKind::Trace, player::ConfigFileKind::Admin, player::ConfigFileKind::Oem };
    std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    player::Configuration configuration;
    player::ConfigurationReader reader(configuration, kinds[data[0] % 3]);
    reader.parse(text.c_str());
    return 0;
}
