#include "api/display/BitmapFilterObject.h"

#include "vm/core/Traits.h"
#include "vm/library/NativeClassFactory.h"

#include <new>

namespace api::display {

namespace {

pondrak::ScriptObject* createBitmapFilterProc(pondrak::ClassClosure* cls)
{
    pondrak::Traits* traits = cls->instanceTraits();
    void* memory = pondrak::ScriptObject::allocInstance(grumel::collectorOf(cls), traits, sizeof(BitmapFilterObject));
    return new (memory) BitmapFilterObject(traits, cls->prototypePtr());
}

} // namespace

pondrak::ClassClosure* BitmapFilterClass::createClassClosure(pondrak::VTable* cvtable)
{
    pondrak::ClassClosure* made
        = new (allocClassObject(cvtable, sizeof(BitmapFilterClass))) BitmapFilterClass(cvtable, createBitmapFilterProc);
    made->createVanillaPrototype();
    return made;
}

size_t BitmapFilterObject::bytesUsed() const
{
    return pondrak::PlainObject::bytesUsed() + m_record.kernel.capacity() * sizeof(float)
        + m_record.gradientColours.capacity() * sizeof(uint32_t) + m_record.ratios.capacity();
}

} // namespace api::display
