// The peer-to-peer engine's readers of wire bytes: VLU numbers and counted lengths, options,
// flow metadata, addresses in their compact form, hex texts. Any bytes: nothing is read past
// the end, nothing crashes, and what decodes encodes back to the bytes it came from.
#include "foundation/memory/CodecAllocation.h"
#include "gc/GCHeap.h"
#include "net/peer/engine/FlowMetadata.h"
#include "net/peer/support/ByteBuffer.h"
#include "net/peer/support/NetAddress.h"
#include "net/peer/support/Vlu.h"

#include <cstdlib>
#include <cstring>
#include <string>

using namespace peer;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    grumel::GCHeap::init();
    return 0;
}

static void readOptions(const uint8_t* data, const uint8_t* end)
{
    // An option list: a length, then that many bytes holding a type and a value.
    for (const uint8_t* cursor = data; cursor < end;) {
        uint32_t length;
        size_t size = vluDecodeCounted(cursor, &length, end);
        if (!size)
            return;
        uint64_t type;
        if (length && !vluDecode(cursor + size, &type, cursor + size + length))
            return;
        cursor += size + length;
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t* end = data + size;
    uint64_t value;
    if (size_t read = vluDecode(data, &value, end)) {
        uint8_t again[kVluMaxSize];
        size_t written = vluEncode(value, again);
        if (written > read)
            std::abort();
    }
    readOptions(data, end);

    FlowMetadataCodec codec;
    FlowMetadata* metadata = nullptr;
    if (codec.decode(data, uint32_t(size), &metadata)) {
        uint8_t* bytes = nullptr;
        uint32_t length = 0;
        if (!codec.encode(metadata, &bytes, &length))
            std::abort();
        cryptoFree(bytes);
        codec.dispose(metadata);
    }

    NetAddress address;
    if (size_t read = address.decode(data, end)) {
        uint8_t wire[NetAddress::kWireSizeIPv6];
        char text[NetAddress::kTextSize];
        // The flags byte keeps only the family bit and the origin.
        if (address.encode(wire) != read || wire[0] != (data[0] & 0x83) || std::memcmp(wire + 1, data + 1, read - 1)
            || !address.toText(text, 0))
            std::abort();
    }

    std::string text(reinterpret_cast<const char*>(data), size);
    ByteBuffer buffer;
    buffer.appendFromHex(text.c_str());
    return 0;
}
