// Raw samples a script hands a sound, at any accepted rate: the first byte picks the sample type,
// the channels and the byte order, the next four the rate (above 1 Hz, at most 96 kHz, bit
// patterns of NaN and the edges included), the rest are the samples. The sample count may ask
// for more than the bytes hold; the output is bounded so that each input runs quickly.
#include "media/sound/PcmImport.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5)
        return 0;
    glimt::sound::PcmImportInput input;
    input.type = data[0] & 1 ? glimt::sound::PcmImportInput::SampleType::Float
                             : glimt::sound::PcmImportInput::SampleType::Short;
    input.stereo = data[0] & 2;
    input.bigEndian = data[0] & 4;
    float rateBits;
    std::memcpy(&rateBits, data + 1, 4);
    double rate = double(rateBits);
    // Most patterns are no rate at all: fold them into the accepted range.
    if (!(rate > 1 && rate <= 96000)) {
        uint32_t raw;
        std::memcpy(&raw, data + 1, 4);
        rate = 1 + double(raw % 96000) + double(data[0] >> 3) / 32;
    }
    std::vector<uint8_t> samples(data + 5, data + size);
    input.bytes = samples.data();
    input.length = samples.size();
    size_t frameBytes = size_t(data[0] & 1 ? 4 : 2) * (input.stereo ? 2 : 1);
    uint32_t count = uint32_t(samples.size() / frameBytes) + (data[0] & 8 ? 40 : 0);
    uint64_t frames = glimt::sound::pcmOutputFrames(count, rate);
    if (frames > 65536)
        frames = 65536;
    std::vector<int16_t> out(frames * 2);
    glimt::sound::importPcm(input, count, rate, out.data(), frames);
    return 0;
}
