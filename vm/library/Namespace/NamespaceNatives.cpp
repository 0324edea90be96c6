#include "vm/library/Namespace/NamespaceNatives.h"

#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/library/NativeClassFactory.h"

namespace pondrak {

ClassClosure* NamespaceClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<NamespaceClass>(cvtable);
}

} // namespace pondrak
