#include "vm/natives/ByteArrayClass.h"

#include "vm/natives/NativeClassFactory.h"
namespace pondrak {

ClassClosure* ByteArrayClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<ByteArrayClass>(cvtable);
}

} // namespace pondrak
