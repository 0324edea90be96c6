#include "vm/library/ByteArray/ByteArrayNatives.h"

#include "vm/library/NativeClassFactory.h"
namespace pondrak {

ClassClosure* ByteArrayClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<ByteArrayClass>(cvtable);
}

} // namespace pondrak
