#pragma once

#include "vm/core/Atom.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/ScriptValueObject.h"

#include <cstdint>

namespace grumel {
class GC;
}

namespace pondrak {

class AvmCore;
class CodeContext;
class E4XNode;
class MethodEnv;
class PrintWriter;
class InlineHashtable;
class Multiname;
class String;
class Traits;

// The base of every object script code can hold: its type, its prototype link and, for
// instances of dynamic classes, a table of dynamic properties at the offset the traits
// give. Declared slots lie where the traits' slot layout puts them. The property
// operations below are the defaults for plain objects; subclasses override them.
// Failures are thrown through the thread's toplevel and never return.
class ScriptObject : public ScriptValueObject {
public:
    explicit ScriptObject(Traits* traits, ScriptObject* delegate = nullptr);
    ~ScriptObject() override;

    using ScriptValueObject::operator new;
    static void* operator new(size_t, void* memory) { return memory; }
    // Zeroed memory for an instance of traits: room for the native part, the declared
    // slots and the dynamic table. Construct the object in it with placement new.
    static void* allocInstance(grumel::GC* gc, Traits* traits, size_t nativeSize);
    // The same with room after the instance's fields for its first dynamic table, when its
    // traits give it one small enough to be made there (kInitialTableCapacity pairs): such a
    // table costs no block of its own. The maker marks the object made in that memory with
    // markLaidOutWithTableRoom, passing the room's place that this answers in roomWords.
    static void* allocInstanceWithTableRoom(grumel::GC* gc, Traits* traits, size_t nativeSize, uint32_t& roomWords);

    Traits* traits() const { return m_traits; }
    ScriptObject* getDelegate() const { return m_delegate; }
    void setDelegate(ScriptObject* delegate);
    bool isDynamic() const;
    // Whether the object carries a dynamic table (the traits give it an offset).
    bool hasDynamicTableOffset() const;

    // ToPrimitive without a hint: valueOf, then toString. May throw.
    virtual Atom defaultValue() = 0;
    // ToString of the object. May throw.
    virtual String* toString() = 0;

    Atom toAtom() const override { return reinterpret_cast<Atom>(this) | kObjectType; }
    size_t bytesUsed() const override;
    void reportDependentAllocations() override { }
    bool gcTrace(grumel::GC* gc, size_t cursor) override;

    // Properties by name; the name is a string atom.
    virtual Atom getAtomProperty(Atom name);
    virtual void setAtomProperty(Atom name, Atom value);
    virtual bool deleteAtomProperty(Atom name);
    virtual bool hasAtomProperty(Atom name);
    virtual bool getAtomPropertyIsEnumerable(Atom name);
    virtual void setAtomPropertyIsEnumerable(Atom name, bool enumerable);

    virtual Atom getMultinameProperty(const Multiname& name);
    virtual void setMultinameProperty(const Multiname& name, Atom value);
    virtual bool deleteMultinameProperty(const Multiname& name);
    virtual bool hasMultinameProperty(const Multiname& name);

    virtual Atom getUintProperty(uint32_t index);
    virtual void setUintProperty(uint32_t index, Atom value);
    virtual bool delUintProperty(uint32_t index);
    virtual bool hasUintProperty(uint32_t index);

    // argv[0] is the receiver slot, argv[1..argc] the arguments.
    virtual Atom callProperty(const Multiname& name, int32_t argc, Atom* argv);
    virtual Atom call(int32_t argc, Atom* argv);
    virtual Atom construct(int32_t argc, Atom* argv);
    virtual Atom getDescendants(const Multiname& name);
    virtual Atom applyTypeArgs(int32_t argc, Atom* argv);

    // Enumeration by 1-based indexes: integer keys first, then the others.
    virtual Atom nextName(int32_t index);
    virtual Atom nextValue(int32_t index);
    virtual int32_t nextNameIndex(int32_t index);

    // "[object " and the class name "]".
    virtual String* formatObjectString();
    // The name diagnostics give the object: its type's name ("{}" for a nameless type),
    // "@" and its atom in hexadecimal.
    virtual void printDebugName(PrintWriter& writer) const;
    // Recognisers that need no type information: each answers null here and the object
    // itself (or, for functions, their environment) in the class it names.
    virtual ScriptObject* asBoundMethod() { return nullptr; }
    virtual ScriptObject* asArray() { return nullptr; }
    virtual ScriptObject* asClassObject() { return nullptr; }
    virtual CodeContext* codeContextOfFunction() { return nullptr; }
    virtual MethodEnv* callEnvironment() { return nullptr; }
    // When calling this object does nothing but invoke a method environment on a receiver
    // (a function or a method closure of the core's runtime): that environment, with the
    // receiver the call runs on in place of the one given (which may raise as call() would).
    // Null for every other object; its call() runs.
    virtual MethodEnv* plainCallTarget(Atom& receiver) { return nullptr; }
    // What the core's equality operators ask of the XML library's values, which they find by
    // their builtin type (AvmCore::isXML, isXMLList): the node an XML value wraps (null for
    // every other object), and the == of an XMLList value against any value (the true or false
    // atom; no other object is asked).
    virtual E4XNode* xmlNode() const { return nullptr; }
    virtual Atom xmlListEquals(Atom other) { return falseAtom; }
    // The object that the instances this one constructs delegate to: the prototype of a class
    // or of a function; null for other objects and while there is none.
    virtual ScriptObject* instancePrototype() const { return nullptr; }

    // Looks the key up in this object's own table only.
    virtual bool getOwnDynamicProperty(Atom key, Atom& value);

    // The pairs of a dynamic table when it is made. A table is made for the first property
    // stored into it, and one of two pairs would grow to four at that very store (one pair
    // reaches its load limit): it starts at four.
    static constexpr int32_t kInitialTableCapacity = 4;
    // The dynamic table, made on first use: embedded in the object, or for dictionaries
    // held in a separate heap table. Only for objects with a table.
    InlineHashtable* getDynamicTable();
    // Makes the embedded table with the given capacity when the object is dynamic.
    void initDynamicTable(int32_t capacity);
    // The embedded table of an object that is no dictionary, at the offset its traits give
    // (Traits::tableOffset): a property cache that has checked the object's traits finds it
    // without asking them again. Its slots may not be made yet.
    InlineHashtable* embeddedTableAt(uint32_t tableOffset) const
    {
        return reinterpret_cast<InlineHashtable*>(
            reinterpret_cast<char*>(const_cast<ScriptObject*>(this)) + tableOffset);
    }

    // Declared slots.
    Atom getSlotAtom(uint32_t slot);
    ScriptObject* slotObject(uint32_t slot);
    void coerceAndSetSlotAtom(uint32_t slot, Atom value);

    // The first value of name on start and its delegates; ReferenceError 1069 when no
    // object of the chain has it.
    Atom findOnPrototypeChain(Atom name, ScriptObject* start, Traits* traits);
    [[noreturn]] void throwCannotCreateProperty(Atom name);
    // Whether a name can name a dynamic property: a plain name in a public namespace, or in
    // a set that holds one.
    static bool isValidDynamicName(const Multiname& name);
    [[noreturn]] void throwNotInstantiable();

protected:
    // For the makers of objects whose memory after their class's own fields is laid out as their
    // traits say (a plain object made as one, an array): such an object found dead by the
    // zero-count reap gives back its dynamic table at once. Any other object, even one made on
    // Object's own traits, may keep fields of its own at the traits' table offset (a native
    // replacer function, for one), and its class alone knows it: only the maker can tell.
    void markLaidOutByTraits() { m_laidOutByTraits = true; }
    void markLaidOutWithTableRoom(uint32_t roomWords)
    {
        m_laidOutByTraits = true;
        m_tableRoomWords = uint8_t(roomWords);
    }
    AvmCore* core() const;
    [[noreturn]] void throwScriptError(int32_t errorId, String* arg1 = nullptr) const;
    // ReferenceError errorId (1056, 1069, 1081) naming the property and the type it was
    // looked for on.
    [[noreturn]] void throwPropertyError(int32_t errorId, const Multiname& name, Traits* traits) const;
    [[noreturn]] void throwPropertyError(int32_t errorId, Atom name, Traits* traits) const;
    // TypeError 1034: the value does not convert to the slot's declared type.
    [[noreturn]] void throwSlotTypeError(Atom value, Traits* type) const;

private:
    // What the zero-count reap does for an object marked as laid out by its traits.
    void releaseTableOfReapedObject();
    // The table key of a name: its integer form when it has one, else the name.
    Atom keyOf(Atom name) const;
    Atom lookupAlongChain(ScriptObject* start, Atom key) const;
    // Where the table, or for dictionaries the pointer to their heap table, lies.
    void* tableField() const;
    InlineHashtable* existingTable() const;
    void* slotAddress(uint32_t slot, uint8_t& kind) const;

    // Declared first, so that they take the padding after the count word of the base.
    bool m_laidOutByTraits { false };
    // Where the room for the first table starts, in words from the object's start; 0 for none.
    uint8_t m_tableRoomWords { 0 };
    Traits* m_traits;
    ScriptObject* m_delegate { nullptr };
};

// Whether the atom is a script object (not null), and the object it holds.
inline bool isObjectAtom(Atom atom)
{
    return atomKind(atom) == kObjectType && atom >= 4;
}

inline ScriptObject* atomToScriptObject(Atom atom)
{
    return static_cast<ScriptObject*>(atomPointer(atom));
}

// A QName value as the core's equality and namespace conversions see it, with the natives the
// core library binds to it.
class QNameObject : public ScriptObject {
public:
    using ScriptObject::ScriptObject;
    // The URI string, or null for a name without namespace.
    virtual String* uri() const = 0;
    virtual String* localName() const = 0;

    // The natives of QName: the local name, and the URI or null.
    String* get_localName();
    Atom get_uri();
};

} // namespace pondrak
