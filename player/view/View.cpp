/*
 * Keeps a view's display surface usable and paints the dirty rectangles of its display list into
 * it. A pass of render() updates the video, lets scripts react, takes the repaint rectangles and
 * paints them; paintRect first goes through updateDisplay, which checks, resizes, replaces or
 * creates the DisplayContext. The display list is given a raw pointer to that context, so
 * attaching and releasing change both under m_lock. Presenting is bracketed by the display's
 * beginFrame and endFrame, with the GPU lock held while the video is updated and the frame goes
 * out.
 */
#include "player/view/View.h"

#include "player/view/GLDisplayContext.h"

#include "bitmap/BitmapCache.h"
#include "bitmap/Canvas.h"
#include "debug/telemetry/Telemetry.h"
#include "player/globals/CTGlobals.h"
#include "platform/gl/PlatformGLContext.h"
#include "render/gpu/GPUSurfaceDescription.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerTelemetry.h"
#include "player/core/CorePlayerServices.h"
#include "player/core/PlayerResources.h"
#include "player/view/PlayerInput.h"

#include <algorithm>
#include <limits>

namespace player {

namespace {

// The bitmap cache's category of display surfaces (".mem.bitmap.display").
constexpr int32_t kDisplaySurfaceCategory = 11;

// Counts a presentation of a view drawn without a GPU renderer as an off-screen rendering,
// unless one is under way already; the count is taken back however the presentation ends.
class SoftwarePresentDepth {
public:
    // The depth is tested once, here, and remembered in m_raised, so the destructor takes back
    // exactly what this object added even if the depth has changed in between.
    SoftwarePresentDepth(CorePlayer& player, bool softwareView)
        : m_player(player)
        , m_raised(softwareView && player.offscreenRenderDepth() == 0)
    {
        if (m_raised)
            m_player.adjustOffscreenRenderDepth(false);
    }
    ~SoftwarePresentDepth()
    {
        if (m_raised)
            m_player.adjustOffscreenRenderDepth(true);
    }
    SoftwarePresentDepth(const SoftwarePresentDepth&) = delete;
    SoftwarePresentDepth& operator=(const SoftwarePresentDepth&) = delete;

private:
    CorePlayer& m_player;
    bool m_raised;
};

} // namespace

// The purpose is exchanged only once the mutex is held, and the one found is kept, so that the
// destructor can put it back before it unlocks. m_purpose is atomic, which lets it be read without
// the mutex.
DisplayGPULock::Scope::Scope(DisplayGPULock& lock, int32_t purpose)
    : m_lock(lock)
{
    m_lock.m_mutex.lock();
    m_previous = m_lock.m_purpose.exchange(purpose, std::memory_order_acq_rel);
}

DisplayGPULock::Scope::~Scope()
{
    m_lock.m_purpose.store(m_previous, std::memory_order_release);
    m_lock.m_mutex.unlock();
}

DisplayContext::DisplayContext() = default;

DisplayContext::~DisplayContext() = default;

// The display owns its record: setting another destroys the one before, and null leaves the
// display without one, which makes recordDisplaySurface create it afresh.
void DisplayContext::setSurfaceCacheRecord(std::unique_ptr<glimt::bitmap::BitmapCacheItem> record)
{
    m_surfaceCacheRecord = std::move(record);
}

// No display is made here; the first updateDisplay that finds none creates it.
View::View(CorePlayer& player, ViewDisplayList* displayList)
    : m_player(player)
    , m_displayList(displayList)
    , m_client(std::make_unique<ViewClient>())
    , m_renderMode(player.getRenderMode())
{
}

View::~View()
{
    releaseDisplay();
}

// Null puts a plain ViewClient in place, so m_client can be used without a test elsewhere. The
// flag is read off the argument before the move empties it, and it alone tells a platform's client
// from the stand-by one.
void View::setViewClient(std::unique_ptr<ViewClient> client)
{
    m_hasPlatformClient = client != nullptr;
    m_client = client ? std::move(client) : std::make_unique<ViewClient>();
    m_supportedOrientationsAsked = false;
    if (m_input)
        m_input->updateStageTransform();
}

// Answers false and leaves the description untouched when the view has no client of a platform;
// otherwise every field is reset before it is filled in.
bool View::describeGPUSurface(glimt::render::GPUSurfaceDescription& out) const
{
    if (!m_hasPlatformClient)
        return false;
    foundation::SRECT pixels = m_client->surfacePixelRect();
    out = {};
    out.nativeSurface = m_client->nativeSurface();
    out.pixelWidth = pixels.xmax - pixels.xmin;
    out.pixelHeight = pixels.ymax - pixels.ymin;
    out.hasSurface = true;
    out.fullScreen = m_client->isFullScreen();
    out.redBits = out.greenBits = out.blueBits = out.alphaBits = 8;
    CorePlayerServices* services = m_player.services();
    out.depthAndStencil = services && services->wantsDepthAndStencil();
    if (m_player.getRenderMode() == RenderGpu) {
        out.gpuModeFlags[0] = out.gpuModeFlags[1] = true;
        out.gpuModeValue = 1;
    }
    return true;
}

// Without a display list the answer is true; only mode 1 turns the scaling off.
bool View::usingGPUFullScreenScaling() const
{
    return !m_displayList || m_displayList->fullScreenScalingMode() != 1;
}

void View::setInput(PlayerInput* input)
{
    m_input = input;
    if (m_input)
        m_input->updateStageTransform();
}

void View::idle()
{
    ++m_idleCount;
    if (!m_input)
        return;
    m_input->textFieldTick();
    // A registered cursor of several frames moves on with the player's clock.
    updateCursor();
}

// The display list goes first and the input after it, so that the input follows a stage already
// placed. Telemetry is written only while a session is active.
void View::updateStageTransform()
{
    if (m_displayList)
        m_displayList->updateStageTransform();
    if (m_input)
        m_input->updateStageTransform();
    // The profiler hears the size of the view the stage is now placed in.
    PlayerTelemetry* telemetry = m_player.telemetry();
    if (!telemetry || !telemetry->isActive() || !m_client)
        return;
    foundation::SRECT client = m_client->displayRect();
    telemetry::TelemetryRect size(0, client.xmax, 0, client.ymax);
    telemetry->writeObjectMetric(".player.view.resize", size);
}

bool View::isPlayerStopping() const
{
    return m_player.isTerminating() || m_player.isDestroyed();
}

void View::synchronizeDisplay()
{
    if (DisplayContext* display = m_displayContext.get()) {
        if (IGPURenderInterface* gpu = display->gpuRenderInterface())
            gpu->synchronizeContext();
    }
}

void View::releaseDisplay()
{
    synchronizeDisplay();
    // Declared outside the guarded block so that the old display is destroyed after m_lock is
    // released, and after the display list has let go of its pointer to it.
    std::unique_ptr<DisplayContext> old;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        old = std::move(m_displayContext);
        if (m_displayList) {
            m_displayList->setTargetDisplay(nullptr);
            m_displayList->invalidateAll();
        }
    }
}

// Answers null for an empty size, an unknown format or a size that the content's version does not
// allow. A GL display makes the surface when there is one, unless the flags ask for a CPU surface;
// the fallback is a canvas in memory.
std::unique_ptr<glimt::bitmap::Canvas> View::createBitmapSurface(
    int32_t width, int32_t height, uint32_t format, uint32_t flags)
{
    if (width <= 0 || height <= 0 || format > glimt::bitmap::kCanvasFormatPremultiplied32)
        return nullptr;
    if (!isBitmapSizeAllowed(m_player.contentVersion(), width, height))
        return nullptr;
    if (!(flags & glimt::bitmap::kCanvasFlagCpuSurface)) {
        if (GLDisplayContext* display = glDisplayFinder()())
            return display->createSurface(flags, width, height, format);
    }
    return std::make_unique<glimt::bitmap::MemoryCanvas>(nullptr, width, height, format);
}

View::PixelSize View::displayPixelSize(int32_t width, int32_t height)
{
    if (!m_client->isFullScreen())
        return { width, height };
    // In full screen the stage view is the screen. A client that does not know the screen's size
    // leaves the display at the client rectangle's.
    foundation::SRECT screen = m_client->fullScreenRect();
    if (screen.xmax - screen.xmin < 1 || screen.ymax - screen.ymin < 1)
        return { width, height };
    return { screen.xmax - screen.xmin, screen.ymax - screen.ymin };
}

// Tries a hardware display first where that is allowed, then a software one, and answers null when
// the client makes neither. The caller still has to check isTargetValid.
std::unique_ptr<DisplayContext> View::createDisplayContext(const foundation::SRECT& rect)
{
    int32_t width = rect.xmax - rect.xmin;
    int32_t height = rect.ymax - rect.ymin;
    if (width == 0 || height == 0)
        return nullptr;
    // From here on RenderGpu counts as RenderDirect; m_renderMode itself stays as it is.
    uint32_t mode = m_renderMode == RenderGpu ? RenderDirect : m_renderMode;
    bool fullScreen = m_client->isFullScreen();
    m_hardwareAllowed = !m_player.globals().configuration().disableHardwareAcceleration;
    PixelSize pixels = displayPixelSize(width, height);
    m_player.setLastDisplayPixelSize(pixels.width, pixels.height);
    // In RenderAuto a windowed view goes straight to software, while the same view in full screen
    // tries hardware first. RenderDirect tries hardware in both cases, unless the client vetoes it
    // or the configuration disables it.
    bool hardwareFirst = !m_client->vetoesHardware() && m_hardwareAllowed
        && (mode == RenderDirect || (fullScreen && mode == RenderAuto));
    for (bool hardware : { true, false }) {
        if (hardware && !hardwareFirst)
            continue;
        if (DisplayContext* display
            = m_client->createDisplayContext(hardware, mode, width, height, pixels.width, pixels.height)) {
            static const char* const names[] = { "auto", "cpu", "direct", "direct" };
            m_lastDisplayModeName = fullScreen ? "fullscreen" : names[mode & 3];
            reportDisplayContext(*display);
            // The client hands over a raw pointer, and ownership passes to the caller here.
            return std::unique_ptr<DisplayContext>(display);
        }
    }
    return nullptr;
}

// The profiler hears the display's mode and, for a display that presents through GL, what the
// driver says of itself.
void View::reportDisplayContext(DisplayContext& display)
{
    PlayerTelemetry* telemetry = m_player.telemetry();
    if (!telemetry || !telemetry->isActive())
        return;
    telemetry->writeTextMetric(".rend.display.mode", m_lastDisplayModeName);
    // A display without a GPU interface or a shared GL context reports its mode only.
    IGPURenderInterface* gpu = display.gpuRenderInterface();
    glimt::platform::PlatformGLContext* gl = gpu ? gpu->sharedGLContext() : nullptr;
    if (!gl)
        return;
    telemetry->writeTextMetric(".platform.gpu.kind", "OpenGL ES " + std::to_string(gl->glesMajorVersion()));
    telemetry->writeTextMetric(".platform.gpu.vendor", gl->vendor());
    telemetry->writeTextMetric(".platform.gpu.renderer", gl->renderer());
    telemetry->writeTextMetric(".platform.gpu.version", gl->version());
    telemetry->writeTextMetric(".platform.gpu.shadinglanguageversion", gl->shadingLanguageVersion());
}

void View::attachDisplayContext(std::unique_ptr<DisplayContext> display)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_displayContext = std::move(display);
        if (m_displayList)
            m_displayList->setTargetDisplay(m_displayContext.get());
    }
    // Outside the lock: the stage transform may tell scripts of a resize, and the availability
    // listeners may ask the view for its planes.
    updateStageTransform();
    reportStageVideoAvailability(true);
    if (m_displayContext)
        m_player.notifyMediaComponentsOfDisplay();
}

// Brings the display in line with the view in stages: drop one that is no longer valid, settle
// vsync, resize, create if none is left, then present through the client. Each stage may release
// the display, so the next looks at m_displayContext again.
bool View::updateDisplay(bool present)
{
    if (!m_displayEnabled || isPlayerStopping())
        return false;
    foundation::SRECT rect = m_client->displayRect();
    synchronizeDisplay();
    if (DisplayContext* display = m_displayContext.get()) {
        if (!display->isTargetValid()) {
            // A GPU display is rebuilt (its context lost, or its surface refused): the 3D context
            // drawn through it goes first, and its script makes a new one.
            if (display->gpuRenderInterface()) {
                if (ScriptCoreHooks* scripts = m_player.scriptCore())
                    scripts->renderContextRebuilding();
            }
            releaseDisplay();
        } else if (m_vsyncEnabled != display->vsyncEnabled()) {
            // Vsync gets one retry. A display that refuses the change is released and a new one
            // made below; if that one still differs at the next call, the wish is given up and
            // m_vsyncEnabled takes the display's own setting, which keeps displays from being
            // rebuilt on every frame.
            if (m_vsyncChangeFailed) {
                m_vsyncChangeFailed = false;
                m_vsyncEnabled = display->vsyncEnabled();
            } else if (!display->setVsyncEnabled(m_vsyncEnabled)) {
                m_vsyncChangeFailed = true;
                releaseDisplay();
            }
        }
    }
    if (DisplayContext* display = m_displayContext.get()) {
        int32_t width = rect.xmax - rect.xmin;
        int32_t height = rect.ymax - rect.ymin;
        if (width < 1 || height < 1)
            return false;
        PixelSize pixels = displayPixelSize(width, height);
        if (display->needsResize(width, height, pixels.width, pixels.height)) {
            TelemetrySpan span(m_player.telemetry(), ".rend.display.resize");
            if (display->resize(width, height, pixels.width, pixels.height)) {
                // The surface is made anew: its record is made again, of the new size, when it
                // is next presented.
                display->setSurfaceCacheRecord(nullptr);
                if (m_displayList) {
                    m_displayList->invalidateAll();
                    // The surface behind the display has changed, so the list is given its target
                    // again and redraws everything.
                    m_displayList->setTargetDisplay(display);
                }
                updateStageTransform();
            } else {
                // A display that cannot be resized is replaced at once by the creation step below.
                releaseDisplay();
            }
        }
    }
    // Reached on first use and also after any release above, so a lost display is replaced within
    // the same call.
    if (!m_displayContext) {
        TelemetrySpan span(m_player.telemetry(), ".rend.display.create");
        // A GPU renderer fills the whole screen in full screen and letterboxes the stage itself.
        if (m_displayList && m_displayList->hasGpuRenderer() && m_client->isFullScreen()) {
            PixelSize pixels = displayPixelSize(rect.xmax - rect.xmin, rect.ymax - rect.ymin);
            // SRECT takes xmin, xmax, ymin, ymax: a screen of 1920 by 1080 gives { 0, 1920, 0,
            // 1080 }.
            rect = { 0, pixels.width, 0, pixels.height };
        }
        std::unique_ptr<DisplayContext> display = createDisplayContext(rect);
        if (!display || !display->isTargetValid())
            return false;
        // The new display already has the wanted setting, so the earlier refusal no longer counts
        // and a later change gets its own retry.
        if (m_vsyncChangeFailed && m_vsyncEnabled == display->vsyncEnabled())
            m_vsyncChangeFailed = false;
        attachDisplayContext(std::move(display));
        // Attaching calls out to listeners with the lock released, so the display is looked at
        // again before it is used.
        if (!m_displayContext)
            return false;
    }
    recordDisplaySurface(*m_displayContext);
    // Lives until the function returns, so the count covers the client's present and is taken back
    // on the early return too.
    SoftwarePresentDepth depth(m_player, !m_displayList || !m_displayList->hasGpuRenderer());
    if (!m_client->canPresent())
        return false;
    TelemetrySpan span(m_player.telemetry(), ".rend.screen");
    return m_client->present();
}

void View::recordDisplaySurface(DisplayContext& display)
{
    // One record per display surface: later frames stop here until a resize has dropped the
    // record.
    if (display.surfaceCacheRecord())
        return;
    // The record counts in 32 bits, so a size beyond 2147483647 bytes is entered as that maximum,
    // and a negative one as 0.
    int64_t bytes = std::clamp<int64_t>(display.surfaceByteSize(), 0, std::numeric_limits<int32_t>::max());
    auto record = std::make_unique<glimt::bitmap::CanvasAccountingItem>(
        &m_player.bitmapCache(), kDisplaySurfaceCategory, int32_t(bytes));
    record->addToCache();
    display.setSurfaceCacheRecord(std::move(record));
}

void View::render()
{
    ++m_renderCount;
    // endFrame belongs only to a beginFrame that succeeded. This first video update happens even
    // when nothing of the stage needs repainting.
    if (DisplayContext* display = m_displayContext.get(); display && display->beginFrame()) {
        DisplayGPULock::Scope lock(display->gpuLock(), GPULockRenderFrame);
        updateStageVideo();
        display->endFrame();
    }
    // The first request only sets up the display; scripts and painting wait for a later pass.
    if (m_client->firstRenderRequest()) {
        m_client->setUpDisplay();
        return;
    }
    if (!m_displayList)
        return;
    // Scripts run before the repaint rectangles are taken, so what they change can still be
    // painted in this pass.
    if (ScriptCoreHooks* scripts = m_player.scriptCore())
        scripts->dispatchRender();
    updateStageVideo();
    invalidateFrontVideo();
    std::vector<foundation::SRECT> rects = m_displayList->takeRepaintRects();
    if (!rects.empty())
        paintDirtyRects(std::move(rects));
}

void View::paintDirtyRects(std::vector<foundation::SRECT> rects)
{
    if (m_displayList->hasGpuRenderer()) {
        // A GPU renderer paints one rectangle around all the dirty ones: x from 0 to 10 and x from
        // 90 to 100 become x from 0 to 100. The caller passes at least one rectangle, which
        // front() relies on.
        foundation::SRECT merged = rects.front();
        for (const foundation::SRECT& rect : rects)
            merged = foundation::rectUnion(merged, rect);
        rects.assign(1, merged);
    }
    m_client->beginPaint();
    if (m_displayContext && !m_displayContext->retainsContents())
        m_displayList->invalidateAll();
    bool painted = false;
    for (const foundation::SRECT& rect : rects) {
        // While the player is paused, m_repaintOnce lets a single rectangle through and is used up
        // by it.
        if (m_player.isPaused() && !m_repaintOnce)
            continue;
        m_repaintOnce = false;
        // Painted without presenting, so that several rectangles go out together in the one
        // presentFrame below.
        painted |= paintRect(&rect, false);
    }
    if (painted && m_displayContext)
        presentFrame();
}

bool View::paintRect(const foundation::SRECT* rect, bool present)
{
    // With no usable display the client paints its render surface itself, and the call still
    // counts as painted.
    if (!updateDisplay(true) || !m_displayContext) {
        m_client->paintRenderSurface();
        return true;
    }
    // Null paints the whole display; a rectangle is cut to it, so x from 700 to 900 on a display
    // 800 wide paints 700 to 800.
    foundation::SRECT area { 0, m_displayContext->width(), 0, m_displayContext->height() };
    if (rect)
        area = foundation::SRECT::intersect(area, *rect);
    if (area.isEmpty() || area.xmax <= area.xmin || area.ymax <= area.ymin)
        return false;
    m_displayContext->paint(area.xmin, area.ymin, area.xmax - area.xmin, area.ymax - area.ymin);
    if (present)
        presentFrame();
    return true;
}

// Does nothing when the target is invalid or beginFrame refuses. The inner block ends the GPU lock
// before endFrame is called.
void View::presentFrame()
{
    DisplayContext* display = m_displayContext.get();
    if (!display || !display->isTargetValid() || !display->beginFrame())
        return;
    {
        DisplayGPULock::Scope lock(display->gpuLock(), GPULockPresent);
        updateStageVideo();
        display->presentFrame();
    }
    display->endFrame();
}

// Passes the dirty rectangles to the client instead of painting them. Taking them from the display
// list follows the same pause rule as painting does.
void View::invalidate()
{
    if (!m_displayList)
        return;
    for (const foundation::SRECT& rect : m_displayList->takeRepaintRects()) {
        if (m_player.isPaused() && !m_repaintOnce)
            continue;
        m_repaintOnce = false;
        m_client->invalidateRect(rect);
    }
}

} // namespace player
