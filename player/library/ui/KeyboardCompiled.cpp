// The compiled methods of glimt.ui's Keyboard and KeyboardType: the lock keys and keyboard kinds
// the host reports, and whether the calling code may read what the last key event said.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "player/core/DeviceFacts.h"
#include "player/core/PlayerPlatform.h"
#include "player/library/LibrarySupport.h"
#include "shared/messages/PlayerErrors.h"
#include "player/script/PlayerToplevel.h"
#include "player/view/PlayerInput.h"
#include "vm/core/String.h"
#include "vm/core/Traits.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/CoreClasses.h"

namespace pondrak::playerlib {

namespace {

constexpr uint32_t kCapsLockKey = 20;
constexpr uint32_t kNumLockKey = 144;
// The first of the characters that keys without one of their own type, and how many there are.
constexpr char16_t kFirstKeyCharacter = 0xF700;
constexpr int32_t kKeyCharacterCount = 72;

} // namespace

void makeKeyboardClasses(ClassMaker& maker)
{
    ClassClosure* object = builtinClassOf(maker.env(), BuiltinClassId::Object);
    maker.make(classIndex_glimt_ui_KeyboardType, object);
    maker.make(classIndex_glimt_ui_Keyboard, object);
}

// CharCodeStrings lists the characters of the STRING_ constants in their order.
Atom glimt_ui_Keyboard_cinit(ClassClosure* receiver, MethodEnv* env)
{
    AvmCore* core = env->toplevel()->core();
    ArrayObject* strings = ArrayObject::create(builtinClassOf(env, BuiltinClassId::Array), 0);
    for (int32_t i = 0; i < kKeyCharacterCount; ++i) {
        char16_t unit = char16_t(kFirstKeyCharacter + i);
        strings->insertAt(i, core->newStringUTF16WithOrder(true, &unit, 1)->toAtom());
    }
    // A constant: its slot is written once, here, as the class is initialised.
    Binding binding = receiver->traits()->findAnyNamespace("CharCodeStrings");
    if (binding.kind() == BindingKind::Const)
        receiver->coerceAndSetSlotAtom(binding.index(), strings->toAtom());
    return undefinedAtom;
}

bool glimt_ui_Keyboard_static_get_capsLock(ClassClosure*, MethodEnv* env)
{
    return playerCore(env)->corePlayer().platform().isKeyToggled(kCapsLockKey);
}

bool glimt_ui_Keyboard_static_get_numLock(ClassClosure*, MethodEnv* env)
{
    return playerCore(env)->corePlayer().platform().isKeyToggled(kNumLockKey);
}

bool glimt_ui_Keyboard_static_get_hasVirtualKeyboard(ClassClosure*, MethodEnv* env)
{
    return deviceFactsOf(env).hasVirtualKeyboard;
}

// An alphanumeric keyboard wins over a keypad.
String* glimt_ui_Keyboard_static_get_physicalKeyboardType(ClassClosure*, MethodEnv* env)
{
    uint32_t kinds = deviceFactsOf(env).physicalKeyboards;
    const char* name = (kinds & player::kAlphanumericKeyboard) ? "alphanumeric" : (kinds & player::kKeypad) ? "keypad" : "none";
    return env->toplevel()->core()->internConstantStringLatin1(name);
}

// Before any key event reached content, every caller may read key events; after one, only a
// caller that may access the content which received it. Without any movie there is no calling
// code to answer for: SecurityError 2000.
bool glimt_ui_Keyboard_static_isAccessible(ClassClosure*, MethodEnv* env)
{
    player::PlayerAvmCore* core = playerCore(env);
    player::SecurityContext* caller = core->callerSecurityContext();
    if (!caller)
        core->throwFormattedError(BuiltinClassId::SecurityError, player::kNoSecurityContextError, {});
    player::PlayerInput* input = core->input();
    player::SecurityContext* received = input ? input->lastKeyContext() : nullptr;
    if (!received)
        return true;
    return player::PlayerToplevel(*core).canAccess(caller, received);
}

} // namespace pondrak::playerlib
