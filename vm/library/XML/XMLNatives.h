#pragma once

// Native class types of the core library that the block binds; every native below raises
// error 1001 until its behaviour is built.

#include "vm/core/Atom.h"
#include "vm/core/ClassClosure.h"

#include <cstdint>

namespace pondrak {

class VTable;

class XMLClass : public ClassClosure {
public:
    using ClassClosure::ClassClosure;
    static ClassClosure* createClassClosure(VTable* cvtable);
    bool get_ignoreComments();
    void set_ignoreComments(bool newIgnore);
    bool get_ignoreProcessingInstructions();
    void set_ignoreProcessingInstructions(bool newIgnore);
    bool get_ignoreWhitespace();
    void set_ignoreWhitespace(bool newIgnore);
    bool get_prettyPrinting();
    void set_prettyPrinting(bool newPretty);
    int32_t get_prettyIndent();
    void set_prettyIndent(int32_t newIndent);
};

class XMLListClass : public ClassClosure {
public:
    using ClassClosure::ClassClosure;
    static ClassClosure* createClassClosure(VTable* cvtable);
};

} // namespace pondrak
