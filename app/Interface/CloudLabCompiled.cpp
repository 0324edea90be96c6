// The compiled methods of cCloudLab: the catalogue's name and version, and the controller and
// database it serves.

#include "abc/labblock.h"
#include "app/CoreScript/ModelScript.h"
#include "app/Interface/BlockSupport.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/CompiledSupport.h"

namespace pondrak::labblock {

namespace {

const char* const kCatalogueVersion = "120";

} // namespace

Atom cCloudLab_cinit(ClassClosure* cls, MethodEnv* env)
{
    cls->coerceAndSetSlotAtom(declaredSlot(cls, "serverAddress", env), textAtom(env, ""));
    return undefinedAtom;
}

Atom cCloudLab_iinit(ScriptObject* receiver, MethodEnv* env)
{
    setSlot(receiver, "URL", textAtom(env, "cloudLabDb.txt"), env);
    setSlot(receiver, "Version", textAtom(env, kCatalogueVersion), env);
    return undefinedAtom;
}

// The database's stored catalogue version wins over the built-in one when it holds any text.
Atom cCloudLab_iSetPan(ScriptObject* receiver, Atom pan, ScriptObject* db, MethodEnv* env)
{
    setSlot(receiver, "myPan", pan, env);
    setSlot(receiver, "myDb", db ? db->toAtom() : nullObjectAtom, env);
    if (!db)
        env->toplevel()->throwTypeError(kConvertNullError);
    Atom version = slotOf(db, "cCloudVersion", env);
    bool stored = isText(version) && !textOf(version, env).empty();
    setSlot(receiver, "Version", stored ? version : textAtom(env, kCatalogueVersion), env);
    return undefinedAtom;
}

// The catalogue is not fetched.
Atom cCloudLab_cLoad(ScriptObject*, MethodEnv*) { return undefinedAtom; }

} // namespace pondrak::labblock
