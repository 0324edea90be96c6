// The runner's own library: the print native and the compiled methods through which programs
// call from interpreted code into compiled code and back.

#include "abc/corelib.h"
#include "abc/runnerlib.h"
#include "gc/GC.h"
#include "vm/core/AvmCore.h"
#include "vm/core/CallStack.h"
#include "vm/core/Exception.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/exec/execution/ExecutionManager.h"
#include "vm/runner/RunnerNatives.h"
#include "vm/core/VTable.h"
#include "vm/library/CompiledSupport.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/Errors/ErrorNatives.h"

#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <new>

namespace glimtrun {

using namespace pondrak;

void print(ScriptObject*, Atom* values, uint32_t count)
{
    AvmCore* core = AvmCore::getActiveCore();
    // The whole line is made first: a value's conversion may run script code and throw.
    String* line = core->emptyString();
    for (uint32_t i = 0; i < count; ++i) {
        if (i > 0)
            line = core->concatStrings(line, core->cachedChar(' '));
        line = core->concatStrings(line, core->atomToString(values[i]));
    }
    StackUTF8String text(line);
    std::fwrite(text.c_str(), 1, size_t(text.length()), stdout);
    std::fputc('\n', stdout);
}

} // namespace glimtrun

namespace pondrak::runnerlib {

namespace {

// A compiled method's entry on the core's call stack while a debugger is attached, so that
// stack traces show compiled frames between interpreted ones. Raw storage, as an exception
// may jump over it; the exception frame it lands in restores the core's top entry. While the
// execution hooks are active the call already has its entry, made by its native entry.
struct CallStackEntry {
    alignas(CallStackNode) unsigned char storage[sizeof(CallStackNode)];
    CallStackNode* node { nullptr };

    void enter(MethodEnv* env)
    {
        AvmCore* core = env->toplevel()->core();
        if (core->debugger() && !ExecutionManager::activeHooks(core))
            node = new (storage) CallStackNode(core, env);
    }
    void exit()
    {
        if (node)
            node->exit();
    }
};

// Calls the method of the target named by the text with one argument: a public name, or a
// name of the programs' package.
Atom callPublicMethod(MethodEnv* env, Atom target, String* name, Atom argument)
{
    Toplevel* toplevel = env->toplevel();
    AvmCore* core = toplevel->core();
    if (!name)
        toplevel->throwNullArgumentError("name");
    NamespaceSet* namespaces = NamespaceSet::create(core->gc(), 2);
    namespaces->setNsAt(0, core->publicNamespace());
    namespaces->setNsAt(1,
        core->internNamespace(
            core->newNamespaceFromURI(core->internStringLatin1("glimt.programs"), Namespace::Public)));
    Multiname multiname(namespaces, core->internString(name));
    VTable* vtable = toplevel->vtableOf(target);
    Binding binding = toplevel->getBindingForCall(vtable->traits(), multiname);
    Atom argv[2] = { target, argument };
    return toplevel->callProperty(target, multiname, 1, argv, vtable, binding);
}

String* prefixed(AvmCore* core, const char* prefix, Atom value)
{
    return core->concatStrings(core->newStringLatin1(prefix), core->atomToString(value));
}

} // namespace

int32_t glimt_runner_square(ScriptObject*, int32_t n, MethodEnv*)
{
    // Wraps around as int arithmetic does.
    return int32_t(uint32_t(n) * uint32_t(n) + 1u);
}

Atom glimt_runner_callMethod(ScriptObject*, Atom target, String* name, Atom argument, MethodEnv* env)
{
    CallStackEntry entry;
    entry.enter(env);
    Atom result = callPublicMethod(env, target, name, argument);
    entry.exit();
    return result;
}

String* glimt_runner_tryCall(ScriptObject*, Atom target, String* name, Atom argument, MethodEnv* env)
{
    AvmCore* core = env->toplevel()->core();
    CallStackEntry entry;
    entry.enter(env);
    ExceptionFrame frame;
    frame.beginTry(core, ExceptionFrame::CatchAll);
    if (setjmp(frame.jumpBuffer)) {
        frame.beginCatch();
        Exception* exception = core->pendingException();
        // A script that failed to stop in time is ended whatever catches.
        if (exception->flags & Exception::Uncatchable)
            core->throwException(exception);
        entry.exit();
        return prefixed(core, "caught ", exception->atom);
    }
    Atom result = callPublicMethod(env, target, name, argument);
    frame.endTry();
    entry.exit();
    return prefixed(core, "ok ", result);
}

Atom glimt_runner_raise(ScriptObject*, String* text, MethodEnv* env)
{
    env->toplevel()->core()->throwAtom(text ? text->toAtom() : nullObjectAtom);
}

double glimt_runner_nanoseconds(ScriptObject*, MethodEnv*)
{
    auto since = std::chrono::steady_clock::now().time_since_epoch();
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count());
}

Atom glimt_runner_collect(ScriptObject*, MethodEnv* env)
{
    env->toplevel()->core()->gc()->collect();
    return undefinedAtom;
}

int32_t glimt_runner_interpreterStackUse(ScriptObject*, MethodEnv* env)
{
    AvmCore::InterpreterStack& stack = env->toplevel()->core()->interpreterStack();
    return int32_t(stack.top - stack.base);
}

Atom glimt_runner_RunnerError_iinit(ScriptObject* receiver, String* message, int32_t id, MethodEnv* env)
{
    // The class's instances are made by Error's instance procedure, which its class inherits.
    auto* error = dynamic_cast<ErrorObject*>(receiver);
    if (!error)
        env->toplevel()->throwVerifyError(kCorruptAbcError);
    return corelib::Error_iinit(error, message ? message->toAtom() : nullStringAtom, AvmCore::intToAtom(id), env);
}

Atom glimt_runner_RunnerError_cinit(ClassClosure*, MethodEnv*)
{
    return undefinedAtom;
}

Atom RunnerLibrary_script_init(ScriptObject* global, MethodEnv* env)
{
    createScriptClass(env, global, classIndex_glimt_runner_RunnerError, builtinClassOf(env, BuiltinClassId::Error));
    return undefinedAtom;
}

} // namespace pondrak::runnerlib
