// Class 253: XML documents and nodes seen from script. Each script object holds its record through a
// counted reference kept as native data and released by the object's finalizer; the record keeps its
// script object, the Array of its children and its attribute object in a binding it owns.
#include "legacy/natives/XMLNodeNatives.h"

#include "legacy/core/ScriptObject.h"
#include "legacy/natives/NativeTable.h"
#include "legacy/xml/XMLText.h"

#include <vector>

namespace legacy {

namespace {

// Links a record to its script side in two opposite directions. The children flow outward: the
// record's list is the source, and childrenChanged copies it into the Array. The attributes flow
// inward: once the attributes object exists it is the source, and storeScriptAttributes must copy
// it into the record before native code reads attributes there. The record owns the binding, and
// bindingOf is the way back to it from a record.
class ScriptNodeBinding final : public XMLNodeBinding {
public:
    ScriptNodeBinding(CorePlayer* player, ScriptObject* object)
        : m_player(player)
    {
        ScriptAtom value;
        value.initObject(object);
        scriptObject.set(value);
    }
    void childrenChanged(XMLNodeRecord& node) override;

    // Set once, in the constructor. releaseRecord compares the dying object with it to decide
    // whether the binding goes too.
    RCScriptAtom scriptObject;
    // Made on first read of childNodes and refilled on every change of the children.
    RCScriptAtom childNodes;
    // Made on first read of attributes; once made, it is what the node's attributes are.
    RCScriptAtom attributes;

private:
    CorePlayer* m_player;
};

ScriptNodeBinding* bindingOf(const XMLNodeRecord* node)
{
    // Null for a null node, for a node without a binding and for a binding of another type.
    // Callers treat the three alike, as a node with no script side yet.
    return node ? dynamic_cast<ScriptNodeBinding*>(node->binding()) : nullptr;
}

ScriptAtom objectAtom(ScriptObject* object)
{
    ScriptAtom value;
    if (object)
        value.initObject(object);
    else
        value.setNull();
    return value;
}

void ScriptNodeBinding::childrenChanged(XMLNodeRecord& node)
{
    // Until a script has read childNodes there is no Array to keep in step, so a change of the
    // children costs nothing here.
    ScriptObject* array = childNodes.getObject();
    if (!array)
        return;
    // The same Array is emptied and refilled, not replaced, so a script that kept a reference to
    // it sees the new children.
    array->setLength(0, true);
    int32_t index = 0;
    // A copy: making a script object looks up the XMLNode class, which may run script getters.
    std::vector<XMLNodeRef> children = node.children();
    for (const XMLNodeRef& child : children) {
        // Declaration and document type nodes stand in the Array as undefined.
        bool declaration = child->nodeType() == kXMLNodeDeclaration || child->nodeType() == kXMLNodeDoctype;
        ScriptObject* object = declaration ? nullptr : XMLNodeNatives::getScriptObject(m_player, child.get());
        ScriptAtom element;
        if (object)
            element.initObject(object);
        // The index advances for undefined entries too, so positions match those in the record: a
        // declaration followed by an element gives [undefined, object] and length 2.
        array->setElement(index++, element);
    }
    array->setLength(index, true);
}

XMLTextRules textRules(CorePlayer* player)
{
    // Built afresh on each call, so a node gets the content version and code page in force when it
    // is made or parsed.
    return XMLTextRules { player->calcContentVersion(), player->useCodePage() };
}

std::u16string toText(CorePlayer* player, const ScriptAtom& value)
{
    foundation::GlimtString16 string = player->toStringRep(value);
    const uint16_t* units = string.rep()->getBuffer();
    // Copies by length rather than up to a terminator, so zero units inside the text survive and
    // the result does not depend on the temporary string.
    return std::u16string(units, units + string.length());
}

ScriptAtom textAtom(CorePlayer* player, const std::u16string& text)
{
    ScriptAtom value;
    value.initStringRep(foundation::GlimtString16::GlimtString16FromUTF16N(
        player, reinterpret_cast<const uint16_t*>(text.data()), uint32_t(text.size()), player->calcContentVersion()));
    return value;
}

// Keeps a missing text apart from an empty one: a null pointer gives script null, a pointer to an
// empty string gives "".
ScriptAtom textOrNull(CorePlayer* player, const std::u16string* text)
{
    ScriptAtom value;
    if (text)
        return textAtom(player, *text);
    value.setNull();
    return value;
}

foundation::StringRep16* internText(CorePlayer* player, const std::u16string& text)
{
    return player->internUnits(reinterpret_cast<const uint16_t*>(text.data()), int32_t(text.size())).getStringRep();
}

// Copies the variables of a script's attribute object (in their order) back into the record, which
// the text form, clones and namespace lookups read.
void storeScriptAttributes(CorePlayer* player, XMLNodeRecord* node)
{
    ScriptNodeBinding* binding = bindingOf(node);
    // With no attributes object, the record's own list is still the current one and must stay as
    // it is.
    ScriptObject* object = binding ? binding->attributes.getObject() : nullptr;
    if (!object)
        return;
    // Collected aside and then swapped in whole. Variables the script has deleted thereby vanish
    // from the record, and the record's list is not half written while values are being converted.
    std::vector<XMLNodeRecord::Attribute> attributes;
    ScriptVariableIterator it(object, ScriptVariableIterator::Direction::Forward);
    while (ScriptVariable* variable = it.next()) {
        ScriptAtom name;
        name.initName(variable->getName());
        attributes.emplace_back(toText(player, name), toText(player, variable->value));
    }
    node->setAttributes(std::move(attributes));
}

// The walks hold the nodes they will visit: converting an attribute value may call natives that
// change the tree.
void storeSubtreeAttributes(CorePlayer* player, XMLNodeRecord* root)
{
    // A root that no shared reference owns locks to null, and the walk then ends without storing
    // anything.
    std::vector<XMLNodeRef> pending { root->weak_from_this().lock() };
    while (!pending.empty()) {
        XMLNodeRef node = std::move(pending.back());
        pending.pop_back();
        if (!node)
            continue;
        // Stored before the children are listed, so that the list read next already reflects a
        // change made during the conversion.
        storeScriptAttributes(player, node.get());
        for (const XMLNodeRef& child : node->children())
            pending.push_back(child);
    }
}

// Covers start itself and then each parent up to the root, because a namespace prefix used on a
// node may be declared on an ancestor.
void storeAncestorAttributes(CorePlayer* player, XMLNodeRecord* start)
{
    for (XMLNodeRef node = start->weak_from_this().lock(); node;) {
        storeScriptAttributes(player, node.get());
        // parentNode gives a plain pointer. Locking it before the loop moves on keeps the parent
        // alive while its attributes are converted.
        XMLNodeRecord* parent = node->parentNode();
        node = parent ? parent->weak_from_this().lock() : nullptr;
    }
}

ScriptObject* attributeObject(CorePlayer* player, XMLNodeRecord* node)
{
    ScriptNodeBinding* binding = bindingOf(node);
    if (!binding)
        return nullptr;
    // The same object is handed out on each read, so what a script writes to node.attributes is
    // still there on the next read.
    if (ScriptObject* object = binding->attributes.getObject())
        return object;
    ScriptObject* object = player->newScriptObject(0);
    if (!object)
        return nullptr;
    for (const auto& [name, value] : node->attributes())
        object->setVariable(internText(player, name), textAtom(player, value), 0);
    // From here on the object stands for the attributes, and the record's list is a copy that is
    // brought up to date before use.
    binding->attributes.set(objectAtom(object));
    return object;
}

// A script assigning an object to attributes: a copy of its variables, in their order.
void replaceAttributes(CorePlayer* player, XMLNodeRecord* node, ScriptObject* source)
{
    ScriptNodeBinding* binding = bindingOf(node);
    // The source object is not kept, so later changes to it do not reach the node. Values are
    // copied as they are and become text when they are stored in the record.
    ScriptObject* copy = player->newScriptObject(0);
    if (!binding || !copy)
        return;
    ScriptVariableIterator it(source, ScriptVariableIterator::Direction::Forward);
    while (ScriptVariable* variable = it.next())
        copy->setVariable(variable->getName(), variable->value, 0);
    // Must come before the store, which takes its variables from the binding and would otherwise
    // write the previous attributes back.
    binding->attributes.set(objectAtom(copy));
    storeScriptAttributes(player, node);
}

ScriptObject* childNodesArray(CorePlayer* player, XMLNodeRecord* node)
{
    ScriptNodeBinding* binding = bindingOf(node);
    if (!binding)
        return nullptr;
    if (ScriptObject* array = binding->childNodes.getObject())
        return array;
    ScriptObject* array = player->newScriptArray(0);
    if (!array)
        return nullptr;
    // The Array has to be in the binding before childrenChanged runs, since that method returns at
    // once when it finds none.
    binding->childNodes.set(objectAtom(array));
    binding->childrenChanged(*node);
    return array;
}

// Drops one object's hold on its record. It runs as the finalizer and is also called directly by
// attachRecord when an object gets a new record.
void releaseRecord(ScriptObject* object, void* data)
{
    auto* reference = static_cast<XMLNodeRef*>(data);
    XMLNodeRecord* node = reference->get();
    ScriptNodeBinding* binding = bindingOf(node);
    // An object that holds the record without being its script object leaves the binding alone, as
    // the binding belongs to another object.
    if (binding && binding->scriptObject.getObject() == object)
        node->setBinding(nullptr);
    // Has to be last: this may be the final reference, and node would then be gone.
    delete reference;
}

// The object a constructor may turn into an XML or XMLNode: a plain one, or one that already is.
bool canHoldRecord(NativeCallInfo& call, ScriptObject* self)
{
    if (!call.construct || !self)
        return false;
    // The second case lets a constructor run again on an XML object; attachRecord then replaces
    // the record it holds.
    return self->canAttachNativeData()
        || ((self->kind == kKindXMLDocument || self->kind == kKindXMLNode) && self->nativeData());
}

void attachRecord(CorePlayer* player, ScriptObject* object, const XMLNodeRef& node, uint8_t kind)
{
    if (void* old = object->nativeData()) {
        // A constructor run again on an XML object: the old record goes first.
        object->setNativeDataFinalizer(nullptr);
        object->setNativeData(nullptr);
        releaseRecord(object, old);
    }
    object->kind = kind;
    // The native data is a heap-allocated shared reference, not the record itself. nodeOf and
    // releaseRecord cast it back to exactly this type.
    object->setNativeData(new XMLNodeRef(node));
    object->setNativeDataFinalizer(releaseRecord);
    // A record that already has a binding keeps it, so the first object attached stays the one
    // that getScriptObject answers with.
    if (!node->binding())
        node->setBinding(std::make_unique<ScriptNodeBinding>(player, object));
}

// Gives each name two ids by its position in the list: the getter gets twice the index, the setter
// one more. The third name, for example, gets 4 and 5. The list must not be empty, and its order
// must match the enum the handler switches on.
void installProperties(
    CorePlayer* player, ScriptObject* object, NativeFunction handler, std::initializer_list<const char*> names)
{
    ScriptObject* target = object->getPrototype();
    if (!target)
        target = object;
    foundation::StringRep16* marker = player->intern(*names.begin()).getStringRep();
    player->reportObjectToDebugger(object);
    // The first name stands for the whole group: if it is there, the others are taken to be there
    // too. Each group therefore needs a first name of its own, as a document's prototype receives
    // both groups.
    if (target->findPropertyRecord(marker))
        return;
    int64_t id = 0;
    for (const char* name : names) {
        target->addNativeProperty(player->intern(name).getStringRep(), handler, id, id + 1, 0);
        id += 2;
    }
}

// Getter ids, twice the position of the name in installNodeProperties: nodeName is the sixth name,
// index 5, so 10 reads it and 11 writes it. Adding or moving a name means changing both places.
enum NodeProperty : int64_t {
    kAttributes = 0,
    kChildNodes = 2,
    kFirstChild = 4,
    kLastChild = 6,
    kNextSibling = 8,
    kNodeName = 10,
    kNodeType = 12,
    kNodeValue = 14,
    kParentNode = 16,
    kPreviousSibling = 18,
    kPrefix = 20,
    kLocalName = 22,
    kNamespaceURI = 24,
};

// Gives script null for a missing neighbour, and also for a node that getScriptObject refuses an
// object.
ScriptAtom nodeAtom(CorePlayer* player, XMLNodeRecord* node)
{
    return objectAtom(node ? XMLNodeNatives::getScriptObject(player, node) : nullptr);
}

void getNodeProperty(NativeCallInfo& call, XMLNodeRecord* node)
{
    CorePlayer* player = call.player;
    switch (call.methodId) {
    case kAttributes:
        call.result = objectAtom(attributeObject(player, node));
        break;
    case kChildNodes:
        call.result = objectAtom(childNodesArray(player, node));
        break;
    case kFirstChild:
        call.result = nodeAtom(player, node->firstChild());
        break;
    case kLastChild:
        call.result = nodeAtom(player, node->lastChild());
        break;
    case kNextSibling:
        call.result = nodeAtom(player, node->nextSibling());
        break;
    case kParentNode:
        call.result = nodeAtom(player, node->parentNode());
        break;
    case kPreviousSibling:
        call.result = nodeAtom(player, node->previousSibling());
        break;
    case kNodeName:
        call.result = textOrNull(player, node->hasName() ? &node->getName() : nullptr);
        break;
    case kNodeValue:
        call.result = textOrNull(player, node->hasValue() ? &node->getValue() : nullptr);
        break;
    case kNodeType:
        call.result.initInt(node->nodeType(), player);
        break;
    case kPrefix:
        call.result = textAtom(player, node->prefix());
        break;
    case kLocalName:
        call.result = textAtom(player, node->localName());
        break;
    case kNamespaceURI:
        // A script may have changed a namespace declaration in the attributes object of this node
        // or an ancestor. Without this step the lookup would read the old values in the records.
        storeAncestorAttributes(player, node);
        call.result = textOrNull(player, node->namespaceForPrefix(node->prefix()));
        break;
    default:
        break;
    }
}

void setNodeProperty(NativeCallInfo& call, XMLNodeRecord* node);

void xmlNodePropertyNative(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    XMLNodeRecord* node = XMLNodeNatives::nodeOf(call.thisValue);
    if (!node)
        return;
    // Even ids read and odd ids write, as installProperties hands them out.
    if (call.methodId % 2 == 0)
        getNodeProperty(call, node);
    else
        setNodeProperty(call, node);
    player->reportObjectToDebugger(call.thisValue.getObject());
}

void setNodeProperty(NativeCallInfo& call, XMLNodeRecord* node)
{
    CorePlayer* player = call.player;
    if (call.argc < 1)
        return;
    const ScriptAtom& value = call.args[0];
    // Taking off one turns a setter id back into the enum's value: 11 becomes kNodeName.
    // Properties without a case here are read-only, and assigning to them does nothing.
    switch (call.methodId - 1) {
    case kAttributes:
        // A value that is not an object leaves the attributes unchanged.
        if (ScriptObject* source = value.getObject())
            replaceAttributes(player, node, source);
        break;
    case kNodeName:
        if (value.getType() != kTypeUndefined)
            node->setName(toText(player, value));
        break;
    case kNodeValue:
        if (value.getType() != kTypeUndefined)
            node->setValue(toText(player, value));
        break;
    default:
        break;
    }
}

// A variable a script stored on the prototype chain of the document's object, read as it stands: the
// same name is a property there, whose getter answers only for documents.
bool prototypeVariable(CorePlayer* player, XMLDocRecord* document, const char* name, ScriptAtom* out)
{
    ScriptNodeBinding* binding = bindingOf(document);
    ScriptObject* object = binding ? binding->scriptObject.getObject() : nullptr;
    foundation::StringRep16* rep = player->intern(name).getStringRep();
    ScriptObject* prototype = object ? object->getPrototype() : nullptr;
    // Starts at the prototype, so a variable on the document object itself does not count. The
    // depth limit ends the walk even if the chain loops. When nothing is found, out is left
    // untouched.
    for (int depth = 0; prototype && depth < kMaxPrototypeDepth; ++depth, prototype = prototype->getPrototype()) {
        if (ScriptVariable* variable = prototype->findVariable(rep, player->rootCaseRule())) {
            *out = variable->value;
            return true;
        }
    }
    return false;
}

// Getter ids, twice the position of the name in installDocumentProperties: status is the fifth
// name, index 4, hence 8 to read and 9 to write.
enum DocumentProperty : int64_t {
    kContentType = 0,
    kDocTypeDecl = 2,
    kIgnoreWhite = 4,
    kLoaded = 6,
    kStatus = 8,
    kXmlDecl = 10,
};

// Whether parsing skips white space: as assigned, else the prototype's "ignoreWhite" variable.
bool effectiveIgnoreWhite(CorePlayer* player, XMLDocRecord* document)
{
    switch (document->ignoreWhite()) {
    case XMLDocRecord::IgnoreWhite::Ignore:
        return true;
    case XMLDocRecord::IgnoreWhite::Keep:
        return false;
    case XMLDocRecord::IgnoreWhite::FromPrototype:
        break;
    }
    ScriptAtom value;
    // With no assigned value and no variable on the prototype chain, white space is kept.
    if (!prototypeVariable(player, document, "ignoreWhite", &value))
        return false;
    return player->toBoolean(value);
}

void getDocumentProperty(NativeCallInfo& call, XMLDocRecord* document)
{
    CorePlayer* player = call.player;
    switch (call.methodId) {
    case kContentType:
        call.result = textAtom(player, XMLNodeNatives::getContentType(player, document));
        break;
    case kDocTypeDecl:
        // Without a declaration the result is left unset rather than made an empty string.
        if (!document->docTypeDecl().empty())
            call.result = textAtom(player, document->docTypeDecl());
        break;
    case kXmlDecl:
        if (!document->xmlDecl().empty())
            call.result = textAtom(player, document->xmlDecl());
        break;
    case kIgnoreWhite:
        call.result.initBoolean(effectiveIgnoreWhite(player, document));
        break;
    case kLoaded:
        // A null pointer means that no value has been recorded, which a script can tell apart from
        // false.
        if (const bool* loaded = document->loaded())
            call.result.initBoolean(*loaded);
        break;
    case kStatus:
        call.result.initInt(document->getStatus(), player);
        break;
    default:
        break;
    }
}

void xmlDocumentPropertyNative(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    XMLDocRecord* document = XMLNodeNatives::documentOf(call.thisValue);
    if (!document)
        return;
    if (call.methodId % 2 == 0) {
        getDocumentProperty(call, document);
        return;
    }
    // Assigning undefined is ignored for each of the document's properties, so it cannot be used
    // to clear one.
    if (call.argc < 1 || call.args[0].getType() == kTypeUndefined)
        return;
    const ScriptAtom& value = call.args[0];
    switch (call.methodId - 1) {
    case kContentType:
        document->setContentType(toText(player, value));
        break;
    case kDocTypeDecl:
        document->setDocTypeDecl(toText(player, value));
        break;
    case kXmlDecl:
        document->setXmlDecl(toText(player, value));
        break;
    case kIgnoreWhite:
        // Once assigned, the document has its own answer and effectiveIgnoreWhite no longer looks
        // at the prototype.
        document->setIgnoreWhite(
            player->toBoolean(value) ? XMLDocRecord::IgnoreWhite::Ignore : XMLDocRecord::IgnoreWhite::Keep);
        break;
    case kLoaded:
        document->setLoaded(player->toBoolean(value));
        break;
    case kStatus:
        document->setStatus(player->toInteger(value));
        break;
    default:
        break;
    }
}

// Elements with a non-empty "id" attribute, in document order, stored by id: from content version 8
// in the document's "idMap" object, before it as variables of the document object.
void fillIdMap(CorePlayer* player, XMLDocRecord* document)
{
    ScriptObject* documentObject = XMLNodeNatives::getScriptObject(player, document);
    if (!documentObject)
        return;
    // Children go on the stack in reverse so that the first comes off first. With children A
    // (holding A1) and B, the stack runs [B, A], then [B, A1], then [B], which visits A, A1, B.
    // When an id is repeated, the later element is therefore stored last.
    std::vector<XMLNodeRef> pending(document->children().rbegin(), document->children().rend());
    while (!pending.empty()) {
        XMLNodeRef node = std::move(pending.back());
        pending.pop_back();
        pending.insert(pending.end(), node->children().rbegin(), node->children().rend());
        const std::u16string* found = node->nodeType() == kXMLNodeElement ? node->getAttribute(u"id") : nullptr;
        if (!found || found->empty())
            continue;
        // Copied because found points into the record's attribute list, while the calls below can
        // run script that changes it.
        std::u16string id = *found;
        ScriptObject* target = documentObject;
        if (player->calcContentVersion() >= 8) {
            ScriptAtom map;
            // Looked up for each element with an id, so a document without ids gets no idMap. An
            // existing map is reused, and entries from an earlier parse are not removed here.
            if (!player->getMemberByName(documentObject, "idMap", &map) || map.getType() == kTypeUndefined) {
                map = objectAtom(player->newScriptObject(0));
                documentObject->setVariableByName("idMap", map, 0);
            }
            target = player->toScriptObject(map);
        }
        // A script may have set idMap to something that yields no object, in which case the
        // element is skipped.
        if (target)
            target->setVariable(internText(player, id), nodeAtom(player, node.get()), 0);
    }
}

// Method ids of the class. Their order matters: xmlNodeNatives tests the range from
// kNamespaceForPrefix to kParseXML to decide which calls get a text argument.
enum XMLMethod : int64_t {
    kNodeConstructor = 0,
    kCloneNode = 1,
    kRemoveNode = 2,
    kInsertBefore = 3,
    kAppendChild = 4,
    kHasChildNodes = 5,
    kToString = 6,
    kNamespaceForPrefix = 7,
    kPrefixForNamespace = 8,
    kDocumentConstructor = 9,
    kCreateElement = 10,
    kCreateTextNode = 11,
    kParseXML = 12,
    kLoadVarsConstructor = 13,
};

// Returns an owning reference rather than a plain pointer, so the node stays alive while it is
// being moved to another parent.
XMLNodeRef nodeReferenceOf(const ScriptAtom& value)
{
    XMLNodeRecord* node = XMLNodeNatives::nodeOf(value);
    return node ? node->weak_from_this().lock() : nullptr;
}

void constructNode(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    ScriptObject* self = call.thisValue.getObject();
    // If either argument is missing or undefined, the object gets no record and stays what it was.
    if (call.argc < 2 || call.args[0].getType() == kTypeUndefined || call.args[1].getType() == kTypeUndefined
        || !canHoldRecord(call, self))
        return;
    // The type is cut to eight bits, so 257 becomes 1.
    auto type = static_cast<uint8_t>(player->toInteger(call.args[0]));
    auto node = std::make_shared<XMLNodeRecord>(type, toText(player, call.args[1]), textRules(player));
    XMLNodeNatives::attachNode(player, self, node);
}

void constructDocument(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    ScriptObject* self = call.thisValue.getObject();
    if (!canHoldRecord(call, self))
        return;
    std::u16string text;
    if (call.argc >= 1 && call.args[0].getType() != kTypeUndefined)
        text = toText(player, call.args[0]);
    auto document = std::make_shared<XMLDocRecord>(std::u16string(), textRules(player));
    // Attached before parsing, because parse needs the binding to find the prototype's ignoreWhite
    // and the object that receives the ids.
    XMLNodeNatives::attachDocument(player, self, document);
    if (!text.empty())
        XMLNodeNatives::parse(player, document.get(), text);
}

void insertBefore(NativeCallInfo& call, XMLNodeRecord* parent)
{
    // With fewer than two arguments node is null, so the next test returns before it looks at
    // args[1].
    XMLNodeRef node = call.argc >= 2 ? nodeReferenceOf(call.args[0]) : nullptr;
    // An explicit null as second argument does nothing, unlike undefined, which appends.
    if (!node || call.args[1].getType() == kTypeNull)
        return;
    // An undefined second argument, or one that is no node, appends.
    parent->insertBefore(node, XMLNodeNatives::nodeOf(call.args[1]));
}

ScriptAtom textForm(CorePlayer* player, const ScriptAtom& self, XMLNodeRecord* node)
{
    // The writers read the records, so changes made through attributes objects have to be stored
    // first.
    storeSubtreeAttributes(player, node);
    std::u16string buffer;
    buffer.reserve(128);
    if (XMLDocRecord* document = XMLNodeNatives::documentOf(self))
        writeDocument(*document, buffer);
    else
        writeNode(*node, buffer);
    return textAtom(player, buffer);
}

void nodeMethod(NativeCallInfo& call, XMLNodeRecord* node)
{
    CorePlayer* player = call.player;
    switch (call.methodId) {
    case kCloneNode: {
        storeSubtreeAttributes(player, node);
        XMLNodeRef copy = node->clone(call.argc >= 1 && player->toBoolean(call.args[0]));
        // The local reference keeps the copy alive until its new script object holds one of its
        // own. If no object is made, the result is null and the copy is freed on return.
        call.result = nodeAtom(player, copy.get());
        break;
    }
    case kRemoveNode:
        if (XMLNodeRecord* parent = node->parentNode())
            parent->removeChild(node);
        break;
    case kInsertBefore:
        insertBefore(call, node);
        break;
    case kAppendChild:
        if (XMLNodeRef child = call.argc >= 1 ? nodeReferenceOf(call.args[0]) : nullptr)
            node->appendChild(child);
        break;
    case kHasChildNodes:
        call.result.initBoolean(node->hasChildNodes());
        break;
    case kToString:
        call.result = textForm(player, call.thisValue, node);
        break;
    case kNamespaceForPrefix: {
        if (call.argc < 1)
            return;
        storeAncestorAttributes(player, node);
        const std::u16string* uri = node->namespaceForPrefix(toText(player, call.args[0]));
        // An empty URI counts as no namespace here and gives null, whereas the namespaceURI
        // property returns an empty one as "".
        call.result = textOrNull(player, uri && !uri->empty() ? uri : nullptr);
        break;
    }
    case kPrefixForNamespace: {
        if (call.argc < 1)
            return;
        storeAncestorAttributes(player, node);
        std::u16string prefix;
        bool found = node->prefixForNamespace(toText(player, call.args[0]), &prefix);
        call.result = textOrNull(player, found ? &prefix : nullptr);
        break;
    }
    default:
        break;
    }
}

void documentMethod(NativeCallInfo& call, XMLDocRecord* document)
{
    CorePlayer* player = call.player;
    if (call.argc < 1)
        return;
    std::u16string text = toText(player, call.args[0]);
    switch (call.methodId) {
    case kCreateElement:
    case kCreateTextNode: {
        uint8_t type = call.methodId == kCreateElement ? kXMLNodeElement : kXMLNodeText;
        auto node = std::make_shared<XMLNodeRecord>(type, std::move(text), textRules(player));
        // The new node has no parent yet, so after this call its script object is what keeps it
        // alive.
        call.result = nodeAtom(player, node.get());
        break;
    }
    case kParseXML:
        XMLNodeNatives::parse(player, document, text);
        break;
    default:
        break;
    }
}

} // namespace

void XMLNodeNatives::attachDocument(
    CorePlayer* player, ScriptObject* object, const std::shared_ptr<XMLDocRecord>& document)
{
    attachRecord(player, object, document, kKindXMLDocument);
    installDocumentProperties(player, object);
    // A document is a node as well, so its prototype gets both groups of properties, each with its
    // own handler. The ids of the groups overlap, but each handler reads them with its own enum.
    installNodeProperties(player, object);
}

void XMLNodeNatives::attachNode(CorePlayer* player, ScriptObject* object, const XMLNodeRef& node)
{
    attachRecord(player, object, node, kKindXMLNode);
    installNodeProperties(player, object);
}

void XMLNodeNatives::installDocumentProperties(CorePlayer* player, ScriptObject* object)
{
    installProperties(player, object, xmlDocumentPropertyNative,
        { "contentType", "docTypeDecl", "ignoreWhite", "loaded", "status", "xmlDecl" });
}

void XMLNodeNatives::installNodeProperties(CorePlayer* player, ScriptObject* object)
{
    installProperties(player, object, xmlNodePropertyNative,
        { "attributes", "childNodes", "firstChild", "lastChild", "nextSibling", "nodeName", "nodeType", "nodeValue",
            "parentNode", "previousSibling", "prefix", "localName", "namespaceURI" });
}

ScriptObject* XMLNodeNatives::getScriptObject(CorePlayer* player, XMLNodeRecord* node)
{
    // A bound node gives back the same object each time, so two reads of firstChild compare equal
    // in script while the node stays the same.
    if (ScriptNodeBinding* binding = bindingOf(node))
        return binding->scriptObject.getObject();
    bool declaration = node->nodeType() == kXMLNodeDeclaration || node->nodeType() == kXMLNodeDoctype;
    if (declaration && player->calcContentVersion() != 5)
        return nullptr;
    // A script object holds its record: a record that no shared reference owns (one a host keeps
    // by value) gets none.
    XMLNodeRef held = node->weak_from_this().lock();
    ScriptObject* object = held ? player->newScriptObject(0) : nullptr;
    if (!object)
        return nullptr;
    // Comes before attachNode, which puts the properties on whatever prototype the object has by
    // then.
    player->applyGlobalClassByName(object, "XMLNode", false);
    attachNode(player, object, held);
    return object;
}

XMLNodeRecord* XMLNodeNatives::nodeOf(const ScriptAtom& value)
{
    ScriptObject* object = value.getObject();
    // The kind is what makes the cast below valid: attachRecord sets it together with native data
    // of type XMLNodeRef. Other kinds may carry data of another type.
    if (!object || (object->kind != kKindXMLDocument && object->kind != kKindXMLNode) || !object->nativeData())
        return nullptr;
    return static_cast<XMLNodeRef*>(object->nativeData())->get();
}

XMLDocRecord* XMLNodeNatives::documentOf(const ScriptAtom& value)
{
    ScriptObject* object = value.getObject();
    // Both the object's kind and the record's type must be those of a document, so an XMLNode
    // object does not answer here.
    if (!object || object->kind != kKindXMLDocument)
        return nullptr;
    return dynamic_cast<XMLDocRecord*>(nodeOf(value));
}

std::u16string XMLNodeNatives::getContentType(CorePlayer* player, XMLDocRecord* document)
{
    // An assigned value wins even when it is empty. After it comes the prototype's variable, from
    // content version 6, and then the form type below.
    if (const std::u16string* assigned = document->assignedContentType())
        return *assigned;
    ScriptAtom value;
    if (player->calcContentVersion() >= 6 && prototypeVariable(player, document, "contentType", &value)
        && value.getType() != kTypeUndefined)
        return toText(player, value);
    return u"application/x-www-form-urlencoded";
}

int32_t XMLNodeNatives::parse(CorePlayer* player, XMLDocRecord* document, const std::u16string& text)
{
    // The children Array is refilled once at the end, not after each of the parsed nodes.
    bool ignoreWhite = effectiveIgnoreWhite(player, document);
    std::unique_ptr<XMLNodeBinding> binding = document->takeBinding();
    int32_t status = document->parse(text, textRules(player), ignoreWhite);
    if (auto* scriptBinding = dynamic_cast<ScriptNodeBinding*>(binding.get()))
        scriptBinding->attributes.set(ScriptAtom());
    // Put back before fillIdMap, which asks for the document's script object. Without the binding,
    // getScriptObject would make a second, separate object for it.
    document->setBinding(std::move(binding));
    if (XMLNodeBinding* restored = document->binding())
        restored->childrenChanged(*document);
    fillIdMap(player, document);
    return status;
}

void xmlNodeNatives(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    // Object arguments become primitives before dispatch, as the methods read them.
    if (call.methodId == kNodeConstructor && call.argc >= 2) {
        player->toNumberIfObject(call.args[0]);
        player->toStringIfObject(call.args[1]);
    } else if (call.methodId >= kNamespaceForPrefix && call.methodId <= kParseXML && call.argc >= 1) {
        player->toStringIfObject(call.args[0]);
    }
    switch (call.methodId) {
    case kNodeConstructor:
        constructNode(call);
        return;
    case kDocumentConstructor:
        constructDocument(call);
        return;
    case kLoadVarsConstructor:
        if (ScriptObject* self = call.thisValue.getObject(); call.construct && self && self->canAttachNativeData())
            self->kind = kKindLoadVars;
        return;
    case kCreateElement:
    case kCreateTextNode:
    case kParseXML:
        // Called on anything but a document, these three do nothing and leave the result unset.
        if (XMLDocRecord* document = XMLNodeNatives::documentOf(call.thisValue))
            documentMethod(call, document);
        return;
    default:
        // Node methods work on documents too, since nodeOf accepts both kinds. An unknown id ends
        // up in the empty default of nodeMethod.
        if (XMLNodeRecord* node = XMLNodeNatives::nodeOf(call.thisValue))
            nodeMethod(call, node);
        return;
    }
}

} // namespace legacy
