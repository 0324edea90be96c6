#include "vm/library/Proxy/ProxyNatives.h"

#include "vm/library/NativeClassFactory.h"
namespace pondrak {

ClassClosure* ProxyClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<ProxyClass>(cvtable);
}

} // namespace pondrak
