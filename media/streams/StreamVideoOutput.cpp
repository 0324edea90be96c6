#include "media/streams/StreamVideoOutput.h"

namespace media {

StreamVideoOutput::StreamVideoOutput() = default;

void StreamVideoOutput::decode(const netconn::MediaTag& message)
{
    if (!m_decoder.decode(message))
        return;
    // One message may finish several pictures (an AVC decoder's held back for reordering).
    do {
        if (const glimt::video::VideoCodecHandle* picture = m_decoder.picture())
            m_frames.insert(*picture, m_decoder.pictureTime(), m_decoder.picturesDecoded() - 1);
    } while (m_decoder.nextPicture());
}

bool StreamVideoOutput::present(int64_t timeMs, DecodedFrameConsumers& consumers)
{
    const DecodedFrame* frame = m_frames.take(timeMs, m_awaitFirst);
    if (!frame)
        return false;
    m_awaitFirst = false;
    m_shown = frame;
    ++m_picturesShown;
    consumers.pictureShown(*frame->picture);
    return true;
}

void StreamVideoOutput::flush()
{
    m_frames.reset();
    m_awaitFirst = true;
}

void StreamVideoOutput::restart()
{
    m_decoder.restart();
    flush();
}

} // namespace media
