/*
 * Runs the verifier over one method of a loaded block and answers its questions from the method's
 * constant pool, the loader's type tables and the block environment. verifyLoadedMethod builds an
 * environment for the method, lets a Verifier drive it, and then copies the resolved handlers to
 * the method. Types are resolved on the way out, on first use. Scope chains go to a
 * ScopeChainStore that the caller owns, so a chain recorded while one body is verified can be
 * found when a method, type or activation it belongs to comes up later.
 */
#include "vm/exec/verifier/PoolVerifierEnvironment.h"
#include "vm/exec/loading/PoolTypes.h"

#include "vm/core/ApiVersions.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/PoolObject.h"
#include "vm/exec/loading/AbcEnv.h"
#include "vm/exec/loading/AbcReader.h"
#include "vm/exec/loading/LoaderCore.h"
#include "vm/exec/types/MethodSignature.h"
#include "vm/exec/types/TraitsResolver.h"
#include "vm/exec/verifier/Verifier.h"

namespace pondrak {

namespace {

// The default key, under which built-in types and the names given to bindingByName are looked up.
constexpr NamespaceKey kPublic {};

// The bits add up by kind: the A forms set 0x01, the RTQ forms add 0x04 to the 0x02 of a plain
// QName, and the L forms add 0x08, so kRtqNameLA is 0x0F. A kind not listed, such as kTypeName,
// gives 0; multiname() therefore passes the kind of the base name instead.
uint32_t multinameFlags(uint8_t kind)
{
    switch (kind) {
    case constkind::kQName:
        return 0x02;
    case constkind::kQNameA:
        return 0x03;
    case constkind::kRtqName:
        return 0x06;
    case constkind::kRtqNameA:
        return 0x07;
    case constkind::kRtqNameL:
        return 0x0E;
    case constkind::kRtqNameLA:
        return 0x0F;
    case constkind::kMultiname:
        return 0x10;
    case constkind::kMultinameA:
        return 0x11;
    case constkind::kMultinameL:
        return 0x18;
    case constkind::kMultinameLA:
        return 0x19;
    default:
        return 0;
    }
}

} // namespace

// The returned chain belongs to the store and stays valid until a chain is stored again for the
// same owner or the store goes away.
const VerifierScopeChain* ScopeChainStore::find(const void* owner) const
{
    auto it = m_chains.find(owner);
    return it == m_chains.end() ? nullptr : &it->second->chain;
}

// Keeps a deep copy, so the caller's entries may change or vanish afterwards. The new entry is
// complete before the old one is released, so the chain passed in may even be the one find
// returned for this owner.
void ScopeChainStore::store(const void* owner, const VerifierScopeChain& chain)
{
    auto entry = std::make_unique<Entry>();
    // The larger figure wins, so entries beyond size are kept too: size 2 with fullSize 3 copies
    // three entries.
    int32_t count = chain.fullSize > chain.size ? chain.fullSize : chain.size;
    entry->entries.assign(chain.entries, chain.entries + count);
    entry->chain = chain;
    // The struct copy above still points at the caller's entries; it must be redirected to the
    // copy held here.
    entry->chain.entries = entry->entries.data();
    m_chains[owner] = std::move(entry);
}

PoolVerifierEnvironment::PoolVerifierEnvironment(
    MethodInfo* method, const VerifierScopeChain* declaringScope, ScopeChainStore& scopes, AbcEnv* abcEnv)
    : m_method(method)
    , m_pool(method->pool())
    , m_declaringScope(declaringScope)
    , m_scopes(scopes)
    , m_abcEnv(abcEnv)
{
    LoaderCore* core = m_pool->core();
    // A type without pool or base, made for this environment alone: it dies with the environment,
    // so a pointer to it must not be kept longer.
    m_nullType = std::make_unique<Traits>(nullptr, nullptr, TraitsKind::Instance, 0, 0);
    m_nullType->qualifiedName = { "null", {} };
    m_builtins.objectType = core->objectType;
    m_builtins.classType = core->classType;
    m_builtins.numberType = core->numberType;
    m_builtins.functionType = core->functionType;
    m_builtins.booleanType = findBuiltin("Boolean");
    m_builtins.intType = findBuiltin("int");
    m_builtins.uintType = findBuiltin("uint");
    m_builtins.stringType = findBuiltin("String");
    m_builtins.namespaceType = findBuiltin("Namespace");
    m_builtins.arrayType = findBuiltin("Array");
    m_builtins.nullType = m_nullType.get();
    m_builtins.voidType = core->voidType();
    // The static types are found through the instance types, so those have to be looked up first;
    // a missing built-in simply leaves both null.
    m_builtins.mathStaticType = classOf(findBuiltin("Math"));
    m_builtins.intStaticType = classOf(m_builtins.intType);
    m_builtins.uintStaticType = classOf(m_builtins.uintType);
    m_builtins.numberStaticType = classOf(m_builtins.numberType);
    m_builtins.stringStaticType = classOf(m_builtins.stringType);
    m_builtins.booleanStaticType = classOf(m_builtins.booleanType);
    // FIXME: the typed Vector classes come with the core library; until then no Vector type is known.
    buildSignature(method, m_ownSignature);
}

PoolVerifierEnvironment::~PoolVerifierEnvironment() = default;

// An ambiguous name counts as not found, so the marker value kAmbiguousTraits never reaches code
// that would follow it as a type.
Traits* PoolVerifierEnvironment::findBuiltin(const char* name) const
{
    Traits* found = m_pool->core()->domainMgr().findTraits(m_pool, { name, kPublic }, LookupCaching::Cache);
    return found == kAmbiguousTraits ? nullptr : found;
}

// Searches the classes of the instance type's own pool for the one that makes this instance type.
// The result is null for a null type, for one without a pool, and for one that no class there
// creates.
Traits* PoolVerifierEnvironment::classOf(Traits* instance) const
{
    if (!instance || !instance->pool())
        return nullptr;
    for (Traits* classType : instance->pool()->classes) {
        if (classType && classType->instanceTraits() == instance)
            return classType;
    }
    return nullptr;
}

// Most queries hand types out through here, because slots, bindings and methods can be read only
// from a resolved type. Null, the any type, passes through unchanged.
Traits* PoolVerifierEnvironment::resolved(Traits* type) const
{
    if (type && !type->isResolved())
        resolveTraits(type);
    return type;
}

void PoolVerifierEnvironment::buildSignature(MethodInfo* method, Signature& signature)
{
    // The figures the interpreter sizes its frame by: the verifier holds the body to them.
    const MethodSignature* resolvedSignature = resolveSignature(method);
    signature.types.clear();
    // The receiver takes index 0 and parameters follow from 1, so two parameter types make three
    // entries.
    signature.types.push_back(resolvedSignature->receiverType);
    signature.types.insert(
        signature.types.end(), resolvedSignature->parameterTypes.begin(), resolvedSignature->parameterTypes.end());
    VerifierSignature& s = signature.figures;
    s.paramCount = resolvedSignature->parameterCount;
    s.optionalCount = resolvedSignature->optionalCount;
    s.acceptsExtraArguments = resolvedSignature->allowsExtraArguments;
    s.returnType = resolvedSignature->returnType;
    // Taken only after the list is filled, since growing it could move its storage. The figures
    // point into signature.types, so the two must stay together and the list must not change
    // later.
    s.paramTypes = signature.types.data();
    s.maxStack = resolvedSignature->maxStack;
    s.localCount = resolvedSignature->localCount;
    s.maxScopeDepth = resolvedSignature->scopeSlots;
}

std::string PoolVerifierEnvironment::methodName() const
{
    return nameOf(m_method);
}

uint32_t PoolVerifierEnvironment::methodFlags() const
{
    // Only the low eight bits are handed on: flags of 0x1A4 arrive as 0xA4.
    return static_cast<uint32_t>(m_method->flags() & 0xFF);
}

// The body position counts from the start of the block; a method without a body gives null.
const uint8_t* PoolVerifierEnvironment::bodyStart() const
{
    return m_method->hasBody() ? m_pool->abcStart() + m_method->bodyPosition : nullptr;
}

// One past the last byte of the whole block, not the end of this method's body.
const uint8_t* PoolVerifierEnvironment::blockEnd() const
{
    return m_pool->abcStart() + m_pool->abcLength();
}

bool PoolVerifierEnvironment::hasLegacyHandlerRecords() const
{
    return m_pool->version() == kAbcVersion46_15;
}

bool PoolVerifierEnvironment::declaringTraitsKnown() const
{
    return m_method->declarer() != nullptr;
}

bool PoolVerifierEnvironment::isInitializerOfDeclaringTraits() const
{
    return m_method->declarer() && m_method->declarer()->init == m_method;
}

Traits* PoolVerifierEnvironment::declaringBase() const
{
    return m_method->declarer() ? m_method->declarer()->base() : nullptr;
}

Traits* PoolVerifierEnvironment::activationTraits()
{
    return resolved(m_method->activationTraits);
}

// Null means either that nothing was stored or that the stored list was empty; the count is 0 in
// both cases. The pointer lasts until the next storeHandlers call.
const VerifierHandler* PoolVerifierEnvironment::storedHandlers(int32_t* count) const
{
    *count = static_cast<int32_t>(m_handlers.size());
    return m_handlersStored && !m_handlers.empty() ? m_handlers.data() : nullptr;
}

void PoolVerifierEnvironment::storeHandlers(const VerifierHandler* handlers, int32_t count)
{
    // Copies the records, so the caller's array is not needed afterwards; a second call replaces
    // the first list.
    m_handlers.assign(handlers, handlers + count);
    m_handlersStored = true;
}

// Each call makes a new type, even for the same name, and the pool takes ownership of it, so it
// outlives this environment.
Traits* PoolVerifierEnvironment::catchScopeType(uint32_t nameIndex)
{
    // One slot named by the handler's variable, in a type of its own.
    auto traits = std::make_unique<Traits>(m_pool, m_builtins.objectType, TraitsKind::Catch, 0, 0);
    TraitRecord slot {};
    slot.name = m_pool->qualifiedNameAt(nameIndex);
    slot.nameIndex = nameIndex;
    slot.kind = TraitKind::Slot;
    traits->traits.push_back(slot);
    traits->isFinal = true;
    // The slot has to be in place before the type is resolved, as resolving works from the
    // recorded traits.
    return resolved(m_pool->newTraits(std::move(traits)));
}

uint32_t PoolVerifierEnvironment::constantCount(VerifierConstantKind kind) const
{
    switch (kind) {
    case VerifierConstantKind::String:
        return m_pool->stringCount();
    case VerifierConstantKind::Int:
        return static_cast<uint32_t>(m_pool->ints.size());
    case VerifierConstantKind::Uint:
        return static_cast<uint32_t>(m_pool->uints.size());
    case VerifierConstantKind::Double:
        return static_cast<uint32_t>(m_pool->doubles.size());
    case VerifierConstantKind::Namespace:
        return m_pool->namespaceCount();
    case VerifierConstantKind::Multiname:
        return m_pool->multinameCount();
    case VerifierConstantKind::Method:
        return static_cast<uint32_t>(m_pool->methods.size());
    case VerifierConstantKind::Class:
        return static_cast<uint32_t>(m_pool->classes.size());
    }
    // Reached only by a value outside the enumerators; a count of 0 leaves no valid index.
    return 0;
}

VerifierMultiname PoolVerifierEnvironment::multiname(uint32_t index) const
{
    const MultinameConstant& m = m_pool->multinames[index];
    // A parameterised name has no name or namespace of its own here, so both are read from its
    // base. If entry 9 is a type name whose base is QName 4, the result describes entry 4, with
    // 0x02 and kMultinameParameterised as flags.
    uint32_t lookup = m.kind == constkind::kTypeName ? m.baseIndex : index;
    const MultinameConstant& named = m_pool->multinames[lookup];
    uint32_t flags
        = multinameFlags(named.kind) | (m.kind == constkind::kTypeName ? uint32_t(kMultinameParameterised) : 0u);
    VerifierMultiname result {};
    result.flags = flags;
    // Index 0 stands for no fixed name, and a runtime name is unknown until the code runs; hasName
    // is false for both.
    result.hasName = !(flags & kMultinameRuntimeName) && named.nameIndex != 0;
    result.hasNamespace = (flags & kMultinameNamespaceSet) ? named.namespaceSetIndex != 0
        : (flags & kMultinameRuntimeNamespace)             ? false
                                                           : named.namespaceIndex != 0;
    // One public namespace with an empty URI is enough, even if the set holds others. Runtime
    // namespaces are skipped, as the pool cannot supply them.
    if (!(flags & kMultinameRuntimeNamespace)) {
        for (const NamespaceKey& ns : m_pool->namespacesOf(lookup))
            result.isPublicNamespace |= ns.kind == NamespaceKind::Public && ns.uri.empty();
    }
    return result;
}

Traits* PoolVerifierEnvironment::resolveTypeName(uint32_t multinameIndex)
{
    return resolved(resolvePoolTypeName(m_pool, multinameIndex, false));
}

Traits* PoolVerifierEnvironment::classStaticType(uint32_t classIndex)
{
    // The index is used as it comes, so it must be below constantCount for classes; poolMethod
    // needs the same for methods.
    return resolved(m_pool->classes[classIndex]);
}

MethodInfo* PoolVerifierEnvironment::poolMethod(uint32_t methodIndex)
{
    return m_pool->methods[methodIndex].get();
}

bool PoolVerifierEnvironment::hasMethodEnvironment(uint32_t methodIndex) const
{
    // A callstatic binds to the callee's environment, which exists once the block is prepared.
    return m_abcEnv && m_abcEnv->methodEnv(methodIndex) != nullptr;
}

bool PoolVerifierEnvironment::readsTypedObjectVectors() const
{
    constexpr uint32_t kTypedObjectVectorReads = 0x40000;
    CodeContext* context = m_abcEnv ? m_abcEnv->codeContext() : nullptr;
    // Each link may be missing, and without a context or flags the answer is false.
    CompatibilityFlags* flags = context ? context->compatibilityFlags() : nullptr;
    return flags && flags->has(kTypedObjectVectorReads);
}

// Looks the name up in each namespace of the multiname and accepts it only if all hits lead to the
// same script. With namespaces A and B both giving script S, S is found; if B gives another
// script, the definition counts as not found. The last field tells whether that script is the
// method being verified.
VerifierGlobalDefinition PoolVerifierEnvironment::findGlobalDefinition(uint32_t multinameIndex)
{
    std::string_view name = m_pool->stringAt(m_pool->multinames[multinameIndex].nameIndex);
    MethodInfo* found = nullptr;
    for (const NamespaceKey& ns : m_pool->namespacesOf(multinameIndex)) {
        MethodInfo* script = m_pool->core()->domainMgr().findScript(m_pool, { name, ns }, LookupCaching::Cache);
        if (!script)
            continue;
        // Ambiguity is reported as not found rather than as an error.
        if (script == kAmbiguousScript || (found && found != script))
            return { false, nullptr, false };
        found = script;
    }
    if (!found)
        return { false, nullptr, false };
    return { true, resolved(found->declarer()), found == m_method };
}

Traits* PoolVerifierEnvironment::baseOf(Traits* type) const
{
    return type->base();
}

Traits* PoolVerifierEnvironment::instanceTypeOf(Traits* type) const
{
    return resolved(type->instanceTraits());
}

bool PoolVerifierEnvironment::isInterface(Traits* type) const
{
    return type->isInterface();
}

bool PoolVerifierEnvironment::isSubtypeOf(Traits* type, Traits* base) const
{
    return type->isSubtypeOf(base);
}

std::string PoolVerifierEnvironment::typeName(Traits* type) const
{
    return type ? type->describe() : "*";
}

// Kinds with a name and namespaces fixed in the pool get the qualified form; the others fall back
// to the local name, which is empty when the name comes at run time.
std::string PoolVerifierEnvironment::multinameText(uint32_t multinameIndex) const
{
    const MultinameConstant& m = m_pool->multinames[multinameIndex];
    if (m.kind == constkind::kQName || m.kind == constkind::kQNameA || m.kind == constkind::kMultiname
        || m.kind == constkind::kMultinameA)
        return m_pool->qualifiedNameAt(multinameIndex).describe();
    return localName(multinameIndex);
}

std::string PoolVerifierEnvironment::localName(uint32_t multinameIndex) const
{
    const MultinameConstant& m = m_pool->multinames[multinameIndex];
    if (multinameFlags(m.kind) & kMultinameRuntimeName)
        return {};
    return std::string(m_pool->stringAt(m.nameIndex));
}

bool PoolVerifierEnvironment::belongsToBuiltinPool(Traits* type) const
{
    return type->pool() && type->pool()->isBuiltin();
}

bool PoolVerifierEnvironment::hasClassCreationProcedure(Traits* staticType) const
{
    return staticType->createClassClosure != nullptr;
}

VerifierBinding PoolVerifierEnvironment::binding(Traits* type, uint32_t multinameIndex)
{
    Traits* declarer = nullptr;
    return bindingWithDeclarer(type, multinameIndex, &declarer);
}

VerifierBinding PoolVerifierEnvironment::bindingByName(Traits* type, const char* publicName)
{
    Binding found = resolved(type)->findBinding({ publicName, kPublic });
    // The cast works only while VerifierBindingKind and BindingKind give the same numbers to the
    // same kinds; keep the two in step.
    return { static_cast<VerifierBindingKind>(found.kind()), found.index() };
}

// Searches from the type towards its root once for each namespace and reports the type that
// declares the match. Without a match the kind is none and *declarer stays null. If two namespaces
// give the same binding, the declarer is that of the later one.
VerifierBinding PoolVerifierEnvironment::bindingWithDeclarer(Traits* type, uint32_t multinameIndex, Traits** declarer)
{
    *declarer = nullptr;
    VerifierMultiname name = multiname(multinameIndex);
    // These names cannot be bound from the pool alone, so they yield no binding and leave the
    // access to run time.
    if (!name.hasName || (name.flags & (kMultinameAttribute | kMultinameRuntimeNamespace | kMultinameParameterised)))
        return { kBindNone, 0 };
    resolved(type);
    std::string_view local = m_pool->stringAt(m_pool->multinames[multinameIndex].nameIndex);
    Binding found {};
    for (const NamespaceKey& ns : m_pool->namespacesOf(multinameIndex)) {
        QualifiedName qualified { local, ns };
        for (Traits* t = type; t; t = t->base()) {
            Binding own = resolved(t)->findOwnBinding(qualified);
            if (own.kind() == BindingKind::None)
                continue;
            // The same name found through two namespaces of a set must be one binding.
            if (found.kind() != BindingKind::None && found.word != own.word)
                throwVerifyError(kAmbiguousBindingError, multinameText(multinameIndex), {}, {});
            found = own;
            *declarer = t;
            // The nearest declaration hides those of the bases for this namespace; the outer loop
            // still goes on to check the next one.
            break;
        }
    }
    return { static_cast<VerifierBindingKind>(found.kind()), found.index() };
}

int32_t PoolVerifierEnvironment::slotCount(Traits* type)
{
    return static_cast<int32_t>(resolved(type)->slotCount());
}

// Finds the type in the chain that declares the slot, because the slot's type name has to be read
// in that type's pool. Null is returned for a slot out of range, and can also mean the any type.
Traits* PoolVerifierEnvironment::slotType(Traits* type, int32_t slot)
{
    resolved(type);
    if (slot < 0 || static_cast<size_t>(slot) >= type->slotTypes().size())
        return nullptr;
    // Slot types are names of the pool that declares the slot; inherited slots come first.
    for (Traits* t = type; t; t = t->base()) {
        // A slot below the base's count is inherited: with 3 slots in the base and 5 here, slot 2
        // is left to the base while slot 4 is handled here.
        if (t->base() && static_cast<uint32_t>(slot) < t->base()->slotCount())
            continue;
        // A class trait's slot holds the class object: its type is the class's own type.
        for (const TraitRecord& trait : t->traits) {
            if (trait.kind == TraitKind::Class && t->findOwnBinding(trait.name).index() == static_cast<uint32_t>(slot)
                && trait.classIndex < t->pool()->classes.size())
                return resolved(t->pool()->classes[trait.classIndex]);
        }
        // The list of the starting type also covers inherited slots, so the same slot number works
        // in it whichever type declared the slot.
        return resolved(resolvePoolTypeName(t->pool(), type->slotTypes()[slot], false));
    }
    return nullptr;
}

// True only if the type is from this pool and so is each base that declares a var or const slot. A
// base from another pool that declares neither does not prevent access.
bool PoolVerifierEnvironment::allowsSlotAccess(Traits* type) const
{
    for (Traits* t = type; t; t = t->base()) {
        bool declaresSlots = false;
        for (const TraitRecord& trait : t->traits)
            declaresSlots |= trait.kind == TraitKind::Slot || trait.kind == TraitKind::Const;
        if (declaresSlots && t->pool() != m_pool)
            return false;
    }
    return type->pool() == m_pool;
}

bool PoolVerifierEnvironment::initializerOfDeclarer(Traits* declarer) const
{
    return declarer && declarer->init == m_method;
}

MethodInfo* PoolVerifierEnvironment::methodAt(Traits* type, uint32_t dispatchId)
{
    return resolved(type)->methodAt(dispatchId);
}

MethodInfo* PoolVerifierEnvironment::initializerOf(Traits* type)
{
    return type->init;
}

// The method's own signature was built in the constructor; others are built on first request and
// cached. Each cached one has its own allocation, so references stay valid while the map grows.
const VerifierSignature& PoolVerifierEnvironment::signatureOf(MethodInfo* method)
{
    if (method == m_method)
        return m_ownSignature.figures;
    std::unique_ptr<Signature>& signature = m_signatures[method];
    if (!signature) {
        signature = std::make_unique<Signature>();
        buildSignature(method, *signature);
    }
    return signature->figures;
}

std::string PoolVerifierEnvironment::nameOf(MethodInfo* method) const
{
    PoolObject* pool = method->pool();
    // An index outside the string table falls back to entry 0. The pool is the method's own, which
    // need not be the one being verified.
    uint32_t index = method->nameIndex < pool->stringCount() ? method->nameIndex : 0;
    return std::string(pool->stringAt(index));
}

// The class type and the instance type are separate owners, since static and instance members run
// in different scopes.
void PoolVerifierEnvironment::setDeclaringScopes(Traits* classType, const VerifierScopeChain& classChain,
    Traits* instanceType, const VerifierScopeChain& instanceChain)
{
    m_scopes.store(classType, classChain);
    m_scopes.store(instanceType, instanceChain);
}

// Null either when the method has no activation type or when setActivationScope has not stored a
// chain for it yet.
const VerifierScopeChain* PoolVerifierEnvironment::activationScope()
{
    Traits* activation = m_method->activationTraits;
    return activation ? m_scopes.find(activation) : nullptr;
}

void PoolVerifierEnvironment::setActivationScope(Traits* activation, const VerifierScopeChain& chain)
{
    m_scopes.store(activation, chain);
}

// Finds what bindAsFunction stored for this method; null until then.
const VerifierScopeChain* PoolVerifierEnvironment::declaringScopeOfMethod(uint32_t methodIndex)
{
    return m_scopes.find(m_pool->methods[methodIndex].get());
}

void PoolVerifierEnvironment::bindAsFunction(uint32_t methodIndex, const VerifierScopeChain& chain)
{
    m_scopes.store(m_pool->methods[methodIndex].get(), chain);
}

bool PoolVerifierEnvironment::isVerifiedMethod(uint32_t methodIndex) const
{
    return m_pool->methods[methodIndex].get() == m_method;
}

void PoolVerifierEnvironment::throwVerifyError(
    int32_t number, const std::string& a1, const std::string& a2, const std::string& a3)
{
    raiseAbcFaultNamed(number, a1, a2, a3);
}

// Only AbcFault is absorbed; other exceptions pass through. Whatever the function changed before
// the fault stays changed.
void PoolVerifierEnvironment::runSwallowingErrors(void (*function)(void*), void* context)
{
    try {
        function(context);
    } catch (const AbcFault&) {
    }
}

// Returns the fault that stopped verification, or nothing if the body passed. The environment is
// built inside the try block, so a fault raised while resolving the signature is returned in the
// same way.
std::optional<AbcFault> verifyLoadedMethod(MethodInfo* method, const VerifierScopeChain* declaringScope,
    ScopeChainStore& scopes, CodeWriter* writer, AbcEnv* abcEnv)
{
    try {
        PoolVerifierEnvironment environment(method, declaringScope, scopes, abcEnv);
        Verifier verifier(environment);
        verifier.verify(writer);
        // The resolved handlers stay with the method: the interpreter's handler search tests
        // their types and newcatch makes their scope objects.
        int32_t count = 0;
        const VerifierHandler* handlers = environment.storedHandlers(&count);
        // A table the method already has is kept. Since verify comes first, a body that fails
        // never gets a table from here.
        if (handlers && !method->handlerTable()) {
            std::vector<ExceptionHandler> table;
            for (int32_t i = 0; i < count; ++i) {
                const VerifierHandler& h = handlers[i];
                // The values are copied in the field order of ExceptionHandler, because the
                // environment's own list is destroyed on leaving this block.
                table.push_back({ h.catchType, h.from, h.to, h.target, h.scopeType });
            }
            method->adoptHandlerTable(std::move(table));
        }
    } catch (const AbcFault& fault) {
        return fault;
    }
    return std::nullopt;
}

} // namespace pondrak
