// Reads the input as the options area of a DHCP reply, element by element, until the reader
// refuses or the bytes end: no element may reach past the input.
#include "render/software/TaggedElementReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace glimt::render;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t* cursor = data;
    int32_t count = int32_t(size > 4096 ? 4096 : size);
    const uint8_t* end = data + count;
    while (count > 0) {
        DhcpOption option;
        if (!readTypedElement(option, cursor, count))
            break;
        if (cursor > end || (option.data && option.length == 0))
            std::abort();
    }
    return 0;
}
