#include "api/display/BitmapDataObject.h"

#include "vm/core/Traits.h"
#include "vm/library/NativeClassFactory.h"

#include <new>

namespace api::display {

namespace {

pondrak::ScriptObject* createBitmapDataProc(pondrak::ClassClosure* cls)
{
    pondrak::Traits* traits = cls->instanceTraits();
    void* memory = pondrak::ScriptObject::allocInstance(grumel::collectorOf(cls), traits, sizeof(BitmapDataObject));
    return new (memory) BitmapDataObject(traits, cls->prototypePtr());
}

} // namespace

pondrak::ClassClosure* BitmapDataClass::createClassClosure(pondrak::VTable* cvtable)
{
    pondrak::ClassClosure* made = new (allocClassObject(cvtable, sizeof(BitmapDataClass)))
        BitmapDataClass(cvtable, createBitmapDataProc);
    made->createVanillaPrototype();
    return made;
}

size_t BitmapDataObject::bytesUsed() const
{
    return pondrak::PlainObject::bytesUsed() + pixelBytes();
}

} // namespace api::display
