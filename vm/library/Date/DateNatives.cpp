#include "vm/library/Date/DateNatives.h"

#include "vm/library/NativeClassFactory.h"
namespace pondrak {

ClassClosure* DateClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<DateClass>(cvtable);
}

} // namespace pondrak
