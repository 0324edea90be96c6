// glimt_run: runs a bytecode block made by the assembler with the interpreter.
//
//   glimt_run <block.abc> [function]
//
// Makes a core with the core library and its first toplevel, loads the block into a domain
// under the builtin one, runs its entry script, then calls the named package function of
// package glimt.programs (default "main") on the script's global object and prints the
// string of its result. A block the loader refuses prints its VerifyError and exits with 1;
// so does a method the verifier refuses on its first call, and an uncaught exception prints
// its value and exits with 1.

#include "gc/EnterFrame.h"
#include "gc/GC.h"
#include "gc/GCEnterScope.h"
#include "gc/GCHeap.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorMessages.h"
#include "vm/core/Exception.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/PoolObject.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/core/Traits.h"
#include "vm/exec/AbcFault.h"
#include "vm/exec/CompiledAbc.h"
#include "vm/exec/loading/AbcEnv.h"
#include "vm/exec/loading/CompiledAbcBinder.h"
#include "vm/exec/loading/Domain.h"
#include "vm/exec/loading/LoaderCore.h"
#include "vm/exec/loading/ToplevelBootstrap.h"
#include "vm/exec/types/Traits.h"
#include "vm/exec/types/VTable.h"
#include "vm/library/CoreLibrary.h"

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

// Interrupts and stack overflows raise their errors as the player's handlers do.
class RunnerCore : public LibraryAvmCore {
public:
    explicit RunnerCore(grumel::GC* gc)
        : LibraryAvmCore(gc, 0)
    {
    }
    int32_t getDefaultAPI() override { return 0; }
    void interrupt(Toplevel*, int32_t reason) override
    {
        throwAtom(formatErrorMessage(reason == ScriptTimeout ? 1502 : 1503)->toAtom());
    }
    void stackOverflow(Toplevel*) override { throwAtom(formatErrorMessage(1023)->toAtom()); }
    // A developer's tool: messages carry their English text, as with a debugger attached.
    String* getErrorMessage(int32_t errorNumber) override
    {
        std::string message = "Error #" + std::to_string(errorNumber);
        if (const char* text
            = findErrorMessageUTF8(errorNumber, kErrorMessageNumbers, kErrorMessageTexts[0], kErrorMessageCount))
            message += std::string(": ") + text;
        return newStringUTF8(reinterpret_cast<const uint8_t*>(message.c_str()), int32_t(message.size()));
    }
};

std::string utf8(String* string)
{
    StackUTF8String copy(string);
    return std::string(copy.c_str(), size_t(copy.length()));
}

int refuse(AvmCore* core, const AbcFault& fault)
{
    String* name = fault.name.empty() ? nullptr : core->newStringLatin1(fault.name.c_str());
    String* other = fault.otherName.empty() ? nullptr : core->newStringLatin1(fault.otherName.c_str());
    const char* kind = fault.errorClass() == AbcErrorClass::ReferenceError ? "ReferenceError" : "VerifyError";
    std::fprintf(stderr, "%s: %s\n", kind, utf8(core->formatErrorMessage(fault.errorId, name, other)).c_str());
    return 1;
}

// The block and the environments it runs in.
struct Program {
    PoolObject* pool { nullptr };
    std::unique_ptr<AbcEnv> abcEnv;
    std::unique_ptr<DomainEnv> domainEnv;
    ScriptEnvironments scripts;
};

int run(RunnerCore* core, const std::vector<uint8_t>& bytes, const char* functionName)
{
    if (std::optional<AbcFault> fault = core->initBuiltinPool())
        return refuse(core, *fault);
    std::optional<AbcFault> fault;
    // FIXME: the builtin initializers run once the core library's script initializer exists.
    LibraryToplevel* toplevel = core->initToplevel(BuiltinInitialization::None, &fault);
    if (!toplevel)
        return refuse(core, *fault);

    LoaderCore& loader = core->loader();
    // The core library's definitions are found by the program's lookups.
    // FIXME: the toplevel's own builtin domain environment once its bootstrap makes one.
    ToplevelTables& tables = toplevel->tables();
    DomainEnv builtinDomainEnv(core->builtinPool()->domain, nullptr, toplevel);
    if (!tables.abcEnv->domainEnv())
        tables.abcEnv->setDomainEnv(&builtinDomainEnv);
    loader.domainMgr().registerScriptEnvs(tables.abcEnv.get(), tables.scripts.scripts);
    // The loader records its pools in the descriptor until the core ends.
    static CompiledAbcDescriptor blank {};
    CompiledAbcBinder binder(&loader, nullptr, &blank, 0, 0);
    AbcLoadResult loaded
        = parseAbcBlock(&loader, bytes.data(), bytes.size(), loader.newDomain(loader.builtinDomain()), &binder, 0);
    if (loaded.fault)
        return refuse(core, *loaded.fault);
    Program program;
    program.pool = loaded.pool;
    if (std::optional<AbcFault> fault = resolveBlockTypes(program.pool))
        return refuse(core, *fault);
    program.abcEnv = std::make_unique<AbcEnv>(program.pool, nullptr);
    program.domainEnv = std::make_unique<DomainEnv>(program.pool->domain, tables.abcEnv->domainEnv(), toplevel);
    program.abcEnv->setDomainEnv(program.domainEnv.get());
    if (std::optional<AbcFault> fault
        = prepareActionPool(program.abcEnv.get(), tables.objectInstances.get(), toplevel, program.scripts))
        return refuse(core, *fault);
    loader.domainMgr().registerScriptEnvs(program.abcEnv.get(), program.scripts.scripts);
    // FIXME: the script tables registered by the block's preparation once it does so; late
    // binding finds a global object's dispatch table through them.
    for (const std::unique_ptr<VTable>& table : program.scripts.tables)
        toplevel->registerVTable(table.get(), table->traits());

    ExceptionFrame frame;
    frame.beginTry(core, ExceptionFrame::CatchAll);
    if (setjmp(frame.jumpBuffer)) {
        frame.beginCatch();
        std::fprintf(
            stderr, "Uncaught exception: %s\n", utf8(core->atomToString(core->pendingException()->atom)).c_str());
        return 1;
    }
    // The entry script defines the function; its initializer runs with the first lookup.
    ScriptEnv* entry = program.scripts.entryPoint->asScriptEnv();
    Atom global = entry->initGlobal()->toAtom();
    Namespace* package = core->internNamespace(
        core->newNamespaceFromURI(core->internStringLatin1("glimt.programs"), Namespace::Public));
    Multiname name(package, core->internStringLatin1(functionName));
    VTable* vtable = entry->vtable();
    Binding binding = toplevel->getBindingForCall(vtable->traits(), name);
    if (binding.kind() != BindingKind::Method) {
        frame.endTry();
        std::fprintf(stderr, "glimt_run: the block has no function %s\n", functionName);
        return 2;
    }
    Atom argv[] = { global };
    Atom result = vtable->methodEnv(binding.index())->invoke(0, argv);
    std::string text = utf8(core->atomToString(result));
    frame.endTry();
    std::printf("%s\n", text.c_str());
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
        grumel::GC gc(grumel::GCHeap::instance());
        grumel::GCEnterScope scope(&gc);
        // The entry names the collector, and through it the core, for the running thread.
        grumel::EnterFrame entry;
        entry.setCurrentGC(&gc);
        RunnerCore core(&gc);
        status = run(&core, bytes, argc == 3 ? argv[2] : "main");
    }
    grumel::GCHeap::destroy();
    return status;
}
