#include "player/core/LegacyEngineServices.h"

#include "movie/ScriptPlayer.h"
#include "movie/display/SObject.h"
#include "net/url/UrlResolution.h"
#include "net/url/security/HostPageAccess.h"
#include "net/url/security/SandboxChecks.h"
#include "net/url/security/SecurityContext.h"
#include "player/core/CorePlayer.h"
#include "player/core/DeviceFacts.h"
#include "player/core/PlayerPlatform.h"
#include "player/core/PlayerTelemetry.h"
#include "player/globals/CTGlobals.h"
#include "player/security/SecurityContext.h"
#include "player/view/PlayerInput.h"
#include "player/view/View.h"

#include <cmath>

namespace player {

namespace {

// The reason KeyboardFocus records for a focus a script moved.
constexpr int kFocusByScript = 3;

} // namespace

LegacyEngineServices::LegacyEngineServices(CorePlayer& player, const movie::ScriptPlayer& root, GlimtSecurity* security)
    : m_player(player)
    , m_root(root)
    , m_security(security)
{
    if (m_security)
        m_contexts.push_back(&m_security->contextForLegacyContent(root.requestUrl(), int(root.calcVersion())));
}

SecurityContext* LegacyEngineServices::securityContext(int context) const
{
    return context >= 0 && size_t(context) < m_contexts.size() ? m_contexts[size_t(context)] : nullptr;
}

int LegacyEngineServices::securityContextForURL(const std::string& url, int version)
{
    if (!m_security)
        return 0;
    neturl::UrlResolution base(m_root.requestUrl());
    neturl::UrlResolution resolved(url, &base, true);
    SecurityContext* context = &m_security->contextForLegacyContent(resolved.url, version);
    for (size_t i = 0; i < m_contexts.size(); ++i) {
        if (m_contexts[i] == context)
            return int(i);
    }
    m_contexts.push_back(context);
    return int(m_contexts.size() - 1);
}

bool LegacyEngineServices::contextMayAccess(int accessor, int target) const
{
    SecurityContext* from = securityContext(accessor);
    SecurityContext* to = securityContext(target);
    // Objects of no context (the player's own) are everybody's.
    if (accessor == target || !to)
        return true;
    return from && m_security->canAccess(*from, *to);
}

bool LegacyEngineServices::grantAccess(int context, const std::vector<std::string>& domains, bool insecure)
{
    SecurityContext* granting = securityContext(context);
    return granting && neturl::grantAccess(*granting, domains, insecure);
}

PlayerInput* LegacyEngineServices::input() const
{
    for (View* view : m_player.views()) {
        if (PlayerInput* input = view->input())
            return input;
    }
    return nullptr;
}

double LegacyEngineServices::timeMs() const
{
    return m_player.getTimer();
}

double LegacyEngineServices::frameInterval() const
{
    return m_player.frameInterval();
}

double LegacyEngineServices::nextFrameTime() const
{
    return m_player.nextFrameTime();
}

bool LegacyEngineServices::capsTimers() const
{
    return m_player.limitFrameRate();
}

void LegacyEngineServices::pauseScriptTimeout(bool paused)
{
    if (ScriptCoreHooks* core = m_player.scriptCore())
        core->pauseScriptTimeout(paused);
}

void LegacyEngineServices::restartFrameClock()
{
    m_player.resetFrameClock();
}

void LegacyEngineServices::showAlert(const std::string& title, const std::string& text)
{
    m_player.platform().showErrorAlert(title, text);
}

legacy::CorePlayer::PlatformFacts LegacyEngineServices::platformFacts() const
{
    const Configuration& configuration = m_player.globals().configuration();
    legacy::CorePlayer::PlatformFacts facts;
    // The administrator's hardware setting does not bind privileged content.
    SecurityContext* root = securityContext(0);
    bool privileged = root && root->isSystemContext();
    facts.avHardwareDisabled = configuration.avHardwareDisable && !privileged;
    facts.localFileReadDisabled = configuration.localFileReadDisable;
    // The player's sockets speak TLS through the platform's library.
    facts.hasTLS = true;
    facts.screenDPI = int(std::lround(m_player.platform().deviceFacts().screenDPI));
    return facts;
}

uint64_t LegacyEngineServices::openTelemetrySpan()
{
    PlayerTelemetry* telemetry = m_player.telemetry();
    return telemetry && telemetry->isActive() ? telemetry->openSpan() : 0;
}

void LegacyEngineServices::closeTelemetrySpan(const char* name, uint64_t start, const std::string& text)
{
    PlayerTelemetry* telemetry = m_player.telemetry();
    if (start && telemetry && telemetry->isActive())
        telemetry->closeSpanWithText(name, start, text);
}

std::string LegacyEngineServices::securityContextURL(int context) const
{
    SecurityContext* found = securityContext(context);
    return found ? found->url() : std::string();
}

std::string LegacyEngineServices::resolveURL(const std::string& url, const std::string& base) const
{
    ScriptCoreHooks* core = m_player.scriptCore();
    return core ? core->resolveLegacyURL(url, base.empty() ? m_root.requestUrl() : base) : url;
}

bool LegacyEngineServices::mayScriptHostPage(int context) const
{
    return neturl::checkHostPageAccess(securityContext(context), false);
}

bool LegacyEngineServices::hasHostPageContext() const
{
    neturl::SecurityContextTable* table = m_security ? m_security->contextTable() : nullptr;
    int status = 0;
    return table && neturl::getHostPageContext(*table, &status);
}

std::string LegacyEngineServices::platformServerString(int version) const
{
    return describePlatformCapabilities(m_player.platform().deviceFacts(), version);
}

bool LegacyEngineServices::pointerPosition(foundation::SPOINT* twips) const
{
    PlayerInput* view = input();
    if (!view)
        return false;
    *twips = view->stagePointer();
    return true;
}

bool LegacyEngineServices::startDrag(movie::SObject& node, bool lockCenter, const foundation::SRECT* bounds)
{
    PlayerInput* view = input();
    if (!view)
        return false;
    input::InputNodePtr dragged = view->scene().nodeFor(&node);
    if (!dragged || !dragged->isOnDisplayList())
        return false;
    if (bounds)
        view->mouse().startDrag(view->scene(), dragged, lockCenter ? 1 : 0, 1, bounds->xmin, bounds->ymin, bounds->xmax, bounds->ymax);
    else
        view->mouse().startDrag(view->scene(), dragged, lockCenter ? 1 : 0, 0, 0, 0, 0, 0);
    // A clip whose centre is locked to the pointer jumps to it at once.
    if (lockCenter) {
        foundation::SPOINT point = view->mouse().pointerPosition();
        view->mouse().dragMove(&point);
    }
    return true;
}

void LegacyEngineServices::stopDrag()
{
    if (PlayerInput* view = input())
        view->mouse().stopDrag();
}

movie::SObject* LegacyEngineServices::draggedNode() const
{
    PlayerInput* view = input();
    return view ? input::DisplayListScene::sobjectOf(view->mouse().drag().node.get()) : nullptr;
}

void LegacyEngineServices::updateDrag()
{
    PlayerInput* view = input();
    if (!view || !view->mouse().drag().node)
        return;
    foundation::SPOINT point = view->mouse().pointerPosition();
    view->mouse().dragMove(&point);
}

movie::SObject* LegacyEngineServices::dropTargetOf(const movie::SObject& node) const
{
    PlayerInput* view = input();
    return view ? view->scene().dropTargetOf(&node) : nullptr;
}

void LegacyEngineServices::moveKeyboardFocus(movie::SObject* node)
{
    PlayerInput* view = input();
    if (!view)
        return;
    view->focus().changeFocus(node ? view->scene().nodeFor(node) : input::InputNodePtr(), kFocusByScript);
}

uint32_t LegacyEngineServices::stageFlags() const
{
    PlayerInput* view = input();
    return view ? view->stageTransform().stageFlags() : m_stageFlags;
}

void LegacyEngineServices::setStageFlags(uint32_t flags)
{
    m_stageFlags = flags;
    if (PlayerInput* view = input()) {
        view->updateStageTransform(flags);
        view->view().invalidate();
    }
}

int32_t LegacyEngineServices::stageWidth() const
{
    PlayerInput* view = input();
    if (view && view->stageTransform().stageWidth() > 0)
        return view->stageTransform().stageWidth();
    const foundation::SRECT& frame = m_root.frameRect();
    return (frame.xmax - frame.xmin) / 20;
}

int32_t LegacyEngineServices::stageHeight() const
{
    PlayerInput* view = input();
    if (view && view->stageTransform().stageHeight() > 0)
        return view->stageTransform().stageHeight();
    const foundation::SRECT& frame = m_root.frameRect();
    return (frame.ymax - frame.ymin) / 20;
}

bool LegacyEngineServices::hasPlatformWindow() const
{
    return input() != nullptr;
}

bool LegacyEngineServices::isFullScreen() const
{
    PlayerInput* view = input();
    return view && view->view().client().isFullScreen();
}

bool LegacyEngineServices::fullScreenSupported() const
{
    // The view's window fills its screen when the platform asks it to; the client answers.
    return input() != nullptr;
}

void LegacyEngineServices::viewSize(double* width, double* height) const
{
    PlayerInput* view = input();
    foundation::SRECT rect = view ? view->view().client().displayRect() : foundation::SRECT { 0, 0, 0, 0 };
    *width = double(rect.xmax - rect.xmin);
    *height = double(rect.ymax - rect.ymin);
}

void LegacyEngineServices::contentScale(double* x, double* y) const
{
    *x = 1;
    *y = 1;
}

void LegacyEngineServices::setFullScreenSourceRect(const foundation::SRECT& rect)
{
    if (PlayerInput* view = input())
        view->stageTransform().setFullScreenSourceRect(rect);
}

} // namespace player
