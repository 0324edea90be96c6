#include "vm/library/RegExp/RegExpNatives.h"

#include "vm/library/NativeClassFactory.h"
namespace pondrak {

ClassClosure* RegExpClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<RegExpClass>(cvtable);
}

} // namespace pondrak
