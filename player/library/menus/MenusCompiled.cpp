// The compiled methods of glimt.display's NativeMenu and NativeMenuItem and of glimt.ui's
// context menus: a menu keeps its items in order in a private array, an item the menu it
// belongs to and the submenu it opens. This device has no menus of its own to show them in;
// the events of the menus the platform would show ("preparing", "displaying", "select",
// "menuSelect", "menuItemSelect") come from key equivalents, the player's context-menu
// selection and the reports of MenuEvents.h.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "player/library/LibrarySupport.h"
#include "player/library/input/InputEventFields.h"
#include "player/library/menus/MenuEvents.h"
#include "player/library/menus/MenuObjects.h"
#include "shared/messages/PlayerErrors.h"
#include "player/script/PlayerAvmCore.h"
#include "player/security/SecurityContext.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/String.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/ScriptFields.h"

#include <functional>
#include <iterator>

namespace pondrak::playerlib {

using api::display::ApiClass;
using api::display::EventSystem;

namespace {

// The modifier key codes a key equivalent names: Command goes with the Control key on this
// device's keyboards. Control is what a key equivalent is pressed with unless a script says
// otherwise.
constexpr int32_t kCommandKey = 15;
constexpr int32_t kShiftKey = 16;
constexpr int32_t kControlKey = 17;
constexpr int32_t kAlternateKey = 18;

ArrayObject* menuArray(MethodEnv* env)
{
    return ArrayObject::create(builtinClassOf(env, BuiltinClassId::Array), 0);
}

ArrayObject* itemsOf(ScriptObject* menu)
{
    return static_cast<ArrayObject*>(api::display::objectOfAtom(pondrak::privateField(menu, "_items")));
}

int32_t itemCount(ScriptObject* menu)
{
    return int32_t(itemsOf(menu)->get_length());
}

ScriptObject* itemAt(ScriptObject* menu, int32_t index)
{
    return api::display::objectOfAtom(itemsOf(menu)->getUintProperty(uint32_t(index)));
}

int32_t indexOf(ScriptObject* menu, ScriptObject* item)
{
    int32_t count = itemCount(menu);
    for (int32_t i = 0; i < count; ++i) {
        if (itemAt(menu, i) == item)
            return i;
    }
    return -1;
}

void checkIndex(int32_t index, int32_t limit, MethodEnv* env)
{
    if (index < 0 || index > limit)
        env->toplevel()->throwRangeError(kIndexOutOfBoundsError);
}

void checkItem(ScriptObject* item, MethodEnv* env)
{
    if (!item)
        env->toplevel()->throwNullArgumentError("item");
}

// The submenu's parent is the menu of the item that opens it.
void setSubmenuParent(ScriptObject* item)
{
    if (ScriptObject* submenu = objectField(item, "_submenu"))
        pondrak::setPrivateField(submenu, "_parent", pondrak::privateField(item, "_menu"));
}

ScriptObject* newItem(String* label, bool separator, MethodEnv* env)
{
    ClassClosure* cls = eventsOf(env).apiClass(ApiClass::NativeMenuItem);
    Atom argv[] = { cls->toAtom(), label ? label->toAtom() : nullStringAtom, separator ? trueAtom : falseAtom };
    return api::display::objectOfAtom(cls->construct(2, argv));
}

ScriptObject* newMenu(MethodEnv* env)
{
    ClassClosure* cls = eventsOf(env).apiClass(ApiClass::NativeMenu);
    Atom argv[] = { cls->toAtom() };
    return api::display::objectOfAtom(cls->construct(0, argv));
}

// An object of the library class made with no arguments.
ScriptObject* newValue(ApiClass kind, MethodEnv* env)
{
    ClassClosure* cls = eventsOf(env).apiClass(kind);
    Atom argv[] = { cls->toAtom() };
    return api::display::objectOfAtom(cls->construct(0, argv));
}

// The object's own clone method, so that a context menu's or a subclass's clone is the one
// that runs.
ScriptObject* callClone(ScriptObject* object, MethodEnv* env)
{
    Toplevel* toplevel = env->toplevel();
    Atom method = toplevel->getPublicProperty(object->toAtom(), toplevel->core()->internConstantStringLatin1("clone"));
    Atom argv[] = { object->toAtom() };
    return api::display::objectOfAtom(toplevel->callFunction(method, 0, argv));
}

// The choices of ContextMenuBuiltInItems and ContextMenuClipboardItems, in declaration order.
constexpr const char* kBuiltInItemNames[]
    = { "forwardAndBack", "loop", "play", "print", "quality", "rewind", "save", "zoom" };
constexpr const char* kClipboardItemNames[] = { "cut", "copy", "paste", "clear", "selectAll" };

template <size_t Count>
ScriptObject* copyChoices(ScriptObject* receiver, ApiClass kind, const char* const (&names)[Count], MethodEnv* env)
{
    ScriptObject* copy = newValue(kind, env);
    for (const char* name : names)
        pondrak::setPrivateField(copy, name, pondrak::privateField(receiver, name));
    return copy;
}

// A level of a walk down the submenus: a script may nest menus deeper than the machine stack
// goes, so each level checks the stack (StackOverflowError) and the script time limit first.
void checkWalkDepth(MethodEnv* env)
{
    env->toplevel()->core()->checkStackForToplevel(env->toplevel());
}

// Whether the menu is the target or holds it somewhere below through its items' submenus. The
// menus form no cycles (addItemAt and the submenu setter refuse one), so the walk ends.
bool reachesMenu(ScriptObject* menu, ScriptObject* target, MethodEnv* env)
{
    checkWalkDepth(env);
    if (menu == target)
        return true;
    int32_t count = itemCount(menu);
    for (int32_t i = 0; i < count; ++i) {
        ScriptObject* submenu = objectField(itemAt(menu, i), "_submenu");
        if (submenu && reachesMenu(submenu, target, env))
            return true;
    }
    return false;
}

// An item whose submenu holds the menu it goes into would make the menu its own submenu, and
// every walk over the menus (clone, key equivalents, selections) endless: refused with 2004.
void checkNoCycle(ScriptObject* menu, ScriptObject* submenu, MethodEnv* env)
{
    if (menu && submenu && reachesMenu(submenu, menu, env))
        env->toplevel()->throwArgumentError(kInvalidParameterError);
}

bool propagationStopped(EventSystem& events, ScriptObject* event)
{
    return events.eventFlags(event) & (api::display::StopPropagation | api::display::StopImmediatePropagation);
}

bool defaultPrevented(EventSystem& events, ScriptObject* event)
{
    return events.eventFlags(event) & api::display::DefaultPrevented;
}

// A fresh Event of the type on one dispatcher alone; whether a listener prevented its default.
bool dispatchOwnEvent(EventSystem& events, ScriptObject* dispatcher, String* type)
{
    if (!events.hasListener(dispatcher, type))
        return false;
    ScriptObject* event = events.newEventFor(dispatcher, type, false, false);
    events.dispatchEvent(dispatcher, event);
    return defaultPrevented(events, event);
}

// "preparing" or "displaying": the menu first, then each of its items in index order until a
// listener of the menu's event stops its propagation. Submenus open later and hear their own.
bool dispatchMenuEvent(EventSystem& events, ScriptObject* menu, String* type)
{
    ScriptObject* event = events.newEventFor(menu, type, false, false);
    bool prevented = false;
    if (events.hasListener(menu, type)) {
        events.dispatchEvent(menu, event);
        prevented = defaultPrevented(events, event);
    }
    // The count is read again each round: a listener may change the items.
    for (int32_t i = 0; i < itemCount(menu) && !propagationStopped(events, event); ++i)
        dispatchOwnEvent(events, itemAt(menu, i), type);
    return prevented;
}

// The interactive object at or above the display object; null for none.
ScriptObject* interactiveAncestor(EventSystem& events, ScriptObject* object)
{
    while (object && !events.isInstanceOf(object, ApiClass::InteractiveObject))
        object = events.parentOf(object);
    return object;
}

// "select" on the chosen item, then on its menu and up through the menus above it, one event
// for the whole way until a listener stops it. A context-menu item then gets "menuItemSelect"
// naming the object under the pointer and the owner of the context menu opened last.
bool dispatchItemSelect(player::PlayerAvmCore& core, ScriptObject* item)
{
    EventSystem& events = core.events();
    ScriptObject* event = events.newEventFor(item, core.internConstantStringLatin1("select"), false, false);
    events.deliverTo(item, event, item, api::display::EventPhase::AtTarget);
    for (ScriptObject* menu = objectField(item, "_menu"); menu && !propagationStopped(events, event);
         menu = objectField(menu, "_parent"))
        events.deliverTo(menu, event, item, api::display::EventPhase::Bubbling);
    bool prevented = defaultPrevented(events, event);
    if (!events.isInstanceOf(item, ApiClass::ContextMenuItem))
        return prevented;
    String* type = core.internConstantStringLatin1("menuItemSelect");
    if (!events.hasListener(item, type))
        return false;
    ScriptObject* target = interactiveAncestor(events, core.contextMenuTarget());
    ScriptObject* owner = core.contextMenuOwner();
    Atom values[] = { target ? target->toAtom() : nullObjectAtom, owner ? owner->toAtom() : nullObjectAtom };
    ScriptObject* menuEvent = events.newEventFor(item, type, false, false, ApiClass::ContextMenuEvent, values, 2);
    events.dispatchEvent(item, menuEvent);
    return defaultPrevented(events, menuEvent);
}

// A public property of a keyboard event (or of any object a script passes as one).
Atom publicProperty(ScriptObject* object, const char* name, MethodEnv* env)
{
    Toplevel* toplevel = env->toplevel();
    return toplevel->getPublicProperty(object->toAtom(), toplevel->core()->internConstantStringLatin1(name));
}

bool lowerCaseEquals(uint32_t a, uint32_t b)
{
    auto lower = [](uint32_t c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    return lower(a) == lower(b);
}

// The character a key event typed: its character code, else (a key pressed with Control types
// none on some keyboards) the letter or digit of its key code.
uint32_t typedCharacter(ScriptObject* event, MethodEnv* env)
{
    AvmCore* core = env->toplevel()->core();
    uint32_t charCode = AvmCore::atomToUint32Of(core->atomToInt32(publicProperty(event, "charCode", env)));
    if (charCode)
        return charCode;
    uint32_t keyCode = AvmCore::atomToUint32Of(core->atomToInt32(publicProperty(event, "keyCode", env)));
    bool letterOrDigit = (keyCode >= 'A' && keyCode <= 'Z') || (keyCode >= '0' && keyCode <= '9');
    return letterOrDigit ? keyCode : 0;
}

// An enabled item that is no separator answers a key event whose character is its key
// equivalent (letters in either case) pressed with exactly its modifiers; an upper-case letter
// as key equivalent asks for Shift as well.
bool itemAnswersKey(ScriptObject* item, ScriptObject* event, MethodEnv* env)
{
    if (!event)
        env->toplevel()->throwNullArgumentError("event");
    String* key = pondrak::stringField(item, "_keyEquivalent");
    if (!key || key->length() != 1 || pondrak::booleanField(item, "_isSeparator")
        || pondrak::privateField(item, "enabled") != trueAtom)
        return false;
    uint32_t keyCharacter = uint32_t(key->charAt(0));
    if (!lowerCaseEquals(typedCharacter(event, env), keyCharacter))
        return false;
    bool control = false;
    bool alternate = false;
    bool shift = keyCharacter >= 'A' && keyCharacter <= 'Z';
    auto* modifiers = static_cast<ArrayObject*>(objectField(item, "_keyEquivalentModifiers"));
    AvmCore* core = env->toplevel()->core();
    for (uint32_t i = 0; modifiers && i < modifiers->get_length(); ++i) {
        int32_t code = core->atomToInt32(modifiers->getUintProperty(i));
        control |= code == kControlKey || code == kCommandKey;
        alternate |= code == kAlternateKey;
        shift |= code == kShiftKey;
    }
    auto pressed = [&](const char* name) { return core->atomToBoolean(publicProperty(event, name, env)); };
    return pressed("ctrlKey") == control && pressed("altKey") == alternate && pressed("shiftKey") == shift;
}

// The first item of the menu, or of a submenu below it, that answers the key event.
ScriptObject* itemForKey(ScriptObject* menu, ScriptObject* event, MethodEnv* env)
{
    checkWalkDepth(env);
    int32_t count = itemCount(menu);
    for (int32_t i = 0; i < count; ++i) {
        ScriptObject* item = itemAt(menu, i);
        if (itemAnswersKey(item, event, env))
            return item;
        ScriptObject* submenu = objectField(item, "_submenu");
        if (ScriptObject* found = submenu ? itemForKey(submenu, event, env) : nullptr)
            return found;
    }
    return nullptr;
}

// Everything of an item but its label, kind and menu goes to its copy; the submenu is cloned.
void copyItemState(ScriptObject* from, ScriptObject* to, MethodEnv* env)
{
    checkWalkDepth(env);
    for (const char* name : { "name", "checked", "enabled", "data", "mnemonicIndex", "_keyEquivalent" })
        pondrak::setPrivateField(to, name, pondrak::privateField(from, name));
    glimt_display_NativeMenuItem_set_keyEquivalentModifiers(player::asMenuItem(to),
        glimt_display_NativeMenuItem_get_keyEquivalentModifiers(player::asMenuItem(from), env), env);
    if (ScriptObject* submenu = objectField(from, "_submenu"))
        pondrak::setPrivateField(to, "_submenu", callClone(submenu, env)->toAtom());
}

// A clone of each of the menu's items, added in order to the copy.
void copyItemClones(ScriptObject* menu, ScriptObject* copy, MethodEnv* env)
{
    int32_t count = itemCount(menu);
    for (int32_t i = 0; i < count; ++i)
        glimt_display_NativeMenu_addItem(
            player::asMenu(copy), player::asMenuItem(callClone(itemAt(menu, i), env)), env);
}

} // namespace

void makeMenuClasses(ClassMaker& maker)
{
    ClassClosure* object = builtinClassOf(maker.env(), BuiltinClassId::Object);
    ClassClosure* dispatcher = maker.made(classIndex_glimt_events_EventDispatcher);
    ClassClosure* menu = maker.make(classIndex_glimt_display_NativeMenu, dispatcher, ApiClass::NativeMenu);
    ClassClosure* item = maker.make(classIndex_glimt_display_NativeMenuItem, dispatcher, ApiClass::NativeMenuItem);
    maker.make(classIndex_glimt_ui_ContextMenu, menu, ApiClass::ContextMenu);
    maker.make(classIndex_glimt_ui_ContextMenuItem, item, ApiClass::ContextMenuItem);
    maker.make(classIndex_glimt_ui_ContextMenuBuiltInItems, object, ApiClass::ContextMenuBuiltInItems);
    maker.make(classIndex_glimt_ui_ContextMenuClipboardItems, object, ApiClass::ContextMenuClipboardItems);
    maker.make(classIndex_glimt_events_ContextMenuEvent, maker.made(classIndex_glimt_events_Event),
        ApiClass::ContextMenuEvent);
    player::installMenuItemHost();
}

// --- NativeMenu

// Only the main player has menus: a worker is refused with 3731.
Atom glimt_display_NativeMenu_iinit(player::MenuObject* receiver, MethodEnv* env)
{
    glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
    player::PlayerAvmCore* core = playerCore(env);
    if (core->isWorkerCore())
        core->throwFormattedError(BuiltinClassId::IllegalOperationError, player::kNotAvailableInContextError, {});
    pondrak::setPrivateField(receiver, "_items", menuArray(env)->toAtom());
    receiver->platformMenu();
    return undefinedAtom;
}

int32_t glimt_display_NativeMenu_get_numItems(player::MenuObject* receiver, MethodEnv*)
{
    return itemCount(receiver);
}

// A copy: changing it leaves the menu as it is.
ArrayObject* glimt_display_NativeMenu_get_items(player::MenuObject* receiver, MethodEnv* env)
{
    ArrayObject* copy = menuArray(env);
    int32_t count = itemCount(receiver);
    for (int32_t i = 0; i < count; ++i)
        copy->insertAt(i, itemAt(receiver, i)->toAtom());
    return copy;
}

Atom glimt_display_NativeMenu_set_items(player::MenuObject* receiver, ArrayObject* value, MethodEnv* env)
{
    glimt_display_NativeMenu_removeAllItems(receiver, env);
    if (!value)
        return undefinedAtom;
    // Each element is taken as addItem's argument would be: anything but an item is a
    // TypeError 1034.
    ClassClosure* itemClass = eventsOf(env).apiClass(ApiClass::NativeMenuItem);
    uint32_t count = value->get_length();
    for (uint32_t i = 0; i < count; ++i) {
        Atom item = itemClass->coerceValue(value->getUintProperty(i));
        glimt_display_NativeMenu_addItem(receiver, player::asMenuItem(api::display::objectOfAtom(item)), env);
    }
    return undefinedAtom;
}

player::MenuItemObject* glimt_display_NativeMenu_addItem(player::MenuObject* receiver, player::MenuItemObject* item, MethodEnv* env)
{
    checkItem(item, env);
    return glimt_display_NativeMenu_addItemAt(receiver, item, itemCount(receiver), env);
}

// An item belongs to one menu at a time: one that another menu holds is refused (2004), one this
// menu holds moves to the index.
player::MenuItemObject* glimt_display_NativeMenu_addItemAt(player::MenuObject* receiver, player::MenuItemObject* item, int32_t index, MethodEnv* env)
{
    checkItem(item, env);
    ScriptObject* owner = objectField(item, "_menu");
    if (owner && owner != receiver)
        env->toplevel()->throwArgumentError(kInvalidParameterError);
    checkNoCycle(receiver, objectField(item, "_submenu"), env);
    if (owner == receiver) {
        checkIndex(index, itemCount(receiver) - 1, env);
        itemsOf(receiver)->removeAt(int32_t(indexOf(receiver, item)));
    } else {
        checkIndex(index, itemCount(receiver), env);
    }
    itemsOf(receiver)->insertAt(index, item->toAtom());
    pondrak::setPrivateField(item, "_menu", receiver->toAtom());
    setSubmenuParent(item);
    return item;
}

bool glimt_display_NativeMenu_containsItem(player::MenuObject* receiver, player::MenuItemObject* item, MethodEnv*)
{
    return item && indexOf(receiver, item) >= 0;
}

player::MenuItemObject* glimt_display_NativeMenu_getItemAt(player::MenuObject* receiver, int32_t index, MethodEnv* env)
{
    checkIndex(index, itemCount(receiver) - 1, env);
    return player::asMenuItem(itemAt(receiver, index));
}

// The first item of the name; null when none has it.
player::MenuItemObject* glimt_display_NativeMenu_getItemByName(player::MenuObject* receiver, String* name, MethodEnv* env)
{
    int32_t count = itemCount(receiver);
    for (int32_t i = 0; i < count; ++i) {
        ScriptObject* item = itemAt(receiver, i);
        String* itemName = pondrak::stringField(item, "name");
        if (name ? (itemName && itemName->equals(name)) : !itemName)
            return player::asMenuItem(item);
    }
    (void)env;
    return nullptr;
}

player::MenuItemObject* glimt_display_NativeMenu_removeItem(player::MenuObject* receiver, player::MenuItemObject* item, MethodEnv* env)
{
    checkItem(item, env);
    return glimt_display_NativeMenu_removeItemAt(receiver, indexOf(receiver, item), env);
}

player::MenuItemObject* glimt_display_NativeMenu_removeItemAt(player::MenuObject* receiver, int32_t index, MethodEnv* env)
{
    checkIndex(index, itemCount(receiver) - 1, env);
    ScriptObject* item = itemAt(receiver, index);
    itemsOf(receiver)->removeAt(int32_t(index));
    pondrak::setPrivateField(item, "_menu", nullObjectAtom);
    setSubmenuParent(item);
    return player::asMenuItem(item);
}

Atom glimt_display_NativeMenu_removeAllItems(player::MenuObject* receiver, MethodEnv* env)
{
    while (itemCount(receiver) > 0)
        glimt_display_NativeMenu_removeItemAt(receiver, itemCount(receiver) - 1, env);
    return undefinedAtom;
}

int32_t glimt_display_NativeMenu_getItemIndex(player::MenuObject* receiver, player::MenuItemObject* item, MethodEnv*)
{
    return item ? indexOf(receiver, item) : -1;
}

Atom glimt_display_NativeMenu_setItemIndex(player::MenuObject* receiver, player::MenuItemObject* item, int32_t index, MethodEnv* env)
{
    checkItem(item, env);
    if (indexOf(receiver, item) < 0)
        env->toplevel()->throwArgumentError(kInvalidParameterError);
    glimt_display_NativeMenu_addItemAt(receiver, item, index, env);
    return undefinedAtom;
}

player::MenuItemObject* glimt_display_NativeMenu_addSubmenu(player::MenuObject* receiver, player::MenuObject* submenu, String* label, MethodEnv* env)
{
    return glimt_display_NativeMenu_addSubmenuAt(receiver, submenu, itemCount(receiver), label, env);
}

// A new item of the label that opens the submenu.
player::MenuItemObject* glimt_display_NativeMenu_addSubmenuAt(player::MenuObject* receiver, player::MenuObject* submenu, int32_t index, String* label, MethodEnv* env)
{
    if (!submenu)
        env->toplevel()->throwNullArgumentError("submenu");
    checkIndex(index, itemCount(receiver), env);
    checkNoCycle(receiver, submenu, env);
    ScriptObject* item = newItem(label, false, env);
    pondrak::setPrivateField(item, "_submenu", submenu->toAtom());
    return glimt_display_NativeMenu_addItemAt(receiver, player::asMenuItem(item), index, env);
}

// A new menu with a clone of each item.
player::MenuObject* glimt_display_NativeMenu_clone(player::MenuObject* receiver, MethodEnv* env)
{
    ScriptObject* copy = newMenu(env);
    copyItemClones(receiver, copy, env);
    return player::asMenu(copy);
}

// The context menu opened by the secondary button: the player hands over the mouse event of
// the press, whose target is the object under the pointer and whose current target is the
// owner of the menu. Both are recorded for the items' "menuItemSelect"; the menu hears
// "menuSelect" naming them, then opens ("displaying"), though this device shows nothing. False
// when a listener prevented the default of "menuSelect".
bool glimt_display_NativeMenu_dispatchContextMenuSelect(player::MenuObject* receiver, Atom press, MethodEnv* env)
{
    ScriptObject* event = api::display::objectOfAtom(press);
    if (!event)
        env->toplevel()->throwNullArgumentError("event");
    player::PlayerAvmCore* core = playerCore(env);
    EventSystem& events = core->events();
    ScriptObject* target = api::display::objectOfAtom(publicProperty(event, "target", env));
    ScriptObject* owner = interactiveAncestor(events, api::display::objectOfAtom(publicProperty(event, "currentTarget", env)));
    ScriptObject* mouseTarget = interactiveAncestor(events, target);
    core->recordContextMenu(target, owner ? owner : mouseTarget);
    bool prevented = false;
    String* type = core->internConstantStringLatin1("menuSelect");
    if (events.hasListener(receiver, type)) {
        Atom values[] = { mouseTarget ? mouseTarget->toAtom() : nullObjectAtom,
            owner ? owner->toAtom() : (mouseTarget ? mouseTarget->toAtom() : nullObjectAtom) };
        ScriptObject* menuEvent = events.newEventFor(receiver, type, false, true, ApiClass::ContextMenuEvent, values, 2);
        events.dispatchEvent(receiver, menuEvent);
        prevented = defaultPrevented(events, menuEvent);
    }
    if (!prevented)
        dispatchMenuEvent(events, receiver, core->internConstantStringLatin1("displaying"));
    return !prevented;
}

// Whether an item of the menu or of a submenu below it answers the key event.
bool glimt_display_NativeMenu_willPerformKeyEquivalent(player::MenuObject* receiver, Atom event, MethodEnv* env)
{
    return itemForKey(receiver, api::display::objectOfAtom(event), env) != nullptr;
}

// A key equivalent pressed: the menu prepares ("preparing" on the menu and its items), then the
// first item that answers the key is chosen as if the user had picked it. False when none does.
bool glimt_display_NativeMenu_performKeyEquivalent(player::MenuObject* receiver, Atom key, MethodEnv* env)
{
    ScriptObject* event = api::display::objectOfAtom(key);
    if (!event)
        env->toplevel()->throwNullArgumentError("event");
    player::PlayerAvmCore* core = playerCore(env);
    dispatchMenuEvent(core->events(), receiver, core->internConstantStringLatin1("preparing"));
    ScriptObject* item = itemForKey(receiver, event, env);
    if (!item)
        return false;
    dispatchItemSelect(*core, item);
    return true;
}

// --- NativeMenuItem

// Enabled, unchecked, without a mnemonic; its key equivalent is pressed with Control.
Atom glimt_display_NativeMenuItem_iinit(player::MenuItemObject* receiver, String* label, bool isSeparator, MethodEnv* env)
{
    glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
    pondrak::setPrivateField(receiver, "_label", label ? label->toAtom() : nullStringAtom);
    pondrak::setPrivateField(receiver, "_isSeparator", isSeparator ? trueAtom : falseAtom);
    pondrak::setPrivateField(receiver, "enabled", trueAtom);
    pondrak::setPrivateField(receiver, "mnemonicIndex", AvmCore::intToAtom(-1));
    pondrak::setPrivateField(receiver, "_keyEquivalent", env->toplevel()->core()->emptyString()->toAtom());
    ArrayObject* modifiers = menuArray(env);
    modifiers->insertAt(0, AvmCore::intToAtom(kControlKey));
    pondrak::setPrivateField(receiver, "_keyEquivalentModifiers", modifiers->toAtom());
    receiver->platformItem();
    return undefinedAtom;
}

// null clears the key equivalent.
Atom glimt_display_NativeMenuItem_set_keyEquivalent(player::MenuItemObject* receiver, String* value, MethodEnv* env)
{
    pondrak::setPrivateField(receiver, "_keyEquivalent", (value ? value : env->toplevel()->core()->emptyString())->toAtom());
    return undefinedAtom;
}

// A copy: changing it leaves the item as it is.
ArrayObject* glimt_display_NativeMenuItem_get_keyEquivalentModifiers(player::MenuItemObject* receiver, MethodEnv* env)
{
    ArrayObject* copy = menuArray(env);
    auto* modifiers = static_cast<ArrayObject*>(objectField(receiver, "_keyEquivalentModifiers"));
    uint32_t count = modifiers ? modifiers->get_length() : 0;
    for (uint32_t i = 0; i < count; ++i)
        copy->insertAt(int32_t(i), modifiers->getUintProperty(i));
    return copy;
}

Atom glimt_display_NativeMenuItem_set_keyEquivalentModifiers(player::MenuItemObject* receiver, ArrayObject* value, MethodEnv* env)
{
    ArrayObject* copy = menuArray(env);
    uint32_t count = value ? value->get_length() : 0;
    for (uint32_t i = 0; i < count; ++i)
        copy->insertAt(int32_t(i), value->getUintProperty(i));
    pondrak::setPrivateField(receiver, "_keyEquivalentModifiers", copy->toAtom());
    return undefinedAtom;
}

// The submenu left behind no longer has a parent; the new one's parent is the item's menu.
Atom glimt_display_NativeMenuItem_set_submenu(player::MenuItemObject* receiver, player::MenuObject* value, MethodEnv* env)
{
    checkNoCycle(objectField(receiver, "_menu"), value, env);
    if (ScriptObject* old = objectField(receiver, "_submenu"))
        pondrak::setPrivateField(old, "_parent", nullObjectAtom);
    pondrak::setPrivateField(receiver, "_submenu", value ? value->toAtom() : nullObjectAtom);
    setSubmenuParent(receiver);
    return undefinedAtom;
}

// A new item like this one, in no menu; its submenu is cloned too.
player::MenuItemObject* glimt_display_NativeMenuItem_clone(player::MenuItemObject* receiver, MethodEnv* env)
{
    ScriptObject* copy = newItem(glimt_display_NativeMenuItem_get_label(receiver, env),
        glimt_display_NativeMenuItem_get_isSeparator(receiver, env), env);
    copyItemState(receiver, copy, env);
    return player::asMenuItem(copy);
}

// "[NativeMenuItem" (or "[ContextMenuItem") with the item's name and label.
String* glimt_display_NativeMenuItem_toString(player::MenuItemObject* receiver, MethodEnv* env)
{
    AvmCore* core = env->toplevel()->core();
    bool contextItem = eventsOf(env).isInstanceOf(receiver, ApiClass::ContextMenuItem);
    Atom names[] = { core->internConstantStringLatin1("name")->toAtom(),
        core->internConstantStringLatin1(contextItem ? "caption" : "label")->toAtom() };
    return glimt_events_Event_formatToString(receiver,
        core->internConstantStringLatin1(contextItem ? "ContextMenuItem" : "NativeMenuItem"), names,
        uint32_t(std::size(names)), env);
}

bool glimt_display_NativeMenuItem_willPerformKeyEquivalent(player::MenuItemObject* receiver, Atom event, MethodEnv* env)
{
    return itemAnswersKey(receiver, api::display::objectOfAtom(event), env);
}

// The item answers the key: it is chosen as if the user had picked it ("select" on the item and
// up through its menus). False when it does not answer.
bool glimt_display_NativeMenuItem_performKeyEquivalent(player::MenuItemObject* receiver, Atom event, MethodEnv* env)
{
    if (!itemAnswersKey(receiver, api::display::objectOfAtom(event), env))
        return false;
    dispatchItemSelect(*playerCore(env), receiver);
    return true;
}

// --- ContextMenu

// A native menu that keeps all of the player's items; content of version 10 and later also
// gets clipboard items to set.
Atom glimt_ui_ContextMenu_iinit(player::MenuObject* receiver, MethodEnv* env)
{
    glimt_display_NativeMenu_iinit(receiver, env);
    player::PlayerAvmCore* core = playerCore(env);
    pondrak::setPrivateField(receiver, "builtInItems", newValue(ApiClass::ContextMenuBuiltInItems, env)->toAtom());
    player::SecurityContext* caller = core->callerSecurityContext();
    int32_t version = caller ? caller->contentVersion() : core->corePlayer().contentVersion();
    if (version >= 10)
        pondrak::setPrivateField(receiver, "clipboardItems", newValue(ApiClass::ContextMenuClipboardItems, env)->toAtom());
    return undefinedAtom;
}

// Every one of the player's items is hidden.
Atom glimt_ui_ContextMenu_hideBuiltInItems(player::MenuObject* receiver, MethodEnv*)
{
    ScriptObject* items = objectField(receiver, "builtInItems");
    for (const char* name : kBuiltInItemNames) {
        if (items)
            pondrak::setPrivateField(items, name, falseAtom);
    }
    return undefinedAtom;
}

// The menu's own items, as items reads and writes them.
ArrayObject* glimt_ui_ContextMenu_get_customItems(player::MenuObject* receiver, MethodEnv* env)
{
    return glimt_display_NativeMenu_get_items(receiver, env);
}

Atom glimt_ui_ContextMenu_set_customItems(player::MenuObject* receiver, ArrayObject* value, MethodEnv* env)
{
    return glimt_display_NativeMenu_set_items(receiver, value, env);
}

// A new context menu with clones of the items, of the built-in and clipboard choices, and the
// same link.
player::MenuObject* glimt_ui_ContextMenu_clone(player::MenuObject* receiver, MethodEnv* env)
{
    ScriptObject* copy = newValue(ApiClass::ContextMenu, env);
    copyItemClones(receiver, copy, env);
    for (const char* name : { "builtInItems", "clipboardItems" }) {
        ScriptObject* choices = objectField(receiver, name);
        pondrak::setPrivateField(copy, name, choices ? callClone(choices, env)->toAtom() : nullObjectAtom);
    }
    for (const char* name : { "clipboardMenu", "link" })
        pondrak::setPrivateField(copy, name, pondrak::privateField(receiver, name));
    return player::asMenu(copy);
}

// --- ContextMenuItem

Atom glimt_ui_ContextMenuItem_iinit(player::MenuItemObject* receiver, String* caption, bool separatorBefore, bool enabled, bool visible, MethodEnv* env)
{
    glimt_display_NativeMenuItem_iinit(receiver, caption, false, env);
    pondrak::setPrivateField(receiver, "enabled", enabled ? trueAtom : falseAtom);
    pondrak::setPrivateField(receiver, "separatorBefore", separatorBefore ? trueAtom : falseAtom);
    pondrak::setPrivateField(receiver, "visible", visible ? trueAtom : falseAtom);
    return undefinedAtom;
}

String* glimt_ui_ContextMenuItem_get_caption(player::MenuItemObject* receiver, MethodEnv* env)
{
    return glimt_display_NativeMenuItem_get_label(receiver, env);
}

Atom glimt_ui_ContextMenuItem_set_caption(player::MenuItemObject* receiver, String* value, MethodEnv* env)
{
    return glimt_display_NativeMenuItem_set_label(receiver, value, env);
}

player::MenuItemObject* glimt_ui_ContextMenuItem_clone(player::MenuItemObject* receiver, MethodEnv* env)
{
    ClassClosure* cls = eventsOf(env).apiClass(ApiClass::ContextMenuItem);
    Atom argv[] = { cls->toAtom(), pondrak::privateField(receiver, "_label"), pondrak::privateField(receiver, "separatorBefore"),
        pondrak::privateField(receiver, "enabled"), pondrak::privateField(receiver, "visible") };
    ScriptObject* copy = api::display::objectOfAtom(cls->construct(4, argv));
    copyItemState(receiver, copy, env);
    return player::asMenuItem(copy);
}

// --- ContextMenuBuiltInItems and ContextMenuClipboardItems

// Every one of the player's items is shown.
Atom glimt_ui_ContextMenuBuiltInItems_iinit(ScriptObject* receiver, MethodEnv*)
{
    for (const char* name : kBuiltInItemNames)
        pondrak::setPrivateField(receiver, name, trueAtom);
    return undefinedAtom;
}

ScriptObject* glimt_ui_ContextMenuBuiltInItems_clone(ScriptObject* receiver, MethodEnv* env)
{
    return copyChoices(receiver, ApiClass::ContextMenuBuiltInItems, kBuiltInItemNames, env);
}

// Only "Select All" is enabled.
Atom glimt_ui_ContextMenuClipboardItems_iinit(ScriptObject* receiver, MethodEnv*)
{
    pondrak::setPrivateField(receiver, "selectAll", trueAtom);
    return undefinedAtom;
}

ScriptObject* glimt_ui_ContextMenuClipboardItems_clone(ScriptObject* receiver, MethodEnv* env)
{
    return copyChoices(receiver, ApiClass::ContextMenuClipboardItems, kClipboardItemNames, env);
}

// --- ContextMenuEvent

Atom glimt_events_ContextMenuEvent_iinit(ScriptObject* receiver, String* type, bool bubbles, bool cancelable,
    ScriptObject* mouseTarget, ScriptObject* contextMenuOwner, MethodEnv* env)
{
    glimt_events_Event_iinit(receiver, type, bubbles, cancelable, env);
    pondrak::setPrivateField(receiver, "mouseTarget", mouseTarget ? mouseTarget->toAtom() : nullObjectAtom);
    pondrak::setPrivateField(receiver, "contextMenuOwner", contextMenuOwner ? contextMenuOwner->toAtom() : nullObjectAtom);
    return undefinedAtom;
}

ScriptObject* glimt_events_ContextMenuEvent_clone(ScriptObject* receiver, MethodEnv* env)
{
    return cloneWithVariables(
        receiver, ApiClass::ContextMenuEvent, { "mouseTarget", "contextMenuOwner", "isMouseTargetInaccessible" }, env);
}

String* glimt_events_ContextMenuEvent_toString(ScriptObject* receiver, MethodEnv* env)
{
    AvmCore* core = env->toplevel()->core();
    Atom names[] = { core->internConstantStringLatin1("type")->toAtom(),
        core->internConstantStringLatin1("bubbles")->toAtom(), core->internConstantStringLatin1("cancelable")->toAtom(),
        core->internConstantStringLatin1("eventPhase")->toAtom(),
        core->internConstantStringLatin1("mouseTarget")->toAtom(),
        core->internConstantStringLatin1("contextMenuOwner")->toAtom() };
    return glimt_events_Event_formatToString(
        receiver, core->internConstantStringLatin1("ContextMenuEvent"), names, uint32_t(std::size(names)), env);
}

} // namespace pondrak::playerlib

// --- The platform's reports

namespace player {

namespace {

bool runMenuReport(PlayerAvmCore& core, const std::function<bool()>& work)
{
    if (!core.canDispatchEvents())
        return false;
    bool prevented = false;
    pondrak::embed::Report report = core.runNative([&] { prevented = work(); });
    return report.completed() && prevented;
}

} // namespace

bool reportMenuPreparing(PlayerAvmCore& core, pondrak::ScriptObject* menu)
{
    return runMenuReport(core, [&] {
        return pondrak::playerlib::dispatchMenuEvent(core.events(), menu, core.internConstantStringLatin1("preparing"));
    });
}

bool reportMenuDisplaying(PlayerAvmCore& core, pondrak::ScriptObject* menu)
{
    return runMenuReport(core, [&] {
        return pondrak::playerlib::dispatchMenuEvent(core.events(), menu, core.internConstantStringLatin1("displaying"));
    });
}

bool reportMenuItemSelected(PlayerAvmCore&, pondrak::ScriptObject* item)
{
    return asMenuItem(item)->platformItem()->dispatch(true, 0) != 0;
}

bool dispatchMenuItemSelect(PlayerAvmCore& core, pondrak::ScriptObject* item)
{
    return runMenuReport(core, [&] { return pondrak::playerlib::dispatchItemSelect(core, item); });
}

} // namespace player
