#pragma once

#include "gc/GCObject.h"
#include "vm/core/Atom.h"
#include "vm/core/ScriptValueObject.h"

#include <cstdint>

namespace grumel {
class GC;
}

namespace pondrak {

class PrintWriter;
class String;

// A namespace of the VM: a URI with a kind, an optional prefix and the API version it
// was made for. The core canonicalises public and package namespaces so that equal ones
// are one object; private namespaces are made per pool and never canonicalised.
class Namespace : public ScriptValueObject {
public:
    enum Kind : uint32_t {
        Public = 0, // public or package
        Protected = 1,
        PackageInternal = 2,
        Private = 3,
        Explicit = 4,
        StaticProtected = 5,
    };
    static constexpr uintptr_t kKindMask = 7;

    // prefix: a string atom, undefined, or an atom below 4 for a namespace without prefix.
    Namespace(grumel::GC* gc, Atom prefix, String* uri, Kind kind, int32_t apiVersion);
    ~Namespace() override;

    static Namespace* create(grumel::GC* gc, Atom prefix, String* uri, Kind kind, int32_t apiVersion);

    Atom prefix() const { return m_prefix; }
    String* uri() const { return reinterpret_cast<String*>(m_uriAndKind & ~kKindMask); }
    Kind kind() const { return Kind(m_uriAndKind & kKindMask); }
    // The URI pointer with the kind in its low bits: equal words mean the same URI and kind.
    uintptr_t uriWord() const { return m_uriAndKind; }
    int32_t apiVersion() const { return m_apiVersion; }

    bool isPublic() const;
    // A string prefix that is interned and not empty.
    bool hasPrefix() const;
    // Identical, or both with a prefix and the same URI word and API version.
    static bool equals(const Namespace* a, const Namespace* b);
    void print(PrintWriter& writer) const;

    // Enumeration by for-in: "uri" then "prefix".
    static int32_t nextEnumerationIndex(int32_t index) { return index < 2 ? index + 1 : 0; }
    Atom enumerationName(int32_t index, String* uriName, String* prefixName) const;
    Atom enumerationValue(int32_t index) const;

    Atom toAtom() const override { return reinterpret_cast<Atom>(this) | kNamespaceType; }
    size_t bytesUsed() const override { return sizeof(Namespace); }
    // The record's own size plus those of its prefix string and its URI.
    size_t deepSize() const;
    void reportDependentAllocations() override { }
    bool gcTrace(grumel::GC* gc, size_t cursor) override;

    // The natives of Namespace.
    Atom get_prefix();
    String* get_uri();

private:
    Atom m_prefix { 0 };
    uintptr_t m_uriAndKind { 0 };
    int32_t m_apiVersion { 0 };
};

// A collected array of namespaces: the namespace sets of the constant pool.
class NamespaceSet : public grumel::GCObject {
public:
    static NamespaceSet* create(grumel::GC* gc, int32_t count);
    static NamespaceSet* createSingle(grumel::GC* gc, Namespace* ns);

    int32_t count() const { return int32_t(m_countAndPublic >> 1); }
    bool containsAnyPublicNamespace() const { return m_countAndPublic & 1; }
    Namespace* nsAt(int32_t index) const { return m_namespaces[index]; }
    // A counted store; a public entry sets the set's public bit.
    void setNsAt(int32_t index, Namespace* ns);
    void print(PrintWriter& writer) const;

private:
    static void* operator new(size_t, void* memory) { return memory; }
    explicit NamespaceSet(int32_t count)
        : m_countAndPublic(uint32_t(count) << 1)
    {
    }

    uint32_t m_countAndPublic;
    Namespace* m_namespaces[1];
};

} // namespace pondrak
