// glimt_run: runs a bytecode block made by the assembler with the interpreter.
//
//   glimt_run <block.abc> [function]
//
// Makes a core with the core library and the runner's own small library (print, and compiled
// methods that call back into the program), loads the block into a fresh domain under the
// builtin one and runs its entry point, its last script. Each method is verified on its first
// call, inside the scope it runs in. With a function name, the package function of that name in package
// glimt.programs is called next and the string of its result printed.
// A block the loader or the verifier refuses prints its VerifyError and exits with 1; an
// uncaught exception prints the error with its stack trace and exits with 1.

#include "abc/runnerlib.h"
#include "gc/EnterFrame.h"
#include "gc/GC.h"
#include "gc/GCEnterScope.h"
#include "gc/GCHeap.h"
#include "vm/core/Exception.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/PoolObject.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"
#include "vm/exec/AbcFault.h"
#include "vm/exec/CompiledAbc.h"
#include "vm/exec/execution/ExecutionManager.h"
#include "vm/exec/loading/AbcEnv.h"
#include "vm/exec/loading/CompiledAbcBinder.h"
#include "vm/exec/loading/Domain.h"
#include "vm/exec/loading/LoaderCore.h"
#include "vm/exec/loading/ToplevelBootstrap.h"
#include "vm/exec/types/Traits.h"
#include "vm/exec/types/VTable.h"
#include "vm/library/CoreLibrary.h"
#include "vm/natives/ErrorClass.h"

#include <sys/resource.h>

#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace pondrak;

// Interrupts and stack overflows raise their errors as the player's handlers do. Deep
// recursion of a program ends in error 1023 well before the machine stack does: the limit
// lies a reserve above the stack's end, and while the error is made and thrown the reserve
// is open to it.
class RunnerCore : public LibraryAvmCore {
public:
    // stackBase: an address near the top of the stack the core runs on.
    RunnerCore(grumel::GC* gc, uintptr_t stackBase)
        : LibraryAvmCore(gc, 0)
    {
        size_t size = kLargestStack;
        rlimit limit {};
        if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < size)
            size = size_t(limit.rlim_cur);
        m_stackEnd = size > kReserve ? stackBase - size : 0;
    }
    int32_t getDefaultAPI() override { return kLatestApiVersion; }
    void setStackLimitFromHost() override
    {
        if (m_stackEnd && !m_overflowing)
            setStackLimit(m_stackEnd + kReserve);
    }
    void catchHook(int32_t) override
    {
        // The thrown error has landed: the reserve closes again.
        m_overflowing = false;
        setStackLimitFromHost();
    }
    void interrupt(Toplevel* toplevel, int32_t reason) override
    {
        raise(toplevel, reason == ScriptTimeout ? 1502 : 1503);
    }
    void stackOverflow(Toplevel* toplevel) override
    {
        m_overflowing = true;
        setStackLimit(m_stackEnd + kReserve / 4);
        raise(toplevel, 1023);
    }

private:
    // The stack the runner counts on, at most, and the part of it kept for the VM itself.
    static constexpr size_t kLargestStack = 8u << 20;
    static constexpr size_t kReserve = 1u << 20;

    [[noreturn]] void raise(Toplevel* toplevel, int32_t errorId)
    {
        if (toplevel)
            toplevel->throwError(errorId);
        throwAtom(getErrorMessage(errorId)->toAtom());
    }

    uintptr_t m_stackEnd { 0 }; // 0: the stack is not checked.
    bool m_overflowing { false };
};

// A developer's tool runs as under a debugger: error messages carry their text, and the
// interpreter keeps the call stack that errors capture as their stack trace.
class RunnerDebugger : public Debugger {
public:
    bool filterException(Exception*, bool) override { return false; }
};

// A block's environments in the domain it was loaded into.
struct BlockEnvironment {
    std::unique_ptr<DomainEnv> domainEnv; // Null for a block of the builtin domain.
    std::unique_ptr<AbcEnv> abcEnv;
    ScriptEnvironments scripts;
};

std::string utf8(String* string)
{
    StackUTF8String copy(string);
    return std::string(copy.c_str(), size_t(copy.length()));
}

int refuse(const AbcFault& fault)
{
    // The fault's own text: its message names the indexes, counts or names it is about.
    std::fprintf(stderr, "%s\n", fault.describe().c_str());
    return 1;
}

// Parses a block and resolves its types; a fault comes back in `fault`.
PoolObject* loadBlock(LoaderCore* loader, CompiledAbcBinder* binder, const uint8_t* bytes, size_t length,
    Domain* domain, std::optional<AbcFault>& fault)
{
    AbcLoadResult loaded = parseAbcBlock(loader, bytes, length, domain, binder, 0);
    if (loaded.fault) {
        fault = loaded.fault;
        return nullptr;
    }
    if ((fault = resolveBlockTypes(loaded.pool)))
        return nullptr;
    return loaded.pool;
}

// Makes the script environments of a loaded block and tells the execution manager of it.
void prepareBlock(LibraryToplevel* toplevel, PoolObject* pool, DomainEnv* domainEnv, BlockEnvironment& out,
    std::optional<AbcFault>& fault)
{
    out.abcEnv = std::make_unique<AbcEnv>(pool, nullptr);
    out.abcEnv->setDomainEnv(domainEnv);
    if ((fault = prepareActionPool(out.abcEnv.get(), toplevel->tables().objectInstances.get(), toplevel, out.scripts)))
        return;
    LoaderCore& loader = static_cast<LibraryAvmCore*>(toplevel->core())->loader();
    loader.domainMgr().registerScriptEnvs(out.abcEnv.get(), out.scripts.scripts);
    // Late binding finds a global object's dispatch table through its type.
    // FIXME: registered by the block's preparation once it does so.
    for (const std::unique_ptr<VTable>& table : out.scripts.tables)
        toplevel->registerVTable(table.get(), table->traits());
    ExecutionManager::of(toplevel->core())->onAbcPrepared(toplevel, out.abcEnv.get());
}

// Calls the package function of glimt.programs named by the text on the script's global
// object; false when the script defines no such function.
bool callFunction(Toplevel* toplevel, ScriptEnv* script, const char* functionName, Atom& result)
{
    AvmCore* core = toplevel->core();
    Namespace* package = core->internNamespace(
        core->newNamespaceFromURI(core->internStringLatin1("glimt.programs"), Namespace::Public));
    Multiname name(package, core->internStringLatin1(functionName));
    VTable* vtable = script->vtable();
    Binding binding = toplevel->getBindingForCall(vtable->traits(), name);
    if (binding.kind() != BindingKind::Method)
        return false;
    Atom argv[] = { script->initGlobal()->toAtom() };
    result = vtable->methodEnv(binding.index())->invoke(0, argv);
    return true;
}

// The text an uncaught exception is reported with: an error with its stack trace, any other
// value as its string. A value whose conversion throws again is reported without it.
std::string describeUncaught(AvmCore* core, Atom thrown)
{
    String* volatile text = nullptr;
    ExceptionFrame frame;
    frame.beginTry(core, ExceptionFrame::CatchAllQuietly);
    if (setjmp(frame.jumpBuffer)) {
        frame.beginCatch();
    } else {
        ErrorObject* error = nullptr;
        if (atomKind(thrown) == kObjectType && thrown != nullObjectAtom)
            error = dynamic_cast<ErrorObject*>(static_cast<ScriptObject*>(atomPointer(thrown)));
        // The trace is the error's string, a newline and one line per frame.
        String* trace = error ? error->getStackTrace() : nullptr;
        text = trace ? trace : core->atomToString(thrown);
        frame.endTry();
    }
    if (!text)
        return "(a value that cannot be shown)";
    std::string shown = utf8(text);
    if (!shown.empty() && shown.back() == '\n')
        shown.pop_back();
    return shown;
}

int run(RunnerCore* core, const std::vector<uint8_t>& bytes, const char* functionName)
{
    // Loading runs no script code: faults come back as values.
    if (std::optional<AbcFault> fault = core->initBuiltinPool())
        return refuse(*fault);
    LoaderCore& loader = core->loader();
    std::optional<AbcFault> fault;
    CompiledAbcBinder libraryBinder(
        &loader, nullptr, &runnerlib::descriptor, runnerlib::methodCount, runnerlib::classCount);
    libraryBinder.fillNativeMethods(runnerlib::nativeMethods);
    PoolObject* library = loadBlock(&loader, &libraryBinder, runnerlib::descriptor.abcData,
        runnerlib::descriptor.abcLength, loader.builtinDomain(), fault);
    if (!library)
        return refuse(*fault);
    // The loader records its pools in the descriptor until the core ends.
    static CompiledAbcDescriptor blank {};
    CompiledAbcBinder programBinder(&loader, nullptr, &blank, 0, 0);
    Domain* domain = loader.newDomain(loader.builtinDomain());
    PoolObject* program = loadBlock(&loader, &programBinder, bytes.data(), bytes.size(), domain, fault);
    if (!program)
        return refuse(*fault);

    // From here on script code runs; everything that lives across a throw is made first.
    BlockEnvironment libraryEnv;
    BlockEnvironment programEnv;
    LibraryToplevel* volatile toplevel = nullptr;
    ExceptionFrame frame;
    frame.beginTry(core, ExceptionFrame::CatchAll);
    if (setjmp(frame.jumpBuffer)) {
        frame.beginCatch();
        std::fflush(stdout);
        std::string text = describeUncaught(core, core->pendingException()->atom);
        std::fprintf(stderr, "Uncaught exception: %s\n", text.c_str());
        return 1;
    }
    // The core library's initializers are not built yet: none of them runs.
    toplevel = core->initToplevel(BuiltinInitialization::None, &fault);
    if (toplevel) {
        DomainEnv* builtin = toplevel->tables().domainEnv.get();
        prepareBlock(toplevel, library, builtin, libraryEnv, fault);
        if (!fault) {
            programEnv.domainEnv = std::make_unique<DomainEnv>(domain, builtin, toplevel);
            prepareBlock(toplevel, program, programEnv.domainEnv.get(), programEnv, fault);
        }
    }
    if (fault) {
        frame.endTry();
        return refuse(*fault);
    }
    ScriptEnv* entry = programEnv.scripts.entryPoint->asScriptEnv();
    entry->initGlobal();
    if (!functionName) {
        frame.endTry();
        std::fflush(stdout);
        return 0;
    }
    Atom result = undefinedAtom;
    if (!callFunction(toplevel, entry, functionName, result)) {
        frame.endTry();
        std::fprintf(stderr, "glimt_run: the block has no function %s\n", functionName);
        return 2;
    }
    String* text = core->atomToString(result);
    frame.endTry();
    std::printf("%s\n", utf8(text).c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: glimt_run <block.abc> [function]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "glimt_run: cannot read %s\n", argv[1]);
        return 2;
    }
    std::vector<uint8_t> bytes { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };

    grumel::GCHeap::init();
    int status;
    {
        // The core is entered as the player enters it, so that natives find it.
        grumel::EnterFrame entry;
        grumel::GC gc(grumel::GCHeap::instance());
        grumel::GCEnterScope scope(&gc);
        entry.setCurrentGC(&gc);
        char stackBase = 0;
        RunnerCore core(&gc, reinterpret_cast<uintptr_t>(&stackBase));
        RunnerDebugger debugger;
        core.setDebugger(&debugger);
        status = run(&core, bytes, argc == 3 ? argv[2] : nullptr);
        core.setDebugger(nullptr);
    }
    grumel::GCHeap::destroy();
    return status;
}
