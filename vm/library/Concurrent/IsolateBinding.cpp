/*
 * Ties an isolate to the core that runs it on the current thread, and turns interrupts and
 * uncaught errors into worker state. The binding object keeps a per-thread list through which
 * waits and exit requests find their isolate from a core. Termination travels as an uncatchable
 * exception that unwinds to runWorkerCode, which records an error on the isolate only if the
 * isolate was not interrupted.
 */
#include "vm/library/Concurrent/IsolateBinding.h"

#include "gc/GC.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/Exception.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/Errors/ErrorNatives.h"
#include "vm/library/Serialization/WorkerValues.h"

namespace pondrak {

namespace {

// The bindings of the calling thread, innermost first: a core runs on one thread at a time.
struct BindingLink {
    AvmCore* core;
    Isolate* isolate;
    BindingLink* outer;
};
thread_local BindingLink* t_links = nullptr;

} // namespace

IsolateCoreBinding::IsolateCoreBinding(Isolate* isolate, AvmCore* core)
    : m_isolate(isolate)
    , m_core(core)
    , m_safepoints(isolate->aggregate(), core->interruptWord(), core)
{
    isolate->aggregate()->bindCore(isolate, core, core->interruptWord(), core->pendingInterruptWord());
    // Values other than the immediate kinds cross between the isolates' cores in AMF 3.
    serialization::registerWorkerValueSerializer();
    // The new link goes in front, so bindings nest and the latest is found first.
    t_links = new BindingLink { core, isolate, t_links };
}

IsolateCoreBinding::~IsolateCoreBinding()
{
    // Removes the front link without searching for it, so bindings have to be destroyed on the
    // thread that made them, in reverse order.
    BindingLink* link = t_links;
    t_links = link->outer;
    delete link;
    m_safepoints.leave();
    m_isolate->aggregate()->detachCore(m_isolate.get());
}

void IsolateCoreBinding::toplevelReady()
{
    m_isolate->aggregate()->markRunning(m_isolate.get());
}

Isolate* isolateOfCore(AvmCore* core)
{
    for (BindingLink* link = t_links; link; link = link->outer) {
        if (link->core == core)
            return link->isolate;
    }
    return nullptr;
}

void throwWorkerTerminated(Toplevel* toplevel)
{
    AvmCore* core = toplevel->core();
    Atom argv[3];
    core->makeErrorArguments(argv, kWorkerTerminatedError);
    ClassClosure* errorClass = toplevel->builtinClass(BuiltinClassId::Error);
    // The count of 2 leaves out argv[0], so the arguments are argv[1] and argv[2]. Without an
    // Error class, argv[1] itself is thrown.
    Atom error = errorClass ? errorClass->construct(2, argv) : argv[1];
    void* memory = core->gc()->alloc(sizeof(Exception), grumel::AllocZeroed | grumel::AllocPointers);
    auto* exception = new (memory) Exception();
    exception->atom = error;
    exception->flags = Exception::Uncatchable | Exception::SuppressTelemetry;
    core->throwException(exception);
}

void handleInterruptedWait(Toplevel* toplevel)
{
    AvmCore* core = toplevel->core();
    // Only a script timeout takes this branch, and its interrupt is cleared before it is raised.
    // Any other interrupt, or a return from that call, ends in the termination error.
    if (loadInterruptWord(core->interruptWord()) == kInterruptScriptTimeout) {
        core->clearInterrupt();
        core->interrupt(toplevel, AvmCore::ScriptTimeout);
    }
    throwWorkerTerminated(toplevel);
}

bool requestWorkerExit(Toplevel* toplevel, int32_t isolateId)
{
    AvmCore* core = toplevel->core();
    Isolate* own = isolateOfCore(core);
    if (!own)
        return false;
    switch (own->aggregate()->requestIsolateExit(isolateId, core)) {
    case Aggregate::ExitRequest::Refused:
        return false;
    case Aggregate::ExitRequest::Terminated:
        return true;
    // The exit is carried out by raising in the caller's own code, so this case gives no result
    // back.
    case Aggregate::ExitRequest::TerminateSelf:
        throwWorkerTerminated(toplevel);
    }
    return false;
}

std::string exceptionText(AvmCore* core, Atom atom)
{
    String* text = nullptr;
    if (isObjectAtom(atom)) {
        if (auto* error = dynamic_cast<ErrorObject*>(atomToScriptObject(atom)))
            text = error->toString();
    }
    // Covers values that are not error objects as well as an error whose toString gave null.
    if (!text)
        text = core->atomToErrorString(atom);
    StackUTF8String utf8(text);
    // Passing the length keeps any zero characters inside the text.
    return std::string(utf8.c_str(), size_t(utf8.length()));
}

namespace {

bool runInFrame(AvmCore* core, Toplevel* toplevel, WorkerBody body, void* argument, Exception*& caught)
{
    ExceptionFrame frame;
    frame.beginTry(core, ExceptionFrame::CatchAll);
    // A raise inside body jumps back here with a nonzero result, skipping the destructors of the
    // C++ frames in between, so body must not rely on them for cleanup.
    if (setjmp(frame.jumpBuffer) == 0) {
        body(toplevel, argument);
        frame.endTry();
        return true;
    }
    frame.beginCatch();
    caught = core->pendingException();
    return false;
}

} // namespace

void runWorkerCode(Isolate* isolate, Toplevel* toplevel, WorkerBody body, void* argument)
{
    AvmCore* core = toplevel->core();
    Exception* caught = nullptr;
    if (runInFrame(core, toplevel, body, argument, caught) || !caught)
        return;
    // The termination error and interrupts of a terminated worker only unwind.
    if (isolate->isInterrupted())
        return;
    // The text is stored before the state changes, so the Exception state is not set ahead of its
    // error text.
    isolate->setUncaughtError(exceptionText(core, caught->atom));
    isolate->aggregate()->setIsolateState(isolate, IsolateState::Exception);
}

} // namespace pondrak
