#pragma once

// Native class types of the core library that the block binds; every native below raises
// error 1001 until its behaviour is built.

#include "vm/core/Atom.h"
#include "vm/core/ClassClosure.h"

#include <cstdint>

namespace pondrak {

class ArrayObject;
class String;
class VTable;

class StringClass : public ClassClosure {
public:
    using ClassClosure::ClassClosure;
    static ClassClosure* createClassClosure(VTable* cvtable);
    String* fromCharCode(Atom* rest, uint32_t restCount);
    ArrayObject* _match(String* s, Atom pattern);
    String* _replace(String* s, Atom pattern, Atom replacement);
    int32_t _search(String* s, Atom pattern);
    ArrayObject* _split(String* s, Atom delimiter, uint32_t limit);
};

} // namespace pondrak
