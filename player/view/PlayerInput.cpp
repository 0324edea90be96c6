/*
 * Joins the pointer, touch, focus and key handlers of the input layer to script objects, text
 * field engines and the window of one View. The handlers call back with records that name input
 * nodes; scriptObjectOf turns these into script objects, and dispatchToScript builds the native
 * event, sends it and reports whether a listener prevented it. A focus change reaches the text
 * engines before scripts hear of it, and keys, compositions and presses then go to the field
 * concerned. The on-screen keyboard acts through m_keyboardPan, which computeStageMatrix takes off
 * the client rectangle. textFieldTick has to be called repeatedly, as it advances the keyboard
 * slide, follows the caret and blinks it.
 */
#include "player/view/PlayerInput.h"

#include "api/display/DisplayNodes.h"
#include "api/display/DisplayTree.h"
#include "api/display/EventSystem.h"
#include "api/display/SecurityClasses.h"
#include "gc/GC.h"
#include "movie/display/DisplayList.h"
#include "movie/display/DisplayPlayer.h"
#include "movie/display/EditTextField.h"
#include "movie/display/LegacyDisplayBridge.h"
#include "movie/display/SObject.h"
#include "player/core/PlayerTelemetry.h"
#include "player/core/CorePlayer.h"
#include "player/script/NativeEvents.h"
#include "player/script/PlayerAvmCore.h"
#include "player/view/View.h"
#include "player/library/input/InputEventFields.h"
#include "player/library/text/StageTextInput.h"
#include "render/software/DisplayRenderer.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/Toplevel.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/ScriptFields.h"
#include "vm/core/String.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace player {

namespace {

using api::display::ApiClass;
using pondrak::Atom;
using pondrak::ScriptObject;

// Walks below this many display objects end: a tree that large is not searched further for
// an input target.
constexpr size_t kMaxWalkedObjects = 1 << 20;

Atom booleanAtom(bool value)
{
    return value ? pondrak::trueAtom : pondrak::falseAtom;
}

Atom objectOrNull(ScriptObject* object)
{
    return object ? object->toAtom() : pondrak::nullObjectAtom;
}

// For touch fields: without a pointer record the script reads NaN instead of the zero an empty
// record holds.
double orNaN(bool present, double value)
{
    return present ? value : std::numeric_limits<double>::quiet_NaN();
}

// The engine of the text field an input node stands for, or null.
movie::EditTextField* focusableFieldOf(const input::InputNode* node)
{
    if (!node || node->kind() != input::InputNode::Kind::TextField)
        return nullptr;
    // Either step can give null, so a node of kind TextField is no promise of an engine and
    // callers have to test the result.
    movie::SObject* sobject = input::DisplayListScene::sobjectOf(node);
    return sobject ? sobject->editText() : nullptr;
}

// A key as a text field reads it, with this desktop's conventions: Control moves and deletes
// by words (the field's alternate modifier), Home and End go to the ends of the line and, with
// Control, of the text.
textfields::EditKey editKeyOf(const input::GlimtKey& key)
{
    textfields::EditKey edit;
    edit.code = static_cast<uint16_t>(key.keyId);
    edit.special = key.special;
    edit.shift = key.shift;
    if (!key.special) {
        // A character typed with Control is a command, never text.
        edit.command = key.secondModifier;
        return edit;
    }
    bool control = key.secondModifier;
    if (key.keyId == textfields::kEditKeyHome || key.keyId == textfields::kEditKeyEnd) {
        // Home alone is sent as Left with command set, and End as Right with command set. With
        // Control held the code stays Home or End and command is left as it was. Shift was copied
        // above, so it is kept on both ways.
        if (!control) {
            edit.code = key.keyId == textfields::kEditKeyHome ? textfields::kEditKeyLeft : textfields::kEditKeyRight;
            edit.command = true;
        }
        return edit;
    }
    // For the other special keys Control becomes the alternate modifier: Control+Left goes out as
    // Left with alternate set.
    edit.alternate = control;
    return edit;
}

} // namespace

// Members are initialised in the order of their declaration, not of this list. m_scene has to be
// declared before m_focus, m_keys and m_pointer, because their initialisers dereference it.
PlayerInput::PlayerInput(View& view, PlayerAvmCore& core)
    : m_view(view)
    , m_core(core)
    , m_player(core.corePlayer())
    , m_scene(std::make_unique<input::DisplayListScene>(core.events().displayNodes().player().mainDisplayList()))
    , m_mouse(*this, *this)
    , m_touch(*this, *this, m_mouse)
    , m_focus(*m_scene, *this, *this)
    , m_keys(*m_scene, m_focus, *this, *this)
    , m_pointer(*this, *m_scene, m_mouse, m_touch)
    , m_stageTransform(*this)
{
    // Without a collector neither slot is allocated here. holdRooted ignores a null slot and the
    // destructor tests both before it frees them.
    if (grumel::GC* gc = m_player.gc()) {
        m_softKeyboardRequester = static_cast<ScriptObject**>(gc->allocRootedMemory(sizeof(ScriptObject*)));
        *m_softKeyboardRequester = nullptr;
        m_imeClient = static_cast<ScriptObject**>(gc->allocRootedMemory(sizeof(ScriptObject*)));
        *m_imeClient = nullptr;
    }
    // The stage is placed last: StageTransform works through this object as its host, so the
    // members it reaches must exist by then.
    m_core.setInput(this);
    updateStageTransform();
}

PlayerInput::~PlayerInput()
{
    // Another PlayerInput may have been set on the core since; its registration is left in place.
    if (m_core.input() == this)
        m_core.setInput(nullptr);
    if (m_imeClient) {
        setImeClient(nullptr);
        m_player.gc()->freeRootedMemory(m_imeClient);
    }
    if (!m_softKeyboardRequester)
        return;
    // Storing null gives back the reference holdRooted took. Freeing the slot first would leave
    // that count raised and make the setter write to freed memory.
    setSoftKeyboardRequester(nullptr);
    m_player.gc()->freeRootedMemory(m_softKeyboardRequester);
}

ScriptObject* PlayerInput::stageObject() const
{
    return m_core.stage();
}

// Searches depth first with its own stack, so a deep tree does not use up the call stack. The cost
// grows with the size of the stage's tree, so callers do well to keep the result rather than ask
// twice. The answer is null for a null node, for one that is not below the stage, and when the
// walk reaches its limit.
ScriptObject* PlayerInput::scriptObjectOf(const input::InputNode* node)
{
    if (!node)
        return nullptr;
    api::display::EventSystem& events = m_core.events();
    api::display::DisplayTree tree(events);
    // The nodes keep no link back to their script objects: the stage's tree is searched for the
    // object whose node the adapter stands for.
    std::vector<ScriptObject*> pending { stageObject() };
    size_t walked = 0;
    // The count is of objects taken off the stack, not of those waiting on it. Once 1 << 20
    // (1048576) of them have been looked at, the search gives up as if the node had not been
    // found.
    while (!pending.empty() && walked++ < kMaxWalkedObjects) {
        ScriptObject* object = pending.back();
        pending.pop_back();
        // Adapters are compared by address, so this relies on nodeFor giving the same adapter for
        // a display node for as long as somebody holds it.
        if (m_scene->nodeFor(events.displayNodes().nodeOf(object)).get() == node)
            return object;
        if (!events.isInstanceOf(object, ApiClass::DisplayObjectContainer))
            continue;
        int32_t count = tree.numChildren(object);
        // Children are pushed in index order and taken from the back: of children 0, 1 and 2,
        // child 2 and all below it are searched before child 1.
        for (int32_t i = 0; i < count; ++i) {
            if (ScriptObject* child = tree.getChildAt(m_core.toplevel(), object, i))
                pending.push_back(child);
        }
    }
    return nullptr;
}

// The way back from scriptObjectOf. It needs no search, because a script object leads straight to
// its display node.
input::InputNodePtr PlayerInput::inputNodeOf(ScriptObject* object)
{
    return object ? m_scene->nodeFor(m_core.events().displayNodes().nodeOf(object)) : nullptr;
}

// Builds the event for an input type, fills in its fields and sends it to target. The result says
// whether a listener prevented the default. False also covers a missing target and a core that
// cannot dispatch yet, so callers judge delivery by the target instead.
bool PlayerInput::dispatchToScript(ScriptObject* target, const char* type, bool bubbles, bool cancelable,
    const input::PointerEventRecord* pointer, const input::KeyEventRecord* key)
{
    if (!target || !m_core.canDispatchEvents())
        return false;
    NativeEventKind kind = nativeEventKindOfInputType(type);
    // A gesture record says which of the gesture classes carries it.
    if (kind == NativeEventKind::Gesture && pointer) {
        if (pointer->gestureClass == input::PointerEventRecord::GestureClass::Transform)
            kind = NativeEventKind::TransformGesture;
        else if (pointer->gestureClass == input::PointerEventRecord::GestureClass::PressAndTap)
            kind = NativeEventKind::PressAndTapGesture;
    }
    ScriptObject* related = nullptr;
    // The related object is found before the script entry, since the search keeps a vector. One
    // marked inaccessible is left null, and the script then sees no related object at all.
    if (pointer && !pointer->relatedObjectInaccessible)
        related = scriptObjectOf(pointer->relatedObject.get());
    else if (key)
        related = scriptObjectOf(key->relatedObject.get());
    // Key records supply no modifiers here, so the current ones are asked for instead.
    input::Modifiers modifiers = pointer ? pointer->modifiers : this->modifiers();
    // Copied out here because a std::string has a destructor and must not be created inside the
    // script entry.
    std::string text = key ? key->text : std::string();
    bool prevented = false;
    const input::PointerEventRecord none {};
    // The empty record takes the place of a missing one, so the cases below can read any pointer
    // field without a test.
    const input::PointerEventRecord& at = pointer ? *pointer : none;
    // Nothing with a destructor lives in the script entry: what it throws lands outside it.
    m_core.runNative([&] {
        pondrak::AvmCore* core = &m_core;
        auto number = [core](double value) { return core->doubleToAtom(value); };
        // The values in the order of the kind's fields in the native event table.
        Atom values[12] = {};
        // The slots are filled by position, so a changed order here gives scripts the wrong
        // fields. The fullest kinds use 11 of the 12: Touch, and TransformGesture with 3 + 5 + 3.
        // Slots a kind does not fill stay zero.
        switch (kind) {
        case NativeEventKind::Mouse:
            values[0] = number(at.localX);
            values[1] = number(at.localY);
            values[2] = objectOrNull(related);
            values[3] = booleanAtom(modifiers.ctrlKey);
            values[4] = booleanAtom(modifiers.altKey);
            values[5] = booleanAtom(modifiers.shiftKey);
            values[6] = booleanAtom(at.buttonDown);
            values[7] = pondrak::AvmCore::intToAtom(at.delta);
            break;
        case NativeEventKind::Touch:
            values[0] = pondrak::AvmCore::intToAtom(at.touchPointID);
            values[1] = booleanAtom(at.isPrimaryTouchPoint);
            values[2] = number(orNaN(pointer, at.localX));
            values[3] = number(orNaN(pointer, at.localY));
            values[4] = number(orNaN(pointer, at.sizeX));
            values[5] = number(orNaN(pointer, at.sizeY));
            values[6] = number(orNaN(pointer, at.pressure));
            values[7] = objectOrNull(related);
            values[8] = booleanAtom(modifiers.ctrlKey);
            values[9] = booleanAtom(modifiers.altKey);
            values[10] = booleanAtom(modifiers.shiftKey);
            break;
        case NativeEventKind::Gesture:
        case NativeEventKind::TransformGesture:
        case NativeEventKind::PressAndTapGesture: {
            // The phase and the local point, the class's own fields, then the modifiers.
            uint32_t n = 0;
            values[n++] = at.phase ? core->internStringLatin1(at.phase)->toAtom() : pondrak::nullStringAtom;
            values[n++] = number(at.localX);
            values[n++] = number(at.localY);
            // The index runs on through the optional fields, so the modifiers start at slot 3 for
            // a plain gesture, at 5 for press-and-tap and at 8 for a transform.
            if (kind == NativeEventKind::TransformGesture) {
                for (double field : { at.scaleX, at.scaleY, at.rotation, at.offsetX, at.offsetY })
                    values[n++] = number(field);
            } else if (kind == NativeEventKind::PressAndTapGesture) {
                values[n++] = number(at.tapLocalX);
                values[n++] = number(at.tapLocalY);
            }
            values[n++] = booleanAtom(modifiers.ctrlKey);
            values[n++] = booleanAtom(modifiers.altKey);
            values[n++] = booleanAtom(modifiers.shiftKey);
            break;
        }
        case NativeEventKind::Keyboard:
            values[0] = pondrak::AvmCore::uintToAtom(uint32_t(key ? key->charCode : 0));
            values[1] = pondrak::AvmCore::uintToAtom(uint32_t(key ? key->keyCode : 0));
            values[2] = pondrak::AvmCore::uintToAtom(uint32_t(key ? key->keyLocation : 0));
            values[3] = booleanAtom(modifiers.ctrlKey);
            values[4] = booleanAtom(modifiers.altKey);
            values[5] = booleanAtom(modifiers.shiftKey);
            break;
        case NativeEventKind::Focus:
            values[0] = objectOrNull(related);
            values[1] = booleanAtom(modifiers.shiftKey);
            values[2] = pondrak::AvmCore::uintToAtom(uint32_t(key ? key->keyCode : 0));
            break;
        case NativeEventKind::Text:
            values[0]
                = core->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()))->toAtom();
            break;
        default:
            break;
        }
        ScriptObject* event
            = constructNativeEvent(m_core, kind, core->internStringLatin1(type), bubbles, cancelable, values, target);
        // These fields are not among the constructor's values, so they are written straight into
        // the finished event. That has to happen before the dispatch or listeners would miss them.
        if (pointer && kind == NativeEventKind::Mouse) {
            pondrak::setPrivateField(event, "stageX", number(pointer->stageX));
            pondrak::setPrivateField(event, "stageY", number(pointer->stageY));
            pondrak::setPrivateField(event, "clickCount", pondrak::AvmCore::intToAtom(pointer->clickCount));
            pondrak::setPrivateField(event, "movementX", number(pointer->movementX));
            pondrak::setPrivateField(event, "movementY", number(pointer->movementY));
        }
        if (pointer && kind == NativeEventKind::Touch)
            attachTouchSamples(event, *pointer);
        if (pointer && kind == NativeEventKind::TransformGesture)
            pondrak::setPrivateField(event, "velocity", number(pointer->velocity));
        // dispatchEvent answers false when the default was prevented, hence the negation. If
        // something above throws, this assignment is skipped and prevented keeps its false.
        prevented = !m_core.events().dispatchEvent(target, event);
    });
    // A listener's updateAfterEvent draws the stage now rather than at the next tick.
    if (m_player.takeUpdateAfterEvent())
        m_view.render();
    return prevented;
}

// The record holds its samples as one flat list of triples, and the script array keeps that
// layout. An event without samples gets no array.
void PlayerInput::attachTouchSamples(ScriptObject* event, const input::PointerEventRecord& record)
{
    if (record.samples.empty())
        return;
    auto* arrays = static_cast<pondrak::ArrayClass*>(m_core.toplevel()->builtinClass(pondrak::BuiltinClassId::Array));
    // Integer division drops an incomplete triple at the end: 8 values give 8 / 3 * 3 = 6, so
    // reading i + 2 stays inside the list.
    uint32_t count = uint32_t(record.samples.size()) / 3 * 3;
    pondrak::ArrayObject* samples = arrays->newArray(count);
    // Each sample is x and y in device units, then the pressure: the point goes to stage pixels.
    for (uint32_t i = 0; i < count; i += 3) {
        foundation::FloatPoint stage = input::deviceToStage(*m_scene, { record.samples[i], record.samples[i + 1] });
        // The stage point is in twips, 20 to a pixel: 250 is stored as 12.5.
        samples->setUintProperty(i, m_core.doubleToAtom(stage.x / 20.0));
        samples->setUintProperty(i + 1, m_core.doubleToAtom(stage.y / 20.0));
        samples->setUintProperty(i + 2, m_core.doubleToAtom(record.samples[i + 2]));
    }
    pondrak::setPrivateField(event, "_samples", samples->toAtom());
}

int PlayerInput::multitouchInputMode() const
{
    auto* multitouch = static_cast<api::display::MultitouchClass*>(m_core.events().apiClass(ApiClass::Multitouch));
    // Without a Multitouch class the mode counts as Gesture, so hasGestureListeners answers true
    // and hasTouchListeners false.
    return multitouch ? int(multitouch->inputMode) : int(api::display::InputMode::Gesture);
}

// Judged by the input mode alone; no object is asked for its listeners.
bool PlayerInput::hasTouchListeners() const
{
    return multitouchInputMode() == int(api::display::InputMode::TouchPoint);
}

bool PlayerInput::hasGestureListeners() const
{
    return multitouchInputMode() == int(api::display::InputMode::Gesture);
}

bool PlayerInput::dispatchOrientation(bool changing, const char* beforeOrientation, const char* afterOrientation)
{
    // canDispatchEvents is asked before the stage is fetched, and without a stage the change
    // counts as not prevented.
    ScriptObject* stage = m_core.canDispatchEvents() ? stageObject() : nullptr;
    if (!stage)
        return false;
    bool prevented = false;
    m_core.runNative([&] {
        pondrak::AvmCore* core = &m_core;
        auto text = [core](const char* value) {
            return value ? core->internStringLatin1(value)->toAtom() : pondrak::nullStringAtom;
        };
        Atom values[] = { text(beforeOrientation), text(afterOrientation) };
        api::display::EventSystem& events = m_core.events();
        ScriptObject* event = constructNativeEvent(m_core, NativeEventKind::StageOrientation,
            core->internStringLatin1(changing ? "orientationChanging" : "orientationChange"), false, changing, values);
        prevented = !events.dispatchEvent(stage, event);
    });
    // The event sent before the change is the cancelable one. After the change the answer is false
    // whatever the dispatch returned.
    return changing && prevented;
}

// --- input::InputHost

void PlayerInput::holdRooted(ScriptObject** slot, ScriptObject* object)
{
    if (!slot)
        return;
    // The new object is counted before the old one is released. When both are the same object,
    // releasing first could drop its last reference.
    if (object)
        grumel::GC::incrementRef(reinterpret_cast<uintptr_t>(object));
    if (ScriptObject* previous = *slot)
        grumel::GC::decrementRef(reinterpret_cast<uintptr_t>(previous));
    *slot = object;
}

void PlayerInput::setSoftKeyboardRequester(ScriptObject* requester)
{
    holdRooted(m_softKeyboardRequester, requester);
}

// The result has the opposite sense to dispatchToScript's: true means that no listener prevented
// the event. Callers must already know that target is set and that events can be dispatched, since
// neither is tested here.
bool PlayerInput::dispatchSoftKeyboardEvent(
    ScriptObject* target, const char* type, bool cancelable, ScriptObject* related, bool userTriggered)
{
    const char* trigger = userTriggered ? "userTriggered" : "contentTriggered";
    bool notPrevented = true;
    m_core.runNative([&] {
        pondrak::AvmCore* core = &m_core;
        Atom values[] = { objectOrNull(related), core->internStringLatin1(trigger)->toAtom() };
        api::display::EventSystem& events = m_core.events();
        ScriptObject* event = constructNativeEvent(
            m_core, NativeEventKind::SoftKeyboard, core->internStringLatin1(type), false, cancelable, values, target);
        notPrevented = events.dispatchEvent(target, event);
    });
    return notPrevented;
}

// Kind 2 comes before the keyboard opens and can be cancelled, kind 1 says that it is open and
// records its rectangle, and kind 0 says that it has closed. Kind 0 goes to the requester, the
// other two to the focused object. Without the object it needs, or for any other kind, the answer
// is false.
bool PlayerInput::dispatchSoftKeyboard(int kind, const foundation::SRECT& rect, bool userTriggered)
{
    if (!m_core.canDispatchEvents())
        return false;
    // A focus set for scripts is preferred, and the general focus node serves when there is none.
    input::InputNodePtr focusNode = m_focus.scriptFocus() ? m_focus.scriptFocus() : m_focus.focusNode();
    ScriptObject* focused = scriptObjectOf(focusNode.get());
    ScriptObject* requester = softKeyboardRequester();
    if (kind == 0 && requester) {
        // The rectangle is changed before the event goes out, so the new value already holds while
        // listeners run.
        m_softKeyboardRect = { 0, 0, 0, 0 };
        bool result = dispatchSoftKeyboardEvent(requester, "softKeyboardDeactivate", false, focused, userTriggered);
        // The requester is let go after its event, which needs it as the target. The slot's
        // reference keeps it alive until then.
        setSoftKeyboardRequester(nullptr);
        return result;
    }
    if (!focused)
        return false;
    if (kind == 1) {
        m_softKeyboardRect = rect;
        return dispatchSoftKeyboardEvent(focused, "softKeyboardActivate", false, requester, userTriggered);
    }
    if (kind == 2) {
        m_softKeyboardRect = { 0, 0, 0, 0 };
        return dispatchSoftKeyboardEvent(focused, "softKeyboardActivating", true, requester, userTriggered);
    }
    return false;
}

// Used when the keyboard goes down with no requester held: the focused object is told instead, and
// with no focus nobody is.
bool PlayerInput::dispatchKeyboardHidden()
{
    if (!m_core.canDispatchEvents())
        return false;
    input::InputNodePtr focusNode = m_focus.scriptFocus() ? m_focus.scriptFocus() : m_focus.focusNode();
    ScriptObject* focused = scriptObjectOf(focusNode.get());
    if (!focused)
        return false;
    m_softKeyboardRect = { 0, 0, 0, 0 };
    return dispatchSoftKeyboardEvent(focused, "softKeyboardDeactivate", false, softKeyboardRequester(), true);
}

// --- The on-screen keyboard

int32_t PlayerInput::keyboardPanOffset(
    int32_t areaTop, int32_t areaHeight, int32_t visibleTop, int32_t visibleHeight, int32_t viewHeight)
{
    // An area wholly inside the visible strip needs no pan. The sums are made in 64 bits, since a
    // top and a height near the int32_t limit would overflow.
    if (areaTop >= visibleTop && int64_t(areaTop) + areaHeight <= int64_t(visibleTop) + visibleHeight)
        return 0;
    // Centres the area in the visible strip. With a view of 1000, 600 of it visible from 0, an
    // area at 620 with height 40 gives 620 - 0 - (600 - 40) / 2 = 340 and then shows at 280 to
    // 320.
    int64_t offset = int64_t(areaTop) - visibleTop - (int64_t(visibleHeight) - areaHeight) / 2;
    // The pan goes no further than the height that is covered, or the stage's lower edge would
    // rise above the keyboard. In the same view an area at 900 asks for 620 and gets 400.
    int64_t limit = std::max<int64_t>(int64_t(viewHeight) - visibleHeight, 0);
    return int32_t(std::clamp<int64_t>(offset, 0, limit));
}

void PlayerInput::setKeyboardPan(int32_t pan)
{
    if (pan == m_keyboardPan)
        return;
    // Stored before the update, because computeStageMatrix reads it when the matrix is made anew.
    m_keyboardPan = pan;
    updateStageTransform();
}

double PlayerInput::keyboardSlideProgress(double timeShare)
{
    // Written as a negation so that NaN gives 0 as well.
    if (!(timeShare > 0))
        return 0;
    if (timeShare >= 1)
        return 1;
    // The curve's x grows with its parameter: the parameter of the time share is found by halving.
    auto bezier = [](double t, double first, double second) {
        // One coordinate of a cubic Bezier curve that runs from 0 to 1, with first and second as
        // its two inner control values.
        double u = 1 - t;
        return 3 * u * u * t * first + 3 * u * t * t * second + t * t * t;
    };
    double low = 0;
    double high = 1;
    // Forty halvings narrow the parameter to 2 to the power of -40, far finer than one step of the
    // pan.
    for (int step = 0; step < 40; ++step) {
        double middle = (low + high) / 2;
        (bezier(middle, 0.42, 0.58) < timeShare ? low : high) = middle;
    }
    // The same parameter gives the curve's y, which starts and ends gently. A time share of 0.5
    // has the parameter 0.5 and gives 3 * 0.125 * 1 + 0.125 = 0.5, half of the way.
    return bezier((low + high) / 2, 0, 1);
}

void PlayerInput::slideStageTo(int32_t pan)
{
    // Recorded even while a slide runs: keyboardSlideTick reads it when that slide ends, and
    // followCaret measures against it.
    m_pendingPan = pan;
    // The running slide ends first; the last target given is slid to then.
    if (m_slideRunning)
        return;
    startKeyboardSlide(pan);
}

void PlayerInput::startKeyboardSlide(int32_t pan)
{
    // Nothing to move. This test also ends the chain when keyboardSlideTick calls again with a
    // target already reached.
    if (pan == m_keyboardPan)
        return;
    m_slideRunning = true;
    m_slideFrom = m_keyboardPan;
    m_slideTo = pan;
    m_slideStartedAt = m_player.getTimer();
}

void PlayerInput::keyboardSlideTick()
{
    if (!m_slideRunning)
        return;
    // Held at zero in case the timer reads less than it did at the start.
    int64_t elapsed = std::max<int64_t>(int64_t(m_player.getTimer()) - m_slideStartedAt, 0);
    if (elapsed >= kKeyboardSlideMilliseconds) {
        // The flag is cleared first, then the exact end value is set, so rounding leaves no
        // remainder. The last call starts a new slide if another target came in during this one.
        m_slideRunning = false;
        setKeyboardPan(m_slideTo);
        startKeyboardSlide(m_pendingPan);
        return;
    }
    double progress = keyboardSlideProgress(double(elapsed) / kKeyboardSlideMilliseconds);
    // Each step is worked out from the start value rather than the current pan, so rounding does
    // not add up. Halfway from 300 back to 0 this gives 300 + (-150) = 150.
    setKeyboardPan(m_slideFrom + int32_t(std::lround((m_slideTo - m_slideFrom) * progress)));
}

int32_t PlayerInput::keyboardPanShowing(const foundation::SRECT& area) const
{
    foundation::SRECT client = clientRect();
    int32_t viewHeight = client.ymax - client.ymin;
    // A keyboard height above the view's is cut to it, which leaves a visible height of 0 and not
    // a negative one.
    int32_t visibleHeight = viewHeight - std::min(m_softKeyboardHeight, viewHeight);
    // An area taller than what the keyboard leaves visible shows its top part: where a field's
    // text starts, and so its caret at first.
    int32_t areaHeight = std::min(area.ymax - area.ymin, visibleHeight);
    // Tops are counted from the client's upper edge. With a view of 800 and a keyboard of 300, an
    // area 700 high is cut to 500. The centring term is then (500 - 500) / 2 = 0, and the area's
    // top goes to the view's top as far as the limit of 300 allows.
    return keyboardPanOffset(area.ymin - client.ymin, areaHeight, 0, visibleHeight, viewHeight);
}

// Takes the caret in device coordinates as drawn now and slides the stage if the keyboard would
// cover it. Nothing happens while the keyboard is down or for an empty caret.
void PlayerInput::followCaret(const foundation::SRECT& caret)
{
    if (!m_softKeyboardShown || caret.isEmpty())
        return;
    // The caret as the moved stage shows it; the pan sought is the one that holds once the
    // slides are done, so a caret is not chased to where a running slide takes it anyway.
    foundation::SRECT unmoved { caret.xmin, caret.xmax, caret.ymin + m_keyboardPan, caret.ymax + m_keyboardPan };
    // Example: the pan is 100 on its way to 200 and the caret is drawn at 350. Unmoved it lies at
    // 450, and it will show at 250 once the slide is over.
    foundation::SRECT shown { caret.xmin, caret.xmax, unmoved.ymin - m_pendingPan, unmoved.ymax - m_pendingPan };
    foundation::SRECT client = clientRect();
    int32_t visibleBottom = client.ymax - std::min(m_softKeyboardHeight, client.ymax - client.ymin);
    // A caret that will be visible leaves the pan alone, so typing along a line does not centre
    // the stage again at every character.
    if (shown.ymin >= client.ymin && shown.ymax <= visibleBottom)
        return;
    slideStageTo(keyboardPanShowing(unmoved));
}

// Opens the keyboard if it is down and slides the stage so that area, given in unmoved device
// coordinates, stays in view. True means that the keyboard is up or was already.
bool PlayerInput::raiseSoftKeyboard(const foundation::SRECT& area, bool userTriggered)
{
    if (!softKeyboardAvailable())
        return false;
    foundation::SRECT client = clientRect();
    int32_t viewHeight = client.ymax - client.ymin;
    int32_t height = std::min(m_softKeyboardHeight, viewHeight);
    // The two events mark the change from down to up. When the keyboard is up already, a further
    // call just moves the stage to the new area.
    if (!m_softKeyboardShown) {
        // False means that a listener prevented it, or that there is no focused object to ask. The
        // keyboard stays down in both cases.
        if (!dispatchSoftKeyboard(2, { 0, 0, 0, 0 }, userTriggered))
            return false;
        // Set before the activate event, so that calls made by its listeners find the keyboard up.
        m_softKeyboardShown = true;
        dispatchSoftKeyboard(1, { client.xmin, client.xmax, client.ymax - height, client.ymax }, userTriggered);
    }
    // The stage slides up so that the area shows above the keyboard.
    slideStageTo(keyboardPanShowing(area));
    return true;
}

bool PlayerInput::lowerSoftKeyboard(bool userTriggered)
{
    if (!m_softKeyboardShown)
        return false;
    // Cleared before any event goes out, so a listener that lowers the keyboard again returns at
    // the test above.
    m_softKeyboardShown = false;
    slideStageTo(0);
    if (softKeyboardRequester())
        return dispatchSoftKeyboard(0, { 0, 0, 0, 0 }, userTriggered);
    return dispatchKeyboardHidden();
}

// Gives the area the keyboard must not cover, in device coordinates with the keyboard's pan taken
// out. An area of interest set by the script replaces the node's own bounds.
foundation::SRECT PlayerInput::softKeyboardAreaOf(ScriptObject* object, const input::InputNodePtr& node)
{
    foundation::SRECT pixels = node ? node->stagePixelBounds() : foundation::SRECT::empty();
    if (ScriptObject* area = object ? pondrak::objectField(object, "_softKeyboardInputAreaOfInterest") : nullptr) {
        auto edge = [&](const char* name) {
            double value = m_core.atomToNumber(pondrak::privateField(area, name));
            // NaN and the infinities become 0, because converting them to int32_t is undefined.
            // Finite values are held within 1e8 either way before the conversion.
            return std::isfinite(value) ? int32_t(std::clamp(value, -1e8, 1e8)) : 0;
        };
        int32_t x = edge("x");
        int32_t y = edge("y");
        // The rectangle lists both x edges, then both y edges: x 10, y 20, width 100 and height 30
        // give 10, 110, 20, 50. A negative width or height counts as 0 and leads to the empty case
        // below.
        pixels = { x, x + std::max(edge("width"), 0), y, y + std::max(edge("height"), 0) };
    }
    // With a client that starts at 0, keyboardPanShowing asks for no pan for this zero rectangle.
    if (pixels.isEmpty())
        return foundation::SRECT { 0, 0, 0, 0 };
    foundation::SRECT twips { pixels.xmin * 20, pixels.xmax * 20, pixels.ymin * 20, pixels.ymax * 20 };
    foundation::SRECT device = m_scene->deviceMatrix().transformRect(twips);
    // The device matrix shows the stage as the keyboard moved it; the area is wanted unmoved.
    device.ymin += m_keyboardPan;
    device.ymax += m_keyboardPan;
    return device;
}

bool PlayerInput::requestSoftKeyboard(ScriptObject* object)
{
    input::InputNodePtr node = inputNodeOf(object);
    if (!softKeyboardAvailable() || !node || !node->isOnDisplayList())
        return false;
    // Focus has to move first, because the activating events go to the focused object. The
    // requester is stored before the raise so that those events can name it as their related
    // object.
    assignFocus(object);
    setSoftKeyboardRequester(object);
    return raiseSoftKeyboard(softKeyboardAreaOf(object, node), false);
}

// Decides by where the pointer was let go. On the editable field with the text focus, or on a
// focused object that asks for a keyboard, it is raised; anywhere else it is lowered.
void PlayerInput::pointerReleased(foundation::SPOINT point)
{
    if (!softKeyboardAvailable())
        return;
    input::InputNodePtr released = m_scene->hitTest(point);
    input::InputNodePtr textFocus = m_focus.textFocus();
    movie::EditTextField* text = focusableFieldOf(textFocus.get());
    bool editing = text && text->field().isEditable();
    if (editing && released && released == textFocus) {
        raiseSoftKeyboard(softKeyboardAreaOf(scriptObjectOf(released.get()), released), true);
        return;
    }
    input::InputNodePtr focusNode = m_focus.scriptFocus() ? m_focus.scriptFocus() : m_focus.focusNode();
    ScriptObject* focused = scriptObjectOf(focusNode.get());
    // A focused object implies a focus node, so this comparison cannot succeed through two null
    // nodes.
    if (!editing && focused && released == focusNode && pondrak::booleanField(focused, "_needsSoftKeyboard")) {
        raiseSoftKeyboard(softKeyboardAreaOf(focused, focusNode), true);
        return;
    }
    lowerSoftKeyboard(true);
}

void PlayerInput::dispatchFullScreen(bool fullScreen, bool interactive)
{
    // Stage texts are told even when no stage event can be sent. They get true for a full screen
    // that is not interactive and false otherwise.
    stageTextsDisplayStateChanged(m_core, fullScreen && !interactive);
    ScriptObject* stage = m_core.canDispatchEvents() ? stageObject() : nullptr;
    if (!stage)
        return;
    // The span lasts to the end of the method and so covers the time listeners take.
    TelemetrySpan span(m_core.playerTelemetry(), ".player.fullscreen");
    m_core.runNative([&] {
        pondrak::AvmCore* core = &m_core;
        Atom values[] = { booleanAtom(fullScreen), booleanAtom(interactive) };
        ScriptObject* event = constructNativeEvent(
            m_core, NativeEventKind::FullScreen, core->internStringLatin1("fullScreen"), false, false, values);
        m_core.events().dispatchEvent(stage, event);
    });
}

// --- input::InputListener

namespace {

// Counts a user input event's dispatch for as long as it runs (dispatches nest).
struct UserInputScope {
    explicit UserInputScope(int& depth)
        : m_depth(depth)
    {
        ++m_depth;
    }
    // Runs on every way out of the scope, an exception included, so the count cannot stay raised.
    ~UserInputScope() { --m_depth; }
    int& m_depth;
};

} // namespace

bool PlayerInput::hasListener(const char* type, const input::InputNode& target) const
{
    // scriptObjectOf is not const, though the search leaves this object's own fields alone.
    auto* self = const_cast<PlayerInput*>(this);
    if (!m_core.canDispatchEvents())
        return false;
    ScriptObject* object = self->scriptObjectOf(&target);
    // A node without a script object on the stage's tree has no listener to build an event for.
    return object && m_core.events().willTrigger(object, m_core.internStringLatin1(type));
}

bool PlayerInput::dispatchPointerEvent(const input::PointerEventRecord& event, bool* defaultPrevented)
{
    // Stays in force until the method returns, so code that listeners run finds m_userInputDepth
    // above zero.
    UserInputScope user(m_userInputDepth);
    ScriptObject* target = scriptObjectOf(event.target.get());
    bool prevented = dispatchToScript(target, event.type, event.bubbles, false, &event, nullptr);
    if (defaultPrevented)
        *defaultPrevented = prevented;
    // Says that a script object was found for the target, not that a listener ran. Prevention is
    // reported through the pointer, which may be null.
    return target != nullptr;
}

// --- input::KeyListener

bool PlayerInput::dispatchKeyEvent(const input::KeyEventRecord& event, bool* cancelled)
{
    UserInputScope user(m_userInputDepth);
    ScriptObject* target = scriptObjectOf(event.target.get());
    // Focus records come through here as well and leave m_lastKeyContext alone. It is set before
    // the dispatch, so it is in place while the key's listeners run.
    if (target && (std::strcmp(event.type, "keyDown") == 0 || std::strcmp(event.type, "keyUp") == 0)) {
        // A target of no loaded content (the stage) belongs to the movie the player acts for.
        SecurityContext* context = m_core.securityContextOfObject(target);
        m_lastKeyContext = context ? context : m_core.callerSecurityContext();
    }
    bool prevented = dispatchToScript(target, event.type, event.bubbles, event.cancelable, nullptr, &event);
    if (cancelled)
        *cancelled = prevented;
    return target != nullptr;
}

// --- input::FocusHost

void PlayerInput::focusChanged(const input::InputNodePtr& from, const input::InputNodePtr& to, int reason)
{
    (void)reason;
    // The text engines change over first, so focus listeners already find the new field with its
    // focus and caret.
    textFocusChanged(from, to);
    // A legacy movie's display list follows, with its own focus events.
    if (movie::LegacyMoviePlayer* legacy = m_player.legacyEngine(); legacy && from != to)
        legacy->keyboardFocusMoved(input::DisplayListScene::sobjectOf(to.get()));
    // A client belongs to the object that had the focus.
    if (from != to)
        setImeClient(nullptr);
    if (from && from != to)
        stageTextFocusLeft(scriptObjectOf(from.get()));
    // "focusOut" to the node that loses focus, then "focusIn" to the one that takes it, each
    // naming the other.
    const struct {
        const char* type;
        const input::InputNodePtr& target;
        const input::InputNodePtr& related;
    } notices[] = { { "focusOut", from, to }, { "focusIn", to, from } };
    for (const auto& notice : notices) {
        // Focus that comes from nothing sends just "focusIn", and focus that goes to nothing just
        // "focusOut".
        if (!notice.target)
            continue;
        input::KeyEventRecord record;
        record.type = notice.type;
        record.target = notice.target;
        record.relatedObject = notice.related;
        // A node that has left the stage's tree has no script object to be found, and
        // dispatchToScript then drops its notice.
        dispatchKeyEvent(record, nullptr);
    }
}

void PlayerInput::textFocusChanged(const input::InputNodePtr& from, const input::InputNodePtr& to)
{
    if (movie::EditTextField* text = focusableFieldOf(from.get())) {
        movie::SObject* node = input::DisplayListScene::sobjectOf(from.get());
        // The list's focus is cleared if it is still this node; a focus given to another node in
        // the meantime is kept.
        if (movie::DisplayList* list = node ? node->displayList() : nullptr; list && list->focusNode() == node)
            list->setFocusNode(nullptr);
        text->field().setFocus(false);
        text->markDirty();
    }
    if (movie::EditTextField* text = focusableFieldOf(to.get())) {
        // An engine was found, so this display node cannot be null and is used without a test.
        movie::SObject* node = input::DisplayListScene::sobjectOf(to.get());
        if (movie::DisplayList* list = node->displayList())
            list->setFocusNode(node);
        text->field().setFocus(true);
        text->field().setCaretShown(true);
        text->markDirty();
    }
    // Half of a surrogate pair typed into one field must not be joined to a half typed into the
    // next.
    m_pendingSurrogate = 0;
    updateTextInput();
}

// Types the key into the field and sends a change event if its change count moved. The result says
// whether the key was used, which also holds for the stored first half of a pair.
bool PlayerInput::textFieldKeyPress(const input::InputNodePtr& field, const input::GlimtKey& key)
{
    movie::EditTextField* text = focusableFieldOf(field.get());
    if (!text)
        return false;
    textfields::RichEdit& edit = text->field();
    uint64_t before = edit.changeCount();
    bool used = false;
    // Typed text arrives one unit at a time: the two halves of a pair are typed together.
    uint16_t unit = static_cast<uint16_t>(key.keyId);
    // The first half is kept and reported as used, with nothing typed yet. U+1F600 arrives as
    // 0xD83D and then 0xDE00: the first call stores 0xD83D, the second types both together.
    if (!key.special && unit >= 0xD800 && unit <= 0xDBFF) {
        m_pendingSurrogate = unit;
        return true;
    }
    if (!key.special && unit >= 0xDC00 && unit <= 0xDFFF) {
        // A second half without a stored first one is dropped and reported as unused.
        if (m_pendingSurrogate) {
            std::u16string pair { char16_t(m_pendingSurrogate), char16_t(unit) };
            // As with single characters, Control makes the pair a command, so it is not typed.
            used = edit.isEditable() && !key.secondModifier;
            if (used)
                edit.typeText(pair);
        }
    } else {
        used = edit.handleKey(editKeyOf(key));
    }
    // Any other key lets go of a half that was waiting, so it cannot join a later character.
    m_pendingSurrogate = 0;
    // Events may have removed the field: it is looked up again.
    if (movie::EditTextField* after = focusableFieldOf(field.get())) {
        after->markDirty();
        if (after->field().changeCount() != before)
            after->dispatchChange();
    }
    return used;
}

bool PlayerInput::focusKeyPress(const input::InputNodePtr& focus, const input::GlimtKey& key)
{
    return stageTextKeyPress(scriptObjectOf(focus.get()), editKeyOf(key));
}

bool PlayerInput::textFieldComposition(const std::u16string& text, int32_t start, int32_t end)
{
    movie::EditTextField* edit = focusableFieldOf(m_focus.textFocus().get());
    if (!edit) {
        ScriptObject* focused = scriptObjectOf(m_focus.focusNode().get());
        // The stage text is offered the composition first. The IME client is asked when the stage
        // text does not take it.
        return stageTextComposition(focused, text, start, end) || imeClientComposition(focused, text, start, end);
    }
    if (!edit->field().isEditable())
        return false;
    // An empty composition where none is open changes nothing (it would delete the selection).
    if (text.empty() && !edit->field().hasComposition())
        return false;
    // The input method's cursor and selection, kept inside the composition whatever it says.
    auto within = [&](int32_t at) { return std::clamp<int32_t>(at, 0, static_cast<int32_t>(text.size())); };
    int32_t from = within(start);
    // With a text of 3 units, a start of 5 and an end of 1 give the range 3 to 3: both are held to
    // the length, and the end is not allowed before the start.
    edit->field().setComposition(text, from, std::max(from, within(end)));
    edit->markDirty();
    return true;
}

bool PlayerInput::textFieldCommit(const std::u16string& text)
{
    input::InputNodePtr field = m_focus.textFocus();
    movie::EditTextField* edit = focusableFieldOf(field.get());
    if (!edit) {
        ScriptObject* focused = scriptObjectOf(m_focus.focusNode().get());
        return stageTextCommit(focused, text) || imeClientCommit(focused, text);
    }
    // With no composition open there is nothing to replace, and false tells the caller that the
    // text was not taken.
    if (!edit->field().hasComposition())
        return false;
    edit->field().commitCompositionWithEvent(text);
    // The commit's events may have removed the field: it is looked up again.
    if (movie::EditTextField* after = focusableFieldOf(field.get()))
        after->markDirty();
    m_pendingSurrogate = 0;
    // Sent once the field holds the text, so listeners that read the field see the result.
    dispatchImeComposition(text);
    return true;
}

textfields::RichEdit* PlayerInput::imeTextModel(bool* isStageText)
{
    // Cleared before any return, so the flag is valid on every path. It becomes true just for a
    // stage text's field.
    if (isStageText)
        *isStageText = false;
    // A display list field with the focus settles the matter: one that cannot be edited gives null
    // and no stage text is tried.
    if (movie::EditTextField* edit = focusableFieldOf(m_focus.textFocus().get()))
        return edit->field().isEditable() ? &edit->field() : nullptr;
    textfields::RichEdit* stageText = stageTextInputMethodField(scriptObjectOf(m_focus.focusNode().get()));
    if (isStageText)
        *isStageText = stageText != nullptr;
    return stageText;
}

ScriptObject* PlayerInput::imeClientForReading()
{
    // A field with the text focus answers for itself, even when it cannot be edited.
    if (focusableFieldOf(m_focus.textFocus().get()))
        return nullptr;
    ScriptObject* focused = scriptObjectOf(m_focus.focusNode().get());
    input::InputNodePtr node = inputNodeOf(focused);
    if (!focused || !node || !node->isOnDisplayList())
        return nullptr;
    // Asking can itself start a composition with the focused object. The slot is read again
    // afterwards, since that is where a client is kept.
    if (!imeClient() && !startImeComposition(focused))
        return nullptr;
    return imeClient();
}

void PlayerInput::markTextFocusDirty()
{
    if (movie::EditTextField* edit = focusableFieldOf(m_focus.textFocus().get()))
        edit->markDirty();
}

void PlayerInput::dispatchImeComposition(const std::u16string& text)
{
    auto* imeClass = static_cast<api::display::IMEClass*>(m_core.events().apiClass(ApiClass::IME));
    ScriptObject* ime = imeClass ? static_cast<ScriptObject*>(imeClass->ime) : nullptr;
    pondrak::ClassClosure* eventClass = m_core.events().apiClass(ApiClass::IMEEvent);
    if (!ime || !eventClass || !m_core.canDispatchEvents())
        return;
    const char16_t* units = text.data();
    int32_t length = static_cast<int32_t>(text.size());
    // Nothing with a destructor lives in the script entry: what it throws lands outside it.
    m_core.runNative([&] {
        pondrak::AvmCore* core = &m_core;
        // The first entry is the class as receiver and is not part of the count: construct(4,
        // argv) passes the type, the two false flags and the text.
        Atom argv[] = { eventClass->toAtom(), core->internStringLatin1("imeComposition")->toAtom(), pondrak::falseAtom,
            pondrak::falseAtom, core->newStringUTF16WithOrder(true, units, length)->toAtom() };
        ScriptObject* event = pondrak::atomToScriptObject(eventClass->construct(4, argv));
        m_core.events().dispatchEvent(ime, event);
    });
}

// Brings the window's text input and the caret's place into line with the focused field. It runs
// at each focus change and each tick, because a field can become editable, or its caret move,
// while the focus stays.
void PlayerInput::updateTextInput()
{
    input::InputNodePtr focused = m_focus.textFocus();
    movie::EditTextField* edit = focusableFieldOf(focused.get());
    bool editable = edit && edit->field().isEditable();
    platform::window::TextInput* textInput = m_view.textInput();
    // Another field's caret is sent to the input method whatever it was before.
    if (focused != m_textInputField.lock()) {
        m_textInputField = focused;
        m_candidateRect.reset();
    }
    // The window is told when the state changes, not at each tick. Dropping the stored rectangle
    // makes sure the caret is sent again after a start.
    if (editable != m_textInputOn) {
        m_textInputOn = editable;
        m_candidateRect.reset();
        if (textInput && editable)
            textInput->start();
        else if (textInput)
            textInput->stop();
    }
    if (!editable)
        return;
    textfields::RichEdit& field = edit->field();
    // caretRect needs the current matrix: the stage may have moved since the field was last used.
    field.updateDeviceMatrix();
    foundation::SRECT caret;
    if (!field.caretRect(caret))
        return;
    platform::window::TextInputRect rect { caret.xmin, caret.ymin, caret.xmax - caret.xmin, caret.ymax - caret.ymin };
    // Everything below is for a caret that moved. Without this test the blink would start again at
    // each tick and the caret would not go out.
    if (m_candidateRect == rect)
        return;
    m_candidateRect = rect;
    // A caret that moved shows at once; its blink starts again from here.
    m_caretMovedAt = m_player.getTimer();
    if (!field.isCaretShown()) {
        field.setCaretShown(true);
        edit->markDirty();
    }
    if (textInput)
        textInput->setCandidateRect(rect);
    // A running slide moves the caret on the device too, so this is reached at its steps.
    // followCaret compares with m_pendingPan and so does not start a chase.
    followCaret(caret);
}

void PlayerInput::textFieldTick()
{
    // The slide goes first, so the caret is measured under the pan that this tick shows.
    keyboardSlideTick();
    updateTextInput();
    movie::EditTextField* edit = focusableFieldOf(m_focus.textFocus().get());
    if (!edit)
        return;
    textfields::RichEdit& field = edit->field();
    // Half a second shown, half a second hidden, counted from the caret's last move.
    constexpr int64_t kCaretBlinkMilliseconds = 500;
    int64_t elapsed = std::max<int64_t>(int64_t(m_player.getTimer()) - m_caretMovedAt, 0);
    // From 0 to 499 milliseconds the quotient is 0 and the caret shows, from 500 to 999 it is 1
    // and the caret is hidden, and at 1000 it shows again.
    bool shown = (elapsed / kCaretBlinkMilliseconds) % 2 == 0;
    if (shown == field.isCaretShown())
        return;
    field.setCaretShown(shown);
    // Only a caret that is drawn (an editable field without a selection) needs the redraw.
    if (field.isEditable() && field.selectionStart() == field.selectionEnd())
        edit->markDirty();
}

bool PlayerInput::listenerTakes(int kind, int32_t x, int32_t y)
{
    // The pointer entries' kinds of a press and of a further click of it.
    constexpr int kPress = 3;
    constexpr int kMultiClick = 10;
    // Other kinds answer false without the stage texts being asked.
    return (kind == kPress || kind == kMultiClick) && stageTextTakesPress(m_view, m_scene->deviceMatrix(), { x, y });
}

bool PlayerInput::buttonPoint(foundation::SPOINT* point, bool down, int32_t clickCount)
{
    // A press on a text field gives it the focus and goes to its engine; moves and the release
    // then go to the field pressed, wherever the pointer is.
    if (down && clickCount > 0) {
        input::InputNodePtr under = m_scene->hitTest(*point);
        movie::EditTextField* text = focusableFieldOf(under.get());
        // A press anywhere ends the hold of the field pressed before, even if it lands on no
        // field.
        m_pointerField.reset();
        if (!text)
            return false;
        m_focus.trackFocusButton(under, true, input::kFocusPointer);
        // Focus listeners may have removed it.
        text = focusableFieldOf(under.get());
        // The press was used up by the focus change, so it counts as taken although the field is
        // gone.
        if (!text)
            return true;
        m_pointerField = under;
        text->field().updateDeviceMatrix();
        text->field().handleMouse(point->x, point->y, textfields::EditMouse::Press, clickCount);
        text->markDirty();
        return true;
    }
    // The hold is a weak pointer: a field that was destroyed gives null here and the event is left
    // to the caller.
    input::InputNodePtr pressed = m_pointerField.lock();
    movie::EditTextField* text = focusableFieldOf(pressed.get());
    if (!text)
        return false;
    text->field().updateDeviceMatrix();
    // Down with a click count of 0 is a move with the button held. A release ends the hold before
    // the engine handles it.
    if (down) {
        text->field().handleMouse(point->x, point->y, textfields::EditMouse::Move, 0);
    } else {
        m_pointerField.reset();
        text->field().handleMouse(point->x, point->y, textfields::EditMouse::Release, clickCount);
    }
    // The field may have opened a link whose listener removed it.
    if (movie::EditTextField* after = focusableFieldOf(pressed.get()))
        after->markDirty();
    return true;
}

movie::EditTextField* PlayerInput::fieldUnderPointer()
{
    input::InputNodePtr over = m_pointerOverField.lock();
    // A removed node may still be held by others, so the weak pointer alone does not show that the
    // field is on the stage.
    return over && over->isOnDisplayList() ? focusableFieldOf(over.get()) : nullptr;
}

std::string PlayerInput::linkUnderPointerAt(double stageX, double stageY)
{
    movie::EditTextField* text = fieldUnderPointer();
    if (!text || !std::isfinite(stageX) || !std::isfinite(stageY))
        return std::string();
    // Pixels to twips, rounded: 12.34 becomes 246.8 and then 247. The clamp to 1e9 keeps the
    // result inside int32_t.
    auto twips = [](double pixels) { return int32_t(std::clamp(std::round(pixels * 20), -1e9, 1e9)); };
    // The engine looks links up in device coordinates, as it takes its mouse points.
    foundation::SPOINT device = m_scene->deviceMatrix().transformPoint({ twips(stageX), twips(stageY) });
    text->field().updateDeviceMatrix();
    std::string target;
    return text->field().getLinkAtPoint(device.x, device.y, target);
}

void PlayerInput::pointerOver(const input::InputNodePtr& over, foundation::SPOINT point, bool buttonDown)
{
    movie::EditTextField* text = focusableFieldOf(over.get());
    m_pointerOverField = text ? over : input::InputNodePtr();
    bool styled = text && text->field().hasStyleSheet();
    input::InputNodePtr last = m_linkStyledField.lock();
    // The hover style is taken off when the pointer has gone to another node, and also when the
    // same field has lost its style sheet.
    if (last && (!styled || last != over)) {
        m_linkStyledField.reset();
        if (movie::EditTextField* left = focusableFieldOf(last.get()); left && left->field().clearLinkStyle())
            left->markDirty();
    }
    if (!styled)
        return;
    m_linkStyledField = over;
    text->field().updateDeviceMatrix();
    if (text->field().updateLinkStyle(point.x, point.y, buttonDown))
        text->markDirty();
}

void PlayerInput::broadcastActivation(bool active)
{
    m_core.broadcastActivation(active);
}

// --- input::KeyHost and input::ViewHost

bool PlayerInput::fullScreen() const
{
    return m_view.client().isFullScreen();
}

void PlayerInput::leaveFullScreen()
{
    m_view.setFullScreen(false, false);
}

namespace {

// Where scripts keep their cursor choices: the Mouse class object.
const api::display::MouseClass* mouseChoicesOf(PlayerAvmCore& core)
{
    // The cast gives null when there is no such class object, and each caller then has its own
    // default.
    return dynamic_cast<api::display::MouseClass*>(core.events().apiClass(api::display::ApiClass::Mouse));
}

} // namespace

int PlayerInput::forcedCursor() const
{
    const api::display::MouseClass* mouse = mouseChoicesOf(m_core);
    return mouse ? mouse->cursorKind : 0;
}

bool PlayerInput::mouseHidden() const
{
    const api::display::MouseClass* mouse = mouseChoicesOf(m_core);
    return mouse && mouse->hidden;
}

const movie::DisplayObject* PlayerInput::buttonUnderPointerBinding() const
{
    input::InputNodePtr over = m_mouse.overTarget();
    ScriptObject* object = const_cast<PlayerInput*>(this)->scriptObjectOf(over.get());
    movie::SObject* node = object ? m_core.events().displayNodes().nodeOf(object) : nullptr;
    // Climbs from the object under the pointer to the nearest button. The topmost node has no
    // parent and is not looked at.
    for (; node && node->parent(); node = node->parent()) {
        const movie::DisplayObject* binding = node->getDisplayObject();
        if (binding && (binding->kind == movie::DisplayObject::Kind::SimpleButton || binding->buttonMode))
            return binding;
    }
    return nullptr;
}

bool PlayerInput::useHandCursor() const
{
    const movie::DisplayObject* binding = buttonUnderPointerBinding();
    // Over no button the answer is true.
    return !binding || binding->useHandCursor;
}

std::shared_ptr<const platform::window::CursorImage> PlayerInput::chosenCursorImage() const
{
    const api::display::MouseClass* mouse = mouseChoicesOf(m_core);
    return mouse ? mouse->shownImage(m_player.getTimer()) : nullptr;
}

bool PlayerInput::clientFullScreen() const
{
    return m_view.client().isFullScreen();
}

foundation::SRECT PlayerInput::clientRect() const
{
    return m_view.client().displayRect();
}

// --- input::StageHost

foundation::SRECT PlayerInput::frameRect() const
{
    const CorePlayer& player = m_player;
    // Pixels to twips: content of 550 by 400 gives 0, 11000, 0, 8000.
    return foundation::SRECT { 0, player.contentWidth() * 20, 0, player.contentHeight() * 20 };
}

void PlayerInput::computeStageMatrix(const foundation::SRECT& source, const foundation::SRECT& client, int quality,
    uint32_t flags, bool firstQualityFlag, bool secondQualityFlag)
{
    (void)quality;
    (void)firstQualityFlag;
    (void)secondQualityFlag;
    // Before the movie gives its frame there is no stage to place: the list keeps its matrix.
    if (source.isEmpty() || source.xmax <= source.xmin || source.ymax <= source.ymin)
        return;
    glimt::render::StageOptions options;
    options.version8Rules = m_player.contentVersion() >= 8;
    // An on-screen keyboard that is up moves the stage up, so that the part being edited shows.
    foundation::SRECT placed = client;
    // Both edges move by the same amount, so the height and with it the scale stay the same. A
    // client from 0 to 800 with a pan of 300 is placed at -300 to 500.
    placed.ymin -= m_keyboardPan;
    placed.ymax -= m_keyboardPan;
    // The matrix is made for the moved rectangle, while the scene is also given the client where
    // it really is.
    m_scene->setDeviceMatrix(glimt::render::stageTransformMatrix(source, placed, 0, flags, options), client);
}

// Applies the drag again at the last pointer position, for changes of the stage that come without
// a pointer move.
void PlayerInput::updateDrag()
{
    const input::DragState& drag = m_mouse.drag();
    if (!drag.node || m_player.isQuitting())
        return;
    // Only a drag whose position depends on the stage alone moves without the pointer.
    if (drag.bounds.isEmpty() && !(drag.node->dragFlags() & input::kLockCenterFlag))
        return;
    foundation::SPOINT point = m_mouse.pointerPosition();
    m_mouse.dragMove(&point);
}

void PlayerInput::updateStageTransform()
{
    uint32_t flags = m_stageTransform.stageFlags();
    // Once there is a stage its own flags field counts. Until then the flags the transform already
    // holds are used again.
    if (ScriptObject* stage = m_core.stageIfMade())
        flags = uint32_t(m_core.atomToInt32(m_core.events().field(stage, api::display::Field::StageFlags)));
    updateStageTransform(flags);
}

void PlayerInput::updateStageTransform(uint32_t stageFlags)
{
    // The flags have to be stored first, because the update takes no flags of its own.
    m_stageTransform.setStageFlags(stageFlags);
    m_stageTransform.updateStageTransform(input::StageTransform::Then::Nothing);
}

foundation::SPOINT PlayerInput::stagePointer() const
{
    foundation::SPOINT device = m_mouse.pointerPosition();
    foundation::FloatPoint stage = input::deviceToStage(*m_scene, { float(device.x), float(device.y) });
    auto twips = [](float v) {
        // Negated so that NaN takes this way too and gives INT32_MIN.
        if (!(v > -2147483648.0f))
            return INT32_MIN;
        // 2147483520 is the largest float below 2 to the power of 31. From there on the result is
        // INT32_MAX, so the conversion to int32_t cannot overflow.
        if (!(v < 2147483520.0f))
            return INT32_MAX;
        return int32_t(std::lround(v));
    };
    return { twips(stage.x), twips(stage.y) };
}

bool PlayerInput::startDrag(
    ScriptObject* object, bool lockCenter, bool hasBounds, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    input::InputNodePtr node = inputNodeOf(object);
    // An object that is not on the display list cannot be dragged, and a drag already running is
    // left as it is.
    if (!node || !node->isOnDisplayList())
        return false;
    m_mouse.startDrag(*m_scene, node, lockCenter ? 1 : 0, hasBounds ? 1 : 0, left, top, right, bottom);
    // The node jumps to the pointer at once when its centre is locked to it.
    foundation::SPOINT point = m_mouse.pointerPosition();
    if (lockCenter)
        m_mouse.dragMove(&point);
    return true;
}

void PlayerInput::stopDrag()
{
    m_mouse.stopDrag();
}

ScriptObject* PlayerInput::dropTargetOf(ScriptObject* object)
{
    movie::SObject* node = object ? m_core.events().displayNodes().nodeOf(object) : nullptr;
    if (!node)
        return nullptr;
    // The target comes back as a display node and is led through its adapter to a script object,
    // which costs a search of the tree.
    return scriptObjectOf(m_scene->nodeFor(m_scene->dropTargetOf(node)).get());
}

void PlayerInput::assignFocus(ScriptObject* object)
{
    constexpr int kFocusByScript = 3;
    // A null object gives a null node, which asks for no focus at all.
    m_focus.changeFocus(inputNodeOf(object), kFocusByScript);
}

bool PlayerInput::stageFocusRect() const
{
    ScriptObject* stage = m_core.stageIfMade();
    // True until a stage exists. After that the field has to hold the true atom itself, and any
    // other value reads as false.
    return !stage || m_core.events().field(stage, api::display::Field::StageFocusRect) == pondrak::trueAtom;
}

void PlayerInput::broadcastStageResize()
{
    if (movie::LegacyMoviePlayer* legacy = m_player.legacyEngine())
        legacy->broadcastStageResize();
}

void PlayerInput::dispatchResize()
{
    ScriptObject* stage = m_core.canDispatchEvents() ? stageObject() : nullptr;
    // There is no stage, or events cannot be dispatched yet: the resize is dropped, not kept for
    // later.
    if (!stage)
        return;
    TelemetrySpan span(m_core.playerTelemetry(), ".player.stage");
    m_core.runNative(
        [&] { m_core.events().dispatchSimpleEvent(stage, m_core.internStringLatin1("resize"), false, false); });
}

} // namespace player
