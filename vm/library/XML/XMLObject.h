#pragma once

// The XML and XMLList values as the rest of the library sees them: the natives of their methods,
// which the core library's generated glue binds, and the conversions of an atom to them. The
// objects behind the values are XMLNodeObject and XMLNodeList (XMLNatives.h); the engine core
// knows them only through the builtin types XML and XMLList and ScriptObject's xmlNode and
// xmlListEquals.

#include "vm/core/AvmCore.h"
#include "vm/core/ScriptObject.h"

#include <cstdint>

namespace pondrak {

class ArrayObject;
class E4XNode;
class FunctionObject;
class XMLListObject;

class XMLObject : public ScriptObject {
public:
    using ScriptObject::ScriptObject;

    // The node the value wraps.
    E4XNode* node() const { return xmlNode(); }

    // The natives of XML; toString is the object's own.
    XMLObject* addNamespace(Atom ns);
    XMLObject* appendChild(Atom child);
    XMLListObject* attribute(Atom arg);
    XMLListObject* attributes();
    XMLListObject* child(Atom propertyName);
    int32_t childIndex();
    XMLListObject* children();
    XMLListObject* comments();
    bool contains(Atom value);
    XMLObject* copy();
    XMLListObject* descendants(Atom name);
    XMLListObject* elements(Atom name);
    bool hasComplexContent();
    bool hasSimpleContent();
    ArrayObject* inScopeNamespaces();
    Atom insertChildAfter(Atom child1, Atom child2);
    Atom insertChildBefore(Atom child1, Atom child2);
    Atom localName();
    Atom name();
    Atom _namespace(Atom prefix, int32_t hasPrefix);
    ArrayObject* namespaceDeclarations();
    String* nodeKind();
    XMLObject* normalize();
    Atom parent();
    XMLListObject* processingInstructions(Atom name);
    XMLObject* prependChild(Atom value);
    XMLObject* removeNamespace(Atom ns);
    XMLObject* replace(Atom propertyName, Atom value);
    XMLObject* setChildren(Atom value);
    void setLocalName(Atom name);
    void setName(Atom name);
    void setNamespace(Atom ns);
    XMLListObject* text();
    String* toXMLString();
    FunctionObject* notification();
    Atom setNotification(FunctionObject* f);
    bool hasOwnProperty(Atom P);
    bool propertyIsEnumerable(Atom P);
};

class XMLListObject : public ScriptObject {
public:
    using ScriptObject::ScriptObject;

    // The natives of XMLList; toString is the object's own.
    XMLListObject* attribute(Atom arg);
    XMLListObject* attributes();
    XMLListObject* child(Atom propertyName);
    XMLListObject* children();
    XMLListObject* comments();
    bool contains(Atom value);
    XMLListObject* copy();
    XMLListObject* descendants(Atom name);
    XMLListObject* elements(Atom name);
    bool hasComplexContent();
    bool hasSimpleContent();
    int32_t length();
    Atom name();
    XMLListObject* normalize();
    Atom parent();
    XMLListObject* processingInstructions(Atom name);
    XMLListObject* text();
    String* toXMLString();
    XMLObject* addNamespace(Atom ns);
    XMLObject* appendChild(Atom child);
    int32_t childIndex();
    ArrayObject* inScopeNamespaces();
    Atom insertChildAfter(Atom child1, Atom child2);
    Atom insertChildBefore(Atom child1, Atom child2);
    String* nodeKind();
    Atom _namespace(Atom prefix, int32_t hasPrefix);
    Atom localName();
    ArrayObject* namespaceDeclarations();
    XMLObject* prependChild(Atom value);
    XMLObject* removeNamespace(Atom ns);
    XMLObject* replace(Atom propertyName, Atom value);
    XMLObject* setChildren(Atom value);
    void setLocalName(Atom name);
    void setName(Atom name);
    void setNamespace(Atom ns);
    bool hasOwnProperty(Atom P);
    bool propertyIsEnumerable(Atom P);
};


// The XML or XMLList value an atom holds; null for every other atom.
inline XMLObject* atomToXML(Atom atom)
{
    return AvmCore::isXML(atom) ? static_cast<XMLObject*>(atomToScriptObject(atom)) : nullptr;
}

inline XMLListObject* atomToXMLList(Atom atom)
{
    return AvmCore::isXMLList(atom) ? static_cast<XMLListObject*>(atomToScriptObject(atom)) : nullptr;
}

} // namespace pondrak
