// XMLList: the class object, the conversion XMLList(), and the E4X operators on lists.

#include "vm/library/XML/XMLNatives.h"

#include "gc/GC.h"
#include "vm/core/AvmCore.h"
#include "vm/core/E4XNode.h"
#include "vm/core/E4XPrinter.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/core/Traits.h"
#include "vm/library/NativeClassFactory.h"
#include "vm/library/XML/internal/E4XSupport.h"

namespace pondrak {

using grumel::GC;

namespace {

bool isAttributeOrTextKind(int32_t kind)
{
    // CDATA, comments and processing instructions give false. setUintProperty uses this to choose
    // the values it turns into strings.
    return kind == kE4XAttribute || kind == kE4XText;
}

} // namespace

// The class object.

ClassClosure* XMLListClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<XMLListClass>(cvtable);
}

XMLClass* XMLListClass::xmlClass()
{
    return static_cast<XMLClass*>(toplevel()->builtinClass(BuiltinClassId::XML));
}

XMLNodeList* XMLListClass::newList(Atom targetObject, const Multiname* targetProperty)
{
    // The collector owns the memory, so callers do not free the list. A null targetProperty means
    // the list has no target property. A given name is stored in the list's own field, which lets
    // callers pass the address of a local Multiname.
    Traits* traits = instanceTraitsOfClassTable(vtable());
    void* memory = ScriptObject::allocInstance(core()->gc(), traits, sizeof(XMLNodeList));
    auto* made = new (memory) XMLNodeList(traits, this, targetObject, targetProperty);
    made->setDelegate(prototypePtr());
    return made;
}

// Turns a value into a list by kind: a list comes back as the same object, an XML object becomes
// the single item of a new list, and other values are parsed as text. Undefined and null throw, so
// call and construct replace them beforehand.
XMLListObject* XMLListClass::toXMLList(Atom value)
{
    Toplevel* top = toplevel();
    AvmCore* avm = core();
    if (value == undefinedAtom)
        top->throwTypeError(kConvertUndefinedError);
    if (value == nullObjectAtom || value == nullStringAtom)
        top->throwTypeError(kConvertNullError);
    if (XMLListObject* list = atomToXMLList(value))
        return list;
    XMLClass* xml = xmlClass();
    if (XMLObject* item = atomToXML(value)) {
        E4XNode* node = item->node();
        Multiname name;
        bool named = node->getQName(name, avm->findPublicNamespace());
        // The parent and the node's own name become the target, so a later assignment past the end
        // of the list knows where to add. A node without a parent leaves the target null, and one
        // without a name leaves the property unset.
        Atom parent = node->parent() ? xml->wrap(node->parent())->toAtom() : nullObjectAtom;
        XMLNodeList* list = newList(parent, named ? &name : nullptr);
        list->append(value);
        return list;
    }
    Namespace* defaultNs = avm->findDefaultXmlNamespace();
    if (!defaultNs)
        top->throwTypeError(kNoDefaultNamespaceError);
    String* text = stripE4XListMarkers(avm, avm->atomToString(value));
    // The text is parsed inside a wrapper so that it may have several top-level nodes:
    // <a/>text<b/> gives a wrapper with three children, which become three items.
    E4XNode* wrapper = xml->parseWrapped(text, defaultNs);
    XMLNodeList* list = newList(nullObjectAtom, nullptr);
    for (uint32_t i = 0; i < wrapper->childCount(); i++) {
        E4XNode* child = wrapper->childAt(i);
        // The wrapper must not show as the parent of the items. Once cut off, an element can no
        // longer look up the default namespace through a parent, so it gets the namespace itself.
        child->setParent(nullptr);
        if (child->kind() == kE4XElement)
            child->addInScopeNamespace(avm, defaultNs);
        list->appendNode(child);
    }
    return list;
}

Atom XMLListClass::call(int32_t argc, Atom* argv)
{
    // argv[0] is the receiver and argc does not count it, so the first argument is argv[1].
    Atom value = argc > 0 ? argv[1] : undefinedAtom;
    if (value == undefinedAtom || value == nullObjectAtom || value == nullStringAtom)
        value = core()->emptyString()->toAtom();
    return toXMLList(value)->toAtom();
}

Atom XMLListClass::construct(int32_t argc, Atom* argv)
{
    // Missing, undefined and null arguments are replaced as in call, since toXMLList throws on
    // them.
    Atom value = argc > 0 ? argv[1] : undefinedAtom;
    if (value == undefinedAtom || value == nullObjectAtom || value == nullStringAtom)
        value = core()->emptyString()->toAtom();
    // A new list of the same nodes: changes through one list show through the other.
    if (XMLNodeList* list = asXMLNodeList(value)) {
        XMLNodeList* made = newList(nullObjectAtom, nullptr);
        // The nodes are added one by one, because append(list) would also take over the target of
        // the source. The new list keeps a null target.
        for (uint32_t i = 0; i < list->count(); i++)
            made->appendNode(list->nodeAt(i));
        return made->toAtom();
    }
    return toXMLList(value)->toAtom();
}

// The list.

XMLNodeList::XMLNodeList(Traits* traits, XMLListClass* listClass, Atom targetObject, const Multiname* targetProperty)
    : XMLListObject(traits)
    , m_listClass(listClass)
    , m_items(grumel::collectorOf(this), 0)
{
    // The target is set in the body so that it passes through the same write barriers as later
    // changes.
    setTarget(targetObject, targetProperty);
}

XMLNodeList::~XMLNodeList()
{
    m_items.clear();
    atomSlotClear(&m_targetObject);
    Multiname::clearSlot(&m_targetProperty);
    m_listClass = nullptr;
}

bool XMLNodeList::gcTrace(grumel::GC* gc, size_t cursor)
{
    // Each field that refers to collected memory has to be marked here, including the items and
    // both parts of the target. A new field of that kind needs its own line, or its object could
    // be collected while still in use.
    m_items.gcTrace(gc);
    gc->markPointer(m_listClass);
    gc->markAtom(m_targetObject);
    e4x::traceMultiname(gc, m_targetProperty);
    return XMLListObject::gcTrace(gc, cursor);
}

void XMLNodeList::setTarget(Atom targetObject, const Multiname* targetProperty)
{
    GC* gc = grumel::collectorOf(this);
    atomWriteBarrier(gc, this, &m_targetObject, targetObject);
    // The flag tells a list without a target property from one whose property is the wildcard:
    // without a property the slot holds a blank Multiname, which cannot tell them apart.
    m_hasTargetProperty = targetProperty != nullptr;
    Multiname::storeInto(gc, this, &m_targetProperty, targetProperty ? *targetProperty : Multiname());
}

XMLClass* XMLNodeList::xmlClass() const
{
    return m_listClass->xmlClass();
}

Toplevel* XMLNodeList::toplevel() const
{
    return m_listClass->toplevel();
}

XMLNodeObject* XMLNodeList::itemAt(uint32_t index) const
{
    // Past the end the result is null, and nodeAt passes that on. Callers that dereference the
    // result must have checked the index against count().
    if (index >= m_items.length())
        return nullptr;
    return asXMLNode(m_items.get(index));
}

E4XNode* XMLNodeList::nodeAt(uint32_t index) const
{
    XMLNodeObject* item = itemAt(index);
    return item ? item->node() : nullptr;
}

void XMLNodeList::append(Atom value)
{
    // A single XML object leaves the target as it was. A list adds its items and hands over its
    // target too. Other values are ignored without an error.
    if (atomToXML(value)) {
        m_items.add(value);
        return;
    }
    if (XMLNodeList* list = asXMLNodeList(value)) {
        for (uint32_t i = 0; i < list->count(); i++)
            m_items.add(list->m_items.get(i));
        setTarget(list->m_targetObject, list->m_hasTargetProperty ? &list->m_targetProperty : nullptr);
    }
}

void XMLNodeList::appendNode(E4XNode* node)
{
    // The list stores the atoms of wrapper objects, not nodes, so a bare node is wrapped first.
    m_items.add(xmlClass()->wrap(node)->toAtom());
}

void XMLNodeList::insertAt(uint32_t index, XMLNodeObject* item)
{
    m_items.insert(index, item->toAtom());
}

void XMLNodeList::setAt(uint32_t index, XMLNodeObject* item)
{
    // Changes the list entry alone; the tree is left to the caller.
    m_items.set(index, item->toAtom());
}

XMLNodeList* XMLNodeList::copyList()
{
    XMLClass* xml = xmlClass();
    // The copy keeps the target, so assigning past its end still adds to the same place as in the
    // source. The copied nodes themselves are new.
    XMLNodeList* made = m_listClass->newList(m_targetObject, m_hasTargetProperty ? &m_targetProperty : nullptr);
    E4XSettings settings = xml->settings();
    for (uint32_t i = 0; i < count(); i++) {
        E4XNode* node = nodeAt(i)->deepCopy(core(), settings.ignoreComments, settings.ignoreProcessingInstructions);
        // A null copy is reported to the script as a stack overflow.
        if (!node)
            toplevel()->throwErrorById(kStackOverflowError);
        made->appendNode(node);
    }
    return made;
}

// Text forms.

Atom XMLNodeList::defaultValue()
{
    return toString()->toAtom();
}

String* XMLNodeList::toString()
{
    // Simple content is joined without markup or separators, leaving out comments and processing
    // instructions: "a", a comment and "b" give "ab". Complex content is printed as XML.
    if (hasSimpleContent()) {
        AvmCore* avm = core();
        String* text = avm->emptyString();
        for (uint32_t i = 0; i < count(); i++) {
            int32_t kind = nodeAt(i)->kind();
            if (kind == kE4XComment || kind == kE4XProcessingInstruction)
                continue;
            text = String::concatStrings(text, itemAt(i)->toString());
        }
        return text;
    }
    return toXMLString();
}

// Property access by name.

XMLNodeList* XMLNodeList::getBySearchName(const Multiname& search)
{
    // If nothing is found, the empty result remembers this list and the name, which is what
    // resolveValue needs to create the missing element later. A non-empty find replaces that
    // target with its own.
    XMLNodeList* result = m_listClass->newList(toAtom(), &search);
    for (uint32_t i = 0; i < count(); i++) {
        XMLNodeObject* item = itemAt(i);
        if (item->node()->kind() != kE4XElement)
            continue;
        XMLNodeList* found = item->getBySearchName(search);
        if (found->count())
            result->append(found->toAtom());
    }
    return result;
}

// Finds the list an empty list stands for, creating the element if it is missing, so this can
// change the tree. With x as <x/>, the list x.a is empty with target x and property a; resolving
// it adds an empty a to x and returns a list of that element. A null result means there is nothing
// to resolve to.
XMLListObject* XMLNodeList::resolveValue()
{
    if (count() > 0)
        return this;
    // An attribute or a wildcard names no element that could be created, and without a target
    // there is no place to put one.
    if (m_targetObject == nullObjectAtom || !m_hasTargetProperty || m_targetProperty.isAttribute()
        || m_targetProperty.isAnyName())
        return nullptr;
    Atom base = m_targetObject;
    if (XMLNodeList* list = asXMLNodeList(base)) {
        // The target may itself be an empty list, as in x.a.b when a is missing too. It is
        // resolved first, so the chain is built from the outermost element inwards.
        XMLListObject* resolved = list->resolveValue();
        if (!resolved)
            return nullptr;
        base = resolved->toAtom();
    }
    XMLNodeList* found = nullptr;
    if (XMLNodeObject* xml = asXMLNode(base))
        found = xml->getBySearchName(m_targetProperty);
    else if (XMLNodeList* list = asXMLNodeList(base))
        found = list->getBySearchName(m_targetProperty);
    if (!found)
        return nullptr;
    // The element may have been added since this list was made, so an existing match is used
    // before a new one is created.
    if (found->count())
        return found;
    if (XMLNodeList* list = asXMLNodeList(base)) {
        // With several elements in the base it is undecided which one should receive the new
        // child.
        if (list->count() > 1)
            toplevel()->throwTypeError(kAssignToMultiItemListError);
        list->setBySearchName(m_targetProperty, core()->emptyString()->toAtom());
        return list->getBySearchName(m_targetProperty);
    }
    XMLNodeObject* xml = asXMLNode(base);
    // Storing an empty string under the name creates the element; the second lookup then returns
    // it in a list.
    xml->setBySearchName(m_targetProperty, core()->emptyString()->toAtom());
    return xml->getBySearchName(m_targetProperty);
}

void XMLNodeList::setBySearchName(const Multiname& search, Atom value)
{
    if (count() > 1)
        toplevel()->throwTypeError(kAssignToMultiItemListError);
    // One item takes the assignment directly. An empty list is first resolved to a single element,
    // and without exactly one the assignment is dropped without an error.
    if (count() == 1) {
        itemAt(0)->setBySearchName(search, value);
        return;
    }
    XMLListObject* resolved = resolveValue();
    if (!resolved)
        return;
    auto* list = static_cast<XMLNodeList*>(resolved);
    if (list->count() != 1)
        return;
    // The resolved element joins this list as well, so a script that holds the list sees the item
    // it has just assigned to.
    append(list->itemAt(0)->toAtom());
    itemAt(0)->setBySearchName(search, value);
}

Atom XMLNodeList::getBySearch(const Multiname& search)
{
    uint32_t index;
    // Index names must be sorted out first: they address items of the list, while other names
    // address children or attributes of the items. The set, delete and has operations split the
    // same way.
    if (e4x::isIndexName(search, index))
        return getUintProperty(index);
    return getBySearchName(search)->toAtom();
}

void XMLNodeList::setBySearch(const Multiname& search, Atom value)
{
    uint32_t index;
    if (e4x::isIndexName(search, index))
        return setUintProperty(index, value);
    setBySearchName(search, value);
}

bool XMLNodeList::deleteBySearch(const Multiname& search)
{
    uint32_t index;
    if (e4x::isIndexName(search, index))
        return delUintProperty(index);
    for (uint32_t i = 0; i < count(); i++) {
        XMLNodeObject* item = itemAt(i);
        if (item->node()->kind() == kE4XElement)
            item->deleteBySearchName(search);
    }
    // The result is true even when no item had the property.
    return true;
}

bool XMLNodeList::hasBySearch(const Multiname& search)
{
    uint32_t index;
    if (e4x::isIndexName(search, index))
        return index < count();
    for (uint32_t i = 0; i < count(); i++) {
        XMLNodeObject* item = itemAt(i);
        if (item->node()->kind() == kE4XElement && item->hasBySearchName(search))
            return true;
    }
    return false;
}

// By index.

Atom XMLNodeList::getUintProperty(uint32_t index)
{
    XMLNodeObject* item = itemAt(index);
    return item ? item->toAtom() : undefinedAtom;
}

bool XMLNodeList::hasUintProperty(uint32_t index)
{
    return index < count();
}

// Removes the item from the list and its node from the parent. normalize relies on both. An index
// past the end counts as deleted.
bool XMLNodeList::delUintProperty(uint32_t index)
{
    if (index >= count())
        return true;
    XMLNodeObject* item = itemAt(index);
    E4XNode* node = item->node();
    if (E4XNode* parent = node->parent()) {
        XMLNodeObject* parentObject = xmlClass()->wrap(parent);
        // Attributes are not among the children, so they are removed by name through the parent.
        // Other nodes are found by their child index.
        if (node->kind() == kE4XAttribute) {
            Multiname name;
            node->getQName(name, item->publicNamespace());
            parentObject->deleteBySearchName(name);
        } else {
            int32_t at = node->childIndex();
            if (at >= 0) {
                parent->detachChildAt(uint32_t(at));
                // Only the removal of elements is announced here; text, comments and the like go
                // without a notification.
                if (node->kind() == kE4XElement)
                    parentObject->notifyNode("nodeRemoved", item->toAtom(), nullptr);
            }
        }
    }
    // The list entry goes last, after the tree has been changed and the notification sent.
    m_items.removeAt(index);
    return true;
}

// Works in three steps: an index past the end first gets a placeholder node, then the value is
// reduced to a string, an XML object or a list, and finally the node at the index is replaced or
// filled according to its kind. The last step thus treats new and existing items alike.
void XMLNodeList::setUintProperty(uint32_t index, Atom value)
{
    AvmCore* avm = core();
    XMLClass* xml = xmlClass();
    // The base new items are made in.
    XMLNodeObject* base = nullptr;
    bool hasTarget = m_targetObject != nullObjectAtom;
    if (hasTarget) {
        if (XMLNodeObject* target = asXMLNode(m_targetObject)) {
            base = target;
        } else if (XMLNodeList* list = asXMLNodeList(m_targetObject)) {
            // Resolving may create the missing elements of the target. Unless exactly one element
            // comes out, the assignment is dropped.
            XMLListObject* resolved = list->resolveValue();
            if (!resolved)
                return;
            auto* resolvedList = static_cast<XMLNodeList*>(resolved);
            if (resolvedList->count() != 1)
                return;
            base = resolvedList->itemAt(0);
        } else {
            return;
        }
    }

    // An index past the end appends, however large it is: in a list of two, assigning to index 7
    // fills index 2.
    if (index >= count()) {
        if (base && base->node()->kind() != kE4XElement)
            return;
        E4XNode* made;
        if (m_hasTargetProperty && m_targetProperty.isAttribute()) {
            // Without an element to hold it an attribute has nowhere to go.
            if (!base)
                return;
            if (base->hasBySearchName(m_targetProperty))
                return;
            made = E4XAttribute::create(avm->gc(), avm->emptyString());
            made->setQName(avm, m_targetProperty.name(),
                m_targetProperty.namespaceCount() == 1 ? m_targetProperty.namespaceAt(0) : nullptr);
            made->setParent(base->node());
            base->notify("attributeAdded",
                m_targetProperty.name() ? m_targetProperty.name()->toAtom() : undefinedAtom, undefinedAtom);
        } else {
            XMLObject* valueXML = atomToXML(value);
            bool textLike = valueXML && isAttributeOrTextKind(valueXML->node()->kind());
            // Without a usable name, or for a text or attribute value, the placeholder is a text
            // node. Otherwise it is an element named by the target property.
            if (!m_hasTargetProperty || m_targetProperty.isAnyName() || textLike) {
                made = E4XText::create(avm->gc(), avm->emptyString());
            } else {
                made = E4XElement::create(avm->gc());
                made->setQName(avm, m_targetProperty.name(),
                    m_targetProperty.namespaceCount() == 1 ? m_targetProperty.namespaceAt(0) : nullptr);
            }
            if (base) {
                made->setParent(base->node());
                E4XNode* parent = base->node();
                // The new node goes right after the last item of the list, or at the end if that
                // is not a child of the base. With children a, b, a, c and a list of both a nodes,
                // the last item is at 2, so the node is inserted at 3, before c.
                uint32_t at = parent->childCount();
                if (count() > 0) {
                    E4XNode* last = nodeAt(count() - 1);
                    for (uint32_t i = 0; i < parent->childCount(); i++) {
                        if (parent->childAt(i) == last) {
                            at = i + 1;
                            break;
                        }
                    }
                }
                parent->insertChildAt(at, made);
            }
        }
        // The new node takes the name of the value it will hold.
        if (made->kind() == kE4XElement) {
            Multiname name;
            // An XML value gives its own name, and a list gives the name it was looked up by. For
            // other values the name of the target property stays.
            if (XMLObject* valueXML = atomToXML(value)) {
                if (valueXML->node()->getQName(name, avm->findPublicNamespace()))
                    made->setQName(avm, &name);
            } else if (XMLNodeList* valueList = asXMLNodeList(value)) {
                if (valueList->hasTargetProperty() && !valueList->targetProperty().isAnyName())
                    made->setQName(avm, &valueList->targetProperty());
            }
        }
        appendNode(made);
        // From here on the index refers to the placeholder just added, whatever the script passed.
        index = count() - 1;
    }

    // Value preparation.
    Atom prepared = value;
    // Attribute and text nodes, alone or as the only item of a list, count as their text. Other
    // XML objects and lists stay as they are, and the remaining values become strings, so the
    // number 5 is stored as "5".
    if (XMLNodeList* list = asXMLNodeList(value)) {
        if (list->count() == 1 && isAttributeOrTextKind(list->nodeAt(0)->kind()))
            prepared = avm->atomToString(value)->toAtom();
    } else if (XMLObject* item = atomToXML(value)) {
        if (isAttributeOrTextKind(item->node()->kind()))
            prepared = avm->atomToString(value)->toAtom();
    } else {
        prepared = avm->atomToString(value)->toAtom();
    }

    XMLNodeObject* item = itemAt(index);
    E4XNode* node = item->node();
    E4XNode* parent = node->parent();
    if (node->kind() == kE4XAttribute) {
        if (!parent)
            return;
        XMLNodeObject* parentObject = xml->wrap(parent);
        Multiname name;
        node->getQName(name, item->publicNamespace());
        parentObject->setBySearchName(name, prepared);
        // The value was set by name on the parent, so the node now holding it need not be the one
        // in the list. It is fetched again to keep the entry and the tree in step.
        XMLNodeList* found = parentObject->getBySearchName(name);
        if (found->count())
            setAt(index, found->itemAt(0));
        return;
    }
    if (XMLNodeList* list = asXMLNodeList(prepared)) {
        // Works on a separate list, since its entries are overwritten below and the script's own
        // list must not change.
        XMLNodeList* fresh = m_listClass->newList(nullObjectAtom, nullptr);
        fresh->append(list->toAtom());
        uint32_t freshCount = fresh->count();
        XMLNodeObject* parentObject = parent ? xml->wrap(parent) : nullptr;
        if (parent) {
            int32_t at = node->childIndex();
            if (at >= 0) {
                parentObject->replaceChild(uint32_t(at), fresh->toAtom());
                // The entries are read back from the parent, so the list refers to the nodes that
                // now stand in the tree.
                for (uint32_t k = 0; k < freshCount; k++)
                    fresh->setAt(k, xml->wrap(parent->childAt(uint32_t(at) + k)));
            }
        }
        // One item gives way to all of the value's items: in a list of four, assigning three items
        // to index 1 leaves six, the new ones at 1 to 3. An empty list just removes the item.
        m_items.removeAt(index);
        for (uint32_t k = 0; k < freshCount; k++)
            m_items.insert(index + k, fresh->itemAt(k)->toAtom());
        if (parentObject && parent->hasNotifier()) {
            for (uint32_t k = 0; k < freshCount; k++) {
                XMLNodeObject* inserted = fresh->itemAt(k);
                if (inserted->node()->parent() != parent)
                    continue;
                // The first node takes the place of the old one and is announced as a change,
                // unless it is the same node. The others are announced as additions.
                if (k == 0) {
                    if (inserted->node() != node)
                        parentObject->notifyNode("nodeChanged", inserted->toAtom(), node);
                } else {
                    parentObject->notifyNode("nodeAdded", inserted->toAtom(), nullptr);
                }
            }
        }
        return;
    }
    // A string assigned to an element replaces its content through the wildcard name, while the
    // element itself stays in the list and in the tree. Assigning "x" over <a>y</a> gives
    // <a>x</a>.
    if (atomKind(prepared) == kStringType && node->kind() == kE4XElement) {
        Multiname any;
        any.setNamespace(nullptr);
        item->setBySearchName(any, prepared);
        return;
    }
    if (parent) {
        XMLNodeObject* parentObject = xml->wrap(parent);
        int32_t at = node->childIndex();
        parentObject->replaceChild(uint32_t(at), prepared);
        // Read back from the parent after the replacement, so the entry is the node that is really
        // in the tree.
        XMLNodeObject* now = xml->wrap(parent->childAt(uint32_t(at)));
        setAt(index, now);
        parentObject->notifyNode("nodeAdded", now->toAtom(), nullptr);
        return;
    }
    // Without a parent there is no tree to update, so only the list entry changes. A string is
    // converted to XML first, because the entries must be XML objects.
    if (XMLObject* valueXML = atomToXML(prepared))
        m_items.set(index, valueXML->toAtom());
    else
        m_items.set(index, xml->toXML(prepared)->toAtom());
}

Atom XMLNodeList::getDescendants(const Multiname& name)
{
    Multiname search;
    e4x::searchNameFromMultiname(toplevel(), name, search);
    // The items collect into one shared list with a null target, so an empty result cannot be
    // resolved to a new element later.
    XMLNodeList* result = m_listClass->newList(nullObjectAtom, nullptr);
    for (uint32_t i = 0; i < count(); i++) {
        XMLNodeObject* item = itemAt(i);
        if (item->node()->kind() == kE4XElement)
            item->collectDescendants(search, result);
    }
    return result->toAtom();
}

Atom XMLNodeList::callProperty(const Multiname& name, int32_t argc, Atom* argv)
{
    Toplevel* top = toplevel();
    if (ScriptObject::isValidDynamicName(name)) {
        // Methods on the prototype chain come before children of the same name. If the value found
        // there is not an object, the search stops and the name is tried as an XML property.
        for (ScriptObject* p = getDelegate(); p; p = p->getDelegate()) {
            if (!p->hasMultinameProperty(name))
                continue;
            Atom function = p->getMultinameProperty(name);
            if (!isObjectAtom(function))
                break;
            argv[0] = toAtom();
            return atomToScriptObject(function)->call(argc, argv);
        }
    }
    Atom value = getMultinameProperty(name);
    XMLNodeList* found = asXMLNodeList(value);
    // Nothing was found under the name, so a list of one item passes the call on to that item and
    // behaves like it.
    if (found && found->count() == 0 && count() == 1)
        return itemAt(0)->callProperty(name, argc, argv);
    if (!isObjectAtom(value))
        top->throwTypeError(kCallOfNonFunctionError, core()->strings().value);
    // The receiver slot is overwritten so that the function runs with this list as its this value.
    argv[0] = toAtom();
    return atomToScriptObject(value)->call(argc, argv);
}

// Enumeration by item.

Atom XMLNodeList::nextName(int32_t index)
{
    // Enumeration indexes start at 1, because 0 marks the end. Index 1 therefore names item "0",
    // and indexes outside the list give null.
    if (index <= 0 || uint32_t(index) > count())
        return nullObjectAtom;
    return core()->internUint(uint32_t(index - 1))->toAtom();
}

Atom XMLNodeList::nextValue(int32_t index)
{
    if (index <= 0 || uint32_t(index) > count())
        return undefinedAtom;
    return itemAt(uint32_t(index - 1))->toAtom();
}

int32_t XMLNodeList::nextNameIndex(int32_t index)
{
    // Called with 0 to start. For two items the results are 1, 2 and then 0, which ends the loop.
    return index >= 0 && uint32_t(index) < count() ? index + 1 : 0;
}

size_t XMLNodeList::bytesUsed() const
{
    // Counts the capacity rather than the length, since the unused slots take memory too.
    return XMLListObject::bytesUsed() + m_items.capacity() * sizeof(Atom);
}

Atom XMLNodeList::xmlListEquals(Atom other)
{
    AvmCore* avm = core();
    // An empty list equals undefined. Two lists are equal if they have the same length and equal
    // items in the same order, so two empty lists match. A list of one item compares as that item
    // with other values.
    if (other == undefinedAtom)
        return count() == 0 ? trueAtom : falseAtom;
    if (XMLNodeList* list = asXMLNodeList(other)) {
        if (list->count() != count())
            return falseAtom;
        for (uint32_t i = 0; i < count(); i++) {
            Atom a = itemAt(i)->toAtom();
            Atom b = list->itemAt(i)->toAtom();
            // Identical atoms are accepted at once, which saves a comparison by content.
            if (a != b && avm->equals(a, b) != trueAtom)
                return falseAtom;
        }
        return trueAtom;
    }
    if (count() == 1)
        return avm->equals(itemAt(0)->toAtom(), other);
    return falseAtom;
}

// The keys of any value and compiled names become search names; the operations by search
// name do the rest.
Atom XMLNodeList::getMultinameProperty(const Multiname& name)
{
    return getBySearch(e4x::searchName(toplevel(), name));
}

Atom XMLNodeList::getAtomProperty(Atom name)
{
    // A key such as 1 is recognised as an index only later, in getBySearch, so indexes and names
    // share this path.
    return getBySearch(e4x::searchName(toplevel(), name));
}

void XMLNodeList::setMultinameProperty(const Multiname& name, Atom value)
{
    setBySearch(e4x::searchName(toplevel(), name), value);
}

void XMLNodeList::setAtomProperty(Atom name, Atom value)
{
    setBySearch(e4x::searchName(toplevel(), name), value);
}

bool XMLNodeList::deleteMultinameProperty(const Multiname& name)
{
    return deleteBySearch(e4x::searchName(toplevel(), name));
}

bool XMLNodeList::deleteAtomProperty(Atom name)
{
    // Deleting by name leaves the items in the list and removes the property from the element
    // items; deleting by index removes the item itself.
    return deleteBySearch(e4x::searchName(toplevel(), name));
}

bool XMLNodeList::hasMultinameProperty(const Multiname& name)
{
    return hasBySearch(e4x::searchName(toplevel(), name));
}

bool XMLNodeList::hasAtomProperty(Atom name)
{
    return hasBySearch(e4x::searchName(toplevel(), name));
}

} // namespace pondrak
