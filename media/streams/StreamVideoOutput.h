#pragma once

// A stream's video from the messages handed on to the pictures shown: each message is decoded
// when the engine hands it on (a little ahead of its time), its pictures wait in a
// `DecodedFrameList` with their presentation times, and each step the picture due at the
// stream's clock is shown to the consumers. So a picture shows when its time comes, not when it
// was decoded: pictures an AVC decoder holds back for reordering, which come out with a later
// message, still show in their turn.

#include "media/streams/DecodedFrameConsumers.h"
#include "media/streams/DecodedFrameList.h"
#include "media/streams/StreamVideoDecoder.h"

#include <cstdint>

namespace media {

class StreamVideoOutput {
public:
    // Room for the pictures decoded ahead of their time: the engine hands video on up to
    // NetStreamEngine::kVideoAheadMs early, and reordering holds a few back.
    static constexpr size_t kFrameRecords = 12;

    StreamVideoOutput();

    // Decodes the message; its pictures, and those it finished, wait for their time.
    void decode(const netconn::MediaTag& message);
    // Whether the decoder refused a message since last asked (the stream's video then fails).
    bool takeFailure() { return m_decoder.takeFailure(); }
    // Shows the picture due at timeMs to the consumers; true when a new picture was shown.
    // After a flush or a restart the first picture waiting shows at once.
    bool present(int64_t timeMs, DecodedFrameConsumers& consumers);
    // The stream moved (a seek): the pictures waiting go; the picture on show stays.
    void flush();
    // A new play: the decoder starts again and nothing stays on show.
    void restart();

    const StreamVideoDecoder& decoder() const { return m_decoder; }
    // The picture on show; null before the first.
    const glimt::video::VideoCodecHandle* shownPicture() const { return m_shown ? m_shown->picture.get() : nullptr; }
    int64_t shownTimeMs() const { return m_shown ? m_shown->timeMs : 0; }
    // The place of the picture on show in presentation order (0 before the first).
    uint32_t shownNumber() const { return m_shown ? m_shown->number : 0; }
    uint32_t picturesShown() const { return m_picturesShown; }
    // Pictures passed over because a later one was already due.
    uint32_t droppedPictures() { return m_frames.droppedFrames(); }

private:
    StreamVideoDecoder m_decoder;
    DecodedFrameList m_frames { kFrameRecords };
    const DecodedFrame* m_shown { nullptr };
    bool m_awaitFirst { true };
    uint32_t m_picturesShown { 0 };
};

} // namespace media
