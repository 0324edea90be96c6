#pragma once

// Class objects whose instances are a native type of the library: the instance procedure
// that allocates the native object with room for the class's slots and links it to the
// class's prototype.

#include "gc/GC.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/ScriptObject.h"

#include <new>

namespace pondrak {

template <typename Instance> ScriptObject* createNativeInstance(ClassClosure* cls)
{
    Traits* traits = cls->instanceTraits();
    void* memory = ScriptObject::allocInstance(grumel::collectorOf(cls), traits, sizeof(Instance));
    return new (memory) Instance(traits, cls->prototypePtr());
}

// A class object of type Class (constructible from the class table and an instance procedure)
// whose instances are Instance, with a plain prototype.
template <typename Class, typename Instance> ClassClosure* newClassOfNativeInstances(VTable* cvtable)
{
    ClassClosure* made = new (ClassClosure::allocClassObject(cvtable, sizeof(Class)))
        Class(cvtable, createNativeInstance<Instance>);
    made->createVanillaPrototype();
    return made;
}

// ArgumentError 2012 naming the class: for classes whose instances only native code makes.
[[noreturn]] void throwNotInstantiableClass(ClassClosure* cls);

} // namespace pondrak
