#pragma once

#include <string>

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

} // namespace pondrak::testing
