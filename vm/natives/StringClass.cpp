/*
 * Gives the natives of the string class bodies that only raise the not-implemented error, each
 * passing its own native's name, so a call ends there: no argument is read and no result reaches
 * the caller.
 */
#include "vm/core/BuiltinClasses.h"

#include "vm/library/NotImplemented.h"

namespace pondrak {

String* StringClass::fromCharCode(Atom* rest, uint32_t restCount)
{
    throwNotImplemented("String_static_GS3_fromCharCode");
}

ArrayObject* StringClass::_match(String* s, Atom pattern)
{
    throwNotImplemented("String_static_private__match");
}

String* StringClass::_replace(String* s, Atom pattern, Atom replacement)
{
    throwNotImplemented("String_static_private__replace");
}

int32_t StringClass::_search(String* s, Atom pattern)
{
    throwNotImplemented("String_static_private__search");
}

ArrayObject* StringClass::_split(String* s, Atom delimiter, uint32_t limit)
{
    throwNotImplemented("String_static_private__split");
}

} // namespace pondrak
