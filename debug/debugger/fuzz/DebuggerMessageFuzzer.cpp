// Arbitrary bytes from a debugger: cut into frames in blocks of varying size, each frame read
// field by field as the player's dispatch reads it.
#include "debug/debugger/DebuggerWire.h"

#include <cstddef>
#include <cstdint>

namespace {

void readEveryField(const std::vector<uint8_t>& frame)
{
    debugger::MessageReader reader(frame.data(), frame.size());
    reader.readU32();
    while (!reader.failed()) {
        reader.readU64();
        reader.readString();
        reader.readU16();
        reader.readU8();
        reader.readDouble();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    debugger::FrameAssembler assembler;
    size_t offset = 0;
    size_t block = size ? data[0] % 7 + 1 : 1;
    while (offset < size) {
        size_t take = std::min(block, size - offset);
        if (!assembler.append(data + offset, take, readEveryField))
            break;
        offset += take;
        block = block * 3 % 97 + 1;
    }
    return 0;
}
