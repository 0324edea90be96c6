// MP3 frames over arbitrary data: every header the data holds is parsed and held to the frame
// rules, the frames' samples are counted, and the libmad wrapper decodes the data fed in blocks
// (the first byte chooses their size), each block in memory of its own that is freed once the
// next one is handed over, then finishes the input. Each decoded frame is held to the size, rate
// and channels a frame can have. Any read past a block is caught by the sanitizer.
#include "media/sound/Mp3.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

bool isMp3FrameRate(int32_t rate)
{
    static const int32_t rates[] = { 44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000 };
    return std::find(std::begin(rates), std::end(rates), rate) != std::end(rates);
}

// The smallest frame is an MPEG-2 layer III frame at 8 kbit/s and 24 kHz (24 bytes); the
// largest a padded MPEG-2.5 layer II frame at 160 kbit/s and 8 kHz (2,881 bytes).
void checkMp3FrameHeader(const glimt::sound::Mp3FrameHeader& header)
{
    bool sane = header.frameBytes() >= 24 && header.frameBytes() <= 2881 && isMp3FrameRate(header.sampleRate)
        && (header.samplesPerFrame == 384 || header.samplesPerFrame == 576 || header.samplesPerFrame == 1152)
        && (header.channels == 1 || header.channels == 2) && header.versionIndex >= 0 && header.versionIndex <= 2;
    if (!sane)
        __builtin_trap();
}

void decodeAvailableMp3Frames(glimt::sound::Mp3Decoder& decoder, std::vector<int16_t>& out, size_t budget)
{
    using glimt::sound::Mp3Decoder;
    const int32_t room = int32_t(out.size() * sizeof(int16_t));
    for (size_t round = 0; round < budget; ++round) {
        int32_t bytes = 0;
        int32_t rate = 0;
        int32_t channels = 0;
        int status = decoder.decode(out.data(), room, &bytes, &rate, &channels);
        if (status == Mp3Decoder::NeedsInput || status == Mp3Decoder::Failed)
            return;
        if (status != Mp3Decoder::Decoded || bytes == 0)
            continue;
        bool sane = bytes > 0 && bytes <= room && (channels == 1 || channels == 2) && bytes % (2 * channels) == 0
            && bytes / (2 * channels) <= 1152 && isMp3FrameRate(rate);
        if (!sane)
            __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace glimt::sound;
    if (size < 1)
        return 0;
    const size_t blockSize = 1 + (size_t(data[0]) * 29) % 1500;
    std::vector<uint8_t> bytes(data + 1, data + size);

    Mp3FrameHeader header;
    for (size_t at = 0; at + 4 <= bytes.size(); ++at) {
        if (parseMp3FrameHeader(bytes.data() + at, &header))
            checkMp3FrameHeader(header);
    }
    for (int rate : { 5512, 22050, 44100 }) {
        double samples = countMp3Samples(bytes.data(), uint32_t(bytes.size()), rate);
        if (!std::isfinite(samples) || samples < 0)
            __builtin_trap();
    }

    // A frame holds at most 1,152 stereo samples; the wrapper tries each byte at most a few times.
    Mp3Decoder decoder;
    std::vector<int16_t> out(1152 * 2);
    const size_t budget = 4 * bytes.size() + 16;
    std::unique_ptr<std::vector<uint8_t>> previous;
    for (size_t at = 0; at < bytes.size(); at += blockSize) {
        size_t end = std::min(bytes.size(), at + blockSize);
        auto block = std::make_unique<std::vector<uint8_t>>(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(end));
        decoder.keepUnreadInput();
        decoder.feed(int32_t(block->size()), block->data());
        previous = std::move(block);
        decodeAvailableMp3Frames(decoder, out, budget);
    }
    decoder.keepUnreadInput();
    previous.reset();
    if (decoder.finishInput())
        decodeAvailableMp3Frames(decoder, out, budget);
    return 0;
}
