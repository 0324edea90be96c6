#include "player/core/LegacyEngineServices.h"

#include "movie/ScriptPlayer.h"
#include "movie/display/SObject.h"
#include "player/core/CorePlayer.h"
#include "player/view/PlayerInput.h"
#include "player/view/View.h"

#include <cmath>

namespace player {

namespace {

// The reason KeyboardFocus records for a focus a script moved.
constexpr int kFocusByScript = 3;

} // namespace

LegacyEngineServices::LegacyEngineServices(CorePlayer& player, const movie::ScriptPlayer& root)
    : m_player(player)
    , m_root(root)
{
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
