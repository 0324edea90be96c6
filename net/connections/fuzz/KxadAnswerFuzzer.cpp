// A proxy's answer as anyone on the local network may send it: the datagram is read as an
// answer, and read as a message whose serialized form must read back to the same size and
// the same first option of each code (repeats of a code may change places: a repeat goes
// just after the first of its code).

#include "net/connections/rtmp/KxadDiscovery.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Read as the answer to the request the datagram names, so that every check runs.
    uint32_t transactionId = 0;
    for (size_t i = 4; i < 8 && i < size; ++i)
        transactionId = transactionId << 8 | data[i];
    netconn::readKxadAnswer(data, size, transactionId);
    netconn::KxadMessage message;
    if (!message.parse(data, size))
        return 0;
    std::vector<uint8_t> bytes = message.serialize();
    netconn::KxadMessage again;
    if (!again.parse(bytes.data(), bytes.size()) || again.serialize().size() != bytes.size())
        std::abort();
    for (int code = 0; code < 256; ++code) {
        const netconn::KxadOption* first = message.findOption(uint8_t(code));
        const netconn::KxadOption* reread = again.findOption(uint8_t(code));
        if (!first != !reread || (first && first->value != reread->value))
            std::abort();
    }
    return 0;
}
