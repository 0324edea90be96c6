/*
 * Implements the XML class object and the script object that wraps one node of an XML tree.
 * Parsing in the class object yields nodes, and wrap puts a fresh XMLNodeObject around one, so the
 * lasting state is in the node and two wrappers can share it. Script access by name is turned into
 * a search name and passed to the get, set, delete and has operations, which walk the node's
 * attributes or children. Changes to children go through replaceChild and insertChildren, which
 * guard against cycles and keep parent links in step. The events go up from the changed node
 * through its ancestors to the functions registered there.
 */
#include "vm/library/XML/XMLNatives.h"

#include "gc/GC.h"
#include "vm/core/AvmCore.h"
#include "vm/core/E4XNode.h"
#include "vm/core/E4XPrinter.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/Exception.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/core/Traits.h"
#include "vm/core/XMLText.h"
#include "vm/library/CoreLibrary.h"
#include "vm/library/NativeClassFactory.h"
#include "vm/library/XML/QNameNatives.h"
#include "vm/library/XML/internal/E4XSupport.h"

namespace pondrak {

using grumel::GC;

XMLNodeObject* asXMLNode(Atom value)
{
    // Null passes through the cast, so callers can use the result as a test of the type.
    return static_cast<XMLNodeObject*>(atomToXML(value));
}

XMLNodeList* asXMLNodeList(Atom value)
{
    return static_cast<XMLNodeList*>(atomToXMLList(value));
}

// The class object.

ClassClosure* XMLClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<XMLClass>(cvtable);
}

bool XMLClass::get_ignoreComments()
{
    return m_flags & IgnoreComments;
}

void XMLClass::set_ignoreComments(bool newIgnore)
{
    setBit(IgnoreComments, newIgnore);
}

bool XMLClass::get_ignoreProcessingInstructions()
{
    return m_flags & IgnoreProcessingInstructions;
}

void XMLClass::set_ignoreProcessingInstructions(bool newIgnore)
{
    setBit(IgnoreProcessingInstructions, newIgnore);
}

bool XMLClass::get_ignoreWhitespace()
{
    return m_flags & IgnoreWhitespace;
}

void XMLClass::set_ignoreWhitespace(bool newIgnore)
{
    setBit(IgnoreWhitespace, newIgnore);
}

bool XMLClass::get_prettyPrinting()
{
    return m_flags & PrettyPrinting;
}

void XMLClass::set_prettyPrinting(bool newPretty)
{
    setBit(PrettyPrinting, newPretty);
}

int32_t XMLClass::get_prettyIndent()
{
    return m_prettyIndent;
}

void XMLClass::set_prettyIndent(int32_t newIndent)
{
    m_prettyIndent = newIndent;
}

E4XSettings XMLClass::settings() const
{
    // The settings are returned by value, so a parse or print works from a snapshot and is not
    // affected if a script changes the flags meanwhile.
    E4XSettings settings;
    settings.ignoreComments = m_flags & IgnoreComments;
    settings.ignoreProcessingInstructions = m_flags & IgnoreProcessingInstructions;
    settings.ignoreWhitespace = m_flags & IgnoreWhitespace;
    settings.prettyPrinting = m_flags & PrettyPrinting;
    settings.prettyIndent = m_prettyIndent;
    return settings;
}

void XMLClass::resetSettings()
{
    // Assigning the whole word, instead of setting bits, also clears whatever else m_flags held.
    m_flags = IgnoreComments | IgnoreProcessingInstructions | IgnoreWhitespace | PrettyPrinting;
    m_prettyIndent = 2;
}

XMLListClass* XMLClass::listClass()
{
    return static_cast<XMLListClass*>(toplevel()->builtinClass(BuiltinClassId::XMLList));
}

QNameClass* XMLClass::qnameClass()
{
    return static_cast<QNameClass*>(toplevel()->builtinClass(BuiltinClassId::QName));
}

// Turns a failure recorded by the tree functions into a script exception. Callers rely on it not
// returning: parseWrapped, for one, would otherwise hand back a null wrapper.
void XMLClass::throwE4XError(const E4XError& error)
{
    if (error.code == kStackOverflowError) {
        // A walk that stopped for the script time limit ends with the limit's error.
        core()->checkStackForToplevel(toplevel());
        toplevel()->throwErrorById(error.code);
    }
    toplevel()->throwTypeError(error.code, error.arg1, error.arg2);
}

E4XNode* XMLClass::parseWrapped(String* text, Namespace* defaultNs)
{
    E4XError error;
    E4XNode* wrapper = parseE4XTree(core(), text, defaultNs, settings(), error);
    if (!wrapper)
        throwE4XError(error);
    return wrapper;
}

// Makes a new script object on every call. Object identity therefore says nothing about node
// identity, and code that asks whether two values are the same node must compare node() pointers.
XMLNodeObject* XMLClass::wrap(E4XNode* node)
{
    Traits* traits = instanceTraitsOfClassTable(vtable());
    // The memory is sized for XMLNodeObject by hand, and the placement new below builds the object
    // in it.
    void* memory = ScriptObject::allocInstance(core()->gc(), traits, sizeof(XMLNodeObject));
    auto* made = new (memory) XMLNodeObject(traits, this, node);
    // The delegate is what prototypeFunction walks later. Without it, callProperty would find no
    // methods on the prototype.
    made->setDelegate(prototypePtr());
    return made;
}

// Converts a value to XML. An XML value comes back as the same object, not a copy, and a list
// counts only when it has exactly one item. The rest is parsed from its text, and undefined and
// null throw.
XMLObject* XMLClass::toXML(Atom value)
{
    Toplevel* top = toplevel();
    if (value == undefinedAtom)
        top->throwTypeError(kConvertUndefinedError);
    if (value == nullObjectAtom || value == nullStringAtom)
        top->throwTypeError(kConvertNullError);
    if (XMLObject* xml = atomToXML(value))
        return xml;
    if (XMLNodeList* list = asXMLNodeList(value)) {
        // Both an empty list and one with several items are refused here, with the same error.
        if (list->count() != 1)
            top->throwTypeError(kMarkupAfterRootError);
        return list->itemAt(0);
    }
    // The default namespace is needed before parsing, as elements without a prefix take it as
    // theirs.
    Namespace* defaultNs = core()->findDefaultXmlNamespace();
    if (!defaultNs)
        top->throwTypeError(kNoDefaultNamespaceError);
    E4XNode* wrapper = parseWrapped(core()->atomToString(value), defaultNs);
    E4XError error;
    // The parser returns a wrapper around the top level nodes. This step picks the one that stands
    // for the document, or reports through error why there is none.
    E4XNode* node = selectE4XDocumentNode(core(), wrapper, error);
    if (!node)
        throwE4XError(error);
    return wrap(node);
}

Atom XMLClass::call(int32_t argc, Atom* argv)
{
    // Slot 0 of argv is the receiver and argc does not count it, so the first argument is argv[1].
    Atom value = argc > 0 ? argv[1] : undefinedAtom;
    // Undefined and null become the empty string here because toXML would throw on them. XML() and
    // XML(null) thus give a value, not an error.
    if (value == undefinedAtom || value == nullObjectAtom || value == nullStringAtom)
        value = core()->emptyString()->toAtom();
    return toXML(value)->toAtom();
}

Atom XMLClass::construct(int32_t argc, Atom* argv)
{
    Atom value = argc > 0 ? argv[1] : undefinedAtom;
    // Records whether the argument already was XML, since toXML then returns an existing object.
    // Construction has to give an independent tree, so only that case is copied; a freshly parsed
    // tree belongs to nobody else.
    bool fromXML = atomToXML(value) || atomToXMLList(value);
    XMLObject* made = toXML(
        value == undefinedAtom || value == nullObjectAtom || value == nullStringAtom ? core()->emptyString()->toAtom()
                                                                                     : value);
    return fromXML ? made->copy()->toAtom() : made->toAtom();
}

// The object.

XMLNodeObject::XMLNodeObject(Traits* traits, XMLClass* xmlClass, E4XNode* node)
    : XMLObject(traits)
    , m_xmlClass(xmlClass)
    , m_node(node)
    , m_publicNamespace(nullptr)
{
    // The namespace is reference counted, so the field is set through the barrier, which counts
    // the new reference. The destructor gives it back with clearRCSlot.
    GC::writeBarrierRC(grumel::collectorOf(this), this, &m_publicNamespace,
        reinterpret_cast<uintptr_t>(xmlClass->toplevel()->core()->findPublicNamespace()));
}

XMLNodeObject::~XMLNodeObject()
{
    GC::clearRCSlot(&m_publicNamespace);
    m_node = nullptr;
    m_xmlClass = nullptr;
}

bool XMLNodeObject::gcTrace(grumel::GC* gc, size_t cursor)
{
    // The three references are marked here by hand, so a new collected field in this class needs
    // its own line.
    gc->markPointer(m_node);
    gc->markPointer(m_xmlClass);
    gc->markPointer(m_publicNamespace);
    return XMLObject::gcTrace(gc, cursor);
}

Toplevel* XMLNodeObject::toplevel() const
{
    return m_xmlClass->toplevel();
}

Atom XMLNodeObject::defaultValue()
{
    return toString()->toAtom();
}

String* XMLNodeObject::toString()
{
    E4XError error;
    String* text = e4xNodeToString(core(), m_node, m_xmlClass->settings(), error);
    if (!text)
        m_xmlClass->throwE4XError(error);
    return text;
}

size_t XMLNodeObject::bytesUsed() const
{
    return XMLObject::bytesUsed();
}

// Property access by name.

XMLNodeList* XMLNodeObject::getBySearchName(const Multiname& search)
{
    // The list receives this object and the search as its origin. appendChild depends on that when
    // it assigns one past the end of such a list.
    XMLNodeList* list = m_xmlClass->listClass()->newList(toAtom(), &search);
    if (search.isAttribute()) {
        for (uint32_t i = 0; i < m_node->attributeCount(); i++) {
            E4XNode* attribute = m_node->attributeAt(i);
            if (e4x::nodeMatches(search, attribute, m_publicNamespace))
                list->appendNode(attribute);
        }
        return list;
    }
    for (uint32_t i = 0; i < m_node->childCount(); i++) {
        E4XNode* child = m_node->childAt(i);
        if (child && e4x::nodeMatches(search, child, m_publicNamespace))
            list->appendNode(child);
    }
    return list;
}

// Index 0 gives the object itself and other indexes give undefined, while a name gives a list,
// which is empty when nothing matches.
Atom XMLNodeObject::getBySearch(const Multiname& search)
{
    uint32_t index;
    if (e4x::isIndexName(search, index))
        return getUintProperty(index);
    return getBySearchName(search)->toAtom();
}

void XMLNodeObject::setBySearch(const Multiname& search, Atom value)
{
    uint32_t index;
    // Assignment by index ends in a type error, as an XML value has no slots to fill.
    if (e4x::isIndexName(search, index))
        return setUintProperty(index, value);
    setBySearchName(search, value);
}

bool XMLNodeObject::deleteBySearch(const Multiname& search)
{
    uint32_t index;
    // A delete by index does nothing and still reports true, like delUintProperty.
    if (!e4x::isIndexName(search, index))
        deleteBySearchName(search);
    return true;
}

namespace {

bool isAttributeOrText(const E4XNode* node)
{
    return node->kind() == kE4XAttribute || node->kind() == kE4XText;
}

} // namespace

// Assigns to an attribute or child by name. The value is reduced to text or to a private copy,
// surplus matches are dropped so that one target is left, and then that target is changed or a new
// one made. Nodes other than elements ignore the assignment.
void XMLNodeObject::setBySearchName(const Multiname& search, Atom value)
{
    if (m_node->kind() != kE4XElement)
        return;
    AvmCore* avm = core();
    // Value preparation: single text-like items and other values become their text; XML
    // values are copied so that the assignment never moves a node of another tree.
    Atom prepared;
    if (XMLNodeList* list = asXMLNodeList(value)) {
        // A list holding one attribute or text node acts as its text. For x.a = y.@id the element
        // a receives the attribute's value, not the attribute node.
        if (list->count() == 1 && isAttributeOrText(list->nodeAt(0)))
            prepared = avm->atomToString(value)->toAtom();
        else
            prepared = list->copyList()->toAtom();
    } else if (XMLObject* xml = atomToXML(value)) {
        if (isAttributeOrText(xml->node()))
            prepared = avm->atomToString(value)->toAtom();
        else
            prepared = xml->copy()->toAtom();
    } else {
        prepared = avm->atomToString(value)->toAtom();
    }

    if (search.isAttribute()) {
        String* text;
        // The items of a list are joined with single spaces, so items with the texts "a" and "b"
        // give the attribute value "a b".
        if (XMLNodeList* list = asXMLNodeList(prepared)) {
            text = avm->emptyString();
            for (uint32_t i = 0; i < list->count(); i++) {
                if (i > 0)
                    text = String::concatStrings(text, avm->cachedChar(' '));
                text = String::concatStrings(text, avm->atomToString(list->itemAt(i)->toAtom()));
            }
        } else {
            text = avm->atomToString(prepared);
        }
        E4XNode* found = nullptr;
        for (uint32_t i = 0; i < m_node->attributeCount();) {
            // The index stays put after a removal, because the next attribute has moved into the
            // slot.
            E4XNode* attribute = m_node->attributeAt(i);
            if (!e4x::nodeMatches(search, attribute, m_publicNamespace)) {
                i++;
                continue;
            }
            if (!found) {
                found = attribute;
                i++;
                continue;
            }
            // A further match goes, as a delete by its own name would remove it.
            attribute->setParent(nullptr);
            m_node->attributeArray()->list().removeAt(i);
        }
        // A search without a local name has no name to report, so the event gets undefined.
        Atom localName = search.name() ? search.name()->toAtom() : undefinedAtom;
        if (found) {
            String* old = found->getValue();
            found->setValue(text);
            notify("attributeChanged", localName, old ? old->toAtom() : undefinedAtom);
            return;
        }
        E4XNode* attribute = E4XAttribute::create(avm->gc(), text);
        // One namespace in the search is taken as meant. With several, or none, the choice would
        // be ambiguous, so the public namespace is used.
        Namespace* ns = search.namespaceCount() == 1 ? search.namespaceAt(0) : m_publicNamespace;
        attribute->setQName(avm, search.name(), ns);
        attribute->setParent(m_node);
        m_node->addAttribute(attribute);
        // The public namespace needs no declaration; another one must be in scope on the element
        // for the new name to resolve.
        if (ns && ns != m_publicNamespace)
            m_node->addInScopeNamespace(avm, ns);
        notify("attributeAdded", localName, text->toAtom());
        return;
    }

    // A name that is not valid in XML cannot become an element, and the assignment is ignored
    // without an error. The name test is skipped for an any-name search, which has no local text.
    if (!search.isAnyName() && !isXMLNameText(search.name()))
        return;
    // Every match after the first is removed, from the last one down.
    int32_t first = -1;
    for (int32_t i = int32_t(m_node->childCount()) - 1; i >= 0; i--) {
        E4XNode* child = m_node->childAt(uint32_t(i));
        if (!child || !e4x::nodeMatches(search, child, m_publicNamespace))
            continue;
        // Here first is the match seen just before, at a higher index than i, so detaching it does
        // not move the children still to be visited.
        if (first >= 0) {
            E4XNode* removed = m_node->childAt(uint32_t(first));
            m_node->detachChildAt(uint32_t(first));
            if (removed->kind() == kE4XElement)
                notifyNode("nodeRemoved", m_xmlClass->wrap(removed)->toAtom(), nullptr);
        }
        first = i;
    }
    // Without a match the index is the child count, which replaceChild takes as an append.
    uint32_t index = first >= 0 ? uint32_t(first) : m_node->childCount();

    // Text assigned to a named child replaces the child's content and keeps the element with its
    // attributes. For x.a = "hi", <a k="1"><b/></a> becomes <a k="1">hi</a>, and a missing a is
    // created first.
    if (atomKind(prepared) == kStringType && !search.isAnyName()) {
        if (first < 0) {
            E4XNode* element = E4XElement::create(avm->gc());
            Namespace* ns = search.namespaceCount() == 1 ? search.namespaceAt(0) : avm->findDefaultXmlNamespace();
            element->setQName(avm, search.name(), ns);
            if (ns)
                element->addInScopeNamespace(avm, ns);
            replaceChild(index, m_xmlClass->wrap(element)->toAtom());
        }
        // The child is read again by index, since the branch above may just have put a new element
        // there.
        E4XNode* target = m_node->childAt(index);
        XMLNodeObject* targetObject = m_xmlClass->wrap(target);
        // The content is removed from the end, so each detach leaves the lower indexes valid.
        for (int32_t i = int32_t(target->childCount()) - 1; i >= 0; i--) {
            E4XNode* removed = target->childAt(uint32_t(i));
            target->detachChildAt(uint32_t(i));
            if (removed && removed->kind() == kE4XElement)
                targetObject->notifyNode("nodeRemoved", m_xmlClass->wrap(removed)->toAtom(), nullptr);
        }
        // An empty string leaves the element without children instead of adding an empty text
        // node.
        if (!avm->atomToString(prepared)->isEmpty())
            targetObject->replaceChild(0, prepared);
        return;
    }
    E4XNode* previous = replaceChild(index, prepared);
    // If the value is text, notifyNode stays silent, as replaceChild has already raised textSet
    // for it.
    notifyNode(previous ? "nodeChanged" : "nodeAdded", prepared, previous);
}

void XMLNodeObject::deleteBySearchName(const Multiname& search)
{
    AvmCore* avm = core();
    if (search.isAttribute()) {
        E4XNodeArray* attributes = m_node->attributeArray();
        // The array pointer can be null for a node without attributes, so it is tested as part of
        // the loop condition.
        for (uint32_t i = 0; attributes && i < attributes->list().length();) {
            E4XNode* attribute = attributes->list().get(i);
            if (!e4x::nodeMatches(search, attribute, m_publicNamespace)) {
                i++;
                continue;
            }
            attribute->setParent(nullptr);
            attributes->list().removeAt(i);
            // Name and value are read from the detached attribute, so the functions are called
            // when the tree no longer contains it.
            String* name = attribute->localName();
            String* value = attribute->getValue();
            notify("attributeRemoved", name ? name->toAtom() : undefinedAtom, value ? value->toAtom() : undefinedAtom);
        }
        return;
    }
    (void)avm;
    for (uint32_t i = 0; i < m_node->childCount();) {
        E4XNode* child = m_node->childAt(i);
        // Null slots are stepped over; after a detach the index stays, since the next child has
        // taken the place.
        if (!child || !e4x::nodeMatches(search, child, m_publicNamespace)) {
            i++;
            continue;
        }
        m_node->detachChildAt(i);
        if (child->kind() == kE4XElement)
            notifyNode("nodeRemoved", m_xmlClass->wrap(child)->toAtom(), nullptr);
    }
}

bool XMLNodeObject::hasBySearchName(const Multiname& search)
{
    uint32_t index;
    if (e4x::isIndexName(search, index))
        return index == 0;
    if (search.isAttribute()) {
        for (uint32_t i = 0; i < m_node->attributeCount(); i++) {
            if (e4x::nodeMatches(search, m_node->attributeAt(i), m_publicNamespace))
                return true;
        }
        return false;
    }
    for (uint32_t i = 0; i < m_node->childCount(); i++) {
        E4XNode* child = m_node->childAt(i);
        if (child && e4x::nodeMatches(search, child, m_publicNamespace))
            return true;
    }
    return false;
}

// By index: an XML value is a list of itself.

Atom XMLNodeObject::getUintProperty(uint32_t index)
{
    return index == 0 ? toAtom() : undefinedAtom;
}

void XMLNodeObject::setUintProperty(uint32_t, Atom)
{
    toplevel()->throwTypeError(kAssignToIndexedXMLError);
}

bool XMLNodeObject::delUintProperty(uint32_t)
{
    return true;
}

bool XMLNodeObject::hasUintProperty(uint32_t index)
{
    return index == 0;
}

// Adds the matches below this node to out in document order. A child is appended before its own
// descendants are visited, so in <r><a><a/></a></r> the outer a precedes the inner one. An
// attribute search also covers the attributes of the starting node, while a child search does not
// test the starting node itself.
void XMLNodeObject::collectDescendants(const Multiname& search, XMLNodeList* out)
{
    // The recursion goes one level deeper per nested element, so the room is checked on each entry
    // and a very deep tree ends in a script error instead of a crash.
    if (!e4xStackHasRoom(core()))
        toplevel()->throwErrorById(kStackOverflowError);
    if (search.isAttribute()) {
        for (uint32_t i = 0; i < m_node->attributeCount(); i++) {
            E4XNode* attribute = m_node->attributeAt(i);
            if (e4x::nodeMatches(search, attribute, m_publicNamespace))
                out->appendNode(attribute);
        }
    }
    for (uint32_t i = 0; i < m_node->childCount(); i++) {
        E4XNode* child = m_node->childAt(i);
        if (!child)
            continue;
        if (!search.isAttribute() && e4x::nodeMatches(search, child, m_publicNamespace))
            out->appendNode(child);
        if (child->kind() == kE4XElement)
            m_xmlClass->wrap(child)->collectDescendants(search, out);
    }
}

Atom XMLNodeObject::getDescendants(const Multiname& name)
{
    Multiname search;
    e4x::searchNameFromMultiname(toplevel(), name, search);
    XMLNodeList* list = m_xmlClass->listClass()->newList(nullObjectAtom, nullptr);
    collectDescendants(search, list);
    return list->toAtom();
}

namespace {

// The function of the name on the object's prototype chain, or undefined.
Atom prototypeFunction(ScriptObject* object, const Multiname& name)
{
    if (!ScriptObject::isValidDynamicName(name))
        return undefinedAtom;
    // The walk starts at the delegate, not at the object, because asking the XML object itself
    // would search its child elements.
    for (ScriptObject* p = object->getDelegate(); p; p = p->getDelegate()) {
        if (p->hasMultinameProperty(name))
            return p->getMultinameProperty(name);
    }
    return undefinedAtom;
}

Atom callFound(Toplevel* toplevel, Atom function, Atom receiver, int32_t argc, Atom* argv)
{
    if (!isObjectAtom(function))
        toplevel->throwTypeError(kCallOfNonFunctionError, toplevel->core()->strings().value);
    // The receiver is written over slot 0, so argv must have room for it ahead of the argc
    // arguments.
    argv[0] = receiver;
    return atomToScriptObject(function)->call(argc, argv);
}

} // namespace

// Resolves a call in three steps: a function on the prototype chain, then the string method for
// simple content, then the value found under the name. A child element with the name of a method
// therefore does not hide the method in a call.
Atom XMLNodeObject::callProperty(const Multiname& name, int32_t argc, Atom* argv)
{
    Toplevel* top = toplevel();
    Atom function = prototypeFunction(this, name);
    if (isObjectAtom(function))
        return callFound(top, function, toAtom(), argc, argv);
    Atom value = getMultinameProperty(name);
    XMLNodeList* list = asXMLNodeList(value);
    // An empty list means that no child has the name. For <a>hi</a>, toUpperCase is found neither
    // on the prototype nor among the children, so the call is made on the string "hi".
    if (list && list->count() == 0 && hasSimpleContent()) {
        // String methods work on text-only XML.
        Atom text = toString()->toAtom();
        argv[0] = text;
        return top->callProperty(text, name, argc, argv, top->vtableOf(text),
            top->getBindingForCall(top->toTraits(text), name));
    }
    return callFound(top, value, toAtom(), argc, argv);
}

// Enumeration: one entry, "0", the object itself.

Atom XMLNodeObject::nextName(int32_t index)
{
    // Enumeration positions count from 1 because 0 marks the end, so position 1 stands for the
    // name "0".
    return index == 1 ? core()->internStringLatin1("0")->toAtom() : nullObjectAtom;
}

Atom XMLNodeObject::nextValue(int32_t index)
{
    return index == 1 ? toAtom() : undefinedAtom;
}

int32_t XMLNodeObject::nextNameIndex(int32_t index)
{
    // Starting from 0 the sequence is 1, then 0, which ends the loop after one entry.
    return index == 0 ? 1 : 0;
}

// Changes of children.

E4XNode* XMLNodeObject::replaceChild(uint32_t index, Atom value)
{
    AvmCore* avm = core();
    uint32_t count = m_node->childCount();
    // Past the end, an empty slot is added first, so the code below can treat an append as a
    // replacement with no previous node. Index 7 with two children becomes index 2.
    if (index >= count) {
        index = count;
        m_node->setChildAt(index, nullptr);
    }
    E4XNode* previous = m_node->childAt(index);
    if (XMLObject* xml = atomToXML(value); xml && xml->node()->kind() != kE4XAttribute) {
        E4XNode* node = xml->node();
        if (node->kind() == kE4XElement) {
            // If the new element is this node or one of its ancestors, the tree would contain
            // itself and the walks over it would not end.
            for (E4XNode* up = m_node; up; up = up->parent()) {
                if (up == node)
                    toplevel()->throwTypeError(kCyclicalXMLLoopError);
            }
        }
        node->setParent(m_node);
        // When a node replaces itself, clearing the parent of previous would undo the link set
        // just above, hence the comparison.
        if (previous && previous != node)
            previous->setParent(nullptr);
        m_node->setChildAt(index, node);
        return previous;
    }
    if (atomToXMLList(value)) {
        // The old child goes first and the items are inserted in its place: replacing index 1 of
        // a, b, c with the list x, y gives a, x, y, c.
        m_node->detachChildAt(index);
        insertChildren(index, value);
        return previous;
    }
    String* text = avm->atomToString(value);
    E4XNode* node = E4XText::create(avm->gc(), text);
    node->setParent(m_node);
    if (previous)
        previous->setParent(nullptr);
    m_node->setChildAt(index, node);
    // Tested before wrapping, so that no wrapper object is made when there is nobody to notify.
    if (m_node->hasNotifier()) {
        String* old = previous ? previous->getValue() : nullptr;
        m_xmlClass->wrap(node)->notify("textSet", text->toAtom(), old ? old->toAtom() : undefinedAtom);
    }
    return previous;
}

// Inserts one value or the items of a list before index, without replacing a child. The value is
// not copied, so the nodes given become part of this tree.
void XMLNodeObject::insertChildren(uint32_t index, Atom value)
{
    if (m_node->kind() != kE4XElement)
        return;
    auto checkCycle = [&](E4XNode* node) {
        for (E4XNode* up = m_node; up; up = up->parent()) {
            if (up == node)
                toplevel()->throwTypeError(kCyclicalXMLLoopError);
        }
    };
    if (XMLNodeList* list = asXMLNodeList(value)) {
        uint32_t count = list->count();
        if (count == 0)
            return;
        for (uint32_t k = 0; k < count; k++) {
            E4XNode* node = list->nodeAt(k);
            checkCycle(node);
            node->setParent(m_node);
            // Adding k keeps the items in order: three items inserted at 1 land at 1, 2 and 3.
            m_node->insertChildAt(index + k, node);
        }
        return;
    }
    // The cycle is checked before the empty slot is opened, so a refused value leaves the children
    // as they were.
    if (XMLObject* xml = atomToXML(value))
        checkCycle(xml->node());
    else
        value = core()->atomToString(value)->toAtom();
    if (index > m_node->childCount())
        index = m_node->childCount();
    // Opens an empty slot and lets replaceChild fill it, which reuses its handling of text and
    // parent links. With two children and index 5, the index becomes 2, the count grows to 3, and
    // slot 2 is filled.
    m_node->insertChildAt(index, nullptr);
    replaceChild(index, value);
}

// Notifications.

void XMLNodeObject::notify(const char* type, Atom value, Atom detail)
{
    if (!m_node->hasNotifier())
        return;
    Toplevel* top = toplevel();
    AvmCore* avm = core();
    auto* library = static_cast<LibraryToplevel*>(top);
    ScriptObject* global = library->tables().objects.global;
    Atom typeAtom = avm->internStringLatin1(type)->toAtom();
    // The target is wrapped once and stays the same through the dispatch, while the second slot of
    // argv is the node whose function is being called.
    Atom target = m_xmlClass->wrap(m_node)->toAtom();
    for (E4XNode* node = m_node; node; node = node->parent()) {
        ScriptObject* function = node->notification();
        if (!function)
            continue;
        // Six slots but five arguments: the first is the receiver, the global object, which call
        // does not count.
        Atom argv[6] = { global ? global->toAtom() : nullObjectAtom, m_xmlClass->wrap(node)->toAtom(), typeAtom,
            target, value, detail };
        // An exception thrown by the function ends the dispatch and reaches the script.
        function->call(5, argv);
    }
}

// For events that carry nodes. Values that are neither XML nor a list are dropped here, as text
// changes are reported separately by textSet.
void XMLNodeObject::notifyNode(const char* type, Atom value, E4XNode* oldNode)
{
    if (!atomToXML(value) && !atomToXMLList(value))
        return;
    if (!m_node->hasNotifier())
        return;
    notify(type, value, oldNode ? m_xmlClass->wrap(oldNode)->toAtom() : undefinedAtom);
}

// The keys of any value and compiled names become search names; the operations by search
// name do the rest.
Atom XMLNodeObject::getMultinameProperty(const Multiname& name)
{
    return getBySearch(e4x::searchName(toplevel(), name));
}

Atom XMLNodeObject::getAtomProperty(Atom name)
{
    return getBySearch(e4x::searchName(toplevel(), name));
}

void XMLNodeObject::setMultinameProperty(const Multiname& name, Atom value)
{
    setBySearch(e4x::searchName(toplevel(), name), value);
}

void XMLNodeObject::setAtomProperty(Atom name, Atom value)
{
    setBySearch(e4x::searchName(toplevel(), name), value);
}

bool XMLNodeObject::deleteMultinameProperty(const Multiname& name)
{
    return deleteBySearch(e4x::searchName(toplevel(), name));
}

bool XMLNodeObject::deleteAtomProperty(Atom name)
{
    return deleteBySearch(e4x::searchName(toplevel(), name));
}

bool XMLNodeObject::hasMultinameProperty(const Multiname& name)
{
    // Indexes need no separate path here, because hasBySearchName sorts them out itself, unlike
    // the ByName forms for get, set and delete.
    return hasBySearchName(e4x::searchName(toplevel(), name));
}

bool XMLNodeObject::hasAtomProperty(Atom name)
{
    return hasBySearchName(e4x::searchName(toplevel(), name));
}

} // namespace pondrak
