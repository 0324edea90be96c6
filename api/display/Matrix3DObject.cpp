/*
 * Builds the class object of Matrix3D and hands it the procedure that allocates an instance from
 * the collector's memory and constructs it in place.
 */
#include "api/display/Matrix3DObject.h"

#include "vm/core/Traits.h"
#include "vm/library/NativeClassFactory.h"

#include <new>

namespace api::display {

namespace {

pondrak::ScriptObject* createMatrix3DProc(pondrak::ClassClosure* cls)
{
    pondrak::Traits* traits = cls->instanceTraits();
    void* memory = pondrak::ScriptObject::allocInstance(grumel::collectorOf(cls), traits, sizeof(Matrix3DObject));
    // Construction runs the member initialiser of m_matrix, so a new object starts as the
    // identity.
    return new (memory) Matrix3DObject(traits, cls->prototypePtr());
}

} // namespace

pondrak::ClassClosure* Matrix3DClass::createClassClosure(pondrak::VTable* cvtable)
{
    pondrak::ClassClosure* made
        = new (allocClassObject(cvtable, sizeof(Matrix3DClass))) Matrix3DClass(cvtable, createMatrix3DProc);
    made->createVanillaPrototype();
    return made;
}

} // namespace api::display
