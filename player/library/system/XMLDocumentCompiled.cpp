// The compiled methods of the older XML tree (XMLDocument.gs): XMLNode's links, attribute and
// namespace lookups and printing, XMLDocument's parse over the core XML tokenizer, and the
// native half of the internal XMLParser.
//
// The tree walks (printing, deep clones, the ancestor check of appendChild) go through loops
// with their own stacks, not recursion, so that a deeply nested document cannot exhaust the
// machine stack.

#include "player/library/system/XMLParserObject.h"

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "api/display/EventSystem.h"
#include "player/library/LibrarySupport.h"
#include "player/library/text/TextSupport.h"
#include "shared/messages/PlayerErrors.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/core/E4XParser.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/InlineHashtable.h"
#include "vm/core/Multiname.h"
#include "vm/core/VTable.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/ScriptFields.h"
#include "vm/library/Serialization/NativeInstance.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t kXMLElementType = 1;
constexpr uint32_t kXMLTextType = 3;
constexpr uint32_t kKeepNulCompatibilityFlag = 0x80;

} // namespace

namespace player {

pondrak::ClassClosure* XMLParserClass::createClassClosure(pondrak::VTable* cvtable)
{
    return pondrak::newClassOfNativeInstances<XMLParserClass, XMLParserObject>(cvtable);
}

XMLParserObject::XMLParserObject(pondrak::Traits* traits, pondrak::ScriptObject* prototype)
    : PlainObject(traits, prototype)
{
}

namespace {

// The text the tokenizer reads of a source: up to its first NUL unless the running code keeps
// NULs (as the tokenizer itself cuts it), so that the tokenizer holds no string of its own
// making, which only its parser object keeps alive.
pondrak::String* xmlTokenizerSource(pondrak::AvmCore* core, pondrak::String* source)
{
    if (core->currentCompatibilityFlags() & kKeepNulCompatibilityFlag)
        return source;
    int32_t nul = source->indexOfCharCode(0, 0, source->length());
    if (nul < 0)
        return source;
    return nul ? source->substring(0, nul) : core->emptyString();
}

} // namespace

pondrak::ScriptObject* xmlTagAttributes(pondrak::Toplevel* toplevel, const pondrak::E4XTag& tag)
{
    if (!tag.attributes.length())
        return nullptr;
    pondrak::Atom argv[] = { pondrak::nullObjectAtom };
    pondrak::ScriptObject* attributes
        = api::display::objectOfAtom(toplevel->builtinClass(pondrak::BuiltinClassId::Object)->construct(0, argv));
    pondrak::AvmCore* core = toplevel->core();
    uint32_t index = 0;
    pondrak::String* name = nullptr;
    pondrak::String* value = nullptr;
    while (tag.nextAttribute(index, name, value))
        attributes->setAtomProperty(core->internString(name)->toAtom(), value->toAtom());
    return attributes;
}

void XMLParserObject::startParse(pondrak::String* source, bool ignoreWhite)
{
    if (!source)
        static_cast<PlayerAvmCore*>(core())->toplevel()->throwNullArgumentError("source");
    m_source = xmlTokenizerSource(core(), source);
    m_tokenizer.emplace(core(), m_source.get());
    m_tokenizer->setIgnoreWhitespace(ignoreWhite);
}

int32_t XMLParserObject::getNext(pondrak::ScriptObject* tag)
{
    pondrak::Toplevel* toplevel = static_cast<PlayerAvmCore*>(core())->toplevel();
    if (!tag)
        toplevel->throwNullArgumentError("tag");
    if (!m_tokenizer)
        toplevel->throwNullArgumentError("parser");
    pondrak::E4XTag token(core()->gc());
    int32_t status = m_tokenizer->next(token);
    if (status != 0)
        return status;
    pondrak::setPrivateField(tag, "_type", pondrak::AvmCore::intToAtom(token.kind));
    pondrak::setPrivateField(tag, "_value", token.text ? token.text->toAtom() : pondrak::nullStringAtom);
    pondrak::setPrivateField(tag, "_empty", token.empty ? pondrak::trueAtom : pondrak::falseAtom);
    pondrak::ScriptObject* attributes = xmlTagAttributes(toplevel, token);
    pondrak::setPrivateField(tag, "_attrs", attributes ? attributes->toAtom() : pondrak::nullObjectAtom);
    return 0;
}

} // namespace player

namespace pondrak::playerlib {

namespace {

// The slots of XMLNode's fields. A subclass keeps its base's slots, so the numbers found on
// the first node serve every node of every core.
struct XMLNodeSlots {
    uint32_t nodeType;
    uint32_t previousSibling;
    uint32_t nextSibling;
    uint32_t parentNode;
    uint32_t firstChild;
    uint32_t lastChild;
    uint32_t childNodes;
    uint32_t attributes;
    uint32_t nodeName;
    uint32_t nodeValue;
};

const XMLNodeSlots& xmlNodeSlots(ScriptObject* node)
{
    static const XMLNodeSlots slots = [&] {
        Traits* traits = node->traits();
        auto slot = [&](const char* name) { return uint32_t(slotNamed(traits, name)); };
        return XMLNodeSlots { slot("nodeType"), slot("previousSibling"), slot("nextSibling"), slot("parentNode"),
            slot("firstChild"), slot("lastChild"), slot("_childNodes"), slot("_attributes"), slot("nodeName"),
            slot("nodeValue") };
    }();
    return slots;
}

ScriptObject* xmlLink(ScriptObject* node, uint32_t slot)
{
    return objectOf(node->getSlotAtom(slot));
}

void setXmlLink(ScriptObject* node, uint32_t slot, ScriptObject* value)
{
    node->coerceAndSetSlotAtom(slot, value ? value->toAtom() : nullObjectAtom);
}

String* xmlText(ScriptObject* node, uint32_t slot)
{
    Atom value = node->getSlotAtom(slot);
    return atomKind(value) == kStringType && value != nullStringAtom ? static_cast<String*>(atomPointer(value)) : nullptr;
}

uint32_t xmlNodeType(ScriptObject* node, MethodEnv* env)
{
    return uint32_t(env->toplevel()->core()->atomToNumber(node->getSlotAtom(xmlNodeSlots(node).nodeType)));
}

ArrayObject* xmlChildArray(ScriptObject* node)
{
    return static_cast<ArrayObject*>(xmlLink(node, xmlNodeSlots(node).childNodes));
}

player::PlayerAvmCore* xmlCore(MethodEnv* env)
{
    return playerCore(env);
}

[[noreturn]] void throwXmlError(MethodEnv* env, int32_t number)
{
    xmlCore(env)->throwFormattedError(BuiltinClassId::Error, number, {});
}

ClassClosure* xmlNodeClass(MethodEnv* env)
{
    return eventsOf(env).apiClass(api::display::ApiClass::XMLNode);
}

ScriptObject* newXmlNode(MethodEnv* env, uint32_t type, String* value)
{
    Atom argv[] = { nullObjectAtom, AvmCore::uintToAtom(type), value ? value->toAtom() : nullStringAtom };
    return api::display::objectOfAtom(xmlNodeClass(env)->construct(2, argv));
}

void initXmlNode(ScriptObject* node, uint32_t type, String* value)
{
    const XMLNodeSlots& slots = xmlNodeSlots(node);
    node->coerceAndSetSlotAtom(slots.nodeType, AvmCore::uintToAtom(type));
    node->coerceAndSetSlotAtom(type == kXMLElementType ? slots.nodeName : slots.nodeValue,
        value ? value->toAtom() : nullStringAtom);
}

// Takes the node out of its parent's list and cached array; a node without a parent stays as
// it is.
void unlinkXmlNode(ScriptObject* node, MethodEnv* env)
{
    const XMLNodeSlots& slots = xmlNodeSlots(node);
    ScriptObject* parent = xmlLink(node, slots.parentNode);
    if (!parent)
        return;
    ScriptObject* previous = xmlLink(node, slots.previousSibling);
    ScriptObject* next = xmlLink(node, slots.nextSibling);
    if (previous)
        setXmlLink(previous, slots.nextSibling, next);
    else
        setXmlLink(parent, slots.firstChild, next);
    if (next)
        setXmlLink(next, slots.previousSibling, previous);
    else
        setXmlLink(parent, slots.lastChild, previous);
    if (ArrayObject* children = xmlChildArray(parent)) {
        AvmCore* core = env->toplevel()->core();
        uint32_t length = children->get_length();
        for (uint32_t i = 0; i < length; i++) {
            if (core->equals(children->getUintProperty(i), node->toAtom()) == trueAtom) {
                children->removeAt(int32_t(i));
                break;
            }
        }
    }
    setXmlLink(node, slots.parentNode, nullptr);
    setXmlLink(node, slots.previousSibling, nullptr);
    setXmlLink(node, slots.nextSibling, nullptr);
}

// Links the node (already free) as the parent's last child.
// Links the node (already free) between two neighbouring children of the parent; a null
// previous is the head of the list, a null next its end.
void linkXmlChildBetween(ScriptObject* parent, ScriptObject* node, ScriptObject* previous, ScriptObject* next)
{
    const XMLNodeSlots& slots = xmlNodeSlots(parent);
    setXmlLink(previous ? previous : parent, previous ? slots.nextSibling : slots.firstChild, node);
    setXmlLink(next ? next : parent, next ? slots.previousSibling : slots.lastChild, node);
    setXmlLink(node, slots.previousSibling, previous);
    setXmlLink(node, slots.nextSibling, next);
    setXmlLink(node, slots.parentNode, parent);
}

void linkLastXmlChild(ScriptObject* parent, ScriptObject* node)
{
    linkXmlChildBetween(parent, node, xmlLink(parent, xmlNodeSlots(parent).lastChild), nullptr);
    if (ArrayObject* children = xmlChildArray(parent))
        children->append(node->toAtom());
}

void appendXmlChild(ScriptObject* parent, ScriptObject* node, MethodEnv* env)
{
    const XMLNodeSlots& slots = xmlNodeSlots(parent);
    for (ScriptObject* up = parent; up; up = xmlLink(up, slots.parentNode)) {
        if (up == node)
            throwXmlError(env, player::kXMLRecursionError);
    }
    if (!node)
        env->toplevel()->throwTypeError(kConvertNullError);
    if (xmlLink(node, slots.parentNode) == parent)
        return;
    unlinkXmlNode(node, env);
    linkLastXmlChild(parent, node);
}

bool startsWithXmlns(String* name)
{
    return name->length() >= 5 && name->matchesLatin1("xmlns", 5, 0);
}

// Walks the node and its ancestors' attributes until the visitor answers a value.
template <typename Visit> Atom findInXmlAttributes(ScriptObject* node, Visit visit, MethodEnv* env)
{
    const XMLNodeSlots& slots = xmlNodeSlots(node);
    AvmCore* core = env->toplevel()->core();
    for (ScriptObject* at = node; at; at = xmlLink(at, slots.parentNode)) {
        ScriptObject* attributes = xmlLink(at, slots.attributes);
        if (!attributes)
            continue;
        for (int32_t index = attributes->nextNameIndex(0); index > 0; index = attributes->nextNameIndex(index)) {
            String* name = core->atomToString(attributes->nextName(index));
            if (!startsWithXmlns(name))
                continue;
            Atom found = undefinedAtom;
            if (visit(name, attributes->nextValue(index), found))
                return found;
        }
    }
    return nullStringAtom;
}

// The text of a name before or after its first ":".
String* xmlNamePart(MethodEnv* env, String* name, bool before)
{
    int32_t colon = name->indexOfCharCode(':', 0, name->length());
    if (colon < 0)
        return before ? env->toplevel()->core()->emptyString() : name;
    return before ? name->substring(0, colon) : name->substring(colon + 1, name->length());
}

// Appends the escaped text: the five characters XML text and attribute values may not hold
// become entity references.
void appendEscapedXml(std::u16string& out, String* text)
{
    if (!text)
        return;
    int32_t length = text->length();
    for (int32_t i = 0; i < length; i++) {
        char16_t unit = char16_t(text->charAt(i));
        switch (unit) {
        case '"':
            out += u"&quot;";
            break;
        case '&':
            out += u"&amp;";
            break;
        case '\'':
            out += u"&apos;";
            break;
        case '<':
            out += u"&lt;";
            break;
        case '>':
            out += u"&gt;";
            break;
        default:
            out.push_back(unit);
        }
    }
}

void appendXmlString(std::u16string& out, String* text)
{
    if (!text)
        return;
    int32_t length = text->length();
    for (int32_t i = 0; i < length; i++)
        out.push_back(char16_t(text->charAt(i)));
}

// Prints the node as its toString does. The nodes of this library print here without a call;
// a node of a script subclass that overrides toString is asked for its own text.
void printXmlNode(ScriptObject* root, std::u16string& out, MethodEnv* env)
{
    const XMLNodeSlots& slots = xmlNodeSlots(root);
    Toplevel* toplevel = env->toplevel();
    AvmCore* core = toplevel->core();
    Traits* nodeTraits = xmlNodeClass(env)->instanceTraits();
    // A node still to print, or (closing) an element whose end tag is due.
    std::vector<std::pair<ScriptObject*, bool>> work { { root, false } };
    while (!work.empty()) {
        auto [node, closing] = work.back();
        work.pop_back();
        String* name = xmlText(node, slots.nodeName);
        if (closing) {
            out += u"</";
            appendXmlString(out, name);
            out += u">";
            continue;
        }
        if (node != root && node->traits() != nodeTraits) {
            Atom argv[] = { node->toAtom() };
            Atom method = toplevel->getProperty(node->toAtom(),
                Multiname(core->findPublicNamespace(), core->internConstantStringLatin1("toString")),
                toplevel->vtableOf(node->toAtom()));
            appendXmlString(out, core->atomToString(toplevel->callFunction(method, 0, argv)));
            continue;
        }
        if (xmlNodeType(node, env) != kXMLElementType) {
            appendEscapedXml(out, xmlText(node, slots.nodeValue));
            continue;
        }
        if (name) {
            out += u"<";
            appendXmlString(out, name);
        }
        if (ScriptObject* attributes = xmlLink(node, slots.attributes)) {
            for (int32_t index = attributes->nextNameIndex(0); index > 0; index = attributes->nextNameIndex(index)) {
                out += u" ";
                appendXmlString(out, core->atomToString(attributes->nextName(index)));
                out += u"=\"";
                appendEscapedXml(out, core->atomToString(attributes->nextValue(index)));
                out += u"\"";
            }
        }
        ScriptObject* first = xmlLink(node, slots.firstChild);
        if (name)
            out += first ? u">" : u" />";
        if (!first)
            continue;
        if (name)
            work.push_back({ node, true });
        size_t mark = work.size();
        for (ScriptObject* child = first; child; child = xmlLink(child, slots.nextSibling))
            work.push_back({ child, false });
        std::reverse(work.begin() + ptrdiff_t(mark), work.end());
    }
}

String* xmlStringOf(MethodEnv* env, const std::u16string& text)
{
    return env->toplevel()->core()->newStringUTF16(text.data(), int32_t(text.size()));
}

// Whether the new plain object copy took the dynamic table of the plain object attributes
// slot for slot.
bool copyAttributeTable(ScriptObject* attributes, ScriptObject* copy)
{
    if (attributes->traits() != copy->traits())
        return false;
    pondrak::InlineHashtable* source = attributes->getDynamicTable();
    if (!source)
        return false;
    copy->initDynamicTable(int32_t(source->capacity() / 2));
    pondrak::InlineHashtable* table = copy->getDynamicTable();
    return table && table->copySlotsOf(*source);
}

// A fresh copy of the node: type, name or value, a shallow copy of its attributes, and with
// deep its descendants copied the same way.
ScriptObject* cloneXmlTree(ScriptObject* source, bool deep, MethodEnv* env)
{
    const XMLNodeSlots& slots = xmlNodeSlots(source);
    auto copyOne = [&](ScriptObject* node) {
        uint32_t type = xmlNodeType(node, env);
        ScriptObject* copy
            = newXmlNode(env, type, xmlText(node, type == kXMLElementType ? slots.nodeName : slots.nodeValue));
        if (ScriptObject* attributes = xmlLink(node, slots.attributes)) {
            ScriptObject* copied = newPlainObject(env);
            // The copy's table takes the attributes' slots, so that it lists them in the same
            // order: adding them in that order could place two the other way round.
            if (!copyAttributeTable(attributes, copied)) {
                for (int32_t index = attributes->nextNameIndex(0); index > 0; index = attributes->nextNameIndex(index))
                    copied->setAtomProperty(attributes->nextName(index), attributes->nextValue(index));
            }
            setXmlLink(copy, slots.attributes, copied);
        }
        return copy;
    };
    ScriptObject* top = copyOne(source);
    if (!deep)
        return top;
    std::vector<std::pair<ScriptObject*, ScriptObject*>> work { { source, top } };
    while (!work.empty()) {
        auto [from, to] = work.back();
        work.pop_back();
        for (ScriptObject* child = xmlLink(from, slots.firstChild); child; child = xmlLink(child, slots.nextSibling)) {
            ScriptObject* copy = copyOne(child);
            linkLastXmlChild(to, copy);
            work.push_back({ child, copy });
        }
    }
    return top;
}

// The document is emptied as a failed parse leaves it.
void clearXmlDocument(ScriptObject* document, MethodEnv* env)
{
    const XMLNodeSlots& slots = xmlNodeSlots(document);
    document->coerceAndSetSlotAtom(slots.nodeType, AvmCore::uintToAtom(kXMLElementType));
    for (uint32_t slot : { slots.previousSibling, slots.nextSibling, slots.parentNode, slots.firstChild, slots.lastChild,
             slots.attributes })
        setXmlLink(document, slot, nullptr);
    if (ArrayObject* children = xmlChildArray(document))
        children->set_length(0);
    document->coerceAndSetSlotAtom(slots.nodeName, env->toplevel()->core()->emptyString()->toAtom());
    document->coerceAndSetSlotAtom(slots.nodeValue, nullStringAtom);
}

// The error of a parse's final status: the tokenizer's own codes as the core XML reports them,
// but an unterminated processing instruction, which this tree has no number of its own for.
int32_t xmlParseErrorNumber(int32_t status)
{
    switch (status) {
    case -2:
    case -3:
    case -4:
    case -5:
    case -6:
    case -8:
        return E4XParser::errorForCode(status);
    case -7:
        return kOutOfMemoryError;
    case -9:
        return kUnterminatedXMLElementError;
    case -10:
        return player::kStageOwnedByOtherError;
    default:
        return player::kStageNotImplementedError;
    }
}

} // namespace

void makeXMLClasses(ClassMaker& maker)
{
    ClassClosure* object = builtinClassOf(maker.env(), BuiltinClassId::Object);
    ClassClosure* node = maker.make(classIndex_glimt_xml_XMLNode, object, api::display::ApiClass::XMLNode);
    maker.make(classIndex_glimt_xml_XMLNodeType, object);
    maker.make(classIndex_glimt_xml_XMLDocument, node, api::display::ApiClass::XMLDocument);
    maker.make(classIndex_glimt_xml_XMLParser, object, api::display::ApiClass::XMLParser);
    maker.make(classIndex_glimt_xml_XMLTag, object, api::display::ApiClass::XMLTag);
}

// --- XMLNode

Atom glimt_xml_XMLNode_iinit(ScriptObject* receiver, uint32_t type, String* value, MethodEnv*)
{
    setXmlLink(receiver, xmlNodeSlots(receiver).attributes, nullptr);
    initXmlNode(receiver, type, value);
    return undefinedAtom;
}

Atom glimt_xml_XMLNode_private_init(ScriptObject* receiver, uint32_t type, String* value, MethodEnv*)
{
    initXmlNode(receiver, type, value);
    return undefinedAtom;
}

bool glimt_xml_XMLNode_hasChildNodes(ScriptObject* receiver, MethodEnv*)
{
    return xmlLink(receiver, xmlNodeSlots(receiver).firstChild) != nullptr;
}

ArrayObject* glimt_xml_XMLNode_get_childNodes(ScriptObject* receiver, MethodEnv* env)
{
    const XMLNodeSlots& slots = xmlNodeSlots(receiver);
    if (ArrayObject* children = xmlChildArray(receiver))
        return children;
    ArrayObject* children = newScriptArray(env);
    for (ScriptObject* child = xmlLink(receiver, slots.firstChild); child; child = xmlLink(child, slots.nextSibling))
        children->append(child->toAtom());
    setXmlLink(receiver, slots.childNodes, children);
    return children;
}

Atom glimt_xml_XMLNode_get_attributes(ScriptObject* receiver, MethodEnv* env)
{
    const XMLNodeSlots& slots = xmlNodeSlots(receiver);
    Atom attributes = receiver->getSlotAtom(slots.attributes);
    if (attributes != nullObjectAtom && attributes != undefinedAtom)
        return attributes;
    ScriptObject* made = newPlainObject(env);
    setXmlLink(receiver, slots.attributes, made);
    return made->toAtom();
}

Atom glimt_xml_XMLNode_set_attributes(ScriptObject* receiver, Atom value, MethodEnv*)
{
    receiver->coerceAndSetSlotAtom(xmlNodeSlots(receiver).attributes, value);
    return undefinedAtom;
}

Atom glimt_xml_XMLNode_appendChild(ScriptObject* receiver, ScriptObject* node, MethodEnv* env)
{
    appendXmlChild(receiver, node, env);
    return undefinedAtom;
}

Atom glimt_xml_XMLNode_insertBefore(ScriptObject* receiver, ScriptObject* node, ScriptObject* before, MethodEnv* env)
{
    if (!before) {
        appendXmlChild(receiver, node, env);
        return undefinedAtom;
    }
    const XMLNodeSlots& slots = xmlNodeSlots(receiver);
    if (!node)
        env->toplevel()->throwTypeError(kConvertNullError);
    if (xmlLink(before, slots.parentNode) != receiver || xmlLink(node, slots.parentNode) == receiver)
        throwXmlError(env, player::kXMLNodeNotAChildError);
    unlinkXmlNode(node, env);
    linkXmlChildBetween(receiver, node, xmlLink(before, slots.previousSibling), before);
    if (ArrayObject* children = xmlChildArray(receiver)) {
        uint32_t length = children->get_length();
        for (uint32_t i = 0; i < length; i++) {
            if (objectOf(children->getUintProperty(i)) == before) {
                children->insertAt(int32_t(i), node->toAtom());
                return undefinedAtom;
            }
        }
        throwXmlError(env, player::kXMLNodeNotAChildError);
    }
    return undefinedAtom;
}

Atom glimt_xml_XMLNode_removeNode(ScriptObject* receiver, MethodEnv* env)
{
    unlinkXmlNode(receiver, env);
    return undefinedAtom;
}

ScriptObject* glimt_xml_XMLNode_cloneNode(ScriptObject* receiver, bool deep, MethodEnv* env)
{
    return cloneXmlTree(receiver, deep, env);
}

String* glimt_xml_XMLNode_get_prefix(ScriptObject* receiver, MethodEnv* env)
{
    String* name = xmlText(receiver, xmlNodeSlots(receiver).nodeName);
    return name ? xmlNamePart(env, name, true) : nullptr;
}

String* glimt_xml_XMLNode_get_localName(ScriptObject* receiver, MethodEnv* env)
{
    String* name = xmlText(receiver, xmlNodeSlots(receiver).nodeName);
    return name ? xmlNamePart(env, name, false) : nullptr;
}

String* glimt_xml_XMLNode_getNamespaceForPrefix(ScriptObject* receiver, String* prefix, MethodEnv* env)
{
    Atom found = findInXmlAttributes(
        receiver,
        [&](String* name, Atom value, Atom& out) {
            bool matches = name->length() > 5 && name->charAt(5) == ':'
                ? prefix && name->substring(6, name->length())->equals(prefix)
                : prefix && prefix->length() == 0;
            if (matches)
                out = value;
            return matches;
        },
        env);
    return found == nullStringAtom || found == nullObjectAtom || found == undefinedAtom
        ? nullptr
        : env->toplevel()->core()->atomToString(found);
}

String* glimt_xml_XMLNode_get_namespaceURI(ScriptObject* receiver, MethodEnv* env)
{
    if (!xmlText(receiver, xmlNodeSlots(receiver).nodeName))
        return nullptr;
    return glimt_xml_XMLNode_getNamespaceForPrefix(receiver, glimt_xml_XMLNode_get_prefix(receiver, env), env);
}

String* glimt_xml_XMLNode_getPrefixForNamespace(ScriptObject* receiver, String* ns, MethodEnv* env)
{
    AvmCore* core = env->toplevel()->core();
    Atom wanted = ns ? ns->toAtom() : nullStringAtom;
    Atom found = findInXmlAttributes(
        receiver,
        [&](String* name, Atom value, Atom& out) {
            if (core->equals(value, wanted) != trueAtom)
                return false;
            out = name->length() > 5 && name->charAt(5) == ':' ? name->substring(6, name->length())->toAtom()
                                                                : core->emptyString()->toAtom();
            return true;
        },
        env);
    return found == nullStringAtom ? nullptr : static_cast<String*>(atomPointer(found));
}

String* glimt_xml_XMLNode_toString(ScriptObject* receiver, MethodEnv* env)
{
    std::u16string out;
    printXmlNode(receiver, out, env);
    return xmlStringOf(env, out);
}

String* glimt_xml_XMLNode_static_private_escapeXML(ClassClosure*, String* value, MethodEnv* env)
{
    AvmCore* core = env->toplevel()->core();
    if (!value)
        return core->emptyString();
    int32_t length = value->length();
    bool plain = true;
    for (int32_t i = 0; i < length && plain; i++) {
        uint32_t unit = value->charAt(i);
        plain = unit != '"' && unit != '&' && unit != '\'' && unit != '<' && unit != '>';
    }
    if (plain)
        return value;
    std::u16string out;
    out.reserve(size_t(length) + size_t(length) / 2);
    appendEscapedXml(out, value);
    return xmlStringOf(env, out);
}

// --- XMLDocument

Atom glimt_xml_XMLDocument_iinit(ScriptObject* receiver, String* source, MethodEnv* env)
{
    setPrivateField(receiver, "idMap", newPlainObject(env)->toAtom());
    glimt_xml_XMLNode_iinit(receiver, kXMLElementType, env->toplevel()->core()->emptyString(), env);
    receiver->coerceAndSetSlotAtom(xmlNodeSlots(receiver).nodeName, nullStringAtom);
    if (source)
        glimt_xml_XMLDocument_parseXML(receiver, source, env);
    return undefinedAtom;
}

ScriptObject* glimt_xml_XMLDocument_createElement(ScriptObject*, String* name, MethodEnv* env)
{
    return newXmlNode(env, kXMLElementType, name);
}

ScriptObject* glimt_xml_XMLDocument_createTextNode(ScriptObject*, String* text, MethodEnv* env)
{
    return newXmlNode(env, kXMLTextType, text);
}

String* glimt_xml_XMLDocument_toString(ScriptObject* receiver, MethodEnv* env)
{
    AvmCore* core = env->toplevel()->core();
    const XMLNodeSlots& slots = xmlNodeSlots(receiver);
    std::u16string out;
    for (const char* declaration : { "xmlDecl", "docTypeDecl" }) {
        Atom value = privateField(receiver, declaration);
        if (value != nullObjectAtom && value != undefinedAtom)
            appendXmlString(out, core->atomToString(value));
    }
    ScriptObject* first = xmlLink(receiver, slots.firstChild);
    if (!first)
        out += u"<>";
    for (ScriptObject* child = first; child; child = xmlLink(child, slots.nextSibling))
        printXmlNode(child, out, env);
    return xmlStringOf(env, out);
}

Atom glimt_xml_XMLDocument_parseXML(ScriptObject* receiver, String* source, MethodEnv* env)
{
    Toplevel* toplevel = env->toplevel();
    AvmCore* core = toplevel->core();
    const XMLNodeSlots& slots = xmlNodeSlots(receiver);
    setXmlLink(receiver, slots.firstChild, nullptr);
    setXmlLink(receiver, slots.lastChild, nullptr);
    glimt_xml_XMLNode_get_childNodes(receiver, env)->set_length(0);
    setXmlLink(receiver, slots.attributes, nullptr);
    setPrivateField(receiver, "xmlDecl", nullObjectAtom);
    setPrivateField(receiver, "docTypeDecl", nullObjectAtom);
    if (!source)
        toplevel->throwNullArgumentError("source");

    ScriptObject* idMap = objectOf(privateField(receiver, "idMap"));
    Atom none[] = { nullObjectAtom };
    auto* parser = static_cast<player::XMLParserObject*>(
        api::display::objectOfAtom(eventsOf(env).apiClass(api::display::ApiClass::XMLParser)->construct(0, none)));
    parser->startParse(source, booleanField(receiver, "ignoreWhite"));
    E4XTag tag(core->gc());
    Atom idName = core->internConstantStringLatin1("id")->toAtom();
    ScriptObject* current = receiver;
    int32_t pending = 0;
    int32_t status = 0;
    while ((status = parser->nextToken(tag)) == 0) {
        switch (tag.kind) {
        case E4XTag::Tag: {
            ScriptObject* attributes = player::xmlTagAttributes(toplevel, tag);
            bool closing = tag.text->length() && tag.text->charAt(0) == '/';
            ScriptObject* node = nullptr;
            if (!closing || (attributes && attributes->hasAtomProperty(idName))) {
                node = newXmlNode(env, kXMLElementType, tag.text);
                if (attributes && attributes->hasAtomProperty(idName) && idMap)
                    idMap->setAtomProperty(core->internStringAtom(attributes->getAtomProperty(idName))->toAtom(), node->toAtom());
                setXmlLink(node, slots.attributes, attributes);
            }
            if (closing) {
                String* name = xmlText(current, slots.nodeName);
                String* closed = tag.text->substring(1, tag.text->length());
                if (name && closed->equals(name))
                    current = xmlLink(current, slots.parentNode);
                else
                    pending = -10;
                if (!current)
                    current = receiver;
                break;
            }
            linkLastXmlChild(current, node);
            if (!tag.empty)
                current = node;
            break;
        }
        case E4XTag::Text:
        case E4XTag::CData:
            linkLastXmlChild(current, newXmlNode(env, kXMLTextType, tag.text));
            break;
        case E4XTag::Doctype:
            setPrivateField(receiver, "docTypeDecl", tag.text->toAtom());
            break;
        case E4XTag::Declaration: {
            Atom declared = privateField(receiver, "xmlDecl");
            String* text = declared == nullObjectAtom || declared == undefinedAtom ? core->emptyString()
                                                                                    : core->atomToString(declared);
            text = String::concatStrings(text, core->internConstantStringLatin1("<?"));
            text = String::concatStrings(text, tag.text);
            text = String::concatStrings(text, core->internConstantStringLatin1("?>"));
            setPrivateField(receiver, "xmlDecl", text->toAtom());
            break;
        }
        default:
            break;
        }
    }
    int32_t final = status == -1 ? pending : status;
    if (current != receiver && status == -1)
        final = -9;
    if (final == 0)
        return undefinedAtom;
    clearXmlDocument(receiver, env);
    throwXmlError(env, xmlParseErrorNumber(final));
}

} // namespace pondrak::playerlib
