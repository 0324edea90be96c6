// Lab codes of any content: a code that reads is written again and must read back to the same
// text; one that does not read gives a reason.
#include "app/Interface/model/LabSaveCode.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string code(reinterpret_cast<const char*>(data), size);
    lab::LabCodeReading read = lab::decodeLabCode(code);
    if (!read.ok) {
        if (read.error.empty())
            std::abort();
        return 0;
    }
    std::string again = lab::encodeLabCode(read.bench);
    lab::LabCodeReading second = lab::decodeLabCode(again);
    if (!second.ok || lab::encodeLabCode(second.bench) != again)
        std::abort();
    lab::unescapeLabText(lab::escapeLabText(code));
    return 0;
}
