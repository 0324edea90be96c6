#include "vm/library/Object/ObjectNatives.h"

#include "vm/core/AvmCore.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/String.h"
#include "vm/library/NativeClassFactory.h"
#include "vm/library/NativeToplevel.h"

#include <optional>

namespace pondrak {

namespace {

bool isNull(Atom atom)
{
    return atom < undefinedAtom;
}

ScriptObject* asObject(Atom atom)
{
    if (atomKind(atom) != kObjectType || isNull(atom))
        return nullptr;
    return static_cast<ScriptObject*>(atomPointer(atom));
}

// The builtin class of a primitive value: String, Namespace, Boolean, or Number for
// integers and doubles alike. Nothing for objects, null and undefined.
std::optional<BuiltinClassId> primitiveClass(Atom atom)
{
    if (isNullOrUndefined(atom))
        return std::nullopt;
    switch (atomKind(atom)) {
    case kStringType:
        return BuiltinClassId::String;
    case kNamespaceType:
        return BuiltinClassId::Namespace;
    case kBooleanType:
        return BuiltinClassId::Boolean;
    case kIntptrType:
    case kDoubleType:
        return BuiltinClassId::Number;
    default:
        return std::nullopt;
    }
}

const char* builtinClassName(BuiltinClassId id)
{
    switch (id) {
    case BuiltinClassId::String:
        return "String";
    case BuiltinClassId::Namespace:
        return "Namespace";
    case BuiltinClassId::Boolean:
        return "Boolean";
    default:
        return "Number";
    }
}

// The argument that calling or constructing Object hands back unchanged, if there is one.
std::optional<Atom> usableArgument(int32_t argc, const Atom* argv)
{
    if (argc >= 1 && !isNullOrUndefined(argv[1]))
        return argv[1];
    return std::nullopt;
}

} // namespace

Atom ObjectClass::construct(int32_t argc, Atom* argv)
{
    if (std::optional<Atom> argument = usableArgument(argc, argv))
        return *argument;
    return m_model->newPlainObject();
}

Atom ObjectClass::call(int32_t argc, Atom* argv)
{
    if (std::optional<Atom> argument = usableArgument(argc, argv))
        return *argument;
    return construct(argc, argv);
}

String* ObjectClass::internName(String* name)
{
    AvmCore* core = m_toplevel->core();
    return name ? core->internString(name) : core->internConstantStringLatin1("null");
}

bool ObjectClass::_hasOwnProperty(Atom receiver, String* name)
{
    name = internName(name);
    if (ScriptObject* object = asObject(receiver))
        return m_model->bindsPublicly(object, name) || m_model->hasAtomProperty(object, name->toAtom());
    if (std::optional<BuiltinClassId> id = primitiveClass(receiver))
        return m_model->builtinBindsPublicly(*id, name);
    return false;
}

bool ObjectClass::_propertyIsEnumerable(Atom receiver, String* name)
{
    name = internName(name);
    if (ScriptObject* object = asObject(receiver))
        return m_model->getAtomPropertyIsEnumerable(object, name->toAtom());
    if (atomKind(receiver) == kNamespaceType && !isNull(receiver))
        return name->equalsLatin1("uri") || name->equalsLatin1("prefix");
    return false;
}

void ObjectClass::_setPropertyIsEnumerable(Atom receiver, String* name, bool enumerable)
{
    name = internName(name);
    if (ScriptObject* object = asObject(receiver))
        return m_model->setAtomPropertyIsEnumerable(object, name->toAtom(), enumerable);
    m_toplevel->throwErrorOfClass(BuiltinClassId::ReferenceError, kWriteSealedError, name,
        m_toplevel->core()->newConstantStringLatin1("class Object"));
}

bool ObjectClass::_isPrototypeOf(Atom receiver, Atom value)
{
    if (isNullOrUndefined(value))
        return false;
    Atom link;
    if (ScriptObject* object = asObject(value))
        link = m_model->prototypeLink(object);
    else if (std::optional<BuiltinClassId> id = primitiveClass(value))
        link = m_model->builtinPrototype(*id);
    else
        return false;
    while (ScriptObject* prototype = asObject(link)) {
        if (link == receiver)
            return true;
        link = m_model->prototypeLink(prototype);
    }
    return false;
}

String* ObjectClass::_toString(Atom receiver)
{
    if (ScriptObject* object = asObject(receiver))
        return m_model->formatObjectString(object);
    if (receiver == undefinedAtom)
        m_toplevel->throwTypeError(kConvertUndefinedError);
    std::optional<BuiltinClassId> id = primitiveClass(receiver);
    if (!id)
        m_toplevel->throwTypeError(kConvertNullError);
    AvmCore* core = m_toplevel->core();
    String* named = core->concatStrings(
        core->newConstantStringLatin1("[object "), core->newConstantStringLatin1(builtinClassName(*id)));
    return core->concatStrings(named, core->cachedChar(']'));
}

ClassClosure* ObjectClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<ObjectClass>(cvtable);
}

} // namespace pondrak
