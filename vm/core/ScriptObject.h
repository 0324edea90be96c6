#pragma once

#include "vm/core/Atom.h"
#include "vm/core/ScriptValueObject.h"

namespace pondrak {

class String;
class Traits;

// What the core asks of a script object: its type, its primitive value and its string
// conversion. The object model builds every object on this base.
class ScriptObject : public ScriptValueObject {
public:
    explicit ScriptObject(Traits* traits)
        : m_traits(traits)
    {
    }

    Traits* traits() const { return m_traits; }

    // ToPrimitive without a hint: valueOf, then toString. May throw.
    virtual Atom defaultValue() = 0;
    // ToString of the object. May throw.
    virtual String* toString() = 0;

    Atom toAtom() const override { return reinterpret_cast<Atom>(this) | kObjectType; }
    size_t bytesUsed() const override { return sizeof(ScriptObject); }
    void reportDependentAllocations() override { }

private:
    Traits* m_traits;
};

// The E4X objects as the core's equality and typeof see them.
class E4XNode;

class XMLObject : public ScriptObject {
public:
    enum NodeKind { Attribute = 2, Text = 4, CDATA = 8, Comment = 16, ProcessingInstruction = 32, Element = 64 };
    using ScriptObject::ScriptObject;

    virtual E4XNode* node() const = 0;
    virtual int nodeKind() const = 0;
    virtual bool hasSimpleContent() const = 0;
    // Structural equality of the two nodes.
    virtual bool nodeEquals(const XMLObject* other) const = 0;
};

class XMLListObject : public ScriptObject {
public:
    using ScriptObject::ScriptObject;
    // The list's == against any value: the true or false atom.
    virtual Atom equals(Atom other) = 0;
};

class QNameObject : public ScriptObject {
public:
    using ScriptObject::ScriptObject;
    // The URI string, or null for a name without namespace.
    virtual String* uri() const = 0;
    virtual String* localName() const = 0;
};

} // namespace pondrak
