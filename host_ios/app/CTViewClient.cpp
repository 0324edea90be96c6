/*
 * Translates between the view's orientation numbers and the stage's orientation names, and passes
 * stage requests on to the view. Construction applies the descriptor's aspect ratio and
 * auto-orient setting at once, so the view is configured before the first request. Sizes are read
 * from the view on each call, multiplied by the scale given at construction and returned as
 * rectangles starting at 0.
 */
#include "host_ios/app/CTViewClient.h"

#include "host_ios/app/CTAppDescriptor.h"

namespace hostios {

using platform::window::LayoutRect;

// Portrait has no case of its own: it gives "default", as does a number that is not listed.
const char* stageOrientationForInterface(int64_t orientation)
{
    switch (orientation) {
    case kOrientationUnknown:
        return "unknown";
    case kOrientationPortraitUpsideDown:
        return "upsideDown";
    case kOrientationLandscapeRight:
        return "rotatedRight";
    case kOrientationLandscapeLeft:
        return "rotatedLeft";
    default:
        return "default";
    }
}

// Takes device numbering, where 3 is landscape left. Portrait, face up (5) and face down (6) all
// give "default".
const char* stageOrientationForDevice(int64_t orientation)
{
    switch (orientation) {
    case 0:
        return "unknown";
    case 2:
        return "upsideDown";
    case 3: // the device turned left
        return "rotatedLeft";
    case 4:
        return "rotatedRight";
    default:
        return "default";
    }
}

// Reverses stageOrientationForInterface for the four real orientations; any other text gives the
// unknown orientation.
int64_t interfaceOrientationForStage(std::string_view stage)
{
    if (stage == "default")
        return kOrientationPortrait;
    if (stage == "upsideDown")
        return kOrientationPortraitUpsideDown;
    if (stage == "rotatedRight")
        return kOrientationLandscapeRight;
    if (stage == "rotatedLeft")
        return kOrientationLandscapeLeft;
    return kOrientationUnknown;
}

bool isLandscapeOrientation(int64_t orientation)
{
    return orientation == kOrientationLandscapeRight || orientation == kOrientationLandscapeLeft;
}

CTViewClient::CTViewClient(StageViewSurface& view, CTAppDescriptor& descriptor, std::function<int()> apiLevel,
    std::function<int64_t()> deviceOrientation, double scale)
    : m_view(view)
    , m_apiLevel(std::move(apiLevel))
    , m_deviceOrientation(std::move(deviceOrientation))
    , m_scale(scale)
{
    // Portrait wins when the descriptor wants both. The call reads m_apiLevel and m_view, which
    // are already set because the body runs after the initializers.
    setAspectRatio(descriptor.wantsPortrait() ? "portrait" : descriptor.wantsLandscape() ? "landscape" : "any");
    m_view.setAutoOrients(descriptor.autoOrients());
}

std::string CTViewClient::orientation() const
{
    return stageOrientationForInterface(m_view.orientation());
}

void CTViewClient::setOrientation(std::string_view stageOrientation)
{
    m_view.setOrientation(interfaceOrientationForStage(stageOrientation));
}

void CTViewClient::setAspectRatio(std::string_view aspectRatio)
{
    // Content above level 20 is turned only when the pending orientation conflicts with the
    // requested ratio; older content, or a missing callback, is turned regardless. With
    // "landscape" and landscape left pending, level 21 keeps landscape left while level 20 is set
    // to landscape right.
    bool newContent = m_apiLevel && m_apiLevel() > 20;
    // Read before the view gets the new ratio, so the decision rests on the orientation pending
    // before this call.
    int64_t pending = m_view.pendingOrientation();
    if (aspectRatio == "portrait") {
        m_view.setAspectRatio(kAspectPortrait);
        if (!newContent || isLandscapeOrientation(pending))
            m_view.setOrientation(kOrientationPortrait);
    } else if (aspectRatio == "landscape") {
        m_view.setAspectRatio(kAspectLandscape);
        bool pendingPortrait = pending == kOrientationPortrait || pending == kOrientationPortraitUpsideDown;
        if (!newContent || pendingPortrait)
            m_view.setOrientation(kOrientationLandscapeRight);
    } else {
        // Any name other than the two above lands here and leaves the orientation as it is.
        m_view.setAspectRatio(kAspectAny);
    }
}

std::string CTViewClient::deviceOrientation() const
{
    return stageOrientationForDevice(m_deviceOrientation ? m_deviceOrientation() : kOrientationPortrait);
}

std::vector<std::string> CTViewClient::supportedOrientations()
{
    return { "default", "rotatedLeft", "rotatedRight", "upsideDown" };
}

void CTViewClient::setFullScreen(bool fullScreen, bool interactive)
{
    // Stored even when the mode stays the same, whereas the view is told only about a real change.
    m_interactive = interactive;
    if (fullScreen != m_view.isFullScreen())
        m_view.setFullScreen(fullScreen);
}

LayoutRect CTViewClient::stageSize(const LayoutRect& source) const
{
    int32_t width = static_cast<int32_t>(m_view.contentWidth() * m_scale);
    int32_t height = static_cast<int32_t>(m_view.contentHeight() * m_scale);
    // In full screen a set source rectangle replaces the content size and is not scaled. At scale
    // 2, content of 320 by 480 gives 640 by 960, but a source of 100 by 50 gives 100 by 50. Only
    // xmin is tested for the unset mark.
    if (m_view.isFullScreen() && source.xmin != platform::window::kUnsetSourceRect) {
        width = source.width();
        height = source.height();
    }
    return { 0, width, 0, height };
}

LayoutRect CTViewClient::screenSize() const
{
    // The cast drops the fraction: a width of 333 at scale 1.5 gives 499.
    return { 0, static_cast<int32_t>(m_view.boundsWidth() * m_scale), 0,
        static_cast<int32_t>(m_view.boundsHeight() * m_scale) };
}

LayoutRect CTViewClient::fullScreenSize() const
{
    return { 0, static_cast<int32_t>(m_view.screenWidth() * m_scale), 0,
        static_cast<int32_t>(m_view.screenHeight() * m_scale) };
}

// Answers true once per client; asking uses the answer up.
bool CTViewClient::firstCall()
{
    bool first = m_firstCall;
    m_firstCall = false;
    return first;
}

void CTViewClient::hideSoftKeyboard()
{
    m_view.showSoftKeyboard(false);
    m_view.endEditing();
}

void CTViewClient::maskText(std::vector<std::u16string>& entries, size_t count)
{
    // count may exceed the number of entries; the loop stops at the smaller of the two.
    for (size_t i = 0; i < count && i < entries.size(); ++i) {
        // Only the first UTF-16 unit is replaced, so an entry keeps its length; the test avoids
        // writing into an empty one.
        if (!entries[i].empty())
            entries[i][0] = u'\u25CF';
    }
}

} // namespace hostios
