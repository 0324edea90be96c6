#pragma once

#include <cstdint>

namespace pondrak {

class AvmCore;
class Multiname;
class String;

// The name conversions of E4X that the XML natives look properties up with. The toplevel's
// forms take any value and throw; these take the text or multiname and answer 0, or the
// number of the TypeError the toplevel throws.

// ToXMLName of a text: "@name" is an attribute, "*" (or "@*") any name, in the public
// namespace of the running code's API version.
void xmlNameFromText(AvmCore* core, String* text, Multiname& out);

// The name m extended by the default XML namespace of the innermost script frame: a
// qualified name keeps its namespace, one without namespaces stays without; others look
// in their namespaces and the default one. "*" becomes any name and a leading "@" an
// attribute name. Answers 1082 when the default namespace is needed and none is set.
int32_t toE4XMultiname(AvmCore* core, const Multiname& m, Multiname& out);

} // namespace pondrak
