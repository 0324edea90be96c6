#pragma once

#include "gc/GCHeap.h"
#include "gc/GCObject.h"
#include "vm/core/Atom.h"
#include "vm/core/ListImpl.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pondrak {

class AvmCore;
class E4XNode;
class Multiname;
class Namespace;
class ScriptObject;
class String;

// The E4X document tree: small collected nodes that the XML and XMLList objects point
// into. A node is exactly traced and zero-filled, neither counted nor finalized: its
// strings and namespaces are held with counts, and the collector frees a dead tree whole.
//
// Kinds are bit values so that tests can use masks (0x0C text or CDATA, 0x30 comment or
// processing instruction, ...).
enum E4XNodeKind : int32_t {
    kE4XAttribute = 2,
    kE4XText = 4,
    kE4XCData = 8,
    kE4XComment = 16,
    kE4XProcessingInstruction = 32,
    kE4XElement = 64,
};

// The name of a node whose namespace is not the public one: local name, namespace and the
// notification function (null when none was set).
class E4XNameRecord : public grumel::GCTraceableObject {
public:
    static E4XNameRecord* create(grumel::GC* gc, String* localName, Namespace* ns);

    String* localName() const { return reinterpret_cast<String*>(m_localName); }
    Namespace* ns() const { return reinterpret_cast<Namespace*>(m_namespace); }
    ScriptObject* notification() const { return reinterpret_cast<ScriptObject*>(m_notification); }
    void setName(String* localName, Namespace* ns);
    void setNotification(ScriptObject* function);
    bool gcTrace(grumel::GC* gc, size_t cursor) override;

private:
    uintptr_t m_localName { 0 };
    uintptr_t m_namespace { 0 };
    uintptr_t m_notification { 0 };
};

// A collected holder of a list: E4XNodeArray holds attributes or children,
// E4XNamespaceArray an element's in-scope declarations (counted).
template <typename List> class E4XListHolder : public grumel::GCTraceableObject {
public:
    static E4XListHolder* create(grumel::GC* gc, uint32_t capacity)
    {
        return new (gc, grumel::AllocZeroed | grumel::AllocPointers | grumel::AllocExactTrace)
            E4XListHolder(gc, capacity);
    }
    List& list() { return m_list; }
    bool gcTrace(grumel::GC* gc, size_t) override
    {
        m_list.gcTrace(gc);
        return false;
    }

private:
    E4XListHolder(grumel::GC* gc, uint32_t capacity)
        : m_list(gc, capacity)
    {
    }
    List m_list;
};

using E4XNodeArray = E4XListHolder<GCList<E4XNode>>;
using E4XNamespaceArray = E4XListHolder<RCList<Namespace>>;

class E4XNode : public grumel::GCTraceableObject {
public:
    // Nodes are zeroed, exactly traced and not finalized.
    static void* operator new(size_t size, grumel::GC* gc);
    static void operator delete(void*) { }
    static void operator delete(void*, grumel::GC*) { }

    virtual String* getValue() const { return nullptr; }
    virtual void setValue(String*) { }
    virtual int32_t kind() const = 0;

    virtual uint32_t attributeCount() const { return 0; }
    virtual E4XNodeArray* attributeArray() const { return nullptr; }
    virtual E4XNode* attributeAt(uint32_t) const { return nullptr; }
    virtual uint32_t namespaceCount() const { return 0; }
    virtual E4XNamespaceArray* namespaceArray() const { return nullptr; }
    virtual Namespace* namespaceAt(uint32_t) const { return nullptr; }

    virtual uint32_t childCount() const { return 0; }
    // Null when the index is not below the count.
    virtual E4XNode* childAt(uint32_t) const { return nullptr; }
    virtual void clearChildren() { }
    // Past the end, the gap fills with null entries.
    virtual void setChildAt(uint32_t, E4XNode*) { }
    virtual void insertChildAt(uint32_t, E4XNode*) { }
    virtual void removeChildAt(uint32_t) { }
    virtual void makeChildList(uint32_t) { }
    virtual void addAttribute(E4XNode*) { }
    virtual void addInScopeNamespace(AvmCore*, Namespace*) { }
    // Sets the child's parent and appends it; a first child is kept without a list.
    virtual void appendChild(E4XNode*) { }

    E4XNode* parent() const { return m_parent; }
    void setParent(E4XNode* parent);

    // The name: null when the node has none; the namespace is the record's, or publicNs
    // for a name in the public namespace.
    String* localName() const;
    Namespace* nameNamespace(Namespace* publicNs) const;
    E4XNameRecord* nameRecord() const
    {
        return (m_nameWord & 1) ? reinterpret_cast<E4XNameRecord*>(m_nameWord & ~uintptr_t(1)) : nullptr;
    }
    // Fills m with the node's name in one namespace (publicNs for a compact name) and the
    // attribute flag for attributes; false when the node has no name.
    bool getQName(Multiname& m, Namespace* publicNs) const;
    // Names the node; the name is interned first. A null, public or empty-URI,
    // empty-prefix namespace keeps the compact form.
    void setQName(AvmCore* core, String* name, Namespace* ns);
    void setQName(AvmCore* core, const Multiname* m);

    void detachChildAt(uint32_t index);
    // Position among the parent's children; -1 for a root and for attributes.
    int32_t childIndex() const;
    bool hasSimpleContent() const;
    bool hasComplexContent() const;
    String* kindName(AvmCore* core) const;
    bool hasNotifier() const;
    void setNotification(ScriptObject* function);
    ScriptObject* notification() const;

    // Index among the in-scope namespaces of one with ns's URI and (unless ns's prefix is
    // undefined) prefix; -1 when none.
    int32_t findNamespace(const Namespace* ns) const;
    // The declared namespaces from this node to the root, innermost first, one per prefix.
    void collectInScopeNamespaces(RCList<Namespace>& out) const;

    // A copy of the subtree without parent; comments and processing instructions are left
    // out while the flags ask. Null when the stack ran out (the caller reports it).
    E4XNode* deepCopy(AvmCore* core, bool ignoreComments, bool ignoreProcessingInstructions) const;
    // Same kind, name, value, attributes in any order and children in order.
    static bool deepEquals(const E4XNode* a, const E4XNode* b);

    // Unlinks the subtree so that the collector can take its nodes one by one.
    void dispose();
    // The bytes of the subtree: nodes, name records, values and namespaces.
    size_t subtreeSize() const;

    bool gcTrace(grumel::GC* gc, size_t cursor) override;

protected:
    E4XNode() = default;
    void storeNameWord(uintptr_t value);

    E4XNode* m_parent { nullptr };
    // Null, an interned String (public namespace; counted), or an E4XNameRecord with bit 0
    // set.
    uintptr_t m_nameWord { 0 };
};

// Tells the allocation sampler, when one is attached, of a node just made, under its kind's
// memory category (".mem.xml.element", ".mem.xml.text", ...).
void reportE4XNodeMade(const E4XNode* node, int32_t kind, size_t size);

// Text, CDATA, comment, processing instruction and attribute: a node with a value.
class E4XLeaf : public E4XNode {
public:
    String* getValue() const override { return reinterpret_cast<String*>(m_value); }
    void setValue(String* value) override;
    bool gcTrace(grumel::GC* gc, size_t cursor) override;

protected:
    uintptr_t m_value { 0 };
};

template <int32_t Kind> class E4XLeafOf final : public E4XLeaf {
public:
    static E4XLeafOf* create(grumel::GC* gc, String* value)
    {
        auto* node = new (gc) E4XLeafOf();
        node->setValue(value);
        reportE4XNodeMade(node, Kind, sizeof(E4XLeafOf));
        return node;
    }
    int32_t kind() const override { return Kind; }
};

using E4XAttribute = E4XLeafOf<kE4XAttribute>;
using E4XText = E4XLeafOf<kE4XText>;
using E4XCData = E4XLeafOf<kE4XCData>;
using E4XComment = E4XLeafOf<kE4XComment>;
using E4XProcessingInstruction = E4XLeafOf<kE4XProcessingInstruction>;

// Makes a leaf of the given kind (any kind but element).
E4XNode* createE4XLeaf(grumel::GC* gc, int32_t kind, String* value);

class E4XElement final : public E4XNode {
public:
    static E4XElement* create(grumel::GC* gc)
    {
        auto* element = new (gc) E4XElement();
        reportE4XNodeMade(element, kE4XElement, sizeof(E4XElement));
        return element;
    }

    int32_t kind() const override { return kE4XElement; }
    uint32_t attributeCount() const override;
    E4XNodeArray* attributeArray() const override { return m_attributes; }
    E4XNode* attributeAt(uint32_t index) const override;
    uint32_t namespaceCount() const override;
    E4XNamespaceArray* namespaceArray() const override { return m_namespaces; }
    Namespace* namespaceAt(uint32_t index) const override;

    uint32_t childCount() const override;
    E4XNode* childAt(uint32_t index) const override;
    void clearChildren() override;
    void setChildAt(uint32_t index, E4XNode* node) override;
    void insertChildAt(uint32_t index, E4XNode* node) override;
    void removeChildAt(uint32_t index) override;
    void makeChildList(uint32_t capacity) override;
    void addAttribute(E4XNode* attribute) override;
    // Drops an earlier declaration of the prefix with another URI; names that used the
    // prefix move to a namespace of their URI without a known prefix.
    void addInScopeNamespace(AvmCore* core, Namespace* ns) override;
    void appendChild(E4XNode* child) override;

    // Drops the attribute and namespace arrays (a start tag applies its own).
    void clearAttributesAndNamespaces();
    void setNamespaceArray(E4XNamespaceArray* array);
    // Whether the children are kept in a list (not the single-child form).
    bool hasChildList() const { return m_children && !(m_children & 1); }

    bool gcTrace(grumel::GC* gc, size_t cursor) override;

private:
    E4XNodeArray* childList() const { return (m_children & 1) ? nullptr : reinterpret_cast<E4XNodeArray*>(m_children); }
    E4XNode* singleChild() const
    {
        return (m_children & 1) ? reinterpret_cast<E4XNode*>(m_children & ~uintptr_t(1)) : nullptr;
    }
    void storeChildrenWord(uintptr_t word);

    E4XNodeArray* m_attributes { nullptr };
    E4XNamespaceArray* m_namespaces { nullptr };
    // Null, one child with bit 0 set, or an E4XNodeArray.
    uintptr_t m_children { 0 };
};

// The namespace of the Namespaces in XML recommendation, bound to the prefix "xml".
inline constexpr const char* kXMLNamespaceURI = "http://www.w3.org/XML/1998/namespace";

// A prefix split off a tag or attribute name and looked up from element outwards. The
// name is replaced by its local part. Answers 0 with ns set (null: no namespace, public),
// or the error 1083 (unbound prefix, given in unboundPrefix) or 1084 (name begins with ":").
// A builder that knows which open elements declare namespaces passes them, outermost
// first, so that deep documents do not walk every ancestor for every name.
int32_t resolveE4XPrefix(AvmCore* core, const E4XNode* element, String*& name, bool attribute, Namespace*& ns,
    String*& unboundPrefix, const std::vector<const E4XNode*>* declaring = nullptr);

// Whether the native stack has room for one more level of a tree walk.
bool e4xStackHasRoom(AvmCore* core);

} // namespace pondrak
