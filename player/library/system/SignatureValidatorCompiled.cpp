// The compiled methods of XMLSignatureValidator: this device checks no signatures. The class
// accepts every call, every status reads "unknown", and its settings are plain fields.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "player/library/LibrarySupport.h"
#include "vm/core/String.h"
#include "vm/library/CoreClasses.h"

namespace pondrak::playerlib {

void makeSignatureValidatorClasses(ClassMaker& maker)
{
    maker.make(classIndex_glimt_security_IURIDereferencer, nullptr);
    maker.make(classIndex_glimt_security_XMLSignatureValidator, maker.made(classIndex_glimt_events_EventDispatcher));
}

namespace {

String* unknownStatus(MethodEnv* env)
{
    return env->toplevel()->core()->internConstantStringLatin1("unknown");
}

} // namespace

Atom glimt_security_XMLSignatureValidator_iinit(ScriptObject* receiver, MethodEnv* env)
{
    glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
    return undefinedAtom;
}

String* glimt_security_XMLSignatureValidator_get_validityStatus(ScriptObject*, MethodEnv* env)
{
    return unknownStatus(env);
}

String* glimt_security_XMLSignatureValidator_get_identityStatus(ScriptObject*, MethodEnv* env)
{
    return unknownStatus(env);
}

String* glimt_security_XMLSignatureValidator_get_digestStatus(ScriptObject*, MethodEnv* env)
{
    return unknownStatus(env);
}

String* glimt_security_XMLSignatureValidator_get_referencesStatus(ScriptObject*, MethodEnv* env)
{
    return unknownStatus(env);
}

} // namespace pondrak::playerlib
