// The compiled methods of the icon classes: Icon (a plain holder of bitmaps), InteractiveIcon
// (an icon the system draws and sizes, whose members only its kinds have), the window's icon
// over its window's platform window, and the dock and tray icons, which this desktop has none
// of: scripts cannot make them, and without a platform icon they keep only what they are told.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "api/display/BitmapDataObject.h"
#include "player/library/LibrarySupport.h"
#include "player/library/app/AppSupport.h"
#include "player/library/app/NativeWindowHost.h"
#include "player/library/menus/MenuObjects.h"
#include "shared/messages/PlayerErrors.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/String.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/CoreClasses.h"

#include <cstdint>

namespace pondrak::playerlib {

using api::display::ApiClass;
using player::app::IconPicture;
using player::app::PlatformNativeWindow;

namespace {

// An array of 2^29 - 1 elements or more is refused before anything is read.
constexpr uint32_t kLargestIconList = 536870911;

} // namespace

// The bitmap an element stands for: a BitmapData with pixels, or a Bitmap's; ArgumentError
// 2005 for anything else.
api::display::BitmapDataObject* iconBitmapOf(Atom element, MethodEnv* env)
{
    ScriptObject* object = objectOf(element);
    auto* bitmap = dynamic_cast<api::display::BitmapDataObject*>(object);
    api::display::EventSystem& events = eventsOf(env);
    if (!bitmap && object && events.isInstanceOf(object, ApiClass::Bitmap))
        bitmap = dynamic_cast<api::display::BitmapDataObject*>(events.objectField(object, api::display::Field::BitmapBitmapData));
    if (!bitmap || !bitmap->valid())
        env->toplevel()->throwArgumentError(kIncorrectParameterTypeError, env->toplevel()->core()->internStringLatin1("0"),
            env->toplevel()->core()->internStringLatin1("BitmapData"));
    return bitmap;
}

void checkIconBitmaps(ArrayObject* bitmaps, MethodEnv* env)
{
    if (!bitmaps)
        env->toplevel()->throwNullArgumentError("bitmaps");
    if (bitmaps->get_length() >= kLargestIconList)
        playerCore(env)->throwFormattedError(BuiltinClassId::ArgumentError, player::kBufferTooBigError, {});
    for (uint32_t i = 0; i < bitmaps->get_length(); ++i)
        iconBitmapOf(bitmaps->getUintProperty(i), env);
}

// --- glimt.desktop.Icon

Atom glimt_desktop_Icon_iinit(ScriptObject* receiver, MethodEnv* env)
{
    return glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
}

// --- glimt.desktop.InteractiveIcon: the system's icons; its own members are its kinds'.

// Only the window's icon may be made by a script: the dock's and the tray's come from the
// system (none on this desktop).
Atom glimt_desktop_InteractiveIcon_iinit(ScriptObject* receiver, MethodEnv* env)
{
    api::display::EventSystem& events = eventsOf(env);
    if (!events.isInstanceOf(receiver, ApiClass::NativeWindowIcon)) {
        const char* name = events.isInstanceOf(receiver, ApiClass::DockIcon) ? "DockIcon"
            : events.isInstanceOf(receiver, ApiClass::SystemTrayIcon)        ? "SystemTrayIcon"
                                                                             : "InteractiveIcon";
        env->toplevel()->throwArgumentError(kNotInstantiableError, name);
    }
    return glimt_desktop_Icon_iinit(receiver, env);
}

namespace {

[[noreturn]] void refuseInteractiveIconMember(MethodEnv* env)
{
    playerCore(env)->throwFormattedError(BuiltinClassId::IllegalOperationError, player::kStageNotImplementedError, {});
}

} // namespace

ArrayObject* glimt_desktop_InteractiveIcon_get_bitmaps(ScriptObject*, MethodEnv* env)
{
    refuseInteractiveIconMember(env);
}

Atom glimt_desktop_InteractiveIcon_set_bitmaps(ScriptObject*, ArrayObject*, MethodEnv* env)
{
    refuseInteractiveIconMember(env);
}

int32_t glimt_desktop_InteractiveIcon_get_width(ScriptObject*, MethodEnv* env)
{
    refuseInteractiveIconMember(env);
}

int32_t glimt_desktop_InteractiveIcon_get_height(ScriptObject*, MethodEnv* env)
{
    refuseInteractiveIconMember(env);
}

} // namespace pondrak::playerlib

namespace pondrak::playerlib {

// --- glimt.desktop.DockIcon and SystemTrayIcon: without a platform icon (none on this desktop)
// the bitmaps read as an empty list, the size is 0, a menu is not kept, a bounce does nothing
// and a tooltip is only remembered.

Atom glimt_desktop_DockIcon_iinit(ScriptObject* receiver, MethodEnv* env)
{
    return glimt_desktop_InteractiveIcon_iinit(receiver, env);
}

ArrayObject* glimt_desktop_DockIcon_get_bitmaps(ScriptObject*, MethodEnv* env)
{
    return ArrayObject::create(builtinClassOf(env, BuiltinClassId::Array), 0);
}

Atom glimt_desktop_SystemTrayIcon_iinit(ScriptObject* receiver, MethodEnv* env)
{
    return glimt_desktop_InteractiveIcon_iinit(receiver, env);
}

// The tray's icon answers as the dock's does.
ArrayObject* glimt_desktop_SystemTrayIcon_get_bitmaps(ScriptObject* receiver, MethodEnv* env)
{
    return glimt_desktop_DockIcon_get_bitmaps(receiver, env);
}

Atom glimt_desktop_SystemTrayIcon_set_bitmaps(ScriptObject* receiver, ArrayObject* value, MethodEnv* env)
{
    return glimt_desktop_DockIcon_set_bitmaps(receiver, value, env);
}

int32_t glimt_desktop_SystemTrayIcon_get_width(ScriptObject* receiver, MethodEnv* env)
{
    return glimt_desktop_DockIcon_get_width(receiver, env);
}

int32_t glimt_desktop_SystemTrayIcon_get_height(ScriptObject* receiver, MethodEnv* env)
{
    return glimt_desktop_DockIcon_get_height(receiver, env);
}

player::MenuObject* glimt_desktop_SystemTrayIcon_get_menu(ScriptObject* receiver, MethodEnv* env)
{
    return glimt_desktop_DockIcon_get_menu(receiver, env);
}

Atom glimt_desktop_SystemTrayIcon_set_menu(ScriptObject* receiver, player::MenuObject* value, MethodEnv* env)
{
    return glimt_desktop_DockIcon_set_menu(receiver, value, env);
}

void makeIconClasses(ClassMaker& maker)
{
    ClassClosure* icon = maker.make(classIndex_glimt_desktop_Icon, maker.made(classIndex_glimt_events_EventDispatcher),
        ApiClass::Icon);
    ClassClosure* interactive = maker.make(classIndex_glimt_desktop_InteractiveIcon, icon);
    maker.make(classIndex_glimt_desktop_NativeWindowIcon, interactive, ApiClass::NativeWindowIcon);
    maker.make(classIndex_glimt_desktop_DockIcon, interactive, ApiClass::DockIcon);
    maker.make(classIndex_glimt_desktop_SystemTrayIcon, interactive, ApiClass::SystemTrayIcon);
}

} // namespace pondrak::playerlib
