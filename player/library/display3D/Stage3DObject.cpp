// The native half of Stage3D: the request checks, the idle step that makes the context over a
// headless GL ES context of the platform, and the position setters.
#include "player/library/display3D/Stage3DObject.h"

#include "api/display/EventSystem.h"
#include "gpu3d/gles/GLESContext3D.h"
#include "platform/gl/PlatformGLContext.h"
#include "player/core/CorePlayer.h"
#include "player/library/display3D/Context3DCapture.h"
#include "player/library/display3D/Context3DObjects.h"
#include "player/library/loader/LoaderCompiled.h"
#include "shared/messages/PlayerErrors.h"
#include "player/script/LoadEvents.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerToplevel.h"
#include "player/view/View.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/Serialization/NativeInstance.h"
#include "vm/library/Vector/VectorNatives.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace player {

namespace {

// Records script requests for a 3D context, makes the context in a later idle step, and keeps the
// stage rectangle its back buffer covers. A request method checks its arguments, stores mode,
// profile or mask, and content version, and gives up the old context. Later serviceStep runs
// serviceRequest, which builds an engine through createEngine, attaches it to a new context object
// and dispatches "context3DCreate" or an error event. The stored request outlives its service,
// because contextDisposed can make it pending again. Changes of position, visibility or back
// buffer go through updatePlacement, which must run before checkBounds, since that reads the
// stored rectangle.
constexpr EnumEntry kRenderModes[] = {
    { "auto", 0 },
    { "software", 1 },
    { "opengl", 2 },
    { "directx9", 3 },
    { "directx10", 6 },
    { "opengles2", 4 },
    { "empty", 23 },
    { nullptr, 0 },
};

// The numbers here serve both as indexes into kProfileMinimumVersion and as bit positions in
// m_profileMask, so a new profile needs an entry in that array too. The null name ends the table.
constexpr EnumEntry kProfiles[] = {
    { "baseline", glimt::gpu3d::ProfileBaseline },
    { "baselineConstrained", glimt::gpu3d::ProfileBaselineConstrained },
    { "baselineExtended", glimt::gpu3d::ProfileBaselineExtended },
    { "standardConstrained", glimt::gpu3d::ProfileStandardConstrained },
    { "standard", glimt::gpu3d::ProfileStandard },
    { "standardExtended", glimt::gpu3d::ProfileStandardExtended },
    { "enhanced", glimt::gpu3d::ProfileEnhanced },
    { nullptr, 0 },
};

// The content version each profile needs, by profile number.
constexpr int32_t kProfileMinimumVersion[] = { 0, 0, 30, 42, 38, 44, 62 };

// The render modes the platform makes a context for.
bool isPlatformRenderMode(int32_t mode)
{
    // These are "auto", "opengl" and "opengles2". The other names in kRenderModes still pass the
    // argument check, so asking for "software" throws nothing at the call and ends in the error
    // event at a later step.
    return mode == 0 || mode == 2 || mode == 4;
}

// The largest position either way; beyond it the stage's coordinates do not reach.
constexpr double kPositionLimit = 8191;

} // namespace

// Walks down from the highest known profile, so the first bit found is the answer: a mask with
// bits 2 and 4 set gives 4. The counter is signed because the loop ends by stepping below 0.
int32_t highestProfileOfMask(uint32_t mask)
{
    for (int32_t profile = glimt::gpu3d::ProfileEnhanced; profile >= 0; --profile) {
        if (mask & (1u << profile))
            return profile;
    }
    return -1;
}

pondrak::ClassClosure* Stage3DClass::createClassClosure(pondrak::VTable* cvtable)
{
    return pondrak::newClassOfNativeInstances<Stage3DClass, Stage3DObject>(cvtable);
}

Stage3DObject::Stage3DObject(pondrak::Traits* traits, pondrak::ScriptObject* prototype)
    : PlainObject(traits, prototype)
{
}

// The cast is unchecked: a Stage3DObject may only be created in a core that is a PlayerAvmCore.
PlayerAvmCore& Stage3DObject::playerCore() const
{
    return *static_cast<PlayerAvmCore*>(core());
}

// Gates both request methods and the renewed request in contextDisposed: a context is made only
// for content that listens for the event announcing it.
bool Stage3DObject::hasCreateListener()
{
    PlayerAvmCore& core = playerCore();
    return core.events().hasListener(this, core.internConstantStringLatin1("context3DCreate"));
}

void Stage3DObject::checkPosition(double value)
{
    // NaN needs its own test because comparisons with it are false. The range is lopsided by one:
    // -8192 and 8191 pass, -8193 and 8192 throw.
    if (std::isnan(value) || value > kPositionLimit || value < -kPositionLimit - 1)
        playerCore().toplevel()->throwArgumentError(pondrak::kIndexOutOfBoundsError);
}

double Stage3DObject::get_x()
{
    return m_x;
}

double Stage3DObject::get_y()
{
    return m_y;
}

bool Stage3DObject::get_visible()
{
    return m_visible;
}

// Hiding keeps the context alive but shrinks the placement to an empty rectangle, and presentFrame
// ignores presents until the object is visible again.
void Stage3DObject::set_visible(bool value)
{
    if (value == m_visible)
        return;
    m_visible = value;
    updatePlacement();
}

Context3DObject* Stage3DObject::get_context3D()
{
    return m_context3D;
}

void Stage3DObject::set_x(double value)
{
    // An unchanged value skips the checks and the repaint. NaN equals nothing, so it still reaches
    // checkPosition and is refused there.
    if (value == m_x)
        return;
    // Throws before anything is stored, so a refused value leaves the old position in place.
    checkPosition(value);
    m_x = value;
    // Must come before checkBounds, which tests m_placement and not m_x. An error thrown by
    // checkBounds therefore finds the new position already stored.
    updatePlacement();
    checkBounds();
}

void Stage3DObject::set_y(double value)
{
    if (value == m_y)
        return;
    checkPosition(value);
    // Same order as in set_x: check the range, store, place, then test the bounds.
    m_y = value;
    updatePlacement();
    checkBounds();
}

// The view has one Stage3D, so no other Stage3D's context can conflict with a request here.
void Stage3DObject::requestContext3D(pondrak::String* renderMode, pondrak::String* profile)
{
    PlayerAvmCore& core = playerCore();
    pondrak::Toplevel* toplevel = core.toplevel();
    // Tested ahead of the names, so a missing listener is the error reported even when the mode or
    // profile is wrong as well.
    if (!hasCreateListener())
        toplevel->throwArgumentError(kContext3DCreateListenerMissingError);
    PlayerToplevel checks(core);
    int32_t mode = checks.lookupEnumArgument(kRenderModes, "renderMode", renderMode);
    // A null profile means baseline.
    int32_t wanted = profile ? checks.lookupEnumArgument(kProfiles, "profile", profile) : glimt::gpu3d::ProfileBaseline;
    int32_t version = int32_t(pondrak::playerlib::runningContentVersion(core));
    // The profile must be open to the running content's version: an entry of 30 refuses version 29
    // and accepts 30.
    if (kProfileMinimumVersion[wanted] > version)
        toplevel->throwArgumentError(pondrak::kInvalidEnumValueError, "profile");
    static const telemetry::Amf3StaticTraits traits("Stage3D_requestContext3D", { "mode", "profile" });
    // Captured after the argument checks but before the pending test, so a call refused for a bad
    // argument leaves no record, while one that meets a pending request does.
    capture3DCall(core.corePlayer(), ".3d.as.Stage3D.requestContext3D", traits,
        { CaptureField::ofUint(uint32_t(mode)), CaptureField::ofUint(uint32_t(wanted)) });
    // Repeating the pending request exactly is accepted and changes nothing. A different mode or
    // profile throws, and so does this call while a request with a profile list is pending, which
    // a nonzero mask shows.
    if (m_requestPending) {
        if (mode != m_renderMode || wanted != m_profile || m_profileMask)
            toplevel->throwArgumentError(kRendererNotCreatedError);
        return;
    }
    m_renderMode = mode;
    m_profile = wanted;
    m_contentVersion = version;
    m_requestPending = true;
    if (Context3DObject* context = m_context3D) {
        // The field is cleared before the disposal, so script reading context3D no longer gets the
        // old context.
        m_context3D = nullptr;
        context->dispose(true);
    }
    m_retryCount = 0;
    // A mask left from an earlier matching request would make createEngine ignore m_profile.
    m_profileMask = 0;
}

void Stage3DObject::requestContext3DMatchingProfiles(pondrak::Atom profiles)
{
    PlayerAvmCore& core = playerCore();
    pondrak::Toplevel* toplevel = core.toplevel();
    m_renderMode = 0;
    m_profile = -1;
    if (m_requestPending)
        toplevel->throwArgumentError(kRendererNotCreatedError);
    if (!hasCreateListener())
        toplevel->throwArgumentError(kContext3DCreateListenerMissingError);
    auto* list = dynamic_cast<pondrak::ObjectVectorObject*>(
        pondrak::isNullOrUndefined(profiles) ? nullptr : static_cast<pondrak::ScriptObject*>(pondrak::atomPointer(profiles)));
    if (pondrak::isNullOrUndefined(profiles))
        toplevel->throwArgumentError(pondrak::kInvalidArgumentError, "profiles");
    if (!list)
        toplevel->throwTypeError(pondrak::kCheckTypeFailedError);
    PlayerToplevel checks(core);
    int32_t version = int32_t(pondrak::playerlib::runningContentVersion(core));
    uint32_t mask = 0;
    uint32_t count = list->get_length();
    for (uint32_t i = 0; i < count; ++i) {
        pondrak::Atom element = list->getUintProperty(i);
        pondrak::String* text = pondrak::isNullOrUndefined(element) ? nullptr : core.atomToString(element);
        int32_t profile = checks.lookupEnumArgument(kProfiles, "profile", text);
        // A known profile too new for the content is left out silently, unlike in
        // requestContext3D, which throws. With version 40, an entry of 38 is kept and one of 42 is
        // dropped. Duplicates set the same bit again.
        if (kProfileMinimumVersion[profile] <= version)
            mask |= 1u << profile;
    }
    // Reached with no bit set for an empty list, or when the content's version is too low for
    // every profile named.
    if (!mask)
        toplevel->throwArgumentError(pondrak::kInvalidEnumValueError, "profiles");
    m_profileMask = mask;
    m_contentVersion = version;
    m_requestPending = true;
    if (Context3DObject* context = m_context3D) {
        m_context3D = nullptr;
        context->dispose(true);
    }
    m_retryCount = 0;
}

void Stage3DObject::contextDisposed(bool recreate)
{
    // Cleared first, so that updatePlacement below finds no context, empties the rectangle and has
    // the area it covered repainted.
    m_context3D = nullptr;
    if (View* view = shownView())
        view->stage3DLayer().dropFrame();
    updatePlacement();
    // The mode, profile, mask and version of the last request are still stored, so marking it
    // pending is enough to have serviceStep make a replacement.
    if (recreate && hasCreateListener())
        m_requestPending = true;
}

View* Stage3DObject::shownView()
{
    const std::vector<View*>& views = playerCore().corePlayer().views();
    return views.empty() ? nullptr : views.front();
}

// The back buffer covers its size in stage pixels from (x, y): the context's content scale is
// the stage's in this player.
void Stage3DObject::updatePlacement()
{
    // Starts empty, with right at left and bottom at top, and grows only for a visible, live
    // context with a configured back buffer. At (100, 50) a 400 x 300 buffer gives 100, 50, 500,
    // 350.
    StageViewport placement { m_x, m_y, m_x, m_y };
    Context3DObject* context = m_context3D;
    if (m_visible && context && context->isBackBufferConfigured() && !context->isDisposed()) {
        placement.right = m_x + context->get_backBufferWidth();
        placement.bottom = m_y + context->get_backBufferHeight();
    }
    bool changed = placement.left != m_placement.left || placement.top != m_placement.top
        || placement.right != m_placement.right || placement.bottom != m_placement.bottom;
    StageViewport old = m_placement;
    m_placement = placement;
    View* view = shownView();
    if (!view)
        return;
    view->stage3DLayer().setPlacement(placement);
    if (changed) {
        // Both areas are repainted: the old one to uncover what the frame leaves, the new one to
        // show it there.
        view->invalidateStageArea(old);
        view->invalidateStageArea(placement);
    }
}

void Stage3DObject::checkBounds()
{
    Context3DObject* context = m_context3D;
    // The engine is asked for its profile because m_profile is -1 after a matching request, where
    // createEngine chose the profile.
    if (!context || context->isDisposed() || !context->engine() || !m_visible
        || context->engine()->profile() != glimt::gpu3d::ProfileBaselineConstrained)
        return;
    if (m_placement.left > m_placement.right || m_placement.top > m_placement.bottom)
        return;
    View* view = shownView();
    if (!view)
        return;
    foundation::SRECT client = view->client().displayRect();
    // Clamped before the cast, since converting a double outside the int32_t range is undefined.
    // The cast drops the fraction toward zero, so a left edge of -0.5 counts as 0.
    auto whole = [](double value) { return int32_t(std::clamp(value, -2147483648.0, 2147483647.0)); };
    int32_t left = whole(m_placement.left), top = whole(m_placement.top);
    int32_t right = whole(m_placement.right), bottom = whole(m_placement.bottom);
    if (left >= client.xmin && top >= client.ymin && right <= client.xmax && bottom <= client.ymax)
        return;
    PlayerAvmCore& core = playerCore();
    auto text = [&](int32_t value) { return core.internStringLatin1(std::to_string(value).c_str()); };
    core.throwFormattedError(pondrak::BuiltinClassId::Error, kContext3DBoundsInvalidError,
        { text(left), text(top), text(right), text(bottom), text(client.xmin), text(client.ymin), text(client.xmax),
            text(client.ymax) });
}

void Stage3DObject::backBufferConfigured()
{
    updatePlacement();
    checkBounds();
}

void Stage3DObject::presentFrame(glimt::gpu3d::Context3DBase& engine)
{
    Context3DObject* context = m_context3D;
    // A present from an engine that is not the current context's is ignored, so a replaced context
    // cannot draw over its successor.
    if (!context || context->engine() != &engine || !m_visible)
        return;
    uint32_t width = engine.backBufferWidth();
    uint32_t height = engine.backBufferHeight();
    View* view = shownView();
    if (!view || width == 0 || height == 0)
        return;
    Stage3DLayer& layer = view->stage3DLayer();
    // A view presenting through GL composites the back buffer where it is.
    if (IGPURenderInterface* gpu = view->displayContext() ? view->displayContext()->gpuRenderInterface() : nullptr) {
        auto* gles = dynamic_cast<glimt::gpu3d::GLESContext3D*>(&engine);
        // A renderbuffer name means something only within its share group, so an engine outside
        // the view's group takes the copying path below.
        if (gles && gles->shareGroup() && gles->shareGroup() == gpu->shareGroup()) {
            if (GLuint renderbuffer = gles->shareBackBuffer())
                layer.showSharedFrame({ renderbuffer, int32_t(width), int32_t(height) });
            else
                layer.dropFrame();
            updatePlacement();
            // updatePlacement repaints only when the rectangle changed. A new frame in the same
            // place needs this call to appear.
            view->invalidateStageArea(m_placement);
            return;
        }
    }
    uint32_t* pixels = layer.beginFrame(int32_t(width), int32_t(height));
    if (!pixels)
        return;
    // The row length comes from the layer, as its rows need not be exactly as wide as the frame.
    glimt::gpu3d::Context3DSurface surface { pixels, width, height, layer.rowPixels(), 1 };
    if (engine.readBackBuffer(surface))
        layer.finishFrame();
    else
        layer.dropFrame();
    updatePlacement();
    view->invalidateStageArea(m_placement);
}

std::unique_ptr<glimt::gpu3d::Context3DBase> Stage3DObject::createEngine(View& view, bool& busy)
{
    busy = false;
    // A null engine makes serviceRequest dispatch the error event.
    if (!isPlatformRenderMode(m_renderMode) || !view.displayContext())
        return nullptr;
    std::string reason;
    // On a display that presents through GL the back buffer is shared with the display's context.
    IGPURenderInterface* gpu = view.displayContext()->gpuRenderInterface();
    glimt::platform::PlatformGLContext* display = gpu ? gpu->sharedGLContext() : nullptr;
    std::unique_ptr<glimt::platform::PlatformGLContext> gl = glimt::platform::createHeadlessGLContext(reason, 3, display);
    if (!gl)
        return nullptr;
    // The back end renders the standard profile's programs on GL ES 3, the baseline extended
    // ones on GL ES 2; a matching request takes the best profile it accepts up to that.
    int32_t device = gl->glesMajorVersion() >= 3 ? glimt::gpu3d::ProfileStandard : glimt::gpu3d::ProfileBaselineExtended;
    int32_t profile = m_profile;
    // The expression (2u << device) - 1 keeps bits 0 to device: for a device number of 4 it is 31,
    // so a mask with bits 2 and 6 yields profile 2. A single requested profile above the device's
    // is not lowered but fails.
    if (m_profileMask)
        profile = highestProfileOfMask(m_profileMask & ((2u << device) - 1));
    else if (profile > device)
        profile = -1;
    if (profile < 0)
        return nullptr;
    auto engine = std::make_unique<glimt::gpu3d::GLESContext3D>(std::move(gl), profile, m_contentVersion);
    if (display)
        engine->setShareGroup(gpu->shareGroup());
    if (!engine->initialize())
        return nullptr;
    return engine;
}

void Stage3DObject::serviceStep(View& view)
{
    if (m_requestPending)
        serviceRequest(view);
    // Read after the request is served, because serviceRequest may have set a new context and its
    // listeners may already have disposed of it.
    if (Context3DObject* context = m_context3D)
        context->deliverTextureOutcomes();
}

void Stage3DObject::renderContextRebuilt()
{
    Context3DObject* context = m_context3D;
    if (!context)
        return;
    // The disposal tells this Stage3D (contextDisposed), which asks for a new context when a
    // listener waits; a script error it raises ends in the entry.
    playerCore().runNative([&] { context->dispose(true); });
}

void Stage3DObject::serviceRequest(View& view)
{
    uint32_t viewMode = view.renderMode();
    // Mode 1 is one isPlatformRenderMode refuses, so in a view that is neither RenderGpu nor
    // RenderDirect the request ends in the error event.
    if (viewMode != RenderGpu && viewMode != RenderDirect)
        m_renderMode = 1;
    bool busy = false;
    std::unique_ptr<glimt::gpu3d::Context3DBase> engine = createEngine(view, busy);
    if (busy) {
        ++m_retryCount;
        return;
    }
    m_retryCount = 0;
    // Cleared before any event goes out, so a listener may ask for another context from inside its
    // handler.
    m_requestPending = false;
    if (!engine) {
        dispatchFailure();
        return;
    }
    PlayerAvmCore& core = playerCore();
    // Read while the engine is still owned here; it is written to telemetry only after the engine
    // has passed to the context object.
    std::string driverInfo = engine->driverInfo();
    glimt::gpu3d::Context3DBase* made = engine.release();
    pondrak::embed::Report report = core.runNative([&] {
        Context3DObject* context = makeContext3DObject(core);
        context->attachEngine(std::unique_ptr<glimt::gpu3d::Context3DBase>(made), this);
        made = nullptr;
        m_context3D = context;
    });
    // A context object that could not be made leaves the engine here.
    delete made;
    if (!report.completed() || !m_context3D) {
        dispatchFailure();
        return;
    }
    // The profiler hears which driver the new context draws through.
    core.corePlayer().writeTelemetryText(".platform.3d.driverinfo", driverInfo);
    // Sent once m_context3D is set, so a listener can read context3D in its handler and configure
    // the back buffer there.
    dispatchCreated();
    updatePlacement();
}

void Stage3DObject::dispatchCreated()
{
    PlayerAvmCore& core = playerCore();
    core.runNative([&] {
        core.events().dispatchSimpleEvent(this, core.internConstantStringLatin1("context3DCreate"), false, false);
    });
}

// The callback fills the event's trailing arguments, the message text and the error number, and
// returns how many it wrote.
void Stage3DObject::dispatchFailure()
{
    PlayerAvmCore& core = playerCore();
    dispatchNewLoadEvent(core, this, api::display::ApiClass::ErrorEvent, "error", [&](pondrak::Atom* arguments) {
        arguments[0] = core.getErrorMessage(kContext3DNotAvailableError)->toAtom();
        arguments[1] = pondrak::AvmCore::intToAtom(kContext3DNotAvailableError);
        return 2;
    });
}

} // namespace player
