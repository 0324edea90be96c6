#include "vm/natives/NamespaceClass.h"

#include "vm/natives/NativeClassFactory.h"
#include "vm/natives/NotImplemented.h"

namespace pondrak {

ClassClosure* NamespaceClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<NamespaceClass>(cvtable);
}

} // namespace pondrak
