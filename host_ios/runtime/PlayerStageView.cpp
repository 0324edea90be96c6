/*
 * Connects a host stage view to the player by owning a View, its input side and, when there is a
 * display player, the software display list it shows. Host events enter through the dispatch
 * methods, which truncate coordinates, apply the scripts' multitouch settings where these matter
 * and forward to the View. The boolean a dispatch method returns comes from the View, or is false
 * when the event was gated out. Construction and destruction follow a strict order because these
 * objects hold plain pointers to one another.
 */
#include "host_ios/runtime/PlayerStageView.h"

#include "api/display/EventSystem.h"
#include "api/display/SecurityClasses.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/view/PlayerInput.h"
#include "player/view/SoftwareDisplayList.h"
#include "player/view/View.h"
#include "player/input/TouchDispatcher.h"

namespace runtime {

using api::display::InputMode;
using api::display::MultitouchClass;

PlayerStageView::PlayerStageView(player::CorePlayer& player, player::PlayerAvmCore& scripts,
    std::unique_ptr<player::ViewClient> client, movie::DisplayPlayer* display)
    : m_player(player)
    , m_scripts(scripts)
    , m_displayList(display ? std::make_unique<player::SoftwareDisplayList>(*display) : nullptr)
    , m_view(std::make_unique<player::View>(player, m_displayList.get()))
{
    m_view->setViewClient(std::move(client));
    m_input = std::make_unique<player::PlayerInput>(*m_view, scripts);
    m_view->setInput(m_input.get());
    // The view is added to the player last, once its client and input side are in place; without a
    // display list it is not added.
    if (m_displayList) {
        m_displayList->setView(m_view.get());
        m_player.addView(m_view.get());
    }
}

PlayerStageView::~PlayerStageView()
{
    m_player.removeView(m_view.get());
    if (m_displayList)
        m_displayList->setView(nullptr);
    // The view lets go of its input side before that goes.
    m_view->setInput(nullptr);
    // The input side was built on the view and the view on the display list, so they are freed in
    // the reverse order.
    m_input.reset();
    m_view.reset();
    m_displayList.reset();
}

bool PlayerStageView::mapsTouchToMouse() const
{
    auto* multitouch = dynamic_cast<MultitouchClass*>(m_scripts.events().apiClass(api::display::ApiClass::Multitouch));
    // Without a Multitouch class object the mapping counts as on, so touches act as the mouse.
    return !multitouch || multitouch->mapTouchToMouse;
}

int PlayerStageView::inputMode() const
{
    auto* multitouch = dynamic_cast<MultitouchClass*>(m_scripts.events().apiClass(api::display::ApiClass::Multitouch));
    // Gesture is the mode when there is no Multitouch class object, so by default gestures pass
    // and touch points do not.
    return int(multitouch ? multitouch->inputMode : InputMode::Gesture);
}

bool PlayerStageView::dispatchMouse(MouseKind kind, double x, double y)
{
    if (!mapsTouchToMouse())
        return false;
    return dispatchPointer(kind, x, y);
}

bool PlayerStageView::dispatchPointer(MouseKind kind, double x, double y)
{
    // The cast drops the fraction toward zero: 10.9 becomes 10 and -0.5 becomes 0.
    auto px = static_cast<int32_t>(x);
    auto py = static_cast<int32_t>(y);
    switch (kind) {
    case MouseKind::Press: {
        bool moved = m_view->mouseMove(px, py, true, false);
        // The move runs first and its answer is kept aside, so both calls are made whatever either
        // returns; the press counts as handled if one of them was.
        return m_view->mouseDown(px, py, 1) || moved;
    }
    case MouseKind::Release:
        return m_view->mouseUp(px, py, 1);
    case MouseKind::Move:
        return m_view->mouseMove(px, py, false, false);
    }
    return false;
}

bool PlayerStageView::dispatchDoubleClick(double x, double y)
{
    return m_view->multiClick(static_cast<int32_t>(x), static_cast<int32_t>(y), 2);
}

bool PlayerStageView::dispatchTouch(player::input::TouchEventData& data)
{
    if (inputMode() != int(InputMode::TouchPoint))
        return false;
    return m_view->touch(data);
}

bool PlayerStageView::dispatchGesture(player::input::GestureEventData& data)
{
    if (inputMode() != int(InputMode::Gesture))
        return false;
    // Written into the caller's data: false for a gesture that begins or comes as a single whole,
    // true for every other phase. A gesture gated out above leaves the data unchanged.
    data.continuing = data.phase != player::input::kGestureBegin && data.phase != player::input::kGestureAll;
    return m_view->gesture(data);
}

bool PlayerStageView::dispatchKey(bool down, player::input::GlimtKey key, bool* prevented)
{
    // A key up makes no key press and leaves prevented unwritten.
    if (!down)
        return m_view->keyUp(key);
    bool handled = m_view->keyDown(key, prevented);
    // Keys without text of their own press at once (typed text comes through dispatchText):
    // editing and focus keys, and the clipboard shortcuts typed with Control. A key down a
    // listener cancelled drops its press.
    player::input::GlimtKey press = key;
    // Works on a copy, since the test may rewrite the key; the key down above has already gone out
    // with the original. The |= still makes the second call when the first was handled.
    if (pressesWithoutText(press))
        handled |= m_view->keyPress(press, false);
    return handled;
}

// Changes the key only when it returns true for a clipboard shortcut; on false the key is left as
// it came.
bool PlayerStageView::pressesWithoutText(player::input::GlimtKey& key)
{
    using namespace player::input;
    if (key.special)
        return key.keyId != kKeySpace; // the space arrives as text
    // Plain letters stop here: their press comes later through dispatchText, and pressing now
    // would type them twice.
    if (!key.secondModifier)
        return false;
    // Setting bit 0x20 folds upper case into lower: 'C' is 0x43 and becomes 0x63, 'c', so the
    // shortcut works with Shift or Caps Lock too.
    switch (key.keyId | 0x20) {
    case 'a':
        key.keyId = kKeySelectAll;
        break;
    case 'c':
        key.keyId = kKeyCopy;
        break;
    case 'v':
        key.keyId = kKeyPaste;
        break;
    case 'x':
        key.keyId = kKeyCut;
        break;
    default:
        return false;
    }
    // The key now stands for the command itself, so the modifiers and the cached code that
    // belonged to the letter are cleared.
    key.special = true;
    key.shift = false;
    key.secondModifier = false;
    key.cachedKeyCode = -1;
    return true;
}

bool PlayerStageView::dispatchComposition(const std::u16string& text, int32_t start, int32_t end)
{
    return m_view->composition(text, start, end);
}

bool PlayerStageView::dispatchText(const std::u16string& characters)
{
    // Tried first, because text taken by an open composition must not be typed a second time as
    // key presses.
    if (m_view->commitComposition(characters))
        return true;
    bool handled = false;
    // One press per UTF-16 unit: "ab" gives 0x61 and then 0x62. Empty text gives none, and the
    // answer is false.
    for (char16_t character : characters) {
        player::input::GlimtKey key(int32_t(character), false, false, false, false, false, false, 0);
        handled |= m_view->keyPress(key, false);
    }
    return handled;
}

bool PlayerStageView::orientationChanging(const std::string& before, const std::string& after)
{
    return m_view->orientationChanging(before.c_str(), after.c_str());
}

void PlayerStageView::orientationChanged(const std::string& before, const std::string& after)
{
    m_view->orientationChanged(before.c_str(), after.c_str());
}

void PlayerStageView::orientationWillBeSet(const std::string& before, const std::string& after)
{
    constexpr int32_t kFirstAnnouncingLevel = 25;
    // Level 24 gets no event and level 25 does. The listener's answer is dropped, so it cannot
    // stop this turn.
    if (m_player.apiLevel() >= kFirstAnnouncingLevel)
        m_view->orientationChanging(before.c_str(), after.c_str());
}

} // namespace runtime
