#include "vm/core/Toplevel.h"

#include "gc/GC.h"
#include "gc/GCRoot.h"
#include "platform/VMPI.h"
#include "vm/core/AvmCore.h"
#include "vm/core/BlockNumbers.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/GlobalFunctions.h"
#include "vm/core/HeapHashtable.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/Multiname.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/SerializationGeneration.h"
#include "vm/core/SharedObjectRegistry.h"
#include "vm/core/String.h"
#include "vm/core/XMLText.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace pondrak {

// The registries, made on first use. The roots keep the collected tables alive for as long
// as the toplevel lives. They cover the fields before any table is made: each table's
// allocation may run a collection, which must find the tables made before it.
struct Toplevel::Registries {
    explicit Registries(grumel::GC* gc)
        : root(gc, &aliasTable, sizeof(HeapHashtable*) * 2)
        , sharedRoot(gc, &sharedObjects, sizeof(sharedObjects))
    {
        sharedObjects.emplace(gc);
        aliasTable = new (gc) HeapHashtable(gc);
        classToAlias = new (gc) HeapHashtable(gc, 2);
    }

    std::optional<SharedObjectRegistry> sharedObjects;
    HeapHashtable* aliasTable { nullptr };
    HeapHashtable* classToAlias { nullptr };
    grumel::GCRoot root;
    grumel::GCRoot sharedRoot;
};

Toplevel::Toplevel(AvmCore* core, BuiltinClassSource* builtinClasses)
    : m_core(core)
    , m_builtinClasses(builtinClasses)
{
}

Toplevel::~Toplevel()
{
    if (!m_bindingCache)
        return;
    for (uint32_t i = 0; i < kBindingCacheSize; i++) {
        grumel::GC::clearRCSlot(&m_bindingCache[i].name);
        grumel::GC::clearRCSlot(&m_bindingCache[i].ns);
    }
}

Toplevel::BindingCacheEntry* Toplevel::bindingCache()
{
    if (!m_bindingCache && m_core) {
        m_bindingCache = std::make_unique<BindingCacheEntry[]>(kBindingCacheSize);
        m_bindingCacheRoot = std::make_unique<grumel::GCRoot>(
            m_core->gc(), m_bindingCache.get(), sizeof(BindingCacheEntry) * kBindingCacheSize);
    }
    return m_bindingCache.get();
}

void Toplevel::fillBindingCacheEntry(
    BindingCacheEntry* entry, Traits* traits, String* name, const void* ns, uint32_t word)
{
    entry->traits = traits;
    entry->word = word;
    // A namespace is counted; a namespace set is not reference-counted and the count
    // leaves it alone.
    grumel::GC::writeBarrierRCSlot(&entry->name, reinterpret_cast<uintptr_t>(name));
    grumel::GC::writeBarrierRCSlot(&entry->ns, reinterpret_cast<uintptr_t>(ns));
}

Toplevel::Registries& Toplevel::registries()
{
    if (!m_registries)
        m_registries = std::make_unique<Registries>(m_core->gc());
    return *m_registries;
}

ClassClosure* Toplevel::builtinClass(BuiltinClassId id)
{
    return m_builtinClasses ? m_builtinClasses->getClass(int32_t(id)) : nullptr;
}

Atom Toplevel::invokeMethodEnv(MethodEnv* env, int32_t argc, Atom* argv)
{
    return env->invoke(argc, argv);
}

void Toplevel::registerVTable(VTable* vtable, Traits* traits)
{
    m_vtables[traits] = vtable;
    m_recentVTables[recentVTableIndex(traits)] = { traits, vtable };
}

// A type without a table is remembered too: registering one replaces the answer.
VTable* Toplevel::findVTable(Traits* traits) const
{
    auto found = m_vtables.find(traits);
    VTable* vtable = found == m_vtables.end() ? nullptr : found->second;
    m_recentVTables[recentVTableIndex(traits)] = { traits, vtable };
    return vtable;
}

// Throwing.

void Toplevel::throwErrorOfClass(BuiltinClassId classId, int32_t errorId, String* arg1, String* arg2, String* arg3)
{
    if (ClassClosure* errorClass = builtinClass(classId))
        m_core->throwErrorV(errorClass, errorId, arg1, arg2, arg3);
    // Before the builtin classes resolve, a conversion fails as corrupt code; without even
    // the VerifyError class the message itself is thrown, so the failure still reaches the
    // innermost exception frame.
    if (classId != BuiltinClassId::VerifyError) {
        if (ClassClosure* verifyError = builtinClass(BuiltinClassId::VerifyError))
            m_core->throwErrorV(verifyError, kCorruptAbcError);
    }
    m_core->throwAtom(m_core->formatErrorMessage(errorId, arg1, arg2, arg3)->toAtom());
}

void Toplevel::raise(BuiltinClassId classId, int32_t errorId, String* arg1, String* arg2, String* arg3)
{
    throwErrorOfClass(classId, errorId, arg1, arg2, arg3);
    // An override that returned would break every caller's assumption.
    std::abort();
}

void Toplevel::throwError(int32_t errorId, String* arg1)
{
    raise(BuiltinClassId::Error, errorId, arg1);
}

void Toplevel::throwArgumentError(int32_t errorId, String* arg1, String* arg2, String* arg3)
{
    raise(BuiltinClassId::ArgumentError, errorId, arg1, arg2, arg3);
}

void Toplevel::throwArgumentError(int32_t errorId, const char* arg1)
{
    throwArgumentError(errorId, m_core->newStringUTF8(reinterpret_cast<const uint8_t*>(arg1), -1));
}

void Toplevel::throwRangeError(int32_t errorId, String* arg1, String* arg2, String* arg3)
{
    raise(BuiltinClassId::RangeError, errorId, arg1, arg2, arg3);
}

void Toplevel::throwTypeError(int32_t errorId, String* arg1, String* arg2, String* arg3)
{
    raise(BuiltinClassId::TypeError, errorId, arg1, arg2, arg3);
}

void Toplevel::throwTypeErrorNamed(int32_t errorId, const char* name)
{
    Multiname multiname(m_core->findPublicNamespace(), m_core->internStringLatin1(name));
    throwTypeError(errorId, m_core->multinameToErrorString(&multiname));
}

void Toplevel::throwNullArgumentError(const char* parameterName)
{
    throwTypeErrorNamed(kNullParameterError, parameterName);
}

void Toplevel::throwReferenceError(int32_t errorId, const Multiname* name, Traits* traits)
{
    String* type = traits ? m_core->traitsToErrorString(traits) : nullptr;
    raise(BuiltinClassId::ReferenceError, errorId, m_core->multinameToErrorString(name), type);
}

void Toplevel::throwReferenceErrorNamed(int32_t errorId, String* name, Traits* traits)
{
    Multiname multiname(m_core->findPublicNamespace(), name);
    throwReferenceError(errorId, &multiname, traits);
}

void Toplevel::throwVerifyError(int32_t errorId, String* arg1, String* arg2, String* arg3)
{
    if (m_core->isVerifyOnly()) {
        PrintWriter& console = m_core->console();
        console.writeCString("VERIFY FAILED: ");
        console.writeString(m_core->formatErrorMessage(errorId, arg1, arg2, arg3));
        console.writeCString("\n");
        std::fflush(nullptr);
        std::exit(1);
    }
    raise(BuiltinClassId::VerifyError, errorId, arg1, arg2, arg3);
}

void Toplevel::throwMemoryError(int32_t errorId)
{
    raise(BuiltinClassId::MemoryError, errorId);
}

void Toplevel::throwIOError(int32_t errorId)
{
    raise(BuiltinClassId::IOError, errorId);
}

void Toplevel::throwEOFError(int32_t errorId)
{
    raise(BuiltinClassId::EOFError, errorId);
}

void Toplevel::throwIllegalOperationError(int32_t errorId)
{
    raise(BuiltinClassId::IllegalOperationError, errorId);
}

BuiltinClassId Toplevel::errorClassOfNumber(int32_t errorId)
{
    struct NumberClass {
        int32_t number;
        BuiltinClassId errorClass;
    };
    static constexpr NumberClass classes[] = {
#define GLIMT_ERROR(number, name, errorClass, message) { number, BuiltinClassId::errorClass },
#include "vm/core/Errors.def"
#undef GLIMT_ERROR
    };
    // The table is sorted by number.
    const NumberClass* end = classes + sizeof(classes) / sizeof(classes[0]);
    const NumberClass* found = std::lower_bound(
        classes, end, errorId, [](const NumberClass& entry, int32_t number) { return entry.number < number; });
    if (found == end || found->number != errorId)
        return BuiltinClassId::Error;
    return found->errorClass;
}

void Toplevel::throwNotImplementedError(const char* what)
{
    raise(BuiltinClassId::Error, kNotImplementedError, m_core->newStringLatin1(what));
}

void Toplevel::throwErrorById(int32_t errorId, String* arg1)
{
    raise(errorClassOfNumber(errorId), errorId, arg1);
}

// Primitives.

ScriptObject* Toplevel::prototypeOf(ScriptObject* classOrFunction)
{
    return classOrFunction->instancePrototype();
}

void Toplevel::checkNullOrUndefined(Atom atom)
{
    if (atom < undefinedAtom)
        throwTypeError(kConvertNullError);
    if (atom == undefinedAtom)
        throwTypeError(kConvertUndefinedError);
}

ScriptObject* Toplevel::toPrototype(Atom atom)
{
    checkNullOrUndefined(atom);
    BuiltinClassId classId = BuiltinClassId::Number;
    switch (atomKind(atom)) {
    case kObjectType:
        return static_cast<ScriptObject*>(atomPointer(atom))->getDelegate();
    case kStringType:
        classId = BuiltinClassId::String;
        break;
    case kNamespaceType:
        classId = BuiltinClassId::Namespace;
        break;
    case kBooleanType:
        classId = BuiltinClassId::Boolean;
        break;
    default:
        break;
    }
    ClassClosure* closure = builtinClass(classId);
    return closure ? closure->prototypePtr() : nullptr;
}

Traits* Toplevel::toTraits(Atom atom)
{
    checkNullOrUndefined(atom);
    BuiltinTraits& builtins = m_core->builtinTraits();
    switch (atomKind(atom)) {
    case kObjectType:
        return static_cast<ScriptObject*>(atomPointer(atom))->traits();
    case kStringType:
        return builtins.stringTraits;
    case kNamespaceType:
        return builtins.namespaceTraits;
    case kBooleanType:
        return builtins.booleanTraits;
    default:
        return builtins.numberTraits;
    }
}

uint32_t Toplevel::readU30(const uint8_t*& cursor)
{
    uint32_t result = decodeU30(cursor);
    if (result & 0xC0000000)
        throwVerifyError(kCorruptAbcError);
    return result;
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
    throwTypeError(kCheckTypeFailedError, m_core->atomToErrorString(value), m_core->traitsToErrorString(type));
}

bool Toplevel::valueDerivesFrom(Atom value, Traits* type)
{
    if (isNullOrUndefined(value))
        return false;
    if (isObjectAtom(value))
        return derivesFrom(atomToScriptObject(value)->traits(), type);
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
    bool callable = isObjectAtom(classOrFunction)
        && (m_core->isOfType(classOrFunction, builtins.classTraits)
            || m_core->isOfType(classOrFunction, builtins.functionTraits));
    if (!callable)
        throwTypeError(kInstanceofNonClassError);
    if (value < 4)
        return falseAtom;
    ScriptObject* prototype = prototypeOf(atomToScriptObject(classOrFunction));
    for (ScriptObject* o = toPrototype(value); o; o = o->getDelegate()) {
        if (o == prototype)
            return trueAtom;
    }
    return falseAtom;
}

Traits* Toplevel::instanceTraitsOfClass(Atom classValue)
{
    Traits* traits = toTraits(classValue);
    if (!isObjectAtom(classValue) || !traits->instanceTraits())
        throwTypeError(kIsTypeNotClassError);
    return traits->instanceTraits();
}

// The call jitter.

void Toplevel::jitterCall()
{
    if (!m_callJitter)
        return;
    uint64_t first = 0;
    uint64_t second = 0;
    vmpiRandomDelaySplit(m_callJitter, &first, &second);
    vmpiSpinWaitTicks(first);
}

// Shared natives.

Atom Toplevel::findOrRegisterSharedObject(const void* native, ScriptObject* object)
{
    return registries().sharedObjects->findOrRegister(native, object);
}

Atom Toplevel::findOrRegisterSharedObjectById(int32_t id, ScriptObject* object)
{
    return registries().sharedObjects->findOrRegisterById(id, object);
}

ScriptObject* Toplevel::findSharedObject(const void* native)
{
    return registries().sharedObjects->find(native);
}

ScriptObject* Toplevel::findSharedObjectById(int32_t id)
{
    return registries().sharedObjects->findById(id);
}

const void* Toplevel::aliasDomain()
{
    // FIXME: the domain environment of the toplevel's own bytecode environment, once the
    // toplevel keeps one; until then its aliases belong to the toplevel itself.
    return this;
}

int32_t Toplevel::aliasLookupDomains(const void** keys, int32_t capacity)
{
    if (capacity < 1)
        return 0;
    keys[0] = aliasDomain();
    return 1;
}

// Class aliases.

void Toplevel::addAliasRegistration(Atom alias, Atom ownerKey, ScriptObject* classObject)
{
    HeapHashtable* aliases = registries().aliasTable;
    Atom found = aliases->get(alias);
    HeapHashtable* registrations;
    if (isObjectAtom(found)) {
        registrations = static_cast<HeapHashtable*>(atomPointer(found));
    } else {
        registrations = new (m_core->gc()) WeakValueHeapHashtable(m_core->gc(), 2);
        // The alias table traces its object-tagged values, which keeps the registrations alive.
        aliases->add(alias, reinterpret_cast<Atom>(registrations) | kObjectType);
    }
    registrations->add(ownerKey, classObject->toAtom());
}

Atom Toplevel::lookupAlias(Atom alias, bool localOnly)
{
    Atom found = registries().aliasTable->get(alias);
    if (!isObjectAtom(found))
        return undefinedAtom;
    HeapHashtable* registrations = static_cast<HeapHashtable*>(atomPointer(found));
    constexpr int32_t kMaxDomainDepth = 64;
    const void* domains[kMaxDomainDepth];
    int32_t count = aliasLookupDomains(domains, kMaxDomainDepth);
    for (int32_t i = 0; i < count; ++i) {
        Atom cls = registrations->get(ownerKey(domains[i]));
        if (isObjectAtom(cls) || localOnly)
            return isObjectAtom(cls) ? cls : undefinedAtom;
    }
    if (localOnly)
        return undefinedAtom;
    Atom cls = registrations->get(ownerKey(this));
    return isObjectAtom(cls) ? cls : undefinedAtom;
}

void Toplevel::registerClassAlias(String* aliasName, ScriptObject* classObject)
{
    if (!classObject)
        throwNullArgumentError("classObject");
    Atom alias = internAliasName(aliasName);
    Registries& tables = registries();
    Atom old = lookupAlias(alias, true);
    if (isObjectAtom(old)) {
        if (Traits* oldInstances = atomToScriptObject(old)->traits()->instanceTraits())
            tables.classToAlias->remove(ownerKey(oldInstances));
    }
    addAliasRegistration(alias, ownerKey(aliasDomain()), classObject);
    if (Traits* instances = classObject->traits()->instanceTraits()) {
        tables.classToAlias->add(ownerKey(instances), alias);
        m_hasClassAliases = true;
    }
    addAliasRegistration(alias, ownerKey(this), classObject);
    noteSerializationChange();
}

ScriptObject* Toplevel::getClassByAlias(String* aliasName)
{
    Atom alias = internAliasName(aliasName);
    Atom cls = lookupAlias(alias, false);
    if (isObjectAtom(cls) && atomToScriptObject(cls)->asClassObject())
        return atomToScriptObject(cls);
    throwReferenceErrorNamed(kClassNotFoundError, static_cast<String*>(atomPointer(alias)));
}

String* Toplevel::getAliasForClass(Traits* instanceTraits)
{
    if (!m_hasClassAliases)
        return m_core->emptyString();
    Atom alias = registries().classToAlias->get(ownerKey(instanceTraits));
    return atomKind(alias) == kStringType && alias >= 4 ? static_cast<String*>(atomPointer(alias))
                                                        : m_core->emptyString();
}

Atom Toplevel::getClassForAlias(String* alias)
{
    Atom cls = lookupAlias(m_core->internString(alias)->toAtom(), false);
    if (cls != undefinedAtom)
        return cls;
    auto* objectClass = dynamic_cast<ScriptObject*>(builtinClass(BuiltinClassId::Object));
    return objectClass ? objectClass->toAtom() : undefinedAtom;
}

Atom Toplevel::internAliasName(String* aliasName)
{
    if (!aliasName)
        throwNullArgumentError("aliasName");
    String* alias = m_core->internString(aliasName);
    if (alias->isEmpty())
        throwArgumentError(kEmptyStringParameterError, "aliasName");
    return alias->toAtom();
}

// The global functions registerClassAlias and getClassByAlias of glimt.net: the class aliases
// of object serialisation, kept by the toplevel of the running code.
void Toplevel::registerClassAlias(ScriptObject*, String* aliasName, ClassClosure* classObject)
{
    AvmCore::threadToplevel()->registerClassAlias(aliasName, classObject);
}

ClassClosure* Toplevel::getClassByAlias(ScriptObject*, String* aliasName)
{
    ScriptObject* found = AvmCore::threadToplevel()->getClassByAlias(aliasName);
    return found ? static_cast<ClassClosure*>(found->asClassObject()) : nullptr;
}

// The global functions over the text and number algorithms. Each reads the running code's
// compatibility flags through the core; the URI functions throw URIError 1052 naming
// themselves when the text is malformed, and no partial result escapes.
namespace {

String* uriResult(String* result, const char* functionName)
{
    if (!result) {
        Toplevel* toplevel = AvmCore::threadToplevel();
        toplevel->throwErrorOfClass(
            BuiltinClassId::URIError, 1052, toplevel->core()->newStringLatin1(functionName));
    }
    return result;
}

String* decodeURIOf(String* uri, UriPart part, const char* functionName)
{
    AvmCore* core = AvmCore::threadToplevel()->core();
    bool fourByte = core->currentCompatibilityFlags() & kCompatibilityFourByteUriSequences;
    return uriResult(decodeURIText(core, uri, part, fourByte), functionName);
}

String* encodeURIOf(String* uri, UriPart part, const char* functionName)
{
    return uriResult(encodeURIText(AvmCore::threadToplevel()->core(), uri, part), functionName);
}

} // namespace

bool Toplevel::bugzilla(ScriptObject*, int32_t n)
{
    return hasBugFix(AvmCore::threadToplevel()->core()->currentCompatibilityFlags(), n);
}

String* Toplevel::decodeURI(ScriptObject*, String* uri)
{
    return decodeURIOf(uri, UriPart::Whole, "decodeURI");
}

String* Toplevel::decodeURIComponent(ScriptObject*, String* uri)
{
    return decodeURIOf(uri, UriPart::Component, "decodeURIComponent");
}

String* Toplevel::encodeURI(ScriptObject*, String* uri)
{
    return encodeURIOf(uri, UriPart::Whole, "encodeURI");
}

String* Toplevel::encodeURIComponent(ScriptObject*, String* uri)
{
    return encodeURIOf(uri, UriPart::Component, "encodeURIComponent");
}

bool Toplevel::isNaN(ScriptObject*, double n)
{
    return n != n;
}

bool Toplevel::isFinite(ScriptObject*, double n)
{
    return isFiniteNumber(n);
}

double Toplevel::parseInt(ScriptObject*, String* s, int32_t radix)
{
    return parseIntText(AvmCore::threadToplevel()->core(), s, radix);
}

double Toplevel::parseFloat(ScriptObject*, String* str)
{
    return parseFloatText(AvmCore::threadToplevel()->core(), str);
}

String* Toplevel::escape(ScriptObject*, String* s)
{
    return escapeText(AvmCore::threadToplevel()->core(), s);
}

String* Toplevel::unescape(ScriptObject*, String* s)
{
    return unescapeText(AvmCore::threadToplevel()->core(), s);
}

// The global function isXMLName.
bool Toplevel::isXMLName(ScriptObject* global, Atom str)
{
    (void)global;
    return pondrak::isXMLName(AvmCore::threadToplevel()->core(), str);
}

} // namespace pondrak
