#include "vm/natives/ProxyClass.h"

#include "vm/natives/NativeClassFactory.h"
#include "vm/natives/NotImplemented.h"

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
