#include "vm/core/Toplevel.h"

#include "vm/core/AvmCore.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/Multiname.h"
#include "vm/core/MultinameTable.h"
#include "vm/core/Namespace.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"
#include "vm/core/Traits.h"
#include "vm/core/VTable.h"

namespace pondrak {

namespace {

constexpr uint32_t kCompatibilityConstructAnyObject = 0x2;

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
    const void* ns = name.isNamespaceSet() ? static_cast<const void*>(name.namespaceSet()) : name.singleNamespace();
    BindingCacheEntry* cache = bindingCache();
    BindingCacheEntry* entry = nullptr;
    if (cache) {
        uintptr_t hash = reinterpret_cast<uintptr_t>(traits) ^ (reinterpret_cast<uintptr_t>(name.name()) >> 3)
            ^ (reinterpret_cast<uintptr_t>(ns) >> 5);
        entry = &cache[(hash ^ (hash >> 8)) % kBindingCacheSize];
        if (entry->traits == traits && entry->name == name.name() && entry->ns == ns) {
            declarer = entry->word ? traits : nullptr;
            return { entry->word };
        }
    }
    uintptr_t word;
    if (TraitsBindings* bindings = traits->getTraitsBindings())
        word = TraitsBindings::findBindingAndDeclarer(bindings, name, declarer);
    else
        word = findLoaderBindingWord(traits, name);
    if (word == MultinameTable::kAmbiguous)
        throwTypeError(kAmbiguousBindingError, m_core->multinameToErrorString(&name));
    if (word && !declarer)
        declarer = traits;
    // Misses are kept too (dynamic names ask again and again); the declarer of a protected
    // member is not, so lookups that ask for one use the tables themselves.
    if (entry && (!word || declarer == traits))
        fillBindingCacheEntry(entry, traits, name.name(), ns, uint32_t(word));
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
            return atomToScriptObject(object)->getMultinameProperty(name);
        MethodEnv* env = methodEnvAt(this, vtable, binding.index());
        if (!m_methodClosureClass)
            throwNotImplementedError("MethodClosure");
        return m_methodClosureClass->createBoundMethod(env, object)->toAtom();
    }
    case BindingKind::Getter:
    case BindingKind::GetSet: {
        Atom argv[1] = { object };
        return invokeMethodEnv(methodEnvAt(this, vtable, binding.index()), 0, argv);
    }
    case BindingKind::Setter:
        throwReferenceError(kWriteOnlyError, &name, traits);
    case BindingKind::Var:
    case BindingKind::Const:
        return atomToScriptObject(object)->getSlotAtom(binding.index());
    default:
        return undefinedAtom;
    }
    if (isObjectAtom(object))
        return atomToScriptObject(object)->getMultinameProperty(name);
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
        if (isObjectAtom(object))
            return atomToScriptObject(object)->setMultinameProperty(name, value);
        throwReferenceError(kWriteSealedError, &name, vtable ? vtable->traits() : toTraits(object));
    case BindingKind::Method:
        if (isXmlOrXmlList(object) && hasPublicNamespace(name))
            return atomToScriptObject(object)->setMultinameProperty(name, value);
        throwReferenceError(kCannotAssignToMethodError, &name, vtable ? vtable->traits() : toTraits(object));
    case BindingKind::Var:
        return atomToScriptObject(object)->coerceAndSetSlotAtom(binding.index(), value);
    case BindingKind::Const:
    case BindingKind::Getter:
        throwReferenceError(kConstWriteError, &name, vtable ? vtable->traits() : toTraits(object));
    case BindingKind::Setter:
    case BindingKind::GetSet: {
        Atom argv[2] = { object, value };
        invokeMethodEnv(methodEnvAt(this, vtable, binding.index() + 1), 1, argv);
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
    ScriptObject* start = isObjectAtom(object) ? atomToScriptObject(object) : toPrototype(object);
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
        return invokeMethodEnv(methodEnvAt(this, vtable, binding.index()), argc, argv);
    case BindingKind::Var:
    case BindingKind::Const:
        function = atomToScriptObject(receiver)->getSlotAtom(binding.index());
        break;
    case BindingKind::Getter:
    case BindingKind::GetSet: {
        Atom getterArgv[1] = { receiver };
        function = invokeMethodEnv(methodEnvAt(this, vtable, binding.index()), 0, getterArgv);
        break;
    }
    case BindingKind::Setter:
        throwReferenceError(kWriteOnlyError, &name, vtable ? vtable->traits() : toTraits(receiver));
    case BindingKind::None:
        if (isObjectAtom(receiver))
            return atomToScriptObject(receiver)->callProperty(name, argc, argv);
        // A primitive's prototype chain holds public names only; the error names the
        // primitive's type, not its prototype's.
        if (!ScriptObject::isValidDynamicName(name))
            throwReferenceError(kReadSealedError, &name, vtable ? vtable->traits() : toTraits(receiver));
        if (ScriptObject* prototype = toPrototype(receiver))
            function = prototype->getMultinameProperty(name);
        else
            function = undefinedAtom;
        break;
    default:
        function = undefinedAtom;
        break;
    }
    if (!isObjectAtom(function))
        throwTypeError(kCallOfNonFunctionError, m_core->strings().value);
    argv[0] = receiver;
    return atomToScriptObject(function)->call(argc, argv);
}

Atom Toplevel::constructProperty(const Multiname& name, int32_t argc, Atom* argv, VTable* vtable)
{
    return constructorOfProperty(name, argv, vtable)->construct(argc, argv);
}

ScriptObject* Toplevel::constructorOfProperty(const Multiname& name, Atom* argv, VTable* vtable)
{
    Atom receiver = argv[0];
    Traits* traits = vtable ? vtable->traits() : toTraits(receiver);
    Binding binding = getBinding(traits, name);
    Atom constructor;
    switch (binding.kind()) {
    case BindingKind::Method:
        throwTypeError(kNotAConstructorMethodError, m_core->multinameToErrorString(&name));
    case BindingKind::Var:
    case BindingKind::Const: {
        constructor = atomToScriptObject(receiver)->getSlotAtom(binding.index());
        BuiltinTraits& builtins = m_core->builtinTraits();
        bool constructible = isObjectAtom(constructor)
            && (derivesFrom(atomToScriptObject(constructor)->traits(), builtins.classTraits)
                || derivesFrom(atomToScriptObject(constructor)->traits(), builtins.functionTraits));
        if (constructible)
            break;
        if (!(m_core->currentCompatibilityFlags() & kCompatibilityConstructAnyObject))
            throwTypeError(kNotConstructorError, m_core->multinameToErrorString(&name));
        if (constructor < 4 || !isObjectAtom(constructor))
            throwTypeError(kConstructOfNonFunctionError);
        break;
    }
    case BindingKind::Getter:
    case BindingKind::GetSet: {
        Atom getterArgv[1] = { receiver };
        constructor = invokeMethodEnv(methodEnvAt(this, vtable, binding.index()), 0, getterArgv);
        if (!isObjectAtom(constructor))
            throwTypeError(kConstructOfNonFunctionError);
        break;
    }
    case BindingKind::Setter:
        throwReferenceError(kWriteOnlyError, &name, traits);
    default: {
        ScriptObject* object = isObjectAtom(receiver) ? atomToScriptObject(receiver) : toPrototype(receiver);
        if (!object)
            throwTypeError(kConstructOfNonFunctionError);
        argv[0] = object->toAtom();
        constructor = object->getMultinameProperty(name);
        if (!isObjectAtom(constructor))
            throwTypeError(kConstructOfNonFunctionError);
        break;
    }
    }
    return atomToScriptObject(constructor);
}

Atom Toplevel::callFunction(Atom function, int32_t argc, Atom* argv)
{
    jitterCall();
    if (!isObjectAtom(function))
        throwTypeError(kCallOfNonFunctionError, m_core->strings().value);
    return atomToScriptObject(function)->call(argc, argv);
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
    if (!isObjectAtom(factory))
        throwTypeError(kTypeAppOfNonParamTypeError);
    return atomToScriptObject(factory)->applyTypeArgs(argc, argv);
}

Atom Toplevel::inOperator(Atom name, Atom object)
{
    // The name as an interned string, whatever kind of value it is.
    auto internedName = [this](Atom value) {
        if (atomKind(value) == kStringType && value != nullStringAtom)
            return m_core->internStringAtom(value);
        // An object without a text of its own is looked up as "null".
        String* text = m_core->atomToString(value);
        return m_core->internString(text ? text : m_core->strings().null);
    };
    Traits* traits = toTraits(object);
    ScriptObject* start = isObjectAtom(object) ? atomToScriptObject(object) : toPrototype(object);
    if (isObjectAtom(name) && isObjectAtom(object) && traits->isDictionary()) {
        if (start->hasAtomProperty(name))
            return trueAtom;
        name = internedName(name)->toAtom();
        start = start->getDelegate();
    } else if (atomKind(name) == kIntptrType && atomGetIntptr(name) >= 0 && atomGetIntptr(name) <= 0xFFFFFFFF) {
        return start && start->hasUintProperty(uint32_t(atomGetIntptr(name))) ? trueAtom : falseAtom;
    } else {
        String* interned = internedName(name);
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

} // namespace pondrak
