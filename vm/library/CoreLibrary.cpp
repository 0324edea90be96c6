#include "vm/library/CoreLibrary.h"

#include "abc/corelib.h"
#include "gc/GC.h"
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

LibraryToplevel::LibraryToplevel(LibraryAvmCore* core)
    : Toplevel(core)
    , m_libraryCore(core)
    , m_classesRoot(std::make_unique<grumel::GCRoot>(core->gc(), m_classes, sizeof m_classes))
{
}

LibraryToplevel::~LibraryToplevel() = default;

void LibraryToplevel::throwClassNotImplemented(BuiltinClassId id)
{
    // A buffer on the stack: nothing with a destructor may live across the throw.
    char name[96];
    std::string_view className = m_libraryCore->builtinPool()->instances[size_t(id)]->qualifiedName.name;
    std::snprintf(name, sizeof name, "%.*s", int(className.size()), className.data());
    throwNotImplemented(name);
}

ClassClosure* LibraryToplevel::builtinClass(BuiltinClassId id)
{
    ClassClosure*& slot = m_classes[size_t(id)];
    if (slot)
        return slot;
    grumel::GC* gc = core()->gc();
    switch (id) {
    case BuiltinClassId::Math:
        slot = new (gc) MathClass(this);
        break;
    case BuiltinClassId::Number:
        slot = new (gc) NumberClass(this);
        break;
    case BuiltinClassId::Int:
        slot = new (gc) IntClass(this);
        break;
    case BuiltinClassId::Uint:
        slot = new (gc) UIntClass(this);
        break;
    default:
        // FIXME: the other class objects come with the class objects of the toplevel's
        // builtin class table; until then only the error classes, whose natives exist, are
        // made here.
        if (!standardErrorClassName(id))
            throwClassNotImplemented(id);
        slot = new (gc) NativeErrorClass(this, id, m_libraryCore->builtinPool()->instances[size_t(id)]);
        break;
    }
    slot->incrementRef();
    return slot;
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
    AbcLoadResult result = loadCoreLibrary(&m_loader);
    if (result.fault)
        return result.fault;
    if (auto fault = resolveBlockTypes(result.pool))
        return fault;
    m_builtinPool = result.pool;
    return std::nullopt;
}

LibraryToplevel* LibraryAvmCore::initToplevel(std::optional<AbcFault>* fault)
{
    auto toplevel = std::make_unique<LibraryToplevel>(this);
    std::optional<AbcFault> failure = m_builtinPool
        ? bootstrapToplevel(&m_loader, m_builtinPool, toplevel.get(), toplevel->tables(), findDefaultXmlNamespace())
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
