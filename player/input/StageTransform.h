#pragma once

#include "foundation/geometry/Geometry.h"

#include <cstdint>

namespace player::input {

// What the stage transform reads and asks of the display list, the view and the player.
class StageHost {
public:
    virtual ~StageHost() = default;
    virtual bool hasView() const { return true; }
    // The view's client rectangle in device pixels, and the one before content scaling.
    virtual foundation::SRECT clientRect() const = 0;
    virtual foundation::SRECT unscaledClientRect() const { return clientRect(); }
    virtual bool contentScaleIsOne() const { return true; }
    // Divides a size by the content scale factors.
    virtual void unscale(int32_t* width, int32_t* height) const
    {
        (void)width;
        (void)height;
    }
    virtual bool isFullScreen() const { return false; }
    // The movie's frame rectangle in twips and its version; the root movie's version.
    virtual foundation::SRECT frameRect() const = 0;
    virtual int movieVersion() const { return 10; }
    virtual int rootVersion() const { return 10; }
    virtual int contentVersion() const { return 10; }
    virtual bool paused() const { return false; }
    // The player is clearing its levels: sizes change without events.
    virtual bool clearing() const { return false; }
    virtual bool bestQuality() const { return false; }
    virtual int quality() const { return 2; }
    // Stage twips to device pixels; one device pixel per stage pixel by default.
    virtual foundation::MATRIX deviceMatrix() const
    {
        foundation::MATRIX m;
        m.setIdentity();
        m.convertToFloat();
        m.setComponents(0, 0, 0.05, 0, 0, 0.05);
        return m;
    }
    // The stage-matrix computation of the display list and renderer.
    virtual void computeStageMatrix(const foundation::SRECT& source, const foundation::SRECT& client, int quality,
        uint32_t flags, bool firstQualityFlag, bool secondQualityFlag)
    {
        (void)source;
        (void)client;
        (void)quality;
        (void)flags;
        (void)firstQualityFlag;
        (void)secondQualityFlag;
    }
    virtual void render() { }
    virtual void invalidate() { }
    // The stage's "resize" event and "onResize" to the legacy "Stage" listeners.
    virtual void dispatchResize() { }
    virtual void broadcastStageResize() { }
    virtual void updateDrag() { }
};

// How the stage of a display list maps onto its view: scale mode and alignment, the zoomed visible
// rectangle, the full-screen source rectangle, and the resize notice with its events.
class StageTransform {
public:
    enum ScaleMode : uint32_t { ShowAll = 0, NoBorder = 1, ExactFit = 2, NoScale = 3 };
    static constexpr uint32_t kScaleModeMask = 0xF;
    static constexpr uint32_t kZoom100Flag = 0x1000;
    static constexpr int32_t kMaxFullScreenPixels = 2880;
    enum class Then { Nothing = 0, Render = 1, Invalidate = 2 };

    explicit StageTransform(StageHost& host)
        : m_host(host)
    {
    }

    void updateStageTransform(Then then);
    void notifyStageResize();
    // factor in 16.16 (0x8000 zooms in, 0x20000 out); point in device pixels or null for the centre.
    void zoomBy(int32_t factor, const foundation::SPOINT* point);
    void setVisibleRect(int32_t width, int32_t height, foundation::SPOINT centre);
    void showAll();
    void zoom100();
    // Stage pixels; answers the view's full-screen state.
    bool setFullScreenSourceRect(const foundation::SRECT& rect);

    uint32_t stageFlags() const { return m_stageFlags; }
    void setStageFlags(uint32_t flags) { m_stageFlags = flags; }
    const foundation::SRECT& visibleRect() const { return m_visibleRect; }
    const foundation::SRECT& fullScreenSourceRect() const { return m_fullScreenSource; }
    int32_t stageWidth() const { return m_stageWidth; }
    int32_t stageHeight() const { return m_stageHeight; }
    int resizeEvents() const { return m_resizeEvents; }

private:
    uint32_t scaleMode() const { return m_stageFlags & kScaleModeMask; }
    void setScaleMode(uint32_t mode) { m_stageFlags = (m_stageFlags & ~kScaleModeMask) | mode; }
    foundation::SRECT clientInStage() const;

    StageHost& m_host;
    uint32_t m_stageFlags { ShowAll };
    foundation::SRECT m_visibleRect { foundation::SRECT::empty() };
    foundation::SRECT m_fullScreenSource { foundation::SRECT::empty() };
    int32_t m_stageWidth { 0 };
    int32_t m_stageHeight { 0 };
    int m_resizeEvents { 0 };
};

} // namespace player::input
