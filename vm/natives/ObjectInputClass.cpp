#include "vm/natives/ObjectInputClass.h"

#include "vm/natives/NativeClassFactory.h"
namespace pondrak {

ClassClosure* ObjectInputClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<ObjectInputClass>(cvtable);
}

} // namespace pondrak
