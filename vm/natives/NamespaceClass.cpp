/*
 * Makes the class object for NamespaceClass by handing its class dispatch table to the shared
 * factory.
 */
#include "vm/library/Namespace/NamespaceNatives.h"

#include "vm/library/NativeClassFactory.h"
#include "vm/library/NotImplemented.h"

namespace pondrak {

ClassClosure* NamespaceClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<NamespaceClass>(cvtable);
}

} // namespace pondrak
