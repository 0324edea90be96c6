/*
 * Holds a stream's messages between arrival and playing, one queue per kind, with copies of played
 * ones in back queues so that a seek can move within what is held. queue filters and stores,
 * fullTest ends buffering, take hands out, and runDry starts buffering again. Things to report are
 * kept as flags and times until notifyStep sends them. Methods ask the engine before they take
 * m_lock and tell it after releasing it. Some locked methods call others that lock, so the same
 * thread must be able to enter the lock again.
 */
#include "media/streams/PlayBuffer.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <mutex>
#include <vector>

namespace media {

using netconn::MediaKind;
using netconn::MediaTag;

namespace {

using BufferGuard = std::lock_guard<foundation::PlatformCriticalSection>;

// An empty audio message ends buffering once this much is in, unless a progressive pause holds.
constexpr uint32_t kEmptyAudioFullMs = 40;
// Content up to this version keeps AVC sequence headers across a discarding reset.
constexpr int32_t kKeepAvcConfigVersion = 14;

uint8_t frameType(const MediaTag& message)
{
    // The high nibble of the first byte: 0x17 gives 1. In an audio message that nibble is the
    // sound format, which is how trimPlayed uses it.
    return message.payloadU8(0) >> 4;
}

bool sameMessage(const MediaTag& a, const MediaTag& b)
{
    // The message type isn't compared. Two empty messages of one time count as the same, without a
    // look at their data pointers.
    return a.timestamp() == b.timestamp() && a.dataSize() == b.dataSize()
        && (a.dataSize() == 0 || std::equal(a.data(), a.data() + a.dataSize(), b.data()));
}

bool isInformationFrame(const MediaTag& message)
{
    return message.dataSize() > 0 && frameType(message) == kInfoFrameType;
}

// A script-data message whose first value is the string "onMetaData", in any case (an AMF3
// data message starts with a 0 byte).
bool isMetaDataMessage(const MediaTag& message)
{
    static const char kName[] = "onmetadata";
    constexpr uint32_t kNameLength = sizeof kName - 1;
    uint32_t at = message.type() == uint8_t(netconn::MessageType::Amf3Data) ? 1 : 0;
    // The string takes a marker byte of 2, a two-byte length, high byte first, and ten letters: 13
    // bytes at least, or 14 in an AMF3 message. The size is checked before any byte after the
    // first ones is read.
    if (message.dataSize() < at + 3 + kNameLength || message.payloadU8(at) != 2)
        return false;
    if ((uint32_t(message.payloadU8(at + 1)) << 8 | message.payloadU8(at + 2)) != kNameLength)
        return false;
    for (uint32_t i = 0; i < kNameLength; ++i) {
        uint8_t c = message.payloadU8(at + 3 + i);
        if (c >= 'A' && c <= 'Z')
            c = uint8_t(c - 'A' + 'a');
        if (c != uint8_t(kName[i]))
            return false;
    }
    return true;
}

// A copy of a message with its first two flag bits; null when memory runs out.
std::unique_ptr<MediaTag> copyOfMessage(const MediaTag& message, uint32_t timestamp)
{
    std::unique_ptr<MediaTag> copy(message.copy(nullptr));
    if (!copy)
        return nullptr;
    copy->setFlags(message.flags() & 3);
    copy->setTimestamp(timestamp);
    return copy;
}

// Moves the first count messages of from to the end of to.
void moveHeadInto(MessageQueue& from, size_t count, MessageQueue& to)
{
    // count must not be more than from holds. The moved entries are null until the erase below, so
    // nothing may look at them in between.
    for (size_t i = 0; i < count; ++i)
        to.push_back(std::move(from[i]));
    from.erase(from.begin(), from.begin() + ptrdiff_t(count));
}

// The back queue put in front of the queue.
void joinPlayedInFront(MessageQueue& back, MessageQueue& front)
{
    // Walks backwards because each push goes to the front: played 1, 2 before waiting 3 pushes 2,
    // then 1, and gives 1, 2, 3.
    for (auto it = back.rbegin(); it != back.rend(); ++it)
        front.push_front(std::move(*it));
    back.clear();
}

// The index of the first message at or after a time, the size when none is.
size_t firstAtOrAfter(const MessageQueue& queue, uint32_t timeMs)
{
    size_t i = 0;
    while (i < queue.size() && queue[i]->timestamp() < timeMs)
        ++i;
    return i;
}

} // namespace

// The notice clock starts at the present time, so notifyStep reports nothing until the first
// interval has passed.
PlayBuffer::PlayBuffer(PlayBufferEngine& engine)
    : m_engine(engine)
    , m_lastNotifyTime(engine.now())
{
}

PlayBuffer::~PlayBuffer() = default;

// The decode lock, where there is one, is taken before m_lock and released after it. Code that
// needs both must keep this order, or two threads can each wait for the other.
void PlayBuffer::lockBuffer()
{
    if (m_decodeLock)
        m_decodeLock->lock();
    m_lock.lock();
}

void PlayBuffer::unlockBuffer()
{
    m_lock.unlock();
    if (m_decodeLock)
        m_decodeLock->unlock();
}

PlayBuffer::EngineView PlayBuffer::viewPlayHead()
{
    EngineView view;
    view.foundMedia = m_engine.foundSomethingToPlay();
    view.playHeadMs = m_engine.playHeadMs();
    view.lastAudioMs = m_engine.lastAudioMs();
    view.lastVideoMs = m_engine.lastVideoMs();
    return view;
}

PlayBuffer::EngineView PlayBuffer::viewEngine(const MediaTag* message)
{
    // The engine's answers are collected here before the buffer is locked, so a decision under the
    // lock works on one fixed view. Without a message, sendPending and soundRefused keep their
    // defaults.
    EngineView view = viewPlayHead();
    view.now = m_engine.now();
    view.progressiveReader = m_engine.hasProgressiveReader();
    view.inBufferSeek = m_engine.inBufferSeek();
    view.paused = m_engine.isPaused();
    if (message) {
        view.sendPending = m_engine.sendPending();
        view.soundRefused = message->kind() == MediaKind::Audio
            && (m_engine.audioOutputFailed()
                || (message->dataSize() > 0 && !m_engine.canDecodeSoundFormat(message->codecId())));
    }
    return view;
}

// Decides whether a message may join its queue, and changes state on the way: it can end the
// skipping of stale audio, move the newest times and end the wait for a key frame. It must
// therefore run once for each arrival, under the lock. A message refused by a late test has
// already moved the times.
bool PlayBuffer::accepts(const MediaTag& message, bool forced, const EngineView& engine)
{
    uint32_t time = message.timestamp();
    if (!forced) {
        // A buffer time of 0 refuses everything that isn't forced. While a send is pending, a
        // message gets in only at exactly the time of the last video message: with that at 5000,
        // one at 5000 passes and one at 5040 doesn't.
        if (!engine.sendPending) {
            if (m_bufferTimeMs == 0)
                return false;
        } else if (m_bufferTimeMs == 0 || engine.progressiveReader || m_lastVideoTime == -1
            || int64_t(time) != m_lastVideoTime) {
            return false;
        }
    }

    MediaKind kind = message.kind();
    // Set by cutAt. Audio older than what the engine last played is dropped until a message
    // reaches that time, which ends the skipping. An AAC sequence header passes whatever its time,
    // as later sound can't be decoded without it.
    if (m_skipStaleAudio && kind == MediaKind::Audio) {
        if (int64_t(time) < int64_t(engine.lastAudioMs)) {
            if (!isAacSequenceHeader(message))
                return false;
        } else {
            m_skipStaleAudio = false;
        }
    }

    const Queue& queue = m_queues[queueIndex(kind)];
    // During a seek within the buffer, messages that are already held can come again. One older
    // than the tail, or equal to it, would put the queue out of order or play twice.
    if (engine.inBufferSeek && !engine.progressiveReader && m_bufferTimeMs != 0 && !queue.empty()) {
        const MediaTag& tail = *queue.back();
        if (time < tail.timestamp() || sameMessage(message, tail))
            return false;
    }

    if (!forced && !engine.progressiveReader) {
        // Until a first video message sets m_lastVideoTime, the times of other messages stand in
        // for the newest one.
        if (kind == MediaKind::Video && !isStartMarker(message)) {
            m_newestVideoTime = time;
            m_lastVideoTime = time;
        } else if (m_lastVideoTime == -1) {
            m_newestVideoTime = time;
        }
    }

    if (kind == MediaKind::Audio) {
        if (engine.soundRefused)
            return false;
    } else if (kind == MediaKind::Video && message.dataSize() > 0 && m_awaitKeyframe) {
        // After a reset, frames that build on an earlier picture are refused until a key frame
        // comes. An information frame passes but doesn't end the wait; an empty video message
        // skips this test.
        uint8_t type = frameType(message);
        if (type == kKeyFrameType)
            m_awaitKeyframe = false;
        else if (type != kInfoFrameType)
            return false;
    }
    return true;
}

void PlayBuffer::queue(std::unique_ptr<MediaTag> message, bool forced)
{
    // A null message is ignored. One that is refused is destroyed here and isn't counted among the
    // arrivals.
    if (!message)
        return;
    EngineView engine = viewEngine(message.get());
    bool filled;
    {
        BufferGuard guard(m_lock);
        if (!accepts(*message, forced, engine))
            return;
        // Taken before the move empties message. The object itself stays put in the queue, and the
        // lock held through fullTest keeps it from being taken meanwhile.
        MediaTag* queued = message.get();
        countArrival(*message, engine.now);
        m_queues[queueIndex(message->kind())].push_back(std::move(message));
        filled = fullTest(queued, engine);
    }
    if (filled)
        m_engine.bufferFilled();
}

void PlayBuffer::noteArrival(const MediaTag& message)
{
    uint32_t now = m_engine.now();
    BufferGuard guard(m_lock);
    countArrival(message, now);
}

void PlayBuffer::countArrival(const MediaTag& message, uint32_t now)
{
    uint32_t bytes = message.dataSize();
    m_arrivals.all.add(bytes, now);
    switch (message.kind()) {
    case MediaKind::Audio:
        m_arrivals.audio.add(bytes, now);
        break;
    case MediaKind::Video:
        m_arrivals.video.add(bytes, now);
        break;
    default:
        m_arrivals.data.add(bytes, now);
        break;
    }
}

void PlayBuffer::noteServerBufferEvent(uint16_t event)
{
    uint32_t now = m_engine.now();
    BufferGuard guard(m_lock);
    // Pauses and resumes the overall meter alone; the meters of the single kinds run on. Other
    // events change nothing.
    if (event == kServerBufferEmpty)
        m_arrivals.all.pause(now);
    else if (event == kServerBufferReady)
        m_arrivals.all.resume(now);
}

PlayBuffer::Arrivals PlayBuffer::arrivals()
{
    BufferGuard guard(m_lock);
    return m_arrivals;
}

std::unique_ptr<MediaTag> PlayBuffer::take(MediaKind kind)
{
    // Ownership passes to the caller, and the bytes count as played from here on. A message that
    // isn't played after all goes back through putBack, which takes its bytes off again.
    uint32_t now = m_engine.now();
    BufferGuard guard(m_lock);
    Queue& queue = m_queues[queueIndex(kind)];
    if (queue.empty())
        return nullptr;
    std::unique_ptr<MediaTag> message = std::move(queue.front());
    queue.pop_front();
    m_arrivals.played.add(message->dataSize(), now);
    return message;
}

const MediaTag* PlayBuffer::head(MediaKind kind)
{
    // The queue still owns the message, and the guard ends with this call. The pointer is good
    // until the message leaves the queue, so a caller that shares the buffer with other threads
    // holds lockBuffer while using it.
    BufferGuard guard(m_lock);
    const Queue& queue = m_queues[queueIndex(kind)];
    return queue.empty() ? nullptr : queue.front().get();
}

const MediaTag* PlayBuffer::afterHead(MediaKind kind)
{
    BufferGuard guard(m_lock);
    const Queue& queue = m_queues[queueIndex(kind)];
    return queue.size() < 2 ? nullptr : queue[1].get();
}

void PlayBuffer::putBack(MediaKind kind, std::unique_ptr<MediaTag> message)
{
    if (!message)
        return;
    BufferGuard guard(m_lock);
    m_arrivals.played.giveBack(message->dataSize());
    m_queues[queueIndex(kind)].push_front(std::move(message));
}

void PlayBuffer::append(std::unique_ptr<MediaTag> message)
{
    if (!message)
        return;
    // Skips the tests of accepts, the arrival meters and the test for a full buffer, unlike queue.
    BufferGuard guard(m_lock);
    m_queues[queueIndex(message->kind())].push_back(std::move(message));
}

uint32_t PlayBuffer::headTime(MediaKind kind)
{
    BufferGuard guard(m_lock);
    const Queue& queue = m_queues[queueIndex(kind)];
    return queue.empty() ? kNone : queue.front()->timestamp();
}

void PlayBuffer::queueData(std::unique_ptr<MediaTag> message)
{
    if (!message)
        return;
    uint32_t now = m_engine.now();
    BufferGuard guard(m_lock);
    countArrival(*message, now);
    // Goes to the queue of other messages whatever its kind, without the tests of accepts, and
    // can't end buffering by itself. The arrival above is still counted under the message's own
    // kind.
    m_queues[queueIndex(MediaKind::Other)].push_back(std::move(message));
}

void PlayBuffer::setBufferTime(uint32_t ms)
{
    BufferGuard guard(m_lock);
    m_bufferTimeMs = ms;
}

uint32_t PlayBuffer::bufferTimeMs()
{
    BufferGuard guard(m_lock);
    return m_bufferTimeMs;
}

bool PlayBuffer::isBuffering()
{
    BufferGuard guard(m_lock);
    return m_buffering;
}

bool PlayBuffer::awaitsKeyFrame()
{
    BufferGuard guard(m_lock);
    return m_awaitKeyframe;
}

uint32_t PlayBuffer::bufferedLength(bool includePlayHead)
{
    if (!includePlayHead)
        return measure(nullptr);
    EngineView engine = viewPlayHead();
    return measure(&engine);
}

uint32_t PlayBuffer::measure(const EngineView* engine)
{
    // Entered with the lock held when fullTest calls it, and without it from bufferedLength. With
    // an engine view, the span also takes account of the play head and of the later of the last
    // audio and video times.
    BufferGuard guard(m_lock);
    if (!engine)
        return queuedSpanOf(m_queues, std::size(m_queues));
    PlayHeadView playHead;
    playHead.foundMedia = engine->foundMedia;
    playHead.playHeadMs = engine->playHeadMs;
    playHead.decodedMs = std::max(engine->lastAudioMs, engine->lastVideoMs);
    return queuedSpanOf(m_queues, std::size(m_queues), &playHead);
}

size_t PlayBuffer::queuedMessages(MediaKind kind)
{
    BufferGuard guard(m_lock);
    return queuedMessagesOf(m_queues[queueIndex(kind)]);
}

uint32_t PlayBuffer::queuedBytes(MediaKind kind)
{
    BufferGuard guard(m_lock);
    return queuedBytesOf(m_queues[queueIndex(kind)]);
}

uint32_t PlayBuffer::queuedDuration(MediaKind kind)
{
    BufferGuard guard(m_lock);
    return queuedDurationOf(m_queues[queueIndex(kind)]);
}

bool PlayBuffer::hasQueued(MediaKind kind)
{
    BufferGuard guard(m_lock);
    return !m_queues[queueIndex(kind)].empty();
}

uint32_t PlayBuffer::newestOf(const Queue* queues)
{
    // Looks at the last message of each queue, not for the largest time, and leaves data messages
    // out. With no audio or video queued the result is 0, which can't be told from a message at
    // time 0.
    uint32_t newest = 0;
    for (MediaKind kind : { MediaKind::Audio, MediaKind::Video }) {
        const Queue& queue = queues[queueIndex(kind)];
        if (!queue.empty())
            newest = std::max(newest, queue.back()->timestamp());
    }
    return newest;
}

uint32_t PlayBuffer::newestTime()
{
    BufferGuard guard(m_lock);
    return newestOf(m_queues);
}

uint32_t PlayBuffer::newestHeldTime()
{
    BufferGuard guard(m_lock);
    return std::max(newestOf(m_queues), newestOf(m_backQueues));
}

void PlayBuffer::testFull()
{
    EngineView engine = viewEngine(nullptr);
    bool filled;
    {
        BufferGuard guard(m_lock);
        filled = fullTest(nullptr, engine);
    }
    if (filled)
        m_engine.bufferFilled();
}

bool PlayBuffer::fullTest(const MediaTag* queued, const EngineView& engine)
{
    // Returns true once for each spell of buffering, since it clears m_buffering itself; the
    // caller then tells the engine after unlocking. A draining buffer is full whatever it holds,
    // as no more is expected to fill it.
    if (!m_buffering)
        return false;
    bool full = m_draining || measure(&engine) >= m_bufferTimeMs;
    // With a buffer time of 2000 and 60 ms held, an empty audio message makes the buffer full,
    // because 60 reaches the 40 ms needed here.
    if (!full && queued && queued->kind() == MediaKind::Audio && queued->dataSize() == 0 && !m_progressivePause)
        full = measure(&engine) >= kEmptyAudioFullMs;
    if (!full)
        return false;
    m_buffering = false;
    m_fullTime = engine.now;
    return true;
}

void PlayBuffer::runDry()
{
    if (m_engine.zeroBufferTime())
        return;
    uint32_t floor = m_engine.nextRebufferFloor();
    uint32_t now = m_engine.now();
    {
        BufferGuard guard(m_lock);
        // Buffering already means that the pause was made before, so repeated calls while dry do
        // nothing further.
        if (m_buffering)
            return;
        // Empty is reported only after notifyStep has taken up a full buffer, so the first filling
        // of a stream gives no such notice.
        if (m_beenFull)
            m_emptyTime = now;
        m_buffering = true;
    }
    // The buffer time can only grow here: a floor of 1000 leaves an engine time of 3000 alone.
    if (floor > m_engine.engineBufferTimeMs())
        m_engine.setEngineBufferTime(floor);
    m_engine.pauseForRebuffer();
}

void PlayBuffer::drain()
{
    BufferGuard guard(m_lock);
    // A repeated call doesn't ask for a second flush notice. The flag set below lets the next
    // fullTest succeed with whatever is held.
    if (!m_draining)
        m_flushNotifyPending = true;
    m_draining = true;
}

void PlayBuffer::clearDraining()
{
    BufferGuard guard(m_lock);
    m_draining = false;
}

bool PlayBuffer::isDraining()
{
    BufferGuard guard(m_lock);
    return m_draining;
}

// With keepContent the queues stay and just the notices are adjusted. Otherwise everything queued
// and played is dropped and buffering starts anew, waiting for a key frame. Pending pause, seek
// and step notices survive both ways, and so do the arrival meters.
void PlayBuffer::reset(bool restartMark, bool keepContent)
{
    m_engine.releaseSoundChannel();
    EngineView engine = viewEngine(nullptr);
    bool keepAvc = m_engine.contentVersion() <= kKeepAvcConfigVersion;
    std::vector<std::unique_ptr<MediaTag>> keptAvcConfigs;
    {
        BufferGuard guard(m_lock);
        m_beenFull = false;
        m_skipStaleAudio = false;
        if (keepContent) {
            if (restartMark) {
                m_flushNotifyPending = true;
            } else {
                // A buffer that is still full tells so again unless paused, and a pending empty
                // notice no longer applies.
                if (!m_buffering) {
                    m_emptyTime = kNone;
                    if (!engine.paused)
                        m_fullTime = engine.now;
                }
                if (engine.inBufferSeek && engine.paused)
                    m_flushNotifyPending = true;
            }
            // Leaves the whole method, so the engine's pending send and time marks aren't touched
            // when the content stays.
            return;
        }
        m_lastVideoTime = -1;
        m_awaitKeyframe = true;
        m_emptyTime = m_fullTime = kNone;
        m_buffering = true;
        m_draining = false;
        m_flushNotifyPending = false;
        for (Queue& queue : m_queues) {
            // The headers move to a local list so that they outlive the clear; the engine gets
            // them once the lock is released.
            for (auto& message : queue)
                if (keepAvc && isAvcSequenceHeader(*message))
                    keptAvcConfigs.push_back(std::move(message));
            queue.clear();
        }
        // What was played belongs to the timeline that ends here.
        for (Queue& back : m_backQueues)
            back.clear();
        m_savedAvcConfig.reset();
        m_savedMetaData.reset();
    }
    m_engine.setSendPending(restartMark);
    m_engine.setTimeDirty();
    for (auto& message : keptAvcConfigs)
        m_engine.keepAvcConfig(std::move(message));
}

void PlayBuffer::keepPlayed(const MediaTag& message, uint32_t keepMs)
{
    BufferGuard guard(m_lock);
    MediaKind kind = message.kind();
    // The markers of a seek's start and end are no media.
    if (kind == MediaKind::Video && isInformationFrame(message) && message.dataSize() >= 2
        && (message.payloadU8(1) == 2 || message.payloadU8(1) == 3))
        return;
    Queue& back = m_backQueues[queueIndex(kind)];
    // Keeps the back queue in time order and free of repeats, which trimPlayed and seekInBuffer
    // rely on when they take its ends as the oldest and newest times.
    if (!back.empty() && (message.timestamp() < back.back()->timestamp() || sameMessage(message, *back.back())))
        return;
    // The caller keeps its message; the back queue owns a copy. If none can be made, the message
    // is simply missing from the back buffer.
    std::unique_ptr<MediaTag> copy = copyOfMessage(message, message.timestamp());
    if (!copy)
        return;
    back.push_back(std::move(copy));
    trimPlayed(message.timestamp(), keepMs);
}

void PlayBuffer::keepHandedOn(const MediaTag& message)
{
    BufferGuard guard(m_lock);
    // Locks a second time, so that m_keepPlayedMs is read and used under one hold of the lock.
    keepPlayed(message, m_keepPlayedMs);
}

void PlayBuffer::setKeepPlayedMs(uint32_t keepMs)
{
    BufferGuard guard(m_lock);
    m_keepPlayedMs = keepMs;
}

// Video is cut at the last key frame older than keepMs before the newest played time, so that
// between keepMs and keepMs plus a key frame interval stays; sound and data older than the cut
// go with it (without video, sound older than keepMs goes).
void PlayBuffer::trimPlayed(uint32_t newestMs, uint32_t keepMs)
{
    // Newest 10000 and keepMs 3000 give a limit of 7000. With key frames at 4000, 6000 and 8000
    // the cut falls at 6000, so 4000 ms stay. Signed 64 bits let the limit go below 0 early in a
    // stream, where nothing is old enough to leave.
    int64_t limit = int64_t(newestMs) - int64_t(keepMs);
    Queue& video = m_backQueues[queueIndex(MediaKind::Video)];
    size_t cut = 0;
    for (size_t i = 0; i < video.size() && int64_t(video[i]->timestamp()) < limit; ++i)
        if (isRestartableKeyFrame(*video[i]))
            cut = i;
    bool videoCut = cut > 0;
    uint32_t cutTime = videoCut ? video[cut]->timestamp() : 0;
    // The last header cut off is the one in force at the new start. restartVideoAt falls back on
    // it when the queues no longer hold one.
    for (size_t i = 0; i < cut; ++i)
        if (isAvcSequenceHeader(*video[i]))
            m_savedAvcConfig = std::move(video[i]);
    video.erase(video.begin(), video.begin() + ptrdiff_t(cut));
    // There is video, but no later key frame to cut at: sound and data must stay too, or they
    // would begin after the pictures they go with.
    if (!videoCut && !video.empty())
        return;

    // What of a kind leaves: older than the cut, or without video, older than the limit.
    auto leaving = [&](const Queue& queue, size_t i) {
        return videoCut ? queue[i]->timestamp() < cutTime : int64_t(queue[i]->timestamp()) < limit;
    };
    Queue& audio = m_backQueues[queueIndex(MediaKind::Audio)];
    size_t gone = 0;
    if (videoCut) {
        while (gone < audio.size() && leaving(audio, gone))
            ++gone;
    } else {
        // Sound leaves while the message after it is still older than the limit.
        while (gone + 1 < audio.size() && leaving(audio, gone + 1))
            ++gone;
    }
    std::unique_ptr<MediaTag> aacConfig;
    // Without video and with a limit of 7000, sound at 6960, 6990 and 7010 loses just the first:
    // 6990 stays because it reaches towards the limit. The last header among those leaving is
    // saved before the erase.
    for (size_t i = 0; i < gone; ++i)
        if (isAacSequenceHeader(*audio[i]))
            aacConfig = std::move(audio[i]);
    audio.erase(audio.begin(), audio.begin() + ptrdiff_t(gone));
    // The AAC configuration stays in front of the AAC sound that needs it.
    if (aacConfig && !audio.empty() && frameType(*audio.front()) == kAacSoundFormat && !isAacSequenceHeader(*audio.front())) {
        // Stamped with the time of the sound behind it, or the front of the queue would claim to
        // be older than the sound it holds.
        aacConfig->setTimestamp(audio.front()->timestamp());
        audio.push_front(std::move(aacConfig));
    }

    for (MediaKind kind : { MediaKind::Other, MediaKind::Type23 }) {
        Queue& data = m_backQueues[queueIndex(kind)];
        size_t dataGone = 0;
        while (dataGone < data.size() && leaving(data, dataGone))
            ++dataGone;
        // The last metadata to leave is saved for restartDataAt, which needs it when no newer one
        // lies before the target.
        for (size_t i = 0; i < dataGone; ++i)
            if (kind == MediaKind::Other && isMetaDataMessage(*data[i]))
                m_savedMetaData = std::move(data[i]);
        data.erase(data.begin(), data.begin() + ptrdiff_t(dataGone));
    }
}

// Moves the border between played and waiting messages to the target, without asking for any data.
// It is enough that video or audio spans the target; all kinds are then moved, so they stay
// together. On false nothing has changed, and the caller has to seek another way.
bool PlayBuffer::seekInBuffer(uint32_t targetMs, bool hasAudioFormat)
{
    BufferGuard guard(m_lock);
    auto holds = [&](MediaKind kind) {
        const Queue& back = m_backQueues[queueIndex(kind)];
        const Queue& front = m_queues[queueIndex(kind)];
        if (back.empty() && front.empty())
            return false;
        // The held range runs from the played queue's first message to the waiting queue's last.
        // With played 1000 to 4000 and waiting 4040 to 9000, a target of 5000 is held and 9500
        // isn't.
        uint32_t oldest = (back.empty() ? front.front() : back.front())->timestamp();
        uint32_t newest = (front.empty() ? back.back() : front.back())->timestamp();
        return oldest <= targetMs && targetMs <= newest;
    };
    if (!holds(MediaKind::Video) && !holds(MediaKind::Audio))
        return false;
    restartVideoAt(targetMs);
    restartAudioAt(targetMs, hasAudioFormat);
    restartDataAt(targetMs);
    return true;
}

// Decoding restarts at the last key frame presented at or before the target (the first frame
// after it when there is none), its AVC configuration directly before it.
void PlayBuffer::restartVideoAt(uint32_t targetMs)
{
    Queue& front = m_queues[queueIndex(MediaKind::Video)];
    Queue& back = m_backQueues[queueIndex(MediaKind::Video)];
    joinPlayedInFront(back, front);
    int64_t lastConfig = -1;
    int64_t lastKey = -1;
    size_t i = 0;
    while (i < front.size() && presentationTimeOf(*front[i]) <= int64_t(targetMs)) {
        if (isInformationFrame(*front[i])) {
            // The index stays, as the next message has moved into this place. lastConfig and
            // lastKey lie before it, so the erase leaves them right.
            front.erase(front.begin() + ptrdiff_t(i));
            continue;
        }
        if (isAvcSequenceHeader(*front[i]))
            lastConfig = int64_t(i);
        else if (isRestartableKeyFrame(*front[i]))
            lastKey = int64_t(i);
        ++i;
    }
    // Without a key frame up to the target, i is the first message presented after it. If there is
    // none either, all the video counts as played and the waiting queue ends up empty.
    size_t start = lastKey >= 0 ? size_t(lastKey) : i;
    if (start == front.size()) {
        moveHeadInto(front, front.size(), back);
        return;
    }
    // The header directly before the start is simply played again with it. One further back stays
    // where it is, and a copy goes in instead.
    if (lastConfig >= 0 && size_t(lastConfig) + 1 == start) {
        --start;
    } else if (isAvcVideoMessage(*front[start])) {
        // The configuration in force: the last one met, else the one trimmed last.
        const MediaTag* config = lastConfig >= 0 ? front[size_t(lastConfig)].get() : m_savedAvcConfig.get();
        if (std::unique_ptr<MediaTag> copy = config ? copyOfMessage(*config, front[start]->timestamp()) : nullptr) {
            // Bytes 2 to 4 are the composition offset. Cleared, they make the copy's presentation
            // time the same as its timestamp, that of the frame it stands before.
            if (copy->dataSize() >= 5)
                copy->data()[2] = copy->data()[3] = copy->data()[4] = 0;
            front.insert(front.begin() + ptrdiff_t(start), std::move(copy));
        }
    }
    // For a header at index 0, a key frame at index 50 stamped 2000 and a target of 2500, the copy
    // goes in at 50 with time 2000. The 50 messages before it become played, and the copy is the
    // first one taken.
    moveHeadInto(front, start, back);
}

// Sound restarts at the first message at or after the target, after the AAC configuration in
// force re-stamped with the target and, when the stream has sound, an empty audio message
// that starts its timeline there.
void PlayBuffer::restartAudioAt(uint32_t targetMs, bool hasAudioFormat)
{
    Queue& front = m_queues[queueIndex(MediaKind::Audio)];
    Queue& back = m_backQueues[queueIndex(MediaKind::Audio)];
    joinPlayedInFront(back, front);
    size_t start = firstAtOrAfter(front, targetMs);
    const MediaTag* config = nullptr;
    // The last header before the target wins. One at or after the target isn't searched for, since
    // it stays in the waiting queue anyway.
    for (size_t i = 0; i < start; ++i)
        if (isAacSequenceHeader(*front[i]))
            config = front[i].get();
    std::unique_ptr<MediaTag> copy = config ? copyOfMessage(*config, targetMs) : nullptr;
    if (copy)
        front.insert(front.begin() + ptrdiff_t(start), std::move(copy));
    // Read before the head moves away, because that can leave the queue empty. The marker then
    // still carries the stream's id, or 0 when no sound is held.
    uint32_t streamId = front.empty() ? 0 : front.front()->streamId();
    moveHeadInto(front, start, back);
    if (!hasAudioFormat)
        return;
    auto marker = std::make_unique<MediaTag>(0);
    marker->setType(netconn::MessageType::Audio);
    marker->setTimestamp(targetMs);
    marker->setStreamId(streamId);
    // Pushed last to stand first. For a target of 5000 and sound at 4980 and 5003, the queue
    // becomes the empty message at 5000, the header at 5000, then 5003, while 4980 is played.
    front.push_front(std::move(marker));
}

// Script data restarts at the target with the metadata in force before it.
void PlayBuffer::restartDataAt(uint32_t targetMs)
{
    for (MediaKind kind : { MediaKind::Other, MediaKind::Type23 }) {
        Queue& front = m_queues[queueIndex(kind)];
        Queue& back = m_backQueues[queueIndex(kind)];
        joinPlayedInFront(back, front);
        size_t start = firstAtOrAfter(front, targetMs);
        if (kind == MediaKind::Other) {
            // Starts from the metadata that was trimmed away; one found before the target is newer
            // and takes its place. The copy carries the target's time, so it is due at once.
            const MediaTag* metaData = m_savedMetaData.get();
            for (size_t i = 0; i < start; ++i)
                if (isMetaDataMessage(*front[i]))
                    metaData = front[i].get();
            if (std::unique_ptr<MediaTag> copy = metaData ? copyOfMessage(*metaData, targetMs) : nullptr)
                front.insert(front.begin() + ptrdiff_t(start), std::move(copy));
        }
        moveHeadInto(front, start, back);
    }
}

int64_t PlayBuffer::stepTarget(int32_t frames, int64_t headMs)
{
    // Returns the presentation time to go to, or -1 for 0 frames or when fewer pictures than asked
    // for are held. Both played and waiting messages are searched; sound is used if there is no
    // video at all.
    BufferGuard guard(m_lock);
    if (frames == 0)
        return -1;
    MediaKind kind = m_backQueues[queueIndex(MediaKind::Video)].empty() && m_queues[queueIndex(MediaKind::Video)].empty()
        ? MediaKind::Audio
        : MediaKind::Video;
    bool forward = frames > 0;
    // The pictures beyond the head in the step's direction, by presentation time (composition
    // offsets put them out of decoding order).
    std::vector<int64_t> beyond;
    for (const Queue* queue : { &m_backQueues[queueIndex(kind)], &m_queues[queueIndex(kind)] }) {
        for (const auto& message : *queue) {
            if (message->dataSize() == 0 || isInformationFrame(*message))
                continue;
            // Sequence headers and end markers show no picture, so they must not count as a step.
            if (isAvcVideoMessage(*message) && message->payloadU8(1) != kAvcNalUnits)
                continue;
            int64_t shown = presentationTimeOf(*message);
            if (forward ? shown > headMs : shown < headMs)
                beyond.push_back(shown);
        }
    }
    // Negated in 64 bits, as the lowest int32_t has no positive counterpart in 32.
    uint32_t count = uint32_t(forward ? frames : -int64_t(frames));
    if (beyond.size() < count)
        return -1;
    // With the head at 80 and pictures at 0, 40, 80, 120 and 160, 2 frames forward leave 120 and
    // 160 and give 160. One frame back leaves 0 and 40, and the reversed order gives 40. Here
    // count is at least 1 and at most the size, so the position is valid.
    if (forward)
        std::nth_element(beyond.begin(), beyond.begin() + (count - 1), beyond.end());
    else
        std::nth_element(beyond.begin(), beyond.begin() + (count - 1), beyond.end(), std::greater<int64_t>());
    return beyond[count - 1];
}

uint32_t PlayBuffer::oldestPlayedTime()
{
    BufferGuard guard(m_lock);
    // Video comes first: the audio time is used only when no video is kept, even if the sound goes
    // further back.
    for (MediaKind kind : { MediaKind::Video, MediaKind::Audio }) {
        const Queue& back = m_backQueues[queueIndex(kind)];
        if (!back.empty())
            return back.front()->timestamp();
    }
    return kNone;
}

uint32_t PlayBuffer::backBufferLength(int64_t playHeadMs)
{
    BufferGuard guard(m_lock);
    int64_t oldest = -1;
    int64_t newest = -1;
    for (MediaKind kind : { MediaKind::Audio, MediaKind::Video }) {
        const Queue& back = m_backQueues[queueIndex(kind)];
        if (back.empty())
            continue;
        int64_t head = back.front()->timestamp();
        oldest = oldest == -1 ? head : std::min(oldest, head);
        newest = std::max<int64_t>(newest, back.back()->timestamp());
    }
    if (oldest == -1)
        return 0;
    // Played from 1000 to 5000 with the play head at 4000, the length is 3000. An unknown head
    // (-1), or one before the oldest message, measures to the newest played time instead, giving
    // 4000.
    int64_t end = playHeadMs == -1 || playHeadMs < oldest ? newest : playHeadMs;
    // A single moment still counts as 1, since 0 is the answer for an empty back buffer.
    return end == oldest ? 1 : uint32_t(end - oldest);
}

size_t PlayBuffer::backQueueCount()
{
    BufferGuard guard(m_lock);
    // The length of the longest queue, not the sum of all.
    size_t most = 0;
    for (const Queue& back : m_backQueues)
        most = std::max(most, back.size());
    return most;
}

void PlayBuffer::clearPlayed()
{
    BufferGuard guard(m_lock);
    for (Queue& back : m_backQueues)
        back.clear();
    m_savedAvcConfig.reset();
    m_savedMetaData.reset();
}

void PlayBuffer::cutAt(uint32_t timeMs, bool addEndMarker)
{
    BufferGuard guard(m_lock);
    // Sound that comes after the cut may be older than what was already played; accepts drops it
    // because of this flag.
    m_skipStaleAudio = true;
    for (Queue& queue : m_queues) {
        auto first = std::find_if(queue.begin(), queue.end(),
            [timeMs](const std::unique_ptr<MediaTag>& message) { return message->timestamp() >= timeMs; });
        // Everything behind the first message at or after the time goes too, whatever its own
        // time.
        queue.erase(first, queue.end());
    }
    Queue& video = m_queues[queueIndex(MediaKind::Video)];
    if (!addEndMarker || video.empty())
        return;
    const MediaTag& tail = *video.back();
    // The low nibble of the first byte is the codec. An end marker belongs to an AVC stream alone,
    // and the last frame left before the cut shows whether this is one.
    if (tail.dataSize() < 2 || (tail.payloadU8(0) & 0xF) != kAvcCodecId)
        return;
    const uint8_t endOfSequence[] = { uint8_t(kKeyFrameType << 4 | kAvcCodecId), kAvcEndOfSequence, 0, 0, 0, 0 };
    auto marker = std::make_unique<MediaTag>(uint32_t(sizeof endOfSequence));
    marker->append(endOfSequence, uint32_t(sizeof endOfSequence));
    marker->setType(netconn::MessageType::Video);
    marker->setTimestamp(timeMs);
    marker->setStreamId(tail.streamId());
    video.push_back(std::move(marker));
    // The time line starts over: the next message sets the newest time again. Until a video
    // message does so, unforced messages are refused while a send is pending.
    m_lastVideoTime = -1;
}

void PlayBuffer::markSeekNotify(uint32_t timeMs)
{
    BufferGuard guard(m_lock);
    m_seekNotifyPending = true;
    // A finished seek is also a new start, so notifyStep sends the play start along with the seek
    // notice.
    m_playStartPending = true;
    m_seekNotifyTime = timeMs;
}

void PlayBuffer::markStepNotify()
{
    BufferGuard guard(m_lock);
    m_stepNotifyPending = true;
    m_playStartPending = true;
}

bool PlayBuffer::moveNotifyPending()
{
    BufferGuard guard(m_lock);
    return m_seekNotifyPending || m_stepNotifyPending;
}

void PlayBuffer::setProgressivePause(bool pause)
{
    BufferGuard guard(m_lock);
    m_progressivePause = pause;
}

bool PlayBuffer::progressivePause()
{
    BufferGuard guard(m_lock);
    return m_progressivePause;
}

void PlayBuffer::setTransitionPending(bool pending)
{
    BufferGuard guard(m_lock);
    m_transitionPending = pending;
}

bool PlayBuffer::transitionPending()
{
    BufferGuard guard(m_lock);
    return m_transitionPending;
}

void PlayBuffer::markPauseNotify(bool pause, bool playStart)
{
    BufferGuard guard(m_lock);
    (pause ? m_pauseNotifyPending : m_unpauseNotifyPending) = true;
    if (playStart)
        m_playStartPending = true;
}

// Sends the gathered notices, at most one round per interval. Without a buffer time nothing is
// sent, and the marks stay for later.
void PlayBuffer::notifyStep()
{
    if (m_engine.zeroBufferTime())
        return;
    uint32_t now = m_engine.now();
    bool pause, unpause, seek, step, start, stop, empty, full, emptyFirst, flush;
    uint32_t seekTime;
    {
        BufferGuard guard(m_lock);
        // Unsigned: a clock that wrapped still counts the time since the last step.
        if (now - m_lastNotifyTime < kNotifyIntervalMs)
            return;
        m_lastNotifyTime = now;
        // The marks are copied and cleared under the lock and sent after it. A mark set while the
        // engine handles a notice therefore isn't lost but waits for the next round.
        pause = m_pauseNotifyPending;
        unpause = m_unpauseNotifyPending;
        seek = m_seekNotifyPending;
        step = m_stepNotifyPending;
        start = m_playStartPending;
        // A stop is told only together with a start; without one, m_stopReached stays set for a
        // later round.
        stop = start && m_stopReached;
        seekTime = m_seekNotifyTime;
        m_pauseNotifyPending = m_unpauseNotifyPending = m_seekNotifyPending = m_stepNotifyPending = false;
        m_playStartPending = false;
        if (stop)
            m_stopReached = false;
        empty = m_emptyTime != kNone;
        full = m_fullTime != kNone;
        // Empty at 500 and full at 700 are sent as Empty, Full. In the other order, or at equal
        // times, Full goes first, so the last notice matches the present state of the buffer.
        emptyFirst = empty && full && m_emptyTime < m_fullTime;
        // From here on runDry may record an empty buffer.
        if (full)
            m_beenFull = true;
        m_emptyTime = m_fullTime = kNone;
        flush = m_flushNotifyPending || stop;
        m_flushNotifyPending = false;
    }

    auto send = [&](const char* code, const std::string& description = std::string()) {
        m_engine.notifyBufferStatus(code, "status", description);
    };
    if (pause)
        send("NetStream.Pause.Notify");
    if (unpause)
        send("NetStream.Unpause.Notify");
    if (seek)
        send("NetStream.Seek.Notify", "Seeking " + std::to_string(seekTime) + ";client-inBufferSeek");
    if (step)
        send("NetStream.Step.Notify");
    if (start) {
        // The play state is set before the start notice goes out, so whoever hears the notice
        // finds it already in place.
        if (!m_engine.hasProgressiveReader() && !m_engine.dataGenerationMode())
            m_engine.setPlayState(true, stop);
        send("NetStream.Play.Start");
        if (stop)
            send("NetStream.Play.Stop");
    }
    if (emptyFirst) {
        send("NetStream.Buffer.Empty");
        send("NetStream.Buffer.Full");
    } else {
        if (full)
            send("NetStream.Buffer.Full");
        if (empty)
            send("NetStream.Buffer.Empty");
    }
    if (flush)
        send("NetStream.Buffer.Flush");
}

} // namespace media
