// The global functions of glimt.net: the class aliases of object serialisation, kept by the
// toplevel of the running code.

#include "vm/core/AvmCore.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/Toplevel.h"

namespace pondrak {

void Toplevel::registerClassAlias(ScriptObject*, String* aliasName, ClassClosure* classObject)
{
    AvmCore::threadToplevel()->registerClassAlias(aliasName, classObject);
}

ClassClosure* Toplevel::getClassByAlias(ScriptObject*, String* aliasName)
{
    ScriptObject* found = AvmCore::threadToplevel()->getClassByAlias(aliasName);
    return found ? static_cast<ClassClosure*>(found->asClassObject()) : nullptr;
}

} // namespace pondrak
