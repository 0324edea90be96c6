#pragma once

// What the XML, XMLList and QName natives share: search names, node matching and the
// converters of script values.

#include "vm/core/Atom.h"
#include "vm/core/Multiname.h"

#include <cstdint>

namespace grumel {
class GC;
}

namespace pondrak {

class AvmCore;
class E4XNode;
class Namespace;
class String;
class Toplevel;

namespace e4x {

// The search name of a key (x[key]): TypeError 1010 for null and undefined; a QName gives its
// name, a Namespace its URI as the name; other keys their text, "@" making an attribute name
// and "*" any name, in the public namespace.
void searchNameFromAtom(Toplevel* toplevel, Atom key, Multiname& out);
// The search name of a compiled name (x.name): the default XML namespace joins its namespaces.
void searchNameFromMultiname(Toplevel* toplevel, const Multiname& name, Multiname& out);
// The same, returned.
Multiname searchName(Toplevel* toplevel, Atom key);
Multiname searchName(Toplevel* toplevel, const Multiname& name);
// A name that is not an attribute and whose text is an array index addresses an item.
bool isIndexName(const Multiname& name, uint32_t& index);
// Whether the node is selected by the search name; children is set when children (not
// attributes) are searched, where only elements have names.
bool nodeMatches(const Multiname& search, const E4XNode* node, Namespace* publicNs);

// Whether the text is an array index (digits without a leading zero, below 2^32 - 1).
bool isArrayIndexText(const String* text, uint32_t& index);

// Marks what a multiname held in a collected object points at.
void traceMultiname(grumel::GC* gc, const Multiname& name);

// The namespace of a value as addNamespace and setNamespace take it.
Namespace* namespaceOf(AvmCore* core, Atom value);

} // namespace e4x
} // namespace pondrak
