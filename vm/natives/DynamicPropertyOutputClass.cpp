#include "vm/natives/DynamicPropertyOutputClass.h"

#include "vm/natives/NativeClassFactory.h"
#include "vm/natives/NotImplemented.h"

namespace pondrak {

ClassClosure* DynamicPropertyOutputClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<DynamicPropertyOutputClass>(cvtable);
}

void DynamicPropertyOutputObject::writeDynamicProperty(String* name, Atom value)
{
    throwNotImplemented("glimt_net_DynamicPropertyOutput_writeDynamicProperty");
}

} // namespace pondrak
