#include "vm/exec/execution/LateBinding.h"

#include "vm/core/AvmCore.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/Multiname.h"
#include "vm/core/MultinameTable.h"
#include "vm/core/Namespace.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/core/Traits.h"
#include "vm/exec/execution/NativeInvoker.h"
#include "vm/exec/interpreter/Interpreter.h"
#include "vm/exec/types/VTable.h"

#include <cstring>

namespace pondrak {

namespace {

constexpr int32_t kNotImplementedError = 1001;
constexpr int32_t kAmbiguousBindingError = 1008;
constexpr int32_t kCallOfNonFunction = 1006;
constexpr int32_t kConstructOfNonFunction = 1007;
constexpr int32_t kCheckTypeFailed = 1034;
constexpr int32_t kAssignToMethod = 1037;
constexpr int32_t kInstanceofNonClass = 1040;
constexpr int32_t kIsTypeNotClass = 1041;
constexpr int32_t kCannotCallMethodAsConstructor = 1064;
constexpr int32_t kReadOnlyProperty = 1074;
constexpr int32_t kWriteOnlyProperty = 1077;
constexpr int32_t kNotConstructor = 1115;
constexpr int32_t kTypeApplicationOnNonParameterized = 1127;
constexpr uint32_t kCompatibilityConstructAnyObject = 0x2;

bool isObject(Atom atom)
{
    return atomKind(atom) == kObjectType && atom >= 4;
}

ScriptObject* asObject(Atom atom)
{
    return static_cast<ScriptObject*>(atomPointer(atom));
}

// The loader keys a type's names by their text and the namespace's kind and URI; a private
// namespace is known only to the block that made it, so no run-time name reaches it.
Binding findLoaderBinding(Traits* traits, const StackUTF8String& name, Namespace* ns)
{
    if (!ns || ns->kind() == Namespace::Private)
        return {};
    StackUTF8String uri(ns->uri());
    QualifiedName key { { name.c_str(), size_t(name.length()) },
        { NamespaceKind(ns->kind()), { uri.c_str(), size_t(uri.length()) } } };
    return traits->findBinding(key);
}

// The binding of name in the loader's tables of traits; kAmbiguous when two namespaces of
// a set give different bindings.
uintptr_t findLoaderBindingWord(Traits* traits, const Multiname& name)
{
    StackUTF8String text(name.name());
    NamespaceSet* set = name.namespaceSet();
    if (!set)
        return findLoaderBinding(traits, text, name.singleNamespace()).word;
    uintptr_t found = 0;
    for (int32_t i = 0; i < set->count(); ++i) {
        uint32_t word = findLoaderBinding(traits, text, name.namespaceAt(i)).word;
        if (!word || word == found)
            continue;
        if (found)
            return MultinameTable::kAmbiguous;
        found = word;
    }
    return found;
}

bool isXmlOrXmlList(Atom atom)
{
    return AvmCore::isObjectOfBuiltinTypes(atom, (1u << BUILTIN_xml) | (1u << BUILTIN_xmlList));
}

bool hasPublicNamespace(const Multiname& name)
{
    if (NamespaceSet* set = name.namespaceSet())
        return set->containsAnyPublicNamespace();
    Namespace* ns = name.singleNamespace();
    return ns && ns->isPublic();
}

} // namespace

// Calls a method environment with argv[0] the receiver and argv[1..argc] the arguments.
static Atom invokeEnvironment(Toplevel*, MethodEnv* env, int32_t argc, Atom* argv)
{
    return env->invoke(argc, argv);
}

static MethodEnv* methodEnvAt(Toplevel* toplevel, VTable* vtable, uint32_t id)
{
    MethodEnv* env = vtable ? vtable->methodEnv(id) : nullptr;
    if (!env)
        toplevel->throwError(kNotImplementedError);
    return env;
}

// Bindings.

Binding Toplevel::getBinding(Traits* traits, const Multiname& name)
{
    Traits* declarer = nullptr;
    return findBindingAndDeclarer(traits, name, declarer);
}

Binding Toplevel::getBindingForCall(Traits* traits, const Multiname& name)
{
    return getBinding(traits, name);
}

Binding Toplevel::findBindingAndDeclarer(Traits* traits, const Multiname& name, Traits*& declarer)
{
    declarer = nullptr;
    if (!traits || name.isAttribute() || name.isRuntime() || !name.name() || name.isAnyNamespace())
        return {};
    uintptr_t word;
    if (TraitsBindings* bindings = traits->getTraitsBindings())
        word = TraitsBindings::findBindingAndDeclarer(bindings, name, declarer);
    else
        word = findLoaderBindingWord(traits, name);
    if (word == MultinameTable::kAmbiguous)
        throwTypeError(kAmbiguousBindingError, m_core->multinameToErrorString(&name));
    if (word && !declarer)
        declarer = traits;
    return { uint32_t(word) };
}

VTable* Toplevel::vtableOf(Atom value)
{
    return vtableOfTraits(toTraits(value));
}

// Reading and writing.

Atom Toplevel::getProperty(Atom object, const Multiname& name, VTable* vtable)
{
    Traits* traits = vtable ? vtable->traits() : toTraits(object);
    Binding binding = getBinding(traits, name);
    switch (binding.kind()) {
    case BindingKind::None:
        break;
    case BindingKind::Method: {
        if (isXmlOrXmlList(object) && hasPublicNamespace(name))
            return asObject(object)->getMultinameProperty(name);
        MethodEnv* env = methodEnvAt(this, vtable, binding.index());
        if (!m_methodClosureClass)
            throwError(kNotImplementedError);
        return m_methodClosureClass->createBoundMethod(env, object)->toAtom();
    }
    case BindingKind::Getter:
    case BindingKind::GetSet: {
        Atom argv[1] = { object };
        return invokeEnvironment(this, methodEnvAt(this, vtable, binding.index()), 0, argv);
    }
    case BindingKind::Setter:
        throwReferenceError(kWriteOnlyProperty, &name, traits);
    case BindingKind::Var:
    case BindingKind::Const:
        return asObject(object)->getSlotAtom(binding.index());
    default:
        return undefinedAtom;
    }
    if (isObject(object))
        return asObject(object)->getMultinameProperty(name);
    // A primitive reads its class's prototype chain.
    if (!ScriptObject::isValidDynamicName(name))
        throwReferenceError(kReadSealedError, &name, traits);
    ScriptObject* prototype = toPrototype(object);
    if (!prototype)
        throwReferenceError(kReadSealedError, &name, traits);
    return prototype->findOnPrototypeChain(name.name()->toAtom(), prototype, traits);
}

void Toplevel::setProperty(Atom object, const Multiname& name, Atom value, VTable* vtable)
{
    Traits* traits = vtable ? vtable->traits() : toTraits(object);
    setPropertyBound(object, name, value, vtable, getBinding(traits, name));
}

void Toplevel::setPropertyBound(Atom object, const Multiname& name, Atom value, VTable* vtable, Binding binding)
{
    switch (binding.kind()) {
    case BindingKind::None:
        if (isObject(object))
            return asObject(object)->setMultinameProperty(name, value);
        throwReferenceError(kWriteSealedError, &name, vtable ? vtable->traits() : toTraits(object));
    case BindingKind::Method:
        if (isXmlOrXmlList(object) && hasPublicNamespace(name))
            return asObject(object)->setMultinameProperty(name, value);
        throwReferenceError(kAssignToMethod, &name, vtable ? vtable->traits() : toTraits(object));
    case BindingKind::Var:
        return asObject(object)->coerceAndSetSlotAtom(binding.index(), value);
    case BindingKind::Const:
    case BindingKind::Getter:
        throwReferenceError(kReadOnlyProperty, &name, vtable ? vtable->traits() : toTraits(object));
    case BindingKind::Setter:
    case BindingKind::GetSet: {
        Atom argv[2] = { object, value };
        invokeEnvironment(this, methodEnvAt(this, vtable, binding.index() + 1), 1, argv);
        return;
    }
    default:
        return;
    }
}

Atom Toplevel::getPublicProperty(Atom object, String* name)
{
    Multiname multiname(m_core->findPublicNamespace(), name);
    return getProperty(object, multiname, vtableOf(object));
}

void Toplevel::setPublicProperty(Atom object, String* name, Atom value)
{
    Multiname multiname(m_core->findPublicNamespace(), name);
    setProperty(object, multiname, value, vtableOf(object));
}

bool Toplevel::hasProperty(Atom object, const Multiname& name, VTable* vtable)
{
    Traits* traits = vtable ? vtable->traits() : toTraits(object);
    // Kind 4 is reserved: a binding that names nothing.
    if (uint32_t kind = getBinding(traits, name).word & 7)
        return kind != 4;
    if (!ScriptObject::isValidDynamicName(name))
        return false;
    ScriptObject* start = isObject(object) ? asObject(object) : toPrototype(object);
    for (ScriptObject* o = start; o; o = o->getDelegate()) {
        if (o->hasMultinameProperty(name))
            return true;
    }
    return false;
}

// Calling and constructing.

Atom Toplevel::callProperty(
    Atom receiver, const Multiname& name, int32_t argc, Atom* argv, VTable* vtable, Binding binding)
{
    Atom function;
    switch (binding.kind()) {
    case BindingKind::Method:
        argv[0] = receiver;
        return invokeEnvironment(this, methodEnvAt(this, vtable, binding.index()), argc, argv);
    case BindingKind::Var:
    case BindingKind::Const:
        function = asObject(receiver)->getSlotAtom(binding.index());
        break;
    case BindingKind::Getter:
    case BindingKind::GetSet: {
        Atom getterArgv[1] = { receiver };
        function = invokeEnvironment(this, methodEnvAt(this, vtable, binding.index()), 0, getterArgv);
        break;
    }
    case BindingKind::Setter:
        throwReferenceError(kWriteOnlyProperty, &name, vtable ? vtable->traits() : toTraits(receiver));
    case BindingKind::None:
        if (isObject(receiver))
            return asObject(receiver)->callProperty(name, argc, argv);
        if (ScriptObject* prototype = toPrototype(receiver))
            function = prototype->getMultinameProperty(name);
        else
            function = undefinedAtom;
        break;
    default:
        function = undefinedAtom;
        break;
    }
    if (!isObject(function))
        throwTypeError(kCallOfNonFunction, m_core->strings().value);
    argv[0] = receiver;
    return asObject(function)->call(argc, argv);
}

Atom Toplevel::constructProperty(const Multiname& name, int32_t argc, Atom* argv, VTable* vtable)
{
    Atom receiver = argv[0];
    Traits* traits = vtable ? vtable->traits() : toTraits(receiver);
    Binding binding = getBinding(traits, name);
    Atom constructor;
    switch (binding.kind()) {
    case BindingKind::Method:
        throwTypeError(kCannotCallMethodAsConstructor, m_core->multinameToErrorString(&name));
    case BindingKind::Var:
    case BindingKind::Const: {
        constructor = asObject(receiver)->getSlotAtom(binding.index());
        BuiltinTraits& builtins = m_core->builtinTraits();
        bool constructible = isObject(constructor)
            && (derivesFrom(asObject(constructor)->traits(), builtins.classTraits)
                || derivesFrom(asObject(constructor)->traits(), builtins.functionTraits));
        if (constructible)
            break;
        if (!(m_core->currentCompatibilityFlags() & kCompatibilityConstructAnyObject))
            throwTypeError(kNotConstructor, m_core->multinameToErrorString(&name));
        if (constructor < 4 || !isObject(constructor))
            throwTypeError(kConstructOfNonFunction);
        break;
    }
    case BindingKind::Getter:
    case BindingKind::GetSet: {
        Atom getterArgv[1] = { receiver };
        constructor = invokeEnvironment(this, methodEnvAt(this, vtable, binding.index()), 0, getterArgv);
        if (!isObject(constructor))
            throwTypeError(kConstructOfNonFunction);
        break;
    }
    case BindingKind::Setter:
        throwReferenceError(kWriteOnlyProperty, &name, traits);
    default: {
        ScriptObject* object = isObject(receiver) ? asObject(receiver) : toPrototype(receiver);
        if (!object)
            throwTypeError(kConstructOfNonFunction);
        argv[0] = object->toAtom();
        constructor = object->getMultinameProperty(name);
        if (!isObject(constructor))
            throwTypeError(kConstructOfNonFunction);
        break;
    }
    }
    return asObject(constructor)->construct(argc, argv);
}

Atom Toplevel::callFunction(Atom function, int32_t argc, Atom* argv)
{
    jitterCall();
    if (!isObject(function))
        throwTypeError(kCallOfNonFunction, m_core->strings().value);
    return asObject(function)->call(argc, argv);
}

Atom Toplevel::callScriptFunction(ScriptObject* function, int32_t argc, Atom* argv)
{
    jitterCall();
    return function->call(argc, argv);
}

Atom Toplevel::callScriptFunctionNoArgs(ScriptObject* function)
{
    jitterCall();
    Atom argv[1] = { nullObjectAtom };
    return function->call(0, argv);
}

Atom Toplevel::applyTypeArguments(Atom factory, int32_t argc, Atom* argv)
{
    if (!isObject(factory))
        throwTypeError(kTypeApplicationOnNonParameterized);
    return asObject(factory)->applyTypeArgs(argc, argv);
}

// Types.

bool Toplevel::derivesFrom(Traits* valueType, Traits* target)
{
    return valueType && target && valueType->isSubtypeOf(target);
}

Atom Toplevel::coerce(Atom value, Traits* type)
{
    if (!type)
        return value;
    switch (type->builtinType()) {
    case BUILTIN_any:
        return value;
    case BUILTIN_boolean:
        return m_core->atomToBooleanAtom(value);
    case BUILTIN_int:
        return AvmCore::intToAtom(m_core->atomToInt32(value));
    case BUILTIN_uint:
        return AvmCore::uintToAtom(uint32_t(m_core->atomToInt32(value)));
    case BUILTIN_number:
        return m_core->numberAtom(value);
    case BUILTIN_object:
        return value == undefinedAtom ? nullObjectAtom : value;
    case BUILTIN_string:
        return isNullOrUndefined(value) ? nullStringAtom : m_core->atomToString(value)->toAtom();
    case BUILTIN_void:
        if (isNullOrUndefined(value))
            return undefinedAtom;
        break;
    default:
        if (isNullOrUndefined(value))
            return nullObjectAtom;
        break;
    }
    if (valueDerivesFrom(value, type))
        return value;
    throwTypeError(kCheckTypeFailed, m_core->atomToErrorString(value), m_core->traitsToErrorString(type));
}

bool Toplevel::valueDerivesFrom(Atom value, Traits* type)
{
    if (isNullOrUndefined(value))
        return false;
    if (isObject(value))
        return derivesFrom(asObject(value)->traits(), type);
    // Primitives test against their own class: integers against int, doubles against Number.
    uint8_t builtin;
    switch (atomKind(value)) {
    case kStringType:
        builtin = BUILTIN_string;
        break;
    case kNamespaceType:
        builtin = BUILTIN_namespace;
        break;
    case kBooleanType:
        builtin = BUILTIN_boolean;
        break;
    case kIntptrType:
        builtin = BUILTIN_int;
        break;
    default:
        builtin = BUILTIN_number;
        break;
    }
    return type->builtinType() == builtin;
}

Atom Toplevel::instanceOf(Atom value, Atom classOrFunction)
{
    BuiltinTraits& builtins = m_core->builtinTraits();
    bool callable = isObject(classOrFunction)
        && (m_core->isOfType(classOrFunction, builtins.classTraits)
            || m_core->isOfType(classOrFunction, builtins.functionTraits));
    if (!callable)
        throwTypeError(kInstanceofNonClass);
    if (value < 4)
        return falseAtom;
    ScriptObject* prototype = prototypeOf(asObject(classOrFunction));
    for (ScriptObject* o = toPrototype(value); o; o = o->getDelegate()) {
        if (o == prototype)
            return trueAtom;
    }
    return falseAtom;
}

Atom Toplevel::inOperator(Atom name, Atom object)
{
    Traits* traits = toTraits(object);
    ScriptObject* start = isObject(object) ? asObject(object) : toPrototype(object);
    if (isObject(name) && isObject(object) && traits->isDictionary()) {
        if (start->hasAtomProperty(name))
            return trueAtom;
        name = m_core->internStringAtom(name)->toAtom();
        start = start->getDelegate();
    } else if (atomKind(name) == kIntptrType && atomGetIntptr(name) >= 0 && atomGetIntptr(name) <= 0xFFFFFFFF) {
        return start && start->hasUintProperty(uint32_t(atomGetIntptr(name))) ? trueAtom : falseAtom;
    } else {
        String* interned = m_core->internStringAtom(name);
        Multiname multiname(m_core->findPublicNamespace(), interned);
        if (getBinding(traits, multiname).word)
            return trueAtom;
        name = interned->toAtom();
    }
    for (ScriptObject* o = start; o; o = o->getDelegate()) {
        if (o->hasAtomProperty(name))
            return trueAtom;
    }
    return falseAtom;
}

Traits* Toplevel::instanceTraitsOfClass(Atom classValue)
{
    Traits* traits = toTraits(classValue);
    if (!isObject(classValue) || !traits->instanceTraits())
        throwTypeError(kIsTypeNotClass);
    return traits->instanceTraits();
}

// The helpers of compiled code.

Atom aotCoerceObject(MethodEnv* env, Atom value, Traits* classTraits)
{
    if (value <= undefinedAtom)
        return value;
    if (isObject(value) && Toplevel::derivesFrom(asObject(value)->traits(), classTraits))
        return value;
    Toplevel* toplevel = env->toplevel();
    AvmCore* core = toplevel->core();
    toplevel->throwTypeError(kCheckTypeFailed, core->atomToErrorString(value), core->traitsToErrorString(classTraits));
}

Atom aotCoerceNamespace(MethodEnv* env, Atom value)
{
    if (value <= undefinedAtom || atomKind(value) == kNamespaceType)
        return value;
    Toplevel* toplevel = env->toplevel();
    AvmCore* core = toplevel->core();
    toplevel->throwTypeError(kCheckTypeFailed, core->atomToErrorString(value),
        core->traitsToErrorString(core->builtinTraits().namespaceTraits));
}

ScriptObject* aotFindDefinitionCached(ScriptObject** slot, uint32_t multinameIndex, MethodFrame* frame)
{
    if (*slot)
        return *slot;
    // FIXME: MethodEnv::findDefinition of the pool's multiname, stored with the
    // reference-counting barrier, once method environments find definitions.
    (void)multinameIndex;
    MethodEnv* env = frame ? frame->env() : nullptr;
    Toplevel* toplevel = env ? env->toplevel() : AvmCore::threadToplevel();
    toplevel->throwError(kNotImplementedError, toplevel->core()->newStringLatin1("findDefinition"));
}

// Domain memory.

namespace {

template <typename T> T loadLittleEndian(const uint8_t* address)
{
    T value;
    std::memcpy(&value, address, sizeof value);
    return value;
}

template <typename T> void storeLittleEndian(uint8_t* address, T value)
{
    std::memcpy(address, &value, sizeof value);
}

} // namespace

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "domain memory is read in the machine's byte order");

uint32_t domainMemoryLoadU8(const uint8_t* address)
{
    return *address;
}

uint32_t domainMemoryLoadU16(const uint8_t* address)
{
    return loadLittleEndian<uint16_t>(address);
}

int32_t domainMemoryLoadI32(const uint8_t* address)
{
    return loadLittleEndian<int32_t>(address);
}

double domainMemoryLoadF32(const uint8_t* address)
{
    return loadLittleEndian<float>(address);
}

double domainMemoryLoadF64(const uint8_t* address)
{
    return loadLittleEndian<double>(address);
}

void domainMemoryStoreI8(uint8_t* address, int32_t value)
{
    *address = uint8_t(value);
}

void domainMemoryStoreI16(uint8_t* address, int32_t value)
{
    storeLittleEndian(address, uint16_t(value));
}

void domainMemoryStoreI32(uint8_t* address, int32_t value)
{
    storeLittleEndian(address, value);
}

void domainMemoryStoreF32(uint8_t* address, double value)
{
    storeLittleEndian(address, float(value));
}

void domainMemoryStoreF64(uint8_t* address, double value)
{
    storeLittleEndian(address, value);
}

} // namespace pondrak
