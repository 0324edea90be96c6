#include "vm/library/NativeClassFactory.h"

#include "vm/core/VTable.h"

namespace pondrak {

Toplevel* toplevelOfClassTable(VTable* cvtable)
{
    return cvtable->toplevel();
}

Traits* instanceTraitsOfClassTable(VTable* cvtable)
{
    VTable* instances = cvtable->instanceTable();
    return instances ? instances->traits() : nullptr;
}

} // namespace pondrak
