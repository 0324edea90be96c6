// The data feeder's passes over arbitrary media: each input byte chooses an operation (queue an
// audio, video or data message of arbitrary payload and time, a pass, a seek, a pause, the end
// of the data, a change of what the pipeline refuses or decodes, a restart from the configurations
// kept or from the replay buffer), so that command frames, format changes, restarts and the
// replay buffer meet messages of every shape. Inputs of odd
// length feed from a real play buffer (its keep rules, its heads, the refused message put back),
// the others from plain queues.
#include "media/streams/DataFeeder.h"
#include "media/streams/PlayBuffer.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>

namespace {

using netconn::MediaKind;
using netconn::MediaTag;

struct FuzzQueues final : media::FeederQueues {
    void lockQueues() override { }
    void unlockQueues() override { }
    const MediaTag* head(MediaKind kind) override
    {
        auto& q = queues[size_t(kind) & 3];
        return q.empty() ? nullptr : q.front().get();
    }
    const MediaTag* afterHead(MediaKind kind) override
    {
        auto& q = queues[size_t(kind) & 3];
        return q.size() < 2 ? nullptr : q[1].get();
    }
    std::unique_ptr<MediaTag> take(MediaKind kind) override
    {
        auto& q = queues[size_t(kind) & 3];
        if (q.empty())
            return nullptr;
        std::unique_ptr<MediaTag> tag = std::move(q.front());
        q.pop_front();
        return tag;
    }
    void putBack(MediaKind kind, std::unique_ptr<MediaTag> tag) override
    {
        if (tag)
            queues[size_t(kind) & 3].push_front(std::move(tag));
    }
    void append(std::unique_ptr<MediaTag> tag) override { queues[size_t(tag->kind()) & 3].push_back(std::move(tag)); }
    uint32_t bufferTimeMs() override { return bufferTime; }
    bool isBuffering() override { return buffering; }
    bool isDraining() override { return draining; }
    uint32_t bufferedLengthMs() override { return 0; }
    void runDry() override { buffering = true; }

    std::deque<std::unique_ptr<MediaTag>> queues[4];
    uint32_t bufferTime { 2000 };
    bool buffering { false };
    bool draining { false };
};

// The engine around a play buffer: a clock that moves with the messages, nothing paused.
struct FuzzEngine final : media::PlayBufferEngine {
    uint32_t now() override { return clock; }
    bool hasProgressiveReader() override { return true; }
    bool sendPending() override { return false; }
    void setSendPending(bool) override { }
    bool inBufferSeek() override { return false; }
    bool foundSomethingToPlay() override { return true; }
    int64_t playHeadMs() override { return playHead; }
    int32_t lastAudioMs() override { return 0; }
    int32_t lastVideoMs() override { return 0; }
    bool audioOutputFailed() override { return false; }
    bool canDecodeSoundFormat(int32_t) override { return true; }
    bool zeroBufferTime() override { return false; }
    bool isPaused() override { return false; }
    int32_t contentVersion() override { return 20; }
    uint32_t nextRebufferFloor() override { return 0; }
    uint32_t engineBufferTimeMs() override { return 2000; }
    void setEngineBufferTime(uint32_t) override { }
    void pauseForRebuffer() override { }
    void setTimeDirty() override { }
    void bufferFilled() override { }
    void keepAvcConfig(std::unique_ptr<MediaTag>) override { }
    void releaseSoundChannel() override { }
    void notifyBufferStatus(const char*, const char*, const std::string&) override { }
    bool dataGenerationMode() override { return false; }
    void setPlayState(bool, bool) override { }

    uint32_t clock { 0 };
    int64_t playHead { 0 };
};

struct FuzzPipeline final : media::DecoderPipeline {
    Capabilities capabilities() override { return capabilitiesGiven; }
    bool queueSample(const std::shared_ptr<media::MediaSample>& sample) override
    {
        if (refuseEvery && ++offers % refuseEvery == 0)
            return false;
        held.push_back(sample);
        if (held.size() > 64)
            held.pop_front();
        return true;
    }
    bool reconfigureVideo(uint32_t) override { return reconfigures; }
    void seek(int32_t) override { held.clear(); }
    void drain() override { }
    bool drained() override { return true; }

    Capabilities capabilitiesGiven { { 2, 3, 4, 5, 6, 7, 2048 }, { 0, 16, 32, 48, 160, 176, 2048 } };
    uint32_t refuseEvery { 0 };
    uint32_t offers { 0 };
    bool reconfigures { true };
    std::deque<std::shared_ptr<media::MediaSample>> held;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzQueues plainQueues;
    FuzzEngine engine;
    media::PlayBuffer playBuffer(engine);
    playBuffer.setBufferTime(2000);
    bool overPlayBuffer = size & 1;
    media::FeederQueues& queues = overPlayBuffer ? static_cast<media::FeederQueues&>(playBuffer) : plainQueues;
    FuzzPipeline pipeline;
    media::DataFeeder feeder(queues, &pipeline);
    media::FeederState& state = feeder.state();
    state.videoCodec = state.videoCodecId = 2;
    state.audioFormatByte = 0x2E;
    state.audioFormat = 0x20;
    uint32_t time = 0;
    size_t at = 0;
    auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    while (at < size) {
        uint8_t op = next();
        switch (op & 7) {
        case 0:
        case 1:
        case 2: {
            // A message: its kind, a time step, a payload of up to 15 bytes.
            uint8_t length = next() & 15;
            time += next() * 4u;
            auto tag = std::make_unique<MediaTag>(length);
            for (uint8_t i = 0; i < length; ++i) {
                uint8_t byte = next();
                tag->append(&byte, 1);
            }
            tag->setType(op % 3 == 0 ? netconn::MessageType::Audio
                    : op % 3 == 1    ? netconn::MessageType::Video
                                     : netconn::MessageType::Amf0Data);
            tag->setTimestamp(op & 0x80 ? time - (op & 0x70) : time);
            engine.clock = time;
            if (overPlayBuffer)
                playBuffer.queue(std::move(tag), op & 0x08);
            else
                queues.append(std::move(tag));
            break;
        }
        case 3:
            feeder.runPass();
            break;
        case 4:
            state.timeDirty = true;
            state.pauseTimeMs = -1;
            state.seekTargetMs = op & 0x80 ? -1 : int32_t(next()) * 40;
            state.seekPending = true;
            state.awaitFirstFrame = op & 0x40;
            break;
        case 5:
            state.paused = op & 0x10;
            state.progressive = op & 0x20;
            state.progressiveReader = op & 0x40;
            plainQueues.draining = op & 0x80;
            if (op & 0x80)
                playBuffer.drain();
            else
                playBuffer.clearDraining();
            state.replayMode = !(op & 0x08);
            break;
        case 6:
            pipeline.refuseEvery = next() & 7;
            pipeline.reconfigures = op & 0x80;
            if (op & 0x40)
                pipeline.capabilitiesGiven.videoCodecs = { uint32_t(next() & 15) };
            break;
        case 7:
            // A restart: the decoders were rebuilt for what is queued now.
            state.formatChanged = false;
            state.streamTimeMs = int64_t(next()) * 40;
            state.currentTimeMs = int32_t(state.streamTimeMs);
            engine.playHead = state.streamTimeMs;
            state.startedMidStream = false;
            if (op & 0x80) {
                feeder.requeueKeyframe();
                feeder.requeueAacConfig(op & 0x40 ? -1 : int32_t(time));
            }
            // A decoder that took over restarts from the replay buffer, or the buffer follows the
            // play head.
            if (op & 0x20)
                feeder.restartFromReplay(uint32_t(state.currentTimeMs));
            else
                feeder.replayBuffer().trim(uint32_t(state.currentTimeMs));
            break;
        }
    }
    feeder.runPass();
    return 0;
}
