#include "vm/natives/DateClass.h"

#include "vm/natives/NativeClassFactory.h"
namespace pondrak {

ClassClosure* DateClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<DateClass>(cvtable);
}

} // namespace pondrak
