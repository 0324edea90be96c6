// describeType: the description tree of describeTypeJSON made into XML, element by element,
// each element a fresh copy of its template.

#include "abc/corelib.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/CompiledSupport.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/DescribeType/DescribeTypeFlags.h"
#include "vm/library/DescribeType/DescribeTypeNatives.h"
#include "vm/library/XML/XMLNatives.h"

namespace pondrak::corelib {

namespace {

// Asks describeTypeJSON for a description object and copies it into an XML tree.
// pondrak_describeType builds the root, fills it through describeTraits, then asks again for the
// instance traits and hangs them below a factory element. The describe functions share a pattern:
// walk an array-like, make an element, set its attributes, fill in its children and append it to
// the parent. Errors leave as script TypeErrors, so a tree may be half built when one is thrown.
Atom key(MethodEnv* env, const char* name)
{
    return coreOf(env)->internStringLatin1(name)->toAtom();
}

// o.name, with TypeError 1009 or 1010 for a null or undefined o.
Atom field(MethodEnv* env, Atom object, const char* name)
{
    // Undefined and null are told apart because they raise different errors. Callers chain field()
    // calls and rely on this check for the object in between.
    if (object == undefinedAtom)
        env->toplevel()->throwTypeError(kConvertUndefinedError);
    if (object == nullObjectAtom || object == nullStringAtom)
        env->toplevel()->throwTypeError(kConvertNullError);
    return getPublicProperty(env, object, name);
}

// Null has two atoms, one for objects and one for strings, and both must be tested. Undefined is
// not covered, so callers that allow it test it themselves.
bool isNull(Atom value)
{
    return value == nullObjectAtom || value == nullStringAtom;
}

// A new element of the template's name: the template of the package's script when its
// initializer made it, else one made from its text.
XMLObject* element(MethodEnv* env, const char* name)
{
    auto* xml = static_cast<XMLClass*>(builtinClassOf(env, BuiltinClassId::XML));
    std::string markup = std::string("<") + name + "/>";
    return xml->toXML(key(env, markup.c_str()))->copy();
}

void setAttribute(MethodEnv* env, XMLObject* x, const char* name, Atom value)
{
    // The "@" prefix makes the assignment set an attribute; without it the name would stand for a
    // child element.
    std::string attribute = std::string("@") + name;
    x->setAtomProperty(key(env, attribute.c_str()), value);
}

// Appends by assigning at index length() of the target's child list.
void append(XMLObject* target, XMLObject* child)
{
    XMLListObject* children = target->children();
    // The length is one past the last child, so the assignment adds a child and replaces none.
    children->setUintProperty(uint32_t(children->length()), child->toAtom());
}

XMLObject* checked(MethodEnv* env, XMLObject* x)
{
    // Gives x back unchanged, so the check can stand inside a call's argument list.
    if (!x)
        env->toplevel()->throwTypeError(kConvertNullError);
    return x;
}

// The values of an array-like, in index order; nothing for null.
template <typename Visit> void forEachValue(MethodEnv* env, Atom array, Visit visit)
{
    if (isNull(array) || array == undefinedAtom)
        return;
    ScriptObject* object = atomToScriptObject(array);
    // nextNameIndex takes the previous position and gives the next one: 0 starts the walk and a
    // result of 0 ends it. Visitors get values without their index; describeParams has its own
    // loop because it needs the names.
    for (int32_t index = object->nextNameIndex(0); index > 0; index = object->nextNameIndex(index))
        visit(object->nextValue(index));
    (void)env;
}

ArrayObject* asArray(MethodEnv* env, Atom value)
{
    // Null and undefined become nullptr, which describeMetadata takes as nothing to describe.
    // Another value that is not an array raises a TypeError naming its type and Array.
    if (isNull(value) || value == undefinedAtom)
        return nullptr;
    if (!isObjectAtom(value) || !atomToScriptObject(value)->asArray()) {
        env->toplevel()->throwTypeError(kCheckTypeFailedError, coreOf(env)->atomToErrorString(value),
            coreOf(env)->internStringLatin1("Array"));
    }
    return static_cast<ArrayObject*>(atomToScriptObject(value));
}

} // namespace

Atom pondrak_internal_describeParams(ScriptObject* receiver, XMLObject* x, Atom o, MethodEnv* env)
{
    // Tested before o, so a null element raises an error even when there are no parameters to add.
    checked(env, x);
    if (isNull(o) || o == undefinedAtom)
        return undefinedAtom;
    ScriptObject* parameters = atomToScriptObject(o);
    AvmCore* core = coreOf(env);
    for (int32_t index = parameters->nextNameIndex(0); index > 0; index = parameters->nextNameIndex(index)) {
        Atom name = parameters->nextName(index);
        Atom p = parameters->getAtomProperty(name);
        XMLObject* parameter = element(env, "parameter");
        // i + 1: the 1-based position of an index.
        Atom position = atomKind(name) == kIntptrType ? core->intToAtom(int32_t(atomGetIntptr(name)) + 1)
                                                      : String::concatStrings(core->atomToString(name),
                                                          core->cachedChar('1'))
                                                            ->toAtom();
        setAttribute(env, parameter, "index", position);
        setAttribute(env, parameter, "type", field(env, p, "type"));
        setAttribute(env, parameter, "optional", field(env, p, "optional"));
        append(x, parameter);
    }
    (void)receiver;
    return undefinedAtom;
}

Atom pondrak_internal_describeMetadata(ScriptObject*, XMLObject* x, ArrayObject* a, MethodEnv* env)
{
    checked(env, x);
    if (!a)
        return undefinedAtom;
    // Each metadata entry becomes an element with one arg child for each key and value pair. The
    // args go in before the entry is appended to x.
    forEachValue(env, a->toAtom(), [&](Atom m) {
        XMLObject* metadata = element(env, "metadata");
        setAttribute(env, metadata, "name", field(env, m, "name"));
        forEachValue(env, field(env, m, "value"), [&](Atom v) {
            XMLObject* arg = element(env, "arg");
            setAttribute(env, arg, "key", field(env, v, "key"));
            setAttribute(env, arg, "value", field(env, v, "value"));
            metadata->appendChild(arg->toAtom());
        });
        append(x, metadata);
    });
    return undefinedAtom;
}

Atom pondrak_internal_finish(ScriptObject* receiver, XMLObject* x, Atom o, MethodEnv* env)
{
    // Read before x is looked at, so a null o raises its error first. x itself is checked only
    // when there is something to add to it.
    Atom uri = field(env, o, "uri");
    if (!isNull(uri))
        setAttribute(env, checked(env, x), "uri", uri);
    Atom metadata = field(env, o, "metadata");
    if (!isNull(metadata))
        pondrak_internal_describeMetadata(receiver, x, asArray(env, metadata), env);
    return undefinedAtom;
}

// The order of the blocks is the order of the children in the result: base classes, interfaces,
// constructor, variables, accessors, methods, metadata. Moving a block changes the XML that
// scripts see.
Atom pondrak_internal_describeTraits(ScriptObject* receiver, XMLObject* x, Atom o, MethodEnv* env)
{
    checked(env, x);
    forEachValue(env, field(env, o, "bases"), [&](Atom base) {
        XMLObject* extends = element(env, "extendsClass");
        setAttribute(env, extends, "type", base);
        append(x, extends);
    });
    forEachValue(env, field(env, o, "interfaces"), [&](Atom implemented) {
        XMLObject* implements = element(env, "implementsInterface");
        setAttribute(env, implements, "type", implemented);
        append(x, implements);
    });
    Atom constructor = field(env, o, "constructor");
    // The test is for null and not for an empty list: a constructor without parameters still gives
    // an empty constructor element.
    if (!isNull(constructor)) {
        XMLObject* made = element(env, "constructor");
        pondrak_internal_describeParams(receiver, made, constructor, env);
        append(x, made);
    }
    AvmCore* core = coreOf(env);
    forEachValue(env, field(env, o, "variables"), [&](Atom t) {
        // Variables and constants arrive in one list and differ by their access value: "readonly"
        // gives a constant element, anything else a variable.
        bool constant = core->equals(field(env, t, "access"), key(env, "readonly")) == trueAtom;
        XMLObject* variable = element(env, constant ? "constant" : "variable");
        setAttribute(env, variable, "name", field(env, t, "name"));
        setAttribute(env, variable, "type", field(env, t, "type"));
        pondrak_internal_finish(receiver, variable, t, env);
        append(x, variable);
    });
    forEachValue(env, field(env, o, "accessors"), [&](Atom t) {
        XMLObject* accessor = element(env, "accessor");
        // Attributes are set in the order of this list.
        for (const char* name : { "name", "access", "type", "declaredBy" })
            setAttribute(env, accessor, name, field(env, t, name));
        pondrak_internal_finish(receiver, accessor, t, env);
        append(x, accessor);
    });
    forEachValue(env, field(env, o, "methods"), [&](Atom t) {
        XMLObject* method = element(env, "method");
        for (const char* name : { "name", "declaredBy", "returnType" })
            setAttribute(env, method, name, field(env, t, name));
        // Parameters are added before finish() adds the metadata, so parameter elements come first
        // inside a method.
        pondrak_internal_describeParams(receiver, method, field(env, t, "parameters"), env);
        pondrak_internal_finish(receiver, method, t, env);
        append(x, method);
    });
    pondrak_internal_describeMetadata(receiver, x, asArray(env, field(env, o, "metadata")), env);
    return undefinedAtom;
}

XMLObject* pondrak_describeType(ScriptObject* receiver, Atom value, uint32_t flags, MethodEnv* env)
{
    Atom o = DescribeTypeClass::describeTypeJSON(receiver, value, flags);
    XMLObject* x = element(env, "type");
    setAttribute(env, x, "name", field(env, o, "name"));
    // field() raises a TypeError when traits is null, so the reads of bases below need a
    // description that has traits.
    Atom traits = field(env, o, "traits");
    Atom bases = field(env, traits, "bases");
    Atom length = getPublicProperty(env, field(env, traits, "bases"), "length");
    // The first entry of bases becomes the base attribute. With an empty list the attribute is
    // left out, not set to an empty value.
    if (coreOf(env)->atomToNumber(length) != 0)
        setAttribute(env, x, "base", atomToScriptObject(bases)->getUintProperty(0));
    for (const char* name : { "isDynamic", "isFinal", "isStatic" })
        setAttribute(env, x, name, field(env, o, name));
    pondrak_internal_describeTraits(receiver, x, traits, env);
    // The same value is described a second time with USE_ITRAITS added to the caller's flags. A
    // null answer means there are no instance traits to show, and the result has no factory
    // element.
    Atom instance = DescribeTypeClass::describeTypeJSON(receiver, value, flags | describetype::USE_ITRAITS);
    if (!isNull(instance)) {
        XMLObject* factory = element(env, "factory");
        setAttribute(env, factory, "type", field(env, instance, "name"));
        // The factory is filled by the same function as the root, so both have the same layout of
        // children.
        pondrak_internal_describeTraits(receiver, factory, field(env, instance, "traits"), env);
        x->appendChild(factory->toAtom());
    }
    return x;
}

} // namespace pondrak::corelib
