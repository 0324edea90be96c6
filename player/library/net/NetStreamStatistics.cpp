// NetStream's statistics: `info`, a NetStreamInfo of what the stream's play buffer saw arrive
// and leave (bytes by kind with their rates, the peak rate, what waits by kind in bytes and
// seconds), the pictures the video output dropped, the media's metadata, and the URL and
// resource played. A stream over a group reads its `multicastInfo` from its multicast stream
// (NetStreamGroups.cpp).

#include "api/display/EventSystem.h"
#include "media/streams/NetStreamEngine.h"
#include "player/library/net/NetStreamObject.h"
#include "player/library/net/NetStreamPlayback.h"
#include "player/library/net/StreamStatistics.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/Serialization/Amf0Reader.h"
#include "vm/library/Serialization/DataStream.h"

#include <csetjmp>

namespace player {

namespace {

using netconn::MediaKind;

// The value of the last "onMetaData" message (its handler name, then the value), or undefined
// when there is none or it does not read. Nothing with a destructor lives in the frame.
pondrak::Atom streamMetaDataValue(PlayerAvmCore& core, const uint8_t* bytes, size_t length)
{
    if (!length)
        return pondrak::undefinedAtom;
    pondrak::Atom value = pondrak::undefinedAtom;
    pondrak::ExceptionFrame frame;
    frame.beginTry(&core, pondrak::ExceptionFrame::CatchAll);
    if (setjmp(frame.jumpBuffer) == 0) {
        pondrak::serialization::MemoryInput input(bytes, length);
        pondrak::serialization::Amf0Reader reader(input, core.toplevel());
        reader.readAtom();
        if (reader.available() > 0)
            value = reader.readAtom();
        frame.endTry();
        return value;
    }
    frame.beginCatch();
    return pondrak::undefinedAtom;
}

pondrak::Atom textOrNull(PlayerAvmCore& core, const std::string& text)
{
    if (text.empty())
        return pondrak::nullObjectAtom;
    return pondrak::String::createUTF8(&core, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()))
        ->toAtom();
}

} // namespace

legacy::StreamStatistics streamStatistics(media::NetStreamEngine& engine, uint32_t picturesDropped)
{
    media::PlayBuffer::Arrivals arrivals = engine.arrivals();
    uint32_t now = engine.clockMs();
    legacy::StreamStatistics figures;
    figures.currentBytesPerSecond = arrivals.all.bytesPerSecond(now);
    figures.byteCount = double(arrivals.all.total());
    figures.maxBytesPerSecond = arrivals.all.peakBytesPerSecond(now);
    figures.audioBytesPerSecond = arrivals.audio.bytesPerSecond(now);
    figures.audioByteCount = double(arrivals.audio.total());
    figures.videoBytesPerSecond = arrivals.video.bytesPerSecond(now);
    figures.videoByteCount = double(arrivals.video.total());
    figures.dataBytesPerSecond = arrivals.data.bytesPerSecond(now);
    figures.dataByteCount = double(arrivals.data.total());
    figures.playbackBytesPerSecond = arrivals.played.bytesPerSecond(now);
    figures.droppedFrames = double(picturesDropped);
    figures.audioBufferByteLength = double(engine.bufferedBytes(MediaKind::Audio));
    figures.videoBufferByteLength = double(engine.bufferedBytes(MediaKind::Video));
    figures.dataBufferByteLength = double(engine.bufferedBytes(MediaKind::Other));
    figures.audioBufferLength = engine.bufferedDurationMs(MediaKind::Audio) / 1000.0;
    figures.videoBufferLength = engine.bufferedDurationMs(MediaKind::Video) / 1000.0;
    figures.dataBufferLength = engine.bufferedDurationMs(MediaKind::Other) / 1000.0;
    return figures;
}

pondrak::Atom NetStreamObject::get_info()
{
    NetStreamPlayback& playback = checkedPlayback();
    PlayerAvmCore& core = playerCore();
    media::NetStreamEngine& engine = playback.engine();
    legacy::StreamStatistics figures = streamStatistics(engine, playback.picturesDropped());
    const double numbers[] = {
        figures.currentBytesPerSecond,
        figures.byteCount,
        figures.maxBytesPerSecond,
        figures.audioBytesPerSecond,
        figures.audioByteCount,
        figures.videoBytesPerSecond,
        figures.videoByteCount,
        figures.dataBytesPerSecond,
        figures.dataByteCount,
        figures.playbackBytesPerSecond,
        figures.droppedFrames,
        figures.audioBufferByteLength,
        figures.videoBufferByteLength,
        figures.dataBufferByteLength,
        figures.audioBufferLength,
        figures.videoBufferLength,
        figures.dataBufferLength,
        figures.SRTT,
        figures.audioLossRate,
        figures.videoLossRate,
    };
    constexpr int32_t kNumbers = int32_t(sizeof numbers / sizeof numbers[0]);
    pondrak::Atom argv[kNumbers + 6];
    argv[0] = pondrak::nullObjectAtom;
    for (int32_t i = 0; i < kNumbers; ++i)
        argv[1 + i] = core.doubleToAtom(numbers[i]);
    const std::vector<uint8_t>& metaData = engine.rawMetaData();
    argv[kNumbers + 1] = streamMetaDataValue(core, metaData.data(), metaData.size());
    // No XMP data message is kept.
    argv[kNumbers + 2] = pondrak::undefinedAtom;
    argv[kNumbers + 3] = textOrNull(core, m_requestedURL);
    argv[kNumbers + 4] = textOrNull(core, engine.resourceName());
    argv[kNumbers + 5] = onServer() ? pondrak::trueAtom : pondrak::falseAtom;
    pondrak::ClassClosure* infoClass = core.events().apiClass(api::display::ApiClass::NetStreamInfo);
    return infoClass->construct(kNumbers + 5, argv);
}

} // namespace player
