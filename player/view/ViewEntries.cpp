// The view's input entries: pointer, touch, gesture, key and orientation input from the
// platform, each in an entry bracket of its own, handed to the view's input side.

#include "player/core/CorePlayer.h"
#include "player/core/PlayerTelemetry.h"
#include "player/view/PlayerInput.h"
#include "player/view/View.h"

namespace player {

namespace {

// Runs one input entry: a player that must go is destroyed instead; a refused entry or an
// out-of-memory unwind answers false. The entries of the pointer, touches, gestures and keys
// are timed for the profiler by a span the body opens inside the bracket.
template <typename Body> bool runInputEntry(CorePlayer& player, PlayerInput* input, Body body)
{
    // Testing isDestroyed before shouldDestroy keeps an already destroyed player from reaching
    // destroySafely a second time.
    if (!input || player.isDestroyed())
        return false;
    // This runs ahead of enter, so the player is destroyed outside the bracket this entry would
    // open.
    if (player.shouldDestroy()) {
        player.destroySafely();
        return false;
    }
    // Two results are folded into one here: enter tells whether the bracket ran, answer tells what
    // the handler said. A caller that gets false cannot tell a refused entry from input nobody
    // handled.
    bool answer = false;
    // Whatever the entry did to the text focus or a caret, the platform's text input follows.
    if (!player.enter([&] {
            // The handler goes first because updateTextInput has to see the focus and caret it
            // left behind. The update follows even when the handler answers false, and it still
            // runs inside the bracket.
            answer = body(*input);
            input->updateTextInput();
        }))
        return false;
    return answer;
}

} // namespace

// The result is kept in a local because the cursor is chosen again after the bracket has closed.
// That happens whatever the entry answered, since a move nobody handled can still change what lies
// under the pointer.
bool View::mouseMove(int32_t x, int32_t y, bool force, bool movement)
{
    bool handled = runInputEntry(m_player, m_input, [&](PlayerInput& input) {
        // The span is local to the body, so it ends when the handler returns and does not time the
        // text input update that follows.
        TelemetrySpan span(m_player.telemetry(), ".player.mouse.move");
        return input.pointer().mouseMove(x, y, force, movement);
    });
    updateCursor();
    return handled;
}

bool View::mouseDown(int32_t x, int32_t y, int32_t clickCount)
{
    bool handled = runInputEntry(m_player, m_input, [&](PlayerInput& input) {
        TelemetrySpan span(m_player.telemetry(), ".player.mouse.down");
        return input.pointer().mouseDown(x, y, clickCount);
    });
    updateCursor();
    return handled;
}

bool View::mouseUp(int32_t x, int32_t y, int32_t clickCount)
{
    bool handled = runInputEntry(m_player, m_input, [&](PlayerInput& input) {
        TelemetrySpan span(m_player.telemetry(), ".player.mouse.up");
        return input.pointer().mouseUp(x, y, clickCount);
    });
    updateCursor();
    return handled;
}

bool View::multiClick(int32_t x, int32_t y, int32_t clickCount)
{
    bool handled = runInputEntry(
        m_player, m_input, [&](PlayerInput& input) { return input.pointer().multiClick(x, y, clickCount); });
    updateCursor();
    return handled;
}

// The event is passed by mutable reference down to the pointer side, so the caller's data may be
// changed on return. Unlike the mouse entries, this one leaves the cursor alone.
bool View::touch(input::TouchEventData& data)
{
    return runInputEntry(m_player, m_input, [&](PlayerInput& input) {
        TelemetryMetricSpan span(m_player.telemetry(), ".player.touch", data.phase);
        return input.pointer().touch(data);
    });
}

bool View::gesture(const input::GestureEventData& data)
{
    return runInputEntry(m_player, m_input, [&](PlayerInput& input) {
        TelemetryTextSpan span(m_player.telemetry(), ".player.gesture", data.type);
        return input.pointer().gesture(data);
    });
}

bool View::keyDown(input::GlimtKey key, bool* defaultPrevented)
{
    // Cleared before the bracket, so that a refused entry also leaves the caller a definite false.
    if (defaultPrevented)
        *defaultPrevented = false;
    return runInputEntry(m_player, m_input, [&](PlayerInput& input) {
        TelemetryMetricSpan span(m_player.telemetry(), ".player.key.down", key.keyId);
        return input.keys().keyDown(key, defaultPrevented);
    });
}

bool View::keyUp(input::GlimtKey key)
{
    return runInputEntry(m_player, m_input, [&](PlayerInput& input) {
        TelemetryMetricSpan span(m_player.telemetry(), ".player.key.up", key.keyId);
        return input.keys().keyUp(key);
    });
}

// Unlike keyDown's flag, wrapped is not preset here: after a refused entry it still holds what the
// caller put in it.
bool View::keyPress(input::GlimtKey key, bool keyDownAllowed, int* wrapped)
{
    return runInputEntry(m_player, m_input, [&](PlayerInput& input) {
        TelemetryMetricSpan span(m_player.telemetry(), ".player.key.press", key.keyId);
        return input.keys().keyPress(key, keyDownAllowed, wrapped);
    });
}

bool View::composition(const std::u16string& text, int32_t start, int32_t end)
{
    return runInputEntry(
        m_player, m_input, [&](PlayerInput& input) { return input.textFieldComposition(text, start, end); });
}

bool View::commitComposition(const std::u16string& text)
{
    return runInputEntry(m_player, m_input, [&](PlayerInput& input) { return input.textFieldCommit(text); });
}

bool View::imeSelectionRange(int32_t& start, int32_t& end)
{
    // Both ends read -1 when the entry is refused before the input side can fill them in.
    start = end = -1;
    return runInputEntry(m_player, m_input, [&](PlayerInput& input) { return input.imeSelectionRange(start, end); });
}

bool View::imeCompositionRange(int32_t& start, int32_t& end)
{
    start = end = -1;
    return runInputEntry(m_player, m_input, [&](PlayerInput& input) { return input.imeCompositionRange(start, end); });
}

bool View::imeTextInRange(int32_t start, int32_t end, std::u16string& text)
{
    // Emptied up front so that a refused entry cannot leave text of an earlier query behind.
    text.clear();
    return runInputEntry(m_player, m_input, [&](PlayerInput& input) { return input.imeTextInRange(start, end, text); });
}

bool View::imeSelectRange(int32_t anchor, int32_t active)
{
    return runInputEntry(m_player, m_input, [&](PlayerInput& input) { return input.imeSelectRange(anchor, active); });
}

// The rectangle is not preset, so read it only when the answer is true.
bool View::imeTextBounds(int32_t start, int32_t end, platform::window::TextInputRect& rect)
{
    return runInputEntry(m_player, m_input, [&](PlayerInput& input) { return input.imeTextBounds(start, end, rect); });
}

bool View::imeVerticalTextLayout()
{
    return runInputEntry(m_player, m_input, [&](PlayerInput& input) { return input.imeVerticalTextLayout(); });
}

bool View::orientationChanging(const char* beforeOrientation, const char* afterOrientation)
{
    return runInputEntry(m_player, m_input,
        [&](PlayerInput& input) { return input.dispatchOrientation(true, beforeOrientation, afterOrientation); });
}

// Shares dispatchOrientation with orientationChanging; the flag tells the two apart. The answer is
// dropped because the rotation can no longer be cancelled.
void View::orientationChanged(const char* beforeOrientation, const char* afterOrientation)
{
    runInputEntry(m_player, m_input,
        [&](PlayerInput& input) { return input.dispatchOrientation(false, beforeOrientation, afterOrientation); });
}

bool View::softKeyboardEvent(int kind, bool userTriggered)
{
    return softKeyboardEventAt(kind, 0, 0, 0, 0, userTriggered);
}

bool View::softKeyboardEventAt(int kind, int32_t x, int32_t y, int32_t width, int32_t height, bool userTriggered)
{
    // SRECT takes both x edges first, then both y edges: x 10, y 400, width 300, height 200 gives
    // { 10, 310, 400, 600 }.
    foundation::SRECT rect { x, x + width, y, y + height };
    return runInputEntry(
        m_player, m_input, [&](PlayerInput& input) { return input.dispatchSoftKeyboard(kind, rect, userTriggered); });
}

bool View::keyboardDidHide()
{
    return runInputEntry(m_player, m_input, [&](PlayerInput& input) { return input.dispatchKeyboardHidden(); });
}

void View::onFullScreen(bool fullScreen, bool interactive)
{
    // The helper stores the body's result as a bool, so the body returns a fixed true, which is
    // then ignored.
    runInputEntry(m_player, m_input, [&](PlayerInput& input) {
        input.dispatchFullScreen(fullScreen, interactive);
        return true;
    });
}

bool View::setFullScreen(bool on, bool interactive)
{
    if (m_fullScreenChanging)
        return false;
    // The state is read before and after the request, because the client decides what really
    // happens. Staying in full screen while interactive goes from false to true counts as a
    // change; asking for the state already in force does not.
    bool wasFullScreen = m_client->isFullScreen();
    bool wasInteractive = m_client->isFullScreenInteractive();
    m_fullScreenChanging = true;
    m_client->setFullScreen(on, interactive);
    m_fullScreenChanging = false;
    bool fullScreen = m_client->isFullScreen();
    bool nowInteractive = m_client->isFullScreenInteractive();
    if (fullScreen == wasFullScreen && nowInteractive == wasInteractive)
        return false;
    // The stage's place follows the window before the stage hears of the change, so that its
    // listeners read the new sizes.
    m_fullScreenChanging = true;
    updateStageTransform();
    // Listeners are told the state read back from the client, not the one requested. The changing
    // flag is still set, so a listener calling setFullScreen gets false instead of recursing.
    onFullScreen(fullScreen, nowInteractive);
    m_fullScreenChanging = false;
    return true;
}

void View::updateCursor()
{
    if (!m_input)
        return;
    auto kind = static_cast<platform::window::CursorKind>(m_input->pointer().cursorKind());
    std::shared_ptr<const platform::window::CursorImage> image;
    // For every other kind the image stays null, so the comparison below then rests on the kind
    // alone.
    if (kind == platform::window::CursorKind::Image)
        image = m_input->chosenCursorImage();
    // A registered cursor without a picture is shown as the arrow.
    if (kind == platform::window::CursorKind::Image && !image)
        kind = platform::window::CursorKind::Arrow;
    // Images are compared by pointer: two different pictures share the kind Image, and only the
    // pointer shows that the cursor changed.
    if (kind == m_cursor && image == m_cursorImage)
        return;
    m_cursor = kind;
    // The member shares ownership of the picture, which keeps the raw pointer handed to the client
    // alive until the next cursor change.
    m_cursorImage = std::move(image);
    m_client->setCursor(m_cursor, m_cursorImage.get());
}

// The answer is the lock's state after the request, not success: releasing the lock answers false
// when it worked.
bool View::setMouseLock(bool on)
{
    if (!m_input)
        return false;
    m_input->pointer().requestMouseLock(on);
    return m_input->pointer().isMouseLocked();
}

const std::vector<std::string>& View::getSupportedOrientations()
{
    // A separate flag is needed because an empty list is a valid answer, which would otherwise be
    // asked for again on each call.
    if (!m_supportedOrientationsAsked) {
        m_supportedOrientations = m_client->getSupportedOrientations();
        m_supportedOrientationsAsked = true;
    }
    return m_supportedOrientations;
}

} // namespace player
