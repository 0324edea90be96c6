/*
 * Joins the player's input handling to the script event system. The mouse, touch, focus, key and
 * pointer parts work on display nodes and call back into this class through the interfaces it
 * implements. It searches the stage's tree for the script object that belongs to a node, builds an
 * event of the matching library class and dispatches it inside runNative, bringing the outcome
 * back through captured locals. Dispatching depends on canDispatchEvents; when that says no,
 * nothing is sent and the answer is false.
 */
#include "player/PlayerInput.h"

#include "api/display/DisplayNodes.h"
#include "api/display/DisplayTree.h"
#include "api/display/EventSystem.h"
#include "gc/GC.h"
#include "movie/display/DisplayList.h"
#include "movie/display/DisplayPlayer.h"
#include "player/CorePlayer.h"
#include "player/PlayerAvmCore.h"
#include "player/View.h"
#include "player/library/input/InputEventFields.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/String.h"

#include <cstring>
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

bool startsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The library class of a pointer or key event by its type.
ApiClass classOfType(const char* type)
{
    // Pointer types that the prefixes tested below do not cover; they have to match in full,
    // unlike "mouseDown" or "rightMouseUp", which match by how they begin.
    static const char* const mouseTypes[] = { "click", "doubleClick", "releaseOutside", "rollOver", "rollOut",
        "rightClick", "middleClick", "contextMenu" };
    if (startsWith(type, "mouse") || startsWith(type, "rightMouse") || startsWith(type, "middleMouse"))
        return ApiClass::MouseEvent;
    for (const char* mouseType : mouseTypes) {
        if (std::strcmp(type, mouseType) == 0)
            return ApiClass::MouseEvent;
    }
    // "keyDown" and "keyUp" become keyboard events; "keyFocusChange" shares the prefix but is a
    // focus event, so it is picked out here.
    if (startsWith(type, "key"))
        return std::strcmp(type, "keyFocusChange") == 0 ? ApiClass::FocusEvent : ApiClass::KeyboardEvent;
    if (startsWith(type, "focus") || std::strcmp(type, "mouseFocusChange") == 0)
        return ApiClass::FocusEvent;
    if (std::strcmp(type, "textInput") == 0)
        return ApiClass::TextEvent;
    // FIXME: TouchEvent, GestureEvent, TransformGestureEvent and PressAndTapGestureEvent once the
    // library declares them; their records go out as plain events meanwhile.
    return ApiClass::Event;
}

} // namespace

// Members are built in the order in which the class declares them. The scene has to come before
// the focus, key and pointer parts, which dereference it here.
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
    // The requester is held in a cell of rooted collector memory, not directly in a member.
    // Without a collector no cell is made, and the setter and the destructor test the pointer for
    // that case.
    if (grumel::GC* gc = m_player.gc()) {
        m_softKeyboardRequester = static_cast<ScriptObject**>(gc->allocRootedMemory(sizeof(ScriptObject*)));
        *m_softKeyboardRequester = nullptr;
    }
}

PlayerInput::~PlayerInput()
{
    if (!m_softKeyboardRequester)
        return;
    // Gives back the reference count held on the current requester, which has to happen while the
    // cell still exists. The player's collector must therefore outlive this object.
    setSoftKeyboardRequester(nullptr);
    m_player.gc()->freeRootedMemory(m_softKeyboardRequester);
}

ScriptObject* PlayerInput::stageObject() const
{
    return m_core.stage();
}

// Finds the script object of a node by a depth-first walk from the stage, last child first. A null
// node, a node whose object is not on the stage's tree and a walk that reaches the limit all give
// null. A call may visit the whole tree, so callers should keep the result and not ask twice.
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
    while (!pending.empty() && walked++ < kMaxWalkedObjects) {
        ScriptObject* object = pending.back();
        pending.pop_back();
        // The match is by the adapter's address, so nodeFor has to return the same adapter for the
        // same display node on each call.
        if (m_scene->nodeFor(events.displayNodes().nodeOf(object)).get() == node)
            return object;
        if (!events.isInstanceOf(object, ApiClass::DisplayObjectContainer))
            continue;
        int32_t count = tree.numChildren(object);
        for (int32_t i = 0; i < count; ++i) {
            if (ScriptObject* child = tree.getChildAt(m_core.toplevel(), object, i))
                pending.push_back(child);
        }
    }
    return nullptr;
}

// The opposite direction needs no search, since a script object leads straight to its display
// node.
input::InputNodePtr PlayerInput::inputNodeOf(ScriptObject* object)
{
    return object ? m_scene->nodeFor(m_core.events().displayNodes().nodeOf(object)) : nullptr;
}

// Builds and sends one event from a pointer record or a key record. True means that a listener
// prevented the default; false covers both an event that ran its course and one that was never
// sent, so callers that need to tell these apart must check the target themselves.
bool PlayerInput::dispatchToScript(ScriptObject* target, const char* type, bool bubbles, bool cancelable,
    const input::PointerEventRecord* pointer, const input::KeyEventRecord* key)
{
    if (!target || !m_core.canDispatchEvents())
        return false;
    ApiClass cls = classOfType(type);
    ScriptObject* related = nullptr;
    // An inaccessible related object is withheld from script, which sees null in its place.
    if (pointer && !pointer->relatedObjectInaccessible)
        related = scriptObjectOf(pointer->relatedObject.get());
    else if (key)
        related = scriptObjectOf(key->relatedObject.get());
    // A pointer event reports the modifiers stored in its record; other events take the current
    // ones.
    input::Modifiers modifiers = pointer ? pointer->modifiers : this->modifiers();
    std::string text = key ? key->text : std::string();
    bool prevented = false;
    // Nothing with a destructor lives in the script entry: what it throws lands outside it.
    m_core.runNative([&] {
        api::display::EventSystem& events = m_core.events();
        pondrak::AvmCore* core = &m_core;
        Atom typeAtom = core->internStringLatin1(type)->toAtom();
        // Slot 0 is the receiver and argc does not count it. Type, bubbles and cancelable fill
        // slots 1 to 3, so argc starts at 3, and the mouse branch, the longest, ends at slot 11
        // with argc 11. A branch that gains an argument has to raise argc, and the array too if it
        // goes past slot 11.
        Atom argv[12] = { pondrak::nullObjectAtom, typeAtom, booleanAtom(bubbles), booleanAtom(cancelable) };
        int32_t argc = 3;
        if (cls == ApiClass::MouseEvent) {
            argv[4] = core->doubleToAtom(pointer ? pointer->localX : 0.0);
            argv[5] = core->doubleToAtom(pointer ? pointer->localY : 0.0);
            argv[6] = objectOrNull(related);
            argv[7] = booleanAtom(modifiers.ctrlKey);
            argv[8] = booleanAtom(modifiers.altKey);
            argv[9] = booleanAtom(modifiers.shiftKey);
            argv[10] = booleanAtom(pointer && pointer->buttonDown);
            argv[11] = pondrak::AvmCore::intToAtom(pointer ? pointer->delta : 0);
            argc = 11;
        } else if (cls == ApiClass::KeyboardEvent) {
            argv[4] = pondrak::AvmCore::uintToAtom(uint32_t(key ? key->charCode : 0));
            argv[5] = pondrak::AvmCore::uintToAtom(uint32_t(key ? key->keyCode : 0));
            argv[6] = pondrak::AvmCore::uintToAtom(uint32_t(key ? key->keyLocation : 0));
            argv[7] = booleanAtom(modifiers.ctrlKey);
            argv[8] = booleanAtom(modifiers.altKey);
            argv[9] = booleanAtom(modifiers.shiftKey);
            argc = 9;
        } else if (cls == ApiClass::FocusEvent) {
            argv[4] = objectOrNull(related);
            argv[5] = booleanAtom(modifiers.shiftKey);
            argv[6] = pondrak::AvmCore::uintToAtom(uint32_t(key ? key->keyCode : 0));
            argc = 6;
        } else if (cls == ApiClass::TextEvent) {
            argv[4]
                = core->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()))->toAtom();
            argc = 4;
        }
        ScriptObject* event = api::display::objectOfAtom(events.apiClass(cls)->construct(argc, argv));
        // These values have no place in the argument list above, so they are set on the finished
        // event, before any listener sees it.
        if (pointer && cls == ApiClass::MouseEvent) {
            player::setEventVariable(event, "stageX", core->doubleToAtom(pointer->stageX));
            player::setEventVariable(event, "stageY", core->doubleToAtom(pointer->stageY));
            player::setEventVariable(event, "clickCount", pondrak::AvmCore::intToAtom(pointer->clickCount));
            player::setEventVariable(event, "movementX", core->doubleToAtom(pointer->movementX));
            player::setEventVariable(event, "movementY", core->doubleToAtom(pointer->movementY));
        }
        // dispatchEvent answers true when the default may go ahead, the reverse of what this
        // method returns.
        prevented = !events.dispatchEvent(target, event);
    });
    return prevented;
}

// Sends "orientationChanging", which can be cancelled, or "orientationChange", which cannot. Only
// the first can yield true; after the change there is nothing left to prevent. A null orientation
// reaches script as a null string.
bool PlayerInput::dispatchOrientation(bool changing, const char* beforeOrientation, const char* afterOrientation)
{
    ScriptObject* stage = m_core.canDispatchEvents() ? stageObject() : nullptr;
    if (!stage)
        return false;
    bool prevented = false;
    m_core.runNative([&] {
        pondrak::AvmCore* core = &m_core;
        auto text = [core](const char* value) {
            return value ? core->internStringLatin1(value)->toAtom() : pondrak::nullStringAtom;
        };
        Atom argv[] = { pondrak::nullObjectAtom, text(changing ? "orientationChanging" : "orientationChange"),
            pondrak::falseAtom, booleanAtom(changing), text(beforeOrientation), text(afterOrientation) };
        api::display::EventSystem& events = m_core.events();
        ScriptObject* event
            = api::display::objectOfAtom(events.apiClass(ApiClass::StageOrientationEvent)->construct(5, argv));
        prevented = !events.dispatchEvent(stage, event);
    });
    return changing && prevented;
}

// --- input::InputHost

void PlayerInput::setSoftKeyboardRequester(ScriptObject* requester)
{
    if (!m_softKeyboardRequester)
        return;
    // The new requester is counted before the old one is released. When both are the same object,
    // its count goes from 1 to 2 and back to 1 and never touches zero.
    if (requester)
        grumel::GC::incrementRef(reinterpret_cast<uintptr_t>(requester));
    if (ScriptObject* previous = *m_softKeyboardRequester)
        grumel::GC::decrementRef(reinterpret_cast<uintptr_t>(previous));
    *m_softKeyboardRequester = requester;
}

// Returns true when the default was not prevented, the reverse of dispatchToScript. It checks
// neither the target nor canDispatchEvents, so callers have to do both first.
bool PlayerInput::dispatchSoftKeyboardEvent(
    ScriptObject* target, const char* type, bool cancelable, ScriptObject* related, bool userTriggered)
{
    const char* trigger = userTriggered ? "userTriggered" : "contentTriggered";
    bool notPrevented = true;
    m_core.runNative([&] {
        pondrak::AvmCore* core = &m_core;
        Atom argv[] = { pondrak::nullObjectAtom, core->internStringLatin1(type)->toAtom(), pondrak::falseAtom,
            booleanAtom(cancelable), objectOrNull(related), core->internStringLatin1(trigger)->toAtom() };
        api::display::EventSystem& events = m_core.events();
        ScriptObject* event
            = api::display::objectOfAtom(events.apiClass(ApiClass::SoftKeyboardEvent)->construct(5, argv));
        notPrevented = events.dispatchEvent(target, event);
    });
    return notPrevented;
}

// Kind 0 tells the requester that the keyboard went away, kind 1 tells the focused object that it
// is up, and kind 2 asks the focused object beforehand. Only kind 2 can be cancelled. Kind 0
// without a requester, any other kind and a missing focus send nothing and give false.
bool PlayerInput::dispatchSoftKeyboard(int kind, const foundation::SRECT& rect, bool userTriggered)
{
    if (!m_core.canDispatchEvents())
        return false;
    // The focus set by script goes first; the focus node stands in when there is none.
    input::InputNodePtr focusNode = m_focus.scriptFocus() ? m_focus.scriptFocus() : m_focus.focusNode();
    ScriptObject* focused = scriptObjectOf(focusNode.get());
    ScriptObject* requester = softKeyboardRequester();
    if (kind == 0 && requester) {
        // The rectangle is updated before the event goes out, so code that reads it during the
        // dispatch finds the new state. The other kinds keep the same order.
        m_softKeyboardRect = { 0, 0, 0, 0 };
        bool result = dispatchSoftKeyboardEvent(requester, "softKeyboardDeactivate", false, focused, userTriggered);
        // Released only after the dispatch, since the requester is the event's target and its
        // count is held through the cell until then.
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

// Unlike kind 0 of dispatchSoftKeyboard, this sends the deactivation to the focused object, names
// the requester as the related one and leaves it in place. The event is marked as triggered by the
// user.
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

void PlayerInput::dispatchFullScreen(bool fullScreen, bool interactive)
{
    ScriptObject* stage = m_core.canDispatchEvents() ? stageObject() : nullptr;
    if (!stage)
        return;
    m_core.runNative([&] {
        pondrak::AvmCore* core = &m_core;
        Atom argv[] = { pondrak::nullObjectAtom, core->internStringLatin1("fullScreen")->toAtom(), pondrak::falseAtom,
            pondrak::falseAtom, booleanAtom(fullScreen), booleanAtom(interactive) };
        api::display::EventSystem& events = m_core.events();
        events.dispatchEvent(
            stage, api::display::objectOfAtom(events.apiClass(ApiClass::FullScreenEvent)->construct(5, argv)));
    });
}

// --- input::InputListener

bool PlayerInput::hasListener(const char* type, const input::InputNode& target) const
{
    // The tree search is not a const method, although this query is.
    auto* self = const_cast<PlayerInput*>(this);
    if (!m_core.canDispatchEvents())
        return false;
    ScriptObject* object = self->scriptObjectOf(&target);
    // A node without a script object on the stage's tree has no listener to build an event for.
    return object && m_core.events().willTrigger(object, m_core.internStringLatin1(type));
}

bool PlayerInput::dispatchPointerEvent(const input::PointerEventRecord& event, bool* defaultPrevented)
{
    // The result says whether the node has a script object, even when no event could be sent;
    // whether the default was prevented comes back through the optional pointer. Pointer events
    // are never cancelable at construction.
    ScriptObject* target = scriptObjectOf(event.target.get());
    bool prevented = dispatchToScript(target, event.type, event.bubbles, false, &event, nullptr);
    if (defaultPrevented)
        *defaultPrevented = prevented;
    return target != nullptr;
}

// --- input::KeyListener

bool PlayerInput::dispatchKeyEvent(const input::KeyEventRecord& event, bool* cancelled)
{
    // Same contract as dispatchPointerEvent, except that the record decides whether the event is
    // cancelable.
    ScriptObject* target = scriptObjectOf(event.target.get());
    bool prevented = dispatchToScript(target, event.type, event.bubbles, event.cancelable, nullptr, &event);
    if (cancelled)
        *cancelled = prevented;
    return target != nullptr;
}

// --- input::FocusHost

void PlayerInput::focusChanged(const input::InputNodePtr& from, const input::InputNodePtr& to, int reason)
{
    (void)reason;
    // "focusOut" to the node that loses focus, then "focusIn" to the one that takes it, each
    // naming the other.
    const struct {
        const char* type;
        const input::InputNodePtr& target;
        const input::InputNodePtr& related;
    } notices[] = { { "focusOut", from, to }, { "focusIn", to, from } };
    for (const auto& notice : notices) {
        // A first focus has no node to leave and a cleared focus has none to enter, so only one of
        // the two events goes out.
        if (!notice.target)
            continue;
        // A key record serves as the carrier: the type begins with "focus", so dispatchToScript
        // builds a focus event and takes the related object from the record.
        input::KeyEventRecord record;
        record.type = notice.type;
        record.target = notice.target;
        record.relatedObject = notice.related;
        dispatchKeyEvent(record, nullptr);
    }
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
    // The content size is scaled by 20, with the width in the second field and the height in the
    // fourth: 550 by 400 gives { 0, 11000, 0, 8000 }.
    const CorePlayer& player = m_player;
    return foundation::SRECT { 0, player.contentWidth() * 20, 0, player.contentHeight() * 20 };
}

// Tells the stage only that its size changed; the event carries no dimensions, neither bubbles nor
// can be cancelled, and without a stage nothing is sent.
void PlayerInput::dispatchResize()
{
    ScriptObject* stage = m_core.canDispatchEvents() ? stageObject() : nullptr;
    if (!stage)
        return;
    m_core.runNative(
        [&] { m_core.events().dispatchSimpleEvent(stage, m_core.internStringLatin1("resize"), false, false); });
}

} // namespace player
