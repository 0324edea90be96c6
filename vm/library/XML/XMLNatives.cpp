#include "vm/library/XML/XMLNatives.h"

#include "vm/library/NativeClassFactory.h"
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
