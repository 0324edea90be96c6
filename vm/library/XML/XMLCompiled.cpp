// The compiled methods of the core library's script XML.gs.

#include "abc/corelib.h"
#include "vm/core/Atom.h"
#include "vm/library/CompiledSupport.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/XML/QNameNatives.h"
#include "vm/library/XML/XMLNatives.h"

#include <iterator>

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
static_assert(
    methodIndex_XML_closure_toJSON - methodIndex_XML_closure_hasOwnProperty + 1 == std::size(kXmlPrototypeFunctions));
static_assert(methodIndex_XMLList_closure_toJSON - methodIndex_XMLList_closure_hasOwnProperty + 1
    == std::size(kXmlPrototypeFunctions));

// Object.prototype's valueOf itself, then the class's own functions, hidden from for..in.
Atom initXmlPrototype(MethodEnv* env, ClassClosure* classObject, uint32_t firstMethod)
{
    ScriptObject* prototype = classObject->prototypePtr();
    Atom objectPrototype = coreClassesOf(env).objectPrototype()->toAtom();
    setPrototypeProperty(env, prototype, "valueOf", getPublicProperty(env, objectPrototype, "valueOf"));
    uint32_t method = firstMethod;
    for (const char* name : kXmlPrototypeFunctions)
        installPrototypeFunction(env, prototype, name, method++);
    dontEnumPrototype(prototype);
    return undefinedAtom;
}

} // namespace

Atom XML_cinit(XMLClass* receiver, MethodEnv* env)
{
    // The settings functions are properties of the class object.
    installPrototypeFunction(env, receiver, "settings", methodIndex_XML_closure_classSettings);
    installPrototypeFunction(env, receiver, "setSettings", methodIndex_XML_closure_classSetSettings);
    installPrototypeFunction(env, receiver, "defaultSettings", methodIndex_XML_closure_classDefaultSettings);
    return initXmlPrototype(env, receiver, methodIndex_XML_closure_hasOwnProperty);
}

Atom XMLList_cinit(XMLListClass* receiver, MethodEnv* env)
{
    return initXmlPrototype(env, receiver, methodIndex_XMLList_closure_hasOwnProperty);
}

Atom QName_cinit(QNameClass* receiver, MethodEnv* env)
{
    installPrototypeFunction(env, receiver->prototypePtr(), "toString", methodIndex_QName_closure_toString);
    dontEnumPrototype(receiver->prototypePtr());
    return undefinedAtom;
}

Atom XML_script_init(ScriptObject* receiver, MethodEnv* env)
{
    ClassClosure* object = builtinClassOf(env, BuiltinClassId::Object);
    createScriptClass(env, receiver, classIndex_XML, object);
    createScriptClass(env, receiver, classIndex_XMLList, object);
    createScriptClass(env, receiver, classIndex_QName, object);
    return undefinedAtom;
}

} // namespace pondrak::corelib
