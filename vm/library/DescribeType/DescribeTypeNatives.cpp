#include "vm/library/DescribeType/DescribeTypeNatives.h"

#include "vm/core/AvmCore.h"
#include "vm/library/DescribeType/TypeDescriptionBuilder.h"

namespace pondrak {

// Each native describes in the toplevel of the library's global object, with a builder made
// for the call.
namespace {

Toplevel* toplevelOf(ScriptObject*)
{
    return AvmCore::threadToplevel();
}

} // namespace

Atom DescribeTypeClass::describeTypeJSON(ScriptObject* global, Atom o, uint32_t flags)
{
    return TypeDescriptionBuilder(toplevelOf(global)).describeType(o, flags);
}

String* DescribeTypeClass::getQualifiedClassName(ScriptObject* global, Atom value)
{
    return TypeDescriptionBuilder(toplevelOf(global)).qualifiedClassName(value);
}

String* DescribeTypeClass::getQualifiedSuperclassName(ScriptObject* global, Atom value)
{
    return TypeDescriptionBuilder(toplevelOf(global)).qualifiedSuperclassName(value);
}

} // namespace pondrak
