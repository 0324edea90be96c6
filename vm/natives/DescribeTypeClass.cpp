#include "vm/natives/DescribeTypeClass.h"

#include "vm/natives/NativeClassFactory.h"
#include "vm/natives/NotImplemented.h"

namespace pondrak {

Atom DescribeTypeClass::describeTypeJSON(ScriptObject* global, Atom o, uint32_t flags)
{
    throwNotImplemented("pondrak_internal_describeTypeJSON");
}

String* DescribeTypeClass::getQualifiedClassName(ScriptObject* global, Atom value)
{
    throwNotImplemented("pondrak_getQualifiedClassName");
}

String* DescribeTypeClass::getQualifiedSuperclassName(ScriptObject* global, Atom value)
{
    throwNotImplemented("pondrak_getQualifiedSuperclassName");
}

} // namespace pondrak
