#include "vm/library/Serialization/ObjectInputNatives.h"

#include "vm/library/NativeClassFactory.h"
namespace pondrak {

ClassClosure* ObjectInputClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<ObjectInputClass>(cvtable);
}

} // namespace pondrak
