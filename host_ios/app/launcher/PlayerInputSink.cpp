/*
 * Translates the window's input into calls on the player's stage view, and answers the player's
 * display questions from the stage view's client. Each PlayerInputSink method asks for the view at
 * the time of the event; without one the event goes on to the fallback sink, otherwise it is
 * converted to the player's types and dispatched. Keys pass through playerKeyOf(), and text and
 * compositions become UTF-16 in unitsOf(). StageViewClient works in the other direction, turning
 * the client's layout rectangles into the player's and making the GL display when a hardware one
 * is asked for.
 */
#include "host_ios/app/launcher/PlayerInputSink.h"

#include "host_ios/runtime/PlayerStageView.h"
#include "foundation/text/TextEncoding.h"
#include "player/input/TouchDispatcher.h"
#include "player/view/GLDisplayContext.h"

#include <algorithm>
#include <cstdio>

namespace hostios {

using platform::window::NamedKey;
using runtime::PlayerStageView;

namespace {

// MouseMove leaves the switch for the final return, so a value outside the listed kinds also
// counts as a move.
PlayerStageView::MouseKind mouseKindOf(StageInputSink::MouseKind kind)
{
    switch (kind) {
    case StageInputSink::MouseDown:
        return PlayerStageView::MouseKind::Press;
    case StageInputSink::MouseUp:
        return PlayerStageView::MouseKind::Release;
    case StageInputSink::MouseMove:
        break;
    }
    return PlayerStageView::MouseKind::Move;
}

// The player's special-key identities of the named keys.
int32_t specialKeyOf(NamedKey named)
{
    switch (named) {
    case NamedKey::Left: return 1;
    case NamedKey::Right: return 2;
    case NamedKey::Home: return 3;
    case NamedKey::End: return 4;
    case NamedKey::Insert: return 5;
    case NamedKey::Delete: return 6;
    case NamedKey::Backspace: return 8;
    case NamedKey::Enter: return 13;
    case NamedKey::Up: return 14;
    case NamedKey::Down: return 15;
    case NamedKey::PageUp: return 16;
    case NamedKey::PageDown: return 17;
    case NamedKey::Tab: return 18;
    case NamedKey::Escape: return 19;
    case NamedKey::CapsLock: return 23;
    case NamedKey::Space: return 32;
    case NamedKey::Shift: return 101;
    case NamedKey::Control: return 102;
    case NamedKey::Alt: return 104;
    case NamedKey::Pause: return 22;
    case NamedKey::NumLock: return 24;
    case NamedKey::ScrollLock: return 25;
    case NamedKey::Clear: return 7;
    case NamedKey::SystemLeft: return 56;
    case NamedKey::SystemRight: return 57;
    case NamedKey::Application: return 58;
    case NamedKey::None: return 0;
    default: // the function keys follow each other, F1 to F15
        // F1 gives 41, F5 gives 45 and F15 gives 55, just below SystemLeft's 56. This needs F1 to
        // F15 to be consecutive in NamedKey, and a key added there without a case of its own would
        // land here.
        return 41 + (int(named) - int(NamedKey::F1));
    }
}

// Typed text as the player's UTF-16 units; a sequence cut short ends the text.
std::u16string unitsOf(const std::string& text)
{
    // The first call, without a buffer, gives the number of units to allocate, and the second
    // fills them. The buffer starts as zeros, so units left unwritten read as NUL and are cut off
    // below; a NUL within the text ends it there as well.
    auto count = static_cast<int>(text.size());
    std::u16string units(static_cast<size_t>(foundation::utf8ToUTF16(text.data(), count, nullptr, 0)), u'\0');
    foundation::utf8ToUTF16(text.data(), count, reinterpret_cast<uint16_t*>(units.data()), static_cast<int>(units.size()));
    if (size_t nul = units.find(u'\0'); nul != std::u16string::npos)
        units.resize(nul);
    return units;
}

} // namespace

int32_t unitOffsetOf(const std::u16string& units, int64_t characters)
{
    // Steps over one character at a time, a high surrogate followed by a low one counting as one.
    // In the units 'a', D83D, DE00, 'b', two characters end at offset 3. A lone surrogate counts
    // as a character, and a count of zero or less gives 0.
    size_t at = 0;
    for (int64_t seen = 0; seen < characters && at < units.size(); ++seen) {
        bool pair = units[at] >= 0xD800 && units[at] <= 0xDBFF && at + 1 < units.size() && units[at + 1] >= 0xDC00
            && units[at + 1] <= 0xDFFF;
        at += pair ? 2 : 1;
    }
    return static_cast<int32_t>(at);
}

player::input::GlimtKey playerKeyOf(
    int code, NamedKey named, platform::window::KeyLocation location, bool shift, bool control, bool alt)
{
    // The record carries the location in the high half of its packed word.
    uint64_t packed = uint64_t(uint32_t(location)) << 32;
    // A named key is known by its identity alone: code is not used, and the keypad mark stays
    // false. A key on the keypad can still be told by the location in packed.
    if (named != NamedKey::None)
        return player::input::GlimtKey(specialKeyOf(named), true, shift, control, alt, false, false, packed);
    int32_t character = code;
    // Only a to z change: 'a' (97) with Shift becomes 'A' (65), while other characters keep the
    // code they came with.
    if (shift && character >= 'a' && character <= 'z')
        character -= 'a' - 'A';
    bool numpad = location == platform::window::KeyLocation::NumPad;
    return player::input::GlimtKey(character, false, shift, control, alt, false, numpad, packed);
}

void PlayerInputSink::mouse(MouseKind kind, ViewPoint point)
{
    PlayerStageView* stage = view();
    if (!stage)
        return m_fallback.mouse(kind, point);
    stage->dispatchMouse(mouseKindOf(kind), point.x, point.y);
}

void PlayerInputSink::pointer(MouseKind kind, ViewPoint point)
{
    PlayerStageView* stage = view();
    if (!stage)
        return m_fallback.pointer(kind, point);
    stage->dispatchPointer(mouseKindOf(kind), point.x, point.y);
}

void PlayerInputSink::doubleClick(ViewPoint point)
{
    PlayerStageView* stage = view();
    if (!stage)
        return m_fallback.doubleClick(point);
    stage->dispatchDoubleClick(point.x, point.y);
}

void PlayerInputSink::touch(const TouchEventData& touch)
{
    PlayerStageView* stage = view();
    if (!stage)
        return m_fallback.touch(touch);
    // The two records name their fields differently, so they are copied one by one. The phase is
    // passed on without a mapping, so both sides must mean the same by its values.
    player::input::TouchEventData data;
    data.timestamp = touch.timestamp;
    data.touchPointID = touch.id;
    data.isPrimaryTouchPoint = touch.primaryPoint;
    data.x = touch.x;
    data.y = touch.y;
    data.sizeX = touch.contactX;
    data.sizeY = touch.contactY;
    data.pressure = touch.pressure;
    data.phase = touch.stage;
    stage->dispatchTouch(data);
}

void PlayerInputSink::gesture(const GestureEvent& gesture)
{
    PlayerStageView* stage = view();
    if (!stage)
        return m_fallback.gesture(gesture);
    player::input::GestureEventData data;
    data.type = gesture.type;
    data.phase = gesture.phase;
    data.position = { gesture.x, gesture.y };
    // Any nonzero value marks a transform. Type and phase are handed on unmapped, as for a touch.
    data.isTransform = gesture.transform != 0;
    data.scaleX = gesture.scaleX;
    data.scaleY = gesture.scaleY;
    data.offsetX = gesture.offsetX;
    data.offsetY = gesture.offsetY;
    data.rotation = gesture.rotation;
    data.velocity = gesture.velocity;
    stage->dispatchGesture(data);
}

void PlayerInputSink::key(bool down, int code, bool shift, bool control, bool alt)
{
    // A plain key is a named key with no name at the standard location, so playerKeyOf() treats it
    // as a character. Without a view the fallback therefore receives namedKey() and not key().
    namedKey(down, code, NamedKey::None, platform::window::KeyLocation::Standard, shift, control, alt);
}

void PlayerInputSink::namedKey(
    bool down, int code, NamedKey named, platform::window::KeyLocation location, bool shift, bool control, bool alt)
{
    PlayerStageView* stage = view();
    if (!stage)
        return m_fallback.namedKey(down, code, named, location, shift, control, alt);
    stage->dispatchKey(down, playerKeyOf(code, named, location, shift, control, alt));
}

void PlayerInputSink::text(const std::string& text)
{
    PlayerStageView* stage = view();
    if (!stage)
        return m_fallback.text(text);
    stage->dispatchText(unitsOf(text));
}

void PlayerInputSink::composition(const std::string& text, int cursor, int length)
{
    PlayerStageView* stage = view();
    if (!stage)
        return m_fallback.composition(text, cursor, length);
    std::u16string units = unitsOf(text);
    // The cursor and length count characters, while the view takes offsets in UTF-16 units. With
    // 'a', a surrogate pair and 'b', cursor 1 and length 1 give start 1 and end 3. A negative
    // length counts as 0, so the end equals the start.
    int32_t start = unitOffsetOf(units, cursor);
    stage->dispatchComposition(units, start, unitOffsetOf(units, cursor + std::max(length, 0)));
}

bool PlayerInputSink::orientationChanging(const std::string& before, const std::string& after)
{
    PlayerStageView* stage = view();
    if (!stage)
        return m_fallback.orientationChanging(before, after);
    // Unlike the two notifications below, this has an answer, which goes back to the caller
    // unchanged.
    return stage->orientationChanging(before, after);
}

void PlayerInputSink::orientationChanged(const std::string& before, const std::string& after)
{
    PlayerStageView* stage = view();
    if (!stage)
        return m_fallback.orientationChanged(before, after);
    stage->orientationChanged(before, after);
}

void PlayerInputSink::orientationWillBeSet(const std::string& before, const std::string& after)
{
    PlayerStageView* stage = view();
    if (!stage)
        return m_fallback.orientationWillBeSet(before, after);
    stage->orientationWillBeSet(before, after);
}

foundation::SRECT StageViewClient::displayRect()
{
    platform::window::LayoutRect size = m_client.stageSize({ platform::window::kUnsetSourceRect, 0, 0, 0 });
    // The player's rectangle lists both x edges before the y edges, hence the reordering by name.
    return { size.xmin, size.xmax, size.ymin, size.ymax };
}

player::DisplayContext* StageViewClient::createDisplayContext(
    bool hardware, uint32_t, int32_t width, int32_t height, int32_t, int32_t)
{
    if (!hardware)
        return nullptr;
    std::string reason;
    // Only width and height shape the context; the mode and the pixel size are not used. A failure
    // leaves its explanation in reason for the message below.
    std::unique_ptr<player::GLDisplayContext> display = player::GLDisplayContext::createHeadless(width, height, reason);
    // The first answer is told: whether the frames go through GL is otherwise not seen.
    if (!m_displayReported) {
        // Set before either message, so later calls print nothing even if their result differs.
        m_displayReported = true;
        if (display)
            std::fprintf(stderr, "glimt-app: the stage is presented through GL ES (%s)\n", display->sharedGLContext()->renderer().c_str());
        else
            std::fprintf(stderr, "glimt-app: no GL ES display (%s); the stage is drawn in software\n", reason.c_str());
    }
    // Ownership passes to the caller. When no context could be made this is null, the same answer
    // as for a software display.
    return display.release();
}

foundation::SRECT StageViewClient::fullScreenRect()
{
    platform::window::LayoutRect size = m_client.fullScreenSize();
    return { size.xmin, size.xmax, size.ymin, size.ymax };
}

foundation::SRECT StageViewClient::surfacePixelRect()
{
    platform::window::LayoutRect size = m_client.screenSize();
    return { size.xmin, size.xmax, size.ymin, size.ymax };
}

} // namespace hostios
