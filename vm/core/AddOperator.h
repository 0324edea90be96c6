#pragma once

#include "vm/core/Atom.h"

namespace pondrak {

class AvmCore;

// The add operator of the script language. opAdd is the form compiled code calls, opAddFast
// the interpreter's, which adds integers exactly without going through doubles; both give
// the same results.
Atom opAdd(AvmCore* core, Atom a, Atom b);
Atom opAddFast(AvmCore* core, Atom a, Atom b);

// The concatenation of two XML or XMLList values into a new XMLList, installed by the E4X
// classes (no XML value exists before they are).
using XMLListConcatenation = Atom (*)(AvmCore* core, Atom a, Atom b);
void setXMLListConcatenation(XMLListConcatenation concatenation);

} // namespace pondrak
