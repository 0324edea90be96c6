/*
 * Makes the class object for ClassClass by handing its class dispatch table to the shared factory
 * template.
 */
#include "vm/natives/ClassClass.h"

#include "vm/natives/NativeClassFactory.h"
#include "vm/natives/NotImplemented.h"

namespace pondrak {

ClassClosure* ClassClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<ClassClass>(cvtable);
}

} // namespace pondrak
