/*
 * Builds the class closures of the XML and XMLList classes and gives the XML settings accessors
 * bodies that raise the not-implemented error under their own names. The accessors come in getter
 * and setter pairs on the class, and none of them stores or reads a setting.
 */
#include "vm/library/XML/XMLNatives.h"

#include "vm/library/NativeClassFactory.h"
#include "vm/library/NotImplemented.h"

namespace pondrak {

ClassClosure* XMLClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<XMLClass>(cvtable);
}

bool XMLClass::get_ignoreComments()
{
    throwNotImplemented("XML_static_get_ignoreComments");
}

// The setter leaves newIgnore unread and raises, so a caller cannot count on any code after the
// call being reached.
void XMLClass::set_ignoreComments(bool newIgnore)
{
    throwNotImplemented("XML_static_set_ignoreComments");
}

bool XMLClass::get_ignoreProcessingInstructions()
{
    throwNotImplemented("XML_static_get_ignoreProcessingInstructions");
}

void XMLClass::set_ignoreProcessingInstructions(bool newIgnore)
{
    throwNotImplemented("XML_static_set_ignoreProcessingInstructions");
}

bool XMLClass::get_ignoreWhitespace()
{
    throwNotImplemented("XML_static_get_ignoreWhitespace");
}

void XMLClass::set_ignoreWhitespace(bool newIgnore)
{
    throwNotImplemented("XML_static_set_ignoreWhitespace");
}

bool XMLClass::get_prettyPrinting()
{
    throwNotImplemented("XML_static_get_prettyPrinting");
}

void XMLClass::set_prettyPrinting(bool newPretty)
{
    throwNotImplemented("XML_static_set_prettyPrinting");
}

// The indent is a signed number, unlike the bool settings above, so zero and negative values can
// pass through this pair.
int32_t XMLClass::get_prettyIndent()
{
    throwNotImplemented("XML_static_get_prettyIndent");
}

void XMLClass::set_prettyIndent(int32_t newIndent)
{
    throwNotImplemented("XML_static_set_prettyIndent");
}

ClassClosure* XMLListClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<XMLListClass>(cvtable);
}

} // namespace pondrak
