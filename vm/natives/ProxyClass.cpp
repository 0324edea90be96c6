#include "vm/natives/ProxyClass.h"

#include "vm/natives/NativeClassFactory.h"
namespace pondrak {

ClassClosure* ProxyClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<ProxyClass>(cvtable);
}

} // namespace pondrak
