// Extension descriptors from outside: parsed and the platform entry chosen. Nothing may crash,
// whatever the bytes.

#include "player/extensions/NativeExtensions.h"

#include <cstddef>
#include <cstdint>

using namespace player::extensions;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    std::optional<ExtensionDescriptor> descriptor = parseExtensionDescriptor(text, error);
    if (descriptor) {
        if (const ExtensionPlatform* platform = choosePlatform(*descriptor))
            (void)platform->nativeLibrary.size();
    }
    return 0;
}
