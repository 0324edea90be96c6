// The compiled methods of the core library's script XML.gs.

#include "abc/corelib.h"
#include "vm/core/Atom.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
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
// initXmlPrototype pairs names with method indexes by counting, so a name added on one side alone
// would bind the functions after it to the wrong methods. The two assertions catch a difference in
// number; they do not catch two names that have changed places, so the order must be kept by hand.
static_assert(
    methodIndex_XML_closure_toJSON - methodIndex_XML_closure_hasOwnProperty + 1 == std::size(kXmlPrototypeFunctions));
static_assert(methodIndex_XMLList_closure_toJSON - methodIndex_XMLList_closure_hasOwnProperty + 1
    == std::size(kXmlPrototypeFunctions));

// Object.prototype's valueOf itself, then the class's own functions, hidden from for..in.
Atom initXmlPrototype(MethodEnv* env, ClassClosure* classObject, uint32_t firstMethod)
{
    // The functions go on the prototype object, where the instances of the class find them by
    // delegation, and not on the class object itself.
    ScriptObject* prototype = classObject->prototypePtr();
    Atom objectPrototype = coreClassesOf(env).objectPrototype()->toAtom();
    // The value is read from Object.prototype and stored here as it is, so XML and XMLList share
    // that function and need no entry for it in the name list. Object.prototype must already have
    // its valueOf when this runs.
    setPrototypeProperty(env, prototype, "valueOf", getPublicProperty(env, objectPrototype, "valueOf"));
    // The method index moves in step with the names: hasOwnProperty gets firstMethod, toString,
    // the third name, gets firstMethod + 2, and toJSON, the last of 39, gets firstMethod + 38.
    uint32_t method = firstMethod;
    for (const char* name : kXmlPrototypeFunctions)
        installPrototypeFunction(env, prototype, name, method++);
    // Comes after the installs, so that valueOf and the listed functions are all in place when the
    // prototype's properties are hidden.
    dontEnumPrototype(prototype);
    return undefinedAtom;
}

// The receiver of a prototype function: TypeError 1034 for values of another class.
XMLObject* xmlOf(MethodEnv* env, Atom receiver)
{
    XMLObject* xml = atomToXML(receiver);
    // Callers use the result at once without a null test, so they depend on the throw leaving this
    // function. The error text carries the offending value and the name of the expected class.
    if (!xml) {
        Toplevel* toplevel = env->toplevel();
        toplevel->throwTypeError(kCheckTypeFailedError, toplevel->core()->atomToErrorString(receiver),
            toplevel->core()->internStringLatin1("XML"));
    }
    return xml;
}

// The same check for lists. The two are kept apart because XML and XMLList values have different
// native classes, and the error must name the class that was expected.
XMLListObject* xmlListOf(MethodEnv* env, Atom receiver)
{
    XMLListObject* list = atomToXMLList(receiver);
    if (!list) {
        Toplevel* toplevel = env->toplevel();
        toplevel->throwTypeError(kCheckTypeFailedError, toplevel->core()->atomToErrorString(receiver),
            toplevel->core()->internStringLatin1("XMLList"));
    }
    return list;
}

// Finds the class object through the environment, for the settings closures whose receiver may be
// any value. The cast holds as long as the XML entry of the builtin classes is an XMLClass.
XMLClass* xmlClassOf(MethodEnv* env)
{
    return static_cast<XMLClass*>(builtinClassOf(env, BuiltinClassId::XML));
}

// The settings as an object with the five properties.
Atom settingsObject(MethodEnv* env, XMLClass* xml)
{
    // A new plain object is made on each call, so a script that changes it does not change the
    // settings; the changes count once the object is passed to setSettings.
    CoreClasses& classes = coreClassesOf(env);
    ScriptObject* object = classes.newPlainObject(classes.objectPrototype());
    AvmCore* core = env->toplevel()->core();
    // The property names are the ones applySettings reads. They must stay the same in both places,
    // or a saved settings object would no longer restore what it was made from.
    auto set = [&](const char* name, Atom value) {
        object->setAtomProperty(core->internStringLatin1(name)->toAtom(), value);
    };
    set("ignoreComments", xml->get_ignoreComments() ? trueAtom : falseAtom);
    set("ignoreProcessingInstructions", xml->get_ignoreProcessingInstructions() ? trueAtom : falseAtom);
    set("ignoreWhitespace", xml->get_ignoreWhitespace() ? trueAtom : falseAtom);
    set("prettyPrinting", xml->get_prettyPrinting() ? trueAtom : falseAtom);
    set("prettyIndent", core->intToAtom(xml->get_prettyIndent()));
    // The flags are stored as booleans and the indent as a number, the kinds that applySettings
    // accepts, so the result can be handed back to it unchanged.
    return object->toAtom();
}

// Null or undefined restores the defaults; otherwise each property of the right type is taken.
void applySettings(MethodEnv* env, XMLClass* xml, Atom settings)
{
    // This test has to come before the object test below: null and undefined ask for a reset,
    // while other values that are not objects ask for nothing.
    if (settings == nullObjectAtom || settings == undefinedAtom) {
        xml->resetSettings();
        return;
    }
    // Numbers, strings and booleans are passed over without an error: setSettings(5) leaves the
    // settings as they were. The test also guards the conversion to a ScriptObject that follows.
    if (!isObjectAtom(settings))
        return;
    ScriptObject* object = atomToScriptObject(settings);
    AvmCore* core = env->toplevel()->core();
    auto read = [&](const char* name) { return object->getAtomProperty(core->internStringLatin1(name)->toAtom()); };
    // Takes the setter as a member pointer, so that the four flags share one type rule. A setting
    // is written just when the property holds a boolean, which lets a script pass an object with
    // some of the properties and keep the other settings.
    auto flag = [&](const char* name, void (XMLClass::*setter)(bool)) {
        Atom value = read(name);
        // No conversion is made: 0, 1 or "false" leaves the flag alone. Once the kind is known to
        // be boolean, a value other than trueAtom must be false.
        if (atomKind(value) == kBooleanType)
            (xml->*setter)(value == trueAtom);
    };
    flag("ignoreComments", &XMLClass::set_ignoreComments);
    flag("ignoreProcessingInstructions", &XMLClass::set_ignoreProcessingInstructions);
    flag("ignoreWhitespace", &XMLClass::set_ignoreWhitespace);
    flag("prettyPrinting", &XMLClass::set_prettyPrinting);
    Atom indent = read("prettyIndent");
    // Numbers come in two atom kinds, integer and double, and both are taken. The cast drops the
    // fraction, so 4 stays 4 and 2.7 becomes 2; the string "4" is of another kind and is ignored.
    if (atomKind(indent) == kIntptrType || atomKind(indent) == kDoubleType)
        xml->set_prettyIndent(int32_t(core->atomToNumber(indent)));
}

} // namespace

// The constructors do nothing: the class objects make and convert the values.
Atom XML_iinit(XMLObject*, Atom, MethodEnv*)
{
    return undefinedAtom;
}

Atom XMLList_iinit(XMLListObject*, Atom, MethodEnv*)
{
    return undefinedAtom;
}

// Both arguments are ignored: the name of a QName is stored by the QNameValue constructor, from
// the Multiname that QNameClass builds.
Atom QName_iinit(QNameObject*, Atom, Atom, MethodEnv*)
{
    return undefinedAtom;
}

// Here the receiver is the class object itself, so the settings are read from it directly;
// XML_closure_classSettings does the same work after looking the class up.
Atom XML_static_GS3_settings(XMLClass* receiver, MethodEnv* env)
{
    return settingsObject(env, receiver);
}

// Answers undefined whether the settings were reset, changed in part or left alone, so a script
// must call settings() to see the outcome.
Atom XML_static_GS3_setSettings(XMLClass* receiver, Atom o, MethodEnv* env)
{
    applySettings(env, receiver, o);
    return undefinedAtom;
}

// Builds the object from constants and neither reads nor changes the current settings. The
// defaults are therefore written here as well as behind resetSettings, which applySettings uses
// for null; a changed default has to be changed in both.
Atom XML_static_GS3_defaultSettings(XMLClass*, MethodEnv* env)
{
    CoreClasses& classes = coreClassesOf(env);
    ScriptObject* object = classes.newPlainObject(classes.objectPrototype());
    AvmCore* core = env->toplevel()->core();
    // The four flags all default to true, so one loop sets them; the indent is a number and is set
    // on its own.
    for (const char* name : { "ignoreComments", "ignoreProcessingInstructions", "ignoreWhitespace", "prettyPrinting" })
        object->setAtomProperty(core->internStringLatin1(name)->toAtom(), trueAtom);
    object->setAtomProperty(core->internStringLatin1("prettyIndent")->toAtom(), core->intToAtom(2));
    return object->toAtom();
}

// The receiver is not looked at, so the function works even when a script takes it off the class
// and calls it with another this value.
Atom XML_closure_classSettings(Atom, MethodEnv* env)
{
    return settingsObject(env, xmlClassOf(env));
}

// Like the function above, it changes the settings of the XML class whatever the receiver is; o
// follows the rules of applySettings.
Atom XML_closure_classSetSettings(Atom, Atom o, MethodEnv* env)
{
    applySettings(env, xmlClassOf(env), o);
    return undefinedAtom;
}

// The class is passed to fill the parameter; the static method does not use it.
Atom XML_closure_classDefaultSettings(Atom, MethodEnv* env)
{
    return XML_static_GS3_defaultSettings(xmlClassOf(env), env);
}

// The count lets the native tell a call without a prefix from one that passes undefined, since
// prefix alone looks the same in both. It is reduced to 0 or 1, so a call with three arguments
// counts as one with a prefix, and the extra ones are not read. The native is called _namespace
// because namespace is a C++ keyword.
Atom XML_GS3_namespace(XMLObject* receiver, Atom prefix, Atom*, uint32_t argumentsCount, MethodEnv*)
{
    return receiver->_namespace(prefix, argumentsCount > 0 ? 1 : 0);
}

// The same reduction of the count for lists; what a list answers is decided by its own _namespace.
Atom XMLList_GS3_namespace(XMLListObject* receiver, Atom prefix, Atom*, uint32_t argumentsCount, MethodEnv*)
{
    return receiver->_namespace(prefix, argumentsCount > 0 ? 1 : 0);
}

// Answers the fixed text "XML": neither the content of the receiver nor the key passed in plays a
// part, so two different XML values give the same result.
Atom XML_GS3_toJSON(XMLObject*, String*, MethodEnv* env)
{
    return env->toplevel()->core()->internStringLatin1("XML")->toAtom();
}

// As for XML, but with the name of the list class, so the two kinds can still be told apart in the
// output.
Atom XMLList_GS3_toJSON(XMLListObject*, String*, MethodEnv* env)
{
    return env->toplevel()->core()->internStringLatin1("XMLList")->toAtom();
}

// Answers the receiver itself, not a copy or its text, so identity is kept; the list and QName
// versions below do the same.
XMLObject* XML_GS3_valueOf(XMLObject* receiver, MethodEnv*)
{
    return receiver;
}

XMLListObject* XMLList_GS3_valueOf(XMLListObject* receiver, MethodEnv*)
{
    return receiver;
}

QNameObject* QName_GS3_valueOf(QNameObject* receiver, MethodEnv*)
{
    return receiver;
}

// QName has a single prototype function that needs its receiver checked, so the test is written
// out here instead of in a helper like xmlOf.
String* QName_closure_toString(Atom receiver, MethodEnv* env)
{
    QNameObject* qname = AvmCore::atomToQName(receiver);
    if (!qname) {
        Toplevel* toplevel = env->toplevel();
        toplevel->throwTypeError(kCheckTypeFailedError, toplevel->core()->atomToErrorString(receiver),
            toplevel->core()->internStringLatin1("QName"));
    }
    // The call is virtual and reaches QNameValue::toString, so a script gets text such as
    // "uri::name", with "@" in front for an attribute name.
    return qname->toString();
}

// The prototype functions: the receiver checked, then the native.
String* XML_closure_toString(Atom receiver, MethodEnv* env)
{
    return xmlOf(env, receiver)->toString();
}

String* XMLList_closure_toString(Atom receiver, MethodEnv* env)
{
    return xmlListOf(env, receiver)->toString();
}

int32_t XML_closure_length(Atom receiver, MethodEnv* env)
{
    // Called for its check alone. Without it the function would answer 1 for a receiver of any
    // class, where it now throws a TypeError.
    xmlOf(env, receiver);
    return 1;
}

// Unlike a single XML value, a list has a real count, so the native is asked.
int32_t XMLList_closure_length(Atom receiver, MethodEnv* env)
{
    return xmlListOf(env, receiver)->length();
}

// Written by hand because the macros below call a native of the same name as the function, and a
// C++ method cannot be called namespace. The count is reduced to 0 or 1 as in XML_GS3_namespace.
Atom XML_closure_namespace(Atom receiver, Atom prefix, Atom*, uint32_t argumentsCount, MethodEnv* env)
{
    return xmlOf(env, receiver)->_namespace(prefix, argumentsCount > 0 ? 1 : 0);
}

Atom XMLList_closure_namespace(Atom receiver, Atom prefix, Atom*, uint32_t argumentsCount, MethodEnv* env)
{
    return xmlListOf(env, receiver)->_namespace(prefix, argumentsCount > 0 ? 1 : 0);
}

Atom XML_closure_toJSON(Atom receiver, String*, MethodEnv* env)
{
    // The result is constant, so the receiver is needed just for the type check; the list version
    // below works the same way.
    xmlOf(env, receiver);
    return env->toplevel()->core()->internStringLatin1("XML")->toAtom();
}

Atom XMLList_closure_toJSON(Atom receiver, String*, MethodEnv* env)
{
    xmlListOf(env, receiver);
    return env->toplevel()->core()->internStringLatin1("XMLList")->toAtom();
}

// The functions both classes have, by the number of their arguments: name and result type.
#define GLIMT_E4X_CLOSURES_0(X)                                                                                        \
    X(attributes, XMLListObject*)                                                                                      \
    X(childIndex, int32_t)                                                                                             \
    X(children, XMLListObject*)                                                                                        \
    X(comments, XMLListObject*)                                                                                        \
    X(hasComplexContent, bool)                                                                                         \
    X(hasSimpleContent, bool)                                                                                          \
    X(inScopeNamespaces, ArrayObject*)                                                                                 \
    X(localName, Atom)                                                                                                 \
    X(name, Atom)                                                                                                      \
    X(namespaceDeclarations, ArrayObject*)                                                                             \
    X(nodeKind, String*)                                                                                               \
    X(parent, Atom)                                                                                                    \
    X(text, XMLListObject*)                                                                                            \
    X(toXMLString, String*)
// Functions with one argument. The atom is passed on unconverted, so the natives decide what a
// string, a QName or undefined means. Each entry must match the native of that name in both
// classes, because the list is expanded once for XML and once for XMLList.
#define GLIMT_E4X_CLOSURES_1(X)                                                                                        \
    X(hasOwnProperty, bool)                                                                                            \
    X(propertyIsEnumerable, bool)                                                                                      \
    X(addNamespace, XMLObject*)                                                                                        \
    X(appendChild, XMLObject*)                                                                                         \
    X(attribute, XMLListObject*)                                                                                       \
    X(child, XMLListObject*)                                                                                           \
    X(contains, bool)                                                                                                  \
    X(descendants, XMLListObject*)                                                                                     \
    X(elements, XMLListObject*)                                                                                        \
    X(processingInstructions, XMLListObject*)                                                                          \
    X(prependChild, XMLObject*)                                                                                        \
    X(removeNamespace, XMLObject*)                                                                                     \
    X(setChildren, XMLObject*)
// Functions with two arguments, passed on in the order the script gave them.
#define GLIMT_E4X_CLOSURES_2(X)                                                                                        \
    X(insertChildAfter, Atom)                                                                                          \
    X(insertChildBefore, Atom)                                                                                         \
    X(replace, XMLObject*)
// The natives of these are called for their effect and the closure answers undefined, so no result
// type is listed. setChildren is not among them: it answers an XMLObject and belongs to the list
// of one-argument functions.
#define GLIMT_E4X_SETTER_CLOSURES(X)                                                                                   \
    X(setLocalName)                                                                                                    \
    X(setName)                                                                                                         \
    X(setNamespace)
// copy() and normalize() answer a value of the receiver's own class.
#define GLIMT_E4X_SELF_CLOSURES(X)                                                                                     \
    X(copy)                                                                                                            \
    X(normalize)

// The word after the arrow is the macro parameter, so the name in the list is both the end of the
// function's name and the native that is called. The entry childIndex, for example, makes
// XML_closure_childIndex, which checks the receiver and returns childIndex() as an int32_t.
#define GLIMT_XML_CLOSURE_0(name, Result)                                                                              \
    Result XML_closure_##name(Atom receiver, MethodEnv* env)                                                           \
    {                                                                                                                  \
        return xmlOf(env, receiver)->name();                                                                           \
    }
// The list counterpart differs in the prefix and in the check, xmlListOf, which also fixes the
// class whose native is called.
#define GLIMT_XMLLIST_CLOSURE_0(name, Result)                                                                          \
    Result XMLList_closure_##name(Atom receiver, MethodEnv* env)                                                       \
    {                                                                                                                  \
        return xmlListOf(env, receiver)->name();                                                                       \
    }
// Each list is expanded twice, so a new entry needs a native in both classes, its place in
// kXmlPrototypeFunctions and a method index at the same position. The five lists give 35 functions
// for each class; toString, length, namespace and toJSON, written out above, bring them to the 39
// names.
GLIMT_E4X_CLOSURES_0(GLIMT_XML_CLOSURE_0)
GLIMT_E4X_CLOSURES_0(GLIMT_XMLLIST_CLOSURE_0)
#undef GLIMT_XML_CLOSURE_0
#undef GLIMT_XMLLIST_CLOSURE_0

#define GLIMT_XML_CLOSURE_1(name, Result)                                                                              \
    Result XML_closure_##name(Atom receiver, Atom p1, MethodEnv* env)                                                  \
    {                                                                                                                  \
        return xmlOf(env, receiver)->name(p1);                                                                         \
    }
#define GLIMT_XMLLIST_CLOSURE_1(name, Result)                                                                          \
    Result XMLList_closure_##name(Atom receiver, Atom p1, MethodEnv* env)                                              \
    {                                                                                                                  \
        return xmlListOf(env, receiver)->name(p1);                                                                     \
    }
GLIMT_E4X_CLOSURES_1(GLIMT_XML_CLOSURE_1)
GLIMT_E4X_CLOSURES_1(GLIMT_XMLLIST_CLOSURE_1)
#undef GLIMT_XML_CLOSURE_1
#undef GLIMT_XMLLIST_CLOSURE_1

#define GLIMT_XML_CLOSURE_2(name, Result)                                                                              \
    Result XML_closure_##name(Atom receiver, Atom p1, Atom p2, MethodEnv* env)                                         \
    {                                                                                                                  \
        return xmlOf(env, receiver)->name(p1, p2);                                                                     \
    }
#define GLIMT_XMLLIST_CLOSURE_2(name, Result)                                                                          \
    Result XMLList_closure_##name(Atom receiver, Atom p1, Atom p2, MethodEnv* env)                                     \
    {                                                                                                                  \
        return xmlListOf(env, receiver)->name(p1, p2);                                                                 \
    }
GLIMT_E4X_CLOSURES_2(GLIMT_XML_CLOSURE_2)
GLIMT_E4X_CLOSURES_2(GLIMT_XMLLIST_CLOSURE_2)
#undef GLIMT_XML_CLOSURE_2
#undef GLIMT_XMLLIST_CLOSURE_2

#define GLIMT_XML_SETTER_CLOSURE(name)                                                                                 \
    Atom XML_closure_##name(Atom receiver, Atom p1, MethodEnv* env)                                                    \
    {                                                                                                                  \
        xmlOf(env, receiver)->name(p1);                                                                                \
        return undefinedAtom;                                                                                          \
    }
#define GLIMT_XMLLIST_SETTER_CLOSURE(name)                                                                             \
    Atom XMLList_closure_##name(Atom receiver, Atom p1, MethodEnv* env)                                                \
    {                                                                                                                  \
        xmlListOf(env, receiver)->name(p1);                                                                            \
        return undefinedAtom;                                                                                          \
    }
GLIMT_E4X_SETTER_CLOSURES(GLIMT_XML_SETTER_CLOSURE)
GLIMT_E4X_SETTER_CLOSURES(GLIMT_XMLLIST_SETTER_CLOSURE)
#undef GLIMT_XML_SETTER_CLOSURE
#undef GLIMT_XMLLIST_SETTER_CLOSURE

#define GLIMT_XML_SELF_CLOSURE(name)                                                                                   \
    XMLObject* XML_closure_##name(Atom receiver, MethodEnv* env)                                                       \
    {                                                                                                                  \
        return xmlOf(env, receiver)->name();                                                                           \
    }
#define GLIMT_XMLLIST_SELF_CLOSURE(name)                                                                               \
    XMLListObject* XMLList_closure_##name(Atom receiver, MethodEnv* env)                                               \
    {                                                                                                                  \
        return xmlListOf(env, receiver)->name();                                                                       \
    }
GLIMT_E4X_SELF_CLOSURES(GLIMT_XML_SELF_CLOSURE)
GLIMT_E4X_SELF_CLOSURES(GLIMT_XMLLIST_SELF_CLOSURE)
#undef GLIMT_XML_SELF_CLOSURE
#undef GLIMT_XMLLIST_SELF_CLOSURE

Atom XML_cinit(XMLClass* receiver, MethodEnv* env)
{
    // The settings functions are properties of the class object.
    installPrototypeFunction(env, receiver, "settings", methodIndex_XML_closure_classSettings);
    // Installed on the class object and not on its prototype, so scripts reach it as
    // XML.setSettings and not through an XML value.
    installPrototypeFunction(env, receiver, "setSettings", methodIndex_XML_closure_classSetSettings);
    installPrototypeFunction(env, receiver, "defaultSettings", methodIndex_XML_closure_classDefaultSettings);
    // The first index must be that of hasOwnProperty, the first name in the list, since the others
    // are counted from it.
    return initXmlPrototype(env, receiver, methodIndex_XML_closure_hasOwnProperty);
}

// Uses the same names as XML with another starting index, so each name leads to the XMLList
// version of the function. The settings functions are left out, as the settings belong to the XML
// class.
Atom XMLList_cinit(XMLListClass* receiver, MethodEnv* env)
{
    return initXmlPrototype(env, receiver, methodIndex_XMLList_closure_hasOwnProperty);
}

// Does not go through initXmlPrototype: it installs one function and puts no valueOf of its own on
// the prototype. As there, the properties are hidden after the install.
Atom QName_cinit(QNameClass* receiver, MethodEnv* env)
{
    installPrototypeFunction(env, receiver->prototypePtr(), "toString", methodIndex_QName_closure_toString);
    dontEnumPrototype(receiver->prototypePtr());
    return undefinedAtom;
}

// The three classes get Object as their base class, so Object must exist before this script runs.
// Its prototype is also where initXmlPrototype takes valueOf from.
Atom XML_script_init(ScriptObject* receiver, MethodEnv* env)
{
    ClassClosure* object = builtinClassOf(env, BuiltinClassId::Object);
    createScriptClass(env, receiver, classIndex_XML, object);
    createScriptClass(env, receiver, classIndex_XMLList, object);
    createScriptClass(env, receiver, classIndex_QName, object);
    return undefinedAtom;
}

} // namespace pondrak::corelib
