#pragma once

// A stream's video from the messages handed on to the pictures shown. The messages go to a
// video thread of their own (id 131), which decodes them in order and puts each picture in a
// `DecodedFrameList` with its presentation time; each player step the picture due at the
// stream's clock is shown to the consumers on the main thread. So a picture shows when its time
// comes, not when it was decoded: pictures an AVC decoder holds back for reordering, which come
// out with a later message, still show in their turn, and decoding does not hold up the step.
// When decoding falls behind the play head, the video thread passes over the messages before the
// last key frame at or before it (`SampleQueue::popDue`), so the pictures catch up with the
// sound instead of trailing it; those messages count as dropped pictures.
//
// Threads and locks: the main thread queues messages, presents and restarts; a flush may come
// from any thread (the data feeder's restart point); the video thread alone decodes, holding the decoder lock while it does. Locks are taken in one order,
// the decoder lock, then the queue lock, then the frame list's own. A flush or a restart moves
// the queue's generation on under the queue lock; a picture decoded from a message of an older
// generation is dropped, not shown. While the frame list is full the video thread holds its
// picture and waits for the main thread to take one, so decoding runs no further ahead of the
// play head than the list holds and no decoded picture is lost for want of room.

#include "foundation/threads/PlatformThreads.h"
#include "media/streams/DecodedFrameConsumers.h"
#include "media/streams/DecodedFrameList.h"
#include "media/streams/SampleQueue.h"
#include "media/streams/StreamVideoDecoder.h"
#include "media/streams/VideoDecoderFactory.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace media {

class StreamVideoOutput {
public:
    static constexpr int32_t kThreadId = 131;
    // Room for the pictures decoded ahead of their time: the feeder hands video on ahead of the
    // clock, and reordering holds a few back.
    static constexpr size_t kFrameRecords = 12;

    StreamVideoOutput();
    // AVC decoded by the decoders of this table (kept by the caller).
    explicit StreamVideoOutput(const VideoDecoderFactory& factory);
    ~StreamVideoOutput();
    StreamVideoOutput(const StreamVideoOutput&) = delete;
    StreamVideoOutput& operator=(const StreamVideoOutput&) = delete;

    // Queues the message for the video thread; without a running video thread the message is
    // dropped and the failure reported (`takeFailure`).
    void decode(std::unique_ptr<netconn::MediaTag> message);
    // Queues the messages at once: the video thread finds them together, as it finds those
    // handed on while it was decoding.
    void decode(std::vector<std::unique_ptr<netconn::MediaTag>> messages);
    // Whether the decoder refused a message since last asked (the stream's video then fails),
    // or, once, that the video thread is not running (it could not start, or the heap refused
    // it entry): nothing handed on would ever be decoded.
    bool takeFailure();
    // Whether a decoder took over from one that refused a message since last asked (the
    // stream then gives it again what it kept since the last key frame).
    bool takeReplayRequest() { return m_replayRequested.exchange(false); }
    // Shows the picture due at timeMs to the consumers; true when a new picture was shown.
    // After a flush or a restart the first picture waiting shows at once.
    bool present(int64_t timeMs, DecodedFrameConsumers& consumers);
    // The stream moved (a seek): the messages and pictures waiting go; the picture on show
    // stays. Any thread (the data feeder's restarts flush from its own). Decoding restarts at a
    // key frame before fromMs: the first picture shown is the one due at fromMs, once the video
    // thread has decoded as far (the pictures before it are passed over), however far it got
    // when the step asks (kNoPlayHead: the first picture decoded).
    void flush(int64_t fromMs = kNoPlayHead);
    // The messages waiting span spanMs or more and the play head has not reached timeMs: a
    // message at timeMs would only wait (a late one still goes in, to be cut back to its key
    // frame).
    bool holdsAhead(int64_t spanMs, int64_t timeMs);
    // A new play: as a flush, and the decoder starts again.
    void restart();
    // Main thread: the picture on show goes (`shownPicture` is null until the next one shows).
    void releaseShown();
    // The frame records the pictures are copied into come from the pool and go back to it
    // (null: the output's own). The pool outlives the output.
    void setFramePool(DecodedFramePool* pool) { m_frames.setPool(pool); }
    // How the decoders of the next play are chosen from the table (`StreamVideoDecoder::setChoice`).
    void setDecoderChoice(const VideoDecoderChoice& choice);
    // The AVC decoder of the table decoding now: its description and its entry's index (empty
    // and -1 when none does, as after a failure).
    std::string avcDescription();
    int32_t avcDecoderIndex();
    // The description of the video decoder that decoded the last message
    // (`StreamVideoDecoder::description`); false when it has none. Any thread: the video thread
    // keeps a copy, so the caller never waits for the decoder (which may be waiting for room).
    bool codecDescription(std::string& text);
    // The codec of the last message the video thread decoded (`StreamVideoDecoder::codec`): what
    // made the pictures shown. Any thread.
    uint8_t decodedCodec() const { return m_decodedCodec.load(std::memory_order_relaxed); }
    // Waits, at most timeoutMs, until the video thread has decoded every message queued, or
    // waits itself for a picture to be taken (with the frame list full: once a picture is taken
    // it has to run again first); true when it has.
    bool waitUntilDecoded(int timeoutMs);
    // The payload bytes of the messages handed on and not yet decoded or dropped, the one being
    // decoded included: the stream's memory waiting for its decoder.
    uint64_t waitingBytes();
    // Every message handed on was decoded (or passed over), and no picture due at timeMs waits
    // to be shown: what the video holds of a format that ends has played out.
    bool playedOut(int64_t timeMs);

    // The pictures decoded so far and the size of the last (written by the video thread).
    uint32_t picturesDecoded() const { return m_picturesDecoded.load(std::memory_order_relaxed); }
    int32_t width() const { return m_width.load(std::memory_order_relaxed); }
    int32_t height() const { return m_height.load(std::memory_order_relaxed); }
    // The picture on show; null before the first.
    const glimt::video::VideoCodecHandle* shownPicture() const { return m_shown ? m_shown->picture.get() : nullptr; }
    int64_t shownTimeMs() const { return m_shown ? m_shown->timeMs : 0; }
    // The place of the picture on show in presentation order (0 before the first).
    uint32_t shownNumber() const { return m_shown ? m_shown->number : 0; }
    uint32_t picturesShown() const { return m_picturesShown; }
    // Pictures passed over because a later one was already due, decoded or not.
    uint32_t droppedPictures() { return m_frames.droppedFrames() + m_droppedMessages.load(std::memory_order_relaxed); }

    static constexpr int64_t kNoPlayHead = std::numeric_limits<int64_t>::min();

private:
    static void threadEntry(void* data);
    void run();
    void decodeMessage(const netconn::MediaTag& message, uint64_t generation);
    // Decoder lock held: the copy of the decoder's description follows it.
    void keepDescription();
    // Puts the decoder's picture in the frame list, waiting while the list is full; false when
    // the picture belongs to a position left behind or the thread stops.
    bool keepPicture(const glimt::video::VideoCodecHandle& picture, uint64_t generation);
    void dropWaiting(int64_t fromMs);

    // Video thread, under the decoder lock.
    std::mutex m_decoderLock;
    StreamVideoDecoder m_decoder;
    // The decoder's description after the last message decoded, under its own lock.
    std::mutex m_descriptionLock;
    std::string m_description;
    bool m_described { false };
    std::atomic<uint8_t> m_decodedCodec { 0 };

    std::mutex m_queueLock;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    // A picture was taken from the full frame list, or the position moved on.
    std::condition_variable m_room;
    bool m_waitingForRoom { false };
    SampleQueue m_queue;
    // The payload bytes of the message being decoded.
    uint64_t m_decodingBytes { 0 };
    // The play head of the last picture shown, which late messages are cut back to; none after
    // a flush, until a picture shows again.
    int64_t m_playHeadMs { kNoPlayHead };
    // Where the last flush restarted: the first picture shown is the one due there, once a
    // picture at or after it is decoded (m_firstPictureReached).
    int64_t m_firstPictureMs { kNoPlayHead };
    bool m_firstPictureReached { true };
    std::atomic<uint32_t> m_droppedMessages { 0 };
    uint64_t m_generation { 0 };
    bool m_busy { false };
    bool m_stopping { false };

    DecodedFrameList m_frames { kFrameRecords };
    std::atomic<bool> m_failed { false };
    std::atomic<bool> m_replayRequested { false };
    // Main thread: the video thread's absence was reported.
    bool m_threadLossReported { false };
    std::atomic<uint32_t> m_picturesDecoded { 0 };
    std::atomic<int32_t> m_width { 0 };
    std::atomic<int32_t> m_height { 0 };

    // Under the queue lock: the first picture after a flush shows at once.
    bool m_awaitFirst { true };
    // Main thread.
    const DecodedFrame* m_shown { nullptr };
    uint32_t m_picturesShown { 0 };

    // Last: started once everything it uses exists.
    foundation::TSafeThread m_thread { kThreadId };
};

} // namespace media
