#include "vm/library/Array/ArrayNatives.h"

#include "vm/library/NativeClassFactory.h"
namespace pondrak {

ClassClosure* ArrayClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<ArrayClass>(cvtable);
}

} // namespace pondrak
