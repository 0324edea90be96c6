#include "vm/library/Proxy/ProxyNatives.h"

#include "vm/library/NativeClassFactory.h"
#include "vm/library/NotImplemented.h"

namespace pondrak {

ClassClosure* ProxyClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<ProxyClass>(cvtable);
}

bool ProxyObject::isAttribute(Atom name)
{
    throwNotImplemented("glimt_utils_Proxy_glimt_proxy_isAttribute");
}

} // namespace pondrak
