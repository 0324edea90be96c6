#include "vm/natives/DynamicPropertyOutputClass.h"

#include "vm/natives/NativeClassFactory.h"
namespace pondrak {

ClassClosure* DynamicPropertyOutputClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<DynamicPropertyOutputClass>(cvtable);
}

} // namespace pondrak
