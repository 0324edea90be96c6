#pragma once

namespace pondrak {

class ClassClosure;
class VTable;

// Makes the class object of native class type T over its class dispatch table: the
// procedure every native class record of a library names.
template <typename T> ClassClosure* newNativeClassClosure(VTable* cvtable)
{
    // FIXME: class objects are script objects made on their dispatch table once the class
    // object base can be built from one; until then the loader only records the procedure.
    (void)cvtable;
    return nullptr;
}

} // namespace pondrak
