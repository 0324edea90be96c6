#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// The values the telemetry library writes and reads: a small tagged value, reference-counted
// objects with class descriptions, and one object kind per AMF3 composite. The library is apart
// from the script VM's serializer: it works on these values, not on script values.
namespace telemetry {

class Amf3Input;
class Amf3Output;
class Amf3Context;
class Amf3Object;
class Amf3ReadReferences;
class Amf3WriteReferences;

// The AMF3 markers; a value's type is the marker it is written with.
enum Amf3Marker : uint8_t {
    kAmf3Undefined = 0,
    kAmf3Null = 1,
    kAmf3False = 2,
    kAmf3True = 3,
    kAmf3Integer = 4,
    kAmf3Double = 5,
    kAmf3String = 6,
    kAmf3XmlDocument = 7,
    kAmf3Date = 8,
    kAmf3Array = 9,
    kAmf3Object = 10,
    kAmf3Xml = 11,
    kAmf3ByteArray = 12,
    kAmf3VectorInt = 13,
    kAmf3VectorUint = 14,
    kAmf3VectorDouble = 15,
    kAmf3VectorObject = 16,
    kAmf3Dictionary = 17,
    kAmf3NoValue = 255,
};

bool isAmf3Composite(uint8_t type);

// The text hash of the write references and of dictionary keys: per byte, sign-extended, the
// byte XOR the hash rotated left by four.
uint32_t amf3TextHash(const char* bytes, size_t length);
// 32-bit FNV-1a over the eight bytes of an address, least significant first, each byte
// sign-extended before the XOR.
uint32_t amf3IdentityHash(const void* address);

// A tagged value: the type is an AMF3 marker or kAmf3NoValue. Texts are owned copies; an object
// value holds one reference.
class Amf3Value {
public:
    Amf3Value() = default;
    Amf3Value(const Amf3Value& other) { copyFrom(other); }
    Amf3Value(Amf3Value&& other) noexcept { moveFrom(other); }
    Amf3Value& operator=(const Amf3Value& other);
    Amf3Value& operator=(Amf3Value&& other) noexcept;
    ~Amf3Value() { destroy(); }

    static Amf3Value boolean(bool value) { return scalar(value ? kAmf3True : kAmf3False); }
    static Amf3Value integer(int32_t value);
    static Amf3Value number(double value);
    static Amf3Value text(std::string value);
    static Amf3Value null() { return scalar(kAmf3Null); }
    static Amf3Value undefined() { return scalar(kAmf3Undefined); }
    // The object gains a reference; its marker is the value's type.
    static Amf3Value object(Amf3Object* object);
    // Takes over a reference the caller holds.
    static Amf3Value adopt(Amf3Object* object);

    uint8_t type() const { return m_type; }
    bool isEmpty() const { return m_type == kAmf3NoValue; }
    bool asBool() const { return m_type == kAmf3True; }
    int32_t asInt() const { return m_int; }
    double asDouble() const { return m_double; }
    const std::string& asText() const { return m_text; }
    Amf3Object* asObject() const { return m_object; }

    // Frees the text or releases the object; the value becomes empty.
    void destroy();
    uint32_t hash() const;
    bool equals(const Amf3Value& other) const;

private:
    static Amf3Value scalar(uint8_t type);
    void copyFrom(const Amf3Value& other);
    // Takes the other's text and object; the other becomes empty.
    void moveFrom(Amf3Value& other) noexcept;

    uint8_t m_type { kAmf3NoValue };
    int32_t m_int { 0 };
    double m_double { 0 };
    std::string m_text;
    Amf3Object* m_object { nullptr };
};

// A group of objects that refer to each other, freed together when the last reference from
// outside the group goes. The count is negative while a reader builds the group.
struct Amf3CycleGroup {
    int32_t count;
    std::vector<Amf3Object*> members;
};

// Base of every composite value. Objects are reference counted; a reader's reference lists
// count their references apart so that a cycle of objects read from the wire can be freed as
// one group.
class Amf3Object {
public:
    explicit Amf3Object(uint8_t marker)
        : m_marker(marker)
    {
    }
    virtual ~Amf3Object() = default;
    Amf3Object(const Amf3Object&) = delete;
    Amf3Object& operator=(const Amf3Object&) = delete;

    // Group members are destroyed first and their storage freed afterwards, so storage is
    // taken and given back apart from the destructor.
    static void* operator new(size_t size);
    static void operator delete(void* storage);

    uint8_t marker() const { return m_marker; }
    int32_t refcount() const { return m_refcount; }
    Amf3CycleGroup* cycleGroup() const { return m_group; }
    uint32_t listReferences() const { return m_listReferences; }

    void addRef();
    // A reference held by a reader's reference list.
    void addListRef();
    void release();

    // Joins a group being built; the group's count takes away the list references.
    void joinGroup(Amf3CycleGroup* group);

protected:
    // Objects on the stack (records) are never released to zero; they start with a count of one.
    void setRefcount(int32_t count) { m_refcount = count; }

private:
    static void destroyGroup(Amf3CycleGroup* group);

    uint8_t m_marker;
    int32_t m_refcount { 1 };
    uint32_t m_listReferences { 0 };
    Amf3CycleGroup* m_group { nullptr };
};

// While one lives on a thread, the groups that releases on that thread end are noted in it: a
// walk over objects whose groups a release may end (a reader's reference table) skips the
// members of an ended group instead of reading freed memory.
class Amf3GroupWatch {
public:
    Amf3GroupWatch();
    ~Amf3GroupWatch();
    Amf3GroupWatch(const Amf3GroupWatch&) = delete;
    Amf3GroupWatch& operator=(const Amf3GroupWatch&) = delete;

    // Whether a release ended the group since the watch began (the pointer is only compared).
    bool ended(const Amf3CycleGroup* group) const;
    static void noteEnded(const Amf3CycleGroup* group);

private:
    std::vector<const Amf3CycleGroup*> m_ended;
    Amf3GroupWatch* m_outer;
};

// A holder that releases its object: the usual way to keep a reference on the C++ stack.
struct Amf3Release {
    void operator()(Amf3Object* object) const
    {
        if (object)
            object->release();
    }
};
template<typename T> using Amf3Ref = std::unique_ptr<T, Amf3Release>;

// A class description: the class name, the sealed member names in order, the dynamic flag.
class Amf3Traits {
public:
    virtual ~Amf3Traits() = default;
    // A new instance of the class, or null when the description makes none.
    virtual Amf3Object* createInstance(Amf3Context* context) const { return nullptr; }
    virtual const std::string& className() const = 0;
    virtual uint32_t memberCount() const = 0;
    // Null outside 0 .. memberCount() - 1.
    virtual const std::string* memberName(uint32_t index) const = 0;
    virtual bool isDynamic() const = 0;
    virtual bool ownedByRegistry() const { return false; }
    virtual bool notReferenceable() const { return false; }
    // Descriptions built while reading take their member names one by one.
    virtual bool addMember(std::string name) { return false; }
    // Descriptions built while reading are shared by the reader's list and their instances.
    virtual void retain() const { }
    virtual void releaseTraits() const { }
};

// A constant description: the record classes, ".request", ".response" and ".error".
class Amf3StaticTraits : public Amf3Traits {
public:
    using Factory = Amf3Object* (*)(Amf3Context*);
    Amf3StaticTraits(std::string className, std::vector<std::string> members, Factory factory = nullptr)
        : m_className(std::move(className))
        , m_members(std::move(members))
        , m_factory(factory)
    {
    }
    Amf3Object* createInstance(Amf3Context* context) const override { return m_factory ? m_factory(context) : nullptr; }
    const std::string& className() const override { return m_className; }
    uint32_t memberCount() const override { return uint32_t(m_members.size()); }
    const std::string* memberName(uint32_t index) const override
    {
        return index < m_members.size() ? &m_members[index] : nullptr;
    }
    bool isDynamic() const override { return false; }

private:
    std::string m_className;
    std::vector<std::string> m_members;
    Factory m_factory;
};

// A description a reader builds from the wire. With a registered description, the class name
// and the instances come from it; without one, instances are generic sealed objects.
class Amf3ReadTraits : public Amf3Traits {
public:
    Amf3ReadTraits(std::string className, uint32_t memberCount, bool dynamic, const Amf3Traits* registered)
        : m_className(std::move(className))
        , m_memberCount(memberCount)
        , m_dynamic(dynamic)
        , m_registered(registered)
    {
    }
    Amf3Object* createInstance(Amf3Context* context) const override;
    const std::string& className() const override { return m_registered ? m_registered->className() : m_className; }
    uint32_t memberCount() const override { return m_memberCount; }
    const std::string* memberName(uint32_t index) const override
    {
        return index < m_names.size() ? &m_names[index] : nullptr;
    }
    bool isDynamic() const override { return m_dynamic; }
    bool addMember(std::string name) override;
    void retain() const override { ++m_shares; }
    void releaseTraits() const override;
    const Amf3Traits* registered() const { return m_registered; }

private:
    std::string m_className;
    uint32_t m_memberCount;
    bool m_dynamic;
    const Amf3Traits* m_registered;
    std::vector<std::string> m_names;
    mutable int32_t m_shares { 1 };
};

// Class name to description, compared case-sensitively.
class Amf3ClassRegistry {
public:
    Amf3ClassRegistry() = default;
    ~Amf3ClassRegistry();
    Amf3ClassRegistry(const Amf3ClassRegistry&) = delete;
    Amf3ClassRegistry& operator=(const Amf3ClassRegistry&) = delete;
    void registerClass(const Amf3Traits* traits);
    const Amf3Traits* find(const std::string& name) const;

private:
    std::unordered_map<std::string, const Amf3Traits*> m_classes;
};

using Amf3DictionaryFactory = Amf3Object* (*)(int32_t count, bool weakKeys, Amf3Context*);

// What a reader and a writer share: the reference tables, the class registry and the factory of
// dictionaries. A context does not own its members; a clone shares them.
class Amf3Context {
public:
    Amf3Context(Amf3WriteReferences* writeReferences, Amf3ReadReferences* readReferences, Amf3ClassRegistry* registry,
                Amf3DictionaryFactory dictionaryFactory = nullptr)
        : writeReferences(writeReferences)
        , readReferences(readReferences)
        , registry(registry)
        , dictionaryFactory(dictionaryFactory)
    {
    }
    Amf3Context clone() const { return *this; }

    Amf3WriteReferences* writeReferences;
    Amf3ReadReferences* readReferences;
    Amf3ClassRegistry* registry;
    Amf3DictionaryFactory dictionaryFactory;
};

// Objects written with marker 10: records, requests, generic sealed objects.
class Amf3ClassObject : public Amf3Object {
public:
    Amf3ClassObject()
        : Amf3Object(kAmf3Object)
    {
    }
    virtual const Amf3Traits* classDescription() const = 0;
    virtual void writeSealedMembers(Amf3Output& output) const = 0;
    // Reads the value of a sealed member; false when the object does not take the name.
    virtual bool readSealedMember(Amf3Input& input, const std::string& name) { return false; }
    // The dynamic members: names one by one (null at the end) and the value of the last name.
    virtual const std::string* nextDynamicName() { return nullptr; }
    virtual void writeDynamicValue(Amf3Output& output) { }
    virtual bool readDynamicMember(Amf3Input& input, const std::string& name) { return false; }
    // True makes the writer reserve an object index in place of entering the object in its table.
    virtual bool notReferenceable() const { return false; }
};

class Amf3Date : public Amf3Object {
public:
    explicit Amf3Date(double milliseconds)
        : Amf3Object(kAmf3Date)
        , m_milliseconds(milliseconds)
    {
    }
    double milliseconds() const { return m_milliseconds; }

private:
    double m_milliseconds;
};

class Amf3Xml : public Amf3Object {
public:
    Amf3Xml(std::string text, bool document)
        : Amf3Object(document ? kAmf3XmlDocument : kAmf3Xml)
        , m_text(std::move(text))
    {
    }
    const std::string& text() const { return m_text; }
    bool isDocument() const { return marker() == kAmf3XmlDocument; }

private:
    std::string m_text;
};

// A number vector: its elements, the fixed flag. An index at or past the count reads as 0.
template<typename Element, uint8_t Marker> class Amf3NumberVector : public Amf3Object {
public:
    Amf3NumberVector(uint32_t count, bool fixed)
        : Amf3Object(Marker)
        , m_elements(count)
        , m_fixed(fixed)
    {
    }
    uint32_t count() const { return uint32_t(m_elements.size()); }
    bool isFixed() const { return m_fixed; }
    Element get(uint32_t index) const { return index < m_elements.size() ? m_elements[index] : Element(0); }
    void set(uint32_t index, Element value)
    {
        if (index < m_elements.size())
            m_elements[index] = value;
    }

private:
    std::vector<Element> m_elements;
    bool m_fixed;
};
using Amf3VectorInt = Amf3NumberVector<int32_t, kAmf3VectorInt>;
using Amf3VectorUint = Amf3NumberVector<uint32_t, kAmf3VectorUint>;
using Amf3VectorDouble = Amf3NumberVector<double, kAmf3VectorDouble>;

} // namespace telemetry
