#include "player/library/text/TextObjects.h"

#include "gc/GC.h"
#include "vm/core/Traits.h"

#include <new>

namespace player {

namespace {

template <typename Object> pondrak::ScriptObject* createInstance(pondrak::ClassClosure* cls)
{
    pondrak::Traits* traits = cls->instanceTraits();
    void* memory = pondrak::ScriptObject::allocInstance(grumel::collectorOf(cls), traits, sizeof(Object));
    return new (memory) Object(traits, cls->prototypePtr());
}

template <typename Class, typename Object> pondrak::ClassClosure* createClassOf(pondrak::VTable* cvtable)
{
    pondrak::ClassClosure* made
        = new (pondrak::ClassClosure::allocClassObject(cvtable, sizeof(Class))) Class(cvtable, createInstance<Object>);
    made->createVanillaPrototype();
    return made;
}

} // namespace

pondrak::ClassClosure* TextFormatClass::createClassClosure(pondrak::VTable* cvtable)
{
    return createClassOf<TextFormatClass, TextFormatObject>(cvtable);
}

} // namespace player
