/*
 * Builds and edits the nodes of an XML tree, and copies, compares, measures and releases whole
 * subtrees. A node packs its name into one word: zero for none, a string for a public name, or a
 * record with the low bit set when the name has another namespace or carries a notification
 * function. An element packs its children likewise, as nothing, one tagged child or a list. The
 * gcTrace methods strip the tag before marking. Children and attributes point back to their
 * parent; appendChild sets that link, while the other child setters leave it to their callers.
 */
#include "vm/core/E4XNode.h"

#include "gc/AllocationSampler.h"
#include "gc/GC.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/String.h"

#include <utility>
#include <vector>

namespace pondrak {

using grumel::GC;

namespace {

// Zeroed blocks suit the packed words, in which zero means no name or no children.
constexpr int kNodeFlags = grumel::AllocZeroed | grumel::AllocPointers | grumel::AllocExactTrace;

uintptr_t word(const void* pointer)
{
    return reinterpret_cast<uintptr_t>(pointer);
}

void storeCounted(const void* container, uintptr_t* slot, const void* value)
{
    GC::writeBarrierRC(grumel::collectorOf(container), container, slot, word(value));
}

// An atom below 8 has no pointer above its tag bits, so a null string fails here and callers may
// dereference what passes.
bool isStringAtom(Atom atom)
{
    return atomKind(atom) == kStringType && atom >= 8;
}

// Same prefix: both undefined, or the same string units.
bool samePrefix(Atom a, Atom b)
{
    if (a == b)
        return true;
    // Undefined against an empty string ends here as different: an unknown prefix is not the same
    // as an empty one.
    if (!isStringAtom(a) || !isStringAtom(b))
        return false;
    return static_cast<String*>(atomPointer(a))->equals(static_cast<String*>(atomPointer(b)));
}

bool sameURI(const Namespace* a, const Namespace* b)
{
    return a->uri() == b->uri() || String::equalsNullSafe(a->uri(), b->uri());
}

bool prefixIsEmptyString(Atom prefix)
{
    return isStringAtom(prefix) && static_cast<String*>(atomPointer(prefix))->isEmpty();
}

// A nameless node equals only another nameless one. Compact names both report publicNs, so two of
// them are decided by the local name alone.
bool sameName(const E4XNode* a, const E4XNode* b, Namespace* publicNs)
{
    String* nameA = a->localName();
    String* nameB = b->localName();
    if (!nameA || !nameB)
        return !nameA && !nameB;
    if (nameA != nameB && !nameA->equals(nameB))
        return false;
    Namespace* nsA = a->nameNamespace(publicNs);
    Namespace* nsB = b->nameNamespace(publicNs);
    if (nsA == nsB)
        return true;
    if (!nsA || !nsB)
        return false;
    return nsA->kind() == nsB->kind() && sameURI(nsA, nsB);
}

} // namespace

// deepCopy asks this at each level of its recursion and gives up with null instead of overrunning
// the native stack.
bool e4xStackHasRoom(AvmCore* core)
{
    return core->nativeStackHasRoom();
}

E4XNameRecord* E4XNameRecord::create(GC* gc, String* localName, Namespace* ns)
{
    auto* record = new (gc, kNodeFlags) E4XNameRecord();
    record->setName(localName, ns);
    return record;
}

void E4XNameRecord::setName(String* localName, Namespace* ns)
{
    storeCounted(this, &m_localName, localName);
    storeCounted(this, &m_namespace, ns);
}

void E4XNameRecord::setNotification(ScriptObject* function)
{
    storeCounted(this, &m_notification, function);
}

bool E4XNameRecord::gcTrace(GC* gc, size_t)
{
    gc->markPointer(localName());
    gc->markPointer(ns());
    gc->markPointer(notification());
    return false;
}

void* E4XNode::operator new(size_t size, GC* gc)
{
    return gc->alloc(size, kNodeFlags);
}

void E4XNode::setParent(E4XNode* parent)
{
    GC::writeBarrier(grumel::collectorOf(this), this, &m_parent, parent);
}

String* E4XNode::localName() const
{
    if (E4XNameRecord* record = nameRecord())
        return record->localName();
    return reinterpret_cast<String*>(m_nameWord);
}

// Callers that pass null for publicNs learn whether the name has a namespace of its own, since a
// compact name then gives null.
Namespace* E4XNode::nameNamespace(Namespace* publicNs) const
{
    // A record made only to carry a notification function keeps the public namespace.
    if (E4XNameRecord* record = nameRecord())
        return record->ns() ? record->ns() : publicNs;
    return m_nameWord ? publicNs : nullptr;
}

// m is left untouched when the node has no name, so callers must look at the result before they
// use it.
bool E4XNode::getQName(Multiname& m, Namespace* publicNs) const
{
    String* name = localName();
    if (!name)
        return false;
    m.setName(name);
    m.setNamespace(nameNamespace(publicNs));
    m.setAttribute(kind() == kE4XAttribute);
    return true;
}

// A node that already has a record keeps it and is renamed in place, so its notification function
// survives. Otherwise the name is stored compactly when its namespace is null, public, or empty in
// both prefix and URI; any other namespace needs a record.
void E4XNode::setQName(AvmCore* core, String* name, Namespace* ns)
{
    if (name && !name->isInterned())
        name = core->internString(name);
    GC* gc = grumel::collectorOf(this);
    if (E4XNameRecord* record = nameRecord()) {
        record->setName(name, ns);
        return;
    }
    // The low bit tells a record from a string, which relies on both having even addresses.
    uintptr_t newWord = 0;
    if (!name && !ns)
        newWord = 0;
    else if (!ns || ns->isPublic() || (prefixIsEmptyString(ns->prefix()) && ns->uri()->isEmpty()))
        newWord = word(name);
    else
        newWord = word(E4XNameRecord::create(gc, name, ns)) | 1;
    storeNameWord(newWord);
}

void E4XNode::storeNameWord(uintptr_t value)
{
    GC* gc = grumel::collectorOf(this);
    // A compact name holds its string with a count; a record is a plain traced object.
    if (m_nameWord && !(m_nameWord & 1))
        GC::clearRCSlot(&m_nameWord);
    if (value & 1)
        GC::writeBarrier(gc, this, &m_nameWord, reinterpret_cast<void*>(value));
    else
        GC::writeBarrierRC(gc, this, &m_nameWord, value);
}

// Only the first namespace of m is used, and its attribute flag is ignored, because the node's
// kind settles that.
void E4XNode::setQName(AvmCore* core, const Multiname* m)
{
    if (!m) {
        setQName(core, nullptr, nullptr);
        return;
    }
    setQName(core, m->name(), m->namespaceCount() ? m->namespaceAt(0) : nullptr);
}

// The child's parent link is cut while the index still names it; after the removal the same index
// means the next sibling. An empty slot is removed too.
void E4XNode::detachChildAt(uint32_t index)
{
    if (index >= childCount())
        return;
    if (E4XNode* child = childAt(index))
        child->setParent(nullptr);
    removeChildAt(index);
}

// Attributes have a parent but sit in a separate list, so they answer -1, as a root does. The
// search is linear, so asking for each child of a wide element takes quadratic time.
int32_t E4XNode::childIndex() const
{
    if (!m_parent || kind() == kE4XAttribute)
        return -1;
    uint32_t count = m_parent->childCount();
    for (uint32_t i = 0; i < count; i++) {
        if (m_parent->childAt(i) == this)
            return int32_t(i);
    }
    return -1;
}

// An element stays simple until it holds a child element: one that is empty, or has only text and
// comments, is simple. Comments and processing instructions themselves are neither simple nor
// complex, because hasComplexContent admits elements only.
bool E4XNode::hasSimpleContent() const
{
    int32_t k = kind();
    if (k & (kE4XComment | kE4XProcessingInstruction))
        return false;
    if (k != kE4XElement)
        return true;
    uint32_t count = childCount();
    for (uint32_t i = 0; i < count; i++) {
        E4XNode* child = childAt(i);
        if (child && child->kind() == kE4XElement)
            return false;
    }
    return true;
}

bool E4XNode::hasComplexContent() const
{
    return kind() == kE4XElement && !hasSimpleContent();
}

String* E4XNode::kindName(AvmCore* core) const
{
    switch (kind()) {
    case kE4XAttribute:
        return core->internConstantStringLatin1("attribute");
    case kE4XText:
    case kE4XCData:
        return core->internConstantStringLatin1("text");
    case kE4XComment:
        return core->internConstantStringLatin1("comment");
    case kE4XProcessingInstruction:
        return core->internConstantStringLatin1("processing-instruction");
    default:
        return core->internConstantStringLatin1("element");
    }
}

void E4XNode::setNotification(ScriptObject* function)
{
    if (kind() != kE4XElement)
        return;
    E4XNameRecord* record = nameRecord();
    if (!record) {
        // A compact name moves into a record that can carry the function.
        GC* gc = grumel::collectorOf(this);
        // The record takes hold of the string before storeNameWord gives up the compact slot's
        // count, so the name cannot be freed in between. The null namespace makes nameNamespace go
        // on answering the public one.
        record = E4XNameRecord::create(gc, localName(), nullptr);
        storeNameWord(word(record) | 1);
    }
    record->setNotification(function);
}

ScriptObject* E4XNode::notification() const
{
    E4XNameRecord* record = nameRecord();
    return record ? record->notification() : nullptr;
}

// The node itself counts as well as its ancestors, so one function on the root makes this true for
// the whole tree below it.
bool E4XNode::hasNotifier() const
{
    for (const E4XNode* node = this; node; node = node->parent()) {
        if (node->notification())
            return true;
    }
    return false;
}

// Looks at this node's own declarations, not at those of its ancestors. The URI must agree first;
// a namespace with an undefined prefix then takes the first declaration of its URI, whatever
// prefix that has.
int32_t E4XNode::findNamespace(const Namespace* ns) const
{
    uint32_t count = namespaceCount();
    for (uint32_t i = 0; i < count; i++) {
        Namespace* declared = namespaceAt(i);
        if (declared->uri() != ns->uri() && !String::equalsNullSafe(declared->uri(), ns->uri()))
            continue;
        if (ns->prefix() == undefinedAtom)
            return int32_t(i);
        if (samePrefix(declared->prefix(), ns->prefix()))
            return int32_t(i);
        if (prefixIsEmptyString(declared->prefix()))
            return -1;
    }
    return -1;
}

// Walks outwards so that an inner declaration hides an outer one of the same prefix: with p bound
// to A on a child and to B on its parent, only the namespace of A is added. Entries that out held
// before the call hide declarations in the same way.
void E4XNode::collectInScopeNamespaces(RCList<Namespace>& out) const
{
    for (const E4XNode* node = this; node; node = node->parent()) {
        uint32_t count = node->namespaceCount();
        for (uint32_t i = 0; i < count; i++) {
            Namespace* ns = node->namespaceAt(i);
            bool present = false;
            uint32_t have = out.length();
            for (uint32_t j = 0; j < have && !present; j++) {
                Namespace* other = out.get(j);
                // Without a known prefix there is nothing to hide by, so two such namespaces count
                // as the same only when their URIs agree.
                if (ns->prefix() == undefinedAtom)
                    present = other->prefix() == undefinedAtom && sameURI(ns, other);
                else
                    present = samePrefix(ns->prefix(), other->prefix());
            }
            if (!present)
                out.add(ns);
        }
    }
}

// Copies recursively. Null means that the native stack ran low at some depth; the part built so
// far is then simply dropped. The ignore flags are tested on children, so calling this on a
// comment still copies it. Notification functions are not carried over.
E4XNode* E4XNode::deepCopy(AvmCore* core, bool ignoreComments, bool ignoreProcessingInstructions) const
{
    if (!e4xStackHasRoom(core))
        return nullptr;
    GC* gc = core->gc();
    E4XNode* copy
        = kind() == kE4XElement ? static_cast<E4XNode*>(E4XElement::create(gc)) : createE4XLeaf(gc, kind(), getValue());
    // With null as the public namespace, a compact name is passed on without a namespace and so
    // becomes compact again in the copy.
    if (String* name = localName())
        copy->setQName(core, name, nameNamespace(nullptr));
    if (kind() != kE4XElement)
        return copy;
    auto* element = static_cast<E4XElement*>(copy);
    // Only the array is new; the Namespace objects are shared with the source node.
    if (uint32_t count = namespaceCount()) {
        E4XNamespaceArray* array = E4XNamespaceArray::create(gc, count);
        for (uint32_t i = 0; i < count; i++)
            array->list().add(namespaceAt(i));
        element->setNamespaceArray(array);
    }
    for (uint32_t i = 0; i < attributeCount(); i++) {
        E4XNode* attribute = attributeAt(i)->deepCopy(core, ignoreComments, ignoreProcessingInstructions);
        if (!attribute)
            return nullptr;
        // addAttribute does not set the parent, unlike appendChild below, so the link is made
        // here.
        attribute->setParent(element);
        element->addAttribute(attribute);
    }
    uint32_t count = childCount();
    for (uint32_t i = 0; i < count; i++) {
        // Empty slots and ignored kinds are left out, so indexes can shift: text, comment, text
        // becomes two children when comments are ignored.
        E4XNode* child = childAt(i);
        if (!child)
            continue;
        if ((ignoreComments && child->kind() == kE4XComment)
            || (ignoreProcessingInstructions && child->kind() == kE4XProcessingInstruction))
            continue;
        E4XNode* childCopy = child->deepCopy(core, ignoreComments, ignoreProcessingInstructions);
        if (!childCopy)
            return nullptr;
        element->appendChild(childCopy);
    }
    return element;
}

namespace {

// Kind, name, value and the counts agree; attributes and children are compared by the
// callers.
bool shallowEquals(const E4XNode* a, const E4XNode* b)
{
    if (a == b)
        return true;
    if (!a || !b || a->kind() != b->kind())
        return false;
    if (!sameName(a, b, nullptr))
        return false;
    // deepEquals walks the attributes and children of a only, so without this test extra ones in b
    // would go unnoticed.
    if (a->attributeCount() != b->attributeCount() || a->childCount() != b->childCount())
        return false;
    return String::equalsNullSafe(a->getValue(), b->getValue());
}

// Every node of the subtree, the root first. Collecting allocates nothing collected, so
// the walk needs no stack of its own beyond the vector.
void collectSubtree(const E4XNode* root, std::vector<const E4XNode*>& nodes)
{
    nodes.push_back(root);
    // Walks by index because a push may move the vector's storage and invalidate iterators. Nodes
    // pushed here are visited later in the same loop, which gives a breadth-first order.
    for (size_t i = 0; i < nodes.size(); i++) {
        const E4XNode* node = nodes[i];
        for (uint32_t k = 0; k < node->attributeCount(); k++)
            nodes.push_back(node->attributeAt(k));
        for (uint32_t k = 0; k < node->childCount(); k++) {
            if (const E4XNode* child = node->childAt(k))
                nodes.push_back(child);
        }
    }
}

} // namespace

// Iterative: documents nest deeper than the native stack allows.
bool E4XNode::deepEquals(const E4XNode* a, const E4XNode* b)
{
    std::vector<std::pair<const E4XNode*, const E4XNode*>> pending { { a, b } };
    while (!pending.empty()) {
        auto [x, y] = pending.back();
        pending.pop_back();
        // Two empty child slots pass here; an empty slot against a node fails in shallowEquals.
        if (x == y)
            continue;
        if (!shallowEquals(x, y))
            return false;
        // Attributes are leaves: each of x's must equal some attribute of y.
        for (uint32_t i = 0; i < x->attributeCount(); i++) {
            // The order of attributes does not matter, so a, b matches b, a. Children are paired
            // by position instead.
            bool found = false;
            for (uint32_t j = 0; j < y->attributeCount() && !found; j++)
                found = shallowEquals(x->attributeAt(i), y->attributeAt(j));
            if (!found)
                return false;
        }
        for (uint32_t i = 0; i < x->childCount(); i++)
            pending.emplace_back(x->childAt(i), y->childAt(i));
    }
    return true;
}

namespace {

const char* e4xMemoryCategory(int32_t kind)
{
    switch (kind) {
    case kE4XAttribute:
        return ".mem.xml.attribute";
    case kE4XCData:
        return ".mem.xml.cdata";
    case kE4XComment:
        return ".mem.xml.comment";
    case kE4XProcessingInstruction:
        return ".mem.xml.processinginstruction";
    case kE4XText:
        return ".mem.xml.text";
    default:
        return ".mem.xml.element";
    }
}

// Depends on the kind alone, so dispose can still ask for the size after it has cleared the node's
// children.
size_t e4xNodeBlockSize(const E4XNode* node)
{
    return node->kind() == kE4XElement ? sizeof(E4XElement) : sizeof(E4XLeaf);
}

} // namespace

void reportE4XNodeMade(const E4XNode* node, int32_t kind, size_t size)
{
    grumel::sampleNamedObject(node, e4xMemoryCategory(kind), size);
}

// Takes the subtree apart, so that a node below the root that is still referenced elsewhere no
// longer keeps its parent or children alive. The root's own parent link and its place among the
// parent's children stay; detachChildAt deals with those.
void E4XNode::dispose()
{
    std::vector<const E4XNode*> nodes;
    // The nodes are gathered before any link is cut, since clearing children during the walk would
    // lose what lies below them.
    collectSubtree(this, nodes);
    for (const E4XNode* node : nodes) {
        auto* target = const_cast<E4XNode*>(node);
        if (target != this)
            target->setParent(nullptr);
        target->clearChildren();
        // The sampler hears of each node's release; the collector takes the blocks later.
        grumel::sampleDeallocation(node, e4xNodeBlockSize(node));
    }
}

// A string or namespace used by several nodes is added once for each of them, so sharing raises
// the sum above the memory really held.
size_t E4XNode::subtreeSize() const
{
    std::vector<const E4XNode*> nodes;
    collectSubtree(this, nodes);
    size_t size = 0;
    for (const E4XNode* node : nodes) {
        size += e4xNodeBlockSize(node);
        // Name strings are added for names held in a record; a compact name adds nothing.
        if (E4XNameRecord* record = node->nameRecord()) {
            size += sizeof(E4XNameRecord);
            if (record->localName())
                size += record->localName()->bytesUsed();
            if (record->ns())
                size += record->ns()->deepSize();
        }
        if (String* value = node->getValue())
            size += value->bytesUsed();
        for (uint32_t i = 0; i < node->namespaceCount(); i++)
            size += node->namespaceAt(i)->deepSize();
    }
    return size;
}

// Clearing the low bit gives the real address for both forms of the name, as a string's address
// has that bit clear anyway.
bool E4XNode::gcTrace(GC* gc, size_t)
{
    gc->markPointer(m_parent);
    gc->markPointer(reinterpret_cast<void*>(m_nameWord & ~uintptr_t(1)));
    return false;
}

void E4XLeaf::setValue(String* value)
{
    storeCounted(this, &m_value, value);
}

bool E4XLeaf::gcTrace(GC* gc, size_t cursor)
{
    E4XNode::gcTrace(gc, cursor);
    gc->markPointer(getValue());
    return false;
}

// Any kind not listed, the element's included, becomes text, so callers such as deepCopy must pick
// out elements first.
E4XNode* createE4XLeaf(GC* gc, int32_t kind, String* value)
{
    switch (kind) {
    case kE4XAttribute:
        return E4XAttribute::create(gc, value);
    case kE4XCData:
        return E4XCData::create(gc, value);
    case kE4XComment:
        return E4XComment::create(gc, value);
    case kE4XProcessingInstruction:
        return E4XProcessingInstruction::create(gc, value);
    default:
        return E4XText::create(gc, value);
    }
}

// The array is made with the first attribute, so a null pointer means zero attributes.
uint32_t E4XElement::attributeCount() const
{
    return m_attributes ? m_attributes->list().length() : 0;
}

E4XNode* E4XElement::attributeAt(uint32_t index) const
{
    return index < attributeCount() ? m_attributes->list().get(index) : nullptr;
}

uint32_t E4XElement::namespaceCount() const
{
    return m_namespaces ? m_namespaces->list().length() : 0;
}

Namespace* E4XElement::namespaceAt(uint32_t index) const
{
    return index < namespaceCount() ? m_namespaces->list().get(index) : nullptr;
}

// Decodes the child word: zero is no child, an odd value is the address of one child plus 1, an
// even one is a list. An element with a single text child can thus do without an array.
uint32_t E4XElement::childCount() const
{
    if (!m_children)
        return 0;
    if (m_children & 1)
        return 1;
    return childList()->list().length();
}

// The bounds check comes first, so a single child is given for index 0 only. Null can mean an
// index out of range or an empty slot.
E4XNode* E4XElement::childAt(uint32_t index) const
{
    if (index >= childCount())
        return nullptr;
    if (E4XNode* single = singleChild())
        return single;
    return childList()->list().get(index);
}

// Both forms of the word go through the write barrier, because a plain assignment would hide the
// new child or list from the collector.
void E4XElement::storeChildrenWord(uintptr_t value)
{
    GC::writeBarrier(grumel::collectorOf(this), this, &m_children, reinterpret_cast<void*>(value));
}

// The former children keep their parent links; dispose cuts those itself.
void E4XElement::clearChildren()
{
    storeChildrenWord(0);
}

// Does nothing when there is a list already. A single child moves into a new list with room for 2,
// and the word changes only once the list holds that child, so it stays reachable throughout.
void E4XElement::makeChildList(uint32_t capacity)
{
    if (m_children && !(m_children & 1))
        return;
    E4XNode* single = singleChild();
    E4XNodeArray* array = E4XNodeArray::create(grumel::collectorOf(this), single ? 2 : (capacity ? capacity : 1));
    if (single)
        array->list().add(single);
    storeChildrenWord(word(array));
}

// A single child at index 0 is replaced without making a list. Setting index 4 in a list of two
// grows it to five slots and leaves 2 and 3 unfilled, which is one reason why walks over the
// children test for null. The parent link is not set.
void E4XElement::setChildAt(uint32_t index, E4XNode* node)
{
    if (index == 0 && (m_children & 1)) {
        storeChildrenWord(word(node) | 1);
        return;
    }
    makeChildList(1);
    GCList<E4XNode>& list = childList()->list();
    if (index >= list.length())
        list.resize(index + 1);
    list.set(index, node);
}

// An index past the end is brought back to the end, so the node is then appended.
void E4XElement::insertChildAt(uint32_t index, E4XNode* node)
{
    makeChildList(1);
    GCList<E4XNode>& list = childList()->list();
    if (index > list.length())
        index = list.length();
    list.insert(index, node);
}

// A single child is first put into a list, which leaves one form to remove from. The list stays
// even when it becomes empty, and childCount then reads 0 from it. The removed child's parent link
// is left to detachChildAt.
void E4XElement::removeChildAt(uint32_t index)
{
    if (index >= childCount())
        return;
    makeChildList(1);
    childList()->list().removeAt(index);
}

// The first child goes straight into the word; adding a second turns the word into a list of both.
// After removals have left an empty list, the next child goes into that list.
void E4XElement::appendChild(E4XNode* child)
{
    child->setParent(this);
    if (!m_children) {
        storeChildrenWord(word(child) | 1);
        return;
    }
    makeChildList(1);
    childList()->list().add(child);
}

// Neither sets the parent nor compares names, so two attributes of the same name would both be
// kept.
void E4XElement::addAttribute(E4XNode* attribute)
{
    if (!m_attributes)
        GC::writeBarrier(
            grumel::collectorOf(this), this, &m_attributes, E4XNodeArray::create(grumel::collectorOf(this), 1));
    m_attributes->list().add(attribute);
}

// Drops the arrays whole; an attribute still held elsewhere keeps its parent link.
void E4XElement::clearAttributesAndNamespaces()
{
    GC* gc = grumel::collectorOf(this);
    GC::writeBarrier(gc, this, &m_attributes, nullptr);
    GC::writeBarrier(gc, this, &m_namespaces, nullptr);
}

void E4XElement::setNamespaceArray(E4XNamespaceArray* array)
{
    GC::writeBarrier(grumel::collectorOf(this), this, &m_namespaces, array);
}

void E4XElement::addInScopeNamespace(AvmCore* core, Namespace* ns)
{
    // An undefined prefix gives nothing to bind, so such a namespace cannot be declared.
    if (!ns || ns->prefix() == undefinedAtom)
        return;
    Namespace* own = nameNamespace(nullptr);
    if (prefixIsEmptyString(ns->prefix()) && own && own->uri()->isEmpty())
        return;
    if (m_namespaces) {
        RCList<Namespace>& list = m_namespaces->list();
        for (uint32_t i = list.length(); i-- > 0;) {
            Namespace* declared = list.get(i);
            if (!samePrefix(declared->prefix(), ns->prefix()))
                continue;
            if (!sameURI(declared, ns))
                list.removeAt(i);
            break;
        }
    } else {
        setNamespaceArray(E4XNamespaceArray::create(core->gc(), 1));
    }
    m_namespaces->list().add(ns);

    // Names that used the prefix keep their URI in a namespace without a known prefix.
    auto rename = [&](E4XNode* node) {
        // With null for the public namespace, compact names answer null and are left alone, as
        // they carry no prefix.
        Namespace* nodeNs = node->nameNamespace(nullptr);
        if (!nodeNs || !samePrefix(nodeNs->prefix(), ns->prefix()))
            return;
        // A name without a URI is written without a prefix, so its prefix is known to be empty and
        // not merely unknown.
        Atom prefix = nodeNs->uri()->isEmpty() ? core->emptyString()->toAtom() : undefinedAtom;
        // A new Namespace is made because the old object may be shared, for example with copies
        // made by deepCopy, whose names must not change.
        Namespace* moved = Namespace::create(core->gc(), prefix, nodeNs->uri(), nodeNs->kind(), nodeNs->apiVersion());
        node->setQName(core, node->localName(), moved);
    };
    rename(this);
    for (uint32_t i = 0; i < attributeCount(); i++)
        rename(attributeAt(i));
}

bool E4XElement::gcTrace(GC* gc, size_t cursor)
{
    E4XNode::gcTrace(gc, cursor);
    gc->markPointer(m_attributes);
    gc->markPointer(m_namespaces);
    // A tagged child word points one byte into the node, so the tag must go before marking.
    gc->markPointer(reinterpret_cast<void*>(m_children & ~uintptr_t(1)));
    return false;
}

// Splits name at the colon and looks up the namespace of the prefix. For "a:b", name becomes "b"
// even when the call fails, and unboundPrefix receives "a" if nothing declares it. A result of 0
// with ns null means that no namespace applies.
int32_t resolveE4XPrefix(AvmCore* core, const E4XNode* element, String*& name, bool attribute, Namespace*& ns,
    String*& unboundPrefix, const std::vector<const E4XNode*>* declaring)
{
    ns = nullptr;
    unboundPrefix = nullptr;
    int32_t colon = name->indexOfCharCode(':', 0, name->length());
    // A name such as ":b" has an empty prefix and is refused before name is changed.
    if (colon == 0)
        return kInvalidQNameError;
    String* prefix = nullptr;
    if (colon > 0) {
        prefix = core->internSubstring(name, 0, colon);
        name = core->internSubstring(name, colon + 1, name->length());
    } else if (attribute) {
        // The default namespace does not apply to attributes, so one without a prefix skips the
        // search.
        return 0;
    }
    // The elements to search, innermost first: the given declaring elements, or the
    // element and its ancestors.
    size_t scope = declaring ? declaring->size() : 0;
    // declaring is read from the back, so its last entry must be the innermost element. Parent
    // links are not followed in that case, so the elements need not be linked to each other yet.
    for (const E4XNode* node = declaring ? (scope ? (*declaring)[--scope] : nullptr) : element; node;
         node = declaring ? (scope ? (*declaring)[--scope] : nullptr) : node->parent()) {
        uint32_t count = node->namespaceCount();
        for (uint32_t i = 0; i < count; i++) {
            Namespace* declared = node->namespaceAt(i);
            Atom declaredPrefix = declared->prefix();
            // Without a prefix the name looks for the default namespace, which is a declaration
            // whose prefix is empty or undefined.
            bool match = prefix
                ? isStringAtom(declaredPrefix) && static_cast<String*>(atomPointer(declaredPrefix))->equals(prefix)
                : (declaredPrefix == undefinedAtom || prefixIsEmptyString(declaredPrefix));
            if (match) {
                ns = declared;
                return 0;
            }
        }
    }
    // The prefix xml is bound even where nothing declares it. This comes after the search, so a
    // declaration of xml found there wins.
    if (prefix && prefix->equalsLatin1("xml")) {
        ns = Namespace::create(core->gc(), prefix->toAtom(), core->internConstantStringLatin1(kXMLNamespaceURI),
            Namespace::Public, core->publicNamespace()->apiVersion());
        return 0;
    }
    if (prefix && !prefix->isEmpty()) {
        unboundPrefix = prefix;
        return kUnboundPrefixError;
    }
    return 0;
}

} // namespace pondrak
