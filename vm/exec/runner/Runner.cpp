// glimt_run: runs a bytecode block made by the assembler with the interpreter.
//
//   glimt_run <block.abc> [function]
//
// Loads the block into a fresh domain, resolves its types, verifies every method body, then
// calls the named package function (default "main") and prints the string of its result.
// A block the loader or the verifier refuses prints its VerifyError and exits with 1; an
// uncaught exception prints its value and exits with 1.
// FIXME: run the entry script and print through a print native of the runner's own library
// once property access and calls of natives reach the interpreter.

#include "gc/EnterFrame.h"
#include "gc/GC.h"
#include "gc/GCEnterScope.h"
#include "gc/GCHeap.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorMessages.h"
#include "vm/core/Exception.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/PoolObject.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/exec/AbcFault.h"
#include "vm/exec/CompiledAbc.h"
#include "vm/exec/interpreter/Interpreter.h"
#include "vm/exec/loading/CompiledAbcBinder.h"
#include "vm/exec/loading/LoaderCore.h"
#include "vm/exec/types/Traits.h"
#include "vm/exec/verifier/CodeWriter.h"
#include "vm/exec/verifier/PoolVerifierEnvironment.h"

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
class RunnerCore : public AvmCore {
public:
    explicit RunnerCore(grumel::GC* gc)
        : AvmCore(gc, 0)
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

// Errors travel as their message text until the toplevel's error classes exist.
class RunnerToplevel : public Toplevel {
public:
    explicit RunnerToplevel(AvmCore* core)
        : Toplevel(core)
    {
    }
    [[noreturn]] void throwErrorOfClass(
        BuiltinClassId, int32_t errorId, String* arg1, String* arg2, String* arg3) override
    {
        core()->throwAtom(core()->formatErrorMessage(errorId, arg1, arg2, arg3)->toAtom());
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

int run(AvmCore* core, const std::vector<uint8_t>& bytes, const char* functionName)
{
    LoaderCore loader;
    CompiledAbcDescriptor blank {};
    CompiledAbcBinder binder(&loader, nullptr, &blank, 0, 0);
    AbcLoadResult loaded
        = parseAbcBlock(&loader, bytes.data(), bytes.size(), loader.newDomain(loader.builtinDomain()), &binder, 0);
    if (loaded.fault)
        return refuse(core, *loaded.fault);
    PoolObject* pool = loaded.pool;
    if (std::optional<AbcFault> fault = resolveBlockTypes(pool))
        return refuse(core, *fault);

    // Every body is verified before anything runs: the interpreter trusts verified code only.
    ScopeChainStore scopes;
    MethodInfo* entry = nullptr;
    for (auto& method : pool->methods) {
        if (!method->hasBody())
            continue;
        uintptr_t outer[1] = { reinterpret_cast<uintptr_t>(pool->scripts.back()) };
        VerifierScopeChain scope { 1, 1, method->declarer(), outer };
        NullCodeWriter writer;
        if (std::optional<AbcFault> fault = verifyLoadedMethod(method.get(), &scope, scopes, &writer))
            return refuse(core, *fault);
        if (pool->stringAt(method->nameIndex) == functionName)
            entry = method.get();
    }
    if (!entry) {
        std::fprintf(stderr, "glimt_run: the block has no function %s\n", functionName);
        return 2;
    }

    RunnerToplevel toplevel(core);
    MethodEnv env(entry, &toplevel, nullptr);
    ExceptionFrame frame;
    frame.beginTry(core, ExceptionFrame::CatchAll);
    if (setjmp(frame.jumpBuffer)) {
        frame.beginCatch();
        std::fprintf(
            stderr, "Uncaught exception: %s\n", utf8(core->atomToString(core->pendingException()->atom)).c_str());
        return 1;
    }
    Atom argv[] = { nullObjectAtom };
    Atom result = interpretMethod(core, &env, 0, argv);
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
        RunnerCore core(&gc);
        status = run(&core, bytes, argc == 3 ? argv[2] : "main");
    }
    grumel::GCHeap::destroy();
    return status;
}
