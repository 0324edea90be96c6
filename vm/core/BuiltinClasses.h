#pragma once

#include "vm/core/ClassClosure.h"

namespace pondrak {

class ArrayObject;

// The class objects of Boolean, Class and String, whose call and construct differ from the
// default. Each registers itself in its toplevel's builtin class table and has a plain
// prototype.

// Boolean(x) and new Boolean(x) both give the primitive true or false of x; false without
// arguments.
class BooleanClass : public ConstructOnCallClass {
public:
    explicit BooleanClass(VTable* cvtable);
    static ClassClosure* createClassClosure(VTable* cvtable);
    Atom construct(int32_t argc, Atom* argv) override;
};

// Class is no constructor: new Class raises TypeError 1115.
class ClassClass : public ClassClosure {
public:
    explicit ClassClass(VTable* cvtable);
    static ClassClosure* createClassClosure(VTable* cvtable);
    Atom construct(int32_t argc, Atom* argv) override;
};

// String(x) and new String(x) both give the primitive string of x; the empty string without
// arguments.
class StringClass : public ConstructOnCallClass {
public:
    explicit StringClass(VTable* cvtable);
    static ClassClosure* createClassClosure(VTable* cvtable);
    Atom construct(int32_t argc, Atom* argv) override;

    // The natives of String's class.
    String* fromCharCode(Atom* rest, uint32_t restCount);
    ArrayObject* _match(String* s, Atom pattern);
    String* _replace(String* s, Atom pattern, Atom replacement);
    int32_t _search(String* s, Atom pattern);
    ArrayObject* _split(String* s, Atom delimiter, uint32_t limit);
};

} // namespace pondrak
