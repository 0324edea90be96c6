#include "vm/natives/BooleanClass.h"

#include "vm/natives/NativeClassFactory.h"
#include "vm/natives/NotImplemented.h"

namespace pondrak {

ClassClosure* BooleanClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<BooleanClass>(cvtable);
}

} // namespace pondrak
