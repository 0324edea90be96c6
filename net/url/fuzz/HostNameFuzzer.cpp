// Converts host names of any UTF-16 units (the input's byte pairs) and any URL text (the input
// itself): no input may crash, a success writes only ASCII within the name's 1024 bytes, and
// every failure carries a number.
#include "net/url/HostNames.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<char16_t> units;
    for (size_t i = 0; i + 1 < size; i += 2)
        units.push_back(char16_t(data[i] | (data[i + 1] << 8)));
    char output[neturl::kIdnNameCapacity];
    int32_t length = neturl::kIdnNameCapacity;
    int32_t error = 0;
    int32_t result = neturl::idnToASCII(units.data(), int32_t(units.size()), output, &length, &error);
    if (result == neturl::kIdnOk) {
        if (length < 0 || length > neturl::kIdnNameCapacity)
            std::abort();
        for (int32_t i = 0; i < length; ++i) {
            if (uint8_t(output[i]) >= 0x80)
                std::abort();
        }
    } else if (result == neturl::kIdnConversion && error == neturl::kIdnOk) {
        std::abort();
    }
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string converted = neturl::convertURLHostToASCII(text);
    if (converted.find("://") == std::string::npos && converted != text)
        std::abort();
    return 0;
}
