// The compiled methods through which scripts reach the pointer and keyboard focus: the pointer's
// position in an object's space, dragging a sprite with the pointer and its drop target, a
// sprite's hit area and hand cursor, the tab and focus-rectangle settings of interactive objects,
// and the stage's focus. The pointer, the drag and the focus belong to the input side of the view
// that shows the stage; without a view the pointer rests at the stage's origin and nothing drags.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "api/display/DisplayTree.h"
#include "api/display/NodeGeometry.h"
#include "movie/display/DisplayList.h"
#include "movie/display/EditTextField.h"
#include "text/fields/RichEdit.h"
#include "text/fields/RichEditHost.h"
#include "movie/display/SObject.h"
#include "player/globals/CTGlobals.h"
#include "player/globals/Configuration.h"
#include "player/core/CorePlayerServices.h"
#include "shared/messages/PlayerErrors.h"
#include "player/script/PlayerAvmCore.h"
#include "player/view/PlayerInput.h"
#include "player/security/SecurityContext.h"
#include "player/script/PlayerToplevel.h"
#include "player/view/View.h"
#include "player/library/GeomSupport.h"
#include "player/library/LibrarySupport.h"
#include "player/library/input/InputEventFields.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/NotImplemented.h"
#include "vm/core/StackString.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pondrak::playerlib {

namespace {

// The pointer's position mapped into the object's space, in pixels; a singular matrix on the
// way leaves the stage position as it is.
double pointerCoordinate(ScriptObject* receiver, bool vertical, MethodEnv* env)
{
    player::PlayerInput* input = playerCore(env)->input();
    foundation::SPOINT stage = input ? input->stagePointer() : foundation::SPOINT { 0, 0 };
    foundation::FloatPoint local { float(stage.x), float(stage.y) };
    if (movie::SObject* node = nodeOf(receiver, env)) {
        foundation::MATRIX toStage = api::display::NodeGeometry::concatenatedMatrix(*node);
        foundation::MATRIX fromStage;
        if (toStage.invert(fromStage)) {
            fromStage.convertToFloat();
            local = fromStage.transformPointFloat(local);
        }
    }
    return (vertical ? local.y : local.x) / 20.0;
}

// Whole pixels of a drag bound: truncated toward zero, NaN as 0, the far values at the limits.
int32_t wholePixels(double value)
{
    if (std::isnan(value))
        return 0;
    return int32_t(std::clamp(std::trunc(value), -2147483648.0, 2147483647.0));
}

bool isKind(ScriptObject* object, api::display::ApiClass kind, MethodEnv* env)
{
    return eventsOf(env).isInstanceOf(object, kind);
}

// The tabEnabled each kind answers before a script sets one: a sprite in button mode and a
// button are tab stops, everything else is not.
bool tabEnabledOf(ScriptObject* object, MethodEnv* env)
{
    movie::DisplayObject* binding = bindingOf(object, env);
    if (!binding)
        return false;
    if (binding->tabEnabled >= 0)
        return binding->tabEnabled != 0;
    if (isKind(object, api::display::ApiClass::SimpleButton, env))
        return true;
    if (isKind(object, api::display::ApiClass::Sprite, env))
        return binding->buttonMode;
    return false;
}

void dispatchChange(ScriptObject* target, const char* type, MethodEnv* env)
{
    eventsOf(env).dispatchSimpleEvent(target, playerCore(env)->internStringLatin1(type), true, false);
}

} // namespace

double glimt_display_DisplayObject_get_mouseX(ScriptObject* receiver, MethodEnv* env)
{
    return pointerCoordinate(receiver, false, env);
}

double glimt_display_DisplayObject_get_mouseY(ScriptObject* receiver, MethodEnv* env)
{
    return pointerCoordinate(receiver, true, env);
}

bool glimt_display_InteractiveObject_get_tabEnabled(ScriptObject* receiver, MethodEnv* env)
{
    return tabEnabledOf(receiver, env);
}

Atom glimt_display_InteractiveObject_set_tabEnabled(ScriptObject* receiver, bool value, MethodEnv* env)
{
    movie::DisplayObject* binding = bindingOf(receiver, env);
    if (!binding)
        return undefinedAtom;
    bool old = tabEnabledOf(receiver, env);
    binding->tabEnabled = value ? 1 : 0;
    if (old != value)
        dispatchChange(receiver, "tabEnabledChange", env);
    return undefinedAtom;
}

int32_t glimt_display_InteractiveObject_get_tabIndex(ScriptObject* receiver, MethodEnv* env)
{
    movie::SObject* node = nodeOf(receiver, env);
    return node ? node->aux().tabIndex : -1;
}

Atom glimt_display_InteractiveObject_set_tabIndex(ScriptObject* receiver, int32_t value, MethodEnv* env)
{
    if (value < -1) {
        player::PlayerAvmCore* core = playerCore(env);
        core->throwFormattedError(BuiltinClassId::RangeError, player::kNegativeNumberError,
            { core->internConstantStringLatin1("tabIndex"), core->intToString(value) });
    }
    movie::SObject* node = nodeOf(receiver, env);
    if (!node || node->aux().tabIndex == value)
        return undefinedAtom;
    node->setTabIndex(value);
    dispatchChange(receiver, "tabIndexChange", env);
    return undefinedAtom;
}

Atom glimt_display_InteractiveObject_get_focusRect(ScriptObject* receiver, MethodEnv* env)
{
    movie::SObject* node = nodeOf(receiver, env);
    if (!node || node->focusRect() < 0)
        return nullObjectAtom;
    return booleanAtom(node->focusRect() != 0);
}

// Null and undefined unset it; true sets it; anything else, even a true-ish value, is false.
Atom glimt_display_InteractiveObject_set_focusRect(ScriptObject* receiver, Atom value, MethodEnv* env)
{
    movie::SObject* node = nodeOf(receiver, env);
    if (!node)
        return undefinedAtom;
    bool unset = isNullOrUndefined(value);
    node->setFocusRect(unset ? -1 : value == trueAtom ? 1 : 0);
    return undefinedAtom;
}

// --- The on-screen keyboard

// A text field keeps its own setting: scripts cannot make it want a keyboard or not.
Atom glimt_display_InteractiveObject_set_needsSoftKeyboard(ScriptObject* receiver, bool value, MethodEnv* env)
{
    movie::SObject* node = nodeOf(receiver, env);
    if (!node || !node->editText())
        setPrivateField(receiver, "_needsSoftKeyboard", value ? trueAtom : falseAtom);
    return undefinedAtom;
}

String* glimt_display_InteractiveObject_get_softKeyboard(ScriptObject* receiver, MethodEnv* env)
{
    player::PlayerInput* input = playerCore(env)->input();
    if (!input)
        return nullptr;
    movie::SObject* node = nodeOf(receiver, env);
    movie::EditTextField* field = node ? node->editText() : nullptr;
    return softKeyboardName(input->softKeyboardAvailable() && field ? field->softKeyboardType() : 0, env);
}

Atom glimt_display_InteractiveObject_set_softKeyboard(ScriptObject* receiver, String* value, MethodEnv* env)
{
    player::PlayerInput* input = playerCore(env)->input();
    if (!input || !input->softKeyboardAvailable())
        return undefinedAtom;
    int32_t code = softKeyboardCodeOrThrow(value, env);
    movie::SObject* node = nodeOf(receiver, env);
    if (movie::EditTextField* field = node ? node->editText() : nullptr)
        field->setSoftKeyboardType(code);
    return undefinedAtom;
}

bool glimt_display_InteractiveObject_requestSoftKeyboard(ScriptObject* receiver, MethodEnv* env)
{
    player::PlayerInput* input = playerCore(env)->input();
    if (!input || !booleanField(receiver, "_needsSoftKeyboard"))
        return false;
    return input->requestSoftKeyboard(receiver);
}

ScriptObject* glimt_display_Stage_get_softKeyboardRect(ScriptObject*, MethodEnv* env)
{
    player::PlayerInput* input = playerCore(env)->input();
    foundation::SRECT r = input ? input->softKeyboardRect() : foundation::SRECT { 0, 0, 0, 0 };
    return newWithNumbers(env, api::display::ApiClass::Rectangle,
        { double(r.xmin), double(r.ymin), double(r.xmax - r.xmin), double(r.ymax - r.ymin) });
}

bool glimt_display_Sprite_get_useHandCursor(ScriptObject* receiver, MethodEnv* env)
{
    movie::DisplayObject* binding = bindingOf(receiver, env);
    return binding ? binding->useHandCursor : true;
}

Atom glimt_display_Sprite_set_useHandCursor(ScriptObject* receiver, bool value, MethodEnv* env)
{
    if (movie::DisplayObject* binding = bindingOf(receiver, env))
        binding->useHandCursor = value;
    return undefinedAtom;
}

// The script field keeps the hit area alive (and its node with it) while the sprite names it;
// the node's binding holds the hit area's node weakly for the hit test.
Atom glimt_display_Sprite_set_hitArea(ScriptObject* receiver, ScriptObject* area, MethodEnv* env)
{
    pondrak::setPrivateField(receiver, "_hitArea", area ? area->toAtom() : nullObjectAtom);
    movie::DisplayObject* binding = bindingOf(receiver, env);
    if (!binding)
        return undefinedAtom;
    movie::SObject* areaNode = nodeOf(area, env);
    binding->hitArea = areaNode ? areaNode->weak_from_this() : std::weak_ptr<movie::SObject>();
    if (binding->node && binding->node->displayList())
        binding->node->displayList()->resetHitCache();
    return undefinedAtom;
}

Atom glimt_display_Sprite_stopDrag(ScriptObject*, MethodEnv* env)
{
    if (player::PlayerInput* input = playerCore(env)->input())
        input->stopDrag();
    return undefinedAtom;
}

namespace {

// A drag's bounds from a script Rectangle: whole pixels, each edge truncated after its sum, so
// that (0.9, 0.9, 10.5, 10.5) allows 0 to 11.
struct DragBounds {
    bool given { false };
    int32_t left { 0 }, top { 0 }, right { 0 }, bottom { 0 };
};

DragBounds dragBoundsOf(ScriptObject* bounds, MethodEnv* env)
{
    DragBounds out;
    if (!bounds)
        return out;
    double x = numberProperty(bounds, "x", env);
    double y = numberProperty(bounds, "y", env);
    out = { true, wholePixels(x), wholePixels(y), wholePixels(x + numberProperty(bounds, "width", env)),
        wholePixels(y + numberProperty(bounds, "height", env)) };
    return out;
}

} // namespace

Atom glimt_display_Sprite_startDrag(ScriptObject* receiver, bool lockCenter, ScriptObject* bounds, MethodEnv* env)
{
    DragBounds b = dragBoundsOf(bounds, env);
    if (player::PlayerInput* input = playerCore(env)->input())
        input->startDrag(receiver, lockCenter, b.given, b.left, b.top, b.right, b.bottom);
    return undefinedAtom;
}

Atom glimt_display_Sprite_startTouchDrag(
    ScriptObject* receiver, int32_t touchPointID, bool lockCenter, ScriptObject* bounds, MethodEnv* env)
{
    DragBounds b = dragBoundsOf(bounds, env);
    player::PlayerInput* input = playerCore(env)->input();
    if (!input)
        return undefinedAtom;
    input->touch().startTouchDrag(
        touchPointID, input->inputNodeOf(receiver), lockCenter ? 1 : 0, b.given ? 1 : 0, b.left, b.top, b.right, b.bottom);
    return undefinedAtom;
}

Atom glimt_display_Sprite_stopTouchDrag(ScriptObject*, int32_t touchPointID, MethodEnv* env)
{
    if (player::PlayerInput* input = playerCore(env)->input())
        input->touch().stopTouchDrag(touchPointID);
    return undefinedAtom;
}

ScriptObject* glimt_display_Sprite_get_dropTarget(ScriptObject* receiver, MethodEnv* env)
{
    player::PlayerInput* input = playerCore(env)->input();
    return input ? input->dropTargetOf(receiver) : nullptr;
}

ScriptObject* glimt_display_Stage_get_focus(ScriptObject*, MethodEnv* env)
{
    player::PlayerInput* input = playerCore(env)->input();
    return input ? input->scriptObjectOf(input->focus().focusNode().get()) : nullptr;
}

// A script moves the focus (null clears it); the objects that lose and take it hear focusOut
// and focusIn.
Atom glimt_display_Stage_set_focus(ScriptObject*, ScriptObject* object, MethodEnv* env)
{
    if (player::PlayerInput* input = playerCore(env)->input())
        input->assignFocus(object);
    return undefinedAtom;
}

// --- The stage as its view shows it

namespace {

constexpr player::EnumEntry kDisplayStates[] = {
    { "normal", 0 },
    { "fullScreen", 1 },
    { "fullScreenInteractive", 2 },
    { nullptr, 0 },
};

player::View* viewOf(MethodEnv* env)
{
    player::PlayerInput* input = playerCore(env)->input();
    return input ? &input->view() : nullptr;
}

String* latin1(MethodEnv* env, const std::string& text)
{
    return playerCore(env)->newStringLatin1(text.c_str());
}

} // namespace

namespace {

// Content of later versions cannot choose the part of the stage that full screen shows.
constexpr int kLastSourceRectVersion = 16;

// What the player and its settings allow the caller: full screen, and full screen with the
// keyboard. A context of the application sandbox or with runtime privileges is not bound by
// the administrator's settings.
struct FullScreenPermission {
    bool fullScreen { false };
    bool interactive { false };
};

bool isPrivilegedCaller(MethodEnv* env)
{
    player::SecurityContext* caller = playerCore(env)->callerSecurityContext();
    return caller
        && (caller->securityDomain().isApplicationSandbox() || caller->securityDomain().hasRuntimePrivileges());
}

FullScreenPermission fullScreenPermission(MethodEnv* env)
{
    player::CorePlayer& player = playerCore(env)->corePlayer();
    player::CorePlayerServices* services = player.services();
    bool privileged = isPrivilegedCaller(env);
    FullScreenPermission allowed;
    // A player without its services keeps the flags it starts with: both modes allowed.
    allowed.fullScreen = (!services || services->isFullScreen()) && !player.globals().isFullScreenDisabled(privileged);
    allowed.interactive = (!services || services->fullScreenInteractiveAllowed())
        && !player.globals().isFullScreenInteractiveDisabled(privileged);
    return allowed;
}

// A user's doing lets content change the display state: application and privileged content
// always, other content while a pointer or key event is dispatched, or when the settings
// lift the rule.
bool mayStartUserAction(MethodEnv* env)
{
    if (isPrivilegedCaller(env))
        return true;
    player::CorePlayer& player = playerCore(env)->corePlayer();
    if (player.globals().configuration().overrideUserInvokedActions)
        return true;
    player::PlayerInput* input = playerCore(env)->input();
    return input && input->isDispatchingUserInput();
}

int32_t roundedPixels(double value)
{
    return int32_t(std::clamp(std::nearbyint(value), 0.0, 2147483647.0));
}

} // namespace

String* glimt_display_Stage_get_displayState(ScriptObject*, MethodEnv* env)
{
    player::View* view = viewOf(env);
    const char* state = "normal";
    if (view && view->client().isFullScreen())
        state = view->client().isFullScreenInteractive() ? "fullScreenInteractive" : "fullScreen";
    return playerCore(env)->internConstantStringLatin1(state);
}

// Every refusal is checked before the view is asked, so that a refused request changes nothing.
Atom glimt_display_Stage_set_displayState(ScriptObject*, String* state, MethodEnv* env)
{
    if (!state)
        env->toplevel()->throwNullArgumentError("displayState");
    player::PlayerToplevel checks(*playerCore(env));
    int32_t wanted = checks.lookupEnumArgument(kDisplayStates, "displayState", state);
    player::View* view = viewOf(env);
    bool fullScreen = view && view->client().isFullScreen();
    bool interactive = view && view->client().isFullScreenInteractive();
    bool changes = (wanted != 0) != fullScreen || (wanted == 2) != interactive;
    FullScreenPermission allowed = fullScreenPermission(env);
    bool refused = (!allowed.fullScreen && !allowed.interactive) || (view && view->isFullScreenChanging() && changes)
        || (wanted == 1 && !allowed.fullScreen) || (wanted == 2 && !allowed.interactive)
        || (wanted != 0 && !mayStartUserAction(env));
    if (refused)
        playerCore(env)->throwFormattedError(BuiltinClassId::SecurityError, player::kFullScreenNotAllowedError, {});
    if (view && changes)
        view->setFullScreen(wanted != 0, wanted == 2);
    return undefinedAtom;
}

bool glimt_display_Stage_get_allowsFullScreen(ScriptObject*, MethodEnv* env)
{
    FullScreenPermission allowed = fullScreenPermission(env);
    return allowed.fullScreen || allowed.interactive;
}

bool glimt_display_Stage_get_allowsFullScreenInteractive(ScriptObject*, MethodEnv* env)
{
    return fullScreenPermission(env).interactive;
}

namespace {

// The view's size in full screen, in pixels, turned as the view reports full-screen sizes: 0 as
// the screen stands, 1 portrait (width the smaller side), 2 landscape (width the larger side).
void fullScreenSize(MethodEnv* env, int32_t& width, int32_t& height)
{
    width = height = 0;
    player::View* view = viewOf(env);
    if (!view)
        return;
    foundation::SRECT screen = view->client().fullScreenRect();
    int32_t w = roundedPixels(double(screen.xmax) - screen.xmin);
    int32_t h = roundedPixels(double(screen.ymax) - screen.ymin);
    switch (view->fullScreenOrientation()) {
    case 0:
        width = w;
        height = h;
        break;
    case 1:
        width = std::min(w, h);
        height = std::max(w, h);
        break;
    case 2:
        width = std::max(w, h);
        height = std::min(w, h);
        break;
    default:
        break;
    }
}

} // namespace

uint32_t glimt_display_Stage_get_fullScreenWidth(ScriptObject*, MethodEnv* env)
{
    int32_t width, height;
    fullScreenSize(env, width, height);
    return uint32_t(width);
}

uint32_t glimt_display_Stage_get_fullScreenHeight(ScriptObject*, MethodEnv* env)
{
    int32_t width, height;
    fullScreenSize(env, width, height);
    return uint32_t(height);
}

ScriptObject* glimt_display_Stage_get_fullScreenSourceRect(ScriptObject*, MethodEnv* env)
{
    player::PlayerInput* input = playerCore(env)->input();
    if (!input || input->stageTransform().fullScreenSourceRect().isEmpty())
        return nullptr;
    const foundation::SRECT& source = input->stageTransform().fullScreenSourceRect();
    return newWithNumbers(env, api::display::ApiClass::Rectangle,
        { double(source.xmin), double(source.ymin), double(source.xmax) - source.xmin, double(source.ymax) - source.ymin });
}

// Null, or a rectangle whose right edge lies left of its left edge (or its bottom above its top),
// clears the source; the edges are taken to the nearest whole pixels.
Atom glimt_display_Stage_set_fullScreenSourceRect(ScriptObject*, ScriptObject* value, MethodEnv* env)
{
    player::PlayerInput* input = playerCore(env)->input();
    if (!input || input->contentVersion() > kLastSourceRectVersion)
        return undefinedAtom;
    foundation::SRECT source = foundation::SRECT::empty();
    if (value) {
        foundation::SRECT edges = edgesOf(value, env);
        if (edges.xmax >= edges.xmin && edges.ymax >= edges.ymin)
            source = edges;
    }
    input->stageTransform().setFullScreenSourceRect(source);
    return undefinedAtom;
}

bool glimt_display_Stage_static_get_supportsOrientationChange(ClassClosure*, MethodEnv* env)
{
    player::View* view = viewOf(env);
    return view && view->getSupportedOrientations().size() > 1;
}

String* glimt_display_Stage_get_orientation(ScriptObject*, MethodEnv* env)
{
    player::View* view = viewOf(env);
    return latin1(env, view ? view->getOrientation() : std::string("unknown"));
}

String* glimt_display_Stage_get_deviceOrientation(ScriptObject*, MethodEnv* env)
{
    player::View* view = viewOf(env);
    return latin1(env, view ? view->getDeviceOrientation() : std::string("unknown"));
}

bool glimt_display_Stage_get_autoOrients(ScriptObject*, MethodEnv* env)
{
    player::View* view = viewOf(env);
    return view && view->getAutoOrients();
}

Atom glimt_display_Stage_set_autoOrients(ScriptObject*, bool value, MethodEnv* env)
{
    if (player::View* view = viewOf(env))
        view->setAutoOrients(value);
    return undefinedAtom;
}

ArrayObject* glimt_display_Stage_get_supportedOrientations(ScriptObject*, MethodEnv* env)
{
    ArrayObject* names = ArrayObject::create(builtinClassOf(env, BuiltinClassId::Array), 0);
    player::View* view = viewOf(env);
    if (!view)
        return names;
    // The view keeps the list; each name becomes a string before anything can throw.
    const std::vector<std::string>& supported = view->getSupportedOrientations();
    for (size_t i = 0; i < supported.size(); ++i)
        names->insertAt(int32_t(i), latin1(env, supported[i])->toAtom());
    return names;
}

namespace {

// Hands a script string to one of the view's setters; null is TypeError 2007 naming the parameter.
Atom forwardToView(String* text, const char* parameter, void (player::View::*setter)(const std::string&), MethodEnv* env)
{
    if (!text)
        env->toplevel()->throwNullArgumentError(parameter);
    if (player::View* view = viewOf(env)) {
        StackUTF8String utf8(text);
        (view->*setter)(std::string(utf8.c_str(), size_t(utf8.length())));
    }
    return undefinedAtom;
}

} // namespace

Atom glimt_display_Stage_setOrientation(ScriptObject*, String* orientation, MethodEnv* env)
{
    return forwardToView(orientation, "newOrientation", &player::View::setOrientation, env);
}

Atom glimt_display_Stage_setAspectRatio(ScriptObject*, String* aspectRatio, MethodEnv* env)
{
    return forwardToView(aspectRatio, "newAspectRatio", &player::View::setAspectRatio, env);
}

// --- The context menu's text commands

namespace {

// The answer of the text field the pointer is over (on the view that shows the stage) to one of
// the clipboard questions; false without one.
bool fieldUnderPointerCan(bool (textfields::RichEdit::*question)() const, MethodEnv* env)
{
    player::PlayerInput* input = playerCore(env)->input();
    movie::EditTextField* field = input ? input->fieldUnderPointer() : nullptr;
    return field && (field->field().*question)();
}

} // namespace

Atom glimt_display_InteractiveObject_setContextMenuOwner(ScriptObject* receiver, MethodEnv* env)
{
    player::PlayerAvmCore* core = playerCore(env);
    core->recordContextMenu(core->contextMenuTarget(), receiver);
    return undefinedAtom;
}

bool glimt_display_InteractiveObject_isRichTextEditor(ScriptObject* receiver, MethodEnv* env)
{
    movie::SObject* node = nodeOf(receiver, env);
    movie::EditTextField* field = node ? node->editText() : nullptr;
    return field && field->field().isEditable();
}

String* glimt_display_InteractiveObject_getTextLinkAtMouse(ScriptObject*, Atom event, MethodEnv* env)
{
    player::PlayerInput* input = playerCore(env)->input();
    if (!input || isNullOrUndefined(event) || !input->fieldUnderPointer())
        return nullptr;
    Toplevel* toplevel = env->toplevel();
    AvmCore* core = toplevel->core();
    double x = core->atomToNumber(toplevel->getPublicProperty(event, core->internStringLatin1("stageX")));
    double y = core->atomToNumber(toplevel->getPublicProperty(event, core->internStringLatin1("stageY")));
    std::string url = input->linkUnderPointerAt(x, y);
    if (url.empty())
        return nullptr;
    return core->newStringUTF8(reinterpret_cast<const uint8_t*>(url.data()), int32_t(url.size()));
}

bool glimt_display_InteractiveObject_textCanCut(ScriptObject*, MethodEnv* env)
{
    return fieldUnderPointerCan(&textfields::RichEdit::canCut, env);
}

bool glimt_display_InteractiveObject_textCanCopy(ScriptObject*, MethodEnv* env)
{
    return fieldUnderPointerCan(&textfields::RichEdit::canCopy, env);
}

bool glimt_display_InteractiveObject_textCanPaste(ScriptObject*, MethodEnv* env)
{
    return fieldUnderPointerCan(&textfields::RichEdit::canPaste, env);
}

bool glimt_display_InteractiveObject_textCanClear(ScriptObject*, MethodEnv* env)
{
    return fieldUnderPointerCan(&textfields::RichEdit::canClear, env);
}

// The command goes to the application as its edit menu sends it: to the focused field of the
// active window's stage, in the player that owns the application.
Atom glimt_display_InteractiveObject_doCommand(ScriptObject*, String* command, MethodEnv* env)
{
    if (!command)
        return undefinedAtom;
    StackUTF8String utf8(command);
    std::string_view name(utf8.c_str(), size_t(utf8.length()));
    using Operation = bool (*)(ScriptObject*, MethodEnv*);
    const std::pair<std::string_view, Operation> operations[] = {
        { "cut", glimt_desktop_NativeApplication_cut },
        { "copy", glimt_desktop_NativeApplication_copy },
        { "paste", glimt_desktop_NativeApplication_paste },
        { "clear", glimt_desktop_NativeApplication_clear },
        { "selectAll", glimt_desktop_NativeApplication_selectAll },
    };
    for (const auto& [word, operation] : operations) {
        if (name == word)
            operation(nullptr, env);
    }
    return undefinedAtom;
}

// The caption the runtime's string file gives the editing menu's item (empty when the file or
// the item is missing).
String* glimt_display_InteractiveObject_getEditString(ScriptObject*, String* key, MethodEnv* env)
{
    AvmCore* core = env->toplevel()->core();
    std::string caption;
    if (textfields::EditMenuStrings* strings = textfields::editingGlobals().menuStrings; strings && key) {
        StackUTF8String utf8(key);
        caption = strings->caption(std::string(utf8.c_str(), size_t(utf8.length())));
    }
    return core->newStringUTF8(reinterpret_cast<const uint8_t*>(caption.data()), int32_t(caption.size()));
}

} // namespace pondrak::playerlib
