#include "vm/library/CoreLibrary.h"

#include "abc/corelib.h"
#include "vm/core/BuiltinTraits.h"
#include "vm/core/CallStack.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/PoolObject.h"
#include "vm/core/VTable.h"
#include "vm/exec/CompiledAbc.h"
#include "vm/exec/execution/ExecutionManager.h"
#include "vm/exec/loading/AbcEnv.h"
#include "vm/exec/loading/Domain.h"
#include "vm/exec/types/TraitsResolver.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/NotImplemented.h"

#include <cstdio>
#include <string_view>
#include <utility>

namespace pondrak {

AbcLoadResult loadCoreLibrary(LoaderCore* core)
{
    AbcLoadResult result;
    if ((result.pool = core->loadedPool(&corelib::descriptor)))
        return result;
    CompiledAbcBinder binder(
        core, corelib::packageNames, &corelib::descriptor, corelib::methodCount, corelib::classCount);
    binder.fillNativeClasses(corelib::nativeClasses);
    binder.fillNativeMethods(corelib::nativeMethods);
    result = parseAbcBlock(core, corelib::descriptor.abcData, corelib::descriptor.abcLength, core->builtinDomain(),
        &binder, kLibraryApiVersion);
    if (result.fault)
        return result;
    // Library code is never interrupted: the flag covers every method, among them the class
    // and script initializers.
    for (const auto& method : result.pool->methods)
        method->setFlag(methodflag::kBuiltin);
    return result;
}

LibraryToplevel::LibraryToplevel(LibraryAvmCore* core)
    : Toplevel(core)
    , m_libraryCore(core)
    , m_coreClasses(std::make_unique<CoreClasses>(this))
{
}

LibraryToplevel::~LibraryToplevel()
{
    if (m_functionsRegistered)
        ExecutionManager::of(core())->setFunctionFactory(this, nullptr);
}

std::optional<AbcFault> LibraryToplevel::prepareBlock(
    PoolObject* pool, DomainEnv* domainEnv, std::unique_ptr<AbcEnv>& abcEnv, ScriptEnvironments& scripts)
{
    abcEnv = std::make_unique<AbcEnv>(pool, nullptr);
    abcEnv->setDomainEnv(domainEnv);
    if (std::optional<AbcFault> fault = prepareActionPool(abcEnv.get(), m_tables.objectInstances.get(), this, scripts))
        return fault;
    m_libraryCore->loader().domainMgr().registerScriptEnvs(abcEnv.get(), scripts.scripts);
    // Late binding finds a global object's dispatch table through its type.
    // FIXME: registered by the block's preparation once it does so.
    for (const std::unique_ptr<VTable>& table : scripts.tables)
        registerVTable(table.get(), table->traits());
    ExecutionManager::of(core())->onAbcPrepared(this, abcEnv.get());
    return std::nullopt;
}

void LibraryToplevel::registerFunctionFactory()
{
    ExecutionManager::of(core())->setFunctionFactory(this, m_coreClasses.get());
    m_functionsRegistered = true;
    m_coreClasses->registerMethodClosures();
    m_coreClasses->registerPrimitiveTables();
}

void LibraryToplevel::throwClassNotImplemented(BuiltinClassId id)
{
    // A buffer on the stack: nothing with a destructor may live across the throw.
    char name[96] = "builtin class";
    PoolObject* pool = m_libraryCore->builtinPool();
    if (size_t(id) < pool->instances.size()) {
        std::string_view className = pool->instances[size_t(id)]->qualifiedName.name;
        std::snprintf(name, sizeof name, "%.*s", int(className.size()), className.data());
    }
    throwNotImplemented(name);
}

ClassClosure* LibraryToplevel::builtinClass(BuiltinClassId id)
{
    // The classes whose natives exist are made here; the others come from the builtin class
    // table that the bootstrap gave the toplevel.
    if (ClassClosure* classObject = m_coreClasses->classOf(id))
        return classObject;
    if (ClassClosure* classObject = Toplevel::builtinClass(id))
        return classObject;
    throwClassNotImplemented(id);
}

void LibraryToplevel::bindGlobalClass(BuiltinClassId id)
{
    ScriptObject* global = tables().objects.global;
    PoolObject* pool = m_libraryCore->builtinPool();
    if (!global || size_t(id) >= pool->instances.size())
        return;
    Binding slot = global->traits()->findBinding(pool->instances[size_t(id)]->qualifiedName);
    if (slot.kind() != BindingKind::Const && slot.kind() != BindingKind::Var)
        return;
    if (isObjectAtom(global->getSlotAtom(slot.index())))
        return;
    if (ClassClosure* cls = m_coreClasses->classOf(id))
        global->coerceAndSetSlotAtom(slot.index(), cls->toAtom());
}

ClassClosure* LibraryToplevel::bootstrappedClass(BuiltinClassId id)
{
    return Toplevel::builtinClass(id);
}

ClassClosure* LibraryToplevel::scriptBoundClass(BuiltinClassId id)
{
    PoolObject* pool = m_libraryCore->builtinPool();
    if (m_classBindings.empty()) {
        m_classBindings.resize(pool->instances.size());
        for (Traits* script : pool->scripts) {
            for (const TraitRecord& record : script->traits) {
                Binding slot = script->findBinding(record.name);
                bool bound = slot.kind() == BindingKind::Const || slot.kind() == BindingKind::Var;
                if (record.kind == TraitKind::Class && bound && record.classIndex < m_classBindings.size())
                    m_classBindings[record.classIndex] = { script, slot.index() };
            }
        }
    }
    if (size_t(id) >= m_classBindings.size() || !m_classBindings[size_t(id)].script)
        return nullptr;
    const ClassBinding& binding = m_classBindings[size_t(id)];
    for (MethodEnv* env : m_tables.scripts.scripts) {
        ScriptEnv* script = env->asScriptEnv();
        if (!script || !script->global() || script->global()->traits() != binding.script)
            continue;
        Atom value = script->global()->getSlotAtom(binding.slot);
        return isObjectAtom(value) ? static_cast<ClassClosure*>(atomToScriptObject(value)->asClassObject()) : nullptr;
    }
    return nullptr;
}

MathClass* LibraryToplevel::mathClass()
{
    return static_cast<MathClass*>(builtinClass(BuiltinClassId::Math));
}

NumberClass* LibraryToplevel::numberClass()
{
    return static_cast<NumberClass*>(builtinClass(BuiltinClassId::Number));
}

IntClass* LibraryToplevel::intClass()
{
    return static_cast<IntClass*>(builtinClass(BuiltinClassId::Int));
}

UIntClass* LibraryToplevel::uintClass()
{
    return static_cast<UIntClass*>(builtinClass(BuiltinClassId::Uint));
}

NativeErrorClass* LibraryToplevel::errorClass(BuiltinClassId id)
{
    return standardErrorClassName(id) ? static_cast<NativeErrorClass*>(builtinClass(id)) : nullptr;
}

LibraryAvmCore::LibraryAvmCore(grumel::GC* gc, int32_t series)
    : AvmCore(gc, series)
{
}

LibraryAvmCore::~LibraryAvmCore()
{
    // The pools, and the types of every object, go with the members: from here on the
    // collector asks this core nothing, and what it reaps is no longer looked at through
    // its types.
    if (gc()->core() == this)
        gc()->setCore(nullptr);
    if (AvmCore::threadToplevel() && !m_toplevels.empty()
        && AvmCore::threadToplevel() == static_cast<Toplevel*>(m_toplevels.front().get()))
        AvmCore::setThreadToplevel(nullptr);
}

std::optional<AbcFault> LibraryAvmCore::initBuiltinPool()
{
    // Public names of these packages take the version marker of the API they belong to.
    addVersionedURIs(corelib::packageNames);
    AbcLoadResult result = loadCoreLibrary(&m_loader);
    if (result.fault)
        return result.fault;
    if (auto fault = resolveBlockTypes(result.pool))
        return fault;
    m_builtinPool = result.pool;
    // Late binding finds the types of primitives (the methods of numbers, strings, booleans
    // and namespaces) and the type tests (typeof, instanceof, the constructor tests) their
    // types in the core's table.
    fillBuiltinTraits(builtinTraits(), &m_loader, result.pool);
    nameVectorTypes();
    return std::nullopt;
}

void LibraryAvmCore::nameVectorTypes()
{
    const BuiltinTraits& types = builtinTraits();
    const std::pair<Traits*, String*> shown[] = {
        { types.vectorDoubleTraits, strings().vectorNumber },
        { types.vectorIntTraits, strings().vectorInt },
        { types.vectorUintTraits, strings().vectorUint },
        { types.vectorObjectTraits, strings().vectorObject },
    };
    for (const auto& [traits, name] : shown) {
        if (traits)
            traits->setDisplayName(name);
    }
}

std::optional<AbcFault> LibraryAvmCore::loadDependentAbcs(LibraryToplevel* toplevel, DomainEnv* domainEnv)
{
    return forEachDependencyOfLoadedBlocks(&m_loader,
        [&](CompiledAbcDescriptor* descriptor) { return loadDependentAbc(toplevel, domainEnv, descriptor); });
}

std::optional<AbcFault> LibraryAvmCore::loadDependentAbc(
    LibraryToplevel* toplevel, DomainEnv* domainEnv, CompiledAbcDescriptor* descriptor)
{
    if (!descriptor || m_loader.loadedPool(descriptor))
        return std::nullopt;
    // What the block depends on comes first: its classes may extend those of its
    // dependencies, which must be known when it is read.
    for (uint64_t i = 0; i < descriptor->dependencyCount; ++i) {
        if (auto fault = loadDependentAbc(toplevel, domainEnv, descriptor->dependencies[i]))
            return fault;
    }
    auto block = std::make_unique<DependentBlock>();
    block->binder = std::make_unique<CompiledAbcBinder>(&m_loader, nullptr, descriptor, 0, 0);
    AbcLoadResult loaded = parseAbcBlock(&m_loader, descriptor->abcData, size_t(descriptor->abcLength),
        domainEnv->domain(), block->binder.get(), getDefaultAPI());
    if (loaded.fault)
        return loaded.fault;
    if (loaded.pool->scripts.empty())
        return AbcFault { kNoEntryPointError, 0, 0, {}, {}, {} };
    if (auto fault = resolveBlockTypes(loaded.pool))
        return fault;
    DependentBlock* kept = m_dependentBlocks.emplace_back(std::move(block)).get();
    return toplevel->prepareBlock(loaded.pool, domainEnv, kept->abcEnv, kept->scripts);
}

LibraryToplevel* LibraryAvmCore::initToplevel(BuiltinInitialization initialization, std::optional<AbcFault>* fault)
{
    auto toplevel = std::make_unique<LibraryToplevel>(this);
    toplevel->setRunsScriptInitializers(initialization != BuiltinInitialization::None);
    // The sampler sees the making of the toplevel's classes as one entry.
    PseudoFrame making(this, "[newclass]");
    std::optional<AbcFault> failure = m_builtinPool ? bootstrapToplevel(&m_loader, m_builtinPool, toplevel.get(),
                                          toplevel->tables(), findDefaultXmlNamespace(), initialization)
                                                    : AbcFault { kNoEntryPointError, 0, 0, {}, {}, {} };
    making.leave();
    if (failure) {
        if (fault)
            *fault = failure;
        return nullptr;
    }
    // newfunction makes its function objects through the toplevel's Function class, and late
    // binding its bound methods through its MethodClosure class.
    toplevel->registerFunctionFactory();
    // Object.prototype gets its functions (hasOwnProperty, toString...) now, as the top
    // level's initializer would install them: objects that newobject makes link to it
    // without going through the core classes.
    toplevel->coreClasses().objectPrototype();
    // FIXME: while the top level's initializer does not run, Array and the vector classes are
    // created here as it would create them, so that scripts find them by name.
    if (initialization == BuiltinInitialization::None) {
        for (BuiltinClassId id : { BuiltinClassId::Array, BuiltinClassId::Vector, BuiltinClassId::VectorObject,
                 BuiltinClassId::VectorInt, BuiltinClassId::VectorUint, BuiltinClassId::VectorDouble })
            toplevel->coreClasses().classOf(id);
        // The numeric classes, which type arguments of Vector name.
        for (BuiltinClassId id : { BuiltinClassId::Number, BuiltinClassId::Int, BuiltinClassId::Uint })
            toplevel->bindGlobalClass(id);
    }
    if (m_toplevels.empty())
        AvmCore::setThreadToplevel(toplevel.get());
    m_toplevels.push_back(std::move(toplevel));
    return m_toplevels.back().get();
}

} // namespace pondrak
