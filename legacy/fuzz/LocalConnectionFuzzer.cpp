// A local connection area written by a hostile peer: the input's first bytes become the listener
// table (left without its closing NUL when asked), the rest the message in the slot (addressed to
// this player's listener when asked, its recorded length as written or past the slot). The area's
// operations and the manager's pump, which reads and delivers the message, must stay inside the
// block and keep the engine's stack balanced.
#include "legacy/natives/NativeTable.h"
#include "legacy/runtime/LocalConnection.h"
#include "legacy/tests/LocalConnectionTestHost.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using netconn::LocalConnectionArea;
    if (size < 3 || size > 0x20000)
        return 0;
    uint8_t flags = data[0];
    size_t tableLength = std::min<size_t>(size - 3, (size_t(data[1]) << 8 | data[2]) % LocalConnectionArea::kTableSize);
    const uint8_t* table = data + 3;
    const uint8_t* message = table + tableLength;
    size_t messageLength = size - 3 - tableLength;

    legacytest::LocalTestBlock block;
    legacytest::LocalTestMovie movie(block, block);
    legacy::ScriptObject* listener = movie.connection();
    movie.connect(listener, "_fuzz");
    LocalConnectionArea& area = *movie.player.localConnections(false, true)->area();

    uint8_t* bytes = block.memory.data();
    if (flags & 1)
        std::memset(bytes + LocalConnectionArea::kTableOffset, 'x', LocalConnectionArea::kTableSize);
    if (tableLength)
        std::memcpy(bytes + LocalConnectionArea::kTableOffset, table, tableLength);
    std::vector<uint8_t> slot;
    if (flags & 2)
        slot = { 0x02, 0x00, 0x05, '_', 'f', 'u', 'z', 'z' };
    slot.insert(slot.end(), message, message + messageLength);
    if (slot.size() > LocalConnectionArea::kMessageCapacity)
        slot.resize(LocalConnectionArea::kMessageCapacity);
    if (!slot.empty())
        std::memcpy(bytes + LocalConnectionArea::kMessageOffset, slot.data(), slot.size());
    uint32_t recorded = uint32_t(slot.size()) + ((flags & 4) ? LocalConnectionArea::kMessageCapacity : 0);
    std::memcpy(bytes + LocalConnectionArea::kLengthOffset, &recorded, 4);

    std::string target;
    bool named = area.readTargetName(&target);
    area.listenerVersion(named ? target : "_fuzz", flags >> 4 & 7);
    area.listListeners(flags & 8 ? "_" : "", "");
    movie.player.pumpLocalConnections();
    if (movie.player.operandStack().depth() != 0)
        __builtin_trap();
    area.addListener("_other", 0, 0, '3');
    area.removeListener(named ? target : "_other", 3);
    block.now += 301;
    area.expireStaleMessage();
    return 0;
}
