#include "media/streams/DataFeeder.h"

#include "media/streams/MessageQueue.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace media {

using netconn::MediaKind;
using netconn::MediaTag;

namespace {

using FeederGuard = std::lock_guard<foundation::PlatformCriticalSection>;

constexpr uint32_t kAacFormatRecord = uint32_t(kAacSoundFormat) << 4;
// Sound formats whose first message is a configuration: AAC and the device-specific 13.
constexpr uint8_t kConfiguredSoundFormat = 13;
// The commands of a video command frame: 0 and 2 start a client-side seek, 1 and 3 end it.
constexpr uint8_t kLastSeekCommand = 3;

// Holds the queues' lock for a scope.
class QueuesGuard {
public:
    explicit QueuesGuard(FeederQueues& queues)
        : m_queues(queues)
    {
        m_queues.lockQueues();
    }
    ~QueuesGuard() { m_queues.unlockQueues(); }
    QueuesGuard(const QueuesGuard&) = delete;
    QueuesGuard& operator=(const QueuesGuard&) = delete;

private:
    FeederQueues& m_queues;
};

bool isVideoCommandFrame(const MediaTag& message)
{
    return message.dataSize() > 0 && message.payloadU8(0) >> 4 == kInfoFrameType;
}

bool samePayload(const MediaTag& a, const MediaTag* b)
{
    return b && a.dataSize() == b->dataSize()
        && (a.dataSize() == 0 || std::memcmp(a.data(), b->data(), a.dataSize()) == 0);
}

std::unique_ptr<MediaTag> copyOfTag(const MediaTag& tag)
{
    return std::unique_ptr<MediaTag>(tag.copy(nullptr));
}

// A configuration sample again at another time, over a copy of its message.
std::shared_ptr<MediaSample> retimedSample(const MediaSample& sample, uint32_t timeMs)
{
    auto copy = std::make_shared<MediaSample>();
    copy->type = sample.type;
    copy->timeMs = timeMs;
    copy->length = sample.length;
    copy->frameClass = sample.frameClass;
    copy->codecClass = sample.codecClass;
    copy->codecId = sample.codecId;
    if (sample.tag) {
        copy->tag = copyOfTag(*sample.tag);
        if (copy->tag)
            copy->tag->setTimestamp(timeMs);
    }
    return copy;
}

bool listContains(const std::vector<uint32_t>& list, uint32_t value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

size_t blockIndexOf(MediaKind kind)
{
    return kind == MediaKind::Audio ? 0 : 1;
}

MediaKind otherKindOf(MediaKind kind)
{
    return kind == MediaKind::Audio ? MediaKind::Video : MediaKind::Audio;
}

} // namespace

int64_t MediaSample::presentationTime() const
{
    return tag ? presentationTimeOf(*tag) : int64_t(timeMs);
}

int32_t frameClassOfVideoHeader(uint8_t header)
{
    static const int32_t kClasses[16] = { 0, 1, 2, 3, 0, 0, 0, -1, 0, 0, 0, 0, 0, 2, 0, 12 };
    return kClasses[header >> 4];
}

DataFeeder::DataFeeder(FeederQueues& queues, DecoderPipeline* pipeline)
    : m_queues(&queues)
    , m_pipeline(pipeline)
{
}

DataFeeder::~DataFeeder()
{
    stop();
}

// The thread.

void DataFeeder::start()
{
    if (m_running.load())
        return;
    if (m_thread.isRunning())
        m_thread.stop(kStopTimeoutMs);
    m_stopRequested = false;
    m_running = true;
    m_thread.start(threadEntry, this, 0, kThreadName, nullptr);
}

void DataFeeder::stop()
{
    m_stopRequested = true;
    m_running = false;
    m_wakeEvent.signal();
    if (m_thread.isRunning())
        m_thread.stop(kStopTimeoutMs);
    // The thread has ended: a pass its owner runs by hand from now on runs in full.
    if (!m_thread.isRunning())
        m_stopRequested = false;
}

void DataFeeder::threadEntry(void* data)
{
    static_cast<DataFeeder*>(data)->run();
}

void DataFeeder::run()
{
    while (!m_stopRequested.load() && !m_thread.isStopRequested()) {
        runPass();
        m_passesRun.fetch_add(1, std::memory_order_release);
        m_wakeEvent.wait(kWaitMs);
    }
}

void DataFeeder::runPass()
{
    FeederGuard decode(m_decodeLock);
    QueuesGuard queues(*m_queues);
    pass();
}

// Samples.

std::shared_ptr<MediaSample> DataFeeder::sampleOf(std::unique_ptr<MediaTag> message)
{
    auto sample = std::make_shared<MediaSample>();
    sample->timeMs = message->timestamp();
    sample->length = message->dataSize();
    switch (message->kind()) {
    case MediaKind::Audio:
        if (sample->length == 0) {
            sample->type = MediaSample::kAudioGap;
            break;
        }
        sample->type = MediaSample::kAudio;
        if (isAacSequenceHeader(*message))
            sample->frameClass = MediaSample::kConfiguration;
        {
            uint8_t format = message->payloadU8(0) >> 4;
            sample->codecClass = format == kAacSoundFormat || format == kConfiguredSoundFormat
                ? MediaSample::kAudioWithConfiguration
                : MediaSample::kPlain;
        }
        break;
    case MediaKind::Video:
        sample->type = MediaSample::kVideo;
        if (sample->length == 0)
            break;
        sample->frameClass = isDecoderConfiguration(*message) ? int32_t(MediaSample::kConfiguration)
                                                              : frameClassOfVideoHeader(message->payloadU8(0));
        sample->codecClass = isAvcVideoMessage(*message) ? MediaSample::kAvc : MediaSample::kPlain;
        break;
    default:
        sample->type = MediaSample::kScriptData;
        break;
    }
    sample->tag = std::move(message);
    return sample;
}

std::shared_ptr<MediaSample> DataFeeder::gapMarker(uint32_t timeMs)
{
    auto sample = std::make_shared<MediaSample>();
    sample->type = MediaSample::kAudioGap;
    sample->timeMs = timeMs;
    return sample;
}

void DataFeeder::queueGapMarker(uint32_t timeMs)
{
    m_pending.push_back(gapMarker(timeMs));
}

void DataFeeder::resetSamples()
{
    FeederGuard decode(m_decodeLock);
    m_pending.clear();
    m_avcConfig.reset();
    m_aacConfig.reset();
    m_keyframe.reset();
    m_replay.clear();
}

void DataFeeder::requeueAacConfig(int32_t timeMs)
{
    if (m_state.audioFormat != kAacFormatRecord || !m_aacConfig)
        return;
    const MediaTag* head = m_queues->head(MediaKind::Audio);
    if (head && !isAacSequenceHeader(*head))
        m_pending.push_back(retimedSample(*m_aacConfig, head->timestamp()));
    else if (!head && timeMs >= 0)
        m_pending.push_back(retimedSample(*m_aacConfig, uint32_t(timeMs)));
}

void DataFeeder::requeueKeyframe()
{
    const MediaTag* head = m_queues->head(MediaKind::Video);
    uint32_t streamMs = uint32_t(std::max<int64_t>(m_state.streamTimeMs, 0));
    if (m_state.videoCodec == kAvcCodecId && m_avcConfig && (!head || !isAvcSequenceHeader(*head)))
        m_pending.push_back(retimedSample(*m_avcConfig, head ? head->timestamp() : streamMs));
    if (head && isRestartableKeyFrame(*head))
        return;
    if (m_keyframe)
        m_pending.push_back(retimedSample(*m_keyframe, streamMs));
    if (m_state.videoCodec != kAvcCodecId)
        return;
    // The decoder gives out the pictures it holds back before the key frame comes again.
    static const uint8_t kEndOfSequence[] = { 0x17, kAvcEndOfSequence, 0, 0, 0, 0 };
    auto end = std::make_unique<MediaTag>(uint32_t(sizeof kEndOfSequence));
    end->append(kEndOfSequence, uint32_t(sizeof kEndOfSequence));
    end->setType(netconn::MessageType::Video);
    end->setTimestamp(streamMs);
    m_queues->append(std::move(end));
    wake();
}

bool DataFeeder::restartFromReplay(uint32_t playHeadMs)
{
    if (!m_state.replayMode || !m_pipeline || m_replay.empty())
        return false;
    m_replay.trim(playHeadMs);
    int64_t first = m_replay.firstTime();
    if (first < 0 || m_replay.firstVideoCodec() != int32_t(m_state.videoCodec)) {
        m_replay.clear();
        return false;
    }
    uint32_t startMs = uint32_t(std::min<int64_t>(first, INT32_MAX));
    m_state.pauseTimeMs = int32_t(startMs);
    m_state.timeDirty = true;
    m_state.seekPending = false;
    m_state.awaitFirstFrame = true;
    // The seek ends a drain the pipeline was asked for: it is asked again at the end.
    m_state.drainRequested = false;
    m_pipeline->seek(m_state.pauseTimeMs);
    // What is held goes before what waits (it is older): a new sound decoder needs the AAC
    // configuration first, at the time decoding restarts, so that the sound after it follows in
    // time order.
    std::deque<std::shared_ptr<MediaSample>> replayed;
    if (m_state.audioFormat == kAacFormatRecord && m_aacConfig)
        replayed.push_back(retimedSample(*m_aacConfig, startMs));
    m_replay.requeueAll(replayed);
    m_pending.insert(m_pending.begin(), replayed.begin(), replayed.end());
    return true;
}

// A pass.

void DataFeeder::pass()
{
    bool submitting = !m_state.formatChanged;
    // A paused or suspended stream that decodes ahead hands nothing on: what arrives meanwhile
    // waits in its queues (its server sends again from where it stands once it runs).
    if (m_queues->playsWithoutBuffer() && (m_state.paused || m_state.backgroundSuspended))
        submitting = false;
    bool endOfData = m_state.playStopped || (m_state.progressive && m_queues->isDraining());
    m_decodeAheadLimit = m_state.switchOffsetMs;
    if (submitting && m_state.timeDirty && m_state.pauseTimeMs < 0 && m_pipeline)
        submitting = chooseRestartPoint(endOfData);
    if (!submitting)
        return;
    // The samples put back for a rebuilt decoder go in even when nothing more is queued (a file
    // read to its end).
    if (m_pipeline)
        flushPending();
    interleave();
}

// Where decoding restarts after a seek, a pause or a reset: false when it cannot be chosen yet.
bool DataFeeder::chooseRestartPoint(bool endOfData)
{
    const MediaTag* audio = m_queues->head(MediaKind::Audio);
    const MediaTag* video = m_queues->head(MediaKind::Video);
    const MediaTag* data = m_queues->head(MediaKind::Other);
    bool canStart = (m_queues->bufferTimeMs() != 0 || m_queues->playsWithoutBuffer()) && (endOfData || !m_queues->isBuffering());
    int64_t start = -1;
    if (m_state.audioFormat == FeederState::kNoFormat) {
        const MediaTag* head = video ? video : canStart ? (audio ? audio : data) : nullptr;
        // A file or appended bytes whose decoder does not seek by itself restart where their
        // media does; so does a stream that was not sought.
        bool fromHead = (m_state.progressive && !m_state.decoderSeeks) || m_state.seekTargetMs == -1;
        if (head)
            start = fromHead ? int64_t(head->timestamp()) : m_state.seekTargetMs;
        else if (m_state.drainRequested)
            start = fromHead ? m_state.lastFrameTimeMs : m_state.seekTargetMs;
    } else {
        if (audio) {
            start = audio->timestamp();
        } else if (m_state.drainRequested) {
            start = m_state.audioClockMs;
        } else if ((video || data) && canStart) {
            start = (video ? video : data)->timestamp();
            queueGapMarker(uint32_t(start));
        }
        // Video that starts before the sound restarts a little before it, so that the picture
        // shown when the sound starts has been decoded from its key frame.
        if (start >= 0 && video && int64_t(video->timestamp()) < start
            && int64_t(video->timestamp()) >= m_state.seekTargetMs) {
            start = std::max<int64_t>(start - kVideoLeadMs, video->timestamp());
            queueGapMarker(uint32_t(start));
            m_state.startedMidStream = true;
        }
    }
    if (start < 0)
        return false;
    m_state.pauseTimeMs = int32_t(std::min<int64_t>(start, INT32_MAX));
    if (m_state.seekPending) {
        m_state.seekPending = false;
        m_pipeline->seek(m_state.pauseTimeMs);
    }
    flushPending();
    return true;
}

void DataFeeder::interleave()
{
    bool blocked[2] = { false, false };
    while (m_pipeline && !m_stopRequested.load(std::memory_order_relaxed)) {
        const MediaTag* audio = m_queues->head(MediaKind::Audio);
        const MediaTag* video = m_queues->head(MediaKind::Video);
        MediaKind kind;
        if (blocked[0] && blocked[1])
            return;
        if (blocked[1] || !video)
            kind = MediaKind::Audio;
        else if (blocked[0] || !audio)
            kind = MediaKind::Video;
        else
            kind = audio->timestamp() <= video->timestamp() ? MediaKind::Audio : MediaKind::Video;
        if (blocked[blockIndexOf(kind)])
            return;
        const MediaTag* head = kind == MediaKind::Audio ? audio : video;
        const MediaTag* other = kind == MediaKind::Audio ? video : audio;
        if (!head) {
            noMoreInput(kind, other != nullptr);
            return;
        }
        if (checkFormatChange(kind)) {
            blocked[blockIndexOf(kind)] = true;
            m_decodeAheadLimit = head->timestamp();
            continue;
        }
        uint32_t time = head->timestamp();
        if (kind == MediaKind::Audio) {
            m_state.lastAudioMs = int32_t(time);
        } else {
            // A file's video without sound whose next picture lies far ahead moves the play head
            // there rather than holding the last picture over the gap: once the play head has
            // reached the last picture before the gap, which the pipeline may have taken well
            // ahead of it. Until then the picture after the gap waits, so that those before it
            // show first. It waits too while the clock is to restart (the stream starts, buffers
            // again or is paused): handed on then, it would itself become the last picture the
            // play head must reach, and the stream would hold the one before the gap all the way
            // over it. The play head of a restart is where the clock will run from, so that the
            // pictures after a jump follow it.
            int64_t playHead = m_state.timeDirty ? m_state.pauseTimeMs : m_state.currentTimeMs;
            if (m_state.progressiveReader && m_state.audioFormat == FeederState::kNoFormat && m_state.videoSeen
                && int64_t(time) > playHead + kVideoGapJumpMs) {
                if (m_state.timeDirty || m_state.currentTimeMs < m_state.lastVideoMs) {
                    blocked[blockIndexOf(kind)] = true;
                    continue;
                }
                m_state.pauseTimeMs = int32_t(std::min<uint32_t>(time, INT32_MAX));
                m_state.timeDirty = true;
            }
            m_state.lastVideoMs = int32_t(time);
            m_state.videoSeen = true;
        }
        if (time > m_decodeAheadLimit) {
            blocked[blockIndexOf(kind)] = true;
            continue;
        }
        if (submitSample(kind))
            continue;
        blocked[blockIndexOf(kind)] = true;
        MediaKind otherKind = otherKindOf(kind);
        if (!blocked[blockIndexOf(otherKind)] && m_queues->head(otherKind))
            continue;
        if (kind == MediaKind::Video)
            checkAudioEnded(time);
        return;
    }
}

// The sound has ended while the video goes on: the stream plays its video alone, its clock the
// pictures' rather than the sound's, from where it stands.
void DataFeeder::checkAudioEnded(uint32_t refusedVideoMs)
{
    FeederState& s = m_state;
    if (m_queues->head(MediaKind::Audio) || s.audioFormat == FeederState::kNoFormat || s.lastAudioMs >= int64_t(refusedVideoMs)
        || s.timeDirty || s.decodeMode != 2 || int64_t(s.lastAudioMs) >= s.streamTimeMs + kAudioEndedMs
        || s.startedMidStream)
        return;
    s.pauseTimeMs = int32_t(std::min<int64_t>(s.streamTimeMs, INT32_MAX));
    s.audioFormat = FeederState::kNoFormat;
    s.audioFormatByte = FeederState::kNoFormat;
    s.timeDirty = true;
}

// The chosen kind has nothing queued.
void DataFeeder::noMoreInput(MediaKind missing, bool otherHead)
{
    FeederState& s = m_state;
    // Neither kind waits: when every picture was handed on before the last sound, no picture is
    // ever refused behind it, and the video goes on alone past the sound's end all the same.
    if (missing == MediaKind::Audio && !otherHead && s.videoSeen && s.lastVideoMs > s.lastAudioMs)
        checkAudioEnded(uint32_t(s.lastVideoMs));
    bool draining = m_queues->isDraining();
    bool ended = otherHead ? s.progressive && draining
                           : s.playStopped || s.completionHeld || (s.progressive && !s.completionHeld && draining);
    if (ended && !s.paused) {
        if (otherHead)
            return;
        if (!s.drainRequested) {
            s.drainRequested = true;
            m_pipeline->drain();
        }
        if (!s.completeSent && s.decodeMode == 1 && m_pipeline->drained()) {
            m_queues->runDry();
            s.endOfStreamPending = true;
        }
    }
    if (m_queues->bufferTimeMs() && m_queues->bufferedLengthMs() < kRunDryMs && !m_queues->head(MediaKind::Other) && !draining
        && !s.startedMidStream)
        m_queues->runDry();
    if (s.paused && !s.progressive && !s.drainRequested && !m_queues->head(MediaKind::Video) && draining) {
        s.drainRequested = true;
        m_pipeline->drain();
    }
}

bool DataFeeder::offer(const std::shared_ptr<MediaSample>& sample)
{
    return m_pipeline && m_pipeline->queueSample(sample);
}

// The samples waiting from an earlier pass go first: sound and markers, then pictures, each in
// order, each group stopping at the first refusal.
bool DataFeeder::flushPending()
{
    for (bool video : { false, true }) {
        for (auto it = m_pending.begin(); it != m_pending.end();) {
            const std::shared_ptr<MediaSample>& sample = *it;
            bool isVideo = sample->type == MediaSample::kVideo || sample->type == MediaSample::kVideoFormatChange;
            if (isVideo != video) {
                ++it;
                continue;
            }
            if (!offer(sample))
                break;
            if (video && sample->tag && isAvcSequenceHeader(*sample->tag)
                && (!m_avcConfig || !samePayload(*sample->tag, m_avcConfig->tag.get())))
                m_avcConfig = sample;
            it = m_pending.erase(it);
        }
    }
    return m_pending.empty();
}

// A video command frame of a client-side seek is not decoded: true when it was consumed.
bool DataFeeder::commandFrame(const MediaTag& tag)
{
    uint8_t command = tag.dataSize() >= 2 ? tag.payloadU8(1) : 0xFF;
    if (command > kLastSeekCommand) {
        m_queues->take(MediaKind::Video);
        return true;
    }
    const MediaTag* next = m_queues->afterHead(MediaKind::Video);
    bool seekStarts = command == 0 || command == 2;
    if (seekStarts && !next)
        return false;
    bool nextEndsSeek = next && isVideoCommandFrame(*next) && (next->payloadU8(1) == 1 || next->payloadU8(1) == 3);
    uint32_t time = tag.timestamp();
    if (!m_state.seekInProgress && !nextEndsSeek && m_state.awaitFirstFrame) {
        m_pipeline->seek(int32_t(std::min<uint32_t>(time + 1, INT32_MAX)));
        requeueKeyframe();
        requeueAacConfig(int32_t(std::min<uint32_t>(time + 1, INT32_MAX)));
        if (!m_queues->head(MediaKind::Audio) && m_state.audioFormat != FeederState::kNoFormat)
            queueGapMarker(time + 1);
    }
    m_state.skipToKeyframe = seekStarts;
    m_queues->take(MediaKind::Video);
    return true;
}

// Hands the head message of a kind to the pipeline: true when it was taken (or consumed).
bool DataFeeder::submitSample(MediaKind kind)
{
    if (!flushPending())
        return false;
    const MediaTag* head = m_queues->head(kind);
    if (!head)
        return false;
    if (kind == MediaKind::Video && isVideoCommandFrame(*head))
        return commandFrame(*head);
    int32_t shift = 0;
    if (kind == MediaKind::Video && m_state.skipToKeyframe) {
        // Within a client-side seek each picture needs the one after it to be known.
        const MediaTag* next = m_queues->afterHead(MediaKind::Video);
        if (!next)
            return false;
        shift = isVideoCommandFrame(*next) ? 1 : -1;
    }
    std::shared_ptr<MediaSample> sample = sampleOf(m_queues->take(kind));
    if (shift > 0 || sample->timeMs > 0)
        sample->timeMs += uint32_t(shift);
    if (kind == MediaKind::Audio)
        m_state.lastAudioEmpty = sample->type == MediaSample::kAudioGap;
    if (!offer(sample)) {
        m_queues->putBack(kind, std::move(sample->tag));
        return false;
    }
    ++m_samplesSubmitted;
    if (m_state.keepPlayed && sample->tag)
        m_queues->keepHandedOn(*sample->tag);
    if (m_state.replayMode)
        m_replay.keep(sample, false);
    if (sample->frameClass == MediaSample::kConfiguration && sample->tag) {
        if (sample->type == MediaSample::kAudio)
            m_aacConfig = sample;
        else if (isAvcSequenceHeader(*sample->tag))
            m_avcConfig = sample;
    } else if (!m_state.replayMode && sample->type == MediaSample::kVideo
        && sample->frameClass == MediaSample::kKeyFrame) {
        m_keyframe = sample;
    }
    return true;
}

bool DataFeeder::matchesCapabilities(uint32_t videoCodec, uint32_t audioFormat)
{
    DecoderPipeline::Capabilities capabilities = m_pipeline->capabilities();
    return listContains(capabilities.videoCodecs, videoCodec) && listContains(capabilities.audioFormats, audioFormat);
}

// A head whose format differs from the one in force: the pipeline takes the new format (a
// format change sample goes first), the head waits for the other kind, or the decoders must be
// rebuilt (`formatChanged`). True when the head must wait.
bool DataFeeder::checkFormatChange(MediaKind kind)
{
    FeederState& s = m_state;
    const MediaTag* audio = m_queues->head(MediaKind::Audio);
    const MediaTag* video = m_queues->head(MediaKind::Video);
    if (kind == MediaKind::Video) {
        if (video->dataSize() == 0 || isVideoCommandFrame(*video))
            return false;
        uint32_t codec = video->payloadU8(0) & 0xF;
        bool configuration = isAvcSequenceHeader(*video);
        bool newConfiguration = configuration && !(m_avcConfig && samePayload(*video, m_avcConfig->tag.get()));
        if (codec == s.videoCodecId && !newConfiguration)
            return false;
        if (matchesCapabilities(codec, s.audioFormat) && m_pipeline->reconfigureVideo(codec)) {
            auto change = std::make_shared<MediaSample>();
            change->type = MediaSample::kVideoFormatChange;
            change->length = 4;
            change->codecId = codec;
            if (!offer(change))
                return true;
            s.videoCodec = codec;
            s.videoCodecId = codec;
            if (configuration) {
                auto config = sampleOf(copyOfTag(*video));
                config->codecClass = MediaSample::kAvc;
                m_avcConfig = config;
            }
            return false;
        }
        if (audio
            && (audio->timestamp() < video->timestamp()
                || (audio->timestamp() == video->timestamp() && audio->dataSize() > 0
                    && audio->payloadU8(0) == s.audioFormatByte)))
            return true;
        if (newConfiguration)
            m_avcConfig.reset();
        s.formatChanged = true;
        s.forceSoftware = false;
        return true;
    }

    if (audio->dataSize() == 0 || audio->payloadU8(0) == s.audioFormatByte)
        return false;
    uint8_t byte = audio->payloadU8(0);
    uint32_t format = byte & 0xF0;
    if (matchesCapabilities(s.videoCodec, format)) {
        auto change = std::make_shared<MediaSample>();
        change->type = MediaSample::kAudioFormatChange;
        change->timeMs = audio->timestamp();
        change->codecId = byte;
        if (!offer(change))
            return true;
        s.audioFormat = format;
        requeueAacConfig(-1);
        if (!s.paused && !s.soundChannelOpen && s.decodeMode == 2) {
            s.timeDirty = true;
            s.pauseTimeMs = int32_t(std::min<uint32_t>(change->timeMs, INT32_MAX));
        }
        s.audioFormatByte = byte;
        return false;
    }
    if (video
        && (video->timestamp() < audio->timestamp()
            || (video->timestamp() == audio->timestamp() && video->dataSize() > 0
                && (video->payloadU8(0) & 0xF) == s.videoCodecId
                && !(isAvcSequenceHeader(*video) && !(m_avcConfig && samePayload(*video, m_avcConfig->tag.get()))))))
        return true;
    s.formatChanged = true;
    return true;
}

} // namespace media
