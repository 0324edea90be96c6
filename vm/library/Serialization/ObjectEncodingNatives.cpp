#include "vm/library/Serialization/ObjectEncodingNatives.h"

#include "gc/GC.h"
#include "vm/core/SerializationGeneration.h"
#include "vm/library/NativeClassFactory.h"
#include "vm/library/Serialization/NativeInstance.h"

namespace pondrak {

ObjectEncodingClass::~ObjectEncodingClass()
{
    grumel::GC::clearRCSlot(&m_dynamicPropertyWriter);
}

ClassClosure* ObjectEncodingClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<ObjectEncodingClass>(cvtable);
}

Atom ObjectEncodingClass::construct(int32_t, Atom*)
{
    throwNotInstantiableClass(this);
}

bool ObjectEncodingClass::gcTrace(grumel::GC* gc, size_t cursor)
{
    gc->markPointer(m_dynamicPropertyWriter);
    return ClassClosure::gcTrace(gc, cursor);
}

ScriptObject* ObjectEncodingClass::get_dynamicPropertyWriter()
{
    return m_dynamicPropertyWriter;
}

void ObjectEncodingClass::set_dynamicPropertyWriter(ScriptObject* object)
{
    grumel::GC::writeBarrierRCSlot(&m_dynamicPropertyWriter, reinterpret_cast<uintptr_t>(object));
    noteSerializationChange();
}

} // namespace pondrak
