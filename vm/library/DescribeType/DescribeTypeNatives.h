#pragma once

// Native class types of the core library that the block binds; every native below raises
// error 1001 until its behaviour is built.

#include "vm/core/Atom.h"

#include <cstdint>

namespace pondrak {

class ScriptObject;
class String;
class ClassClosure;
class VTable;

class DescribeTypeClass {
public:
    static Atom describeTypeJSON(ScriptObject* global, Atom o, uint32_t flags);
    static String* getQualifiedClassName(ScriptObject* global, Atom value);
    static String* getQualifiedSuperclassName(ScriptObject* global, Atom value);
};

} // namespace pondrak
