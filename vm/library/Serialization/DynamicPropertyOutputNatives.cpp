#include "vm/library/Serialization/DynamicPropertyOutputNatives.h"

#include "vm/library/NativeClassFactory.h"
namespace pondrak {

ClassClosure* DynamicPropertyOutputClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<DynamicPropertyOutputClass>(cvtable);
}

} // namespace pondrak
