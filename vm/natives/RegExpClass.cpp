#include "vm/natives/RegExpClass.h"

#include "vm/natives/NativeClassFactory.h"
namespace pondrak {

ClassClosure* RegExpClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<RegExpClass>(cvtable);
}

} // namespace pondrak
