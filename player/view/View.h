#pragma once

#include "foundation/geometry/Geometry.h"
#include "platform/window/Cursor.h"
#include "platform/window/TextInput.h"
#include "player/view/SoftwareVideo.h"
#include "player/view/Stage3DLayer.h"
#include "player/view/ViewVideo.h"
#include "player/input/KeyRecord.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace glimt::platform {
class PlatformGLContext;
}

namespace glimt::render {
struct GPUSurfaceDescription;
}

namespace glimt::bitmap {
class BitmapCacheItem;
class Canvas;
}

namespace movie {
class DisplayList;
}

namespace player {

class CorePlayer;
class GLDisplayContext;
class GLES2VideoPictures;
class GLES2VideoPlane;
class PlayerInput;

namespace input {
struct GestureEventData;
struct TouchEventData;
}

// Render modes of the player and its views.
enum RenderMode : uint32_t { RenderAuto = 0, RenderCpu = 1, RenderGpu = 2, RenderDirect = 3 };

// The GPU side of a display that presents through GL: the view synchronises it before each
// display update and before it releases the display, so that GL work of the last frame is done
// before the surface changes or goes.
class IGPURenderInterface {
public:
    virtual ~IGPURenderInterface() = default;
    virtual void synchronizeContext() = 0;
    // The GL context the 3D contexts of the view share their back buffers with, and a number
    // naming its share group (never reused in the process: a 3D context made for a display
    // that went does not share with the next one).
    virtual glimt::platform::PlatformGLContext* sharedGLContext() = 0;
    virtual uint64_t shareGroup() const = 0;
};

class DisplayContext;

// What the holder of a display's GPU lock is doing.
enum GPULockPurpose : int32_t { GPULockIdle = 0, GPULockPresent = 4, GPULockRenderFrame = 20 };

// The lock GPU work of one display takes: recursive, it knows the display it belongs to and
// what its holder is doing, so that work running under it (the stage video update, the frame
// presentation) can tell a render frame from a presentation.
class DisplayGPULock {
public:
    static constexpr int32_t kKind = 9;

    explicit DisplayGPULock(DisplayContext& owner)
        : m_owner(owner)
    {
    }
    DisplayGPULock(const DisplayGPULock&) = delete;
    DisplayGPULock& operator=(const DisplayGPULock&) = delete;

    DisplayContext& owner() const { return m_owner; }
    // The purpose of the innermost holder; GPULockIdle while nobody holds the lock.
    int32_t purpose() const { return m_purpose.load(std::memory_order_acquire); }

    // Holds the lock for one purpose; the enclosing holder's purpose comes back when it ends.
    class Scope {
    public:
        Scope(DisplayGPULock& lock, int32_t purpose);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        DisplayGPULock& m_lock;
        int32_t m_previous;
    };

private:
    DisplayContext& m_owner;
    std::recursive_mutex m_mutex;
    std::atomic<int32_t> m_purpose { GPULockIdle };
};

// The platform's display of one view: a surface the display list is painted into and
// presented from.
class DisplayContext {
public:
    DisplayContext();
    virtual ~DisplayContext();
    DisplayContext(const DisplayContext&) = delete;
    DisplayContext& operator=(const DisplayContext&) = delete;

    DisplayGPULock& gpuLock() { return m_gpuLock; }
    // The bytes of the surface painted into, as the player's bitmap cache counts them.
    virtual int64_t surfaceByteSize() const { return int64_t(width()) * height() * 4; }
    // The surface's record in the player's bitmap cache (category 11, ".mem.bitmap.display"),
    // made by the view when it first presents the surface; null before, and again after a
    // resize made the surface anew. The record leaves the cache with the display.
    glimt::bitmap::BitmapCacheItem* surfaceCacheRecord() const { return m_surfaceCacheRecord.get(); }
    void setSurfaceCacheRecord(std::unique_ptr<glimt::bitmap::BitmapCacheItem> record);

    // The GPU render interface of a display presenting through GL; null for a software one.
    virtual IGPURenderInterface* gpuRenderInterface() { return nullptr; }
    virtual bool isTargetValid() const = 0;
    virtual bool vsyncEnabled() const = 0;
    // False when the display refuses the change.
    virtual bool setVsyncEnabled(bool enabled) = 0;
    // Width and height are the client's display rectangle's; the pixel size is the stage
    // view's in full screen (the surface a letterboxing display fills) and the same size
    // otherwise.
    virtual bool needsResize(int32_t width, int32_t height, int32_t pixelWidth, int32_t pixelHeight) const = 0;
    virtual bool resize(int32_t width, int32_t height, int32_t pixelWidth, int32_t pixelHeight) = 0;
    virtual int32_t width() const = 0;
    virtual int32_t height() const = 0;
    // Whether the surface keeps its pixels between frames.
    virtual bool retainsContents() const { return true; }
    virtual void paint(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    virtual bool beginFrame() { return true; }
    virtual void endFrame() { }
    virtual void presentFrame() = 0;
    // The hardware video planes the display offers StageVideo (none by default), and the
    // attachment of the view's StageVideo entry to plane k (false when the plane refuses it).
    virtual size_t videoPlaneCount() const { return 0; }
    virtual bool attachVideoPlane(size_t entry, size_t k)
    {
        (void)entry;
        (void)k;
        return false;
    }
    virtual void detachVideoPlane(size_t k) { (void)k; }
    // A sink of the display's own video hardware, or null (the view then makes a software
    // one); a video output for a decoder that draws into the display, or null.
    virtual std::unique_ptr<VideoSink> createHardwareVideoSink(int32_t argument)
    {
        (void)argument;
        return nullptr;
    }
    virtual std::unique_ptr<VideoOutput> createVideoOutput(int32_t argument)
    {
        (void)argument;
        return nullptr;
    }

private:
    DisplayGPULock m_gpuLock { *this };
    std::unique_ptr<glimt::bitmap::BitmapCacheItem> m_surfaceCacheRecord;
};

// The platform's callback interface of one view. The defaults are the null client's, which a
// view has until the platform installs its own: no display, nothing shown.
class ViewClient {
public:
    virtual ~ViewClient() = default;
    // The rectangle of the view's display, in device pixels.
    virtual foundation::SRECT displayRect() { return foundation::SRECT { 0, 0, 0, 0 }; }
    virtual bool isFullScreen() { return false; }
    // Stores interactive, then switches the platform's window when the state differs.
    virtual void setFullScreen(bool on, bool interactive)
    {
        (void)on;
        (void)interactive;
    }
    virtual bool isFullScreenInteractive() { return false; }
    // The view's size in full screen (its screen's), in device pixels; empty when unknown.
    virtual foundation::SRECT fullScreenRect() { return foundation::SRECT { 0, 0, 0, 0 }; }
    // The pointer's look over the view (the image only for CursorKind::Image).
    virtual void setCursor(platform::window::CursorKind kind, const platform::window::CursorImage* image)
    {
        (void)kind;
        (void)image;
    }
    // Makes a display for the mode and sizes (the pixel size as DisplayContext::resize has
    // it); null when it cannot.
    virtual DisplayContext* createDisplayContext(
        bool hardware, uint32_t mode, int32_t width, int32_t height, int32_t pixelWidth, int32_t pixelHeight)
    {
        (void)hardware;
        (void)mode;
        (void)width;
        (void)height;
        (void)pixelWidth;
        (void)pixelHeight;
        return nullptr;
    }
    virtual bool canPresent() { return false; }
    virtual bool present() { return false; }
    // Without a display the client paints the display list's render surface itself.
    virtual void paintRenderSurface() { }
    virtual bool firstRenderRequest() { return false; }
    virtual void setUpDisplay() { }
    virtual void beginPaint() { }
    virtual void invalidateRect(const foundation::SRECT&) { }
    // Whether the surface that the view's window offers refuses hardware displays.
    virtual bool vetoesHardware() { return false; }
    // The platform's surface the view shows (the stage view), handed to the GPU renderer; null
    // where there is none.
    virtual void* nativeSurface() { return nullptr; }
    // That surface's bounds in device pixels (its size in points times the screen's scale).
    virtual foundation::SRECT surfacePixelRect() { return displayRect(); }

    // Stage orientation (names such as "default", "rotatedLeft"; "unknown" when the platform
    // has none) and the content scale.
    virtual std::string getOrientation() { return "unknown"; }
    virtual void setOrientation(const std::string&) { }
    virtual void setAspectRatio(const std::string&) { }
    virtual std::string getDeviceOrientation() { return "unknown"; }
    virtual bool getAutoOrients() { return false; }
    virtual void setAutoOrients(bool) { }
    virtual std::vector<std::string> getSupportedOrientations() { return {}; }
    virtual void getScaledClientRect(foundation::SRECT&, double, double) { }
    virtual bool movieStarted() { return false; }
    // A video output when the display makes none.
    virtual std::unique_ptr<VideoOutput> createVideoOutput(int32_t argument)
    {
        (void)argument;
        return nullptr;
    }
};

// What the view asks of the display list it shows: the rectangles to repaint and the hooks
// of a display change. The display list implements it.
class ViewDisplayList {
public:
    // At most four rectangles to repaint; taking them empties the list.
    virtual std::vector<foundation::SRECT> takeRepaintRects() = 0;
    virtual void invalidateAll() = 0;
    // Adds a rectangle in device pixels to the region to repaint.
    virtual void invalidateRect(const foundation::SRECT& rect)
    {
        (void)rect;
        invalidateAll();
    }
    virtual void setTargetDisplay(DisplayContext* display) = 0;
    virtual void updateStageTransform() = 0;
    virtual bool hasGpuRenderer() const { return false; }
    // Whether the nodes of the movie's display list are drawn here.
    virtual bool showsDisplayList(const movie::DisplayList& list) const
    {
        (void)list;
        return false;
    }
    // Who scales the stage in full screen: 0 the display, which letterboxes the stage picture on
    // the GPU; 1 the display list itself, drawing the letterboxed frame in software.
    virtual int32_t fullScreenScalingMode() const { return 0; }
    // Maps twips to device pixels; one device pixel per stage pixel by default.
    virtual foundation::MATRIX deviceMatrix() const { return stagePixelDevice(); }
    static foundation::MATRIX stagePixelDevice()
    {
        foundation::MATRIX matrix;
        matrix.setComponents(0, 0, 0.05, 0, 0, 0.05);
        return matrix;
    }

protected:
    ~ViewDisplayList() = default;
};

// A view joins one display list to a platform surface: it owns the platform client and the
// display context, creates the display on the first update, replaces it when the render
// mode changes or the surface becomes invalid, and renders the repaint rectangles of the
// display list once per render pass. A view's display goes before its player does: the
// display's surface is counted in the player's bitmap cache.
class View {
public:
    View(CorePlayer& player, ViewDisplayList* displayList);
    ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // Takes ownership of the client; null installs the null client.
    void setViewClient(std::unique_ptr<ViewClient> client);
    ViewClient& client() const { return *m_client; }
    // Whether the platform installed a client of its own (the null client answers nothing).
    bool hasPlatformClient() const { return m_hasPlatformClient; }

    // The surface the GPU renderer is to present into: the client's native surface and its pixel
    // size, its full-screen state, 8 bits per colour channel, the descriptor's depth-and-stencil
    // wish, and in the player's "gpu" render mode the GPU-mode flags and value. False, with the
    // description untouched, while the view has only the null client.
    bool describeGPUSurface(glimt::render::GPUSurfaceDescription& out) const;
    // Whether full screen is scaled by the GPU display (true unless the display list scales it
    // itself).
    bool usingGPUFullScreenScaling() const;

    uint32_t renderMode() const { return m_renderMode; }
    // The player stores its mode here before it releases the display.
    void storeRenderMode(uint32_t mode) { m_renderMode = mode; }
    // Releases the display so that the next update creates one for the stored mode.
    void releaseDisplay();
    DisplayContext* displayContext() const { return m_displayContext.get(); }
    // The display when it presents through GL, else null.
    GLDisplayContext* glDisplay() const;
    // Whether the view draws the nodes of the movie's display list.
    bool showsDisplayList(const movie::DisplayList& list) const
    {
        return m_displayList && m_displayList->showsDisplayList(list);
    }
    // In a GPU render mode on a GL display: video pictures may be converted there.
    bool drawsVideoThroughGL() const;

    // A bitmap surface for drawing off the display, of the canvas format. With the CPU-surface
    // flag (0x100, the default) its pixels are in ordinary memory; without it a GL display
    // answers with a texture canvas (GLDisplayContext::createSurface) and other displays with
    // memory. Null for an empty size, an unknown format, a size the player's bitmap limits
    // refuse, or one beyond GL's largest texture.
    std::unique_ptr<glimt::bitmap::Canvas> createBitmapSurface(
        int32_t width, int32_t height, uint32_t format, uint32_t flags = 0x100);

    // Creates or resizes the display and applies vsync; with present, lets the client present.
    bool updateDisplay(bool present);
    // The GPU display's synchronisation, before a display update and before a release: GL work
    // of the frames drawn so far is done when it returns.
    void synchronizeDisplay();
    // The mode a display is created for: gpu is taken as direct.
    std::unique_ptr<DisplayContext> createDisplayContext(const foundation::SRECT& rect);
    void render();
    bool paintRect(const foundation::SRECT* rect, bool present);
    void presentFrame();
    void invalidate();

    // The view's idle turn of each tick: the text fields' caret and an animated cursor follow the
    // player's clock.
    void idle();
    uint32_t idleCount() const { return m_idleCount; }
    uint32_t renderCount() const { return m_renderCount; }
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden) { m_hidden = hidden; }

    void setVsyncEnabled(bool enabled) { m_vsyncEnabled = enabled; }
    bool vsyncEnabled() const { return m_vsyncEnabled; }
    bool vsyncChangeFailed() const { return m_vsyncChangeFailed; }
    void setDisplayEnabled(bool enabled) { m_displayEnabled = enabled; }
    // Whether the last display made came from the hardware candidate; for the telemetry name.
    const char* lastDisplayModeName() const { return m_lastDisplayModeName; }
    // Paused players repaint only once the one-shot flag is set.
    void setRepaintOnce() { m_repaintOnce = true; }

    // The platform's input entries (ViewEntries.cpp): each runs inside the player's entry
    // bracket (a player that must go is destroyed instead, and the entry answers false) and
    // hands the input to the view's input side; without one they do nothing.
    void setInput(PlayerInput* input);
    // The stage's place in the view again, after the client, the display or its size changed.
    void updateStageTransform();
    PlayerInput* input() const { return m_input; }
    // The platform's text input (input methods), not owned: null where the platform has none.
    // The view's input turns it on while an editable field has the text focus.
    void setTextInput(platform::window::TextInput* textInput) { m_textInput = textInput; }
    platform::window::TextInput* textInput() const { return m_textInput; }
    bool mouseMove(int32_t x, int32_t y, bool force = false, bool movement = false);
    bool mouseDown(int32_t x, int32_t y, int32_t clickCount);
    bool mouseUp(int32_t x, int32_t y, int32_t clickCount);
    bool multiClick(int32_t x, int32_t y, int32_t clickCount);
    bool touch(input::TouchEventData& data);
    bool gesture(const input::GestureEventData& data);
    bool keyDown(input::GlimtKey key, bool* defaultPrevented = nullptr);
    bool keyUp(input::GlimtKey key);
    bool keyPress(input::GlimtKey key, bool keyDownAllowed, int* wrapped = nullptr);
    // The input method's composition in the field with text focus: its text (empty ends it) with
    // the selection inside it; then its commit, which replaces the composition. The commit
    // answers false when no field is composing (the text is then typed as keys).
    bool composition(const std::u16string& text, int32_t start, int32_t end);
    bool commitComposition(const std::u16string& text);
    // What the input method reads of the text it composes in (the focused field's text, or the
    // focused object's IIMEClient; see PlayerInput), and the selection it may set. Indices are
    // UTF-16 units; bounds are window pixels of the view. False when there is nothing to read.
    bool imeSelectionRange(int32_t& start, int32_t& end);
    bool imeCompositionRange(int32_t& start, int32_t& end);
    bool imeTextInRange(int32_t start, int32_t end, std::u16string& text);
    bool imeSelectRange(int32_t anchor, int32_t active);
    bool imeTextBounds(int32_t start, int32_t end, platform::window::TextInputRect& rect);
    bool imeVerticalTextLayout();
    // Soft keyboard notices of the platform's text editing (kinds: 0 deactivate, 1 activate, 2
    // activating), and the end of a keyboard the user hid; full-screen changes to the stage.
    bool softKeyboardEvent(int kind, bool userTriggered);
    bool softKeyboardEventAt(int kind, int32_t x, int32_t y, int32_t width, int32_t height, bool userTriggered);
    bool keyboardDidHide();
    void onFullScreen(bool fullScreen, bool interactive);
    // Asks the client to enter or leave full screen; while it does the view is locked (a request
    // made meanwhile, say by a listener, changes nothing). When the state changed, the stage's
    // place follows and the stage hears "fullScreen". Answers whether the state changed.
    bool setFullScreen(bool on, bool interactive);
    bool isFullScreenChanging() const { return m_fullScreenChanging; }
    // How full-screen width and height are reported: 0 as the screen is, 1 portrait (width the
    // smaller side), 2 landscape (width the larger side).
    int fullScreenOrientation() const { return m_fullScreenOrientation; }
    void setFullScreenOrientation(int orientation) { m_fullScreenOrientation = orientation; }
    // Chooses the pointer's look again (the script's choice, a hidden mouse, what lies under the
    // pointer) and tells the client when it changed.
    void updateCursor();
    platform::window::CursorKind cursor() const { return m_cursor; }
    // Mouse lock: on only in full screen, where the player allows it, and outside modal
    // operations; answers the lock's state.
    bool setMouseLock(bool on);
    // Orientation: "orientationChanging" answers whether a listener cancelled the rotation.
    bool orientationChanging(const char* beforeOrientation, const char* afterOrientation);
    void orientationChanged(const char* beforeOrientation, const char* afterOrientation);
    // Forwarders to the client; the supported orientations are asked once per client.
    std::string getOrientation() { return m_client->getOrientation(); }
    void setOrientation(const std::string& name) { m_client->setOrientation(name); }
    void setAspectRatio(const std::string& name) { m_client->setAspectRatio(name); }
    std::string getDeviceOrientation() { return m_client->getDeviceOrientation(); }
    bool getAutoOrients() { return m_client->getAutoOrients(); }
    void setAutoOrients(bool on) { m_client->setAutoOrients(on); }
    const std::vector<std::string>& getSupportedOrientations();
    void getScaledClientRect(foundation::SRECT& rect, double scale) { m_client->getScaledClientRect(rect, scale, 1.0); }
    void movieStarted() { m_client->movieStarted(); }

    // StageVideo (ViewStageVideo.cpp): one entry per video plane of the display, in the order
    // Stage.stageVideos lists them. A change of the plane count rebuilds the entries; a change of
    // an entry's viewport, visibility or depth marks them for the next frame's attachment.
    size_t stageVideoPlaneCount() const;
    // Brings the entries to the display's plane count; answers whether there are any.
    bool syncStageVideos();
    size_t stageVideoCount() const { return m_stageVideos.size(); }
    StageVideoEntry* stageVideoAt(size_t index);
    void markVideoChanged() { m_stageVideosChanged = true; }
    bool stageVideosChanged() const { return m_stageVideosChanged; }
    // The per-frame attachment: only when something changed; "DisableHWVideoPlanes" keeps
    // every entry on the software path. Then the stage reports availability when a report is
    // due.
    void updateStageVideo();
    // The attachment alone, without the availability report: for a display list whose stage
    // matrix changed in the middle of its render, so that the frame being drawn places the
    // StageVideos by the new matrix.
    void attachStageVideos();
    // Tells the script core whether planes are available (announce: whether or not a report
    // is due).
    void reportStageVideoAvailability(bool announce);
    // The entry drawn through the software path, or -1.
    int32_t firstVideoPlane() const { return m_firstVideoPlane; }
    // The entry whose sink is the given one, or null.
    StageVideoEntry* findStageVideoByDecoder(const VideoSink* sink);
    // The front plane drawn through the software path: its sink's current frame bitmap and
    // where it goes in device pixels; null when there is none. sourceRect, when given, gets the
    // part of the bitmap its pan and zoom show.
    glimt::bitmap::SBitmapCore* frontVideoFrame(foundation::SRECT& deviceRect, foundation::SRECT* sourceRect = nullptr);
    // The front plane when its picture lies in a GPU video plane of the share group, which
    // the GL display then composites beneath the stage picture: the plane, where it goes in
    // device pixels and the part of it its pan and zoom show; null otherwise.
    GLES2VideoPlane* frontVideoPlane(uint64_t shareGroup, foundation::SRECT& deviceRect, foundation::SRECT& sourceRect);
    // The sink a StageVideo's pictures are shown through: in "gpu" and "direct" render modes
    // one writing them into GPU video planes of the view's GL display (a software sink inside
    // while there is none), else a software sink.
    std::unique_ptr<VideoSink> createStageVideoSink();
    // What a Video display object's pictures go through in "gpu" and "direct" render modes:
    // GPU video planes of the view's GL display whose textures the display list's GL drawing
    // samples; null in the other modes.
    std::unique_ptr<GLES2VideoPictures> createVideoPictures();

    // Video output for decoders (ViewStageVideo.cpp): the display's hardware sink unless
    // "DisableHWVideoPlanes" is set, else a software sink of this view.
    std::unique_ptr<VideoSink> createVideoSink(int32_t argument);
    // The display's video output (not asked for hardware while "DisableHWVideoPlanes" is set);
    // without one, null for hardware and otherwise the client's.
    std::unique_ptr<VideoOutput> createVideoOutput(int32_t argument, bool hardware);
    size_t attachedStageVideoCount() const { return m_attachedStageVideos; }

    // The frames of the view's Stage3D where the software renderer draws the stage.
    Stage3DLayer& stage3DLayer() { return m_stage3DLayer; }
    // Marks an area of the stage (in stage pixels) for repaint.
    void invalidateStageArea(const StageViewport& area);

private:
    struct PixelSize {
        int32_t width;
        int32_t height;
    };
    // The stage view's size in device pixels: the screen's in full screen, else the size given.
    PixelSize displayPixelSize(int32_t width, int32_t height);
    // Counts the display's surface in the player's bitmap cache once per surface.
    void recordDisplaySurface(DisplayContext& display);
    // The view's GL display at the time of the call, or null.
    std::function<GLDisplayContext*()> glDisplayFinder();
    // The profiler hears of a display made: its mode and the GL driver it presents through.
    void reportDisplayContext(DisplayContext& display);
    void attachDisplayContext(std::unique_ptr<DisplayContext> display);
    // Repaints the front software plane's rectangle each frame it shows video.
    void invalidateFrontVideo();
    bool hardwareVideoPlanesDisabled() const;
    void paintDirtyRects(std::vector<foundation::SRECT> rects);
    bool isPlayerStopping() const;

    CorePlayer& m_player;
    ViewDisplayList* m_displayList;
    std::unique_ptr<ViewClient> m_client;
    bool m_hasPlatformClient { false };
    // Held while the display context and the display list's target change; the old display
    // is deleted after it is released.
    std::mutex m_lock;
    std::unique_ptr<DisplayContext> m_displayContext;
    uint32_t m_renderMode;
    bool m_hardwareAllowed { true };
    bool m_displayEnabled { true };
    bool m_vsyncEnabled { true };
    bool m_vsyncChangeFailed { false };
    bool m_hidden { false };
    bool m_repaintOnce { false };
    std::vector<StageVideoEntry> m_stageVideos;
    bool m_stageVideosChanged { false };
    size_t m_attachedStageVideos { 0 };
    Stage3DLayer m_stage3DLayer;
    int32_t m_firstVideoPlane { -1 };
    const char* m_lastDisplayModeName { "" };
    uint32_t m_idleCount { 0 };
    uint32_t m_renderCount { 0 };
    PlayerInput* m_input { nullptr };
    platform::window::TextInput* m_textInput { nullptr };
    bool m_fullScreenChanging { false };
    int m_fullScreenOrientation { 0 };
    platform::window::CursorKind m_cursor { platform::window::CursorKind::Arrow };
    std::shared_ptr<const platform::window::CursorImage> m_cursorImage;
    // The client's supported orientations, asked once; dropped with the client.
    std::vector<std::string> m_supportedOrientations;
    bool m_supportedOrientationsAsked { false };
};

} // namespace player
