// AMF0 of legacy values over arbitrary bytes: read under a content version and array mode taken
// from the first byte; a value read without overrun is written, and the bytes written must read
// again without overrun.
#include "legacy/runtime/Amf0Writer.h"

#include "legacy/tests/LegacyTestPlayer.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!size || size > 0x100000)
        return 0;
    uint8_t flags = data[0];
    legacytest::TestPlayer player(flags & 1 ? 7 : 10);
    std::vector<uint8_t> bytes(data + 1, data + size);
    legacy::Amf0Writer reader(bytes.data(), int32_t(bytes.size()), &player, flags & 2);
    legacy::ScriptAtom value;
    reader.readAtom(&value, false);
    if (reader.overrun())
        return 0;
    legacy::Amf0Writer writer(&player, flags & 2);
    writer.writeAtom(value, true);
    reader.clearReferences();
    legacy::Amf0Writer again(writer.buffer().data(), writer.buffer().position(), &player, flags & 2);
    legacy::ScriptAtom back;
    again.readAtom(&back, true);
    if (again.overrun())
        __builtin_trap();
    return 0;
}
