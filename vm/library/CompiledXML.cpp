// The compiled methods of the core library's script XML.gs.

#include "abc/corelib.h"
#include "vm/core/Atom.h"
#include "vm/library/CompiledSupport.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/XML/QNameNatives.h"
#include "vm/library/XML/XMLNatives.h"

#include <iterator>

#include "vm/library/NotImplemented.h"

namespace pondrak::corelib {

namespace {

// The prototype functions of XML and XMLList after valueOf, in the order their class
// initializers install them; both classes declare them in this order from hasOwnProperty.
constexpr const char* kXmlPrototypeFunctions[] = {
    "hasOwnProperty",
    "propertyIsEnumerable",
    "toString",
    "addNamespace",
    "appendChild",
    "attribute",
    "attributes",
    "child",
    "childIndex",
    "children",
    "comments",
    "contains",
    "copy",
    "descendants",
    "elements",
    "hasComplexContent",
    "hasSimpleContent",
    "inScopeNamespaces",
    "insertChildAfter",
    "insertChildBefore",
    "length",
    "localName",
    "name",
    "namespace",
    "namespaceDeclarations",
    "nodeKind",
    "normalize",
    "parent",
    "processingInstructions",
    "prependChild",
    "removeNamespace",
    "replace",
    "setChildren",
    "setLocalName",
    "setName",
    "setNamespace",
    "text",
    "toXMLString",
    "toJSON",
};
// The table and the method indexes are two lists joined only by position, so this check pins their
// lengths together. The table holds 39 names, which means toJSON's index has to be
// hasOwnProperty's index plus 38. A name added on one side alone stops the build here. The check
// sees the length of the run and not its order: two names swapped in the middle of the table still
// compile, and each would then be bound to the other's method, so the order has to be kept by
// hand.
static_assert(
    methodIndex_XML_closure_toJSON - methodIndex_XML_closure_hasOwnProperty + 1 == std::size(kXmlPrototypeFunctions));
// XMLList has its own run of method indexes but shares the one table, so its run needs the same
// length as well. A prototype function declared for just one of the two classes makes one of these
// two checks fail, and the shared table would then have to be split.
static_assert(methodIndex_XMLList_closure_toJSON - methodIndex_XMLList_closure_hasOwnProperty + 1
    == std::size(kXmlPrototypeFunctions));

// Object.prototype's valueOf itself, then the class's own functions, hidden from for..in.
Atom initXmlPrototype(MethodEnv* env, ClassClosure* classObject, uint32_t firstMethod)
{
    // Everything below lands on the prototype object, which scripts reach through instances, and
    // not on the class object itself. The class object must already have its prototype when its
    // class initializer gets here.
    ScriptObject* prototype = classObject->prototypePtr();
    // Object's prototype is dereferenced at once, so the core classes have to be set up before
    // either XML class is initialized.
    Atom objectPrototype = coreClassesOf(env).objectPrototype()->toAtom();
    // The property is read once and its value stored, so both prototypes hold the same function
    // object at this point. A later assignment to valueOf on Object.prototype does not reach the
    // value stored here. The name is absent from the table because it is taken from Object and
    // uses up no method index of the class; adding it there would shift each later name by one.
    setPrototypeProperty(env, prototype, "valueOf", getPublicProperty(env, objectPrototype, "valueOf"));
    // This counts up in step with the table: entry i is bound to firstMethod + i. The first entry,
    // hasOwnProperty, gets firstMethod itself, toString as entry 2 gets firstMethod + 2, and
    // toJSON as entry 38 gets firstMethod + 38. The caller therefore has to pass the index of its
    // class's hasOwnProperty closure; any other start would shift the whole run.
    uint32_t method = firstMethod;
    for (const char* name : kXmlPrototypeFunctions)
        installPrototypeFunction(env, prototype, name, method++);
    // This follows the loop because only now does the prototype hold valueOf and all 39 functions.
    // A property installed after this call would not be covered by it.
    dontEnumPrototype(prototype);
    // The class initializers hand this on as their own result; it carries no information.
    return undefinedAtom;
}

} // namespace

Atom XML_iinit(XMLObject* receiver, Atom value, MethodEnv* env)
{
    throwNotImplemented("XML_iinit");
}

Atom XML_static_GS3_settings(XMLClass* receiver, MethodEnv* env)
{
    throwNotImplemented("XML_static_GS3_settings");
}

Atom XML_static_GS3_setSettings(XMLClass* receiver, Atom o, MethodEnv* env)
{
    throwNotImplemented("XML_static_GS3_setSettings");
}

Atom XML_static_GS3_defaultSettings(XMLClass* receiver, MethodEnv* env)
{
    throwNotImplemented("XML_static_GS3_defaultSettings");
}

int32_t XML_GS3_length(XMLObject* receiver, MethodEnv* env)
{
    throwNotImplemented("XML_GS3_length");
}

Atom XML_GS3_namespace(XMLObject* receiver, Atom prefix, Atom* arguments, uint32_t argumentsCount, MethodEnv* env)
{
    throwNotImplemented("XML_GS3_namespace");
}

Atom XML_GS3_toJSON(XMLObject* receiver, String* k, MethodEnv* env)
{
    throwNotImplemented("XML_GS3_toJSON");
}

XMLObject* XML_GS3_valueOf(XMLObject* receiver, MethodEnv* env)
{
    throwNotImplemented("XML_GS3_valueOf");
}

bool XML_closure_hasOwnProperty(Atom receiver, Atom P, MethodEnv* env)
{
    throwNotImplemented("XML_closure_hasOwnProperty");
}

bool XML_closure_propertyIsEnumerable(Atom receiver, Atom P, MethodEnv* env)
{
    throwNotImplemented("XML_closure_propertyIsEnumerable");
}

String* XML_closure_toString(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("XML_closure_toString");
}

XMLObject* XML_closure_addNamespace(Atom receiver, Atom ns, MethodEnv* env)
{
    throwNotImplemented("XML_closure_addNamespace");
}

XMLObject* XML_closure_appendChild(Atom receiver, Atom child, MethodEnv* env)
{
    throwNotImplemented("XML_closure_appendChild");
}

XMLListObject* XML_closure_attribute(Atom receiver, Atom arg, MethodEnv* env)
{
    throwNotImplemented("XML_closure_attribute");
}

XMLListObject* XML_closure_attributes(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("XML_closure_attributes");
}

XMLListObject* XML_closure_child(Atom receiver, Atom propertyName, MethodEnv* env)
{
    throwNotImplemented("XML_closure_child");
}

int32_t XML_closure_childIndex(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("XML_closure_childIndex");
}

XMLListObject* XML_closure_children(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("XML_closure_children");
}

XMLListObject* XML_closure_comments(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("XML_closure_comments");
}

bool XML_closure_contains(Atom receiver, Atom value, MethodEnv* env)
{
    throwNotImplemented("XML_closure_contains");
}

XMLObject* XML_closure_copy(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("XML_closure_copy");
}

XMLListObject* XML_closure_descendants(Atom receiver, Atom name, MethodEnv* env)
{
    throwNotImplemented("XML_closure_descendants");
}

XMLListObject* XML_closure_elements(Atom receiver, Atom name, MethodEnv* env)
{
    throwNotImplemented("XML_closure_elements");
}

bool XML_closure_hasComplexContent(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("XML_closure_hasComplexContent");
}

bool XML_closure_hasSimpleContent(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("XML_closure_hasSimpleContent");
}

ArrayObject* XML_closure_inScopeNamespaces(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("XML_closure_inScopeNamespaces");
}

Atom XML_closure_insertChildAfter(Atom receiver, Atom child1, Atom child2, MethodEnv* env)
{
    throwNotImplemented("XML_closure_insertChildAfter");
}

Atom XML_closure_insertChildBefore(Atom receiver, Atom child1, Atom child2, MethodEnv* env)
{
    throwNotImplemented("XML_closure_insertChildBefore");
}

int32_t XML_closure_length(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("XML_closure_length");
}

Atom XML_closure_localName(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("XML_closure_localName");
}

Atom XML_closure_name(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("XML_closure_name");
}

Atom XML_closure_namespace(Atom receiver, Atom prefix, Atom* arguments, uint32_t argumentsCount, MethodEnv* env)
{
    throwNotImplemented("XML_closure_namespace");
}

ArrayObject* XML_closure_namespaceDeclarations(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("XML_closure_namespaceDeclarations");
}

String* XML_closure_nodeKind(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("XML_closure_nodeKind");
}

XMLObject* XML_closure_normalize(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("XML_closure_normalize");
}

Atom XML_closure_parent(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("XML_closure_parent");
}

XMLListObject* XML_closure_processingInstructions(Atom receiver, Atom name, MethodEnv* env)
{
    throwNotImplemented("XML_closure_processingInstructions");
}

XMLObject* XML_closure_prependChild(Atom receiver, Atom value, MethodEnv* env)
{
    throwNotImplemented("XML_closure_prependChild");
}

XMLObject* XML_closure_removeNamespace(Atom receiver, Atom ns, MethodEnv* env)
{
    throwNotImplemented("XML_closure_removeNamespace");
}

XMLObject* XML_closure_replace(Atom receiver, Atom propertyName, Atom value, MethodEnv* env)
{
    throwNotImplemented("XML_closure_replace");
}

XMLObject* XML_closure_setChildren(Atom receiver, Atom value, MethodEnv* env)
{
    throwNotImplemented("XML_closure_setChildren");
}

Atom XML_closure_setLocalName(Atom receiver, Atom name, MethodEnv* env)
{
    throwNotImplemented("XML_closure_setLocalName");
}

Atom XML_closure_setName(Atom receiver, Atom name, MethodEnv* env)
{
    throwNotImplemented("XML_closure_setName");
}

Atom XML_closure_setNamespace(Atom receiver, Atom ns, MethodEnv* env)
{
    throwNotImplemented("XML_closure_setNamespace");
}

XMLListObject* XML_closure_text(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("XML_closure_text");
}

String* XML_closure_toXMLString(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("XML_closure_toXMLString");
}

Atom XML_closure_toJSON(Atom receiver, String* k, MethodEnv* env)
{
    throwNotImplemented("XML_closure_toJSON");
}

Atom XML_closure_classSettings(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("XML_closure_classSettings");
}

Atom XML_closure_classSetSettings(Atom receiver, Atom o, MethodEnv* env)
{
    throwNotImplemented("XML_closure_classSetSettings");
}

Atom XML_closure_classDefaultSettings(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("XML_closure_classDefaultSettings");
}

// Works on two different objects: three functions go onto the class object, so a script calls them
// on XML itself, and the rest go onto the prototype through the helper that XMLList's initializer
// also uses.
Atom XML_cinit(XMLClass* receiver, MethodEnv* env)
{
    // The settings functions are properties of the class object.
    installPrototypeFunction(env, receiver, "settings", methodIndex_XML_closure_classSettings);
    // Each of these three names its method index outright instead of counting up from a first one,
    // so their order here and in the method table is free, unlike the order of the prototype
    // functions.
    installPrototypeFunction(env, receiver, "setSettings", methodIndex_XML_closure_classSetSettings);
    installPrototypeFunction(env, receiver, "defaultSettings", methodIndex_XML_closure_classDefaultSettings);
    // Passing XML's own first index is what ties the shared names to the XML closures. The
    // helper's final step that hides properties from enumeration is given the prototype, not the
    // class object with the three functions installed above.
    return initXmlPrototype(env, receiver, methodIndex_XML_closure_hasOwnProperty);
}

Atom XMLList_iinit(XMLListObject* receiver, Atom value, MethodEnv* env)
{
    throwNotImplemented("XMLList_iinit");
}

XMLListObject* XMLList_GS3_valueOf(XMLListObject* receiver, MethodEnv* env)
{
    throwNotImplemented("XMLList_GS3_valueOf");
}

Atom XMLList_GS3_namespace(
    XMLListObject* receiver, Atom prefix, Atom* arguments, uint32_t argumentsCount, MethodEnv* env)
{
    throwNotImplemented("XMLList_GS3_namespace");
}

Atom XMLList_GS3_toJSON(XMLListObject* receiver, String* k, MethodEnv* env)
{
    throwNotImplemented("XMLList_GS3_toJSON");
}

bool XMLList_closure_hasOwnProperty(Atom receiver, Atom P, MethodEnv* env)
{
    throwNotImplemented("XMLList_closure_hasOwnProperty");
}

bool XMLList_closure_propertyIsEnumerable(Atom receiver, Atom P, MethodEnv* env)
{
    throwNotImplemented("XMLList_closure_propertyIsEnumerable");
}

String* XMLList_closure_toString(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("XMLList_closure_toString");
}

XMLObject* XMLList_closure_addNamespace(Atom receiver, Atom ns, MethodEnv* env)
{
    throwNotImplemented("XMLList_closure_addNamespace");
}

XMLObject* XMLList_closure_appendChild(Atom receiver, Atom child, MethodEnv* env)
{
    throwNotImplemented("XMLList_closure_appendChild");
}

XMLListObject* XMLList_closure_attribute(Atom receiver, Atom arg, MethodEnv* env)
{
    throwNotImplemented("XMLList_closure_attribute");
}

XMLListObject* XMLList_closure_attributes(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("XMLList_closure_attributes");
}

XMLListObject* XMLList_closure_child(Atom receiver, Atom propertyName, MethodEnv* env)
{
    throwNotImplemented("XMLList_closure_child");
}

int32_t XMLList_closure_childIndex(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("XMLList_closure_childIndex");
}

XMLListObject* XMLList_closure_children(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("XMLList_closure_children");
}

XMLListObject* XMLList_closure_comments(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("XMLList_closure_comments");
}

bool XMLList_closure_contains(Atom receiver, Atom value, MethodEnv* env)
{
    throwNotImplemented("XMLList_closure_contains");
}

XMLListObject* XMLList_closure_copy(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("XMLList_closure_copy");
}

XMLListObject* XMLList_closure_descendants(Atom receiver, Atom name, MethodEnv* env)
{
    throwNotImplemented("XMLList_closure_descendants");
}

XMLListObject* XMLList_closure_elements(Atom receiver, Atom name, MethodEnv* env)
{
    throwNotImplemented("XMLList_closure_elements");
}

bool XMLList_closure_hasComplexContent(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("XMLList_closure_hasComplexContent");
}

bool XMLList_closure_hasSimpleContent(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("XMLList_closure_hasSimpleContent");
}

ArrayObject* XMLList_closure_inScopeNamespaces(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("XMLList_closure_inScopeNamespaces");
}

Atom XMLList_closure_insertChildAfter(Atom receiver, Atom child1, Atom child2, MethodEnv* env)
{
    throwNotImplemented("XMLList_closure_insertChildAfter");
}

Atom XMLList_closure_insertChildBefore(Atom receiver, Atom child1, Atom child2, MethodEnv* env)
{
    throwNotImplemented("XMLList_closure_insertChildBefore");
}

int32_t XMLList_closure_length(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("XMLList_closure_length");
}

Atom XMLList_closure_localName(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("XMLList_closure_localName");
}

Atom XMLList_closure_name(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("XMLList_closure_name");
}

Atom XMLList_closure_namespace(Atom receiver, Atom prefix, Atom* arguments, uint32_t argumentsCount, MethodEnv* env)
{
    throwNotImplemented("XMLList_closure_namespace");
}

ArrayObject* XMLList_closure_namespaceDeclarations(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("XMLList_closure_namespaceDeclarations");
}

String* XMLList_closure_nodeKind(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("XMLList_closure_nodeKind");
}

XMLListObject* XMLList_closure_normalize(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("XMLList_closure_normalize");
}

Atom XMLList_closure_parent(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("XMLList_closure_parent");
}

XMLListObject* XMLList_closure_processingInstructions(Atom receiver, Atom name, MethodEnv* env)
{
    throwNotImplemented("XMLList_closure_processingInstructions");
}

XMLObject* XMLList_closure_prependChild(Atom receiver, Atom value, MethodEnv* env)
{
    throwNotImplemented("XMLList_closure_prependChild");
}

XMLObject* XMLList_closure_removeNamespace(Atom receiver, Atom ns, MethodEnv* env)
{
    throwNotImplemented("XMLList_closure_removeNamespace");
}

XMLObject* XMLList_closure_replace(Atom receiver, Atom propertyName, Atom value, MethodEnv* env)
{
    throwNotImplemented("XMLList_closure_replace");
}

XMLObject* XMLList_closure_setChildren(Atom receiver, Atom value, MethodEnv* env)
{
    throwNotImplemented("XMLList_closure_setChildren");
}

Atom XMLList_closure_setLocalName(Atom receiver, Atom name, MethodEnv* env)
{
    throwNotImplemented("XMLList_closure_setLocalName");
}

Atom XMLList_closure_setName(Atom receiver, Atom name, MethodEnv* env)
{
    throwNotImplemented("XMLList_closure_setName");
}

Atom XMLList_closure_setNamespace(Atom receiver, Atom ns, MethodEnv* env)
{
    throwNotImplemented("XMLList_closure_setNamespace");
}

XMLListObject* XMLList_closure_text(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("XMLList_closure_text");
}

String* XMLList_closure_toXMLString(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("XMLList_closure_toXMLString");
}

Atom XMLList_closure_toJSON(Atom receiver, String* k, MethodEnv* env)
{
    throwNotImplemented("XMLList_closure_toJSON");
}

// XMLList puts no functions on its class object here, so the shared prototype setup is all there
// is to do.
Atom XMLList_cinit(XMLListClass* receiver, MethodEnv* env)
{
    // The index is the only thing that separates this call from the one for XML. With XML's index
    // the build would still succeed, since both are plain numbers, but XMLList's prototype would
    // carry the XML closures.
    return initXmlPrototype(env, receiver, methodIndex_XMLList_closure_hasOwnProperty);
}

Atom QName_iinit(QNameObject* receiver, Atom namespaceValue, Atom name, MethodEnv* env)
{
    throwNotImplemented("QName_iinit");
}

QNameObject* QName_GS3_valueOf(QNameObject* receiver, MethodEnv* env)
{
    throwNotImplemented("QName_GS3_valueOf");
}

String* QName_GS3_toString(QNameObject* receiver, MethodEnv* env)
{
    throwNotImplemented("QName_GS3_toString");
}

String* QName_closure_toString(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("QName_closure_toString");
}

// QName has a single prototype function of its own, so it bypasses the shared table, and with it
// the copying of valueOf from Object.prototype.
Atom QName_cinit(QNameClass* receiver, MethodEnv* env)
{
    // The index is named directly, so no order has to be kept for it.
    installPrototypeFunction(env, receiver->prototypePtr(), "toString", methodIndex_QName_closure_toString);
    // Kept after the installation, in the same order as for the XML classes, so that toString is
    // on the prototype when its properties are hidden.
    dontEnumPrototype(receiver->prototypePtr());
    return undefinedAtom;
}

// Runs once the script's global object exists and fills it with the three classes. Creating a
// class also runs its class initializer, so control passes from here through XML_cinit,
// XMLList_cinit and QName_cinit in turn, each finishing before the next class is made.
Atom XML_script_init(ScriptObject* receiver, MethodEnv* env)
{
    // Object serves as the base of all three classes and is looked up rather than created, so the
    // script that defines it has to have run earlier.
    ClassClosure* object = builtinClassOf(env, BuiltinClassId::Object);
    // By the time this returns, XML's prototype functions are installed and the global's slot for
    // XML is filled. The returned class object is not needed, because later code finds the class
    // through that slot.
    createScriptClass(env, receiver, classIndex_XML, object);
    // XMLList is built over Object and not over XML; what the two have in common is the list of
    // prototype names, not inheritance.
    createScriptClass(env, receiver, classIndex_XMLList, object);
    createScriptClass(env, receiver, classIndex_QName, object);
    return undefinedAtom;
}

} // namespace pondrak::corelib
