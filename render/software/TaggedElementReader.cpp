/*
 * Parses one option per call into a record that frees its own copy of the bytes, so the input can
 * go away before the record does.
 */
#include "render/software/TaggedElementReader.h"

#include "gc/SystemAlloc.h"

#include <cstring>

namespace glimt::render {

DhcpOption::~DhcpOption()
{
    grumel::systemFreeIfAny(data);
}

bool readTypedElement(DhcpOption& option, const uint8_t*& cursor, int32_t& count)
{
    constexpr uint8_t kPad = 0;
    constexpr uint8_t kEnd = 255;
    if (count <= 0)
        return false;
    option.code = *cursor++;
    --count;
    if (option.code == kPad || option.code == kEnd)
        return true;
    if (count <= 0)
        return false;
    uint8_t length = *cursor++;
    --count;
    option.length = length;
    // Bytes 12 5 with three left fail here with code and length already consumed, so the caller
    // must stop.
    if (length == 0 || length > count)
        return false;
    option.data = static_cast<uint8_t*>(grumel::systemAlloc(length));
    std::memcpy(option.data, cursor, length);
    cursor += length;
    count -= length;
    return true;
}

} // namespace glimt::render
