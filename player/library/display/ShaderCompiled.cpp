// The compiled methods of ShaderData, Shader and ShaderJob. ShaderData keeps its bytecode for
// the step that would compile it into a program; the player compiles none (see
// glimt::bitmap::compileShaderProgram), so jobs and filters that need a program refuse to run.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "api/display/EventSystem.h"
#include "player/library/LibrarySupport.h"
#include "player/library/app/AppSupport.h"
#include "player/library/display/ShaderJobObject.h"
#include "vm/core/String.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"
#include "vm/library/CoreClasses.h"

#include <cstring>

namespace pondrak::playerlib {

using api::display::ApiClass;

// The constructor adds nothing of its own to the setter's checks, so new ShaderData(null) fails
// just as setting null bytecode later does.
Atom glimt_display_ShaderData_iinit(ScriptObject* receiver, Atom byteCode, MethodEnv* env)
{
    return glimt_display_ShaderData_private_setByteCode(receiver, byteCode, env);
}

// Null is refused naming "byteCode"; anything but a ByteArray fails as a ByteArray parameter
// would.
Atom glimt_display_ShaderData_private_setByteCode(ScriptObject* receiver, Atom byteCode, MethodEnv* env)
{
    if (isNullOrUndefined(byteCode))
        env->toplevel()->throwNullArgumentError("byteCode");
    // Both checks throw before the field is written, so a refused value leaves the earlier
    // bytecode in place.
    if (!dynamic_cast<ByteArrayObject*>(api::display::objectOfAtom(byteCode)))
        env->toplevel()->throwTypeError(kCheckTypeFailedError, env->toplevel()->core()->atomToErrorString(byteCode),
            env->toplevel()->core()->internConstantStringLatin1("glimt.utils.ByteArray"));
    // The field refers to the script's own ByteArray. Its bytes are read when
    // compiledShaderProgram runs, so changes a script makes before the job starts count.
    setPrivateField(receiver, "_byteCode", byteCode);
    return undefinedAtom;
}

// --- glimt.display.Shader

Atom glimt_display_Shader_iinit(ScriptObject* receiver, Atom code, MethodEnv* env)
{
    // Without code the shader has no _data. That is allowed here, and ShaderJobObject::start is
    // what refuses such a shader.
    if (!isNullOrUndefined(code))
        glimt_display_Shader_set_byteCode(receiver, code, env);
    return undefinedAtom;
}

// The bytes are wrapped in a new ShaderData.
Atom glimt_display_Shader_set_byteCode(ScriptObject* receiver, Atom code, MethodEnv* env)
{
    // Slot 0 is the receiver's place and is not counted, which is why construct gets 1 for an
    // array of two.
    Atom argv[2] = { nullObjectAtom, code };
    ClassClosure* dataClass = eventsOf(env).apiClass(ApiClass::ShaderData);
    // A null or wrongly typed code throws inside the ShaderData constructor, before the
    // assignment, so the shader keeps its former data.
    setPrivateField(receiver, "_data", dataClass->construct(1, argv));
    return undefinedAtom;
}

// The hint is kept as a number and turned back into its name here. Only 1 reads as "fast"; any
// other value, a field never set included, reads as "full".
String* glimt_display_Shader_get_precisionHint(ScriptObject* receiver, MethodEnv* env)
{
    bool fast = env->toplevel()->core()->atomToNumber(privateField(receiver, "_precision")) == 1;
    return env->toplevel()->core()->internStringLatin1(fast ? "fast" : "full");
}

// Only the exact names are taken: null, "Full" or an empty string throws and leaves the stored
// precision alone. The 0 or 1 written here is what compiledShaderProgram passes to the compiler.
Atom glimt_display_Shader_set_precisionHint(ScriptObject* receiver, String* value, MethodEnv* env)
{
    AvmCore* core = env->toplevel()->core();
    if (value && value->equalsLatin1("full"))
        setPrivateField(receiver, "_precision", core->intToAtom(0));
    else if (value && value->equalsLatin1("fast"))
        setPrivateField(receiver, "_precision", core->intToAtom(1));
    else
        env->toplevel()->throwArgumentError(kInvalidParameterError);
    return undefinedAtom;
}

// --- glimt.display.ShaderJob

Atom glimt_display_ShaderJob_iinit(player::ShaderJobObject* receiver, ScriptObject* shader, Atom target, int32_t width,
    int32_t height, MethodEnv* env)
{
    // The dispatcher part is set up first. Shader, target and size are then stored unchecked, so a
    // null shader or a width of 0 raises no error until start.
    glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
    setPrivateField(receiver, "_shader", shader ? shader->toAtom() : nullObjectAtom);
    setPrivateField(receiver, "_target", target);
    receiver->set_width(width);
    receiver->set_height(height);
    return undefinedAtom;
}

// EventDispatcher must have been made before this runs, since ShaderJob takes it as its base.
// ShaderData is made under its ApiClass because the byteCode setter of Shader looks it up that
// way.
void makeShaderClasses(ClassMaker& maker)
{
    ClassClosure* object = builtinClassOf(maker.env(), BuiltinClassId::Object);
    maker.make(classIndex_glimt_display_ShaderData, object, ApiClass::ShaderData);
    maker.make(classIndex_glimt_display_Shader, object);
    maker.make(classIndex_glimt_display_ShaderJob, maker.made(classIndex_glimt_events_EventDispatcher));
}

} // namespace pondrak::playerlib
