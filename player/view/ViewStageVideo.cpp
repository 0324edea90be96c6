// The view's StageVideo entries: one per video plane of the display, and their attachment to
// the display's planes at the frame after they changed.

#include "player/globals/CTGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerTelemetry.h"
#include "player/view/GLDisplayContext.h"
#include "player/view/GLES2VideoSink.h"
#include "player/view/View.h"

#include "bitmap/SBitmapCore.h"

namespace player {

namespace {

// From this content version the view always offers a software plane for stage video.
constexpr int32_t kSoftwarePlaneContentVersion = 26;

// The display's planes as the per-frame attachment uses them.
class DisplayPlanes final : public VideoPlaneTarget {
public:
    explicit DisplayPlanes(DisplayContext* display)
        : m_display(display)
    {
    }
    // Without a display nothing is taken, which makes the update choose the front entry for the
    // software path.
    bool attach(size_t entry, size_t k) override { return m_display && m_display->attachVideoPlane(entry, k); }
    void detach(size_t k) override
    {
        if (m_display)
            m_display->detachVideoPlane(k);
    }

private:
    DisplayContext* m_display;
};

} // namespace

// A count of 0 means no stage video. With hardware planes turned off the answer is 1 for any
// content version; with them on but none offered, version 25 gets 0 and version 26 gets 1.
size_t View::stageVideoPlaneCount() const
{
    // The display's hardware planes when it offers any and they are not turned off; otherwise
    // the one software plane, which content from version 26 always gets.
    bool hardwareOff = hardwareVideoPlanesDisabled();
    if (m_displayContext && !hardwareOff) {
        if (size_t planes = m_displayContext->videoPlaneCount())
            return planes;
    }
    return hardwareOff || m_player.contentVersion() >= kSoftwarePlaneContentVersion ? 1 : 0;
}

// Matches the entry list to the current plane count and tells whether any entry exists. A changed
// count replaces the whole list with default entries, so viewports, sinks and sources set before
// are dropped and pointers from stageVideoAt no longer hold.
bool View::syncStageVideos()
{
    size_t count = stageVideoPlaneCount();
    if (count != m_stageVideos.size()) {
        m_stageVideos.assign(count, StageVideoEntry {});
        m_stageVideosChanged = true;
    }
    return !m_stageVideos.empty();
}

StageVideoEntry* View::stageVideoAt(size_t index)
{
    // The pointer leads into the vector, so it must not be kept across syncStageVideos. An index
    // made from -1 becomes the largest size_t and gives null.
    return index < m_stageVideos.size() ? &m_stageVideos[index] : nullptr;
}

// Works from a fresh plane count rather than from the entry list, so it can report availability
// before the entries are made. The driver is filled in only when video is available.
void View::reportStageVideoAvailability(bool announce)
{
    ScriptCoreHooks* scripts = m_player.scriptCore();
    if (!scripts)
        return;
    StageVideoAvailability report;
    report.available = stageVideoPlaneCount() > 0;
    if (report.available) {
        report.reason = 0;
        report.driver = m_displayList && m_displayList->hasGpuRenderer() ? "hardware" : "software";
    } else {
        // A display that offers no planes is one whose mode does not take video; without a
        // display the view shows none.
        report.reason = m_displayContext ? 1 : 2;
    }
    scripts->reportStageVideoAvailability(report, announce);
}

void View::updateStageVideo()
{
    // Attachment comes first and does nothing unless the entries were marked changed; the report
    // goes out on each call.
    attachStageVideos();
    reportStageVideoAvailability(false);
}

// Applies changed entries to the display's planes and records which entry is left to the software
// path. Code that alters an entry's viewport, depth or plane must also set m_stageVideosChanged,
// or the early return leaves the old placement in force.
void View::attachStageVideos()
{
    if (!m_stageVideosChanged)
        return;
    // The whole list is repainted because a plane that moved or went also uncovers stage content
    // outside its new rectangle.
    if (m_displayList)
        m_displayList->invalidateAll();
    TelemetrySpan span(m_player.telemetry(), ".rend.stagevideo");
    DisplayPlanes planes(m_displayContext.get());
    // The plane count is checked again here, since the display may have changed after the entries
    // were made. If it did but is not 0, the fresh entries have no plane, so the update below
    // detaches each index and leaves no front entry.
    if (m_stageVideos.empty() || !syncStageVideos()) {
        for (size_t k = 0; k < m_attachedStageVideos; ++k)
            planes.detach(k);
        m_attachedStageVideos = 0;
        m_firstVideoPlane = -1;
    } else {
        foundation::MATRIX matrix = m_displayList ? m_displayList->deviceMatrix() : ViewDisplayList::stagePixelDevice();
        StageVideoUpdate update = updateStageVideoPlanes(m_stageVideos, matrix, planes,
            m_player.globals().configuration().disableHardwareVideoPlanes, m_stageVideos.size());
        m_firstVideoPlane = update.firstVideoPlane;
        m_attachedStageVideos = update.attachedCount;
    }
    // Cleared last because syncStageVideos may set the flag again during this pass.
    m_stageVideosChanged = false;
}

bool View::hardwareVideoPlanesDisabled() const
{
    return m_player.globals().configuration().disableHardwareVideoPlanes;
}

std::unique_ptr<VideoSink> View::createVideoSink(int32_t argument)
{
    bool disabled = hardwareVideoPlanesDisabled();
    {
        // The lock covers the use of the display context and is released at the end of this block,
        // before the software sink is made.
        std::lock_guard<std::mutex> hold(m_lock);
        if (!disabled && m_displayContext) {
            if (std::unique_ptr<VideoSink> sink = m_displayContext->createHardwareVideoSink(argument))
                return sink;
        }
    }
    return std::make_unique<SoftwareVideoSink>(m_player.globals().backgroundWork(), disabled);
}

std::unique_ptr<VideoOutput> View::createVideoOutput(int32_t argument, bool hardware)
{
    // Only a hardware request is stopped by the setting. A request with hardware false still asks
    // the display first and then falls back to the client, which is called after the lock is
    // released.
    if (!(hardware && hardwareVideoPlanesDisabled())) {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_displayContext) {
            if (std::unique_ptr<VideoOutput> output = m_displayContext->createVideoOutput(argument))
                return output;
        }
    }
    if (hardware)
        return nullptr;
    return m_client->createVideoOutput(argument);
}

StageVideoEntry* View::findStageVideoByDecoder(const VideoSink* sink)
{
    // Entries without a sink hold null, so a null argument would otherwise match the first of
    // them.
    if (!sink)
        return nullptr;
    for (StageVideoEntry& entry : m_stageVideos) {
        if (entry.sink == sink)
            return &entry;
    }
    return nullptr;
}

// Gives the current picture of the entry left to the software path, or null. The device rectangle
// is written before the frame is taken, so it may be set even when null is returned; the source
// rectangle is written only with a frame.
glimt::bitmap::SBitmapCore* View::frontVideoFrame(foundation::SRECT& deviceRect, foundation::SRECT* sourceRect)
{
    StageVideoEntry* entry = stageVideoAt(size_t(m_firstVideoPlane));
    // With no front entry the index is -1, which the lookup above already turned into null; the
    // sign test states the rule openly.
    if (m_firstVideoPlane < 0 || !entry || !entry->sink || !entry->sink->isActive() || entry->deviceRect.isEmpty())
        return nullptr;
    deviceRect = entry->deviceRect;
    glimt::bitmap::SBitmapCore* frame = entry->sink->takeCurrentFrameBitmap();
    // Read from the frame itself: its size may have changed since the StageVideo was placed.
    if (frame && sourceRect)
        *sourceRect = videoSourceRect(frame->getWidth(), frame->getHeight(), entry->pan, entry->zoom);
    return frame;
}

// The GL counterpart of frontVideoFrame: it finds the sink's plane for one share group and does
// not ask whether the sink is active. Both rectangles are left untouched when it returns null.
GLES2VideoPlane* View::frontVideoPlane(uint64_t shareGroup, foundation::SRECT& deviceRect, foundation::SRECT& sourceRect)
{
    StageVideoEntry* entry = stageVideoAt(size_t(m_firstVideoPlane));
    if (m_firstVideoPlane < 0 || !entry || !entry->sink || entry->deviceRect.isEmpty())
        return nullptr;
    // The entry may hold another kind of sink, such as the software one; the cast then gives null
    // and no plane is returned.
    auto* sink = dynamic_cast<GLES2VideoSink*>(entry->sink);
    GLES2VideoPlane* plane = sink ? sink->planeFor(shareGroup) : nullptr;
    if (!plane)
        return nullptr;
    deviceRect = entry->deviceRect;
    sourceRect = videoSourceRect(plane->planeWidth(), plane->planeHeight(), entry->pan, entry->zoom);
    return plane;
}

namespace {

bool rendersThroughGL(uint32_t renderMode) { return renderMode == RenderGpu || renderMode == RenderDirect; }

} // namespace

bool View::drawsVideoThroughGL() const
{
    return rendersThroughGL(m_renderMode) && glDisplay();
}

GLDisplayContext* View::glDisplay() const
{
    DisplayContext* display = m_displayContext.get();
    // The display must offer a GPU interface as well as be of the GL type; either one missing
    // gives null.
    return display && display->gpuRenderInterface() ? dynamic_cast<GLDisplayContext*>(display) : nullptr;
}

GLDisplayFinder View::glDisplayFinder()
{
    // The lambda holds this view, not the display, so a display made or replaced later is found at
    // the next call. The view must outlive whoever keeps the finder.
    return [this]() -> GLDisplayContext* { return glDisplay(); };
}

std::unique_ptr<VideoSink> View::createStageVideoSink()
{
    BackgroundWorkManager* pool = m_player.globals().backgroundWork();
    // Only the render mode decides here, unlike drawsVideoThroughGL, which also wants a display.
    // The sink can thus be made before the display exists and finds it later through the finder.
    if (rendersThroughGL(m_renderMode))
        return std::make_unique<GLES2VideoSink>(pool, glDisplayFinder());
    return std::make_unique<SoftwareVideoSink>(pool, false);
}

std::unique_ptr<GLES2VideoPictures> View::createVideoPictures()
{
    return rendersThroughGL(m_renderMode) ? std::make_unique<GLES2VideoPictures>(glDisplayFinder()) : nullptr;
}

// Repaints the area of the front entry when its sink is active, so that a new picture gets drawn;
// entries taken by hardware planes are not the front entry and cause no repaint.
void View::invalidateFrontVideo()
{
    StageVideoEntry* entry = m_firstVideoPlane < 0 ? nullptr : stageVideoAt(size_t(m_firstVideoPlane));
    if (!m_displayList || !entry || !entry->sink || !entry->sink->isActive())
        return;
    const foundation::SRECT& rect = entry->deviceRect;
    // A rectangle that overflowed the device mapping is not repainted.
    if (rect.isEmpty() || rect.xmax < rect.xmin || rect.ymax < rect.ymin)
        return;
    m_displayList->invalidateRect(rect);
}

void View::invalidateStageArea(const StageViewport& area)
{
    if (!m_displayList)
        return;
    // The area is passed as visible, so the result is empty only for an area without extent. A
    // corner on the unset marker gives four equal edges, which the <= tests below reject.
    foundation::SRECT rect = viewportToDeviceRect(m_displayList->deviceMatrix(), area, true);
    // A rectangle that overflowed the device mapping is not repainted.
    if (rect.isEmpty() || rect.xmax <= rect.xmin || rect.ymax <= rect.ymin)
        return;
    m_displayList->invalidateRect(rect);
}

} // namespace player
