// The Nellymoser codec: its handle interface, the bit allocation against ffmpeg's decoder, both
// directions against ffmpeg's codec (fixtures from tests/make_fixtures.py; ffmpeg run by the test
// for our packets), and the sound decoder over 64-byte packets.

#include "media/sound/Nellymoser.h"
#include "media/sound/tests/SoundTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace glimt::sound {
namespace {

using testing::readFixture;
using testing::readSamples;

std::vector<float> readFloats(const std::vector<uint8_t>& bytes)
{
    std::vector<float> out(bytes.size() / 4);
    std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
}

// Decodes packets one after another with a fixed noise sign source.
std::vector<int16_t> decodePackets(const std::vector<uint8_t>& packets, int32_t noiseSeed = 1)
{
    NellymoserHandle* decoder = nullptr;
    EXPECT_EQ(nellyCreateDecoder(&decoder), kNellyOk);
    std::vector<int16_t> out(packets.size() / kNellyPacketBytes * kNellyPacketSamples);
    std::vector<uint8_t> coded(packets);
    NellymoserFrame frame;
    frame.coded = coded.data();
    frame.codedSize = uint16_t(std::min<size_t>(coded.size(), 0xFFC0));
    for (size_t packet = 0; packet < packets.size() / kNellyPacketBytes; ++packet) {
        frame.pcm = out.data() + packet * kNellyPacketSamples;
        frame.readByte = uint16_t(packet * kNellyPacketBytes % frame.codedSize);
        EXPECT_EQ(nellyDecode(decoder, &frame, noiseSeed), kNellyOk);
        EXPECT_EQ(frame.pcmCount, kNellyPacketSamples);
    }
    nellyDestroyDecoder(&decoder);
    return out;
}

std::vector<uint8_t> encodeSamples(const std::vector<int16_t>& samples)
{
    NellymoserHandle* encoder = nullptr;
    EXPECT_EQ(nellyCreateEncoder(&encoder), kNellyOk);
    size_t packets = samples.size() / kNellyPacketSamples;
    std::vector<uint8_t> coded(kNellyPacketBytes);
    std::vector<uint8_t> out;
    std::vector<int16_t> pcm(samples);
    for (size_t packet = 0; packet < packets; ++packet) {
        NellymoserFrame frame;
        frame.pcm = pcm.data() + packet * kNellyPacketSamples;
        frame.coded = coded.data();
        frame.codedSize = kNellyPacketBytes;
        EXPECT_EQ(nellyEncode(encoder, &frame), kNellyOk);
        EXPECT_EQ(frame.writeByte, 0) << "a packet fills its 64 bytes exactly";
        out.insert(out.end(), coded.begin(), coded.end());
    }
    nellyDestroyEncoder(&encoder);
    return out;
}

double snrAgainst(const std::vector<float>& reference, const std::vector<float>& actual, size_t from = 0)
{
    double signal = 0;
    double noise = 0;
    for (size_t i = from; i < std::min(reference.size(), actual.size()); ++i) {
        signal += double(reference[i]) * reference[i];
        noise += double(reference[i] - actual[i]) * (reference[i] - actual[i]);
    }
    return noise == 0 ? 200 : 10 * std::log10(signal / noise);
}

std::vector<float> asFloats(const std::vector<int16_t>& samples)
{
    return std::vector<float>(samples.begin(), samples.end());
}

// The strongest bin of a DFT of `length` samples (a table of twiddles keeps it quick enough).
int peakBin(const std::vector<float>& samples, size_t from, size_t length)
{
    std::vector<double> cosines(length);
    std::vector<double> sines(length);
    for (size_t n = 0; n < length; ++n) {
        cosines[n] = std::cos(2 * M_PI * double(n) / double(length));
        sines[n] = std::sin(2 * M_PI * double(n) / double(length));
    }
    int best = 0;
    double bestPower = -1;
    for (size_t k = 1; k < length / 2; ++k) {
        double re = 0;
        double im = 0;
        for (size_t n = 0; n < length; ++n) {
            size_t phase = k * n % length;
            re += samples[from + n] * cosines[phase];
            im -= samples[from + n] * sines[phase];
        }
        if (re * re + im * im > bestPower) {
            bestPower = re * re + im * im;
            best = int(k);
        }
    }
    return best;
}

struct AllocationRow {
    int initial;
    int deltas[22];
    const char* bits;
};

const AllocationRow kAllocations[] = {
#include "media/sound/tests/NellymoserAllocations.inc"
};

TEST(Nellymoser, CallsAreCheckedInOrderAndChangeNothingOnError)
{
    NellymoserHandle* encoder = nullptr;
    NellymoserHandle* decoder = nullptr;
    ASSERT_EQ(nellyCreateEncoder(&encoder), kNellyOk);
    ASSERT_EQ(nellyCreateDecoder(&decoder), kNellyOk);
    int16_t pcm[kNellyPacketSamples];
    uint8_t coded[kNellyPacketBytes];
    struct Case {
        const char* what;
        bool decode;
        bool useEncoder;
        void (*change)(NellymoserFrame&);
        int32_t expected;
    };
    const Case cases[] = {
        { "decode through an encoder", true, true, [](NellymoserFrame&) { }, kNellyWrongDecoderKind },
        { "encode through a decoder", false, false, [](NellymoserFrame&) { }, kNellyWrongEncoderKind },
        { "no coded bytes before no samples", true, false,
            [](NellymoserFrame& f) {
                f.coded = nullptr;
                f.pcm = nullptr;
            },
            kNellyNoCoded },
        { "no samples", false, true, [](NellymoserFrame& f) { f.pcm = nullptr; }, kNellyNoPcm },
        { "read byte at the size, before a bad bit", true, false,
            [](NellymoserFrame& f) {
                f.readByte = kNellyPacketBytes;
                f.readBit = 8;
            },
            kNellyReadByteRange },
        { "write byte at the size, before a bad read bit", false, true,
            [](NellymoserFrame& f) {
                f.writeByte = kNellyPacketBytes;
                f.readBit = 8;
            },
            kNellyWriteByteRange },
        { "read bit 8", true, false, [](NellymoserFrame& f) { f.readBit = 8; }, kNellyReadBitRange },
        { "write bit 8 checked by the decoder too", true, false, [](NellymoserFrame& f) { f.writeBit = 8; },
            kNellyWriteBitRange },
    };
    for (const Case& c : cases) {
        std::fill(std::begin(pcm), std::end(pcm), int16_t(1234));
        std::fill(std::begin(coded), std::end(coded), uint8_t(0x5A));
        NellymoserFrame frame;
        frame.pcm = pcm;
        frame.coded = coded;
        frame.codedSize = kNellyPacketBytes;
        c.change(frame);
        NellymoserHandle* handle = c.useEncoder ? encoder : decoder;
        int32_t result = c.decode ? nellyDecode(handle, &frame, 0) : nellyEncode(handle, &frame);
        EXPECT_EQ(result, c.expected) << c.what;
        EXPECT_TRUE(std::all_of(std::begin(pcm), std::end(pcm), [](int16_t s) { return s == 1234; })) << c.what;
        EXPECT_TRUE(std::all_of(std::begin(coded), std::end(coded), [](uint8_t b) { return b == 0x5A; })) << c.what;
    }
    EXPECT_EQ(nellyDecode(nullptr, nullptr, 0), kNellyBadHandle);
    EXPECT_EQ(nellyEncode(encoder, nullptr), kNellyNoHandleOrFrame);

    EXPECT_EQ(nellyDestroyEncoder(&decoder), kNellyWrongEncoderKind);
    EXPECT_NE(decoder, nullptr);
    EXPECT_EQ(nellyDestroyDecoder(&decoder), kNellyOk);
    EXPECT_EQ(decoder, nullptr);
    EXPECT_EQ(nellyDestroyDecoder(&decoder), kNellyNoHandleOrFrame);
    EXPECT_EQ(nellyDestroyEncoder(nullptr), kNellyNoHandleOrFrame);
    EXPECT_EQ(nellyDestroyEncoder(&encoder), kNellyOk);
}

// The header of a packet: 6 bits, then 22 five-bit fields, least significant bit first.
std::vector<uint8_t> packetWithHeader(const AllocationRow& row)
{
    std::vector<uint8_t> packet(kNellyPacketBytes, 0);
    int position = 0;
    auto put = [&](int value, int width) {
        for (int i = 0; i < width; ++i, ++position)
            packet[position >> 3] |= uint8_t(((value >> i) & 1) << (position & 7));
    };
    put(row.initial, 6);
    for (int delta : row.deltas)
        put(delta, 5);
    return packet;
}

// The bits of every bin, as ffmpeg's decoder reads them (found by flipping single bits of its
// packets), for smooth, flat, alternating and random level profiles.
TEST(Nellymoser, AllocationMatchesTheReferenceDecoder)
{
    for (const AllocationRow& row : kAllocations) {
        int bits[124];
        int padding = nellyPacketAllocation(packetWithHeader(row).data(), bits);
        std::string actual;
        int total = 0;
        for (int b : bits) {
            actual += char('0' + b);
            total += b;
        }
        EXPECT_EQ(actual, row.bits) << "initial index " << row.initial;
        EXPECT_EQ(total + padding, 198);
    }
}

// ffmpeg's packets of two tones decode as ffmpeg decodes them. Bins given no bits carry noise
// whose signs differ between the decoders, so the match is by SNR and by the tones' bins.
TEST(Nellymoser, DecodesTheReferenceEncodersPacketsAsTheReferenceDecoderDoes)
{
    std::vector<uint8_t> packets = readFixture("nelly_ffmpeg.nelly");
    std::vector<float> reference = readFloats(readFixture("nelly_ffmpeg_decoded.f32"));
    ASSERT_FALSE(packets.empty()) << "no ffmpeg when the fixtures were made";
    ASSERT_EQ(reference.size(), packets.size() / kNellyPacketBytes * kNellyPacketSamples);
    for (float& sample : reference)
        sample *= 32768;
    std::vector<float> ours = asFloats(decodePackets(packets));
    EXPECT_GT(snrAgainst(reference, ours), 25.0);
    // 440 Hz at 16 kHz over 1024 samples: bin 28.
    EXPECT_EQ(peakBin(ours, 8192, 1024), 28);
    EXPECT_EQ(peakBin(reference, 8192, 1024), 28);
}

// Our packets, decoded by ffmpeg and by us: the same sound, and the input one block late.
TEST(Nellymoser, TheReferenceDecoderHearsOurEncoder)
{
    std::vector<int16_t> input = readSamples("nelly_input.s16");
    ASSERT_FALSE(input.empty());
    std::vector<uint8_t> packets = encodeSamples(input);
    std::vector<float> ours = asFloats(decodePackets(packets));

    // The input one block (128 samples) late fits better than a lag either side, and as well as
    // ffmpeg's own encoder and decoder do (a speech codec: about 8.5 dB on these tones).
    auto lagged = [&](const std::vector<float>& decoded, int lag) {
        std::vector<float> shifted(decoded.size(), 0.0f);
        for (size_t i = size_t(lag); i < shifted.size() && i - size_t(lag) < input.size(); ++i)
            shifted[i] = input[i - size_t(lag)];
        return snrAgainst(shifted, decoded, 1024);
    };
    std::vector<float> referenceRoundTrip = readFloats(readFixture("nelly_ffmpeg_decoded.f32"));
    for (float& sample : referenceRoundTrip)
        sample *= 32768;
    EXPECT_GT(lagged(ours, 128), lagged(ours, 127) + 0.5);
    EXPECT_GT(lagged(ours, 128), lagged(ours, 129) + 0.5);
    EXPECT_GT(lagged(ours, 128), lagged(referenceRoundTrip, 128) - 1.0);
    EXPECT_EQ(peakBin(ours, 8192 + 128, 1024), 28);

    std::string folder = ::testing::TempDir() + "nelly_" + std::to_string(::getpid());
    std::string stream = folder + ".stream";
    std::string decoded = folder + ".f32";
    {
        // One audio tag a packet: Nellymoser 16 kHz, 16-bit mono.
        std::ofstream out(stream, std::ios::binary);
        // The stream file's signature, by which ffmpeg recognises it, version 1, audio only.
        const uint8_t header[] = { 0x46, 0x4c, 0x56, 1, 4, 0, 0, 0, 9, 0, 0, 0, 0 };
        out.write(reinterpret_cast<const char*>(header), sizeof header);
        for (size_t at = 0; at < packets.size(); at += kNellyPacketBytes) {
            uint32_t time = uint32_t(at / kNellyPacketBytes * 16);
            uint8_t tag[12] = { 8, 0, 0, 65, uint8_t(time >> 16), uint8_t(time >> 8), uint8_t(time), 0, 0, 0, 0, 0x42 };
            out.write(reinterpret_cast<const char*>(tag), sizeof tag);
            out.write(reinterpret_cast<const char*>(packets.data() + at), kNellyPacketBytes);
            const uint8_t size[4] = { 0, 0, 0, 76 };
            out.write(reinterpret_cast<const char*>(size), 4);
        }
    }
    std::string command = "ffmpeg -v quiet -y -i " + stream + " -f f32le " + decoded;
    if (std::system(command.c_str()) != 0) {
        std::remove(stream.c_str());
        GTEST_SKIP() << "ffmpeg is missing";
    }
    std::vector<float> theirs = readFloats(testing::readFile(decoded));
    std::remove(stream.c_str());
    std::remove(decoded.c_str());
    ASSERT_EQ(theirs.size(), ours.size());
    for (float& sample : theirs)
        sample *= 32768;
    EXPECT_GT(snrAgainst(theirs, ours), 25.0);
    EXPECT_EQ(peakBin(theirs, 8192 + 128, 1024), 28);
}

// Silence codes to the lowest levels; its bins without bits decode as faint noise of either
// sign, by the noise source.
TEST(Nellymoser, SilenceDecodesToFaintNoise)
{
    std::vector<uint8_t> packets = encodeSamples(std::vector<int16_t>(kNellyPacketSamples * 3, 0));
    for (int32_t seed : { 1, 2, 3, 4 }) {
        std::vector<int16_t> out = decodePackets(packets, seed);
        int loudest = 0;
        for (int16_t s : out)
            loudest = std::max(loudest, std::abs(int(s)));
        EXPECT_LT(loudest, 64) << seed;
    }
}

// The sound decoder over a descriptor: whole packets only, 256 samples each; a skip of more than
// a packet passes packets by undecoded and lands where decoding would.
TEST(NellymoserSoundDecoder, DeliversWholePacketsAndSkipsThem)
{
    std::vector<int16_t> input = readSamples("nelly_input.s16");
    ASSERT_GE(input.size(), size_t(kNellyPacketSamples * 8));
    input.resize(kNellyPacketSamples * 8);
    std::vector<uint8_t> packets = encodeSamples(input);

    std::vector<uint8_t> partial(packets.begin(), packets.begin() + 100);
    SoundDescriptor short100;
    short100.formatFlags = makeFormatFlags(kFormatNelly16k, 0, true, false);
    short100.samples = partial.data();
    short100.dataLength = uint32_t(partial.size());
    std::unique_ptr<SoundDecoder> decoder = createSoundDecoder(kFormatNelly16k << 4);
    ASSERT_TRUE(decoder);
    decoder->start(&short100, true, false);
    std::vector<int16_t> out(4096);
    EXPECT_EQ(decoder->decode(out.data(), 1000), 256);
    EXPECT_EQ(decoder->decode(out.data(), 1000), 0);

    SoundDescriptor whole = short100;
    whole.samples = packets.data();
    whole.dataLength = uint32_t(packets.size());
    decoder->start(&whole, true, false);
    std::vector<int16_t> decoded;
    for (int32_t got; (got = decoder->decode(out.data(), 100)) > 0;)
        decoded.insert(decoded.end(), out.begin(), out.begin() + got);
    EXPECT_EQ(decoded.size(), size_t(kNellyPacketSamples * 8));

    decoder->start(&whole, true, false);
    EXPECT_EQ(decoder->decode(nullptr, 3 * kNellyPacketSamples + 10), 3 * kNellyPacketSamples + 10);
    EXPECT_EQ(decoder->decode(out.data(), 4096), 5 * kNellyPacketSamples - 10);
}

} // namespace
} // namespace glimt::sound
