#include "vm/library/XML/QNameNatives.h"

#include "vm/library/NativeClassFactory.h"
#include "vm/library/NotImplemented.h"

namespace pondrak {

ClassClosure* QNameClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<QNameClass>(cvtable);
}

} // namespace pondrak
