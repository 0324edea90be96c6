// The compiled methods of Security, Multitouch and the rest of System. The domains scripts allow
// go to the caller's security domain; a touch service and a clipboard do not exist yet: the
// choices scripts make are kept in the class objects and answered back, with the argument
// errors in place.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "api/display/BitmapDataObject.h"
#include "api/display/SecurityClasses.h"
#include "net/url/UrlResolution.h"
#include "net/url/security/HostPageAccess.h"
#include "player/view/PlayerInput.h"
#include "player/view/View.h"
#include "player/security/PolicyFileLoads.h"
#include "player/security/SecurityContext.h"
#include "player/library/GeomSupport.h"
#include "shared/messages/PlayerErrors.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/String.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/Vector/VectorNatives.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>

namespace pondrak::playerlib {

using api::display::InputMode;

namespace {

constexpr const char* kInputModeNames[] = { "none", "touchPoint", "gesture" };

// Every argument converted to a string (which may run script code); a domain holding a NUL
// character is refused for allowDomain.
void checkDomains(Atom* domains, uint32_t count, bool refuseNul, MethodEnv* env)
{
    player::PlayerAvmCore* core = playerCore(env);
    if (count == 0) {
        core->throwFormattedError(BuiltinClassId::ArgumentError, player::kTooFewArgumentsError,
            { core->internConstantStringLatin1("0"), core->internConstantStringLatin1("1") });
    }
    for (uint32_t i = 0; i < count; ++i) {
        String* domain = core->atomToString(domains[i]);
        if (refuseNul && domain && domain->indexOfCharCode(0, 0, domain->length()) >= 0)
            core->throwFormattedError(BuiltinClassId::SecurityError, player::kOnlyStringDomainsError, {});
    }
}

// The checked domains become permissions of the caller's security domain. Made in a frame of
// its own: the strings here are gone before anything may throw again.
[[gnu::noinline]] void allowDomains(Atom* domains, uint32_t count, bool insecure, MethodEnv* env)
{
    player::PlayerAvmCore* core = playerCore(env);
    player::SecurityContext* caller = core->callerSecurityContext();
    if (!caller)
        return;
    for (uint32_t i = 0; i < count; ++i) {
        String* domain = core->atomToString(domains[i]);
        neturl::grantAccess(*caller, { domain ? player::PlayerAvmCore::utf8(domain) : std::string() }, insecure);
    }
}

} // namespace

// --- glimt.system.Security

Atom glimt_system_Security_static_allowDomain(
    api::display::SecurityClass*, Atom* domains, uint32_t count, MethodEnv* env)
{
    checkDomains(domains, count, true, env);
    allowDomains(domains, count, false, env);
    return undefinedAtom;
}

Atom glimt_system_Security_static_allowInsecureDomain(
    api::display::SecurityClass*, Atom* domains, uint32_t count, MethodEnv* env)
{
    checkDomains(domains, count, false, env);
    allowDomains(domains, count, true, env);
    return undefinedAtom;
}

// The file joins the policy files the caller's later loads consult; it is fetched at the next
// frame's URL step, and only when the caller could load data from it.
Atom glimt_system_Security_static_loadPolicyFile(api::display::SecurityClass*, String* url, MethodEnv* env)
{
    checkNotNull(url, "url", env);
    player::PlayerAvmCore* core = playerCore(env);
    player::SecurityContext* caller = core->callerSecurityContext();
    player::PolicyFileLoads* policyFiles = core->policyFiles();
    if (!caller || !policyFiles)
        return undefinedAtom;
    policyFiles->loadPolicyFileFor(player::PlayerAvmCore::utf8(url), *caller);
    return undefinedAtom;
}

// The sandbox of the calling code; the player's own calls are trusted local code.
String* glimt_system_Security_static_get_sandboxType(api::display::SecurityClass*, MethodEnv* env)
{
    player::SecurityContext* caller = playerCore(env)->callerSecurityContext();
    player::SandboxType type = caller ? caller->sandboxType() : player::SandboxType::LocalTrusted;
    return env->toplevel()->core()->internConstantStringLatin1(player::sandboxTypeName(type));
}

String* glimt_system_Security_static_get_pageDomain(api::display::SecurityClass*, MethodEnv* env)
{
    player::PlayerAvmCore* core = playerCore(env);
    neturl::SecurityContextTable* table = core->security().contextTable();
    int status = 0;
    neturl::SecurityContext* page = table ? neturl::getHostPageContext(*table, &status) : nullptr;
    player::SecurityContext* caller = core->callerSecurityContext();
    if (!page)
        return nullptr;
    const std::string& pageURL = page->getActualURL();
    bool pageSecure = neturl::startsWithAfterSpace(pageURL, "https:");
    bool callerSecure = caller && neturl::startsWithAfterSpace(caller->getActualURL(), "https:");
    neturl::UrlResolution url(pageURL);
    if (pageSecure != callerSecure || (url.kind != neturl::UrlKind::Http))
        return nullptr;
    std::string root = pageURL.substr(0, pageURL.find(':')) + "://" + url.getHost() + "/";
    return core->internStringLatin1(root.c_str());
}

bool glimt_system_Security_static_get_exactSettings(api::display::SecurityClass* security, MethodEnv*)
{
    return security->exactSettings;
}

Atom glimt_system_Security_static_set_exactSettings(api::display::SecurityClass* security, bool value, MethodEnv* env)
{
    if (security->exactSettingsUsed)
        playerCore(env)->throwFormattedError(BuiltinClassId::SecurityError, player::kExactSettingsUsedError, {});
    security->exactSettings = value;
    return undefinedAtom;
}

bool glimt_system_Security_static_get_disableGVM1Loading(api::display::SecurityClass* security, MethodEnv*)
{
    return security->disableLegacyLoading;
}

Atom glimt_system_Security_static_set_disableGVM1Loading(api::display::SecurityClass* security, bool value, MethodEnv*)
{
    security->disableLegacyLoading = value;
    return undefinedAtom;
}

// --- glimt.ui.Multitouch

String* glimt_ui_Multitouch_static_get_inputMode(api::display::MultitouchClass* multitouch, MethodEnv* env)
{
    return env->toplevel()->core()->internConstantStringLatin1(kInputModeNames[int(multitouch->inputMode)]);
}

Atom glimt_ui_Multitouch_static_set_inputMode(api::display::MultitouchClass* multitouch, String* value, MethodEnv* env)
{
    checkNotNull(value, "inputMode", env);
    AvmCore* core = env->toplevel()->core();
    String* name = core->internString(value);
    for (int mode = 0; mode < 3; ++mode) {
        if (name == core->internConstantStringLatin1(kInputModeNames[mode])) {
            multitouch->inputMode = InputMode(mode);
            return undefinedAtom;
        }
    }
    env->toplevel()->throwArgumentError(kInvalidEnumValueError, "inputMode");
}

// A new Vector.<String> of the gesture names on a device with gesture events; null otherwise.
Atom glimt_ui_Multitouch_static_get_supportedGestures(api::display::MultitouchClass*, MethodEnv* env)
{
    if (!deviceFactsOf(env).supportsGestureEvents)
        return nullObjectAtom;
    auto* vectors = static_cast<VectorClass*>(builtinClassOf(env, BuiltinClassId::Vector));
    ClassClosure* stringVector = vectors->typedClass(builtinClassOf(env, BuiltinClassId::String));
    Atom argv[1] = { stringVector->toAtom() };
    auto* names = static_cast<ObjectVectorObject*>(api::display::objectOfAtom(stringVector->construct(0, argv)));
    AvmCore* core = env->toplevel()->core();
    for (const char* name : player::kSupportedGestureNames)
        names->setUintProperty(names->get_length(), core->internConstantStringLatin1(name)->toAtom());
    return names->toAtom();
}

int32_t glimt_ui_Multitouch_static_get_maxTouchPoints(api::display::MultitouchClass*, MethodEnv* env)
{
    return deviceFactsOf(env).maxTouchPoints;
}

bool glimt_ui_Multitouch_static_get_supportsTouchEvents(api::display::MultitouchClass*, MethodEnv* env)
{
    return deviceFactsOf(env).supportsTouchEvents;
}

bool glimt_ui_Multitouch_static_get_supportsGestureEvents(api::display::MultitouchClass*, MethodEnv* env)
{
    return deviceFactsOf(env).supportsGestureEvents;
}

bool glimt_ui_Multitouch_static_get_mapTouchToMouse(api::display::MultitouchClass* multitouch, MethodEnv*)
{
    return multitouch->mapTouchToMouse;
}

Atom glimt_ui_Multitouch_static_set_mapTouchToMouse(api::display::MultitouchClass* multitouch, bool value, MethodEnv*)
{
    multitouch->mapTouchToMouse = value;
    return undefinedAtom;
}

// --- glimt.system.System: the clipboard, pausing and the console

// The device has no clipboard here: the text goes nowhere once it is checked.
Atom glimt_system_System_static_setClipboard(ClassClosure*, String* text, MethodEnv* env)
{
    checkNotNull(text, "text", env);
    return undefinedAtom;
}

} // namespace pondrak::playerlib

// --- glimt.ui.Mouse and MouseCursorData

namespace pondrak::playerlib {

using api::display::MouseClass;

namespace {

// The cursor kinds scripts name, by kind index.
constexpr const char* kMouseCursorNames[] = { "auto", "arrow", "button", "hand", "ibeam" };

std::u16string mouseCursorNameOf(const String* name)
{
    std::u16string units;
    units.reserve(size_t(name->length()));
    for (int32_t i = 0; i < name->length(); ++i)
        units.push_back(char16_t(name->charAt(i)));
    return units;
}

// A device with a pointer has a cursor; a touch screen has none, and there the cursor members
// change nothing.
bool deviceHasMouseCursor(MethodEnv* env)
{
    return deviceFactsOf(env).touchscreen == player::TouchscreenKind::None;
}

// Chooses the registered cursor of that name, its first frame showing from now; false when none
// is registered under it.
bool chooseRegisteredCursor(MouseClass* mouse, const String* value, MethodEnv* env)
{
    std::u16string name = mouseCursorNameOf(value);
    if (!mouse->findRegistered(name))
        return false;
    mouse->cursorKind = MouseClass::kRegisteredCursor;
    mouse->registeredCursor = std::move(name);
    mouse->registeredCursorChosenAt = playerCore(env)->corePlayer().getTimer();
    return true;
}

// The frames of a cursor's data: a Vector of BitmapData (or one BitmapData); entries that are
// not bitmaps are passed over. Reading the frames runs no script code of the caller's.
template<typename Visit>
void forEachCursorFrame(ScriptObject* holder, Visit&& visit)
{
    if (!holder)
        return;
    if (auto* bitmap = dynamic_cast<api::display::BitmapDataObject*>(holder)) {
        visit(bitmap);
        return;
    }
    auto* frames = dynamic_cast<ObjectVectorObject*>(holder);
    if (!frames)
        return;
    for (uint32_t i = 0; i < frames->get_length(); ++i) {
        if (auto* bitmap = dynamic_cast<api::display::BitmapDataObject*>(api::display::objectOfAtom(frames->getUintProperty(i))))
            visit(bitmap);
    }
}

// A cursor image of the bitmap's straight pixels, its hot spot from the cursor's Point (the
// origin without one).
std::shared_ptr<const platform::window::CursorImage> cursorImageOf(
    const api::display::BitmapDataObject* bitmap, double hotX, double hotY)
{
    if (!bitmap || bitmap->width() <= 0 || bitmap->height() <= 0)
        return nullptr;
    auto image = std::make_shared<platform::window::CursorImage>();
    image->width = bitmap->width();
    image->height = bitmap->height();
    image->hotX = std::isfinite(hotX) ? int32_t(std::clamp(hotX, 0.0, double(image->width - 1))) : 0;
    image->hotY = std::isfinite(hotY) ? int32_t(std::clamp(hotY, 0.0, double(image->height - 1))) : 0;
    image->pixels.reserve(size_t(image->width) * size_t(image->height));
    for (int32_t y = 0; y < image->height; ++y) {
        for (int32_t x = 0; x < image->width; ++x)
            image->pixels.push_back(bitmap->getPixel32(x, y));
    }
    return image;
}

void registerMouseCursor(MouseClass* mouse, const String* value, MouseClass::RegisteredCursor cursor)
{
    cursor.name = mouseCursorNameOf(value);
    for (MouseClass::RegisteredCursor& known : mouse->registered) {
        if (known.name == cursor.name) {
            known = std::move(cursor);
            return;
        }
    }
    mouse->registered.push_back(std::move(cursor));
}

// A cursor shown when it is unregistered gives way to the automatic one.
void unregisterMouseCursorName(MouseClass* mouse, const String* value)
{
    std::u16string name = mouseCursorNameOf(value);
    std::erase_if(mouse->registered, [&](const MouseClass::RegisteredCursor& cursor) { return cursor.name == name; });
    if (mouse->cursorKind == MouseClass::kRegisteredCursor && mouse->registeredCursor == name) {
        mouse->cursorKind = 0;
        mouse->registeredCursor.clear();
    }
}

// The view of the caller's player shows the new choice at once.
void showMouseChoice(MethodEnv* env)
{
    if (player::PlayerInput* input = playerCore(env)->input())
        input->view().updateCursor();
}

} // namespace

Atom glimt_ui_Mouse_static_hide(MouseClass* mouse, MethodEnv* env)
{
    mouse->hidden = true;
    showMouseChoice(env);
    return undefinedAtom;
}

Atom glimt_ui_Mouse_static_show(MouseClass* mouse, MethodEnv* env)
{
    mouse->hidden = false;
    showMouseChoice(env);
    return undefinedAtom;
}

bool glimt_ui_Mouse_static_get_supportsCursor(MouseClass*, MethodEnv* env)
{
    return deviceHasMouseCursor(env);
}

// Registered cursors are the window system's own cursors, made from their bitmaps: a device
// with a pointer has them.
bool glimt_ui_Mouse_static_get_supportsNativeCursor(MouseClass*, MethodEnv* env)
{
    return deviceHasMouseCursor(env);
}

String* glimt_ui_Mouse_static_get_cursor(MouseClass* mouse, MethodEnv* env)
{
    if (!deviceHasMouseCursor(env))
        return nullptr;
    AvmCore* core = env->toplevel()->core();
    if (mouse->cursorKind == MouseClass::kRegisteredCursor)
        return core->newStringUTF16WithOrder(true, mouse->registeredCursor.data(), int32_t(mouse->registeredCursor.size()));
    if (mouse->cursorKind < 0 || mouse->cursorKind > MouseClass::kRegisteredCursor)
        mouse->cursorKind = 0;
    return core->internConstantStringLatin1(kMouseCursorNames[mouse->cursorKind]);
}

Atom glimt_ui_Mouse_static_set_cursor(MouseClass* mouse, String* value, MethodEnv* env)
{
    if (!deviceHasMouseCursor(env))
        return undefinedAtom;
    checkNotNull(value, "cursor", env);
    for (int32_t kind = 0; kind < int32_t(std::size(kMouseCursorNames)); ++kind) {
        if (value->equalsLatin1(kMouseCursorNames[kind])) {
            mouse->cursorKind = kind;
            mouse->registeredCursor.clear();
            showMouseChoice(env);
            return undefinedAtom;
        }
    }
    if (!chooseRegisteredCursor(mouse, value, env))
        env->toplevel()->throwArgumentError(kInvalidEnumValueError, "cursor");
    showMouseChoice(env);
    return undefinedAtom;
}

// A cursor registered under a kind's own name would never be chosen: the kinds come first.
Atom glimt_ui_Mouse_static_registerCursor(MouseClass* mouse, String* name, ScriptObject* cursor, MethodEnv* env)
{
    if (!deviceHasMouseCursor(env))
        return undefinedAtom;
    checkNotNull(name, "name", env);
    checkNotNull(cursor, "cursor", env);
    // The script reads come first: nothing with a destructor lives while they may throw.
    Toplevel* toplevel = env->toplevel();
    AvmCore* core = toplevel->core();
    ScriptObject* hotSpot = api::display::objectOfAtom(
        toplevel->getPublicProperty(cursor->toAtom(), core->internConstantStringLatin1("hotSpot")));
    double hotX = hotSpot ? numberProperty(hotSpot, "x", env) : 0;
    double hotY = hotSpot ? numberProperty(hotSpot, "y", env) : 0;
    double frameRate = numberProperty(cursor, "frameRate", env);
    ScriptObject* data = api::display::objectOfAtom(toplevel->getPublicProperty(cursor->toAtom(), core->internConstantStringLatin1("data")));
    MouseClass::RegisteredCursor registered;
    registered.frameRate = std::isfinite(frameRate) ? frameRate : 0;
    forEachCursorFrame(data, [&](const api::display::BitmapDataObject* bitmap) {
        if (auto image = cursorImageOf(bitmap, hotX, hotY))
            registered.frames.push_back(std::move(image));
    });
    registerMouseCursor(mouse, name, std::move(registered));
    showMouseChoice(env);
    return undefinedAtom;
}

Atom glimt_ui_Mouse_static_unregisterCursor(MouseClass* mouse, String* name, MethodEnv* env)
{
    if (!deviceHasMouseCursor(env))
        return undefinedAtom;
    checkNotNull(name, "name", env);
    unregisterMouseCursorName(mouse, name);
    showMouseChoice(env);
    return undefinedAtom;
}

} // namespace pondrak::playerlib
