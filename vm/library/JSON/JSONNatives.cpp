#include "vm/library/JSON/JSONNatives.h"

#include "vm/library/NativeClassFactory.h"
namespace pondrak {

ClassClosure* JSONClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<JSONClass>(cvtable);
}

} // namespace pondrak
