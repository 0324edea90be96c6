/*
 * Keeps an XML tree in which parents own their children through shared pointers, while parent,
 * first-child and sibling pointers are plain and must be updated with every change to a child
 * list. Insertion and removal keep the list and these links in step and then tell the node's
 * binding. Work on whole subtrees uses explicit lists instead of recursion, so nesting depth does
 * not use up the stack. The document at the end is itself a nameless node whose parse fills its
 * own children and records a status.
 */
#include "legacy/xml/XMLNodeRecord.h"

#include "legacy/xml/XMLText.h"

#include <algorithm>

namespace legacy {

namespace {

// The getters return references, so "no text" needs an object that outlives the call.
const std::u16string kNoText;

// The prefix an "xmlns" attribute declares: empty for the default namespace, else the text after
// "xmlns:"; false when the name does not declare one.
bool declaredPrefix(const std::u16string& name, std::u16string* prefix)
{
    if (name.compare(0, 5, u"xmlns") != 0)
        return false;
    // "xmlns:a" has seven units and declares "a"; "xmlns" has five and declares the default
    // namespace.
    if (name.size() < 7 || name[5] != ':')
        prefix->clear();
    else
        *prefix = name.substr(6);
    return true;
}

} // namespace

XMLNodeRecord::XMLNodeRecord(uint8_t type, std::u16string text, XMLTextRules rules)
    : m_text(std::move(text))
    , m_textKind(type == kXMLNodeElement ? TextKind::Name : TextKind::Value)
    , m_nodeType(type)
    , m_rules(rules)
{
}

XMLNodeRecord::~XMLNodeRecord()
{
    // A subtree dies through one work list, not through nested destructors: a hostile document
    // nests as deep as it is long. Nodes held elsewhere outlive their parent and must not point
    // back at it.
    std::vector<XMLNodeRef> pending = std::move(m_children);
    while (!pending.empty()) {
        XMLNodeRef node = std::move(pending.back());
        pending.pop_back();
        node->m_parent = nullptr;
        node->m_nextSibling = nullptr;
        node->m_previousSibling = nullptr;
        // A count of one means that this local reference is the last and the node dies at the end
        // of the pass. Its children move to the work list first, so its own destructor finds
        // nothing to do. A node held elsewhere keeps its subtree. In a plain chain the list never
        // holds more than one entry.
        if (node.use_count() == 1) {
            for (XMLNodeRef& child : node->m_children)
                pending.push_back(std::move(child));
            node->m_children.clear();
            node->m_firstChild = nullptr;
        }
    }
}

const std::u16string& XMLNodeRecord::getName() const
{
    return hasName() ? m_text : kNoText;
}

const std::u16string& XMLNodeRecord::getValue()
{
    if (m_textKind == TextKind::PendingValue) {
        m_text = unescapeXMLText(m_text, m_rules);
        // Marks the text as decoded, so it happens once. A second pass would turn "&amp;lt;" first
        // into "&lt;" and then into "<".
        m_textKind = TextKind::Value;
    }
    return hasValue() ? m_text : kNoText;
}

// Name and value share one string, so naming a node drops its value, and setting a value drops the
// name. The node type stays as it is.
void XMLNodeRecord::setName(std::u16string name)
{
    m_text = std::move(name);
    m_textKind = TextKind::Name;
}

void XMLNodeRecord::setValue(std::u16string value)
{
    m_text = std::move(value);
    m_textKind = TextKind::Value;
}

void XMLNodeRecord::setPendingValue(std::u16string value)
{
    m_text = std::move(value);
    m_textKind = TextKind::PendingValue;
}

void XMLNodeRecord::makeNameless()
{
    m_text.clear();
    m_textKind = TextKind::None;
}

std::u16string XMLNodeRecord::prefix() const
{
    const std::u16string& name = getName();
    size_t colon = name.find(u':');
    // Must stay the same test as in localName, or the two would split a name differently. "a:b"
    // gives "a"; "a:" has no prefix and is its own local name.
    if (colon == std::u16string::npos || colon + 1 == name.size())
        return {};
    return name.substr(0, colon);
}

std::u16string XMLNodeRecord::localName() const
{
    const std::u16string& name = getName();
    size_t colon = name.find(u':');
    if (colon == std::u16string::npos || colon + 1 == name.size())
        return name;
    return name.substr(colon + 1);
}

void XMLNodeRecord::setAttribute(const std::u16string& name, std::u16string value)
{
    for (Attribute& attribute : m_attributes) {
        if (attribute.first == name) {
            attribute.second = std::move(value);
            return;
        }
    }
    m_attributes.emplace_back(name, std::move(value));
}

// The pointer leads into the attribute list and may dangle once an attribute is added or the list
// is replaced.
const std::u16string* XMLNodeRecord::getAttribute(const std::u16string& name) const
{
    for (const Attribute& attribute : m_attributes) {
        if (attribute.first == name)
            return &attribute.second;
    }
    return nullptr;
}

const std::u16string* XMLNodeRecord::namespaceForPrefix(const std::u16string& prefix) const
{
    std::u16string declared;
    for (const XMLNodeRecord* node = this; node; node = node->m_parent) {
        // The newest declaration of a node wins.
        for (auto it = node->m_attributes.rbegin(); it != node->m_attributes.rend(); ++it) {
            if (declaredPrefix(it->first, &declared) && declared == prefix)
                return &it->second;
        }
    }
    return nullptr;
}

bool XMLNodeRecord::prefixForNamespace(const std::u16string& uri, std::u16string* out) const
{
    for (const XMLNodeRecord* node = this; node; node = node->m_parent) {
        for (auto it = node->m_attributes.rbegin(); it != node->m_attributes.rend(); ++it) {
            // The value is compared first, so out is written only on a match and keeps its content
            // when the result is false.
            if (it->second == uri && declaredPrefix(it->first, out))
                return true;
        }
    }
    return false;
}

bool XMLNodeRecord::isSelfOrAncestorOf(const XMLNodeRecord* node) const
{
    for (; node; node = node->m_parent) {
        if (node == this)
            return true;
    }
    return false;
}

int32_t XMLNodeRecord::indexOf(const XMLNodeRecord* node) const
{
    for (size_t i = 0; i < m_children.size(); ++i) {
        if (m_children[i].get() == node)
            return int32_t(i);
    }
    return -1;
}

bool XMLNodeRecord::takesPartInLinks() const
{
    return !(m_rules.contentVersion == 5 && (m_nodeType == kXMLNodeDeclaration || m_nodeType == kXMLNodeDoctype));
}

void XMLNodeRecord::linkChild(size_t index)
{
    XMLNodeRecord* node = m_children[index].get();
    // The first child is whatever stands at index 0, even a node left out of the sibling links, so
    // this comes before the test below.
    if (index == 0)
        m_firstChild = node;
    if (!node->takesPartInLinks())
        return;
    XMLNodeRecord* before = nullptr;
    // Looks back past unlinked nodes. With a declaration, y, a document type and then x at index
    // 3, it skips index 2 and stops at y.
    for (size_t i = index; i-- > 0 && !before;)
        before = m_children[i]->takesPartInLinks() ? m_children[i].get() : nullptr;
    XMLNodeRecord* after = nullptr;
    for (size_t i = index + 1; i < m_children.size() && !after; ++i)
        after = m_children[i]->takesPartInLinks() ? m_children[i].get() : nullptr;
    node->m_previousSibling = before;
    node->m_nextSibling = after;
    if (before)
        before->m_nextSibling = node;
    if (after)
        after->m_previousSibling = node;
}

void XMLNodeRecord::appendChild(const XMLNodeRef& node)
{
    insertBefore(node, nullptr);
}

void XMLNodeRecord::insertBefore(const XMLNodeRef& node, const XMLNodeRecord* before)
{
    // A node without children can only be its own ancestor: parsing appends thousands of those
    // deep down, where a walk up from each would be quadratic.
    if (!node || node->m_parent == this || node.get() == this)
        return;
    if (node->hasChildNodes() && node->isSelfOrAncestorOf(this))
        return;
    // Checked before the node leaves its old parent, so a refused call changes nothing.
    if (before && indexOf(before) < 0)
        return;
    XMLNodeRef keep = node;
    if (node->m_parent)
        node->m_parent->removeChild(node.get());
    size_t index = before ? size_t(indexOf(before)) : m_children.size();
    m_children.insert(m_children.begin() + std::ptrdiff_t(index), keep);
    node->m_parent = this;
    linkChild(index);
    // Comes last so that the binding sees the list, the parent and the links complete. On a move,
    // the old parent's binding was already told by removeChild.
    notifyChildrenChanged();
}

void XMLNodeRecord::removeChild(XMLNodeRecord* node)
{
    if (!node || node->m_parent != this)
        return;
    // Cannot be -1: a node's parent pointer is set only while it stands in that parent's list.
    int32_t index = indexOf(node);
    if (node->m_previousSibling)
        node->m_previousSibling->m_nextSibling = node->m_nextSibling;
    if (node->m_nextSibling)
        node->m_nextSibling->m_previousSibling = node->m_previousSibling;
    // The list may hold the last reference, and the node's pointers are still written after the
    // erase.
    XMLNodeRef keep = m_children[size_t(index)];
    m_children.erase(m_children.begin() + index);
    m_firstChild = m_children.empty() ? nullptr : m_children.front().get();
    node->m_parent = nullptr;
    node->m_nextSibling = nullptr;
    node->m_previousSibling = nullptr;
    notifyChildrenChanged();
}

void XMLNodeRecord::removeAllChildren()
{
    // Children held elsewhere survive the clear, so their pointers are reset first.
    for (const XMLNodeRef& child : m_children) {
        child->m_parent = nullptr;
        child->m_nextSibling = nullptr;
        child->m_previousSibling = nullptr;
    }
    m_children.clear();
    m_firstChild = nullptr;
    notifyChildrenChanged();
}

XMLNodeRef XMLNodeRecord::copyNode() const
{
    auto copy = std::make_shared<XMLNodeRecord>(m_nodeType, m_text, m_rules);
    // The constructor picks the kind from the type alone. Pending text would be copied as a
    // finished value and its entities never decoded, and a nameless document would gain an empty
    // name.
    copy->m_textKind = m_textKind;
    copy->m_attributes = m_attributes;
    return copy;
}

XMLNodeRef XMLNodeRecord::clone(bool deep) const
{
    XMLNodeRef root = copyNode();
    if (!deep)
        return root;
    // Each original beside its copy, without recursion (see the destructor).
    std::vector<std::pair<const XMLNodeRecord*, XMLNodeRecord*>> pending { { this, root.get() } };
    while (!pending.empty()) {
        // Copies the pair, as the entry is gone after the pop. The raw pointers stay valid because
        // each node is owned by its parent's list and the top copy by root.
        auto [original, copy] = pending.back();
        pending.pop_back();
        for (const XMLNodeRef& child : original->m_children) {
            XMLNodeRef childCopy = child->copyNode();
            copy->appendChild(childCopy);
            pending.emplace_back(child.get(), childCopy.get());
        }
    }
    return root;
}

XMLDocRecord::XMLDocRecord(const std::u16string& source, XMLTextRules rules)
    : XMLNodeRecord(kXMLNodeElement, {}, rules)
{
    makeNameless();
    // An empty source leaves the status at OK without a parse. Otherwise the stored mode, still
    // FromPrototype at this point, means that white space is kept.
    if (!source.empty())
        parse(source);
}

int32_t XMLDocRecord::parse(const std::u16string& text, const XMLTextRules& rules, bool ignoreWhite)
{
    // The parser is handed only the document, not the rules, so they must be stored before the
    // call. They also remain in force for a later parse without rules.
    setRules(rules);
    m_status = parseXMLDocument(*this, text, ignoreWhite);
    return m_status;
}

} // namespace legacy
