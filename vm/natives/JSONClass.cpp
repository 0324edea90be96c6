#include "vm/natives/JSONClass.h"

#include "vm/natives/NativeClassFactory.h"
namespace pondrak {

ClassClosure* JSONClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<JSONClass>(cvtable);
}

} // namespace pondrak
