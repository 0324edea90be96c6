#include "vm/library/Serialization/DynamicPropertyOutputNatives.h"

#include "vm/library/Serialization/Amf3Writer.h"
#include "vm/library/Serialization/NativeInstance.h"

namespace pondrak {

ClassClosure* DynamicPropertyOutputClass::createClassClosure(VTable* cvtable)
{
    return newClassOfNativeInstances<DynamicPropertyOutputClass, DynamicPropertyOutputObject>(cvtable);
}

Atom DynamicPropertyOutputClass::construct(int32_t, Atom*)
{
    throwNotInstantiableClass(this);
}

void DynamicPropertyOutputObject::writeDynamicProperty(String* name, Atom value)
{
    if (m_writer)
        m_writer->writeDynamicProperty(name, value);
}

} // namespace pondrak
