// The natives of the methods of XML: navigation, information and changes of one node.

#include "vm/library/XML/XMLNatives.h"

#include "vm/core/AvmCore.h"
#include "vm/core/E4XNames.h"
#include "vm/core/E4XNode.h"
#include "vm/core/E4XPrinter.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/core/XMLText.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/Function/FunctionObject.h"
#include "vm/library/XML/QNameNatives.h"
#include "vm/library/XML/internal/E4XSupport.h"

namespace pondrak {

namespace {

// The unchecked cast relies on XML objects being built as XMLNodeObject, which is what
// XMLClass::wrap does.
XMLNodeObject* self(XMLObject* object)
{
    return static_cast<XMLNodeObject*>(object);
}

ArrayClass* xmlArrayClassOf(XMLNodeObject* object)
{
    return static_cast<ArrayClass*>(object->toplevel()->builtinClass(BuiltinClassId::Array));
}

// The search name of a method argument, as x[name] would take it.
Multiname searchName(XMLNodeObject* object, Atom name)
{
    Multiname search;
    e4x::searchNameFromAtom(object->toplevel(), name, search);
    return search;
}

// A new list (target: the object) of the children that pass the test.
template <typename Test> XMLListObject* childrenWhere(XMLNodeObject* object, const Multiname* property, Test test)
{
    // The elements method hands its search name to the new list, while comments, text and
    // processingInstructions pass null, so their lists carry a target but no property.
    XMLNodeList* list = object->xmlClass()->listClass()->newList(object->toAtom(), property);
    E4XNode* node = object->node();
    for (uint32_t i = 0; i < node->childCount(); i++) {
        E4XNode* child = node->childAt(i);
        // A child slot may hold null, and the callbacks dereference the node they get, so the null
        // test has to come first.
        if (child && test(child))
            list->appendNode(child);
    }
    return list;
}

// What appendChild and its kin insert: other values than XML are parsed from their text
// unless new content asked for them to stay text.
Atom prepareAppend(XMLNodeObject* object, Atom value)
{
    AvmCore* core = object->toplevel()->core();
    uint32_t flags = core->currentCompatibilityFlags();
    // With bit 0x1 clear, a string such as "<b/>" goes through toXML and is inserted as an element
    // b. With the bit set it stays a string and ends up as text. XML and XMLList values skip the
    // conversion either way.
    if (!(flags & 0x1) && !atomToXML(value) && !atomToXMLList(value))
        value = object->xmlClass()->toXML(core->atomToString(value)->toAtom())->toAtom();
    // With bit 0x100000 set, a single XML value is first taken out of its present parent, so the
    // node does not stay in two child lists. This can change the child count and indexes of the
    // very node that receives it, so callers must work out positions after this call.
    if (flags & 0x100000) {
        if (XMLObject* xml = atomToXML(value)) {
            E4XNode* node = xml->node();
            if (E4XNode* parent = node->parent()) {
                int32_t at = node->childIndex();
                // The sign is tested because a negative index cast to uint32_t would become a huge
                // position.
                if (at >= 0)
                    parent->detachChildAt(uint32_t(at));
            }
        }
    }
    return value;
}

bool isTextKind(int32_t kind)
{
    // These kinds have no name, so the naming methods below leave such nodes alone.
    return kind == kE4XText || kind == kE4XCData || kind == kE4XComment;
}

} // namespace

// Declares the namespace on the node and then reports it. The event carries the Namespace derived
// from the argument, not the argument itself.
XMLObject* XMLObject::addNamespace(Atom ns)
{
    XMLNodeObject* me = self(this);
    Namespace* added = e4x::namespaceOf(core(), ns);
    node()->addInScopeNamespace(core(), added);
    me->notify("namespaceAdded", added->toAtom(), undefinedAtom);
    return this;
}

XMLObject* XMLObject::appendChild(Atom child)
{
    XMLNodeObject* me = self(this);
    // The value is prepared before the children are collected, since preparing may detach it from
    // this same node. Appending a to a node with children a and b can leave b alone, so the list
    // has count 1 and the write goes to index 1.
    Atom value = prepareAppend(me, child);
    // A name with a null namespace and no local name matches whatever children there are, the same
    // search that children() makes.
    Multiname any;
    any.setNamespace(nullptr);
    XMLNodeList* children = me->getBySearchName(any);
    // Writing at index count, one past the last item, turns the list assignment into an append.
    children->setUintProperty(children->count(), value);
    return this;
}

XMLListObject* XMLObject::attribute(Atom arg)
{
    XMLNodeObject* me = self(this);
    uintptr_t kind = atomKind(arg);
    // Undefined, null, booleans and numbers cannot name an attribute and raise a type error
    // instead of being turned into text.
    if (arg == undefinedAtom || arg == nullObjectAtom || arg == nullStringAtom || kind == kBooleanType
        || kind == kIntptrType || kind == kDoubleType)
        me->toplevel()->throwTypeError(kConvertUndefinedError);
    Multiname search;
    if (QNameValue* qname = asQName(arg)) {
        search = qname->name();
    } else {
        String* text = core()->atomToString(arg);
        // A leading "@" is dropped, so "@id" and "id" search for the same attribute. The length
        // test guards charAt on an empty string.
        if (text->length() && text->charAt(0) == '@')
            text = core()->internSubstring(text, 1, text->length());
        xmlNameFromText(core(), text, search);
    }
    // The attribute flag is set after both branches because each of them fills the whole search
    // name. Without it getBySearchName would look through the children.
    search.setAttribute(true);
    return me->getBySearchName(search);
}

XMLListObject* XMLObject::attributes()
{
    Multiname any;
    any.setNamespace(nullptr);
    any.setAttribute(true);
    return self(this)->getBySearchName(any);
}

// Text that reads as an array index picks a child by position, so child("1") gives the second
// child. Other text is taken as a name. An index with no child yields an empty list, not an error.
XMLListObject* XMLObject::child(Atom propertyName)
{
    XMLNodeObject* me = self(this);
    uint32_t index;
    if (e4x::isArrayIndexText(core()->atomToString(propertyName), index)) {
        XMLNodeList* list = me->xmlClass()->listClass()->newList(nullObjectAtom, nullptr);
        if (E4XNode* found = node()->childAt(index))
            list->appendNode(found);
        return list;
    }
    return me->getBySearchName(searchName(me, propertyName));
}

int32_t XMLObject::childIndex()
{
    return node()->childIndex();
}

XMLListObject* XMLObject::children()
{
    Multiname any;
    any.setNamespace(nullptr);
    return self(this)->getBySearchName(any);
}

XMLListObject* XMLObject::comments()
{
    return childrenWhere(self(this), nullptr, [](E4XNode* n) { return n->kind() == kE4XComment; });
}

// The same object matches at once. Otherwise the trees are compared by content, which also covers
// two wrappers of one node, since wrap makes a new object per call.
bool XMLObject::contains(Atom value)
{
    if (value == toAtom())
        return true;
    XMLObject* other = atomToXML(value);
    return other && E4XNode::deepEquals(node(), other->node());
}

XMLObject* XMLObject::copy()
{
    XMLNodeObject* me = self(this);
    E4XSettings settings = me->xmlClass()->settings();
    // The class settings in force now decide whether comments and processing instructions are
    // carried into the copy. A null result is reported as a stack overflow, because the copy walks
    // the tree in depth.
    E4XNode* made = node()->deepCopy(core(), settings.ignoreComments, settings.ignoreProcessingInstructions);
    if (!made)
        me->toplevel()->throwErrorById(kStackOverflowError);
    return me->xmlClass()->wrap(made);
}

XMLListObject* XMLObject::descendants(Atom name)
{
    XMLNodeObject* me = self(this);
    // The list has no target, as the matches may sit under many different parents.
    XMLNodeList* list = me->xmlClass()->listClass()->newList(nullObjectAtom, nullptr);
    me->collectDescendants(searchName(me, name), list);
    return list;
}

XMLListObject* XMLObject::elements(Atom name)
{
    XMLNodeObject* me = self(this);
    Multiname search = searchName(me, name);
    Namespace* publicNs = me->publicNamespace();
    // The callback captures by reference, which is sound because childrenWhere finishes with it
    // before this method returns. An attribute search finds nothing here, as attributes are not
    // children.
    return childrenWhere(me, &search, [&](E4XNode* n) {
        return n->kind() == kE4XElement && !search.isAttribute() && e4x::nodeMatches(search, n, publicNs);
    });
}

bool XMLObject::hasComplexContent()
{
    return node()->hasComplexContent();
}

bool XMLObject::hasSimpleContent()
{
    return node()->hasSimpleContent();
}

ArrayObject* XMLObject::inScopeNamespaces()
{
    XMLNodeObject* me = self(this);
    RCList<Namespace> found(core()->gc(), 4);
    node()->collectInScopeNamespaces(found);
    ArrayObject* array = xmlArrayClassOf(me)->newArray(found.length());
    // The result has at least one entry: when the walk finds no declarations, the public namespace
    // stands in at index 0.
    if (found.length() == 0) {
        array->setUintProperty(0, me->publicNamespace()->toAtom());
        return array;
    }
    for (uint32_t i = 0; i < found.length(); i++)
        array->setUintProperty(i, found.get(i)->toAtom());
    return array;
}

namespace {

// The index of the child that child1 names, or -1 when it names none of the node's children.
int32_t namedChildIndex(E4XNode* node, Atom child1)
{
    // Children are compared by node pointer, not by wrapper or content, so an equal looking node
    // from elsewhere does not count. A list names a child only when it holds exactly one item.
    E4XNode* wanted = nullptr;
    if (XMLObject* xml = atomToXML(child1)) {
        wanted = xml->node();
    } else if (XMLNodeList* list = asXMLNodeList(child1)) {
        if (list->count() == 1)
            wanted = list->nodeAt(0);
    }
    if (!wanted)
        return -1;
    for (uint32_t i = 0; i < node->childCount(); i++) {
        if (node->childAt(i) == wanted)
            return int32_t(i);
    }
    return -1;
}

// Shared by insertChildAfter and insertChildBefore. The result is the object itself on success,
// and undefined when the node is not an element or child1 is not one of its children.
Atom insertChild(XMLNodeObject* me, Atom child1, Atom child2, bool after)
{
    E4XNode* node = me->node();
    if (node->kind() != kE4XElement)
        return undefinedAtom;
    // Preparing comes before the index lookup because it may detach child2 from this node. With
    // children a, b, c and a moved after c, detaching leaves b, c, so c is at 1 and the insertion
    // point is 2. An index taken earlier would have been 3.
    Atom value = prepareAppend(me, child2);
    uint32_t at;
    // A null child1 means the far end: "after nothing" inserts at 0, "before nothing" inserts
    // behind the last child.
    if (child1 == nullObjectAtom) {
        at = after ? 0 : node->childCount();
    } else {
        int32_t found = namedChildIndex(node, child1);
        if (found < 0)
            return undefinedAtom;
        at = uint32_t(found) + (after ? 1 : 0);
    }
    me->insertChildren(at, value);
    me->notifyNode("nodeAdded", value, nullptr);
    return me->toAtom();
}

} // namespace

Atom XMLObject::insertChildAfter(Atom child1, Atom child2)
{
    return insertChild(self(this), child1, child2, true);
}

Atom XMLObject::insertChildBefore(Atom child1, Atom child2)
{
    return insertChild(self(this), child1, child2, false);
}

Atom XMLObject::localName()
{
    String* name = node()->localName();
    return name ? name->toAtom() : nullObjectAtom;
}

Atom XMLObject::name()
{
    XMLNodeObject* me = self(this);
    Multiname name;
    // Nodes without a name, such as text, give null rather than an empty QName.
    if (!node()->getQName(name, me->publicNamespace()))
        return nullObjectAtom;
    name.setFlags(name.flags() | 0x02);
    return me->xmlClass()->qnameClass()->fromMultiname(name)->toAtom();
}

// With a prefix, looks for the in-scope namespace bound to it and gives undefined when there is
// none. Without one, gives the namespace of the node's own name, or null for kinds that have no
// namespace.
Atom XMLObject::_namespace(Atom prefix, int32_t hasPrefix)
{
    XMLNodeObject* me = self(this);
    RCList<Namespace> inScope(core()->gc(), 4);
    node()->collectInScopeNamespaces(inScope);
    if (hasPrefix) {
        String* wanted = core()->internString(core()->atomToString(prefix));
        for (uint32_t i = 0; i < inScope.length(); i++) {
            Namespace* ns = inScope.get(i);
            Atom nsPrefix = ns->prefix();
            // A namespace's prefix can be something other than a string, or a null string. Both
            // are skipped before the prefix is read as text.
            if (atomKind(nsPrefix) == kStringType && nsPrefix != nullStringAtom
                && core()->atomToString(nsPrefix)->equals(wanted))
                return ns->toAtom();
        }
        return undefinedAtom;
    }
    int32_t kind = node()->kind();
    if (isTextKind(kind) || kind == kE4XProcessingInstruction)
        return nullObjectAtom;
    Namespace* own = node()->nameNamespace(me->publicNamespace());
    if (!own)
        return nullObjectAtom;
    // The in-scope object with the same URI is preferred because it carries the declared prefix.
    // The pointer test is a shortcut ahead of the text comparison.
    for (uint32_t i = 0; i < inScope.length(); i++) {
        if (inScope.get(i)->uri() == own->uri() || inScope.get(i)->uri()->equals(own->uri()))
            return inScope.get(i)->toAtom();
    }
    // No declaration in scope has this URI, so a namespace is made from the URI alone, without a
    // prefix.
    return core()->newNamespaceFromAtom(own->uri()->toAtom(), Namespace::Public)->toAtom();
}

// Reports the declarations that this element adds to what its ancestors already have in scope.
// Nodes that are not elements give an empty array.
ArrayObject* XMLObject::namespaceDeclarations()
{
    XMLNodeObject* me = self(this);
    ArrayObject* array = xmlArrayClassOf(me)->newArray(0);
    E4XNode* element = node();
    if (element->kind() != kE4XElement)
        return array;
    RCList<Namespace> ancestors(core()->gc(), 4);
    if (element->parent())
        element->parent()->collectInScopeNamespaces(ancestors);
    uint32_t next = 0;
    for (uint32_t i = 0; i < element->namespaceCount(); i++) {
        Namespace* ns = element->namespaceAt(i);
        bool hasPrefix = ns->hasPrefix() && !core()->atomToString(ns->prefix())->isEmpty();
        // The empty default namespace, with neither prefix nor URI, declares nothing worth
        // reporting.
        if (!hasPrefix && ns->uri()->isEmpty())
            continue;
        bool shadowed = false;
        for (uint32_t k = 0; k < ancestors.length() && !shadowed; k++) {
            Namespace* other = ancestors.get(k);
            bool sameUri = other->uri()->equals(ns->uri());
            // A prefixed declaration is left out only if an ancestor has the same prefix and URI.
            // One without a prefix is left out as soon as an ancestor has its URI under some
            // prefix.
            shadowed = hasPrefix ? sameUri && core()->equals(other->prefix(), ns->prefix()) == trueAtom : sameUri;
        }
        // A separate counter keeps the array dense when declarations are skipped.
        if (!shadowed)
            array->setUintProperty(next++, ns->toAtom());
    }
    return array;
}

String* XMLObject::nodeKind()
{
    return node()->kindName(core());
}

// Merges runs of neighbouring text and CDATA, drops those that are empty or blank, and descends
// into child elements. The index moves on only when the child at it stays, since a removal shifts
// the next child into the same slot.
XMLObject* XMLObject::normalize()
{
    XMLNodeObject* me = self(this);
    E4XNode* element = node();
    XMLClass* xml = me->xmlClass();
    for (uint32_t i = 0; i < element->childCount();) {
        E4XNode* child = element->childAt(i);
        if (!child) {
            i++;
            continue;
        }
        if (child->kind() == kE4XElement) {
            xml->wrap(child)->normalize();
            i++;
            continue;
        }
        if (child->kind() != kE4XText && child->kind() != kE4XCData) {
            i++;
            continue;
        }
        String* old = child->getValue();
        String* value = old;
        // The first node of a run absorbs its followers. For "a", "b", <c/> the text "b" is
        // detached and the first node becomes "ab", and the element ends the run. Because i + 1 is
        // read again after each detach, it does not advance.
        while (i + 1 < element->childCount()) {
            E4XNode* next = element->childAt(i + 1);
            if (!next || (next->kind() != kE4XText && next->kind() != kE4XCData))
                break;
            value = String::concatStrings(value, next->getValue());
            element->detachChildAt(i + 1);
            me->notifyNode("nodeRemoved", xml->wrap(next)->toAtom(), nullptr);
        }
        // This test follows the merge, so a blank piece next to real text survives as part of it.
        // Only a run that is blank as a whole is removed.
        if (value->isEmpty() || value->isWhitespace()) {
            element->detachChildAt(i);
            me->notifyNode("nodeRemoved", xml->wrap(child)->toAtom(), nullptr);
            continue;
        }
        // Pointers are compared, not contents: a run with nothing to merge still has its old
        // string and raises no textSet event.
        if (value != old) {
            child->setValue(value);
            xml->wrap(child)->notify("textSet", value->toAtom(), old->toAtom());
        }
        i++;
    }
    return this;
}

Atom XMLObject::parent()
{
    E4XNode* up = node()->parent();
    // The root of a tree has no parent and gives undefined, not null.
    return up ? self(this)->xmlClass()->wrap(up)->toAtom() : undefinedAtom;
}

XMLListObject* XMLObject::processingInstructions(Atom name)
{
    XMLNodeObject* me = self(this);
    Multiname search = searchName(me, name);
    Namespace* publicNs = me->publicNamespace();
    return childrenWhere(me, nullptr, [&](E4XNode* n) {
        // Processing instructions are matched by their target name. The kind is checked first so
        // that other children are never asked for one.
        if (n->kind() != kE4XProcessingInstruction || search.isAttribute())
            return false;
        Multiname target;
        return n->getQName(target, publicNs) && search.matches(&target);
    });
}

XMLObject* XMLObject::prependChild(Atom value)
{
    XMLNodeObject* me = self(this);
    Atom prepared = prepareAppend(me, value);
    // Insertion at 0 keeps the order of a list value: its items land at 0, 1, 2, ahead of the old
    // first child.
    me->insertChildren(0, prepared);
    me->notifyNode("nodeAdded", prepared, nullptr);
    return this;
}

// Removes a declaration from this element and its descendant elements, unless a name here depends
// on it. In that case the method returns early and the subtree below is left untouched as well.
XMLObject* XMLObject::removeNamespace(Atom ns)
{
    XMLNodeObject* me = self(this);
    E4XNode* element = node();
    if (element->kind() != kE4XElement)
        return this;
    Namespace* removed = e4x::namespaceOf(core(), ns);
    // A namespace that the element's own name or an attribute's name is found through stays.
    auto usedBy = [&](E4XNode* named) {
        Namespace* own = named->nameNamespace(me->publicNamespace());
        if (!own)
            return false;
        // The first declaration with the name's URI is the one the name is found through. If two
        // declarations share a URI, only the first counts as used.
        for (uint32_t i = 0; i < element->namespaceCount(); i++) {
            Namespace* declared = element->namespaceAt(i);
            if (declared->uri()->equals(own->uri()))
                return declared == removed;
        }
        return false;
    };
    if (usedBy(element))
        return this;
    for (uint32_t i = 0; i < element->attributeCount(); i++) {
        if (usedBy(element->attributeAt(i)))
            return this;
    }
    int32_t at = element->findNamespace(removed);
    if (at >= 0 && element->namespaceArray())
        element->namespaceArray()->list().removeAt(uint32_t(at));
    // The children are handled by recursion, and each of them makes its own check of names, so one
    // child may keep the declaration while its sibling loses it.
    for (uint32_t i = 0; i < element->childCount(); i++) {
        E4XNode* child = element->childAt(i);
        if (child && child->kind() == kE4XElement)
            me->xmlClass()->wrap(child)->removeNamespace(removed->toAtom());
    }
    me->notify("namespaceRemoved", removed->toAtom(), undefinedAtom);
    return this;
}

XMLObject* XMLObject::replace(Atom propertyName, Atom value)
{
    XMLNodeObject* me = self(this);
    E4XNode* element = node();
    if (element->kind() != kE4XElement)
        return this;
    XMLClass* xml = me->xmlClass();
    Atom prepared;
    // XML and lists are copied, so the caller's nodes keep their place in their own tree. Other
    // values become text, which is parsed as XML when flag bit 0x1 is clear.
    if (XMLObject* item = atomToXML(value)) {
        prepared = item->copy()->toAtom();
    } else if (XMLNodeList* list = asXMLNodeList(value)) {
        prepared = list->copyList()->toAtom();
    } else {
        prepared = core()->atomToString(value)->toAtom();
        if (!(core()->currentCompatibilityFlags() & 0x1))
            prepared = xml->toXML(prepared)->toAtom();
    }
    uint32_t index;
    // An index replaces that one position directly. replaceChild treats an index past the end as
    // an append.
    if (e4x::isArrayIndexText(core()->atomToString(propertyName), index)) {
        E4XNode* previous = me->replaceChild(index, prepared);
        me->notifyNode("nodeChanged", prepared, previous);
        return this;
    }
    QNameValue* qname = xml->qnameClass()->fromValue(propertyName, false);
    const Multiname& search = qname->name();
    int32_t first = -1;
    // Going down from the end, each new match removes the match found before it, so the lowest one
    // is left. With a, b, a, a and a search for a, positions 3 and 2 are detached and first ends
    // at 0. The detached position lies above i, so the indexes still to be visited stay valid.
    for (int32_t i = int32_t(element->childCount()) - 1; i >= 0; i--) {
        E4XNode* child = element->childAt(uint32_t(i));
        if (!child || !e4x::nodeMatches(search, child, me->publicNamespace()))
            continue;
        if (first >= 0) {
            E4XNode* removed = element->childAt(uint32_t(first));
            element->detachChildAt(uint32_t(first));
            if (removed->kind() == kE4XElement)
                me->notifyNode("nodeRemoved", xml->wrap(removed)->toAtom(), nullptr);
        }
        first = i;
    }
    // Without a match, replace by name changes nothing. It does not append, unlike an assignment
    // through setBySearchName.
    if (first < 0)
        return this;
    E4XNode* previous = me->replaceChild(uint32_t(first), prepared);
    me->notifyNode(previous ? "nodeChanged" : "nodeAdded", prepared, previous);
    return this;
}

XMLObject* XMLObject::setChildren(Atom value)
{
    Multiname any;
    any.setNamespace(nullptr);
    // Since the search matches the children in general, the assignment removes those behind the
    // first and then replaces the first with the new value.
    self(this)->setBySearchName(any, value);
    return this;
}

void XMLObject::setLocalName(Atom name)
{
    XMLNodeObject* me = self(this);
    E4XNode* n = node();
    if (isTextKind(n->kind()))
        return;
    String* text;
    if (QNameValue* qname = asQName(name))
        text = qname->localName();
    else
        text = core()->internString(core()->atomToString(name));
    // The name is checked before the node is looked at further, so a bad name throws even for a
    // node that has no name to change.
    if (!isXMLNameText(text))
        me->toplevel()->throwTypeError(kInvalidXMLNameError, text);
    String* old = n->localName();
    if (!old)
        return;
    // The node's present namespace is passed along, since setQName replaces the whole name and
    // would otherwise drop it.
    n->setQName(core(), text, n->nameNamespace(me->publicNamespace()));
    me->notify("nameSet", text->toAtom(), old->toAtom());
}

void XMLObject::setName(Atom name)
{
    XMLNodeObject* me = self(this);
    E4XNode* n = node();
    if (isTextKind(n->kind()))
        return;
    // The event reports the argument as the script gave it, so it is saved before name may be
    // reduced to its local part.
    Atom given = name;
    // A QName without a URI is cut down to its local name, so that fromValue resolves it like a
    // plain string.
    if (QNameValue* qname = asQName(name); qname && !qname->uri())
        name = qname->localName()->toAtom();
    QNameValue* made = me->xmlClass()->qnameClass()->fromValue(name, false);
    // A QName that matches every name has no local text; it is put through the name check as "*".
    String* local = made->name().name() ? made->name().name() : core()->internStringLatin1("*");
    if (!isXMLNameText(local))
        me->toplevel()->throwTypeError(kInvalidXMLNameError, local);
    String* old = n->localName();
    if (!old)
        return;
    // The target of a processing instruction has no namespace, so the one that fromValue found is
    // dropped.
    if (n->kind() == kE4XProcessingInstruction) {
        n->setQName(core(), local, nullptr);
    } else {
        Namespace* ns = made->name().namespaceCount() ? made->name().namespaceAt(0) : nullptr;
        n->setQName(core(), local, ns);
        if (ns && !ns->uri()->isEmpty()) {
            // Attributes cannot hold declarations, so the namespace is declared on the element
            // that owns the attribute. An attribute without a parent gets its name but no
            // declaration.
            E4XNode* holder = n->kind() == kE4XAttribute ? n->parent() : n;
            if (holder)
                holder->addInScopeNamespace(core(), ns);
        }
    }
    me->notify("nameSet", given, old->toAtom());
}

void XMLObject::setNamespace(Atom ns)
{
    XMLNodeObject* me = self(this);
    E4XNode* n = node();
    if (isTextKind(n->kind()) || n->kind() == kE4XProcessingInstruction)
        return;
    Namespace* made = core()->newNamespaceFromAtom(ns, Namespace::Public);
    // The local name is kept and only the namespace changes. The declaration below then makes the
    // new namespace visible in the scope of the element, or of the attribute's owner.
    if (String* local = n->localName())
        n->setQName(core(), local, made);
    E4XNode* holder = n->kind() == kE4XAttribute ? n->parent() : n;
    if (holder)
        holder->addInScopeNamespace(core(), made);
    me->notify("namespaceSet", made->toAtom(), undefinedAtom);
}

XMLListObject* XMLObject::text()
{
    return childrenWhere(
        self(this), nullptr, [](E4XNode* n) { return n->kind() == kE4XText || n->kind() == kE4XCData; });
}

String* XMLObject::toXMLString()
{
    XMLNodeObject* me = self(this);
    E4XError error;
    String* text = printE4XNode(core(), node(), me->xmlClass()->settings(), error);
    // A null text signals failure, and error then holds the reason that throwE4XError turns into
    // an exception.
    if (!text)
        me->xmlClass()->throwE4XError(error);
    return text;
}

FunctionObject* XMLObject::notification()
{
    return static_cast<FunctionObject*>(node()->notification());
}

Atom XMLObject::setNotification(FunctionObject* f)
{
    node()->setNotification(f);
    return undefinedAtom;
}

bool XMLObject::hasOwnProperty(Atom P)
{
    return hasAtomProperty(P);
}

bool XMLObject::propertyIsEnumerable(Atom P)
{
    String* text = core()->atomToString(P);
    // Agrees with the enumeration in XMLNodeObject, which yields the single name "0".
    return text->length() == 1 && text->charAt(0) == '0';
}

} // namespace pondrak
