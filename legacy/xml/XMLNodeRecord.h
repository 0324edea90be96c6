#pragma once

// The native tree behind the legacy XML and XMLNode classes, also read directly by hosts that load
// small XML files: element and text nodes with their attributes, the tree operations, and the
// document that parses text into such a tree (see XMLText.h for parsing and the text form).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace legacy {

enum XMLNodeType : uint8_t {
    kXMLNodeElement = 1,
    kXMLNodeText = 3,
    // Only content version 5 keeps the declaration and the document type as nodes.
    kXMLNodeDeclaration = 4,
    kXMLNodeDoctype = 5,
};

// The rules text is read by: they decide white space, entity decoding and which nodes exist.
struct XMLTextRules {
    int contentVersion { 8 };
    bool useCodepage { false };
};

class XMLNodeRecord;
using XMLNodeRef = std::shared_ptr<XMLNodeRecord>;

// What a script engine keeps beside a node (its script object, the Array of its children): owned by
// the node and told whenever the node's list of children changes.
class XMLNodeBinding {
public:
    virtual ~XMLNodeBinding() = default;
    virtual void childrenChanged(XMLNodeRecord& node) = 0;
};

class XMLNodeRecord : public std::enable_shared_from_this<XMLNodeRecord> {
public:
    enum class TextKind : uint8_t { None = 0, Name = 1, Value = 2, PendingValue = 3 };
    using Attribute = std::pair<std::u16string, std::u16string>;

    // Type 1 takes text as its name, any other type as its value.
    XMLNodeRecord(uint8_t type, std::u16string text, XMLTextRules rules = {});
    virtual ~XMLNodeRecord();
    XMLNodeRecord(const XMLNodeRecord&) = delete;
    XMLNodeRecord& operator=(const XMLNodeRecord&) = delete;

    uint8_t nodeType() const { return m_nodeType; }
    TextKind textKind() const { return m_textKind; }
    bool hasName() const { return m_textKind == TextKind::Name; }
    bool hasValue() const { return m_textKind == TextKind::Value || m_textKind == TextKind::PendingValue; }
    // The name, empty when the node has none.
    const std::u16string& getName() const;
    // The value, empty when the node has none; entities still pending are decoded on the first read.
    const std::u16string& getValue();
    void setName(std::u16string name);
    void setValue(std::u16string value);
    // A value whose entities are decoded when it is first read.
    void setPendingValue(std::u16string value);
    // The part of the name before the first ':', empty when there is none or it ends the name.
    std::u16string prefix() const;
    // The part after the first ':', the whole name when there is none or it ends the name.
    std::u16string localName() const;

    // Attributes in creation order (the text form and namespace lookups read them newest first); a
    // new name goes last, a known one keeps its place.
    const std::vector<Attribute>& attributes() const { return m_attributes; }
    void setAttribute(const std::u16string& name, std::u16string value);
    // The value of an attribute, or null.
    const std::u16string* getAttribute(const std::u16string& name) const;
    void clearAttributes() { m_attributes.clear(); }
    void reserveAttributes(size_t count) { m_attributes.reserve(count); }
    void setAttributes(std::vector<Attribute> attributes) { m_attributes = std::move(attributes); }

    // The namespace a prefix stands for, searched from this node up through its ancestors; null
    // when none is declared.
    const std::u16string* namespaceForPrefix(const std::u16string& prefix) const;
    // The prefix declared for a namespace (empty for a default declaration); false when none.
    bool prefixForNamespace(const std::u16string& uri, std::u16string* out) const;

    XMLNodeRecord* parentNode() const { return m_parent; }
    XMLNodeRecord* firstChild() const { return m_firstChild; }
    XMLNodeRecord* lastChild() const { return m_children.empty() ? nullptr : m_children.back().get(); }
    XMLNodeRecord* nextSibling() const { return m_nextSibling; }
    XMLNodeRecord* previousSibling() const { return m_previousSibling; }
    const std::vector<XMLNodeRef>& children() const { return m_children; }
    bool hasChildNodes() const { return !m_children.empty(); }
    // True when this node is node or one of its ancestors.
    bool isSelfOrAncestorOf(const XMLNodeRecord* node) const;

    // Each does nothing when it would make a cycle or the node already is a child here (an append
    // does not move it to the end); a moved node leaves its old parent first.
    void appendChild(const XMLNodeRef& node);
    // Without before, an append; nothing when before is not a child here.
    void insertBefore(const XMLNodeRef& node, const XMLNodeRecord* before);
    void removeChild(XMLNodeRecord* node);
    void removeAllChildren();
    // A copy of type, text and attributes, with copies of the children when deep; no parent.
    XMLNodeRef clone(bool deep) const;

    const XMLTextRules& rules() const { return m_rules; }

    XMLNodeBinding* binding() const { return m_binding.get(); }
    void setBinding(std::unique_ptr<XMLNodeBinding> binding) { m_binding = std::move(binding); }
    std::unique_ptr<XMLNodeBinding> takeBinding() { return std::move(m_binding); }

protected:
    void setRules(const XMLTextRules& rules) { m_rules = rules; }
    void makeNameless();

private:
    int32_t indexOf(const XMLNodeRecord* node) const;
    // This node alone: type, text and attributes.
    XMLNodeRef copyNode() const;
    // Joins the child at index to its linked neighbours, and them to it.
    void linkChild(size_t index);
    bool takesPartInLinks() const;
    void notifyChildrenChanged()
    {
        if (m_binding)
            m_binding->childrenChanged(*this);
    }

    XMLNodeRecord* m_nextSibling { nullptr };
    XMLNodeRecord* m_previousSibling { nullptr };
    XMLNodeRecord* m_parent { nullptr };
    XMLNodeRecord* m_firstChild { nullptr };
    std::vector<Attribute> m_attributes;
    std::u16string m_text;
    TextKind m_textKind { TextKind::None };
    uint8_t m_nodeType { kXMLNodeElement };
    XMLTextRules m_rules;
    std::vector<XMLNodeRef> m_children;
    std::unique_ptr<XMLNodeBinding> m_binding;
};

// Parse results kept in a document's status: these, or the tokenizer's error (XMLTokenError,
// -2 to -8) that stopped the parse.
enum XMLParseStatus : int32_t {
    kXMLStatusOK = 0,
    kXMLStatusUnclosedElement = -9,
    kXMLStatusUnmatchedEndTag = -10,
};

// The root of a parsed tree: an element without a name, with the declarations found in the text
// and the result of the last parse.
class XMLDocRecord : public XMLNodeRecord {
public:
    enum class IgnoreWhite : uint32_t { Ignore = 0, Keep = 1, FromPrototype = 2 };

    // Parses source when it is not empty.
    explicit XMLDocRecord(const std::u16string& source = {}, XMLTextRules rules = {});

    // Replaces the content with the tree of text; the result is also kept as the status.
    int32_t parse(const std::u16string& text, const XMLTextRules& rules, bool ignoreWhite);
    int32_t parse(const std::u16string& text) { return parse(text, rules(), ignoreWhite() == IgnoreWhite::Ignore); }

    int32_t getStatus() const { return m_status; }
    void setStatus(int32_t status) { m_status = status; }
    IgnoreWhite ignoreWhite() const { return m_ignoreWhite; }
    void setIgnoreWhite(IgnoreWhite mode) { m_ignoreWhite = mode; }
    const std::u16string& xmlDecl() const { return m_xmlDecl; }
    const std::u16string& docTypeDecl() const { return m_docTypeDecl; }
    void setXmlDecl(std::u16string text) { m_xmlDecl = std::move(text); }
    void setDocTypeDecl(std::u16string text) { m_docTypeDecl = std::move(text); }
    // The content type a script assigned, null until one is (the default depends on the script side).
    const std::u16string* assignedContentType() const { return m_contentType ? &*m_contentType : nullptr; }
    void setContentType(std::u16string type) { m_contentType = std::move(type); }
    // Null until a script assigns it.
    const bool* loaded() const { return m_loaded ? &*m_loaded : nullptr; }
    void setLoaded(bool loaded) { m_loaded = loaded; }

private:
    IgnoreWhite m_ignoreWhite { IgnoreWhite::FromPrototype };
    std::optional<std::u16string> m_contentType;
    std::optional<bool> m_loaded;
    std::u16string m_xmlDecl;
    std::u16string m_docTypeDecl;
    int32_t m_status { kXMLStatusOK };
};

} // namespace legacy
