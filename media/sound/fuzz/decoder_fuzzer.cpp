// Every sound decoder over arbitrary data: the first byte chooses the format flags (its top bit:
// the data comes as a timeline stream's blocks), the second how the data is pulled; the rest is
// the sound.
#include "media/sound/SoundDecoder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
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
    std::vector<int16_t> out(4096 * 2);
    if (data[0] & 0x80) {
        // A stream's blocks, each in memory of its own that is freed once the next one is
        // handed over; the data is complete with the last.
        descriptor.samplesPerFrame = 576;
        descriptor.dataComplete = 0;
        decoder->start(&descriptor, true, false);
        size_t piece = 1 + (size_t(mode) * 13) % 700;
        std::unique_ptr<std::vector<uint8_t>> previous;
        for (size_t at = 0; at < sound.size(); at += piece) {
            size_t end = std::min(sound.size(), at + piece);
            auto block = std::make_unique<std::vector<uint8_t>>(sound.begin() + long(at), sound.begin() + long(end));
            descriptor.samples = block->data();
            descriptor.dataLength = uint32_t(block->size());
            descriptor.seekSamples = 0;
            descriptor.dataComplete = end == sound.size();
            decoder->start(&descriptor, false, false);
            previous = std::move(block);
            for (int pull = 0; pull < 8 && decoder->decode(out.data(), 1 + ((mode + pull * 53) % 1500)) > 0; ++pull) {
            }
        }
        return 0;
    }
    decoder->start(&descriptor, true, mode & 0x40);
    for (int pull = 0; pull < 64; ++pull) {
        int32_t frames = 1 + ((mode * 37 + pull * 101) % 3000);
        bool skip = (mode >> 7) && pull % 3 == 1;
        int32_t got = decoder->decode(skip ? nullptr : out.data(), frames);
        if (got == 0 && decoder->conceal(out.data(), 320) == 0)
            break;
    }
    return 0;
}
