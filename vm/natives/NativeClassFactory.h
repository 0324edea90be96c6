#pragma once

#include "vm/core/ClassClosure.h"

#include <type_traits>

namespace pondrak {

class VTable;

// Makes the class object of native class type T over its class dispatch table: the
// procedure every native class record of a library names. The class object is a script
// object with room for T's native part and the slots the class type declares.
template <typename T> ClassClosure* newNativeClassClosure(VTable* cvtable)
{
    if constexpr (std::is_base_of_v<ClassClosure, T>) {
        return new (ClassClosure::allocClassObject(cvtable, sizeof(T))) T(cvtable);
    } else {
        // FIXME: the natives' class objects that stand apart from the script class objects
        // (Math, Number, int, uint, Error, Object, Function, MethodClosure) become the class
        // objects themselves once they are script objects; until then the class gets a plain
        // class object, and the natives bound to T must not be reached through it.
        return new (ClassClosure::allocClassObject(cvtable, sizeof(ClassClosure))) ClassClosure(cvtable);
    }
}

} // namespace pondrak
