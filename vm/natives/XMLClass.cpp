#include "vm/natives/XMLClass.h"

#include "vm/natives/NativeClassFactory.h"
namespace pondrak {

ClassClosure* XMLClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<XMLClass>(cvtable);
}

ClassClosure* XMLListClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<XMLListClass>(cvtable);
}

} // namespace pondrak
