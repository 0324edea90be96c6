#pragma once

#include "platform/window/Cursor.h"
#include "platform/window/TextInput.h"
#include "player/core/CorePlayer.h"
#include "player/input/DisplayListInput.h"
#include "player/input/KeyEntries.h"
#include "player/input/KeyboardFocus.h"
#include "player/input/MouseDispatcher.h"
#include "player/input/PointerEntries.h"
#include "player/input/StageTransform.h"
#include "player/input/TouchDispatcher.h"
#include "player/security/SecurityForward.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pondrak {
class ScriptObject;
}

namespace textfields {
class RichEdit;
}

namespace movie {
struct DisplayObject;
class EditTextField;
}

namespace player {

class PlayerAvmCore;
class View;

// The input side of one view: the pointer, touch, gesture and key entries with their
// dispatchers, keyboard focus and the stage transform, over the display list that the script
// display objects' nodes form, handing every event to the script core's event system.
//
// Input reads the display list through adapters of its nodes; an event's target is the script
// display object bound to the node. Events reach scripts through the event system's dispatch,
// each inside a script entry of its own (the time limit armed, what it throws reported), so
// that no script error comes back into the dispatchers.
class PlayerInput final : public input::InputHost,
                          public input::InputListener,
                          public input::KeyListener,
                          public input::FocusHost,
                          public input::KeyHost,
                          public input::ViewHost,
                          public input::StageHost {
public:
    PlayerInput(View& view, PlayerAvmCore& core);
    ~PlayerInput() override;
    PlayerInput(const PlayerInput&) = delete;
    PlayerInput& operator=(const PlayerInput&) = delete;

    View& view() const { return m_view; }
    PlayerAvmCore& core() const { return m_core; }
    input::PointerEntries& pointer() { return m_pointer; }
    input::KeyEntries& keys() { return m_keys; }
    input::KeyboardFocus& focus() { return m_focus; }
    input::MouseDispatcher& mouse() { return m_mouse; }
    input::TouchDispatcher& touch() { return m_touch; }
    input::StageTransform& stageTransform() { return m_stageTransform; }
    input::DisplayListScene& scene() { return *m_scene; }

    // The script display object bound to an input node (null when none is, or it is not on the
    // stage's tree), and the input node of a display object.
    pondrak::ScriptObject* scriptObjectOf(const input::InputNode* node);
    input::InputNodePtr inputNodeOf(pondrak::ScriptObject* object);

    // "orientationChanging" (cancelable; answers whether a listener cancelled it) or
    // "orientationChange" to the stage; false without a stage.
    bool dispatchOrientation(bool changing, const char* beforeOrientation, const char* afterOrientation);
    // Soft keyboard: kind 0 deactivate (to the requester that asked), 1 activate, 2 activating
    // (cancelable), to the focused display object; answers the dispatch's result, false without
    // a target. The rectangle is the keyboard's on the stage (empty for 0 and 2).
    bool dispatchSoftKeyboard(int kind, const foundation::SRECT& rect, bool userTriggered);
    void setSoftKeyboardRequester(pondrak::ScriptObject* requester);
    // The keyboard the user hid: "softKeyboardDeactivate" to the focused display object.
    bool dispatchKeyboardHidden();
    const foundation::SRECT& softKeyboardRect() const { return m_softKeyboardRect; }
    // The on-screen keyboard of a touch screen, over the bottom of the view: its height in device
    // pixels comes from the host's setting; a desktop has none (0), and then nothing asks for it,
    // raises it or sends its events.
    void setSoftKeyboardHeight(int32_t height) { m_softKeyboardHeight = std::max(height, 0); }
    bool softKeyboardAvailable() const { return m_softKeyboardHeight > 0; }
    bool softKeyboardShown() const { return m_softKeyboardShown; }
    // Raises the keyboard for an area (device pixels of the unmoved stage) that must stay
    // visible: "softKeyboardActivating" (a listener may cancel) and "softKeyboardActivate" to the
    // focused object when the keyboard was down, then the stage slides up just enough to show
    // the area above the keyboard. False without a keyboard, a focused object, or when cancelled.
    bool raiseSoftKeyboard(const foundation::SRECT& area, bool userTriggered);
    // Lowers a keyboard the player raised: "softKeyboardDeactivate", the stage back in place.
    bool lowerSoftKeyboard(bool userTriggered);
    // A script's requestSoftKeyboard: the object takes the focus and the keyboard comes up for
    // its area of interest. False when the object is on no display list or there is no keyboard.
    bool requestSoftKeyboard(pondrak::ScriptObject* object);
    // How far the stage is moved up for the keyboard now, in device pixels, and where it is
    // sliding to (the target that holds once the slides running and waiting are done).
    int32_t keyboardPan() const { return m_keyboardPan; }
    int32_t keyboardPanTarget() const { return m_pendingPan; }
    bool isKeyboardSliding() const { return m_slideRunning; }
    // The stage slides to a new pan over kKeyboardSlideMilliseconds of the player's clock, easing
    // in and out. A target given while a slide runs waits until it ends, and only the last one
    // given is then slid to.
    void slideStageTo(int32_t pan);
    static constexpr int32_t kKeyboardSlideMilliseconds = 250;
    // The share of a slide done after the share of its time, on the ease-in-ease-out curve (the
    // cubic Bezier through (0.42, 0) and (0.58, 1)).
    static double keyboardSlideProgress(double timeShare);
    // How far a view of viewHeight moves up so that the area [areaTop, areaTop + areaHeight)
    // shows inside the visible band [visibleTop, visibleTop + visibleHeight): nothing when it
    // already does, else the area centred in the band, never past the view's bottom.
    static int32_t keyboardPanOffset(
        int32_t areaTop, int32_t areaHeight, int32_t visibleTop, int32_t visibleHeight, int32_t viewHeight);
    // The security context of the content that received the last key down or key up; null
    // before any key event reached a script object.
    SecurityContext* lastKeyContext() const { return m_lastKeyContext; }
    // "fullScreen" to the stage.
    void dispatchFullScreen(bool fullScreen, bool interactive);
    // The player's permission for mouse lock (off until the player allows it).
    void setMouseLockAllowed(bool allowed) { m_mouseLockAllowed = allowed; }
    // Whether a pointer or key event is being dispatched to scripts now: what they do then
    // counts as the user's doing (entering full screen needs it).
    bool isDispatchingUserInput() const { return m_userInputDepth > 0; }
    // The image of the registered cursor scripts chose (null for the other kinds).
    std::shared_ptr<const platform::window::CursorImage> chosenCursorImage() const;

    // input::InputHost
    bool paused() const override { return m_player.isPaused(); }
    int contentVersion() const override { return m_player.contentVersion(); }
    int32_t timerMilliseconds() const override { return m_player.getTimer(); }
    // input::InputListener
    bool hasListener(const char* type, const input::InputNode& target) const override;
    bool dispatchPointerEvent(const input::PointerEventRecord& event, bool* defaultPrevented) override;
    // input::KeyListener
    bool dispatchKeyEvent(const input::KeyEventRecord& event, bool* cancelled) override;
    // input::FocusHost
    void focusChanged(const input::InputNodePtr& from, const input::InputNodePtr& to, int reason) override;
    void broadcastActivation(bool active) override;
    // input::KeyHost
    bool quitting() const override { return m_player.isQuitting(); }
    // The text field with text focus takes the key: typed text, its commands and key bindings,
    // then "change" when the text changed.
    bool textFieldKeyPress(const input::InputNodePtr& field, const input::GlimtKey& key) override;
    // A stage text being edited takes the keys of its companion, which has the player's focus.
    bool focusKeyPress(const input::InputNodePtr& focus, const input::GlimtKey& key) override;
    // The input method's composition and commit in the field with text focus (View's entries).
    bool textFieldComposition(const std::u16string& text, int32_t start, int32_t end);
    bool textFieldCommit(const std::u16string& text);
    // The same for a focused interactive object that is neither (PlayerImeClient.cpp): the first
    // composition asks the object for an IIMEClient with "imeStartComposition" (a listener hands
    // it over in the event's imeClient) and is dropped when none comes; the client then hears
    // updateComposition (the text, null attribute ranges, the input method's selection) and
    // places the candidates by its getTextBounds; the commit is its confirmComposition and a
    // "textInput" on the object, after which the client is forgotten. Text typed without a
    // composition goes on as keys. Errors thrown in the client go no further than its call.
    bool imeClientComposition(pondrak::ScriptObject* object, const std::u16string& text, int32_t start, int32_t end);
    bool imeClientCommit(pondrak::ScriptObject* object, const std::u16string& text);
    pondrak::ScriptObject* imeClient() const;
    // What the input method reads of the text it composes in, and the selection it may set
    // (View's entries). The field with the text focus, and a stage text being edited, answer from
    // their text (UTF-16 indices; a password field gives no text; bounds are device pixels, none
    // for a stage text, which the host draws apart). Any other focused object answers through its
    // IIMEClient, asked for with "imeStartComposition" when none is held: selectionAnchorIndex and
    // selectionActiveIndex, compositionStartIndex and compositionEndIndex, verticalTextLayout,
    // getTextInRange (an empty or missing text forgets the client), selectRange, getTextBounds.
    // Each answers false when there is nothing to read; what a client throws stays in its call.
    bool imeSelectionRange(int32_t& start, int32_t& end);
    bool imeCompositionRange(int32_t& start, int32_t& end);
    bool imeTextInRange(int32_t start, int32_t end, std::u16string& text);
    bool imeSelectRange(int32_t anchor, int32_t active);
    bool imeTextBounds(int32_t start, int32_t end, platform::window::TextInputRect& rect);
    bool imeVerticalTextLayout();
    // The platform's text input follows the field with text focus: on while an editable field
    // has it, off otherwise, with the input method's candidates at the caret (device pixels)
    // whenever the caret moves. A caret that moved shows at once and then blinks.
    void updateTextInput();
    // Once a tick: the caret's blink by the player's clock, and where it is; the stage's slide
    // for the on-screen keyboard.
    void textFieldTick();
    bool fullScreen() const override;
    void leaveFullScreen() override;
    // input::ViewHost
    bool movieReady() const override { return m_player.isMovieReady(); }
    // Presses, drags and releases on text fields: focus, caret, selection and links.
    // A press on a stage text's view, which lies above the stage, goes to it and never to the
    // stage below.
    bool listenerTakes(int kind, int32_t x, int32_t y) override;
    bool buttonPoint(foundation::SPOINT* point, bool down, int32_t clickCount) override;
    // A field with a style sheet under the pointer styles its link as hovered or active; the
    // field the pointer left gets its link back as it was.
    void pointerOver(const input::InputNodePtr& over, foundation::SPOINT point, bool buttonDown) override;
    // With an on-screen keyboard: a release on the editable field that has the text focus, or on
    // the focused object that needs a keyboard, raises it; a release anywhere else lowers it.
    void pointerReleased(foundation::SPOINT point) override;
    foundation::SRECT clientRect() const override;
    int modalDepth() const override { return m_player.modalDepth(); }
    bool clientFullScreen() const override;
    bool mouseLockAllowed() const override { return m_mouseLockAllowed; }
    // What scripts chose through Mouse: the forced cursor kind and the hidden mouse.
    int forcedCursor() const override;
    bool mouseHidden() const override;
    // A button, or a sprite in button mode (the object under the pointer or an ancestor below the
    // stage), under the pointer; its useHandCursor chooses the button cursor.
    bool buttonLikeUnderPointer() const override { return buttonUnderPointerBinding() != nullptr; }
    bool useHandCursor() const override;
    // Scripts choose through Multitouch.inputMode whether touches reach them as touch events
    // ("touchPoint") or gestures ("gesture"); the other kind is not dispatched.
    bool hasTouchListeners() const override;
    bool hasGestureListeners() const override;
    // input::StageHost
    foundation::SRECT frameRect() const override;
    void dispatchResize() override;
    void broadcastStageResize() override;
    foundation::MATRIX deviceMatrix() const override { return m_scene->deviceMatrix(); }
    // The stage's place in the view becomes the display list's stage matrix, so that hit tests
    // and event coordinates see the stage the view shows.
    void computeStageMatrix(const foundation::SRECT& source, const foundation::SRECT& client, int quality,
        uint32_t flags, bool firstQualityFlag, bool secondQualityFlag) override;
    // A bounded or centre-locked drag follows the pointer again after the stage moved.
    void updateDrag() override;

    // The stage transform again, after the view's display, size or the stage's scale mode or
    // alignment changed; flags are the stage's (scale mode and alignment bits).
    void updateStageTransform(uint32_t stageFlags);
    void updateStageTransform();

    // The pointer position on the stage, in twips.
    foundation::SPOINT stagePointer() const;
    // Drags by scripts: the display object's node follows the pointer (bounds in whole pixels of
    // its parent's space when hasBounds); stopDrag records the drop target. False when the object
    // has no node on this view's list.
    bool startDrag(pondrak::ScriptObject* object, bool lockCenter, bool hasBounds, int32_t left, int32_t top,
        int32_t right, int32_t bottom);
    void stopDrag();
    // The script object under the dragged node at the last drag step (null when none).
    pondrak::ScriptObject* dropTargetOf(pondrak::ScriptObject* object);
    // The text field the pointer was last over while it still is one (null otherwise), and the
    // link in it at a stage point in pixels (empty when none).
    movie::EditTextField* fieldUnderPointer();
    std::string linkUnderPointerAt(double stageX, double stageY);
    // A script gives the focus to an object (null clears it).
    void assignFocus(pondrak::ScriptObject* object);
    // input::FocusHost: the stage's stageFocusRect.
    bool stageFocusRect() const override;

private:
    // Builds the event through its class's constructor, fills the player's fields, and
    // dispatches it to the target; true when a listener prevented its default.
    bool dispatchToScript(pondrak::ScriptObject* target, const char* type, bool bubbles, bool cancelable,
        const input::PointerEventRecord* pointer, const input::KeyEventRecord* key);
    pondrak::ScriptObject* stageObject() const;
    // The touch's position samples go with its event: x and y from stage twips to pixels.
    void attachTouchSamples(pondrak::ScriptObject* event, const input::PointerEventRecord& record);
    int multitouchInputMode() const;
    const movie::DisplayObject* buttonUnderPointerBinding() const;
    pondrak::ScriptObject* softKeyboardRequester() const
    {
        return m_softKeyboardRequester ? *m_softKeyboardRequester : nullptr;
    }
    bool dispatchSoftKeyboardEvent(pondrak::ScriptObject* target, const char* type, bool cancelable,
        pondrak::ScriptObject* related, bool userTriggered);
    // The area the keyboard must leave visible for an object: its softKeyboardInputAreaOfInterest
    // (stage pixels) when set, else its bounds on the stage; in device pixels of the unmoved stage.
    foundation::SRECT softKeyboardAreaOf(pondrak::ScriptObject* object, const input::InputNodePtr& node);
    void setKeyboardPan(int32_t pan);
    void startKeyboardSlide(int32_t pan);
    void keyboardSlideTick();
    // With the keyboard up, the stage slides when the focused field's caret (device pixels of the
    // moved stage) has gone out of the part of the view the keyboard leaves visible.
    void followCaret(const foundation::SRECT& caret);
    // The stage's pan that shows an area (device pixels of the unmoved stage) above the keyboard.
    int32_t keyboardPanShowing(const foundation::SRECT& area) const;
    // A slot of rooted memory takes the object, counted, and lets its previous one go.
    static void holdRooted(pondrak::ScriptObject** slot, pondrak::ScriptObject* object);
    void setImeClient(pondrak::ScriptObject* client);
    bool startImeComposition(pondrak::ScriptObject* object);
    void placeCandidatesAtImeClient(pondrak::ScriptObject* client, int32_t start, int32_t end);
    // The client's getTextBounds of [start, end) in device pixels; false when it gives no
    // rectangle of finite edges.
    bool imeClientTextBounds(
        pondrak::ScriptObject* client, int32_t start, int32_t end, platform::window::TextInputRect& rect);
    // The text model the input method reads: the focused field's, or that of the stage text
    // being edited (null for neither); and the focused object's client, asked for when none is
    // held (null when it hands over none or composition is not allowed).
    textfields::RichEdit* imeTextModel(bool* isStageText = nullptr);
    pondrak::ScriptObject* imeClientForReading();
    // Two of the client's members as integers (-1 each, and false, when it has none or throws).
    bool readImeClientPair(const char* first, const char* second, int32_t& a, int32_t& b);
    // The field with the text focus is drawn again (its selection changed).
    void markTextFocusDirty();
    // "imeComposition" with the committed text to the IME object, once scripts have asked for it.
    void dispatchImeComposition(const std::u16string& text);
    // The fields that lose and take the text focus learn it (their selection, the caret).
    void textFocusChanged(const input::InputNodePtr& from, const input::InputNodePtr& to);

    View& m_view;
    PlayerAvmCore& m_core;
    CorePlayer& m_player;
    std::unique_ptr<input::DisplayListScene> m_scene;
    input::MouseDispatcher m_mouse;
    input::TouchDispatcher m_touch;
    input::KeyboardFocus m_focus;
    input::KeyEntries m_keys;
    input::PointerEntries m_pointer;
    input::StageTransform m_stageTransform;
    bool m_mouseLockAllowed { false };
    int m_userInputDepth { 0 };
    SecurityContext* m_lastKeyContext { nullptr };
    // The requester lives in the collector's rooted memory, counted, so that neither a
    // collection nor the zero-count reap frees it while the view holds it.
    pondrak::ScriptObject** m_softKeyboardRequester { nullptr };
    foundation::SRECT m_softKeyboardRect { 0, 0, 0, 0 };
    // The input method's client, rooted as the requester is; set while a composition goes to a
    // script client, and whether its commit is being told.
    pondrak::ScriptObject** m_imeClient { nullptr };
    bool m_confirmingComposition { false };
    int32_t m_softKeyboardHeight { 0 };
    bool m_softKeyboardShown { false };
    int32_t m_keyboardPan { 0 };
    // The running slide: from where to where since when (the player's clock); the pan asked for
    // last, slid to when the running slide ends.
    bool m_slideRunning { false };
    int32_t m_slideFrom { 0 };
    int32_t m_slideTo { 0 };
    int32_t m_slideStartedAt { 0 };
    int32_t m_pendingPan { 0 };
    // The text field a press went to, until its release.
    input::InputNodeRef m_pointerField;
    // The text field the pointer was last over.
    input::InputNodeRef m_pointerOverField;
    // The field whose link the pointer last styled.
    input::InputNodeRef m_linkStyledField;
    // What the platform's text input was last told: on or off, the field and the candidate
    // rectangle of its caret (none sent since it went on); when the caret last moved, for its
    // blink.
    bool m_textInputOn { false };
    input::InputNodeRef m_textInputField;
    std::optional<platform::window::TextInputRect> m_candidateRect;
    int32_t m_caretMovedAt { 0 };
    // The first half of a surrogate pair typed into a field, until its second half.
    uint16_t m_pendingSurrogate { 0 };
};

} // namespace player
