#include "vm/natives/ObjectOutputClass.h"

#include "vm/natives/NativeClassFactory.h"
namespace pondrak {

ClassClosure* ObjectOutputClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<ObjectOutputClass>(cvtable);
}

} // namespace pondrak
