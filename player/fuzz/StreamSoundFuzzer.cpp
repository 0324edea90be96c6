// A timeline's streaming sound of any format, blocks and data, played by the player into a
// mixer that keeps what it mixes: the movie is written from the input, loaded, played frame by
// frame with the mixer's buffers due in step (and, as the input asks, a jump and an event sound
// of the same data), then destroyed while its sounds may still play. Nothing in the blocks may
// crash the read-ahead, the decoders, the mixer or the teardown, or read outside the movie.
//
// Input: byte 0 the stream's format byte (format << 4 | rate << 2 | 16-bit << 1 | stereo);
// bytes 1-2 the head's latency (MP3; little-endian); byte 3 the frame rate (1 + b % 60); byte 4
// what else happens (bit 0 a jump to frame byte 5 halfway, bit 1 an event sound of the data
// started on frame 1, bit 2 ticks that come four frames late); byte 6 the number of blocks,
// one a frame; then per block a little-endian u16 byte length, u16 sample count and i16 seek
// value (the last two written only for MP3); then the sound data, cut into the blocks in order.
// make_stream_sound_seeds.py writes the seeds from ffmpeg's MP3s and sox's tones.
#include "media/sound/SoundFormat.h"
#include "movie/MovieWriter.h"
#include "movie/ScriptPlayer.h"
#include "movie/display/DisplayPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerSound.h"
#include "player/globals/CTGlobals.h"
#include "player/tests/PlayerTestSupport.h"
#include "player/tests/SoundMovieWriting.h"
#include "player/tests/SinkSoundMix.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr size_t kStreamFuzzHeader = 7;
constexpr size_t kStreamFuzzBlockRecord = 6;
constexpr int kStreamFuzzMaxFrames = 64;

struct StreamFuzzHost {
    player::testing::Sandbox sandbox;
    player::testing::GlobalsOwner owner;
    player::testing::TestPlatform platform;
    player::CorePlayer* player { nullptr };
    player::testing::SinkSoundMix* mix { nullptr };

    StreamFuzzHost()
    {
        player::CTGlobals::setSoundMixFactory([this](std::recursive_mutex& lock) -> std::unique_ptr<glimt::sound::SoundMix> {
            auto made = std::make_unique<player::testing::SinkSoundMix>(lock, [this] { return platform.time(); });
            mix = made.get();
            return made;
        });
        player = player::createCTPlayer(owner.globals, nullptr, nullptr, platform);
    }
};

StreamFuzzHost& streamFuzzHost()
{
    static StreamFuzzHost* made = [] {
        auto* host = new StreamFuzzHost();
        static std::string root = host->sandbox.root();
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(root, ignored);
        });
        return host;
    }();
    return *made;
}

uint16_t streamFuzzU16(const uint8_t* at)
{
    return uint16_t(at[0] | at[1] << 8);
}

// The movie the input describes, and its frame count and rate.
std::vector<uint8_t> streamFuzzMovie(const uint8_t* data, size_t size, int* frames, int* frameRate)
{
    const uint8_t format = data[0];
    const bool mp3 = (format >> 4) == glimt::sound::kFormatMp3;
    *frameRate = 1 + data[3] % 60;
    const uint8_t control = data[4];
    int blocks = std::min<int>(data[6], kStreamFuzzMaxFrames);
    size_t records = kStreamFuzzHeader;
    blocks = int(std::min<size_t>(size_t(blocks), (size - records) / kStreamFuzzBlockRecord));
    size_t sound = records + size_t(blocks) * kStreamFuzzBlockRecord;
    *frames = std::max(blocks, 2);

    movie::MovieWriter writer;
    player::testing::beginSoundMovie(writer, *frameRate, *frames);
    if (control & 2) {
        // The whole data as an event sound; its flags byte is the stream's.
        writer.beginTag(14, true);
        writer.putU32(0);
        writer.putU16(1);
        writer.putByte(format);
        writer.putU32(uint32_t(size - sound) * 2);
        if (mp3)
            writer.putU16(streamFuzzU16(data + 1));
        writer.putBytes(data + sound, size - sound);
        writer.finishTag();
    }
    writer.beginTag(45, false);
    writer.putByte(format & 0x0F);
    writer.putByte(format);
    writer.putU16(uint32_t(std::max(1, glimt::sound::sampleRateOf(format) / *frameRate)));
    if (mp3)
        writer.putU16(streamFuzzU16(data + 1));
    writer.finishTag();
    size_t at = sound;
    for (int f = 0; f < *frames; ++f) {
        if (f < blocks) {
            const uint8_t* record = data + records + size_t(f) * kStreamFuzzBlockRecord;
            size_t length = std::min<size_t>(streamFuzzU16(record), size - at);
            writer.beginTag(19, true);
            writer.putU32(0);
            if (mp3) {
                writer.putU16(streamFuzzU16(record + 2));
                writer.putU16(streamFuzzU16(record + 4));
            }
            writer.putBytes(data + at, length);
            writer.finishTag();
            at += length;
        }
        if (f == 1 && (control & 2))
            player::testing::putStartSound(writer, 1);
        writer.beginTag(1, false);
        writer.finishTag();
    }
    return player::testing::endSoundMovie(writer);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kStreamFuzzHeader)
        return 0;
    StreamFuzzHost& host = streamFuzzHost();
    if (!host.player)
        return 0;
    int frames = 0;
    int frameRate = 1;
    std::vector<uint8_t> bytes = streamFuzzMovie(data, size, &frames, &frameRate);
    const uint8_t control = data[4];
    {
        movie::PlayerContext context {};
        movie::DisplayPlayer display { nullptr, &context };
        context.player = host.player;
        context.displayList = &display;
        context.actions = &display;
        context.sound = &host.player->sound();
        movie::ScriptPlayer movie { &context };
        movie.setRoot(true);
        movie.dataArrived(bytes.data(), int32_t(bytes.size()), true);
        movie.dataEnded();
        movie.streamComplete(true);
        host.player->addTimeline(&movie);
        // The mixer's buffers of 1024 frames fall due in real time from the first tick; a tick a
        // frame (or one four frames late), over the movie and a second more.
        const int32_t start = host.platform.time();
        const int32_t interval = 1000 / frameRate;
        const int32_t step = (control & 4) ? interval * 4 : interval;
        const int32_t end = start + (frames + frameRate) * interval;
        bool jumped = false;
        for (int32_t now = start; now <= end; now += step) {
            host.platform.setTime(now);
            // The sink is emptied after each input: its frames are this movie's.
            while (host.mix && double(host.mix->frames() + 1024) <= (now - start) * 44.1)
                host.mix->pump();
            if ((control & 1) && !jumped && now - start >= (end - start) / 2) {
                jumped = true;
                movie.seekFrame(data[5] % frames);
                movie.play(false);
            }
            host.player->doPlay(true);
        }
        host.player->removeTimeline(&movie);
    }
    // The movie is gone: what it started has stopped, and the mixer plays on without it.
    if (host.mix) {
        host.mix->pump(2);
        host.mix->purgeStopped();
        host.mix->sink.clear();
    }
    host.player->sound().stopAll();
    host.player->sound().runCompletions([](glimt::sound::CSoundChannel&) { });
    return 0;
}

// The player made once keeps its memory in the collector's own pages, which the leak checker
// does not scan: it would report the whole player as lost at exit.
extern "C" int __lsan_is_turned_off()
{
    return 1;
}
