#include "vm/natives/QNameClass.h"

#include "vm/natives/NativeClassFactory.h"
#include "vm/natives/NotImplemented.h"

namespace pondrak {

ClassClosure* QNameClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<QNameClass>(cvtable);
}

} // namespace pondrak
