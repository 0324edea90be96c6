// Every sound decoder over arbitrary data: the first byte chooses the format flags, the second
// how the data is pulled; the rest is the sound.
#include "media/sound/SoundDecoder.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace glimt::sound;
    if (size < 2)
        return 0;
    static const uint32_t codes[] = { kFormatPcmNative, kFormatAdpcm, kFormatMp3, kFormatPcmLittle, kFormatNelly,
        kFormatAlaw, kFormatMulaw, kFormatSpeex };
    uint32_t code = codes[data[0] % 8];
    uint32_t flags = code << 4 | ((data[0] >> 3) & 0xF);
    uint8_t mode = data[1];
    std::vector<uint8_t> sound(data + 2, data + size);
    SoundDescriptor descriptor;
    descriptor.formatFlags = flags;
    descriptor.samples = sound.data();
    descriptor.dataLength = uint32_t(sound.size());
    descriptor.sampleCount = int32_t(sound.size() * 8);
    descriptor.seekSamples = mode & 0x3F;
    std::unique_ptr<SoundDecoder> decoder = createSoundDecoder(code << 4);
    if (!decoder)
        return 0;
    decoder->start(&descriptor, true, mode & 0x40);
    std::vector<int16_t> out(4096 * 2);
    for (int pull = 0; pull < 64; ++pull) {
        int32_t frames = 1 + ((mode * 37 + pull * 101) % 3000);
        bool skip = (mode >> 7) && pull % 3 == 1;
        int32_t got = decoder->decode(skip ? nullptr : out.data(), frames);
        if (got == 0 && decoder->conceal(out.data(), 320) == 0)
            break;
    }
    return 0;
}
