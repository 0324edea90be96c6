#include "vm/natives/ObjectEncodingClass.h"

#include "vm/natives/NativeClassFactory.h"
namespace pondrak {

ClassClosure* ObjectEncodingClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<ObjectEncodingClass>(cvtable);
}

} // namespace pondrak
