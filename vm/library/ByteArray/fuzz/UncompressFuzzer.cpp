// Uncompress on any input: the first byte picks zlib, raw deflate or LZMA, the rest is the
// byte array's content. A failure must leave the content and position as they were; a success
// compresses back and round-trips. Nothing may crash, read out of bounds or trust a length.

#include "vm/library/ByteArray/internal/ByteStore.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace pondrak::bytes;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    Compression algorithm = Compression(data[0] % 3);
    ByteStore store;
    store.write(data + 1, uint32_t(size - 1));
    store.setPosition(uint32_t(size / 2));
    ByteFault fault = store.uncompress(algorithm);
    if (fault != ByteFault::None) {
        bool kept = store.length() == size - 1 && store.position() == size / 2
            && (size == 1 || std::memcmp(store.data(), data + 1, size - 1) == 0);
        if (!kept)
            std::abort();
        return 0;
    }
    std::vector<uint8_t> plain(store.data(), store.data() + store.length());
    if (store.compress(algorithm) != ByteFault::None || store.uncompress(algorithm) != ByteFault::None)
        std::abort();
    if (store.length() != plain.size() || (!plain.empty() && std::memcmp(store.data(), plain.data(), plain.size())))
        std::abort();
    return 0;
}
