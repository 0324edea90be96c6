#pragma once

// What the compiled methods of the player library share: the player's script core and its
// event system, reached from a method's environment.

#include "api/display/DisplayNodes.h"
#include "api/display/EventSystem.h"
#include "movie/display/DisplayHost.h"
#include "movie/display/SObject.h"
#include "player/core/DeviceFacts.h"
#include "player/script/PlayerAvmCore.h"
#include "player/security/SecurityContext.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/Exception.h"
#include "vm/core/Toplevel.h"
#include "vm/library/CompiledSupport.h"

#include <csetjmp>
#include <unordered_map>

namespace player {
class View;
}

namespace pondrak::playerlib {

inline player::PlayerAvmCore* playerCore(MethodEnv* env)
{
    return static_cast<player::PlayerAvmCore*>(env->toplevel()->core());
}

inline api::display::EventSystem& eventsOf(MethodEnv* env)
{
    return playerCore(env)->events();
}

// The display-list node the object stands for, null for null or an object without one; the
// property setters write it, so the renderer draws what scripts set.
inline movie::SObject* nodeOf(ScriptObject* object, MethodEnv* env)
{
    return object ? eventsOf(env).displayNodes().nodeOf(object) : nullptr;
}

// The binding of the object's node (its mouse and focus flags, its drag state), null without a node.
inline movie::DisplayObject* bindingOf(ScriptObject* object, MethodEnv* env)
{
    movie::SObject* node = nodeOf(object, env);
    return node ? node->getDisplayObject() : nullptr;
}

inline double numberField(ScriptObject* object, api::display::Field field, MethodEnv* env)
{
    return env->toplevel()->core()->atomToNumber(eventsOf(env).field(object, field));
}

inline void setNumberField(ScriptObject* object, api::display::Field field, double value, MethodEnv* env)
{
    eventsOf(env).setField(object, field, env->toplevel()->core()->doubleToAtom(value));
}

// Whether the calling code is application content or has the runtime's privileges.
inline bool isApplicationOrRuntimeCaller(MethodEnv* env)
{
    player::SecurityContext* caller = playerCore(env)->callerSecurityContext();
    if (!caller)
        return false;
    player::SandboxType sandbox = caller->sandboxType();
    return sandbox == player::SandboxType::Application || sandbox == player::SandboxType::Runtime
        || caller->securityDomain().hasRuntimePrivileges();
}

// The view of the stage's display list: the player's first view; null without one.
player::View* stageView(MethodEnv* env);

// The object's own method of the index (of this block), bound to the object: a listener the
// library adds for an object of its own. Null when the object's class has no such method.
ScriptObject* boundMethodOf(ScriptObject* object, uint32_t methodIndex, MethodEnv* env);

// Runs body under an exception frame: false when it raised. Nothing with a destructor may live
// in body.
template <typename Body> bool runCaught(AvmCore* core, Body body)
{
    ExceptionFrame frame;
    frame.beginTry(core, ExceptionFrame::CatchAll);
    if (setjmp(frame.jumpBuffer) == 0) {
        body();
        frame.endTry();
        return true;
    }
    frame.beginCatch();
    return false;
}

inline Atom booleanAtom(bool value)
{
    return value ? trueAtom : falseAtom;
}

// Makes the classes of the player library block for its script initializer, each over its base
// class (null for an interface), and binds the ones the event system makes objects of. Each
// area of the library has a function that makes its classes with it, called in class order.
class ClassMaker {
public:
    ClassMaker(MethodEnv* env, ScriptObject* global)
        : m_env(env)
        , m_global(global)
        , m_events(eventsOf(env))
    {
    }

    ClassClosure* make(uint32_t classIndex, ClassClosure* base,
        api::display::ApiClass bound = api::display::ApiClass::Count)
    {
        ClassClosure* made = createScriptClass(m_env, m_global, classIndex, base);
        if (bound != api::display::ApiClass::Count)
            m_events.bindClass(bound, made);
        m_made[classIndex] = made;
        return made;
    }

    // A class made earlier in the block, the base of a later area's class; null if not made.
    ClassClosure* made(uint32_t classIndex) const
    {
        auto found = m_made.find(classIndex);
        return found == m_made.end() ? nullptr : found->second;
    }

    MethodEnv* env() const { return m_env; }
    player::PlayerAvmCore* core() const { return playerCore(m_env); }

private:
    MethodEnv* m_env;
    ScriptObject* m_global;
    api::display::EventSystem& m_events;
    // Reachable from the global object while the initializer runs.
    std::unordered_map<uint32_t, ClassClosure*> m_made;
};

// The host's report of the device the player runs on.
player::DeviceFacts deviceFactsOf(MethodEnv* env);

// The code of an on-screen keyboard's name ("default", "punctuation", "url", "number",
// "contact", "email", "phone", "decimalpad"): ArgumentError 2008 naming "softKeyboardType" for
// any other string, and for "phone" and "decimalpad" in content older than they are.
int32_t softKeyboardCodeOrThrow(String* value, MethodEnv* env);
// The name of a keyboard's code; "default" for a code outside the table.
String* softKeyboardName(int32_t code, MethodEnv* env);

} // namespace pondrak::playerlib
