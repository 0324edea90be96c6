#pragma once

// The decoder pipeline a stream's data feeder hands its samples to, over the stream's own
// decoders: video to a `StreamVideoOutput` (its video thread decodes, its frame list holds the
// pictures until they are due), sound to the stream's `NetStreamSound` on the process mixer.
//
// Threads and locks: the feeder calls the `DecoderPipeline` operations from its own thread with
// its decode lock held. The sound output takes messages on the main thread only, so the sound
// the feeder hands over waits in the pipeline's audio queue, under that same decode lock, until
// the main thread's `service` (which takes the lock) moves it to the sound output; a seek from
// the feeder empties that queue at once and lets the main thread's next `service` start the
// sound again, so a sound output is only ever made, fed and destroyed on the main thread. Video
// goes straight to the video output, whose queue has its own lock; a seek flushes it from the
// feeder's thread before any sample of the new position is queued.
//
// Back-pressure: each kind is refused once what it holds spans the decode-ahead time (the sound
// waiting here and in the sound output, the video messages waiting for the video thread, whose
// frame list holds back while full), so the feeder never runs further ahead than that.

#include "foundation/threads/PlatformThreads.h"
#include "media/streams/DataFeeder.h"
#include "media/streams/MediaSample.h"
#include "media/streams/NetStreamSound.h"
#include "media/streams/StreamVideoOutput.h"
#include "media/streams/VideoDecoderFactory.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

namespace media {

class SoftwarePipeline final : public DecoderPipeline {
public:
    // How far ahead each kind is taken before the engine sets its own figure.
    static constexpr uint32_t kDefaultDecodeAheadMs = 100;
    // Makes the stream's sound output (main thread); null when there is no mixer, and the
    // sound is then passed over.
    using SoundFactory = std::function<std::unique_ptr<NetStreamSound>()>;

    // AVC decoded by the decoders of the factory's table (kept by the caller).
    SoftwarePipeline(foundation::PlatformCriticalSection& decodeLock, SoundFactory makeSound,
        const VideoDecoderFactory& factory = VideoDecoderFactory::standard());
    ~SoftwarePipeline();
    SoftwarePipeline(const SoftwarePipeline&) = delete;
    SoftwarePipeline& operator=(const SoftwarePipeline&) = delete;

    // DecoderPipeline: the feeder's thread, decode lock held.
    Capabilities capabilities() override;
    bool queueSample(const std::shared_ptr<MediaSample>& sample) override;
    bool reconfigureVideo(uint32_t videoCodec) override;
    void seek(int32_t timeMs) override;
    void drain() override;
    bool drained() override;
    // After a drain: the sound held was handed on and heard (the pictures may still wait).
    bool soundDrained() const;

    // How much media time each kind may hold for a play buffer's buffer time: none without one,
    // else the buffer time less 350 ms up to 2350 ms and 2000 ms from there (and below 350 ms),
    // at least 100 ms.
    static uint32_t decodeAheadFor(uint32_t bufferTimeMs);
    // How much media time each kind may hold; 0 for no limit. Decode lock held.
    void setDecodeAhead(uint32_t ms) { m_decodeAheadMs = ms; }
    uint32_t decodeAheadMs() const { return m_decodeAheadMs; }

    // Main thread, taking the decode lock: after a seek the old sound goes; then, while the
    // stream's sound is to be heard (its clock runs), the sound waiting moves to the sound
    // output (what it refuses waits for the next call), the output's decoded sound moves to the
    // mixer, and after a drain the output ends once it has everything. While it is not to be
    // heard (paused, filling its buffer again) the sound output is held (`NetStreamSound::hold`).
    void service(bool hearing = true);
    // Main thread, decode lock held, the feeder stopped: a new play. What the pipeline holds
    // goes, the sound output with it, and the video decoder starts again.
    void restart();
    // Main thread, decode lock held, the feeder stopped: the stream closed. What waits goes and
    // the sound stops; the picture on show stays.
    void stop();
    // The payload bytes waiting for the decoders: the video messages not decoded yet and the
    // sound not handed to the sound output. Decode lock held.
    uint64_t heldBytes();
    // Main thread, taking the decode lock: the stream time of the sound heard
    // (`NetStreamSound::playingTimeMs`); false while none is heard.
    bool audioClock(int64_t& timeMs);
    // The codec description of the video decoder, which a render state reports: false when
    // the decoder has none (`StreamVideoDecoder::describe`). Any thread; no decode lock.
    bool getCodecDescription(std::string& text) { return m_video.codecDescription(text); }
    // Main thread: the pictures. Its own locks; no decode lock is needed to present.
    StreamVideoOutput& video() { return m_video; }
    // Main thread, decode lock held: the sound output (null before the first sound).
    NetStreamSound* sound() { return m_sound.get(); }
    // The sound samples waiting for the sound output, gap markers left out. Decode lock held.
    size_t waitingSoundSamples() const;
    // The sound the pipeline holds ahead of what is heard, in ms: what waits for the sound output
    // and what the output has not played (as the last `service` measured it). Decode lock held.
    uint32_t soundAheadMs() const;

private:
    // Decode lock held.
    bool queueSound(const std::shared_ptr<MediaSample>& sample);

    foundation::PlatformCriticalSection& m_decodeLock;
    SoundFactory m_makeSound;
    uint32_t m_decodeAheadMs { kDefaultDecodeAheadMs };

    // Under the decode lock.
    std::deque<std::shared_ptr<MediaSample>> m_audio;
    std::unique_ptr<NetStreamSound> m_sound;
    // The sound output's waiting sound as the main thread last measured it.
    uint32_t m_soundWaitingMs { 0 };
    // A seek asked for a new sound output; a gap marker asks the next sound to take its own
    // time.
    bool m_soundStale { false };
    bool m_gapBeforeNext { false };
    bool m_draining { false };
    bool m_soundEnded { false };

    StreamVideoOutput m_video;
};

} // namespace media
