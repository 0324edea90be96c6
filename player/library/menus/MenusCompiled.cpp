// The compiled methods of glimt.display's NativeMenu and NativeMenuItem: a menu keeps its items
// in order in a private array, an item the menu it belongs to and the submenu it opens. This
// device has no menus of its own to show them in.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "player/library/LibrarySupport.h"
#include "player/library/input/InputEventFields.h"
#include "player/messages/PlayerErrors.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/String.h"
#include "vm/library/CoreClasses.h"

namespace pondrak::playerlib {

using api::display::ApiClass;
using player::eventVariable;
using player::setEventVariable;

namespace {

// The control key: what a key equivalent is pressed with unless a script says otherwise.
constexpr int32_t kControlKey = 17;

ArrayObject* menuArray(MethodEnv* env)
{
    return ArrayObject::create(builtinClassOf(env, BuiltinClassId::Array), 0);
}

ArrayObject* itemsOf(ScriptObject* menu)
{
    return static_cast<ArrayObject*>(api::display::objectOfAtom(eventVariable(menu, "_items")));
}

ScriptObject* objectVariable(ScriptObject* object, const char* name)
{
    return api::display::objectOfAtom(eventVariable(object, name));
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
    if (ScriptObject* submenu = objectVariable(item, "_submenu"))
        setEventVariable(submenu, "_parent", eventVariable(item, "_menu"));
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

} // namespace

void makeMenuClasses(ClassMaker& maker)
{
    ClassClosure* dispatcher = maker.made(classIndex_glimt_events_EventDispatcher);
    maker.make(classIndex_glimt_display_NativeMenu, dispatcher, ApiClass::NativeMenu);
    maker.make(classIndex_glimt_display_NativeMenuItem, dispatcher, ApiClass::NativeMenuItem);
}

// --- NativeMenu

// Only the main player has menus: a worker is refused with 3731.
Atom glimt_display_NativeMenu_iinit(ScriptObject* receiver, MethodEnv* env)
{
    glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
    player::PlayerAvmCore* core = playerCore(env);
    if (core->isWorkerCore())
        core->throwFormattedError(BuiltinClassId::IllegalOperationError, player::kNotAvailableInContextError, {});
    setEventVariable(receiver, "_items", menuArray(env)->toAtom());
    return undefinedAtom;
}

bool glimt_display_NativeMenu_static_get_isSupported(ClassClosure*, MethodEnv*)
{
    return false;
}

ScriptObject* glimt_display_NativeMenu_get_parent(ScriptObject* receiver, MethodEnv*)
{
    return objectVariable(receiver, "_parent");
}

int32_t glimt_display_NativeMenu_get_numItems(ScriptObject* receiver, MethodEnv*)
{
    return itemCount(receiver);
}

// A copy: changing it leaves the menu as it is.
ArrayObject* glimt_display_NativeMenu_get_items(ScriptObject* receiver, MethodEnv* env)
{
    ArrayObject* copy = menuArray(env);
    int32_t count = itemCount(receiver);
    for (int32_t i = 0; i < count; ++i)
        copy->insertAt(i, itemAt(receiver, i)->toAtom());
    return copy;
}

Atom glimt_display_NativeMenu_set_items(ScriptObject* receiver, ArrayObject* value, MethodEnv* env)
{
    glimt_display_NativeMenu_removeAllItems(receiver, env);
    if (!value)
        return undefinedAtom;
    uint32_t count = value->get_length();
    for (uint32_t i = 0; i < count; ++i)
        glimt_display_NativeMenu_addItem(receiver, api::display::objectOfAtom(value->getUintProperty(i)), env);
    return undefinedAtom;
}

ScriptObject* glimt_display_NativeMenu_addItem(ScriptObject* receiver, ScriptObject* item, MethodEnv* env)
{
    checkItem(item, env);
    return glimt_display_NativeMenu_addItemAt(receiver, item, itemCount(receiver), env);
}

// An item belongs to one menu at a time: one that another menu holds is refused (2004), one this
// menu holds moves to the index.
ScriptObject* glimt_display_NativeMenu_addItemAt(ScriptObject* receiver, ScriptObject* item, int32_t index, MethodEnv* env)
{
    checkItem(item, env);
    ScriptObject* owner = objectVariable(item, "_menu");
    if (owner && owner != receiver)
        env->toplevel()->throwArgumentError(kInvalidParameterError);
    if (owner == receiver) {
        checkIndex(index, itemCount(receiver) - 1, env);
        itemsOf(receiver)->removeAt(int32_t(indexOf(receiver, item)));
    } else {
        checkIndex(index, itemCount(receiver), env);
    }
    itemsOf(receiver)->insertAt(index, item->toAtom());
    setEventVariable(item, "_menu", receiver->toAtom());
    setSubmenuParent(item);
    return item;
}

bool glimt_display_NativeMenu_containsItem(ScriptObject* receiver, ScriptObject* item, MethodEnv*)
{
    return item && indexOf(receiver, item) >= 0;
}

ScriptObject* glimt_display_NativeMenu_getItemAt(ScriptObject* receiver, int32_t index, MethodEnv* env)
{
    checkIndex(index, itemCount(receiver) - 1, env);
    return itemAt(receiver, index);
}

// The first item of the name; null when none has it.
ScriptObject* glimt_display_NativeMenu_getItemByName(ScriptObject* receiver, String* name, MethodEnv* env)
{
    int32_t count = itemCount(receiver);
    for (int32_t i = 0; i < count; ++i) {
        ScriptObject* item = itemAt(receiver, i);
        String* itemName = player::stringVariable(item, "name");
        if (name ? (itemName && itemName->equals(name)) : !itemName)
            return item;
    }
    (void)env;
    return nullptr;
}

ScriptObject* glimt_display_NativeMenu_removeItem(ScriptObject* receiver, ScriptObject* item, MethodEnv* env)
{
    checkItem(item, env);
    return glimt_display_NativeMenu_removeItemAt(receiver, indexOf(receiver, item), env);
}

ScriptObject* glimt_display_NativeMenu_removeItemAt(ScriptObject* receiver, int32_t index, MethodEnv* env)
{
    checkIndex(index, itemCount(receiver) - 1, env);
    ScriptObject* item = itemAt(receiver, index);
    itemsOf(receiver)->removeAt(int32_t(index));
    setEventVariable(item, "_menu", nullObjectAtom);
    setSubmenuParent(item);
    return item;
}

Atom glimt_display_NativeMenu_removeAllItems(ScriptObject* receiver, MethodEnv* env)
{
    while (itemCount(receiver) > 0)
        glimt_display_NativeMenu_removeItemAt(receiver, itemCount(receiver) - 1, env);
    return undefinedAtom;
}

int32_t glimt_display_NativeMenu_getItemIndex(ScriptObject* receiver, ScriptObject* item, MethodEnv*)
{
    return item ? indexOf(receiver, item) : -1;
}

Atom glimt_display_NativeMenu_setItemIndex(ScriptObject* receiver, ScriptObject* item, int32_t index, MethodEnv* env)
{
    checkItem(item, env);
    if (indexOf(receiver, item) < 0)
        env->toplevel()->throwArgumentError(kInvalidParameterError);
    glimt_display_NativeMenu_addItemAt(receiver, item, index, env);
    return undefinedAtom;
}

ScriptObject* glimt_display_NativeMenu_addSubmenu(ScriptObject* receiver, ScriptObject* submenu, String* label, MethodEnv* env)
{
    return glimt_display_NativeMenu_addSubmenuAt(receiver, submenu, itemCount(receiver), label, env);
}

// A new item of the label that opens the submenu.
ScriptObject* glimt_display_NativeMenu_addSubmenuAt(
    ScriptObject* receiver, ScriptObject* submenu, int32_t index, String* label, MethodEnv* env)
{
    if (!submenu)
        env->toplevel()->throwNullArgumentError("submenu");
    checkIndex(index, itemCount(receiver), env);
    ScriptObject* item = newItem(label, false, env);
    setEventVariable(item, "_submenu", submenu->toAtom());
    return glimt_display_NativeMenu_addItemAt(receiver, item, index, env);
}

// The device shows no menus of its own.
Atom glimt_display_NativeMenu_display(ScriptObject*, ScriptObject*, double, double, MethodEnv*)
{
    return undefinedAtom;
}

// A new menu with a clone of each item.
ScriptObject* glimt_display_NativeMenu_clone(ScriptObject* receiver, MethodEnv* env)
{
    ScriptObject* copy = newMenu(env);
    int32_t count = itemCount(receiver);
    for (int32_t i = 0; i < count; ++i)
        glimt_display_NativeMenu_addItem(copy, glimt_display_NativeMenuItem_clone(itemAt(receiver, i), env), env);
    return copy;
}

// --- NativeMenuItem

// Enabled, unchecked, without a mnemonic; its key equivalent is pressed with Control.
Atom glimt_display_NativeMenuItem_iinit(ScriptObject* receiver, String* label, bool isSeparator, MethodEnv* env)
{
    glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
    setEventVariable(receiver, "_label", label ? label->toAtom() : nullStringAtom);
    setEventVariable(receiver, "_isSeparator", isSeparator ? trueAtom : falseAtom);
    setEventVariable(receiver, "enabled", trueAtom);
    setEventVariable(receiver, "mnemonicIndex", AvmCore::intToAtom(-1));
    setEventVariable(receiver, "_keyEquivalent", env->toplevel()->core()->emptyString()->toAtom());
    ArrayObject* modifiers = menuArray(env);
    modifiers->insertAt(0, AvmCore::intToAtom(kControlKey));
    setEventVariable(receiver, "_keyEquivalentModifiers", modifiers->toAtom());
    return undefinedAtom;
}

ScriptObject* glimt_display_NativeMenuItem_get_menu(ScriptObject* receiver, MethodEnv*)
{
    return objectVariable(receiver, "_menu");
}

bool glimt_display_NativeMenuItem_get_isSeparator(ScriptObject* receiver, MethodEnv*)
{
    return eventVariable(receiver, "_isSeparator") == trueAtom;
}

String* glimt_display_NativeMenuItem_get_label(ScriptObject* receiver, MethodEnv*)
{
    return player::stringVariable(receiver, "_label");
}

Atom glimt_display_NativeMenuItem_set_label(ScriptObject* receiver, String* value, MethodEnv*)
{
    setEventVariable(receiver, "_label", value ? value->toAtom() : nullStringAtom);
    return undefinedAtom;
}

String* glimt_display_NativeMenuItem_get_keyEquivalent(ScriptObject* receiver, MethodEnv*)
{
    return player::stringVariable(receiver, "_keyEquivalent");
}

// null clears the key equivalent.
Atom glimt_display_NativeMenuItem_set_keyEquivalent(ScriptObject* receiver, String* value, MethodEnv* env)
{
    setEventVariable(receiver, "_keyEquivalent", (value ? value : env->toplevel()->core()->emptyString())->toAtom());
    return undefinedAtom;
}

// A copy: changing it leaves the item as it is.
ArrayObject* glimt_display_NativeMenuItem_get_keyEquivalentModifiers(ScriptObject* receiver, MethodEnv* env)
{
    ArrayObject* copy = menuArray(env);
    auto* modifiers = static_cast<ArrayObject*>(objectVariable(receiver, "_keyEquivalentModifiers"));
    uint32_t count = modifiers ? modifiers->get_length() : 0;
    for (uint32_t i = 0; i < count; ++i)
        copy->insertAt(int32_t(i), modifiers->getUintProperty(i));
    return copy;
}

Atom glimt_display_NativeMenuItem_set_keyEquivalentModifiers(ScriptObject* receiver, ArrayObject* value, MethodEnv* env)
{
    ArrayObject* copy = menuArray(env);
    uint32_t count = value ? value->get_length() : 0;
    for (uint32_t i = 0; i < count; ++i)
        copy->insertAt(int32_t(i), value->getUintProperty(i));
    setEventVariable(receiver, "_keyEquivalentModifiers", copy->toAtom());
    return undefinedAtom;
}

ScriptObject* glimt_display_NativeMenuItem_get_submenu(ScriptObject* receiver, MethodEnv*)
{
    return objectVariable(receiver, "_submenu");
}

// The submenu left behind no longer has a parent; the new one's parent is the item's menu.
Atom glimt_display_NativeMenuItem_set_submenu(ScriptObject* receiver, ScriptObject* value, MethodEnv*)
{
    if (ScriptObject* old = objectVariable(receiver, "_submenu"))
        setEventVariable(old, "_parent", nullObjectAtom);
    setEventVariable(receiver, "_submenu", value ? value->toAtom() : nullObjectAtom);
    setSubmenuParent(receiver);
    return undefinedAtom;
}

// A new item like this one, in no menu; its submenu is cloned too.
ScriptObject* glimt_display_NativeMenuItem_clone(ScriptObject* receiver, MethodEnv* env)
{
    ScriptObject* copy = newItem(glimt_display_NativeMenuItem_get_label(receiver, env),
        glimt_display_NativeMenuItem_get_isSeparator(receiver, env), env);
    for (const char* name : { "name", "checked", "enabled", "data", "mnemonicIndex", "_keyEquivalent" })
        setEventVariable(copy, name, eventVariable(receiver, name));
    glimt_display_NativeMenuItem_set_keyEquivalentModifiers(
        copy, glimt_display_NativeMenuItem_get_keyEquivalentModifiers(receiver, env), env);
    if (ScriptObject* submenu = objectVariable(receiver, "_submenu"))
        setEventVariable(copy, "_submenu", glimt_display_NativeMenu_clone(submenu, env)->toAtom());
    return copy;
}

} // namespace pondrak::playerlib
