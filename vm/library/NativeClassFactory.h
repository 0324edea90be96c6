#pragma once

#include "vm/core/ClassClosure.h"

#include <type_traits>

namespace pondrak {

class Toplevel;
class Traits;
class VTable;

// What a native class object made over its class dispatch table learns from it: its
// toplevel and the type of its instances (null when the table has no instance table).
Toplevel* toplevelOfClassTable(VTable* cvtable);
Traits* instanceTraitsOfClassTable(VTable* cvtable);

// Makes the class object of native class type T over its class dispatch table: the
// procedure every native class record of a library names. The class object is a script
// object with room for T's native part and the slots the class type declares.
template <typename T> ClassClosure* newNativeClassClosure(VTable* cvtable)
{
    if constexpr (std::is_base_of_v<ClassClosure, T>) {
        return new (ClassClosure::allocClassObject(cvtable, sizeof(T))) T(cvtable);
    } else {
        // FIXME: the natives' class types that are no class objects yet (Object, Function,
        // MethodClosure) get the generic class object until they are.
        return new (ClassClosure::allocClassObject(cvtable, sizeof(ClassClosure))) ClassClosure(cvtable);
    }
}

} // namespace pondrak
