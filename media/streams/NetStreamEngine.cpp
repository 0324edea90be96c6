#include "media/streams/NetStreamEngine.h"

#include "media/streams/DecodePath.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>

namespace media {

using netconn::MediaKind;
using netconn::MediaTag;

namespace {

using DecodeGuard = std::lock_guard<foundation::PlatformCriticalSection>;

// Statuses after which the stream forgets what it knew about its media.
const char* const kFailureCodes[] = {
    "NetStream.Play.NoSupportedTrackFound",
    "NetStream.Play.FileStructureInvalid",
    "NetStream.Play.Failed",
    "NetStream.Play.StreamNotFound",
};

bool equalsIgnoringCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if (std::tolower(uint8_t(*a)) != std::tolower(uint8_t(*b)))
            return false;
    return *a == *b;
}

bool isFailureCode(const char* code)
{
    for (const char* failure : kFailureCodes)
        if (equalsIgnoringCase(code, failure))
            return true;
    return false;
}

// Content from this version hears the pause notifications and the seek start of a progressive
// stream.
constexpr int32_t kProgressiveNotifyVersion = 12;
// Content up to this version keeps the buffer's events quiet while a progressive stream pauses.
constexpr int32_t kQuietPauseVersion = 14;

// The handler name a script-data message starts with: its first AMF0 value when that is a
// string; empty otherwise. An AMF3 data message carries one 0 byte first.
std::string handlerName(const MediaTag& message)
{
    uint32_t at = message.type() == uint8_t(netconn::MessageType::Amf3Data) ? 1 : 0;
    uint32_t size = message.dataSize();
    if (size < at + 3 || message.payloadU8(at) != 2)
        return std::string();
    uint32_t length = uint32_t(message.payloadU8(at + 1)) << 8 | message.payloadU8(at + 2);
    if (length > size - at - 3)
        return std::string();
    return std::string(reinterpret_cast<const char*>(message.data()) + at + 3, length);
}

bool startsWithIgnoringCase(const std::string& text, const char* prefix)
{
    size_t n = std::strlen(prefix);
    return text.size() >= n && equalsIgnoringCase(text.substr(0, n).c_str(), prefix);
}

// A stream time in the decode state's 32-bit fields.
int32_t decodeTimeOf(int64_t ms)
{
    return int32_t(std::clamp<int64_t>(ms, INT32_MIN, INT32_MAX));
}

} // namespace

NetStreamEngine::NetStreamEngine(NetStreamHost& host, const VideoDecoderFactory& factory)
    : m_host(host)
    , m_playBuffer(*static_cast<PlayBufferEngine*>(this))
{
    m_playBuffer.setDecodeLock(&m_feeder.decodeLock());
    m_pipeline = std::make_unique<SoftwarePipeline>(decodeLock(), [this] { return m_host.makeSound(); }, factory);
    m_pipeline->video().setFramePool(&m_frameSink.framePool());
    m_feeder.setPipeline(m_pipeline.get());
}

NetStreamEngine::~NetStreamEngine()
{
    m_frameSink.setReadable(false);
    // The feeder reads the play buffer and feeds the pipeline, which go first.
    m_feeder.stop();
    releaseReader();
}

// Status delivery.

void NetStreamEngine::notifyStatus(
    const char* code, const char* level, const std::string& description, const std::string& details)
{
    if (isFailureCode(code))
        dropCapturedMetaData();
    ++m_statusDepth;
    m_host.deliverStatus(code, level, description, details);
    --m_statusDepth;
    // A close the handler asked for runs now that the delivery has returned.
    if (m_statusDepth == 0 && m_closePending) {
        m_closePending = false;
        closeNow();
    }
}

void NetStreamEngine::reportReaderStatus(const char* code, const char* level, const std::string& details)
{
    notifyStatus(code, level, std::string(), details);
}

void NetStreamEngine::dropCapturedMetaData()
{
    m_resourceName.clear();
    m_rawMetaData.clear();
    m_host.dropMetaData();
}

// Play, seek, pause, close.

void NetStreamEngine::releaseReader()
{
    if (!m_reader)
        return;
    ProgressiveMediaReader* reader = m_reader;
    m_reader = nullptr;
    reader->release();
}

// Decode lock held: every decode field back to its idle value.
void NetStreamEngine::reset()
{
    m_metaDataOnly = false;
    m_audioFormat = kNoFormat;
    m_decode = FeederState();
    m_foundMedia = false;
    m_running = false;
    m_seekCompletePending = m_stepInProgress = false;
    m_decodeFailed = false;
    m_decodeAhead.clear();
    m_decodeAheadMode = false;
    m_feeder.setQueues(m_playBuffer);
    m_resetOnDetach = false;
}

void NetStreamEngine::setDisplay(bool attached, uint32_t renderFlags, const std::shared_ptr<VideoTextureSink>& texture,
    const std::shared_ptr<HardwareSurfaceProvider>& capability)
{
    bool moved = capability && m_frameSink.setCapabilityObject(capability);
    m_displayAttached = attached;
    m_displayFlags = renderFlags;
    DecodePathRequest request;
    request.display = attached;
    request.displayFlags = renderFlags;
    bool textureMode = attached && (renderFlags & DecodePathRequest::kVideoTextureFlag) && texture;
    bool rebuild = m_frameSink.setDisplay(textureMode ? texture : nullptr, rendersToStageVideo(request));
    if (moved || rebuild)
        restartDecoding();
    // The decoders were made for the old view's surfaces: what they left decoded for it goes
    // too, rather than waiting in the pool for the new view's pictures.
    if (moved)
        m_frameSink.drainPool();
}

void NetStreamEngine::decodersReady()
{
    m_picturesAtSetup = m_pipeline->video().picturesShown();
    m_frameSink.setReadable(true);
}

const glimt::video::VideoCodecHandle* NetStreamEngine::readablePicture() const
{
    StreamVideoOutput& video = m_pipeline->video();
    if (!m_frameSink.isReadable() || video.picturesShown() == m_picturesAtSetup)
        return nullptr;
    return video.shownPicture();
}

bool NetStreamEngine::decodesInHardware() const
{
    // The codec the video thread decoded last made the pictures shown; the frame step hears of
    // the codec the feeder handed on only at its next pass, which may come after the first
    // picture of a play is shown.
    uint8_t decoded = m_pipeline->video().decodedCodec();
    return (decoded ? decoded : m_videoCodec) == StreamVideoDecoder::kAvcCodec;
}

void NetStreamEngine::suspendForBackground()
{
    if (m_mode != kPlaying)
        return;
    {
        DecodeGuard guard(decodeLock());
        if (m_decode.paused || m_decode.backgroundSuspended)
            return;
        m_decode.backgroundSuspended = true;
        holdClock();
        m_heardMs = -1;
    }
    // The sound stops now: the player may not step the stream again before it comes back.
    m_pipeline->service(false);
    m_host.setTransmit(false);
}

// A stream that was suspended asks for its media again while it still counts as suspended.
void NetStreamEngine::resumeFromBackground()
{
    bool suspended = isBackgroundSuspended();
    if (suspended && m_mode == kPlaying)
        m_host.setTransmit(true);
    {
        DecodeGuard guard(decodeLock());
        m_decode.backgroundSuspended = false;
    }
    m_feeder.wake();
}

bool NetStreamEngine::isBackgroundSuspended()
{
    DecodeGuard guard(decodeLock());
    return m_decode.backgroundSuspended;
}

uint32_t NetStreamEngine::decodeMode()
{
    DecodeGuard guard(decodeLock());
    return m_decode.decodeMode;
}

// Decode lock held, the feeder stopped: the decoding path of a new play and the decoders its
// pipeline may take.
void NetStreamEngine::chooseDecoders()
{
    DecodePathRequest request;
    request.display = m_displayAttached;
    request.displayFlags = m_displayFlags;
    request.forceSoftware = m_decode.forceSoftware;
    m_decode.decodeMode = chooseDecodeMode(request, m_pipeline->capabilities().decodeKind);
    VideoDecoderChoice choice;
    choice.skipHardware = !m_useHardwareDecoder;
    choice.refuseBroadcom = m_refuseBroadcom;
    m_pipeline->video().setDecoderChoice(choice);
}

void NetStreamEngine::resetFrameSink()
{
    uint32_t pictures = m_pipeline->video().picturesDecoded();
    bool produced = pictures != m_picturesAtDisplayChange || m_frameSink.producedFrames();
    m_picturesAtDisplayChange = pictures;
    if (produced && m_mode == kPlaying)
        restartDecoding();
    m_frameSink.reset();
}

void NetStreamEngine::restartDecoding()
{
    if (m_mode != kPlaying)
        return;
    m_frameSink.setReadable(false);
    // The feeder's passes take the decode lock: it stops before the decoders go.
    m_feeder.stop();
    {
        DecodeGuard guard(decodeLock());
        m_pipeline->restart();
        chooseDecoders();
        FeederQueues& queues = activeQueues();
        queues.lockQueues();
        uint32_t playHead = uint32_t(std::max<int32_t>(m_decode.currentTimeMs, 0));
        if (!m_feeder.restartFromReplay(playHead))
            restartAtQueuedKeyFrame();
        queues.unlockQueues();
        // The clock stands where decoding restarts until the buffer runs again.
        m_running = false;
        m_heardMs = -1;
    }
    m_frameSink.renderStateDue();
    decodersReady();
    m_feeder.start();
}

// Both locks held: without a replay buffer to restart from, decoding starts again at the first
// key frame queued (the pictures before it cannot be decoded without what the old decoder saw),
// at the time of the sound's head so that the sound and the pictures start together, behind the
// configurations in force. The samples taken before the heads are lost with the old decoders.
void NetStreamEngine::restartAtQueuedKeyFrame()
{
    m_feeder.clearPending();
    FeederQueues& queues = activeQueues();
    while (const MediaTag* head = queues.head(MediaKind::Video)) {
        if (isRestartableKeyFrame(*head))
            break;
        queues.take(MediaKind::Video);
    }
    const MediaTag* audio = queues.head(MediaKind::Audio);
    if (queues.head(MediaKind::Video) && audio && m_decode.audioFormat != FeederState::kNoFormat) {
        std::unique_ptr<MediaTag> keyFrame = queues.take(MediaKind::Video);
        keyFrame->setTimestamp(audio->timestamp());
        queues.putBack(MediaKind::Video, std::move(keyFrame));
    }
    restartFromHeads();
    m_feeder.requeueAacConfig(-1);
    m_feeder.requeueKeyframe();
}

// What every play does, whatever it plays.
void NetStreamEngine::startPlay()
{
    releaseReader();
    m_frameSink.setReadable(false);
    // The feeder's passes take the decode lock: it stops before the lock is taken.
    m_feeder.stop();
    DecodeGuard guard(decodeLock());
    reset();
    m_frameSink.renderStateDue();
    m_pipeline->restart();
    m_feeder.resetSamples();
    m_decode.awaitFirstFrame = true;
    chooseDecoders();
    // The texture only stores the flag: it is told under the decode lock.
    decodersReady();
    m_bufferTimeMs = std::max(m_bufferTimeMs.load(), kMinProgressiveBufferMs);
    m_mode = kPlaying;
    m_decode.paused = false;
    m_decode.streamTimeMs = 0;
    m_playBuffer.setBufferTime(m_bufferTimeMs);
    m_playBuffer.reset(false, false);
    m_playBuffer.setProgressivePause(true);
    m_decode.timeDirty = true;
    m_decode.pauseTimeMs = 0;
}

bool NetStreamEngine::play(const std::string& name)
{
    startPlay();
    m_dataGeneration = false;
    m_fromServer = false;
    m_reader = new ProgressiveMediaReader(*this, m_host.hasScriptObject(), m_host.contentVersion());
    m_reader->clearRing();
    markSource();

    std::string url = name;
    url.erase(0, url.find_first_not_of(' '));
    if (startsWithIgnoringCase(url, "asfunction:") || !m_host.loadAllowed(name))
        return false;
    m_resourceName = name;
    return m_reader->open(name);
}

// What the feeder knows of the source: a file or appended bytes (not a server's stream), and a
// file's reader. The play is set up: the feeder starts handing its media to the pipeline.
void NetStreamEngine::markSource()
{
    {
        DecodeGuard guard(decodeLock());
        m_decode.progressive = !m_fromServer;
        m_decode.progressiveReader = m_reader != nullptr;
        m_pipeline->setDecodeAhead(SoftwarePipeline::decodeAheadFor(m_bufferTimeMs));
    }
    m_feeder.start();
}

bool NetStreamEngine::preloadMetaData(const std::string& name)
{
    bool reading = play(name);
    m_metaDataOnly = reading;
    return reading;
}

bool NetStreamEngine::feedDownload(const uint8_t* data, uint64_t length, int64_t contentLength)
{
    if (!m_reader || m_dataGeneration)
        return false;
    m_reader->feed(data, length, contentLength);
    return true;
}

void NetStreamEngine::playAppended()
{
    startPlay();
    m_dataGeneration = true;
    m_fromServer = false;
    markSource();
    m_appendParser.resetBegin();
    // An empty audio message at the base time starts the appended timeline.
    auto start = std::make_unique<MediaTag>(0);
    start->setType(netconn::MessageType::Audio);
    start->setTimestamp(m_appendParser.lastMs());
    m_playBuffer.queue(std::move(start), false);
}

void NetStreamEngine::playFromServer(uint32_t startMs, const std::string& name)
{
    uint32_t bufferMs = m_bufferTimeMs;
    startPlay();
    m_resourceName = name;
    m_dataGeneration = true;
    m_fromServer = true;
    setEngineBufferTime(bufferMs);
    m_recordedOnServer = false;
    m_playStarted = false;
    m_restartAtNextMessage = false;
    m_switchOffsetMs = -1;
    m_playBuffer.setTransitionPending(false);
    markSource();
    followInBufferSeek();
    restartAt(startMs);
}

void NetStreamEngine::receiveMessage(std::unique_ptr<MediaTag> message)
{
    if (!m_fromServer || m_mode != kPlaying)
        return;
    if (activeQueues().isDraining()) {
        DecodeGuard guard(decodeLock());
        m_decode.playStopped = false;
    }
    m_playBuffer.clearDraining();
    m_decodeAhead.clearDraining();
    if (m_restartAtNextMessage) {
        m_restartAtNextMessage = false;
        restartAt(message->timestamp());
    }
    m_receivedSinceRestart = true;
    if (message->kind() == MediaKind::Audio && message->dataSize() > 0) {
        if (!admitServerSound(*message))
            return;
        if (m_audioSkipped) {
            // An empty sound message before it: the sound output takes its time from it, not
            // from the sound left out.
            auto gap = std::make_unique<MediaTag>(0);
            gap->setType(netconn::MessageType::Audio);
            gap->setTimestamp(message->timestamp());
            queueReceived(std::move(gap));
            m_audioSkipped = false;
        }
    }
    queueReceived(std::move(message));
}

void NetStreamEngine::queueReceived(std::unique_ptr<MediaTag> message)
{
    if (!m_decodeAheadMode) {
        m_playBuffer.queue(std::move(message), false);
        return;
    }
    // The stream's figures count what arrives, wherever it waits.
    m_playBuffer.noteArrival(*message);
    m_decodeAhead.queue(std::move(message));
    m_feeder.wake();
}

FeederQueues& NetStreamEngine::activeQueues()
{
    if (m_decodeAheadMode)
        return m_decodeAhead;
    return m_playBuffer;
}

// Decode lock taken, then the decode-ahead queues' lock, then the play buffer's: the order of
// the feeder's passes.
void NetStreamEngine::followDecodeAhead(uint32_t bufferMs)
{
    bool ahead = bufferMs == 0 && m_fromServer && !m_reader && m_mode == kPlaying;
    if (ahead == m_decodeAheadMode)
        return;
    DecodeGuard guard(decodeLock());
    m_decodeAhead.lockQueues();
    m_playBuffer.lockBuffer();
    if (ahead) {
        // Script data first, so that what a handler sets up is there before the media it
        // describes.
        for (MediaKind kind : { MediaKind::Other, MediaKind::Video, MediaKind::Audio }) {
            while (std::unique_ptr<MediaTag> message = m_playBuffer.take(kind))
                m_decodeAhead.requeue(std::move(message));
        }
        m_feeder.setQueues(m_decodeAhead);
    } else {
        // A stream that has handed nothing on yet starts its timeline at the play head, as a
        // restart does, so that what waits counts as buffered from there.
        if (!foundSomethingToPlay()) {
            auto start = std::make_unique<MediaTag>(0);
            start->setType(netconn::MessageType::Audio);
            start->setTimestamp(uint32_t(std::max<int64_t>(playHeadMs(), 0)));
            m_playBuffer.append(std::move(start));
        }
        for (MediaKind kind : { MediaKind::Other, MediaKind::Video, MediaKind::Audio }) {
            while (std::unique_ptr<MediaTag> message = m_decodeAhead.take(kind))
                m_playBuffer.append(std::move(message));
        }
        m_decodeAhead.clear();
        m_feeder.setQueues(m_playBuffer);
    }
    m_playBuffer.unlockBuffer();
    m_decodeAhead.unlockQueues();
    m_decodeAheadMode = ahead;
    // The clock goes on from where the stream stands once the new queues let it run.
    if (!m_decode.timeDirty)
        pauseForRebuffer();
    m_feeder.wake();
}

void NetStreamEngine::emptyDecodeAhead()
{
    DecodeGuard guard(decodeLock());
    m_decodeAhead.clear();
}

void NetStreamEngine::restartAt(uint32_t ms, RestartMark mark)
{
    if (!m_fromServer || m_mode != kPlaying)
        return;
    m_audioBacklog.reset();
    m_lastAudioTimestamp = -1;
    m_audioSkipped = false;
    m_receivedSinceRestart = false;
    DecodeGuard guard(decodeLock());
    bool awaitServer = mark == RestartMark::Await;
    if (m_decodeAheadMode) {
        // Nothing buffered to keep: the stream takes what arrives from the new position once the
        // server begins it, and the feeder restarts from its first message.
        m_decodeAhead.clear();
        m_sendPending = awaitServer;
        if (awaitServer)
            m_playStarted = false;
        standAt(ms);
        return;
    }
    m_playBuffer.reset(awaitServer, false);
    standAt(ms);
    // An empty audio message at the new time starts the timeline there; forced past the wait
    // for the server, which drops only what the server sends.
    auto start = std::make_unique<MediaTag>(0);
    start->setType(netconn::MessageType::Audio);
    start->setTimestamp(ms);
    m_playBuffer.queue(std::move(start), awaitServer);
}

void NetStreamEngine::resetPlayBuffer(bool restartMark, bool keepContent)
{
    DecodeGuard guard(decodeLock());
    m_playBuffer.reset(restartMark, keepContent);
}

void NetStreamEngine::serverTransition()
{
    if (!m_reader && m_playBuffer.bufferTimeMs())
        m_playBuffer.setTransitionPending(false);
    m_switchOffsetMs = -1;
}

void NetStreamEngine::restartDecodingHere()
{
    DecodeGuard guard(decodeLock());
    standAt(m_decode.streamTimeMs);
}

int32_t NetStreamEngine::lastDecodedMs()
{
    DecodeGuard guard(decodeLock());
    return std::max(m_decode.lastAudioMs, m_decode.lastVideoMs);
}

void NetStreamEngine::endOfServerData()
{
    if (!m_fromServer || m_mode != kPlaying)
        return;
    {
        // The feeder drains the pipeline once it has handed on what is queued.
        DecodeGuard guard(decodeLock());
        m_decode.playStopped = true;
    }
    // The play buffer reports the flush of what is left, wherever it waits.
    m_playBuffer.drain();
    if (m_decodeAheadMode)
        m_decodeAhead.drain();
}

void NetStreamEngine::streamBegin(bool fromServer, bool keepContent)
{
    if (!m_fromServer || m_mode != kPlaying)
        return;
    {
        DecodeGuard guard(decodeLock());
        m_decode.playStopped = false;
    }
    m_playBuffer.clearDraining();
    m_decodeAhead.clearDraining();
    m_playStarted = true;
    if (fromServer)
        m_sendPending = false;
    if (!fromServer) {
        m_recordedOnServer = true;
        m_playBuffer.setProgressivePause(true);
        // A recording without a buffer time buffers as a file does, so that it may pause here.
        if (m_zeroBufferTime || m_bufferTimeMs == 0)
            setEngineBufferTime(kMinProgressiveBufferMs);
        return;
    }
    if (keepContent) {
        // The server continues where the buffer ends: the buffer plays on from what it holds,
        // and the clock from where it stands.
        DecodeGuard guard(decodeLock());
        m_playBuffer.reset(false, true);
        if (!m_decode.timeDirty)
            pauseForRebuffer();
        return;
    }
    // A stream that has taken nothing since it (re)started has nothing to drop, and its clock
    // already waits for the first message.
    m_restartAtNextMessage = m_receivedSinceRestart;
}

void NetStreamEngine::serverPlayStarted()
{
    if (!m_fromServer || m_mode != kPlaying)
        return;
    m_playStarted = true;
    if (pausesLocally())
        m_playBuffer.clearStopReached();
}

void NetStreamEngine::serverPlayStopped()
{
    if (!m_fromServer || m_mode != kPlaying)
        return;
    if (pausesLocally())
        m_playBuffer.setStopReached();
    if (m_playStarted)
        endOfServerData();
}

void NetStreamEngine::cutAtSwitch(uint32_t timeMs, bool addEndMarker)
{
    if (!m_reader && m_playBuffer.bufferTimeMs())
        m_playBuffer.cutAt(timeMs, addEndMarker);
    m_switchOffsetMs = -1;
}

void NetStreamEngine::appendBytes(const uint8_t* data, uint64_t length)
{
    if (!isAppending())
        return;
    m_playBuffer.clearDraining();
    m_appendParser.parse(data, length);
}

void NetStreamEngine::appendBytesAction(AppendAction action)
{
    if (!isAppending())
        return;
    switch (action) {
    case AppendAction::ResetBegin:
    case AppendAction::ResetSeek: {
        DecodeGuard guard(decodeLock());
        m_playBuffer.reset(false, false);
        if (action == AppendAction::ResetBegin)
            m_appendParser.resetBegin();
        else
            m_appendParser.resetSeek();
        standAt(m_appendParser.lastMs());
        return;
    }
    case AppendAction::EndSequence:
        m_appendParser.endSequence(0);
        m_playBuffer.drain();
        return;
    }
}

void NetStreamEngine::appendTag(std::unique_ptr<MediaTag> tag)
{
    m_playBuffer.queue(std::move(tag), false);
}

void NetStreamEngine::seekPoint(uint32_t timeMs, uint64_t position)
{
    m_host.seekPoint(timeMs / 1000.0, double(position));
}

void NetStreamEngine::seek(int32_t targetMs)
{
    if (m_mode != kPlaying || !m_reader)
        return;
    if (targetMs < 0 || m_seekCount >= kSeeksPerFrame) {
        notifyStatus("NetStream.Seek.Failed", "status");
        return;
    }
    ++m_seekCount;
    m_stepInProgress = false;
    m_seekCompletePending = false;
    {
        DecodeGuard guard(decodeLock());
        m_decode.seekTargetMs = targetMs;
        m_decode.seekInProgress = true;
        m_playBuffer.reset(false, false);
        m_reader->clearRing();
        m_reader->requestSeek(targetMs);
        standAt(targetMs);
    }
    reportSeekStart(uint32_t(targetMs));
}

void NetStreamEngine::reportSeekStart(uint32_t targetMs)
{
    if (m_host.contentVersion() >= kProgressiveNotifyVersion)
        notifyStatus("NetStream.SeekStart.Notify", "status", "Start Seeking " + std::to_string(targetMs));
}

void NetStreamEngine::setInBufferSeek(bool on)
{
    m_inBufferSeek = on;
    followInBufferSeek();
    if (!inBufferSeekActive())
        m_playBuffer.clearPlayed();
}

void NetStreamEngine::setBufferTimeMax(double seconds)
{
    m_bufferTimeMaxMs = millisecondsOf(seconds);
    followInBufferSeek();
}

bool NetStreamEngine::seekInBuffer(uint32_t targetMs)
{
    if (m_mode != kPlaying || !inBufferSeekActive())
        return false;
    // Backwards no further than the oldest played message held; forwards short of the newest
    // queued one.
    int64_t current = playHeadMs();
    bool inside = int64_t(targetMs) == current;
    if (int64_t(targetMs) < current) {
        uint32_t oldest = m_playBuffer.oldestPlayedTime();
        inside = oldest != PlayBuffer::kNone && targetMs >= oldest;
    } else if (int64_t(targetMs) > current) {
        inside = targetMs < m_playBuffer.newestTime();
    }
    if (!inside || !moveInBuffer(targetMs))
        return false;
    m_stepInProgress = false;
    m_seekCompletePending = false;
    m_playBuffer.markSeekNotify(targetMs);
    return true;
}

bool NetStreamEngine::moveInBuffer(uint32_t targetMs)
{
    DecodeGuard guard(decodeLock());
    if (!m_playBuffer.seekInBuffer(targetMs, hasAudioFormat()))
        return false;
    m_playBuffer.reset(false, true);
    // The target, not the key frame decoding restarts from, is where the clock stands and the
    // first picture shown: the feeder starts decoding no earlier than that key frame.
    m_decode.seekTargetMs = decodeTimeOf(targetMs);
    m_decode.seekInProgress = true;
    standAt(targetMs);
    return true;
}

int64_t NetStreamEngine::stepInBuffer(int32_t frames)
{
    if (m_mode != kPlaying || !inBufferSeekActive() || seekInProgress())
        return -1;
    int64_t head = m_host.shownPictureMs();
    if (head < 0)
        head = presentationTimeMs();
    int64_t target = m_playBuffer.stepTarget(frames, head);
    if (target < 0 || target > int64_t(UINT32_MAX) || !moveInBuffer(uint32_t(target)))
        return -1;
    m_playBuffer.markStepNotify();
    m_stepInProgress = true;
    m_seekCompletePending = false;
    return target;
}

uint32_t NetStreamEngine::backBufferLength()
{
    return inBufferSeekActive() ? m_playBuffer.backBufferLength(playHeadMs()) : 0;
}

void NetStreamEngine::pause(bool pause, bool notify)
{
    if (m_mode != kPlaying)
        return;
    bool paused;
    {
        DecodeGuard guard(decodeLock());
        if (pause != m_decode.paused) {
            m_decode.paused = pause;
            holdClock();
        }
        paused = m_decode.paused;
    }
    if (notify && m_host.contentVersion() >= kProgressiveNotifyVersion) {
        if (paused)
            notifyStatus("NetStream.Pause.Notify", "status", "Pausing");
        else
            notifyStatus("NetStream.Unpause.Notify", "status", "Unpausing");
    }
}

void NetStreamEngine::togglePause()
{
    pause(!isPaused());
}

void NetStreamEngine::close()
{
    if (m_statusDepth > 0) {
        m_closePending = true;
        return;
    }
    closeNow();
}

void NetStreamEngine::closeNow()
{
    m_dataGeneration = false;
    m_fromServer = false;
    m_recordedOnServer = false;
    m_playStarted = false;
    m_frameSink.setReadable(false);
    m_feeder.stop();
    {
        DecodeGuard guard(decodeLock());
        m_pipeline->stop();
        // The samples kept for a rebuilt decoder (the replay buffer holds up to about 3 MiB).
        m_feeder.resetSamples();
        m_playBuffer.reset(false, false);
        releaseReader();
        reset();
        m_playBuffer.setBufferTime(m_bufferTimeMs);
        m_decode.paused = false;
        m_decode.streamTimeMs = 0;
        m_mode = kIdle;
        m_maxPauseBufferTimeMs = kMaxPauseBufferMs;
        m_decode.timeDirty = false;
        m_resetOnDetach = m_displayAttached && m_host.showsOnVideo() && m_pipeline->video().shownPicture();
    }
    // With no Video to keep it on show, the last picture goes as the decoders did.
    if (!m_resetOnDetach)
        releaseShownPicture();
    dropCapturedMetaData();
}

void NetStreamEngine::displayDetached()
{
    if (std::exchange(m_resetOnDetach, false))
        releaseShownPicture();
}

// The picture on show goes, and the texture that showed it (it keeps what it uploaded) holds
// none either.
void NetStreamEngine::releaseShownPicture()
{
    m_pipeline->video().releaseShown();
    m_frameSink.pictureCleared();
}

// The play ends: the stream is closed first, so that a handler of either status finds it idle.
void NetStreamEngine::playFailed()
{
    closeNow();
    notifyStatus("NetStream.Play.Failed", "status");
    notifyStatus("NetStream.Play.Stop", "status");
}

void NetStreamEngine::closeStream()
{
    close();
}

ReaderSource NetStreamEngine::resolveSource(const std::string& url)
{
    return m_host.resolveSource(url);
}

uint32_t NetStreamEngine::millisecondsOf(double seconds)
{
    double ms = seconds * 1000;
    if (!(ms > 0))
        return 0;
    return ms >= 4294967295.0 ? 4294967295u : uint32_t(ms);
}

// A progressive stream catches up by its own reader; one that takes appended bytes, or a
// server's stream, runs fast when more than this is buffered.
void NetStreamEngine::setBackBufferTime(double seconds)
{
    if (m_reader && !m_dataGeneration)
        return;
    m_backBufferTimeMs = millisecondsOf(seconds);
}

void NetStreamEngine::setBufferTime(double seconds)
{
    double ms = seconds * 1000;
    uint32_t value = std::isnan(ms) || ms < 0 ? 0 : ms >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(ms);
    m_zeroBufferTime = value == 0;
    // A progressive stream never buffers less than its floor.
    if (m_reader)
        value = std::max(value, kMinProgressiveBufferMs);
    setEngineBufferTime(value);
}

void NetStreamEngine::setEngineBufferTime(uint32_t ms)
{
    followDecodeAhead(ms);
    m_bufferTimeMs = ms;
    m_playBuffer.setBufferTime(ms);
    followInBufferSeek();
    DecodeGuard guard(decodeLock());
    m_pipeline->setDecodeAhead(SoftwarePipeline::decodeAheadFor(ms));
}

int64_t NetStreamEngine::bytesLoaded() const
{
    return m_reader ? m_reader->storedBytes() : 0;
}

uint64_t NetStreamEngine::progressiveBufferBytes()
{
    return (m_reader ? m_reader->memoryBytes() : 0) + m_appendParser.heldBytes();
}

uint64_t NetStreamEngine::heldBytes()
{
    using netconn::MediaKind;
    return uint64_t(bufferedBytes(MediaKind::Audio)) + bufferedBytes(MediaKind::Video) + bufferedBytes(MediaKind::Other)
        + progressiveBufferBytes();
}

int64_t NetStreamEngine::bytesTotal() const
{
    return m_reader ? m_reader->totalLength() : 0;
}

uint32_t NetStreamEngine::bufferLength()
{
    if (m_decodeAheadMode)
        return m_decodeAhead.length();
    return m_playBuffer.bufferedLength(true);
}

// Counted in messages of the stream's step, not as a span of times: sound left out leaves a gap
// between the times, and the feeder splits the sound between the play buffer and the pipeline.
// Both are counted under the decode lock, which each of the feeder's passes holds while it moves
// messages from one to the other: a pass between the two counts would count its messages twice.
uint32_t NetStreamEngine::soundWaitingMs()
{
    DecodeGuard guard(decodeLock());
    uint64_t messages = m_decodeAheadMode ? m_decodeAhead.queuedMessages(MediaKind::Audio) : m_playBuffer.queuedMessages(MediaKind::Audio);
    messages += m_pipeline->waitingSoundSamples();
    NetStreamSound* sound = m_pipeline->sound();
    uint64_t outputMs = sound ? sound->waitingMs() : 0;
    return uint32_t(std::min<uint64_t>(messages * m_audioStepMs + outputMs, UINT32_MAX));
}

// What the stream holds on purpose (its buffer time) is not a backlog.
uint32_t NetStreamEngine::soundBeyondBufferMs()
{
    uint32_t waiting = soundWaitingMs();
    uint32_t buffer = m_bufferTimeMs.load();
    return waiting > buffer ? waiting - buffer : 0;
}

bool NetStreamEngine::admitServerSound(const MediaTag& message)
{
    // Steps longer than this are jumps (a seek, a gap), not the media of one message.
    constexpr int64_t kLongestAudioStepMs = 1000;
    int64_t timestamp = message.timestamp();
    int64_t step = timestamp - m_lastAudioTimestamp;
    if (m_lastAudioTimestamp >= 0 && step > 0 && step <= kLongestAudioStepMs)
        m_audioStepMs = uint32_t(step);
    m_lastAudioTimestamp = timestamp;
    bool speech = StreamAudioBacklog::isSpeech(uint8_t(message.payloadU8(0) >> 4));
    if (m_audioBacklog.admit(uint32_t(timestamp), m_audioStepMs, soundBeyondBufferMs(), m_host.now(), speech)
        == StreamAudioBacklog::Admission::Take)
        return true;
    m_audioSkipped = true;
    return false;
}

// A server's sound output shortens what it decodes while too much waits to be heard.
void NetStreamEngine::catchUpSound()
{
    NetStreamSound* sound = soundOutput();
    if (!m_fromServer || !sound)
        return;
    sound->setCatchUpStep(m_audioBacklog.catchUpStep(soundBeyondBufferMs()));
}

uint32_t NetStreamEngine::queuedSpanMs()
{
    // What the pipeline took waits too: the span runs from the play head.
    if (!m_decodeAheadMode)
        return m_playBuffer.bufferedLength(true);
    // What waits in the decode-ahead queues, or the sound the pipeline holds ahead of what is
    // heard when that is longer. The decode lock is held over both, since each of the feeder's
    // passes holds it while it moves media from the queues to the pipeline.
    DecodeGuard guard(decodeLock());
    return std::max(m_decodeAhead.length(), m_pipeline->soundAheadMs());
}

// The clock.

double NetStreamEngine::time()
{
    DecodeGuard guard(decodeLock());
    return double(m_decode.streamTimeMs) / 1000;
}

int64_t NetStreamEngine::presentationTimeMs()
{
    DecodeGuard guard(decodeLock());
    return m_decode.streamTimeMs;
}

bool NetStreamEngine::isPaused()
{
    DecodeGuard guard(decodeLock());
    return m_decode.paused;
}

bool NetStreamEngine::seekInProgress()
{
    DecodeGuard guard(decodeLock());
    return m_decode.seekInProgress;
}

bool NetStreamEngine::foundSomethingToPlay()
{
    DecodeGuard guard(decodeLock());
    // The feeder's thread may have handed media on since the last step.
    return m_foundMedia || m_decode.videoSeen || m_decode.audioFormatByte != FeederState::kNoFormat;
}

int32_t NetStreamEngine::lastAudioMs()
{
    DecodeGuard guard(decodeLock());
    return m_decode.lastAudioMs;
}

int32_t NetStreamEngine::lastVideoMs()
{
    DecodeGuard guard(decodeLock());
    return m_decode.lastVideoMs;
}

void NetStreamEngine::setTimeDirty()
{
    DecodeGuard guard(decodeLock());
    m_decode.timeDirty = true;
}

int64_t NetStreamEngine::playHeadMs()
{
    DecodeGuard guard(decodeLock());
    // Until the feeder has chosen where decoding restarts, the stream stands where it moved to.
    return m_decode.timeDirty && m_decode.pauseTimeMs >= 0 ? m_decode.pauseTimeMs : m_decode.streamTimeMs;
}

uint32_t NetStreamEngine::currentTimeMs()
{
    DecodeGuard guard(decodeLock());
    if (!m_running)
        return uint32_t(std::max<int64_t>(playHeadMs(), 0));
    return uint32_t(m_anchorMs + int64_t(m_host.now() - m_anchorAt));
}

// The stream moved to a time (a seek, a server's restart, appended bytes reset): the clock
// stands there until the buffer runs, and what was decoded for the old position goes.
void NetStreamEngine::standAt(int64_t ms)
{
    DecodeGuard guard(decodeLock());
    m_decode.pauseTimeMs = decodeTimeOf(ms);
    m_decode.streamTimeMs = ms;
    m_decode.lastAudioMs = m_decode.lastVideoMs = decodeTimeOf(ms);
    m_decode.videoSeen = false;
    m_decode.timeDirty = true;
    m_running = false;
    m_heardMs = -1;
    // The pipeline drops what it holds for the old position at once, so that nothing of it is
    // shown or heard; the feeder chooses where decoding restarts from the new position's heads
    // and seeks the pipeline there.
    m_pipeline->seek(m_decode.pauseTimeMs);
    m_feeder.clearPending();
    // What was kept for the old position must never be given to a decoder of the new one.
    m_feeder.replayBuffer().clear();
    restartFromHeads();
    m_feeder.wake();
}

// Decode lock held: the feeder chooses where decoding restarts from the heads of the queues and
// seeks the pipeline there; the first picture from there shows at once.
void NetStreamEngine::restartFromHeads()
{
    m_decode.timeDirty = true;
    m_decode.pauseTimeMs = -1;
    m_decode.seekPending = true;
    m_decode.drainRequested = false;
    m_decode.startedMidStream = false;
    m_decode.skipToKeyframe = false;
    m_decode.awaitFirstFrame = true;
}

void NetStreamEngine::pauseForRebuffer()
{
    DecodeGuard guard(decodeLock());
    holdClock();
}

// Decode lock held: the clock stands until it is re-anchored, where the stream stands, or where
// a restart still pending puts it (a file's video jumping over a gap, run dry by the feeder in
// the pass that jumped, restarts after the gap, not before it).
void NetStreamEngine::holdClock()
{
    if (!m_decode.timeDirty)
        m_decode.pauseTimeMs = decodeTimeOf(m_decode.streamTimeMs);
    m_decode.timeDirty = true;
    m_running = false;
}

// Decode lock held.
void NetStreamEngine::reanchor(bool endOfData)
{
    if (!m_decode.timeDirty || m_decode.pauseTimeMs < 0)
        return;
    m_decode.streamTimeMs = m_decode.pauseTimeMs;
    if (m_decode.paused || m_decode.backgroundSuspended || !(endOfData || !activeQueues().isBuffering()))
        return;
    if (!m_decodeAheadMode)
        m_playBuffer.testFull();
    m_anchorAt = m_host.now();
    m_anchorMs = m_decode.pauseTimeMs;
    m_decode.pauseTimeMs = -1;
    m_decode.timeDirty = false;
    m_running = true;
}

uint32_t NetStreamEngine::catchUpIntervalMs()
{
    if ((m_reader && !m_dataGeneration) || hasAudioFormat())
        return 0;
    uint32_t limit = m_backBufferTimeMs;
    if (limit == 0)
        return 0;
    uint32_t queued = m_playBuffer.bufferedLength(true);
    if (queued < limit)
        return 0;
    uint32_t margin = limit > m_bufferTimeMs ? limit - m_bufferTimeMs : 0;
    uint32_t past = queued - limit;
    if (past > 2 * uint64_t(margin))
        return 16;
    return past > margin ? 32 : 64;
}

// A stream without sound whose buffer holds more than backBufferTime runs 1 ms fast at each
// catch-up interval, so that a live stream's delay does not grow without end. Decode lock held.
void NetStreamEngine::catchUp()
{
    if (!m_running || m_playBuffer.bufferedLength(true) <= m_backBufferTimeMs)
        return;
    uint32_t interval = catchUpIntervalMs();
    uint32_t now = m_host.now();
    if (interval == 0 || now - m_lastCatchUpAt < interval)
        return;
    ++m_anchorMs;
    m_lastCatchUpAt = now;
}

// The clock of a frame step, under the decode lock: re-anchored after a seek, a pause or
// buffering, stopped while the buffer refills, following the sound heard, caught up.
void NetStreamEngine::stepClock()
{
    DecodeGuard guard(decodeLock());
    bool endOfData = activeQueues().isDraining();
    reanchor(endOfData);
    if (m_playBuffer.bufferTimeMs() && m_playBuffer.isBuffering() && !endOfData && !m_decode.timeDirty)
        pauseForRebuffer();
    // While the stream's sound plays, the clock is the time of the sound heard; when it stops
    // (a gap, the end of the sound) the clock runs on from there.
    int64_t heardMs = 0;
    if (m_running && heardTime(heardMs)) {
        uint32_t now = m_host.now();
        if (heardMs != m_heardMs) {
            m_heardMs = heardMs;
            m_heardAt = now;
        }
        if (now - m_heardAt <= kAudioStallMs) {
            m_anchorMs = heardMs;
            m_anchorAt = now;
        }
    }
    catchUp();
    // The sound is heard while the clock runs: a format change of the sound then keeps the clock.
    m_decode.soundChannelOpen = m_running;
    // The play head the feeder reads (a file's video jumping over a gap goes from it), and
    // against which late disposable pictures are passed over while the stream decodes ahead.
    m_decode.currentTimeMs = decodeTimeOf(currentTimeMs());
    if (m_decodeAheadMode)
        m_decodeAhead.setPlayHead(m_running ? m_decode.currentTimeMs : DecodeAheadQueues::kNoPlayHead);
}

void NetStreamEngine::frameStep()
{
    // A preload takes the reader's script data first; what is left in its ring moves as in
    // play, so that its statuses (not found, a broken file) still reach the script.
    if (m_reader && m_metaDataOnly)
        m_reader->serviceDataOnly();
    if (m_reader)
        m_reader->serviceStatus();
    if (m_host.contentVersion() > kQuietPauseVersion || !m_reader || !isPaused())
        m_playBuffer.notifyStep();
    m_seekCount = 0;
    if (m_mode != kPlaying)
        return;

    if (m_metaDataOnly) {
        releaseDataOnly();
        return;
    }
    // A message the video thread refused since the last step fails the play.
    if (m_pipeline->video().takeFailure())
        m_decodeFailed = true;
    stepClock();
    // A decoder failure reported between steps (decoding runs on its own thread).
    if (m_decodeFailed) {
        playFailed();
        return;
    }
    if (!followFormatChange())
        return;
    followReplay();
    // A step while paused hands on what leads to the picture stepped to, which then shows.
    bool running;
    {
        DecodeGuard guard(decodeLock());
        running = m_running || (m_stepInProgress && m_decode.paused);
    }
    // The sound is heard while the clock runs; the feeder hands the media on by itself.
    m_pipeline->service(running);
    catchUpSound();
    followFeeder();
    if (running)
        releaseDueData();
    if (m_mode != kPlaying)
        return;
    // Pictures nobody takes would fill the video thread's frame list, which then decodes no
    // further: the feeder would stall behind it, and the stream would never reach its end.
    if (!std::exchange(m_hostPresents, false)) {
        showDuePicture(m_noConsumers);
        if (m_mode != kPlaying)
            return;
    }

    // A move served from the buffer is reported as begun (its notification waits for the play
    // buffer's next status step) before it is reported complete.
    if (m_seekCompletePending && !m_playBuffer.moveNotifyPending()) {
        m_seekCompletePending = false;
        std::string target;
        {
            DecodeGuard guard(decodeLock());
            target = std::to_string(m_decode.seekTargetMs);
            m_decode.seekTargetMs = -1;
        }
        if (m_stepInProgress) {
            m_stepInProgress = false;
            notifyStatus("NetStream.Step.Complete", "status", "Step Complete" + target);
        } else {
            notifyStatus("NetStream.Seek.Complete", "status", "Seek Complete " + target);
        }
    }
}

// The feeder met a format the pipeline does not follow (`formatChanged`) and hands nothing more
// on. The pipeline first plays out what it holds of the old format; then the decoders are torn
// down and set up again for the formats now at the heads of the queues, and the feeder restarts
// from there. When the pipeline decodes neither the play fails ("NetStream.Play.Failed", then
// "NetStream.Play.Stop"); with neither video nor sound queued it reports "NetStream.Play.Stop"
// and the feeder takes what comes later as at the start of a play. False when the play failed.
bool NetStreamEngine::followFormatChange()
{
    {
        DecodeGuard guard(decodeLock());
        if (!m_decode.formatChanged)
            return true;
        // Asked again each step: a seek meanwhile starts the pipeline afresh.
        m_pipeline->drain();
        // Played out: the sound heard, the play head at the last picture handed on, and the
        // video thread done with what it was handed: every picture decoded and, once due, shown
        // or passed over. A video thread that lags behind the clock (a loaded machine) would
        // otherwise lose the last pictures of the old format with the rebuild.
        if (!m_pipeline->soundDrained() || m_decode.streamTimeMs < m_decode.lastVideoMs
            || !m_pipeline->video().playedOut(m_decode.streamTimeMs))
            return true;
    }
    m_frameSink.setReadable(false);
    // The feeder's passes take the decode lock: it stops before the decoders go.
    m_feeder.stop();
    bool supported;
    bool nothing;
    {
        DecodeGuard guard(decodeLock());
        m_pipeline->restart();
        m_feeder.resetSamples();
        FeederQueues& queues = activeQueues();
        queues.lockQueues();
        const MediaTag* video = queues.head(MediaKind::Video);
        uint32_t codec = video && video->dataSize() ? uint32_t(video->payloadU8(0) & 0xF) : m_decode.videoCodecId;
        if (codec == 0)
            codec = kNoFormat;
        uint32_t audioByte = detectAudioFormat();
        queues.unlockQueues();
        uint32_t audioFormat = audioByte == kNoFormat ? kNoFormat : audioByte & 0xF0;
        DecoderPipeline::Capabilities capabilities = m_pipeline->capabilities();
        auto offers = [](const std::vector<uint32_t>& list, uint32_t id) { return std::find(list.begin(), list.end(), id) != list.end(); };
        nothing = codec == kNoFormat && audioFormat == kNoFormat;
        supported = offers(capabilities.videoCodecs, codec) && offers(capabilities.audioFormats, audioFormat);
        FeederState& s = m_decode;
        s.formatChanged = false;
        s.videoCodecId = s.videoCodec = codec;
        s.audioFormatByte = audioByte;
        s.audioFormat = audioFormat;
        // Decoding restarts where the feeder finds the new formats; the clock stands until then.
        restartFromHeads();
        m_running = false;
        m_heardMs = -1;
    }
    if (!nothing && !supported) {
        playFailed();
        return false;
    }
    if (!nothing)
        decodersReady();
    m_feeder.start();
    if (nothing)
        notifyStatus("NetStream.Play.Stop", "status");
    return m_mode == kPlaying;
}

// The replay buffer follows the play head; a decoder that took over from one that failed
// restarts from it.
void NetStreamEngine::followReplay()
{
    bool replay = m_pipeline->video().takeReplayRequest();
    DecodeGuard guard(decodeLock());
    if (!m_decode.replayMode)
        return;
    uint32_t playHead = uint32_t(std::max<int32_t>(m_decode.currentTimeMs, 0));
    if (!replay) {
        m_feeder.replayBuffer().trim(playHead);
        return;
    }
    FeederQueues& queues = activeQueues();
    queues.lockQueues();
    bool restarted = m_feeder.restartFromReplay(playHead);
    queues.unlockQueues();
    if (!restarted)
        return;
    // The clock stands at the restart until the buffer runs again.
    m_running = false;
    m_heardMs = -1;
    m_feeder.wake();
}

// The sound format byte the queued sound starts with: an empty message at the head is passed
// over for the one after it; sound starting 300 ms or more after the video counts as none for
// now; empty sound alone is taken as MP3. Queues' lock held.
uint32_t NetStreamEngine::detectAudioFormat()
{
    constexpr int64_t kLateSoundMs = 300;
    constexpr uint32_t kEmptySoundFormat = 47;
    FeederQueues& queues = activeQueues();
    const MediaTag* video = queues.head(MediaKind::Video);
    const MediaTag* audio = queues.head(MediaKind::Audio);
    if (audio && audio->dataSize() == 0 && queues.afterHead(MediaKind::Audio))
        audio = queues.afterHead(MediaKind::Audio);
    if (!audio)
        return kNoFormat;
    int64_t late = video ? int64_t(audio->timestamp()) - int64_t(video->timestamp()) : 0;
    if (late < kLateSoundMs && audio->dataSize() > 0)
        return audio->payloadU8(0);
    return video && late > 0 ? kNoFormat : kEmptySoundFormat;
}

// The time of the sound heard, while the stream's clock follows it: a stream the feeder switched
// to its video alone (its sound ended) runs on its own clock from where it stood.
bool NetStreamEngine::heardTime(int64_t& timeMs)
{
    return m_decode.audioFormat != FeederState::kNoFormat && m_pipeline->audioClock(timeMs);
}

// What the feeder hands on is kept for seeks inside the buffer while they are served. The
// feeder's thread hears of a change at once: media it hands on before the next frame step would
// otherwise be lost to those seeks (the start of a play, for one).
void NetStreamEngine::followInBufferSeek()
{
    DecodeGuard guard(decodeLock());
    m_decode.keepPlayed = inBufferSeekActive();
    m_playBuffer.setKeepPlayedMs(m_bufferTimeMaxMs);
}

// What the feeder's thread handed on: the formats in force and whether media was found. A seek
// of a stream without pictures is complete once its clock restarts.
void NetStreamEngine::followFeeder()
{
    followInBufferSeek();
    DecodeGuard guard(decodeLock());
    m_audioFormat = m_decode.audioFormatByte;
    if (m_decode.videoCodecId != FeederState::kNoFormat)
        m_videoCodec = m_decode.videoCodecId;
    if (m_decode.videoSeen || m_decode.audioFormatByte != FeederState::kNoFormat)
        m_foundMedia = true;
    if (m_decode.seekInProgress && m_decode.videoCodecId == FeederState::kNoFormat && !m_decode.timeDirty) {
        m_decode.seekInProgress = false;
        m_seekCompletePending = true;
    }
}

bool NetStreamEngine::presentPicture(DecodedFrameConsumers& consumers)
{
    m_hostPresents = true;
    return showDuePicture(consumers);
}

bool NetStreamEngine::showDuePicture(DecodedFrameConsumers& consumers)
{
    if (m_mode != kPlaying)
        return false;
    int64_t timeMs;
    {
        DecodeGuard guard(decodeLock());
        // No picture before the feeder has chosen where decoding restarts; none while the buffer
        // fills, but the first of a play or a seek.
        if (m_decode.timeDirty && m_decode.pauseTimeMs < 0)
            return false;
        if (m_playBuffer.bufferTimeMs() && m_playBuffer.isBuffering() && !m_playBuffer.isDraining()
            && !m_decode.awaitFirstFrame)
            return false;
        // Where the clock restarts once the step re-anchors it: the picture due there, not the
        // one due where the stream moved to before the feeder chose its restart point.
        timeMs = m_decode.timeDirty && m_decode.pauseTimeMs >= 0 ? m_decode.pauseTimeMs : m_decode.streamTimeMs;
        // A step while paused shows the picture stepped to, wherever decoding restarted.
        if (m_stepInProgress && m_decode.paused && m_decode.seekInProgress)
            timeMs = std::max<int64_t>(timeMs, m_decode.seekTargetMs);
    }
    if (!m_pipeline->video().present(timeMs, consumers))
        return false;
    int64_t shownMs = m_pipeline->video().shownTimeMs();
    {
        DecodeGuard guard(decodeLock());
        m_decode.lastFrameTimeMs = decodeTimeOf(shownMs);
        m_decode.awaitFirstFrame = false;
        if (m_decode.seekInProgress && shownMs >= m_decode.seekTargetMs) {
            m_decode.seekInProgress = false;
            m_seekCompletePending = true;
            // The paused stream stands at the picture it stepped to.
            if (m_stepInProgress && m_decode.paused) {
                m_decode.streamTimeMs = shownMs;
                if (m_decode.timeDirty)
                    m_decode.pauseTimeMs = decodeTimeOf(shownMs);
            }
        }
    }
    // The picture is on the display before its new size is reported; a texture hears of the
    // new size in its render state.
    if (const glimt::video::VideoCodecHandle* picture = m_pipeline->video().shownPicture()) {
        if (uint32_t(picture->width) != m_videoWidth || uint32_t(picture->height) != m_videoHeight)
            m_frameSink.renderStateDue();
        VideoRenderState state = decodesInHardware() ? VideoRenderState::Accelerated : VideoRenderState::Software;
        // The decoder's description goes with a render state only.
        std::string description;
        bool described = m_frameSink.renderStatePending() && m_pipeline->getCodecDescription(description);
        m_frameSink.pictureShown(state, uint32_t(std::max(picture->width, 0)), described ? description.c_str() : nullptr);
        // A GPU frame source (the texture's own, else the view's) takes it beside the displays.
        if (std::shared_ptr<GpuFrameSource> gpu = m_frameSink.gpuFrameSource(kGpuRendererKind, kAnyCodec))
            gpu->takePicture(*picture);
        dimensionChange(picture->width, picture->height);
    }
    return true;
}

// A picture of another size than the stream's is on show: the stream takes its size and tells
// the script, once per change (the first picture of a play too, since the size is 0 until then).
void NetStreamEngine::dimensionChange(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return;
    if (uint32_t(width) == m_videoWidth && uint32_t(height) == m_videoHeight)
        return;
    m_videoWidth = uint32_t(width);
    m_videoHeight = uint32_t(height);
    notifyStatus("NetStream.Video.DimensionChange", "status");
}

bool NetStreamEngine::videoHandedOn()
{
    // The head's time is read under its queue's lock: the feeder may take the message at once.
    uint32_t head = m_decodeAheadMode ? m_decodeAhead.headTime(MediaKind::Video) : m_playBuffer.headTime(MediaKind::Video);
    static_assert(DecodeAheadQueues::kNone == PlayBuffer::kNone);
    return head == PlayBuffer::kNone || int64_t(head) > presentationTimeMs() + kVideoAheadMs;
}

uint64_t NetStreamEngine::pipelineHeldBytes()
{
    DecodeGuard guard(decodeLock());
    return m_pipeline->heldBytes();
}

// The script data due at the play head; the media is the feeder's to hand on.
void NetStreamEngine::releaseDueData()
{
    uint32_t now = currentTimeMs();
    FeederQueues& queues = activeQueues();
    for (;;) {
        queues.lockQueues();
        const MediaTag* head = queues.head(MediaKind::Other);
        uint32_t time = head ? head->timestamp() : PlayBuffer::kNone;
        std::unique_ptr<MediaTag> message = head && time <= now ? queues.take(MediaKind::Other) : nullptr;
        queues.unlockQueues();
        if (!message)
            break;
        if (inBufferSeekActive())
            m_playBuffer.keepPlayed(*message, m_bufferTimeMaxMs);
        {
            DecodeGuard guard(decodeLock());
            m_foundMedia = true;
        }
        deliverDataMessage(std::move(message));
        if (m_mode != kPlaying)
            return;
    }
    passDueType23(queues, now);
    DecodeGuard guard(decodeLock());
    m_decode.streamTimeMs = std::max<int64_t>(m_decode.streamTimeMs, now);
}

// Nothing decodes a message of type 23 and no handler hears it; left queued, it would count in
// the stream's buffer length from its own time on, however much media came and went after it.
// An in-buffer seek keeps it among the played messages, as it keeps the rest.
void NetStreamEngine::passDueType23(FeederQueues& queues, uint32_t now)
{
    for (;;) {
        queues.lockQueues();
        const MediaTag* head = queues.head(MediaKind::Type23);
        std::unique_ptr<MediaTag> message = head && head->timestamp() <= now ? queues.take(MediaKind::Type23) : nullptr;
        queues.unlockQueues();
        if (!message)
            return;
        if (inBufferSeekActive())
            m_playBuffer.keepPlayed(*message, m_bufferTimeMaxMs);
    }
}

// The script data of a preload, at most kDataReleasesPerFrame messages a frame, whatever the
// clock: an empty data message (the reader's mark of the first media) ends the preload.
void NetStreamEngine::releaseDataOnly()
{
    constexpr int kDataReleasesPerFrame = 17;
    for (int released = 0; released < kDataReleasesPerFrame && m_metaDataOnly && m_mode == kPlaying; ++released) {
        m_playBuffer.lockBuffer();
        std::unique_ptr<MediaTag> message
            = m_playBuffer.hasQueued(MediaKind::Other) ? m_playBuffer.take(MediaKind::Other) : nullptr;
        m_playBuffer.unlockBuffer();
        if (!message)
            return;
        if (message->type() == uint8_t(netconn::MessageType::Amf0Data) && message->dataSize() == 0) {
            m_metaDataOnly = false;
            m_host.deliverPlayComplete();
            return;
        }
        deliverDataMessage(std::move(message));
    }
}

void NetStreamEngine::deliverDataMessage(std::unique_ptr<MediaTag> message)
{
    uint32_t length = message->dataSize();
    const uint8_t* payload = message->data();
    if (message->type() == uint8_t(netconn::MessageType::Amf3Data)) {
        // An AMF3 data message starts with a 0 byte; any other is dropped.
        if (length == 0 || payload[0] != 0)
            return;
        ++payload;
        --length;
    }
    if (handlerName(*message) == "onMetaData")
        m_rawMetaData.assign(payload, payload + length);
    m_host.deliverData(payload, length, message->timestamp());
}

} // namespace media
