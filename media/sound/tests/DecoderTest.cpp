#include "media/sound/Mp3.h"
#include "media/sound/SoundDecoder.h"
#include "media/sound/tests/SoundTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace glimt::sound {
namespace {

using testing::readFixture;
using testing::readSamples;
using testing::snrDb;
using testing::FixtureLine;
using testing::fixtureLines;

SoundDescriptor descriptorOver(const std::vector<uint8_t>& data, uint32_t flags, int32_t sampleCount = 0)
{
    SoundDescriptor descriptor;
    descriptor.formatFlags = flags;
    descriptor.samples = data.data();
    descriptor.dataLength = uint32_t(data.size());
    descriptor.sampleCount = sampleCount;
    return descriptor;
}

std::vector<int16_t> decodeAll(SoundDecoder& decoder, int channels, int32_t frames, int32_t piece)
{
    std::vector<int16_t> out;
    std::vector<int16_t> buffer(size_t(piece) * channels);
    while (int32_t(out.size()) < frames * channels) {
        int32_t got = decoder.decode(buffer.data(), piece);
        if (got <= 0)
            break;
        out.insert(out.end(), buffer.begin(), buffer.begin() + size_t(got) * channels);
    }
    return out;
}

TEST(SoundFormat, SupportedFormatsAndRates)
{
    struct Case {
        uint32_t flags;
        bool supported;
    };
    const Case cases[] = {
        { 0x00, true }, { 0x1F, true }, { 0x2E, true }, { 0x8F, true }, { 0x90, false }, { 0xA0, true }, { 0xB3, true },
        { 0xC0, false }, { 0x100, false }, { 0x10F, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(isSupportedSoundFormat(c.flags), c.supported) << std::hex << c.flags;
    EXPECT_EQ(rateShiftOf(0x2F), 0);
    EXPECT_EQ(rateShiftOf(0x02), 3);
    EXPECT_EQ(bytesPerFrameOf(0x0F), 4);
    EXPECT_EQ(bytesPerFrameOf(0x0C), 1);
}

TEST(SoundFormat, SampleCountsClampToTheData)
{
    std::vector<uint8_t> pcm(400);
    SoundDescriptor descriptor = descriptorOver(pcm, makeFormatFlags(kFormatPcmLittle, 3, true, true), 5000);
    descriptor.clampSampleCount();
    EXPECT_EQ(descriptor.sampleCount, 100);
    // Four Nellymoser samples a byte; a count below what the data holds is kept.
    SoundDescriptor nelly = descriptorOver(pcm, makeFormatFlags(kFormatNelly, 3, true, false), 1000);
    nelly.clampSampleCount();
    EXPECT_EQ(nelly.sampleCount, 1000);
    // G.711 keeps its declared count.
    SoundDescriptor alaw = descriptorOver(pcm, makeFormatFlags(kFormatAlaw, 3, true, false), 99999);
    alaw.clampSampleCount();
    EXPECT_EQ(alaw.sampleCount, 99999);
}

TEST(AdpcmDecoder, MatchesFfmpegForEveryCodeSize)
{
    std::vector<FixtureLine> lines = fixtureLines("adpcm");
    ASSERT_EQ(lines.size(), 8u);
    for (const FixtureLine& line : lines) {
        const std::string& name = line.fields[0];
        int channels = std::stoi(line.fields[2]);
        std::vector<uint8_t> data = readFixture(name + ".adpcm");
        std::vector<int16_t> reference = readSamples(name + ".s16");
        SoundDescriptor descriptor = descriptorOver(data, makeFormatFlags(kFormatAdpcm, 3, true, channels == 2));
        std::unique_ptr<SoundDecoder> decoder = createSoundDecoder(kFormatAdpcm << 4);
        decoder->start(&descriptor, true, false);
        std::vector<int16_t> decoded = decodeAll(*decoder, channels, 9000, 700);
        ASSERT_GE(decoded.size(), size_t(9000 * channels)) << name;
        ASSERT_GE(reference.size(), size_t(9000 * channels)) << name;
        int mismatches = 0;
        for (size_t i = 0; i < size_t(9000 * channels); ++i)
            mismatches += decoded[i] != reference[i];
        EXPECT_EQ(mismatches, 0) << name;

        // Skipping lands where decoding would: whole blocks by arithmetic, the rest decoded.
        for (int32_t skip : { 4500, 8192, 1000 }) {
            decoder->start(&descriptor, true, false);
            EXPECT_EQ(decoder->decode(nullptr, skip), skip);
            std::vector<int16_t> after(size_t(200) * channels);
            ASSERT_EQ(decoder->decode(after.data(), 200), 200);
            EXPECT_TRUE(std::equal(after.begin(), after.end(), reference.begin() + size_t(skip) * channels))
                << name << " skip " << skip;
        }
    }
}

TEST(AdpcmDecoder, EndsAtTheDataAndNeedsSixteenBits)
{
    std::vector<uint8_t> data = readFixture("adpcm_4_1.adpcm");
    SoundDescriptor descriptor = descriptorOver(data, makeFormatFlags(kFormatAdpcm, 3, true, false));
    std::unique_ptr<SoundDecoder> decoder = createSoundDecoder(kFormatAdpcm << 4);
    decoder->start(&descriptor, true, false);
    std::vector<int16_t> out(20000);
    // The call that meets the end still answers what it was asked; the next answers 0.
    EXPECT_EQ(decoder->decode(out.data(), 20000), 20000);
    EXPECT_EQ(decoder->decode(out.data(), 100), 0);
    descriptor.formatFlags = makeFormatFlags(kFormatAdpcm, 3, false, false);
    decoder->start(&descriptor, true, false);
    EXPECT_EQ(decoder->decode(out.data(), 100), 0);
    // Truncated and empty data never read past the end.
    for (size_t length : { size_t(0), size_t(1), size_t(3), size_t(17) }) {
        std::vector<uint8_t> cut(data.begin(), data.begin() + length);
        SoundDescriptor shortDescriptor = descriptorOver(cut, makeFormatFlags(kFormatAdpcm, 3, true, true));
        decoder->start(&shortDescriptor, true, false);
        decoder->decode(out.data(), 5000);
        decoder->decode(nullptr, 10000);
    }
}

TEST(PcmDecoder, CopiesUpToTheCount)
{
    std::vector<uint8_t> data(40);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i);
    SoundDescriptor descriptor = descriptorOver(data, makeFormatFlags(kFormatPcmLittle, 3, true, true), 8);
    std::unique_ptr<SoundDecoder> decoder = createSoundDecoder(kFormatPcmLittle << 4);
    decoder->start(&descriptor, true, false);
    uint8_t out[64] = {};
    EXPECT_EQ(decoder->decode(nullptr, 2), 2);
    EXPECT_EQ(decoder->decode(out, 10), 6);
    EXPECT_EQ(out[0], 8);
    EXPECT_EQ(out[23], 31);
    EXPECT_EQ(decoder->decode(out, 10), 0);
}

// A call that meets the end of the data answers what it was asked (the channel's position moves
// on in step with its sound); the frames the data does not hold are silence, not what the mixer's
// working memory held from an earlier buffer. The end comes early for a sound tag cut short, a
// stream block shorter than its head declares, or an ADPCM count estimated without its headers.
TEST(SoundDecoders, FramesPastTheDataAreSilence)
{
    std::vector<uint8_t> adpcmMono = readFixture("adpcm_4_1.adpcm");
    std::vector<uint8_t> adpcmStereo = readFixture("adpcm_3_2.adpcm");
    std::vector<uint8_t> pcm16(40, 0x11);
    std::vector<uint8_t> pcm8(10, 0x22);
    struct Case {
        const char* name;
        const std::vector<uint8_t>& data;
        uint32_t flags;
        int32_t held; // frames the data holds (ADPCM: and one the last byte's padding may make)
        int32_t asked;
    };
    const Case cases[] = {
        { "ADPCM, mono", adpcmMono, makeFormatFlags(kFormatAdpcm, 3, true, false), 9001, 12000 },
        { "ADPCM, stereo", adpcmStereo, makeFormatFlags(kFormatAdpcm, 3, true, true), 9001, 12000 },
        { "16-bit stereo", pcm16, makeFormatFlags(kFormatPcmLittle, 3, true, true), 10, 30 },
        { "8-bit mono", pcm8, makeFormatFlags(kFormatPcmLittle, 3, false, false), 10, 30 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.data.empty());
        SoundDescriptor descriptor = descriptorOver(c.data, c.flags);
        std::unique_ptr<SoundDecoder> decoder = createSoundDecoder(formatCodeOf(c.flags) << 4);
        decoder->start(&descriptor, true, false);
        const size_t frameBytes = size_t(bytesPerFrameOf(c.flags));
        std::vector<uint8_t> out(size_t(c.asked) * frameBytes, 0x55);
        EXPECT_EQ(decoder->decode(out.data(), c.asked), c.asked);
        auto heard = std::find_if(out.begin() + std::ptrdiff_t(size_t(c.held) * frameBytes), out.end(),
            [&c](uint8_t byte) { return byte != silenceByteOf(c.flags); });
        EXPECT_EQ(heard - out.begin(), std::ptrdiff_t(out.size())) << "a byte past the data is not silence";
    }
}

TEST(G711Decoder, TakesOneStartAndRefusesLongFrames)
{
    std::vector<uint8_t> data(320, 0xD5);
    SoundDescriptor descriptor = descriptorOver(data, makeFormatFlags(kFormatAlaw, 1, true, false));
    std::unique_ptr<SoundDecoder> decoder = createSoundDecoder(kFormatAlaw << 4);
    int16_t out[2000];
    // Nothing before the first start.
    EXPECT_EQ(decoder->decode(out, 160), 0);
    decoder->start(&descriptor, true, false);
    EXPECT_EQ(decoder->decode(out, 160), 160);
    EXPECT_EQ(decoder->decode(out, 160), 160);
    EXPECT_EQ(decoder->decode(out, 160), 0);
    // A lost frame is concealed with the frame size.
    EXPECT_EQ(decoder->conceal(out, 160), 160);
    std::vector<uint8_t> longData(1100, 0xD5);
    SoundDescriptor longDescriptor = descriptorOver(longData, makeFormatFlags(kFormatAlaw, 1, true, false));
    decoder->start(&longDescriptor, true, false);
    EXPECT_EQ(decoder->decode(out, 1100), 0);
}

TEST(Mp3FrameHeader, ParsesTheHeaderTable)
{
    struct Case {
        uint8_t bytes[4];
        bool valid;
        int32_t frameBits;
        int32_t samples;
        int32_t rate;
        int32_t channels;
    };
    const Case cases[] = {
        // MPEG-1 layer III, 128 kbit/s, 44100 Hz, padded, joint stereo.
        { { 0xFF, 0xFB, 0x92, 0x40 }, true, 3344, 1152, 44100, 2 },
        { { 0xFF, 0xFB, 0x90, 0xC0 }, true, 3336, 1152, 44100, 1 },
        // MPEG-2 layer III, 64 kbit/s, 22050 Hz.
        { { 0xFF, 0xF3, 0x80, 0xC0 }, true, 1664, 576, 22050, 1 },
        // MPEG-2.5 layer III, 32 kbit/s, 11025 Hz.
        { { 0xFF, 0xE3, 0x40, 0x00 }, true, 1664, 576, 11025, 2 },
        // MPEG-1 layer II, 192 kbit/s, 48000 Hz.
        { { 0xFF, 0xFD, 0xA4, 0x00 }, true, 4608, 1152, 48000, 2 },
        // MPEG-1 layer I, 32 kbit/s, 32000 Hz.
        { { 0xFF, 0xFF, 0x18, 0x00 }, true, 384, 384, 32000, 2 },
        // Free format, bad bitrate, reserved rate, reserved layer, reserved version, no sync.
        { { 0xFF, 0xFB, 0x00, 0x00 }, false, 0, 0, 0, 0 },
        { { 0xFF, 0xFB, 0xF0, 0x00 }, false, 0, 0, 0, 0 },
        { { 0xFF, 0xFB, 0x9C, 0x00 }, false, 0, 0, 0, 0 },
        { { 0xFF, 0xF9, 0x90, 0x00 }, false, 0, 0, 0, 0 },
        { { 0xFF, 0xEB, 0x90, 0x00 }, false, 0, 0, 0, 0 },
        { { 0xFE, 0xFB, 0x90, 0x00 }, false, 0, 0, 0, 0 },
    };
    for (const Case& c : cases) {
        Mp3FrameHeader header;
        EXPECT_EQ(parseMp3FrameHeader(c.bytes, &header), c.valid) << std::hex << int(c.bytes[1]) << int(c.bytes[2]);
        EXPECT_EQ(header.frameBits, c.frameBits);
        EXPECT_EQ(header.samplesPerFrame, c.samples);
        EXPECT_EQ(header.sampleRate, c.rate);
        EXPECT_EQ(header.channels, c.channels);
    }
}

// A Sound's data starts after a leading ID3v2 tag.
std::vector<uint8_t> withoutId3v2(std::vector<uint8_t> file)
{
    if (file.size() < 10 || file[0] != 'I' || file[1] != 'D' || file[2] != '3')
        return file;
    size_t size = 10 + (size_t(file[6]) << 21 | size_t(file[7]) << 14 | size_t(file[8]) << 7 | file[9]);
    file.erase(file.begin(), file.begin() + long(std::min(size, file.size())));
    return file;
}

// The offset of actual against reference (within +-2400 samples) that matches best.
int bestOffset(const std::vector<int16_t>& reference, const std::vector<int16_t>& actual, int channels)
{
    int best = 0;
    double bestError = 1e300;
    size_t span = std::min<size_t>(20000, reference.size() / 2);
    for (int offset = -2400; offset <= 2400; offset += 1) {
        double error = 0;
        for (size_t i = 4000; i < span; i += 7) {
            long j = long(i) + long(offset) * channels;
            if (j < 0 || size_t(j) >= actual.size()) {
                error += 1e9;
                continue;
            }
            double d = double(reference[i]) - actual[size_t(j)];
            error += d * d;
        }
        if (error < bestError) {
            bestError = error;
            best = offset;
        }
    }
    return best;
}

TEST(Mp3Decoder, MatchesFfmpegAtEachRateAndLayout)
{
    std::vector<FixtureLine> lines = fixtureLines("mp3");
    ASSERT_EQ(lines.size(), 5u);
    for (const FixtureLine& line : lines) {
        const std::string& name = line.fields[0];
        int rate = std::stoi(line.fields[1]);
        int channels = std::stoi(line.fields[2]);
        std::vector<uint8_t> file = withoutId3v2(readFixture(name + ".mp3"));
        std::vector<int16_t> reference = readSamples(name + ".s16");
        // The descriptor declares the stream's own rate and layout: no conversion.
        int rateCode = rate == 44100 ? 3 : rate == 22050 ? 2 : 1;
        SoundDescriptor descriptor = descriptorOver(file, makeFormatFlags(kFormatMp3, rateCode, true, channels == 2));
        std::unique_ptr<SoundDecoder> decoder = createSoundDecoder(kFormatMp3 << 4);
        decoder->start(&descriptor, true, false);
        std::vector<int16_t> decoded = decodeAll(*decoder, channels, 1 << 20, 1000);
        ASSERT_GT(decoded.size(), reference.size() / 2) << name;
        int offset = bestOffset(reference, decoded, channels);
        EXPECT_LE(std::abs(offset), 1152) << name;
        size_t start = size_t(std::max(0, -offset)) * channels;
        size_t count = std::min(reference.size() - start, decoded.size() - (start + size_t(offset) * channels));
        // Both decoders round the same synthesis differently by a few steps at most.
        int worst = 0;
        for (size_t i = 0; i < count; ++i)
            worst = std::max(worst, std::abs(int(reference[start + i]) - decoded[start + i + size_t(offset) * channels]));
        EXPECT_LE(worst, 8) << name;
        EXPECT_GT(snrDb(reference.data() + start, decoded.data() + start + size_t(offset) * channels, count), 50) << name;
        // Every sample of the stream comes out, the last frame included.
        EXPECT_GE(decoded.size() + size_t(std::abs(offset)) * channels, reference.size()) << name;
    }
}

// The MP3 frames of a fixture, whole, without its tags.
std::vector<uint8_t> mp3FramesOnly(const std::vector<uint8_t>& file)
{
    std::vector<uint8_t> frames;
    Mp3FrameHeader header;
    for (size_t at = 0; at + 4 <= file.size();) {
        if (!parseMp3FrameHeader(file.data() + at, &header) || header.frameBytes() <= 0
            || at + size_t(header.frameBytes()) > file.size()) {
            ++at;
            continue;
        }
        frames.insert(frames.end(), file.begin() + long(at), file.begin() + long(at + size_t(header.frameBytes())));
        at += size_t(header.frameBytes());
    }
    return frames;
}

// Everything a decoder gives until it gives nothing.
void drain(SoundDecoder& decoder, int channels, std::vector<int16_t>* out)
{
    std::vector<int16_t> buffer(size_t(700) * channels);
    for (int32_t got; (got = decoder.decode(buffer.data(), 700)) > 0;)
        out->insert(out->end(), buffer.begin(), buffer.begin() + size_t(got) * channels);
}

// MP3 that arrives in pieces decodes exactly as the whole data does: a timeline stream's blocks
// (each in memory of its own, freed once the next is handed over) and a load whose buffer grows.
// A frame cut by the end of a piece waits for the next piece, and the bits a frame borrows from
// the frames before it carry over; the last frame comes once the data is complete.
TEST(Mp3Decoder, DataInPiecesDecodesAsTheWhole)
{
    struct Case {
        const char* name;
        int rateCode;
        int channels;
        size_t piece; // bytes per piece; 0: whole frames, three then two, as a movie's blocks
        bool growing;
    };
    const Case cases[] = {
        { "mp3_22050_1", 2, 1, 0, false },
        { "mp3_22050_1", 2, 1, 97, false },
        { "mp3_44100_2", 3, 2, 0, false },
        { "mp3_44100_2", 3, 2, 1000, false },
        { "mp3_22050_1", 2, 1, 301, true },
        { "mp3_11025_2", 1, 2, 64, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.name << ", pieces of " << c.piece << (c.growing ? ", growing" : ""));
        std::vector<uint8_t> frames = mp3FramesOnly(readFixture(std::string(c.name) + ".mp3"));
        ASSERT_GT(frames.size(), 4000u);
        uint32_t flags = makeFormatFlags(kFormatMp3, c.rateCode, true, c.channels == 2);
        SoundDescriptor whole = descriptorOver(frames, flags);
        std::unique_ptr<SoundDecoder> reference = createSoundDecoder(kFormatMp3 << 4);
        reference->start(&whole, true, false);
        std::vector<int16_t> expected;
        drain(*reference, c.channels, &expected);
        ASSERT_GT(expected.size(), size_t(20000));

        // Where the pieces end.
        std::vector<size_t> ends;
        if (c.piece == 0) {
            Mp3FrameHeader header;
            size_t at = 0;
            for (int count = 0; at < frames.size(); ++count) {
                for (int i = 0; i < (count % 2 ? 2 : 3) && at < frames.size(); ++i) {
                    ASSERT_TRUE(parseMp3FrameHeader(frames.data() + at, &header));
                    at += size_t(header.frameBytes());
                }
                ends.push_back(at);
            }
        } else {
            for (size_t at = c.piece; at < frames.size() + c.piece; at += c.piece)
                ends.push_back(std::min(at, frames.size()));
        }

        std::unique_ptr<SoundDecoder> decoder = createSoundDecoder(kFormatMp3 << 4);
        std::vector<int16_t> actual;
        SoundDescriptor descriptor = descriptorOver({}, flags);
        descriptor.dataComplete = 0;
        if (c.growing) {
            std::vector<uint8_t> buffer(frames.size());
            descriptor.samples = buffer.data();
            decoder->start(&descriptor, true, false);
            size_t filled = 0;
            for (size_t end : ends) {
                std::copy(frames.begin() + long(filled), frames.begin() + long(end), buffer.begin() + long(filled));
                filled = end;
                descriptor.dataLength = uint32_t(end);
                drain(*decoder, c.channels, &actual);
            }
            descriptor.dataComplete = 1;
            drain(*decoder, c.channels, &actual);
        } else {
            descriptor.samplesPerFrame = 576;
            std::unique_ptr<std::vector<uint8_t>> previous;
            size_t start = 0;
            for (size_t end : ends) {
                auto block = std::make_unique<std::vector<uint8_t>>(frames.begin() + long(start), frames.begin() + long(end));
                start = end;
                descriptor.samples = block->data();
                descriptor.dataLength = uint32_t(block->size());
                decoder->start(&descriptor, false, false);
                previous = std::move(block);
                drain(*decoder, c.channels, &actual);
            }
            descriptor.dataComplete = 1;
            drain(*decoder, c.channels, &actual);
        }
        ASSERT_EQ(actual.size(), expected.size());
        EXPECT_TRUE(actual == expected);
    }
}

TEST(Mp3Decoder, ConvertsARateBySampleAndHoldFromTheOldestOfItsHistory)
{
    std::vector<uint8_t> file = readFixture("mp3_22050_1.mp3");
    std::vector<int16_t> reference = readSamples("mp3_22050_1.s16");
    SoundDescriptor native = descriptorOver(file, makeFormatFlags(kFormatMp3, 2, true, false));
    SoundDescriptor doubled = descriptorOver(file, makeFormatFlags(kFormatMp3, 3, true, true));
    std::unique_ptr<SoundDecoder> nativeDecoder = createSoundDecoder(kFormatMp3 << 4);
    std::unique_ptr<SoundDecoder> doubledDecoder = createSoundDecoder(kFormatMp3 << 4);
    nativeDecoder->start(&native, true, false);
    doubledDecoder->start(&doubled, true, false);
    std::vector<int16_t> source = decodeAll(*nativeDecoder, 1, 4000, 1000);
    std::vector<int16_t> converted = decodeAll(*doubledDecoder, 2, 8000, 1000);
    ASSERT_GE(converted.size(), 16000u);
    // Each output frame is the oldest of the 32 source frames taken so far: silence until the
    // history is full, then every source frame twice.
    for (int i = 0; i < 62 * 2; ++i)
        EXPECT_EQ(converted[size_t(i)], 0) << i;
    for (int frame = 62; frame < 8000; ++frame) {
        int16_t expected = source[size_t(frame / 2 - 31)];
        ASSERT_EQ(converted[2 * size_t(frame)], expected) << frame;
        ASSERT_EQ(converted[2 * size_t(frame) + 1], expected) << frame;
    }
}

TEST(Mp3Decoder, SkippingLandsWhereDecodingWould)
{
    std::vector<uint8_t> file = withoutId3v2(readFixture("mp3_44100_2.mp3"));
    SoundDescriptor descriptor = descriptorOver(file, makeFormatFlags(kFormatMp3, 3, true, true));
    std::unique_ptr<SoundDecoder> straight = createSoundDecoder(kFormatMp3 << 4);
    straight->start(&descriptor, true, false);
    std::vector<int16_t> all = decodeAll(*straight, 2, 60000, 1000);
    for (int32_t skip : { 500, 20000, 44100 }) {
        std::unique_ptr<SoundDecoder> skipping = createSoundDecoder(kFormatMp3 << 4);
        skipping->start(&descriptor, true, false);
        EXPECT_EQ(skipping->decode(nullptr, skip), skip);
        std::vector<int16_t> after(2000);
        ASSERT_EQ(skipping->decode(after.data(), 1000), 1000) << skip;
        // The decoder's state is refilled from well before the landing point, so the samples
        // agree to within the rounding of a restarted synthesis.
        int worst = 0;
        for (size_t i = 0; i < after.size(); ++i)
            worst = std::max(worst, std::abs(int(after[i]) - all[size_t(skip) * 2 + i]));
        EXPECT_LE(worst, 2) << skip;
    }
}

TEST(Mp3Decoder, CorruptDataEndsInSilenceOrAnError)
{
    std::vector<uint8_t> file = readFixture("mp3_44100_2.mp3");
    uint32_t seed = 5;
    std::vector<int16_t> out(4000);
    for (int round = 0; round < 20; ++round) {
        std::vector<uint8_t> broken = file;
        for (int i = 0; i < 40; ++i) {
            seed = seed * 1103515245 + 12345;
            broken[(seed >> 8) % broken.size()] = uint8_t(seed >> 3);
        }
        broken.resize(broken.size() - (seed % 900));
        SoundDescriptor descriptor = descriptorOver(broken, makeFormatFlags(kFormatMp3, 3, true, true));
        std::unique_ptr<SoundDecoder> decoder = createSoundDecoder(kFormatMp3 << 4);
        decoder->start(&descriptor, true, round % 2);
        for (int pull = 0; pull < 80; ++pull) {
            if (decoder->decode(out.data(), 2000) == 0 && decoder->decode(nullptr, 3000) == 0)
                break;
        }
        EXPECT_LE(decoder->status(), 4);
    }
}

// A corrupt frame can synthesise samples far past full scale, up to the limits of libmad's
// fixed-point type: they clip to the 16-bit limits of their sign, as any sample past full scale
// does, the positive ones included.
TEST(Mp3Decoder, SamplesFarPastFullScaleClip)
{
    std::vector<uint8_t> data = testing::readFile(std::string(GLIMT_SOUND_TEST_DATA) + "/mp3_past_full_scale.mp3");
    ASSERT_FALSE(data.empty());
    // Fed a byte at a time, as a stream that trickles in.
    Mp3Decoder decoder;
    std::vector<int16_t> out(1152 * 2);
    std::vector<int16_t> decoded;
    auto decodeAvailable = [&] {
        for (int round = 0; round < 16; ++round) {
            int32_t bytes = 0, rate = 0, channels = 0;
            int status = decoder.decode(out.data(), int32_t(out.size() * 2), &bytes, &rate, &channels);
            if (status == Mp3Decoder::NeedsInput || status == Mp3Decoder::Failed)
                return;
            decoded.insert(decoded.end(), out.begin(), out.begin() + bytes / 2);
        }
    };
    for (uint8_t& byte : data) {
        decoder.keepUnreadInput();
        decoder.feed(1, &byte);
        decodeAvailable();
    }
    decoder.keepUnreadInput();
    if (decoder.finishInput())
        decodeAvailable();
    ASSERT_FALSE(decoded.empty());
    EXPECT_EQ(*std::max_element(decoded.begin(), decoded.end()), 32767);
    EXPECT_EQ(*std::min_element(decoded.begin(), decoded.end()), -32768);
}

TEST(SpeexDecoder, MatchesSpeexdec)
{
    std::vector<uint8_t> packets = readFixture("speex.packets");
    std::vector<int16_t> reference = readSamples("speex.s16");
    ASSERT_FALSE(packets.empty());
    std::unique_ptr<SoundDecoder> decoder = createSoundDecoder(kFormatSpeex << 4);
    std::vector<int16_t> decoded;
    size_t position = 0;
    std::vector<SoundDescriptor> descriptors;
    while (position + 2 <= packets.size()) {
        size_t length = packets[position] | packets[position + 1] << 8;
        SoundDescriptor descriptor;
        descriptor.formatFlags = makeFormatFlags(kFormatSpeex, 3, true, false);
        descriptor.samples = packets.data() + position + 2;
        descriptor.dataLength = uint32_t(length);
        decoder->start(&descriptor, true, false);
        int16_t frame[640];
        int32_t got = decoder->decode(frame, 640);
        decoded.insert(decoded.end(), frame, frame + got);
        position += 2 + length;
    }
    ASSERT_GE(decoded.size(), 15000u);
    // speexdec drops the encoder's look-ahead at the start.
    int offset = bestOffset(reference, decoded, 1);
    size_t start = size_t(std::max(0, -offset));
    size_t count = std::min(reference.size() - start, decoded.size() - start - size_t(offset)) - 400;
    EXPECT_GT(snrDb(reference.data() + start, decoded.data() + start + offset, count), 60) << "offset " << offset;
}

} // namespace
} // namespace glimt::sound
