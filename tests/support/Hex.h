#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pondrak::testing {

// The bytes a text of hexadecimal digit pairs spells ("41ff" is "A\xff"); an odd last digit
// is left out. Expected tables written by reference scripts carry their bytes this way.
inline std::string fromHex(const char* hex)
{
    std::string out;
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2)
        out.push_back(char(std::stoi(std::string(hex + i, 2), nullptr, 16)));
    return out;
}

// The bytes of hexadecimal digit pairs that may stand apart ("00 BF 0A"), as tests write the
// byte tables of a format.
inline std::vector<uint8_t> bytesFromHex(const char* hex)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; hex[i];) {
        if (hex[i] == ' ') {
            ++i;
            continue;
        }
        if (!hex[i + 1])
            break;
        out.push_back(uint8_t(std::stoi(std::string(hex + i, 2), nullptr, 16)));
        i += 2;
    }
    return out;
}

} // namespace pondrak::testing
