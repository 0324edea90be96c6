/*
 * Gives the natives of namespaces, qualified names, XML nodes, XML lists and the toplevel
 * functions one shared outcome: each body hands a fixed name to throwNotImplemented. The receiver
 * and the arguments are not read first, so no object changes and the calls need no order among
 * themselves. The name passed is what tells one failure from another, so it has to stay distinct
 * for each native. Bodies with a result type hold no return statement and therefore depend on
 * throwNotImplemented never returning normally.
 */
#include "vm/core/Namespace.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/Toplevel.h"

#include "vm/library/NotImplemented.h"

namespace pondrak {

// The name passed keeps the get_ part of the accessor, which marks it as a property read and not a
// method call.
Atom Namespace::get_prefix()
{
    throwNotImplemented("Namespace_get_prefix");
}

String* Namespace::get_uri()
{
    throwNotImplemented("Namespace_get_uri");
}

// The name passed starts with QName, without the Object suffix of the C++ class.
String* QNameObject::get_localName()
{
    throwNotImplemented("QName_get_localName");
}

// The result type is Atom, while Namespace::get_uri is declared with String*, so callers cannot
// handle the two alike.
Atom QNameObject::get_uri()
{
    throwNotImplemented("QName_get_uri");
}

// The atom is not checked for its kind, so a null atom and a real namespace end in the same error.
XMLObject* XMLObject::addNamespace(Atom ns)
{
    throwNotImplemented("XML_GS3_addNamespace");
}

XMLObject* XMLObject::appendChild(Atom child)
{
    throwNotImplemented("XML_GS3_appendChild");
}

XMLListObject* XMLObject::attribute(Atom arg)
{
    throwNotImplemented("XML_GS3_attribute");
}

XMLListObject* XMLObject::attributes()
{
    throwNotImplemented("XML_GS3_attributes");
}

XMLListObject* XMLObject::child(Atom propertyName)
{
    throwNotImplemented("XML_GS3_child");
}

// The throw is the sole exit, so no index reaches the caller, not even a negative one.
int32_t XMLObject::childIndex()
{
    throwNotImplemented("XML_GS3_childIndex");
}

XMLListObject* XMLObject::children()
{
    throwNotImplemented("XML_GS3_children");
}

XMLListObject* XMLObject::comments()
{
    throwNotImplemented("XML_GS3_comments");
}

// A caller cannot mistake the outcome for "not contained", since false is never returned.
bool XMLObject::contains(Atom value)
{
    throwNotImplemented("XML_GS3_contains");
}

XMLObject* XMLObject::copy()
{
    throwNotImplemented("XML_GS3_copy");
}

XMLListObject* XMLObject::descendants(Atom name)
{
    throwNotImplemented("XML_GS3_descendants");
}

XMLListObject* XMLObject::elements(Atom name)
{
    throwNotImplemented("XML_GS3_elements");
}

bool XMLObject::hasComplexContent()
{
    throwNotImplemented("XML_GS3_hasComplexContent");
}

ArrayObject* XMLObject::inScopeNamespaces()
{
    throwNotImplemented("XML_GS3_inScopeNamespaces");
}

// Neither atom is inspected, so the error is the same whichever of the two is null. The result is
// declared as Atom, unlike appendChild, which is declared to give an XMLObject pointer.
Atom XMLObject::insertChildAfter(Atom child1, Atom child2)
{
    throwNotImplemented("XML_GS3_insertChildAfter");
}

Atom XMLObject::insertChildBefore(Atom child1, Atom child2)
{
    throwNotImplemented("XML_GS3_insertChildBefore");
}

Atom XMLObject::localName()
{
    throwNotImplemented("XML_GS3_localName");
}

Atom XMLObject::name()
{
    throwNotImplemented("XML_GS3_name");
}

// The plain word is reserved in C++, hence the leading underscore. It also shows in the name
// passed, where the separator and the method's own underscore stand together: XML_GS3_ plus
// _namespace gives XML_GS3__namespace.
Atom XMLObject::_namespace(Atom prefix, int32_t hasPrefix)
{
    throwNotImplemented("XML_GS3__namespace");
}

ArrayObject* XMLObject::namespaceDeclarations()
{
    throwNotImplemented("XML_GS3_namespaceDeclarations");
}

String* XMLObject::nodeKind()
{
    throwNotImplemented("XML_GS3_nodeKind");
}

XMLObject* XMLObject::normalize()
{
    throwNotImplemented("XML_GS3_normalize");
}

// A node without a parent is not told apart here, because the throw comes before any look at the
// tree.
Atom XMLObject::parent()
{
    throwNotImplemented("XML_GS3_parent");
}

XMLListObject* XMLObject::processingInstructions(Atom name)
{
    throwNotImplemented("XML_GS3_processingInstructions");
}

XMLObject* XMLObject::prependChild(Atom value)
{
    throwNotImplemented("XML_GS3_prependChild");
}

XMLObject* XMLObject::removeNamespace(Atom ns)
{
    throwNotImplemented("XML_GS3_removeNamespace");
}

XMLObject* XMLObject::replace(Atom propertyName, Atom value)
{
    throwNotImplemented("XML_GS3_replace");
}

XMLObject* XMLObject::setChildren(Atom value)
{
    throwNotImplemented("XML_GS3_setChildren");
}

// With a void result, a normal return would be the only sign of success. The exception is thus all
// the caller gets, and the node keeps its name.
void XMLObject::setLocalName(Atom name)
{
    throwNotImplemented("XML_GS3_setLocalName");
}

void XMLObject::setName(Atom name)
{
    throwNotImplemented("XML_GS3_setName");
}

void XMLObject::setNamespace(Atom ns)
{
    throwNotImplemented("XML_GS3_setNamespace");
}

XMLListObject* XMLObject::text()
{
    throwNotImplemented("XML_GS3_text");
}

String* XMLObject::toXMLString()
{
    throwNotImplemented("XML_GS3_toXMLString");
}

FunctionObject* XMLObject::notification()
{
    throwNotImplemented("XML_GS3_notification");
}

// Declared to give an Atom, unlike setName and setNamespace, which are void. The function object
// is not retained, as the throw comes first.
Atom XMLObject::setNotification(FunctionObject* f)
{
    throwNotImplemented("XML_GS3_setNotification");
}

bool XMLObject::hasOwnProperty(Atom P)
{
    throwNotImplemented("XML_GS3_hasOwnProperty");
}

bool XMLObject::propertyIsEnumerable(Atom P)
{
    throwNotImplemented("XML_GS3_propertyIsEnumerable");
}

// From here on the names start with XMLList_GS3_ in place of XML_GS3_, so the error for attribute
// shows whether the receiver was a list or a single node.
XMLListObject* XMLListObject::attribute(Atom arg)
{
    throwNotImplemented("XMLList_GS3_attribute");
}

XMLListObject* XMLListObject::attributes()
{
    throwNotImplemented("XMLList_GS3_attributes");
}

XMLListObject* XMLListObject::child(Atom propertyName)
{
    throwNotImplemented("XMLList_GS3_child");
}

XMLListObject* XMLListObject::children()
{
    throwNotImplemented("XMLList_GS3_children");
}

XMLListObject* XMLListObject::comments()
{
    throwNotImplemented("XMLList_GS3_comments");
}

bool XMLListObject::contains(Atom value)
{
    throwNotImplemented("XMLList_GS3_contains");
}

XMLListObject* XMLListObject::copy()
{
    throwNotImplemented("XMLList_GS3_copy");
}

XMLListObject* XMLListObject::descendants(Atom name)
{
    throwNotImplemented("XMLList_GS3_descendants");
}

XMLListObject* XMLListObject::elements(Atom name)
{
    throwNotImplemented("XMLList_GS3_elements");
}

bool XMLListObject::hasComplexContent()
{
    throwNotImplemented("XMLList_GS3_hasComplexContent");
}

bool XMLListObject::hasSimpleContent()
{
    throwNotImplemented("XMLList_GS3_hasSimpleContent");
}

// An empty list raises the error too; zero is never returned.
int32_t XMLListObject::length()
{
    throwNotImplemented("XMLList_GS3_length");
}

Atom XMLListObject::name()
{
    throwNotImplemented("XMLList_GS3_name");
}

XMLListObject* XMLListObject::normalize()
{
    throwNotImplemented("XMLList_GS3_normalize");
}

Atom XMLListObject::parent()
{
    throwNotImplemented("XMLList_GS3_parent");
}

XMLListObject* XMLListObject::processingInstructions(Atom name)
{
    throwNotImplemented("XMLList_GS3_processingInstructions");
}

XMLListObject* XMLListObject::text()
{
    throwNotImplemented("XMLList_GS3_text");
}

String* XMLListObject::toXMLString()
{
    throwNotImplemented("XMLList_GS3_toXMLString");
}

// The result type is XMLObject even though the receiver is a list, matching the signature of
// XMLObject::addNamespace. The list's length plays no part in the outcome.
XMLObject* XMLListObject::addNamespace(Atom ns)
{
    throwNotImplemented("XMLList_GS3_addNamespace");
}

XMLObject* XMLListObject::appendChild(Atom child)
{
    throwNotImplemented("XMLList_GS3_appendChild");
}

int32_t XMLListObject::childIndex()
{
    throwNotImplemented("XMLList_GS3_childIndex");
}

ArrayObject* XMLListObject::inScopeNamespaces()
{
    throwNotImplemented("XMLList_GS3_inScopeNamespaces");
}

Atom XMLListObject::insertChildAfter(Atom child1, Atom child2)
{
    throwNotImplemented("XMLList_GS3_insertChildAfter");
}

Atom XMLListObject::insertChildBefore(Atom child1, Atom child2)
{
    throwNotImplemented("XMLList_GS3_insertChildBefore");
}

String* XMLListObject::nodeKind()
{
    throwNotImplemented("XMLList_GS3_nodeKind");
}

// Follows the same naming as the node version: XMLList_GS3_ plus _namespace gives a double
// underscore.
Atom XMLListObject::_namespace(Atom prefix, int32_t hasPrefix)
{
    throwNotImplemented("XMLList_GS3__namespace");
}

Atom XMLListObject::localName()
{
    throwNotImplemented("XMLList_GS3_localName");
}

ArrayObject* XMLListObject::namespaceDeclarations()
{
    throwNotImplemented("XMLList_GS3_namespaceDeclarations");
}

XMLObject* XMLListObject::prependChild(Atom value)
{
    throwNotImplemented("XMLList_GS3_prependChild");
}

XMLObject* XMLListObject::removeNamespace(Atom ns)
{
    throwNotImplemented("XMLList_GS3_removeNamespace");
}

XMLObject* XMLListObject::replace(Atom propertyName, Atom value)
{
    throwNotImplemented("XMLList_GS3_replace");
}

// The list and its items stay as they were, because value is not looked at before the throw.
XMLObject* XMLListObject::setChildren(Atom value)
{
    throwNotImplemented("XMLList_GS3_setChildren");
}

void XMLListObject::setLocalName(Atom name)
{
    throwNotImplemented("XMLList_GS3_setLocalName");
}

void XMLListObject::setName(Atom name)
{
    throwNotImplemented("XMLList_GS3_setName");
}

void XMLListObject::setNamespace(Atom ns)
{
    throwNotImplemented("XMLList_GS3_setNamespace");
}

// Throws for any P, so neither true nor false can be read as an answer about the property.
bool XMLListObject::hasOwnProperty(Atom P)
{
    throwNotImplemented("XMLList_GS3_hasOwnProperty");
}

bool XMLListObject::propertyIsEnumerable(Atom P)
{
    throwNotImplemented("XMLList_GS3_propertyIsEnumerable");
}

// The name passed carries the glimt_net_ prefix in place of the C++ class name. No alias is
// recorded, and neither aliasName nor classObject is tested for null.
void Toplevel::registerClassAlias(ScriptObject* global, String* aliasName, ClassClosure* classObject)
{
    throwNotImplemented("glimt_net_registerClassAlias");
}

// An alias that nobody registered gives the same exception as a registered one, and null is not
// returned for either.
ClassClosure* Toplevel::getClassByAlias(ScriptObject* global, String* aliasName)
{
    throwNotImplemented("glimt_net_getClassByAlias");
}

// Unlike the two alias functions, this one and those after it pass a bare function name with no
// prefix.
bool Toplevel::bugzilla(ScriptObject* global, int32_t n)
{
    throwNotImplemented("bugzilla");
}

// The string is not scanned, so a malformed escape sequence raises no URI error of its own here.
String* Toplevel::decodeURI(ScriptObject* global, String* uri)
{
    throwNotImplemented("decodeURI");
}

String* Toplevel::decodeURIComponent(ScriptObject* global, String* uri)
{
    throwNotImplemented("decodeURIComponent");
}

String* Toplevel::encodeURI(ScriptObject* global, String* uri)
{
    throwNotImplemented("encodeURI");
}

String* Toplevel::encodeURIComponent(ScriptObject* global, String* uri)
{
    throwNotImplemented("encodeURIComponent");
}

// The number is not tested: n = 1 and n = NaN both end in the exception.
bool Toplevel::isNaN(ScriptObject* global, double n)
{
    throwNotImplemented("isNaN");
}

bool Toplevel::isFinite(ScriptObject* global, double n)
{
    throwNotImplemented("isFinite");
}

// The result is a double, a type that can also hold NaN, and not an integer. The radix is not
// range-checked, so 10 and 99 lead to the same error.
double Toplevel::parseInt(ScriptObject* global, String* s, int32_t radix)
{
    throwNotImplemented("parseInt");
}

double Toplevel::parseFloat(ScriptObject* global, String* str)
{
    throwNotImplemented("parseFloat");
}

String* Toplevel::escape(ScriptObject* global, String* s)
{
    throwNotImplemented("escape");
}

String* Toplevel::unescape(ScriptObject* global, String* s)
{
    throwNotImplemented("unescape");
}

// Takes an Atom where escape and unescape take String*, and no conversion to a string runs before
// the throw.
bool Toplevel::isXMLName(ScriptObject* global, Atom str)
{
    throwNotImplemented("isXMLName");
}

} // namespace pondrak
