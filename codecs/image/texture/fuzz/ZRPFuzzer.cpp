// Parses arbitrary bytes as a ZRP texture file for every target: any input must end in a
// refusal or a rebuilt texture, never in an access outside the bytes or the output.
#include "codecs/image/texture/ZRPReader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    glimt::texture::ZRPReader reader(50, data, size, true, size > 0 ? data[size - 1] % 4 : 0);
    for (int target = 0; target <= glimt::texture::ZRPTargetPixelsETC1; ++target) {
        if (reader.parse(target)) {
            for (int level = 0; level < reader.mipCount(); ++level)
                (void)reader.levelData(level, 0);
        }
    }
    return 0;
}
