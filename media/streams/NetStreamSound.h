#pragma once

// A net stream's sound on a channel of the process mixer. The stream's audio messages are
// decoded on the stream's audio thread (`StreamAudioThread`) into its PCM pool; each frame (and
// each push) the main thread moves what was decoded into blocks of 16-bit samples, brought to
// the channel's format, queued, and taken one by one by the mixer's thread when the channel asks
// for more. G.711 speech is decoded on the main thread into its jitter buffer.
//
// The channel's format is fixed by the first block: AAC plays at 44,100 Hz in stereo; other
// sound keeps its channels, and its rate when the mixer has a code for it (5,512, 11,025, 22,050
// or 44,100 Hz), else it is converted to 44,100 Hz. Blocks of another rate or channel count,
// then or later, are converted to the channel's format, so sound never plays at a wrong speed.
//
// While the host's voice output is wanted (the enhanced microphone in use, `StreamVoiceOutputs`)
// the same queued blocks play through that output instead of the channel; the stream re-creates
// its output when that changes, on the main thread, each frame's service. The part of the block
// the old output had not read goes back to the head of the queue for the new one: the mixer's
// buffers already mixed still play out, and the new output starts with the next frame. Only what
// the voice output had already converted and not yet played (at most one cycle of its unit) is
// lost at a switch away from it.

#include "media/sound/AudioCatchUp.h"
#include "media/sound/SampleRateConverter.h"
#include "media/sound/SoundMix.h"
#include "media/streams/PcmBufferPool.h"
#include "media/streams/SpeechJitterBuffer.h"
#include "media/streams/StreamAudioThread.h"
#include "media/streams/StreamAudioDecoder.h"
#include "media/streams/StreamVoiceOutput.h"
#include "net/connections/rtmp/MediaTag.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace media {

class NetStreamSound final : public glimt::sound::SoundChannelSource, public StreamVoiceSource, private PcmFormatListener {
public:
    static constexpr int kSlots = 64;
    // The speech blocks kept queued for the mixer: the time a packet may come late, out of
    // order, and still play in its place.
    static constexpr int kSpeechQueueDepth = 3;
    // The packets the jitter buffer holds before its first step: two more than the queue takes at
    // once (the mixer takes a block and part of the next at a time), so that a packet one place
    // out of order still finds its turn.
    static constexpr int kSpeechPrebufferPackets = kSpeechQueueDepth + 2;
    static constexpr int kMaxConcealedSteps = 5;

    NetStreamSound(glimt::sound::SoundMix& mixer, glimt::sound::SoundPlayer* player, int32_t contentVersion);
    // Stops the channel; the mixer lets it go before the source does.
    ~NetStreamSound() override;
    NetStreamSound(const NetStreamSound&) = delete;
    NetStreamSound& operator=(const NetStreamSound&) = delete;

    // Main thread. Hands an audio message to the audio thread (the channel starts at the first
    // block decoded); false for a format not decoded here or a full queue (the caller offers the
    // message again later). G.711 and Speex speech is always taken and held in a jitter buffer:
    // its packets wait there in the order of their times and are decoded as they go to the
    // mixer's queue as it empties (`serviceSpeech`), a packet still missing when its time comes
    // made up by the decoder's loss concealment from the sound before it (up to
    // kMaxConcealedSteps in a row), one that comes after its time dropped.
    bool push(const netconn::MediaTag& message);
    // Whether speech goes through the jitter buffer (the default), or is decoded and queued as
    // it comes, as every other format is (sound captured on this machine).
    void setSpeechJitterBuffer(bool on) { m_speechJitterBuffer = on; }
    // The API level of the stream's player, which decides with the host whether the sound plays
    // through the voice output (0, the default: always the mixer).
    void setApiLevel(int32_t apiLevel) { m_apiLevel = apiLevel; }
    // Main thread, once per frame: the output is re-created when the voice output's choice
    // changed (`updateOutput`), the sound the audio thread decoded moves to the mixer's queue
    // (`serviceDecoded`), and the speech due next from the jitter buffer (`serviceSpeech`).
    void service();
    // Main thread: a started sound moves to the output now chosen when that is not the one it
    // plays on.
    void updateOutput();
    // Whether the sound plays through the host's voice output (else on a mixer channel).
    bool playsThroughVoice() const { return m_voice != nullptr; }
    // The speech due next moves from the jitter buffer to the mixer's queue while that holds
    // fewer than kSpeechQueueDepth blocks.
    void serviceSpeech();
    // What the audio thread decoded moves to the mixer's queue as far as it has room.
    void serviceDecoded();
    // Waits until the audio thread has decoded what it can for now, then moves it to the
    // mixer's queue; false when the time ran out first.
    bool waitUntilDecoded(int timeoutMs);
    // No more messages come: the last waiting frame is queued, and the channel ends once the
    // audio thread's sound and the queued blocks have played.
    void markEnded();
    // The volume and pan the channel plays with, from its start on.
    void setTransform(const glimt::sound::SoundXform& transform);
    // The AAC priming the stream's container declares (`StreamAudioDecoder::setAacPriming`).
    void setAacPriming(int64_t microseconds) { m_aacPrimingUs = microseconds; }
    int queuedBlocks();
    // The sound handed on and not heard yet, in ms of the stream's media: what waits for the audio
    // thread or in its pool, the queued blocks and what the mixer has of the block it plays.
    uint32_t waitingMs();
    // The step the next blocks are shortened by (`glimt::sound::AudioCatchUpFilter`; 0 once
    // caught up): stereo drops frames, mono is time-compressed. Blocks keep the media time they
    // stand for, so the time of the sound heard stays the stream's.
    void setCatchUpStep(int32_t step) { m_catchUpStep = step; }
    // Sound was left out before the next message (the stream dropped it to come back under its
    // ceiling): the next message's blocks take its own time, and the time heard jumps there.
    void skipped() { m_skipped = true; }
    bool started() const { return m_channel != nullptr || m_voice != nullptr; }
    // Main thread. A held sound is not heard (its stream paused, or waiting for its buffer): its
    // output stops, the part of the block it was reading that it had not played going back to
    // the head of the queue, and no output starts while held; at the end of the hold the queued
    // blocks play on from there, so that nothing is lost or heard twice. The mixer's buffers
    // already mixed still play out.
    void hold(bool held);
    bool isHeld() const { return m_held; }
    // The stream time of the sound heard now: the time of the block the mixer's played position
    // lies in, and the part of it played. False before the first block is heard and once every
    // block handed to the mixer has played (the sound ran dry or ended).
    bool playingTimeMs(int64_t& timeMs);
    // The rate and channels the channel plays (0 before the first block).
    int32_t outputRate() const { return m_outputRate; }
    int32_t outputChannels() const { return m_outputChannels; }

    // Audio thread, sound lock held.
    bool pull(glimt::sound::CSoundChannel& channel) override;

    // StreamVoiceSource: the voice output's thread, taking the sound lock.
    int32_t voiceRate() const override { return m_outputRate; }
    int32_t voiceChannels() const override { return m_outputChannels; }
    size_t takeVoiceFrames(int16_t* out, size_t frames) override;

private:
    struct Block {
        std::vector<int16_t> samples;
        int32_t frames { 0 };
        int64_t timeMs { 0 };
        // The media the block stands for (more than its frames once caught up on).
        int64_t mediaMs { 0 };
    };
    // Where a block handed to the mixer starts, in the channel's 44.1 kHz played count.
    struct HandedBlock {
        int64_t start44 { 0 };
        int64_t timeMs { 0 };
    };

    // The rate, channels and sound format of decoded samples.
    struct Decoded {
        int32_t rate { 0 };
        int32_t channels { 0 };
        uint8_t soundFormat { 0 };
    };
    // Speech is mono at its format's rate (before the decoder has said so).
    Decoded speechDecoded() const
    {
        if (m_decoder.sampleRate() > 0)
            return { m_decoder.sampleRate(), m_decoder.channels(), m_decoder.format() };
        return { StreamAudioDecoder::speechRateOf(uint8_t(m_speechFormat << 4)), 1, m_speechFormat };
    }
    void pcmFormatChanged(uint32_t timeMs, const PcmFormat& format) override;
    bool queueSamples(std::vector<int16_t> samples, const Decoded& decoded);
    bool pushSpeech(const netconn::MediaTag& message, uint8_t format);
    uint32_t speechSpanOf(const netconn::MediaTag& message, uint8_t format);
    bool decodeSpeech(const std::vector<uint8_t>& bytes, uint32_t timeMs, std::vector<int16_t>& samples);
    // One step of the jitter buffer: a packet decoded and queued, or silence for a step without
    // one (passed over when playing out at the end); false when the buffer has nothing more.
    enum class StepKind { Play, PlayOut };
    bool stepSpeech(StepKind kind);
    void playOutSpeech();
    // Speech samples at the decoder's rate whose first frame is heard at timeMs.
    void queueSpeech(std::vector<int16_t> samples, uint32_t timeMs);
    // mediaFrames: the frames at the output rate the block stands for, before any catching up.
    bool queueBlock(std::vector<int16_t> samples, int32_t mediaFrames);
    // The decoded samples at the channel's rate and channel count.
    std::vector<int16_t> toOutputFormat(std::vector<int16_t> samples, const Decoded& decoded);
    // The end of the sound once everything decoded is queued: the converter's held frames, then
    // the channel may end.
    void finishEnded();
    // The output chosen now for the first block: the voice output when wanted and it starts,
    // else a mixer channel.
    bool createStreamSoundOutput();
    bool startChannel();
    bool startVoice();
    // The output goes; what it had not played of the block it was reading goes back to the head
    // of the queue, and the played positions start again for the next output.
    void stopChannel();
    void stopVoice();
    // Sound lock held: the block at the head of the queue handed to the output that plays it.
    Block& takeBlock();
    // Sound lock held: the last block taken goes back to the head of the queue without its
    // first `playedFrames` frames.
    void requeueTaken(int32_t playedFrames);
    // Sound lock held: the played position of the output, in 44.1 kHz frames.
    int64_t playedSamples44() const;

    glimt::sound::SoundMix& m_mixer;
    glimt::sound::SoundPlayer* m_player;
    int32_t m_contentVersion;
    // The speech decoder (main thread), and the one that measures Speex packets.
    StreamAudioDecoder m_decoder;
    std::unique_ptr<StreamAudioDecoder> m_speexSpans;
    // Every other format: decoded on the audio thread, made at the first message.
    std::unique_ptr<StreamAudioThread> m_thread;
    int64_t m_aacPrimingUs { 0 };
    // The format of the pool's sound being read (told by its format markers).
    Decoded m_pcm;
    std::vector<uint8_t> m_pcmRead;
    // The first message's time (the waiting sound before any is decoded).
    int64_t m_firstPushedMs { -1 };
    bool m_endRequested { false };
    bool m_held { false };
    glimt::sound::CSoundChannel* m_channel { nullptr };
    // The mixer's thread, sound lock held: the channel's decoder reads the block taken last (its
    // unread frames are the channel's available samples); false once the channel asked for more
    // and the queue was empty.
    bool m_channelReading { false };
    glimt::sound::SoundXform m_transform;
    int32_t m_apiLevel { 0 };
    // The voice output instead of the channel; refused once, it is not asked again until the
    // choice goes off and on.
    std::unique_ptr<StreamVoiceOutput> m_voice;
    bool m_voiceRefused { false };
    // The voice output's thread, sound lock held: the block it reads (taken last), the frames
    // read of it, the frames played in 44.1 kHz frames.
    bool m_voiceReading { false };
    int32_t m_voiceFrame { 0 };
    int64_t m_voicePlayed44 { 0 };
    // The volume the voice output plays at (the channel applies the whole transform itself).
    std::atomic<int32_t> m_voiceVolume { 100 };
    uint32_t m_formatFlags { 0 };
    int32_t m_outputRate { 0 };
    int32_t m_outputChannels { 0 };
    // Made for the decoded rate and channels when they differ from the output rate.
    std::unique_ptr<glimt::sound::SampleRateConverter> m_converter;
    std::unique_ptr<glimt::sound::AudioCatchUpFilter> m_catchUp;
    int32_t m_catchUpStep { 0 };
    bool m_skipped { false };
    // Speech: its jitter buffer (for the format it was made for), the span of its packets, the
    // time the next step starts at, the steps in a row that had no packet.
    bool m_speechJitterBuffer { true };
    std::unique_ptr<SpeechJitterBuffer> m_jitter;
    uint8_t m_speechFormat { 0 };
    uint32_t m_speechSpanMs { 40 };
    uint32_t m_speechNextMs { 0 };
    int m_speechMissing { 0 };
    int m_speechPuts { 0 };
    bool m_speechStarted { false };
    std::array<Block, kSlots> m_blocks;
    int m_head { 0 };
    int m_count { 0 };
    bool m_ended { false };
    // The blocks' times: the first message's time, then the frames queued since at the output
    // rate (the decoders' own delays are not counted).
    bool m_timeKnown { false };
    int64_t m_baseTimeMs { 0 };
    int64_t m_framesQueued { 0 };
    // The last kSlots blocks handed to the mixer (audio thread, sound lock held) and the
    // played count they reach.
    std::array<HandedBlock, kSlots> m_handed;
    int64_t m_handedCount { 0 };
    int64_t m_handedEnd44 { 0 };
};

} // namespace media
