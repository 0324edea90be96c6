#include "vm/library/CoreLibrary.h"

#include "abc/corelib.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/PoolObject.h"
#include "vm/exec/types/Traits.h"
#include "vm/natives/NotImplemented.h"

#include <cstdio>
#include <string_view>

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

namespace {

// The object in slot, made from arguments on first use.
template <typename T, typename... Arguments> T* madeOnce(std::unique_ptr<T>& slot, Arguments... arguments)
{
    if (!slot)
        slot = std::make_unique<T>(arguments...);
    return slot.get();
}

} // namespace

LibraryToplevel::LibraryToplevel(LibraryAvmCore* core)
    : Toplevel(core, this)
    , m_libraryCore(core)
{
}

LibraryToplevel::~LibraryToplevel() = default;

void LibraryToplevel::throwErrorOfClass(
    BuiltinClassId classId, int32_t errorId, String* arg1, String* arg2, String* arg3)
{
    if (!standardErrorClassName(classId))
        Toplevel::throwErrorOfClass(classId, errorId, arg1, arg2, arg3);
    Atom argv[3];
    core()->makeErrorArguments(argv, errorId, arg1, arg2, arg3);
    core()->throwAtom(errorClass(classId)->construct(2, argv));
}

MathClass* LibraryToplevel::mathClass()
{
    return madeOnce(m_math, this);
}

NumberClass* LibraryToplevel::numberClass()
{
    return madeOnce(m_number, this);
}

IntClass* LibraryToplevel::intClass()
{
    return madeOnce(m_int, this);
}

UIntClass* LibraryToplevel::uintClass()
{
    return madeOnce(m_uint, this);
}

NativeErrorClass* LibraryToplevel::errorClass(BuiltinClassId id)
{
    return madeOnce(m_errorClasses[id], this, id, m_libraryCore->builtinPool()->instances[size_t(id)]);
}

ClassClosure* LibraryToplevel::getClass(int32_t classId)
{
    // A buffer on the stack: nothing with a destructor may live across the throw.
    char name[96] = "builtin class";
    PoolObject* pool = m_libraryCore->builtinPool();
    if (classId >= 0 && size_t(classId) < pool->instances.size()) {
        std::string_view className = pool->instances[size_t(classId)]->qualifiedName.name;
        std::snprintf(name, sizeof name, "%.*s", int(className.size()), className.data());
    }
    throwNotImplemented(name);
}

void LibraryToplevel::setClassIfEmpty(int32_t, ClassClosure*)
{
    // Nothing asks this source for the classes that register themselves before the table
    // of script class objects exists.
}

LibraryAvmCore::LibraryAvmCore(grumel::GC* gc, int32_t series)
    : AvmCore(gc, series)
{
}

LibraryAvmCore::~LibraryAvmCore()
{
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
    return std::nullopt;
}

LibraryToplevel* LibraryAvmCore::initToplevel(BuiltinInitialization initialization, std::optional<AbcFault>* fault)
{
    auto toplevel = std::make_unique<LibraryToplevel>(this);
    std::optional<AbcFault> failure = m_builtinPool ? bootstrapToplevel(&m_loader, m_builtinPool, toplevel.get(),
                                          toplevel->tables(), findDefaultXmlNamespace(), initialization)
                                                    : AbcFault { abcerror::kNoEntryPoint, 0, 0, {}, {} };
    if (failure) {
        if (fault)
            *fault = failure;
        return nullptr;
    }
    if (m_toplevels.empty())
        AvmCore::setThreadToplevel(toplevel.get());
    m_toplevels.push_back(std::move(toplevel));
    return m_toplevels.back().get();
}

} // namespace pondrak
