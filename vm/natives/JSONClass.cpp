/*
 * Creates the JSON class object through the shared factory. The parsing and stringifying natives
 * raise the not-implemented error under their own names, without reading the text or walking the
 * value.
 */
#include "vm/library/JSON/JSONNatives.h"

#include "vm/library/NativeClassFactory.h"
#include "vm/library/NotImplemented.h"

namespace pondrak {

ClassClosure* JSONClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<JSONClass>(cvtable);
}

Atom JSONClass::parseCore(String* text)
{
    throwNotImplemented("JSON_static_private_parseCore");
}

String* JSONClass::stringifySpecializedToString(
    Atom value, ArrayObject* propertyList, FunctionObject* replacer, String* gap)
{
    throwNotImplemented("JSON_static_private_stringifySpecializedToString");
}

} // namespace pondrak
