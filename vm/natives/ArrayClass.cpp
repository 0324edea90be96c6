#include "vm/natives/ArrayClass.h"

#include "vm/natives/NativeClassFactory.h"
namespace pondrak {

ClassClosure* ArrayClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<ArrayClass>(cvtable);
}

} // namespace pondrak
