/*
 * Creates the class object through the shared factory; writeDynamicProperty raises the
 * not-implemented error before it looks at the name or the value.
 */
#include "vm/library/Serialization/DynamicPropertyOutputNatives.h"

#include "vm/library/NativeClassFactory.h"
#include "vm/library/NotImplemented.h"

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
