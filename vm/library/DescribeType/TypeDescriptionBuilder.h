#pragma once

// Describes the type of a value as a tree of plain objects and arrays: its name and flags, and
// as the flags ask its bases, interfaces, metadata, constructor parameters and its variables,
// accessors and methods with their types. describeType turns the tree into XML;
// describeTypeJSON returns it.

#include "vm/core/Atom.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pondrak {

class ArrayObject;
class MethodInfo;
class PoolObject;
class ScriptObject;
class String;
class Toplevel;
class Traits;
struct TraitRecord;

class TypeDescriptionBuilder {
public:
    explicit TypeDescriptionBuilder(Toplevel* toplevel);

    // The description object, or null when there is no type to describe.
    Atom describeType(Atom value, uint32_t flags);
    // The qualified name of the value's type ("pkg::Name"), or null.
    String* qualifiedClassName(Atom value);
    // The qualified name of the base of the value's class, or null at the root and when the
    // base is Class.
    String* qualifiedSuperclassName(Atom value);

    // The qualified name of a type; "*" for none.
    static std::string typeName(const Traits* traits);

private:
    Traits* traitsOf(Atom value, uint32_t flags);
    Atom describeTraits(Traits* traits, uint32_t flags);
    ArrayObject* describeParameters(MethodInfo* method);
    // Appends the described entries of the metadata list to the array.
    void addMetadata(ArrayObject* array, PoolObject* pool, const std::vector<uint32_t>& indexes);
    Atom describeMetadata(PoolObject* pool, uint32_t index);
    // The metadata list of the class trait that defines the type, empty when there is none.
    const std::vector<uint32_t>* classMetadata(Traits* traits);

    ScriptObject* newObject();
    ArrayObject* newArray();
    void set(ScriptObject* object, const char* key, Atom value);
    void push(ArrayObject* array, Atom value);
    Atom text(std::string_view value);
    Atom text(const std::string& value) { return text(std::string_view(value)); }
    Atom text(const char* value) { return text(std::string_view(value)); }

    Toplevel* m_toplevel;
};

} // namespace pondrak
