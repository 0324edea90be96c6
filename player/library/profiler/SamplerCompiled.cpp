// The compiled methods of the sampler's records, the trace switch and the authoring tool's
// dialog bridge (Sampler.gs). The records' fields are filled by the VM's sampler; a stack frame
// prints itself. The members that reach the sampler, the tracer or the authoring tool have the
// generated bodies that raise 1001.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "player/library/LibrarySupport.h"
#include "vm/library/ScriptFields.h"
#include "vm/core/String.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/ScriptFields.h"

#include <initializer_list>

namespace pondrak::playerlib {


void makeSamplerClasses(ClassMaker& maker)
{
    ClassClosure* object = builtinClassOf(maker.env(), BuiltinClassId::Object);
    ClassClosure* sample = maker.make(classIndex_glimt_sampler_Sample, object);
    maker.make(classIndex_glimt_sampler_NewObjectSample, sample);
    maker.make(classIndex_glimt_sampler_DeleteObjectSample, sample);
    maker.make(classIndex_glimt_sampler_StackFrame, object);
    maker.make(classIndex_glimt_trace_Trace, object);
    maker.make(classIndex_korva_utils_XMLUI, object);
}

namespace {

// The sampler fills the records after making them: until then their numbers are not numbers.
void leaveUnfilled(ScriptObject* record, std::initializer_list<const char*> fields, MethodEnv* env)
{
    for (const char* field : fields)
        setPrivateField(record, field, env->toplevel()->core()->nanAtom());
}

} // namespace

Atom glimt_sampler_Sample_iinit(ScriptObject* receiver, MethodEnv* env)
{
    leaveUnfilled(receiver, { "time" }, env);
    return undefinedAtom;
}

Atom glimt_sampler_NewObjectSample_iinit(ScriptObject* receiver, MethodEnv* env)
{
    leaveUnfilled(receiver, { "id" }, env);
    return glimt_sampler_Sample_iinit(receiver, env);
}

Atom glimt_sampler_DeleteObjectSample_iinit(ScriptObject* receiver, MethodEnv* env)
{
    leaveUnfilled(receiver, { "id", "size" }, env);
    return glimt_sampler_Sample_iinit(receiver, env);
}

Atom glimt_sampler_StackFrame_iinit(ScriptObject* receiver, MethodEnv* env)
{
    leaveUnfilled(receiver, { "scriptID" }, env);
    return undefinedAtom;
}

// "name()" followed, when the frame knows its file, by "[file:line]".
String* glimt_sampler_StackFrame_toString(ScriptObject* receiver, MethodEnv* env)
{
    AvmCore* core = env->toplevel()->core();
    String* text = core->concatStrings(core->atomToString(privateField(receiver, "name")), core->internConstantStringLatin1("()"));
    String* file = core->atomToStringOrNull(privateField(receiver, "file"));
    if (!file || file->length() == 0)
        return text;
    text = core->concatStrings(text, core->internConstantStringLatin1("["));
    text = core->concatStrings(text, file);
    text = core->concatStrings(text, core->internConstantStringLatin1(":"));
    text = core->concatStrings(text, core->atomToString(privateField(receiver, "line")));
    return core->concatStrings(text, core->internConstantStringLatin1("]"));
}

} // namespace pondrak::playerlib
