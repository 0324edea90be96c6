#include "vm/library/Serialization/NativeInstance.h"

#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"

namespace pondrak {

void throwNotInstantiableClass(ClassClosure* cls)
{
    Toplevel* toplevel = cls->toplevel();
    toplevel->throwArgumentError(kNotInstantiableError, toplevel->core()->traitsToErrorString(cls->instanceTraits()));
}

} // namespace pondrak
