#include "vm/library/Serialization/ObjectOutputNatives.h"

#include "vm/library/NativeClassFactory.h"
namespace pondrak {

ClassClosure* ObjectOutputClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<ObjectOutputClass>(cvtable);
}

} // namespace pondrak
