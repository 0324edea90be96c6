/*
 * Feeds a StageVideo's plane with the pictures of an attached stream or camera, and finds the view
 * entry that holds the feed. A decoded picture goes to the sink as planes when the sink takes
 * them; otherwise it is converted to 32-bit rows and joins the camera frames' path through
 * showPicture. The recorded picture size changes only when the sink accepted a picture.
 */
#include "player/library/video/StageVideoContent.h"

#include "codecs/video/ColorTable.h"
#include "codecs/video/VideoCodecHandle.h"
#include "movie/display/VideoNode.h"
#include "platform/window/ScreenLayout.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/view/GLES2VideoSink.h"
#include "player/view/View.h"
#include "vm/library/ScriptFields.h"

namespace player {

const char* stageVideoColorSpaceName(uint32_t index)
{
    // 21 is the one index the stage video answers with no name; the names are the screen's.
    if (index == 21)
        return nullptr;
    // The lookup takes a signed index, so one beyond its range is passed as -1 instead of
    // wrapping.
    return platform::window::colorSpaceName(index > 0x7FFFFFFF ? -1 : int32_t(index));
}

const char* stageVideoColorSpaceOf(const glimt::video::VideoCodecHandle& picture)
{
    if (!picture.colorTable)
        return stageVideoColorSpaceName(0);
    int32_t matrix = picture.colorTable->matrix();
    if (matrix < 0 || matrix > glimt::video::ColorMatrixFCC)
        return "Unknown";
    // Full-range indexes lie 16 above the limited ones: matrix 1 gives 1, or 17 in full range.
    return stageVideoColorSpaceName(uint32_t(matrix) + (picture.colorTable->isFullRange() ? 16 : 0));
}

StageVideoEntry* stageVideoEntryOf(PlayerAvmCore& core, pondrak::ScriptObject* stageVideo)
{
    const std::vector<View*>& views = core.corePlayer().views();
    pondrak::Atom index = pondrak::privateField(stageVideo, "_index");
    // A StageVideo's index is -1 until the stage's list numbers it, so a negative one has no
    // entry.
    if (views.empty() || pondrak::atomKind(index) != pondrak::kIntptrType || pondrak::atomGetIntptr(index) < 0)
        return nullptr;
    return views.front()->stageVideoAt(size_t(pondrak::atomGetIntptr(index)));
}

void dropStageVideoContent(PlayerAvmCore& core, pondrak::ScriptObject* stageVideo)
{
    StageVideoEntry* entry = stageVideoEntryOf(core, stageVideo);
    if (!entry)
        return;
    entry->source.reset();
    // The content owns the sink and the entry has only a bare pointer to it, so both must go
    // together.
    entry->sink = nullptr;
    // A second drop finds no plane and leaves the view unmarked.
    if (entry->hasPlane) {
        entry->hasPlane = false;
        core.corePlayer().views().front()->markVideoChanged();
    }
}

StageVideoContent::StageVideoContent(BackgroundWorkManager* pool)
    : m_sink(std::make_unique<SoftwareVideoSink>(pool, false))
{
}

StageVideoContent::StageVideoContent(std::unique_ptr<VideoSink> sink)
    : m_sink(std::move(sink))
{
}

void StageVideoContent::pictureShown(const glimt::video::VideoCodecHandle& picture)
{
    if (!picture.hasPicture())
        return;
    // A sink that converts pictures itself (in GL) takes the planes as the decoder left them.
    GLVideoPicture planes;
    // Without a sink, or when either call refuses the picture, control falls through to the
    // conversion below.
    if (m_sink && glVideoPictureOf(picture, planes) && m_sink->showPlanes(planes.table, planes.planes)) {
        m_pictureWidth = picture.width;
        m_pictureHeight = picture.height;
        return;
    }
    movie::CodecHandleFrame frame(picture);
    size_t rowBytes = size_t(frame.width()) * 4;
    // At 640 by 360, rows take 2560 bytes and the buffer 921600; it is kept for the next picture.
    m_converted.resize(rowBytes * size_t(frame.height()));
    frame.convertRows(m_converted.data(), int32_t(rowBytes), 0, frame.height());
    showPicture(m_converted.data(), frame.width(), frame.height());
}

void StageVideoContent::cameraFrame(const uint8_t* pixels, int32_t width, int32_t height)
{
    showPicture(pixels, width, height);
}

void StageVideoContent::showPicture(const uint8_t* pixels, int32_t width, int32_t height)
{
    if (!pixels || width <= 0 || height <= 0)
        return;
    // A sink that cannot hold the picture keeps showing what it showed.
    if (!m_sink || !m_sink->showPicture(pixels, width, height))
        return;
    m_pictureWidth = width;
    m_pictureHeight = height;
}

} // namespace player
