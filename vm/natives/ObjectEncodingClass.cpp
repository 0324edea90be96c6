#include "vm/library/Serialization/ObjectEncodingNatives.h"

#include "vm/library/NativeClassFactory.h"
#include "vm/library/NotImplemented.h"

namespace pondrak {

ClassClosure* ObjectEncodingClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<ObjectEncodingClass>(cvtable);
}

ScriptObject* ObjectEncodingClass::get_dynamicPropertyWriter()
{
    throwNotImplemented("glimt_net_ObjectEncoding_static_get_dynamicPropertyWriter");
}

void ObjectEncodingClass::set_dynamicPropertyWriter(ScriptObject* object)
{
    throwNotImplemented("glimt_net_ObjectEncoding_static_set_dynamicPropertyWriter");
}

} // namespace pondrak
