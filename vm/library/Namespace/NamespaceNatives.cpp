#include "vm/library/Namespace/NamespaceNatives.h"

#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/library/NativeClassFactory.h"

namespace pondrak {

ClassClosure* NamespaceClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<NamespaceClass>(cvtable);
}

// The prefix: a string, or undefined for a namespace whose prefix is not known.
Atom Namespace::get_prefix()
{
    return prefix();
}

String* Namespace::get_uri()
{
    return uri();
}

} // namespace pondrak
