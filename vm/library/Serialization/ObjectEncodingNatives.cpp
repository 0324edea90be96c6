#include "vm/library/Serialization/ObjectEncodingNatives.h"

#include "vm/library/NativeClassFactory.h"
namespace pondrak {

ClassClosure* ObjectEncodingClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<ObjectEncodingClass>(cvtable);
}

} // namespace pondrak
