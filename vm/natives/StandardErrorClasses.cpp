#include "vm/library/Errors/StandardErrorNatives.h"

#include "vm/library/NativeClassFactory.h"

namespace pondrak {

#define GLIMT_DEFINE_STANDARD_ERROR(Name)                                                                              \
    ClassClosure* Name##Class::createClassClosure(VTable* cvtable)                                                     \
    {                                                                                                                  \
        return newNativeClassClosure<Name##Class>(cvtable);                                                            \
    }
GLIMT_STANDARD_ERRORS(GLIMT_DEFINE_STANDARD_ERROR)
#undef GLIMT_DEFINE_STANDARD_ERROR

} // namespace pondrak
