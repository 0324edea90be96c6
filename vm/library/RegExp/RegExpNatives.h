#pragma once

// Native class types of the core library that the block binds; every native below raises
// error 1001 until its behaviour is built.

#include "vm/core/Atom.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/ScriptObject.h"

#include <cstdint>

namespace pondrak {

class String;
class VTable;

class RegExpClass : public ClassClosure {
public:
    using ClassClosure::ClassClosure;
    static ClassClosure* createClassClosure(VTable* cvtable);
};

class RegExpObject : public ScriptObject {
public:
    using ScriptObject::ScriptObject;
    String* get_source();
    bool get_global();
    bool get_ignoreCase();
    bool get_multiline();
    bool get_dotall();
    bool get_extended();
    int32_t get_lastIndex();
    void set_lastIndex(int32_t i);
    Atom exec(String* s);
};

} // namespace pondrak
