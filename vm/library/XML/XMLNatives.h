#pragma once

// The native half of XML and XMLList: the class objects (the XML settings, the conversions
// XML() and XMLList(), construction) and the objects behind XML and XMLList values, whose
// property operations are the E4X operators. The natives of the methods are the members of
// XMLObject and XMLListObject (XMLObject.h); they are defined in XMLMethods.cpp and
// XMLListMethods.cpp.

#include "gc/GCHeap.h"
#include "vm/core/AtomValueList.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/E4XParser.h"
#include "vm/core/Multiname.h"
#include "vm/core/ScriptObject.h"
#include "vm/library/XML/XMLObject.h"

#include <cstdint>

namespace pondrak {

class E4XNode;
class Namespace;
class QNameClass;
class Toplevel;
class VTable;
class XMLListClass;
class XMLNodeObject;
class XMLNodeList;

class XMLClass : public ClassClosure {
public:
    using ClassClosure::ClassClosure;
    static ClassClosure* createClassClosure(VTable* cvtable);

    bool get_ignoreComments();
    void set_ignoreComments(bool newIgnore);
    bool get_ignoreProcessingInstructions();
    void set_ignoreProcessingInstructions(bool newIgnore);
    bool get_ignoreWhitespace();
    void set_ignoreWhitespace(bool newIgnore);
    bool get_prettyPrinting();
    void set_prettyPrinting(bool newPretty);
    int32_t get_prettyIndent();
    void set_prettyIndent(int32_t newIndent);

    // XML(value): the conversion; new XML(value): the same, a deep copy for XML values.
    Atom call(int32_t argc, Atom* argv) override;
    Atom construct(int32_t argc, Atom* argv) override;

    // The conversion to XML: TypeError 1010 for undefined, 1009 for null, 1088 for a list
    // that is not one item; other values are parsed from their text.
    XMLObject* toXML(Atom value);
    // A new wrapper of the node.
    XMLNodeObject* wrap(E4XNode* node);
    // The settings as they are now; every operation reads them when it runs.
    E4XSettings settings() const;
    void resetSettings();

    XMLListClass* listClass();
    QNameClass* qnameClass();
    // Parses the text under the settings with the default namespace; throws what the parser
    // reports. The wrapper element holds the parsed nodes.
    E4XNode* parseWrapped(String* text, Namespace* defaultNs);
    // Throws the error of a failed parse, copy or print.
    [[noreturn]] void throwE4XError(const E4XError& error);

private:
    enum SettingBit : uint8_t {
        IgnoreComments = 1,
        IgnoreProcessingInstructions = 2,
        IgnoreWhitespace = 4,
        PrettyPrinting = 8,
    };
    void setBit(uint8_t bit, bool on) { m_flags = on ? (m_flags | bit) : (m_flags & ~bit); }

    int32_t m_prettyIndent { 2 };
    uint8_t m_flags { IgnoreComments | IgnoreProcessingInstructions | IgnoreWhitespace | PrettyPrinting };
};

class XMLListClass : public ClassClosure {
public:
    using ClassClosure::ClassClosure;
    static ClassClosure* createClassClosure(VTable* cvtable);

    // XMLList(value) is the conversion; new XMLList(value) also copies a list's items into
    // a new list that shares their nodes.
    Atom call(int32_t argc, Atom* argv) override;
    Atom construct(int32_t argc, Atom* argv) override;

    XMLListObject* toXMLList(Atom value);
    // A new empty list with the target object (an XML or XMLList atom, or null) and target
    // property (none when null).
    XMLNodeList* newList(Atom targetObject, const Multiname* targetProperty);
    XMLClass* xmlClass();
};

// The object behind an XML value: one node of a tree. Many wrappers may stand for one node.
class XMLNodeObject final : public XMLObject {
public:
    XMLNodeObject(Traits* traits, XMLClass* xmlClass, E4XNode* node);
    ~XMLNodeObject() override;

    E4XNode* xmlNode() const override { return m_node; }

    Atom defaultValue() override;
    String* toString() override;

    Atom getAtomProperty(Atom name) override;
    void setAtomProperty(Atom name, Atom value) override;
    bool deleteAtomProperty(Atom name) override;
    bool hasAtomProperty(Atom name) override;
    Atom getMultinameProperty(const Multiname& name) override;
    void setMultinameProperty(const Multiname& name, Atom value) override;
    bool deleteMultinameProperty(const Multiname& name) override;
    bool hasMultinameProperty(const Multiname& name) override;
    Atom getUintProperty(uint32_t index) override;
    void setUintProperty(uint32_t index, Atom value) override;
    bool delUintProperty(uint32_t index) override;
    bool hasUintProperty(uint32_t index) override;
    Atom callProperty(const Multiname& name, int32_t argc, Atom* argv) override;
    Atom getDescendants(const Multiname& name) override;
    Atom nextName(int32_t index) override;
    Atom nextValue(int32_t index) override;
    int32_t nextNameIndex(int32_t index) override;
    size_t bytesUsed() const override;
    bool gcTrace(grumel::GC* gc, size_t cursor) override;

    // The operations by search name (a name already in E4X form); an index name addresses
    // the value as a list of one.
    Atom getBySearch(const Multiname& search);
    void setBySearch(const Multiname& search, Atom value);
    bool deleteBySearch(const Multiname& search);
    // The same for names that are no index.
    XMLNodeList* getBySearchName(const Multiname& search);
    void setBySearchName(const Multiname& search, Atom value);
    void deleteBySearchName(const Multiname& search);
    bool hasBySearchName(const Multiname& search);
    // Appends the node's descendants matching the search name to the list.
    void collectDescendants(const Multiname& search, XMLNodeList* out);

    XMLClass* xmlClass() const { return m_xmlClass; }
    Namespace* publicNamespace() const { return m_publicNamespace; }
    Toplevel* toplevel() const;

    // Sends the change to the notification functions of the node and its ancestors.
    void notify(const char* type, Atom value, Atom detail);
    // As notify, for XML and XMLList values only; the detail wraps the old node.
    void notifyNode(const char* type, Atom value, E4XNode* oldNode);

    // Puts the value at child index i (appended past the end); the previous child or null.
    E4XNode* replaceChild(uint32_t index, Atom value);
    // Inserts the value (a list's items, an XML node or the text of anything else) at i.
    void insertChildren(uint32_t index, Atom value);

private:
    XMLClass* m_xmlClass;
    E4XNode* m_node;
    Namespace* m_publicNamespace;
};

// The object behind an XMLList value: its items (XML wrappers) and where it came from, so that
// assigning through an empty list can create what it names.
class XMLNodeList final : public XMLListObject {
public:
    XMLNodeList(Traits* traits, XMLListClass* listClass, Atom targetObject, const Multiname* targetProperty);
    ~XMLNodeList() override;

    Atom xmlListEquals(Atom other) override;
    Atom defaultValue() override;
    String* toString() override;

    Atom getAtomProperty(Atom name) override;
    void setAtomProperty(Atom name, Atom value) override;
    bool deleteAtomProperty(Atom name) override;
    bool hasAtomProperty(Atom name) override;
    Atom getMultinameProperty(const Multiname& name) override;
    void setMultinameProperty(const Multiname& name, Atom value) override;
    bool deleteMultinameProperty(const Multiname& name) override;
    bool hasMultinameProperty(const Multiname& name) override;
    Atom getUintProperty(uint32_t index) override;
    void setUintProperty(uint32_t index, Atom value) override;
    bool delUintProperty(uint32_t index) override;
    bool hasUintProperty(uint32_t index) override;
    Atom callProperty(const Multiname& name, int32_t argc, Atom* argv) override;
    Atom getDescendants(const Multiname& name) override;
    Atom nextName(int32_t index) override;
    Atom nextValue(int32_t index) override;
    int32_t nextNameIndex(int32_t index) override;
    size_t bytesUsed() const override;
    bool gcTrace(grumel::GC* gc, size_t cursor) override;

    uint32_t count() const { return m_items.length(); }
    XMLNodeObject* itemAt(uint32_t index) const;
    E4XNode* nodeAt(uint32_t index) const;
    // An XML value is added; an XMLList adds its items and hands on its target.
    void append(Atom value);
    void appendNode(E4XNode* node);
    void removeAt(uint32_t index) { m_items.removeAt(index); }
    void insertAt(uint32_t index, XMLNodeObject* item);
    void setAt(uint32_t index, XMLNodeObject* item);

    // The operations by search name; an index name addresses an item.
    Atom getBySearch(const Multiname& search);
    void setBySearch(const Multiname& search, Atom value);
    bool deleteBySearch(const Multiname& search);
    bool hasBySearch(const Multiname& search);
    // The same for names that are no index.
    XMLNodeList* getBySearchName(const Multiname& search);
    void setBySearchName(const Multiname& search, Atom value);
    // The list itself when not empty, else the node the target names, created when missing;
    // null when there is none.
    XMLListObject* resolveValue();
    XMLNodeList* copyList();

    Atom targetObject() const { return m_targetObject; }
    const Multiname& targetProperty() const { return m_targetProperty; }
    bool hasTargetProperty() const { return m_hasTargetProperty; }
    void setTarget(Atom targetObject, const Multiname* targetProperty);
    XMLListClass* listClass() const { return m_listClass; }
    XMLClass* xmlClass() const;
    Toplevel* toplevel() const;

private:
    XMLListClass* m_listClass;
    Atom m_targetObject { nullObjectAtom };
    Multiname m_targetProperty;
    bool m_hasTargetProperty { false };
    AtomValueList m_items;
};

// The XML wrapper or list of an atom, null for other values.
XMLNodeObject* asXMLNode(Atom value);
XMLNodeList* asXMLNodeList(Atom value);

} // namespace pondrak
