#pragma once

// The script side of the XML node tree: XML objects (kind 10, a document record as native data) and
// XMLNode objects (kind 11, a node record), their properties and the natives of class 253.

#include "legacy/core/CorePlayer.h"
#include "legacy/xml/XMLNodeRecord.h"

#include <memory>
#include <string>

namespace legacy {

class XMLNodeNatives {
public:
    // Marks the object as an XML document (kind 10) or node (kind 11) holding the record; the record
    // keeps the object as its script object when it has none yet.
    static void attachDocument(CorePlayer* player, ScriptObject* object, const std::shared_ptr<XMLDocRecord>& document);
    static void attachNode(CorePlayer* player, ScriptObject* object, const XMLNodeRef& node);
    // Install the properties of the XML or XMLNode class on the object's prototype (on the object
    // itself when it has none), once per prototype.
    static void installDocumentProperties(CorePlayer* player, ScriptObject* object);
    static void installNodeProperties(CorePlayer* player, ScriptObject* object);
    // The node's script object, made on first need; null for declaration and document type nodes
    // outside content version 5.
    static ScriptObject* getScriptObject(CorePlayer* player, XMLNodeRecord* node);
    // The record behind an XML or XMLNode value, else null.
    static XMLNodeRecord* nodeOf(const ScriptAtom& value);
    static XMLDocRecord* documentOf(const ScriptAtom& value);
    // The content type a document is sent with.
    static std::u16string getContentType(CorePlayer* player, XMLDocRecord* document);
    // Replaces the document's content with the tree of text, fills the id map and rebuilds its
    // children Array; answers the status.
    static int32_t parse(CorePlayer* player, XMLDocRecord* document, const std::u16string& text);
};

// Class 253: the XML and XMLNode constructors and methods, and the LoadVars constructor mark.
void xmlNodeNatives(NativeCallInfo& call);

} // namespace legacy
