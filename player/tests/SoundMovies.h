#pragma once

// Movies with coded sound for the end-to-end sound tests, as the movie writer makes them, with
// the sound fixtures (made by ffmpeg and sox, media/sound/tests/make_fixtures.py) they carry and
// the measures that compare what a mixer played with ffmpeg's decoding.

#include "media/sound/Mp3.h"
#include "media/sound/SoundFormat.h"
#include "movie/MovieWriter.h"
#include "player/tests/SoundMovieWriting.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace player::testing {

inline constexpr int kFrameRate = 25;
inline constexpr int kBlockSamples = 44100 / kFrameRate;

inline constexpr uint16_t kEventSoundId = 7;

inline std::vector<uint8_t> soundFixture(const std::string& name)
{
    std::ifstream in(std::string(GLIMT_SOUND_FIXTURES) + "/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline std::vector<int16_t> samplesOf(const std::vector<uint8_t>& bytes)
{
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return samples;
}

inline constexpr int kMp3Rate = 22050;
inline constexpr int kSamplesPerFrame22 = kMp3Rate / kFrameRate;
inline constexpr int kEventSoundFrame = 45;

// How a movie lays an MP3 out in its stream blocks.
struct Mp3StreamLayout {
    int frameRate { kFrameRate };
    // The head's latency: decoded samples dropped once before the stream's first.
    int latency { 0 };
    // Each block holds the MP3 frames that start before its movie frame ends (in decoded
    // samples, the latency included), its seek value the movie frame's start less the start of
    // the block's first MP3 frame (the latency in the first block, then zero or negative: the
    // next block's count grows by it); a frame that no MP3 frame starts in gets a block of no
    // samples. Otherwise each block ends at or past its frame's end, its seek value 0, and a
    // frame with nothing left gets no block.
    bool byFrameStart { false };
};

// The MP3 frames of mp3 (offset and length), whole, after a leading ID3v2 tag and up to the
// first byte that is not a frame (a trailing tag).
inline std::vector<std::pair<size_t, size_t>> mp3FramesOf(const std::vector<uint8_t>& mp3, glimt::sound::Mp3FrameHeader* first)
{
    std::vector<std::pair<size_t, size_t>> frames;
    glimt::sound::Mp3FrameHeader header;
    size_t start = 0;
    if (mp3.size() >= 10 && mp3[0] == 'I' && mp3[1] == 'D' && mp3[2] == '3')
        start = 10 + (size_t(mp3[6] & 0x7F) << 21 | size_t(mp3[7] & 0x7F) << 14 | size_t(mp3[8] & 0x7F) << 7 | (mp3[9] & 0x7F));
    for (size_t at = start; at + 4 <= mp3.size();) {
        if (!glimt::sound::parseMp3FrameHeader(mp3.data() + at, &header) || header.frameBytes() <= 0
            || at + size_t(header.frameBytes()) > mp3.size())
            break;
        if (frames.empty() && first)
            *first = header;
        frames.emplace_back(at, size_t(header.frameBytes()));
        at += size_t(header.frameBytes());
    }
    return frames;
}

// A movie as the movie writer makes it: its timeline streams an MP3 (ffmpeg's) in blocks laid
// out as layout says; on frame eventFrame (none when negative), after the stream, it starts an
// event sound of 4-bit ADPCM at 22.05 kHz (with ffmpeg's decoding resampled to 44.1 kHz beside it).
inline std::vector<uint8_t> mp3StreamMovie(const std::vector<uint8_t>& mp3, const std::vector<uint8_t>& adpcm, int frames,
    int eventFrame, const Mp3StreamLayout& layout)
{
    using namespace glimt::sound;
    Mp3FrameHeader first {};
    std::vector<std::pair<size_t, size_t>> mp3Frames = mp3FramesOf(mp3, &first);
    int rate = mp3Frames.empty() ? kMp3Rate : first.sampleRate;
    int rateCode = rate >= 44100 ? 3 : rate >= 22050 ? 2 : 1;
    const int perMp3Frame = mp3Frames.empty() ? 576 : first.samplesPerFrame;
    const double perMovieFrame = double(rate) / layout.frameRate;

    movie::MovieWriter writer;
    beginSoundMovie(writer, layout.frameRate, frames);

    if (!adpcm.empty()) {
        const uint8_t adpcmFormat = uint8_t(makeFormatFlags(kFormatAdpcm, 2, true, false));
        writer.beginTag(14, true);
        writer.putU32(0);
        writer.putU16(kEventSoundId);
        writer.putByte(adpcmFormat);
        writer.putU32(uint32_t(kMp3Rate * 6 / 10));
        writer.putBytes(adpcm.data(), adpcm.size());
        writer.finishTag();
    }

    const uint8_t mp3Format = uint8_t(makeFormatFlags(kFormatMp3, rateCode, true, first.channels == 2));
    writer.beginTag(45, false);
    writer.putByte(mp3Format & 0x0F);
    writer.putByte(mp3Format);
    writer.putU16(uint32_t(std::lround(perMovieFrame)));
    writer.putU16(uint32_t(layout.latency));
    writer.finishTag();

    size_t next = 0;
    for (int f = 0; f < frames; ++f) {
        size_t firstOfBlock = next;
        int64_t seek = 0;
        bool block;
        if (layout.byFrameStart) {
            double frameEnd = (f + 1) * perMovieFrame + layout.latency;
            while (next < mp3Frames.size() && double(next) * perMp3Frame < frameEnd)
                ++next;
            seek = std::lround(f * perMovieFrame + layout.latency) - int64_t(firstOfBlock) * perMp3Frame;
            block = firstOfBlock < mp3Frames.size();
        } else {
            double target = (f + 1) * perMovieFrame;
            while (next < mp3Frames.size() && double(next) * perMp3Frame < target)
                ++next;
            block = next > firstOfBlock;
        }
        if (block) {
            writer.beginTag(19, true);
            writer.putU32(0);
            writer.putU16(uint32_t((next - firstOfBlock) * size_t(perMp3Frame)));
            writer.putU16(uint32_t(uint16_t(int16_t(std::clamp<int64_t>(seek, -32768, 32767)))));
            for (size_t i = firstOfBlock; i < next; ++i)
                writer.putBytes(mp3.data() + mp3Frames[i].first, mp3Frames[i].second);
            writer.finishTag();
        }
        if (f == eventFrame)
            putStartSound(writer, kEventSoundId);
        writer.beginTag(1, false);
        writer.finishTag();
    }
    return endSoundMovie(writer);
}

// A movie at 25 frames per second as the movie writer makes it: its timeline streams an MP3 of
// two tones (22.05 kHz mono, ffmpeg's) in blocks of whole MP3 frames, each block ending at or
// past its frame's end; on frame eventFrame (none when negative), after the stream, it starts an
// event sound of 4-bit ADPCM at 22.05 kHz (with ffmpeg's decoding resampled to 44.1 kHz beside it).
inline std::vector<uint8_t> codedSoundMovie(const std::vector<uint8_t>& mp3, const std::vector<uint8_t>& adpcm, int frames,
    int eventFrame = kEventSoundFrame)
{
    return mp3StreamMovie(mp3, adpcm, frames, eventFrame, Mp3StreamLayout {});
}

// Where a reference sound lies in the mixer's left channel (within a window around where it is
// expected, found by its first 4096 samples), and its SNR there over its whole length.
struct Placement {
    int64_t offset { -1 };
    double snr { -100 };
};

// The SNR of count samples of one half (0 left, 1 right) of the mixer's output from offset.
inline double snrAt(const std::vector<int16_t>& sink, const std::vector<int16_t>& reference, int64_t offset, size_t count,
    int half = 0)
{
    double signal = 0;
    double noise = 0;
    for (size_t i = 0; i < count; ++i) {
        double actual = sink[(size_t(offset) + i) * 2 + size_t(half)];
        signal += double(reference[i]) * reference[i];
        noise += (actual - reference[i]) * (actual - reference[i]);
    }
    return noise == 0 ? 200 : 10 * std::log10(signal / noise);
}

// The lowest SNR of one half of the mixer's output against the reference from offset, taken
// over each stretch of 100 ms on its own (so that one damaged stretch cannot hide in the average
// of a long sound), and where that stretch starts in the reference.
struct WorstStretch {
    double snr { 200 };
    size_t at { 0 };
};

inline WorstStretch worstStretchOf(const std::vector<int16_t>& sink, const std::vector<int16_t>& reference, int64_t offset,
    int half = 0)
{
    constexpr size_t kStretch = 4410;
    WorstStretch worst;
    for (size_t at = 0; at + kStretch <= reference.size(); at += kStretch) {
        std::vector<int16_t> stretch(reference.begin() + std::ptrdiff_t(at), reference.begin() + std::ptrdiff_t(at + kStretch));
        double snr = snrAt(sink, stretch, offset + int64_t(at), kStretch, half);
        if (snr < worst.snr)
            worst = { snr, at };
    }
    return worst;
}

inline Placement placeIn(const std::vector<int16_t>& sink, const std::vector<int16_t>& reference, int64_t expected,
    int64_t window)
{
    Placement best;
    size_t frames = sink.size() / 2;
    size_t probe = std::min<size_t>(4096, reference.size());
    for (int64_t offset = std::max<int64_t>(0, expected - window); offset <= expected + window; ++offset) {
        if (size_t(offset) + reference.size() > frames)
            break;
        double snr = snrAt(sink, reference, offset, probe);
        if (snr > best.snr)
            best = { offset, snr };
    }
    if (best.offset >= 0)
        best.snr = snrAt(sink, reference, best.offset, reference.size());
    return best;
}

} // namespace player::testing
