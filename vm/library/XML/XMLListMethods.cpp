// The natives of the methods of XMLList: the navigation methods gather the results of their
// items; the methods of one node work on a list of exactly one item.

#include "vm/library/XML/XMLNatives.h"

#include "vm/core/AvmCore.h"
#include "vm/core/E4XNode.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"

namespace pondrak {

namespace {

// The cast is unchecked. It holds because XMLListClass::newList builds its instances as
// XMLNodeList.
XMLNodeList* listOf(XMLListObject* object)
{
    return static_cast<XMLNodeList*>(object);
}

// The only item; TypeError 1086 naming the method otherwise.
XMLObject* single(XMLListObject* object, const char* method)
{
    XMLNodeList* list = listOf(object);
    // Empty lists fail here just like lists of two or more. The callers dereference the result at
    // once, and itemAt(0) would be null on an empty list.
    if (list->count() != 1)
        list->toplevel()->throwTypeError(kSingleItemListOnlyError, list->toplevel()->core()->internStringLatin1(method));
    return list->itemAt(0);
}

// A new list (target: this list) with the non-empty results of the method on each item that
// passes the filter.
template <typename Method>
XMLListObject* gather(XMLListObject* object, bool elementsOnly, const Multiname* property, Method method)
{
    XMLNodeList* list = listOf(object);
    // This target lasts only while nothing is found: appending a found list also takes over that
    // list's target. With three items yielding 2, 0 and 1 nodes, the result holds 3 nodes and the
    // target of the third item's list.
    XMLNodeList* result = list->listClass()->newList(list->toAtom(), property);
    for (uint32_t i = 0; i < list->count(); i++) {
        XMLNodeObject* item = list->itemAt(i);
        if (elementsOnly && item->node()->kind() != kE4XElement)
            continue;
        XMLListObject* found = method(item);
        // Appending an empty list would add no node but would still replace the target of the
        // result, so empty finds are skipped.
        if (static_cast<XMLNodeList*>(found)->count())
            result->append(found->toAtom());
    }
    return result;
}

} // namespace

XMLListObject* XMLListObject::attribute(Atom arg)
{
    return gather(this, true, nullptr, [&](XMLNodeObject* item) { return item->attribute(arg); });
}

XMLListObject* XMLListObject::attributes()
{
    return gather(this, true, nullptr, [](XMLNodeObject* item) { return item->attributes(); });
}

XMLListObject* XMLListObject::child(Atom propertyName)
{
    // No element filter here: items of other kinds are asked too and answer for themselves.
    return gather(this, false, nullptr, [&](XMLNodeObject* item) { return item->child(propertyName); });
}

XMLListObject* XMLListObject::children()
{
    // A Multiname without a name and with a null namespace is the wildcard. getBySearchName skips
    // items that are not elements, so no filter is needed here.
    Multiname any;
    any.setNamespace(nullptr);
    return listOf(this)->getBySearchName(any);
}

XMLListObject* XMLListObject::comments()
{
    return gather(this, true, nullptr, [](XMLNodeObject* item) { return item->comments(); });
}

bool XMLListObject::contains(Atom value)
{
    XMLNodeList* list = listOf(this);
    for (uint32_t i = 0; i < list->count(); i++) {
        // Compares with the equality of the language rather than by identity, so a different
        // object that is equal to an item counts as contained. An empty list contains nothing.
        if (core()->equals(list->itemAt(i)->toAtom(), value) == trueAtom)
            return true;
    }
    return false;
}

XMLListObject* XMLListObject::copy()
{
    return listOf(this)->copyList();
}

XMLListObject* XMLListObject::descendants(Atom name)
{
    XMLNodeList* list = listOf(this);
    XMLNodeList* result = list->listClass()->newList(nullObjectAtom, nullptr);
    for (uint32_t i = 0; i < list->count(); i++) {
        XMLNodeObject* item = list->itemAt(i);
        if (item->node()->kind() != kE4XElement)
            continue;
        XMLListObject* found = item->descendants(name);
        // Unlike gather, this appends empty finds as well. They add no items, but the result still
        // takes its target from the last element item searched.
        result->append(found->toAtom());
    }
    return result;
}

XMLListObject* XMLListObject::elements(Atom name)
{
    return gather(this, true, nullptr, [&](XMLNodeObject* item) { return item->elements(name); });
}

bool XMLListObject::hasComplexContent()
{
    XMLNodeList* list = listOf(this);
    if (list->count() == 0)
        return false;
    // One item answers by its own content. With several, the list is complex as soon as one item
    // is an element, even an empty one: two items <a/> and <a/> give true.
    if (list->count() == 1)
        return list->itemAt(0)->hasComplexContent();
    for (uint32_t i = 0; i < list->count(); i++) {
        if (list->nodeAt(i)->kind() == kE4XElement)
            return true;
    }
    return false;
}

bool XMLListObject::hasSimpleContent()
{
    XMLNodeList* list = listOf(this);
    // Mirrors hasComplexContent: an empty list is simple, a single item decides for itself, and a
    // longer list is simple while it holds no element, as with a text and a comment.
    if (list->count() == 0)
        return true;
    if (list->count() == 1)
        return list->itemAt(0)->hasSimpleContent();
    for (uint32_t i = 0; i < list->count(); i++) {
        if (list->nodeAt(i)->kind() == kE4XElement)
            return false;
    }
    return true;
}

int32_t XMLListObject::length()
{
    return int32_t(listOf(this)->count());
}

Atom XMLListObject::name()
{
    return single(this, "name")->name();
}

XMLListObject* XMLListObject::normalize()
{
    XMLNodeList* list = listOf(this);
    // The index moves on only past an item that stays. Texts "a" and "b", an element and an empty
    // text end as "ab" and the element: "b" is merged and deleted at index 1, the empty text is
    // deleted at index 2.
    for (uint32_t i = 0; i < list->count();) {
        XMLNodeObject* item = list->itemAt(i);
        E4XNode* node = item->node();
        if (node->kind() == kE4XElement) {
            item->normalize();
            i++;
            continue;
        }
        if (node->kind() != kE4XText && node->kind() != kE4XCData) {
            i++;
            continue;
        }
        String* value = node->getValue();
        // The neighbour is always at i + 1, because deleting it moves the following items down.
        // delUintProperty also detaches the node from its parent, so tree and list shrink
        // together.
        while (i + 1 < list->count()) {
            E4XNode* next = list->nodeAt(i + 1);
            if (next->kind() != kE4XText && next->kind() != kE4XCData)
                break;
            value = String::concatStrings(value, next->getValue());
            list->delUintProperty(i + 1);
        }
        // The joined value is stored in the first node of the run, which keeps its place in the
        // list and in the tree.
        node->setValue(value);
        if (value->isEmpty()) {
            // The next item has moved into this index, so it must be looked at before i is raised.
            list->delUintProperty(i);
            continue;
        }
        i++;
    }
    return this;
}

Atom XMLListObject::parent()
{
    XMLNodeList* list = listOf(this);
    if (list->count() == 0)
        return undefinedAtom;
    // Parents are compared as nodes, by identity. An empty list, items with different parents and
    // items without a parent all give undefined.
    E4XNode* shared = list->nodeAt(0)->parent();
    for (uint32_t i = 1; i < list->count(); i++) {
        if (list->nodeAt(i)->parent() != shared)
            return undefinedAtom;
    }
    return shared ? list->xmlClass()->wrap(shared)->toAtom() : undefinedAtom;
}

XMLListObject* XMLListObject::processingInstructions(Atom name)
{
    return gather(this, true, nullptr, [&](XMLNodeObject* item) { return item->processingInstructions(name); });
}

XMLListObject* XMLListObject::text()
{
    return gather(this, true, nullptr, [](XMLNodeObject* item) { return item->text(); });
}

// Items printed one by one, joined by line feeds whatever the settings.
String* XMLListObject::toXMLString()
{
    XMLNodeList* list = listOf(this);
    AvmCore* avm = core();
    String* text = avm->emptyString();
    for (uint32_t i = 0; i < list->count(); i++) {
        // The separator goes before each item but the first, so the text has no trailing line feed
        // and an empty list gives the empty string.
        if (i > 0)
            text = String::concatStrings(text, avm->cachedChar('\n'));
        text = String::concatStrings(text, list->itemAt(i)->toXMLString());
    }
    return text;
}

XMLObject* XMLListObject::addNamespace(Atom ns)
{
    // From here on the methods forward to the one item. What they return is the item's result, not
    // this list.
    return single(this, "addNamespace")->addNamespace(ns);
}

XMLObject* XMLListObject::appendChild(Atom child)
{
    return single(this, "appendChild")->appendChild(child);
}

int32_t XMLListObject::childIndex()
{
    return single(this, "childIndex")->childIndex();
}

ArrayObject* XMLListObject::inScopeNamespaces()
{
    return single(this, "inScopeNamespaces")->inScopeNamespaces();
}

Atom XMLListObject::insertChildAfter(Atom child1, Atom child2)
{
    return single(this, "insertChildAfter")->insertChildAfter(child1, child2);
}

Atom XMLListObject::insertChildBefore(Atom child1, Atom child2)
{
    return single(this, "insertChildBefore")->insertChildBefore(child1, child2);
}

String* XMLListObject::nodeKind()
{
    return single(this, "nodeKind")->nodeKind();
}

Atom XMLListObject::_namespace(Atom prefix, int32_t hasPrefix)
{
    // The error names the method as scripts call it, without the underscore of the C++ name.
    return single(this, "namespace")->_namespace(prefix, hasPrefix);
}

Atom XMLListObject::localName()
{
    return single(this, "localName")->localName();
}

ArrayObject* XMLListObject::namespaceDeclarations()
{
    return single(this, "namespaceDeclarations")->namespaceDeclarations();
}

XMLObject* XMLListObject::prependChild(Atom value)
{
    return single(this, "prependChild")->prependChild(value);
}

XMLObject* XMLListObject::removeNamespace(Atom ns)
{
    return single(this, "removeNamespace")->removeNamespace(ns);
}

XMLObject* XMLListObject::replace(Atom propertyName, Atom value)
{
    return single(this, "replace")->replace(propertyName, value);
}

XMLObject* XMLListObject::setChildren(Atom value)
{
    return single(this, "setChildren")->setChildren(value);
}

void XMLListObject::setLocalName(Atom name)
{
    single(this, "setLocalName")->setLocalName(name);
}

void XMLListObject::setName(Atom name)
{
    single(this, "setName")->setName(name);
}

void XMLListObject::setNamespace(Atom ns)
{
    single(this, "setNamespace")->setNamespace(ns);
}

bool XMLListObject::hasOwnProperty(Atom P)
{
    // An index is tested against the length; other names are looked up in the element items,
    // through hasBySearch.
    return hasAtomProperty(P);
}

bool XMLListObject::propertyIsEnumerable(Atom P)
{
    double n = core()->atomToNumber(P);
    // A name that is not numeric becomes NaN, which fails the comparison and gives false. In a
    // list of three items 0 to 2 pass and 3 does not.
    return n >= 0 && n < double(listOf(this)->count());
}

} // namespace pondrak
