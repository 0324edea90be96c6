// Clip action blocks from a hostile movie: the first byte picks the content version and the
// key code, the rest is the block. Every event is matched and dispatched; each record found must
// lie inside the block.
#include "legacy/core/ActionContext.h"
#include "legacy/runtime/ClipActions.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    int version = (data[0] & 1) ? 6 : 5;
    uint8_t keyCode = data[0] >> 1;
    const uint8_t* block = data + 1;
    size_t length = size - 1;
    legacy::ClipActionList list;
    if (!list.parse(block, length, 0, version))
        return 0;
    list.parse(block, length, 1000, version);
    (void)list.allEventFlags();
    for (uint32_t bit = 1; bit <= 0x200000; bit <<= 1) {
        std::vector<legacy::ClipActionRecord> records;
        list.matchingRecords(bit, keyCode, records);
        for (const legacy::ClipActionRecord& record : records) {
            if (record.actions < block || record.actions + record.length > block + length)
                abort();
            (void)list.isLoadOrUnloadBody(record.actions);
        }
        legacy::ActionList queue;
        bool malformed = false;
        list.dispatch(bit, keyCode, queue, nullptr, 0, &malformed);
    }
    return 0;
}
