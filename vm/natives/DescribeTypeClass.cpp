/*
 * Routes three type description functions to throwNotImplemented, each under its own name. The
 * value to describe is not inspected, so null, a primitive and an object all end the same way.
 */
#include "vm/library/DescribeType/DescribeTypeNatives.h"

#include "vm/library/NativeClassFactory.h"
#include "vm/library/NotImplemented.h"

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
