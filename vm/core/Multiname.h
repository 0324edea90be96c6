#pragma once

#include <cstdint>

namespace grumel {
class GC;
}

namespace pondrak {

class Namespace;
class NamespaceSet;
class PrintWriter;
class String;

// A property reference: a name and one namespace or a set of them, with flags saying
// which parts come at run time. The constant pool indexes an array of these directly, so
// the field order is fixed.
class Multiname {
public:
    enum Flags : uint32_t {
        Attribute = 0x01,
        Qualified = 0x02,
        RuntimeNamespace = 0x04,
        RuntimeName = 0x08,
        NamespaceSetFlag = 0x10,
        TypeName = 0x20,
    };
    // Printed forms: the writer's ordinary form, the name alone for error messages, and
    // the namespaces alone.
    enum class Format : int32_t { Full = 0, NameOnly = 1, NamespacesOnly = 2 };

    Multiname() = default;
    Multiname(Namespace* ns, String* name, bool qualified = false)
        : m_name(name)
        , m_ns(ns)
        , m_flags(qualified ? Qualified : 0)
    {
    }
    Multiname(NamespaceSet* set, String* name)
        : m_name(name)
        , m_ns(set)
        , m_flags(NamespaceSetFlag)
    {
    }

    String* name() const { return m_name; }
    uint32_t flags() const { return m_flags; }
    uint32_t nextIndex() const { return m_nextIndex; }
    void setName(String* name) { m_name = name; }
    void setNamespace(Namespace* ns);
    void setNamespaceSet(NamespaceSet* set);
    void setFlags(uint32_t flags) { m_flags = flags; }
    void setNextIndex(uint32_t index) { m_nextIndex = index; }
    void setAttribute(bool attribute) { m_flags = attribute ? m_flags | Attribute : m_flags & ~Attribute; }

    bool isAttribute() const { return m_flags & Attribute; }
    bool isQualified() const { return m_flags & Qualified; }
    bool isRuntimeNamespace() const { return m_flags & RuntimeNamespace; }
    bool isRuntimeName() const { return m_flags & RuntimeName; }
    bool isNamespaceSet() const { return m_flags & NamespaceSetFlag; }
    bool isTypeName() const { return m_flags & TypeName; }
    bool isAnyNamespace() const { return !(m_flags & (RuntimeNamespace | NamespaceSetFlag)) && !m_ns; }
    bool isAnyName() const { return !m_name && !(m_flags & RuntimeName); }
    // Known entirely at compile time: no runtime part.
    bool isRuntime() const { return m_flags & (RuntimeNamespace | RuntimeName); }

    Namespace* singleNamespace() const { return isNamespaceSet() ? nullptr : static_cast<Namespace*>(m_ns); }
    NamespaceSet* namespaceSet() const { return isNamespaceSet() ? static_cast<NamespaceSet*>(m_ns) : nullptr; }
    int32_t namespaceCount() const;
    // Namespace i of the set, or the single namespace whatever i is.
    Namespace* namespaceAt(int32_t index) const;

    // Whether this reference selects the qualified name other (which may be null).
    bool matches(const Multiname* other) const;
    void format(PrintWriter& writer, Format mode = Format::Full) const;

    // Copies source into a multiname held inside the collected object container, with
    // counted stores for the name and a single namespace.
    static void storeInto(grumel::GC* gc, const void* container, Multiname* slot, const Multiname& source);
    // The same for a slot whose container the collector finds itself.
    static void storeIntoFound(Multiname* slot, const Multiname& source);
    static void clearSlot(Multiname* slot);

private:
    String* m_name { nullptr };
    void* m_ns { nullptr };
    uint32_t m_flags { 0 };
    uint32_t m_nextIndex { 0 };
};
static_assert(sizeof(Multiname) == 24, "compiled code indexes the pool's multinames by this size");

// The name of a trait for diagnostics: "uri::name" for a package namespace that is not
// public, else the name alone.
void printNamespaceQualifiedName(PrintWriter& writer, const Namespace* ns, const String* name);

} // namespace pondrak
