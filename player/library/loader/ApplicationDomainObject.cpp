/*
 * Builds the class object for ApplicationDomain and hands it the procedure that later allocates
 * and constructs each native instance.
 */
#include "player/library/loader/ApplicationDomainObject.h"

#include "vm/core/Traits.h"
#include "vm/library/NativeClassFactory.h"

#include <new>

namespace player {

namespace {

pondrak::ScriptObject* createApplicationDomainProc(pondrak::ClassClosure* cls)
{
    pondrak::Traits* traits = cls->instanceTraits();
    void* memory
        = pondrak::ScriptObject::allocInstance(grumel::collectorOf(cls), traits, sizeof(ApplicationDomainObject));
    // All three pointers of the new object start null; the script constructor fills them through
    // set().
    return new (memory) ApplicationDomainObject(traits, cls->prototypePtr());
}

} // namespace

pondrak::ClassClosure* ApplicationDomainClass::createClassClosure(pondrak::VTable* cvtable)
{
    pondrak::ClassClosure* made = new (allocClassObject(cvtable, sizeof(ApplicationDomainClass)))
        ApplicationDomainClass(cvtable, createApplicationDomainProc);
    // Comes before the class is handed out, because createApplicationDomainProc gives the class's
    // prototype to each instance.
    made->createVanillaPrototype();
    return made;
}

} // namespace player
