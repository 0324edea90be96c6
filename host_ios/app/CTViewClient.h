#pragma once

#include "platform/window/Cursor.h"
#include "platform/window/ScreenLayout.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The view client of the stage: the player's orientation, aspect-ratio, full-screen and soft
// keyboard requests mapped onto the stage view, and the stage's size in pixels.
namespace hostios {

class CTAppDescriptor;

// Interface orientations of the stage view, and device orientations (whose landscape values
// name the other side: the device turned left shows the interface turned right).
enum InterfaceOrientation : int64_t {
    kOrientationUnknown = 0,
    kOrientationPortrait = 1,
    kOrientationPortraitUpsideDown = 2,
    kOrientationLandscapeRight = 3,
    kOrientationLandscapeLeft = 4,
};

enum StageAspectRatio : int32_t {
    kAspectPortrait = 1,
    kAspectLandscape = 2,
    kAspectAny = 3,
};

// "default", "upsideDown", "rotatedRight", "rotatedLeft" or "unknown".
const char* stageOrientationForInterface(int64_t interfaceOrientation);
const char* stageOrientationForDevice(int64_t deviceOrientation);
// Back from a stage orientation; 0 for any other text.
int64_t interfaceOrientationForStage(std::string_view stageOrientation);
bool isLandscapeOrientation(int64_t interfaceOrientation);

// The stage view as the client drives it. On the desktop it is the window: its orientation
// decides whether the content is shown tall or wide.
class StageViewSurface {
public:
    virtual ~StageViewSurface() = default;
    virtual int64_t orientation() const = 0;
    virtual void setOrientation(int64_t interfaceOrientation) = 0;
    // The orientation a rotation under way is heading for (the current one otherwise).
    virtual int64_t pendingOrientation() const { return orientation(); }
    virtual void setAspectRatio(int32_t aspectRatio) = 0;
    virtual bool autoOrients() const = 0;
    virtual void setAutoOrients(bool) = 0;
    virtual bool isFullScreen() const = 0;
    virtual void setFullScreen(bool) = 0;
    // The drawn content's size and the view's bounds, in points.
    virtual double contentWidth() const = 0;
    virtual double contentHeight() const = 0;
    virtual double boundsWidth() const { return contentWidth(); }
    virtual double boundsHeight() const { return contentHeight(); }
    // The size the view takes in full screen (its screen's), in the units of the content size.
    virtual double screenWidth() const { return boundsWidth(); }
    virtual double screenHeight() const { return boundsHeight(); }
    // The pointer's look over the view; image is read for CursorKind::Image only.
    virtual void setCursor(platform::window::CursorKind, const platform::window::CursorImage* image) { (void)image; }
    virtual bool isKeyboardActive() const { return false; }
    virtual void showSoftKeyboard(bool) { }
    virtual void endEditing() { }
    virtual void setNeedsDisplay() { }
};

class CTViewClient {
public:
    // The descriptor decides the first aspect ratio ("portrait", "landscape" or "any") and
    // whether the stage turns with the device.
    CTViewClient(StageViewSurface&, CTAppDescriptor&, std::function<int()> apiLevel,
        std::function<int64_t()> deviceOrientation, double scale);

    std::string orientation() const;
    void setOrientation(std::string_view stageOrientation);
    // "portrait" and "landscape" turn the stage unless newer content (API level above 20) is
    // already heading for an orientation of that kind.
    void setAspectRatio(std::string_view aspectRatio);
    std::string deviceOrientation() const;
    bool autoOrients() const { return m_view.autoOrients(); }
    void setAutoOrients(bool value) { m_view.setAutoOrients(value); }
    static std::vector<std::string> supportedOrientations();

    // The stage view itself: the surface the GPU renderer is handed.
    StageViewSurface& surface() const { return m_view; }
    bool isFullScreen() const { return m_view.isFullScreen(); }
    void setFullScreen(bool fullScreen, bool interactive);
    bool isFullScreenInteractive() const { return isFullScreen() && m_interactive; }

    // (0, width, 0, height) in pixels: the content size times the scale, or the full-screen
    // source rectangle's size in full screen when one is set.
    platform::window::LayoutRect stageSize(const platform::window::LayoutRect& fullScreenSource) const;
    platform::window::LayoutRect screenSize() const;
    // (0, width, 0, height) in pixels: the view's size in full screen.
    platform::window::LayoutRect fullScreenSize() const;
    void setCursor(platform::window::CursorKind kind, const platform::window::CursorImage* image)
    {
        m_view.setCursor(kind, image);
    }
    // True the first time only.
    bool firstCall();

    bool isSoftKeyboardActive() const { return m_view.isKeyboardActive(); }
    void showSoftKeyboard() { m_view.showSoftKeyboard(true); }
    void hideSoftKeyboard();
    void invalidate() { m_view.setNeedsDisplay(); }

    // A password field's text: the first character of each of the first count entries
    // becomes U+25CF.
    static void maskText(std::vector<std::u16string>& entries, size_t count);

private:
    StageViewSurface& m_view;
    std::function<int()> m_apiLevel;
    std::function<int64_t()> m_deviceOrientation;
    double m_scale;
    bool m_interactive { true };
    bool m_firstCall { true };
};

} // namespace hostios
