/*
 * Carries a thrown script value to the innermost armed ExceptionFrame by longjmp. beginTry() links
 * a frame into the core's chain and records the scratch, interpreter and call-stack positions;
 * endTry() unlinks it on a normal exit, while throwTo() unlinks it on a throw and beginCatch()
 * puts the recorded state back after the jump. Interpreted or compiled methods find their own
 * handlers through findExceptionHandler() and pass unmatched exceptions outward with
 * throwException(). The rest builds the arguments of error objects and the names that appear in
 * their messages.
 */
#include "gc/GC.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/PrintWriter.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/String.h"
#include "vm/core/Traits.h"

#include <new>

// Throwing script values to the innermost exception frame, the question whether a throw
// will be caught, handler search, and the text forms of values in error messages.

namespace pondrak {

// Must run before anything that may throw into this frame, and be paired with endTry() or a catch
// in strict nesting order, since the chain is a plain stack of frames.
void ExceptionFrame::beginTry(AvmCore* owner, CatchAction action)
{
    core = owner;
    previous = owner->m_exceptionFrame;
    // The host learns of the first frame of an entry and sets the stack limit from it.
    if (!previous)
        owner->setStackLimitFromHost();
    owner->m_exceptionFrame = this;
    savedCallStack = owner->m_callStackTop;
    catchAction = action;
    // Computed once, when the frame is armed, from the frame outside it; the answer is thus ready
    // at throw time without walking the chain.
    caughtFurtherOut = previous && previous->catchesEventually();
    grumel::GC::ScratchMark mark;
    // A request for zero bytes takes no space and serves to learn the current top of the scratch
    // memory.
    owner->gc()->scratchAlloc(0, mark);
    savedScratchTop = mark.top;
    savedInterpreterTop = owner->m_interpreterStack.top;
    savedMethodFrame = owner->m_currentMethodFrame;
}

// Does nothing for a frame whose beginTry() never ran, which is recognised by a null core. Scratch
// memory and interpreter stack taken since beginTry() are released here, so nothing allocated
// inside may be used afterwards.
void ExceptionFrame::endTry()
{
    if (!core)
        return;
    core->m_exceptionFrame = previous;
    core->gc()->scratchReleaseTo({ core->gc(), savedScratchTop });
    core->m_interpreterStack.top = savedInterpreterTop;
    core->m_currentMethodFrame = savedMethodFrame;
}

void ExceptionFrame::throwTo(Exception* exception)
{
    // longjmp passes along just an int, so the exception travels in the core. The frame is
    // unlinked before the jump; a throw from the catch code then reaches the next frame out rather
    // than this one again.
    core->m_exception = exception;
    core->m_exceptionFrame = previous;
    core->m_currentMethodFrame = savedMethodFrame;
    // The function that called setjmp on jumpBuffer must still be active. The jump skips the
    // frames in between without the usual return path, which is why their stacks are cut back from
    // saved positions later.
    std::longjmp(jumpBuffer, 1);
}

void ExceptionFrame::beginCatch()
{
    beginCatchInside(savedMethodFrame, savedCallStack, savedScratchTop, savedInterpreterTop);
}

// Restores the core to the positions passed in, so a catch can resume with a method frame and
// stack tops other than those saved by beginTry(). Everything above scratchTop and interpreterTop
// is given up.
void ExceptionFrame::beginCatchInside(
    MethodFrame* methodFrame, CallStackNode* callStack, char* scratchTop, char* interpreterTop)
{
    core->m_exceptionFrame = previous;
    core->m_callStackTop = callStack;
    core->m_currentMethodFrame = methodFrame;
    // The calls that were under way are gone, so the full interpreter depth is available again.
    core->m_interpretedDepthLimit = AvmCore::kMaxInterpretedDepth;
    core->gc()->scratchReleaseTo({ core->gc(), scratchTop });
    core->m_interpreterStack.top = interpreterTop;
    core->catchHook(catchAction);
}

void AvmCore::throwAtom(Atom atom)
{
    // The exception lives in collector memory because the stack frames of the thrower vanish with
    // the jump.
    void* memory = gc()->alloc(sizeof(Exception), grumel::AllocZeroed | grumel::AllocPointers);
    auto* exception = new (memory) Exception();
    exception->atom = atom;
    throwException(exception);
}

// Does not return: it either jumps to a frame or aborts. Callers rely on this and have no code for
// a return.
void AvmCore::throwException(Exception* exception)
{
    // The flag keeps an exception that is thrown on from method to method from being reported
    // twice. It is cleared again when the debugger was not told or filterException() declined, so
    // the next rethrow asks anew.
    if (m_debugger && !(exception->flags & Exception::SeenByDebugger)) {
        exception->flags |= Exception::SeenByDebugger;
        bool caught = willExceptionBeCaught(exception);
        if (!m_passAllExceptionsToDebugger && caught)
            exception->flags &= ~Exception::SeenByDebugger;
        else if (!m_debugger->filterException(exception, caught))
            exception->flags &= ~Exception::SeenByDebugger;
    }
    // This must happen before the jump, while the script stack that recordThrow() dumps still
    // exists.
    if (!(exception->flags & Exception::SuppressTelemetry) && recordsThrownValues())
        recordThrow(exception->atom);
    // Every caller that runs script code arms a frame first; a throw without one is a
    // fault of the embedding, not of the script.
    if (!m_exceptionFrame)
        std::abort();
    m_exceptionFrame->throwTo(exception);
}

void AvmCore::recordThrow(Atom atom)
{
    // Objects are described by their type instead of being converted to a string; other values,
    // null and undefined among them, appear as text.
    StringBuilder text(this);
    if (atomKind(atom) == kObjectType && !isNullOrUndefined(atom))
        atomToScriptObject(atom)->traits()->print(text);
    else
        text.writeString(atomToString(atom));
    text.writeCString("\n");
    dumpScriptStack(text);
    recordThrownValue(text.text());
}

bool AvmCore::willExceptionBeCaught(const Exception* exception)
{
    // Script frames are asked through the call-stack nodes, which only a debugger or sampler
    // keeps; without them the answer is that of the frames further out, which each frame
    // learnt when it was armed.
    return m_exceptionFrame && m_exceptionFrame->catchesEventually();
}

// The first entry that covers the offset and accepts the value wins, so where ranges nest the
// order of the table decides. index receives the position of the handler, or -1 if none was found.
const ExceptionHandler* AvmCore::findExceptionHandler(
    MethodInfo* method, int32_t offset, const Exception* exception, int32_t& index)
{
    index = -1;
    const ExceptionHandlerTable* table = method->handlerTable();
    if ((exception->flags & Exception::Uncatchable) || !table)
        return nullptr;
    for (int32_t i = 0; i < table->count; i++) {
        const ExceptionHandler& handler = table->handlers[i];
        // Ranges are half open: a handler from 10 to 20 covers offset 10 but not 20. A null
        // catchType accepts any value through isOfType() and is logged as an asterisk.
        if (offset < handler.from || offset >= handler.to || !isOfType(exception->atom, handler.catchType))
            continue;
        if (m_verboseFlags) {
            m_console.writeCString("enter ").writeString(method->getMethodName()).writeCString(" catch ");
            if (handler.catchType)
                m_console.writeString(handler.catchType->name());
            else
                m_console.writeChar('*');
            m_console.writeChar('\n');
        }
        index = i;
        return &handler;
    }
    return nullptr;
}

// The result is never null, because throwException() does not come back when no handler matches.
const ExceptionHandler* AvmCore::findExceptionHandlerOrRethrow(MethodInfo* method, int32_t offset, Exception* exception)
{
    int32_t index;
    const ExceptionHandler* handler = findExceptionHandler(method, offset, exception, index);
    if (!handler)
        throwException(exception);
    return handler;
}

void AvmCore::throwErrorV(ClassClosure* errorClass, int32_t errorNumber, String* arg1, String* arg2, String* arg3)
{
    Atom argv[3];
    makeErrorArguments(argv, errorNumber, arg1, arg2, arg3);
    // The count leaves out argv[0], the receiver slot, so 2 covers the message and the number.
    throwAtom(errorClass->construct(2, argv));
}

void AvmCore::makeErrorArguments(Atom argv[3], int32_t errorNumber, String* arg1, String* arg2, String* arg3)
{
    argv[0] = nullObjectAtom;
    argv[1] = formatErrorMessage(errorNumber, arg1, arg2, arg3)->toAtom();
    argv[2] = intToAtom(errorNumber);
}

String* AvmCore::atomToErrorString(Atom atom)
{
    StringBuilder builder(this);
    builder.writeAtom(atom);
    return builder.toString();
}

String* AvmCore::multinameToErrorString(const Multiname* multiname)
{
    if (!multiname)
        return emptyString();
    StringBuilder builder(this);
    multiname->format(builder, Multiname::Format::NameOnly);
    return builder.toString();
}

// Builds names such as a.b.C from the URI a.b and the name C, and puts "class " in front when the
// traits describe a class object. A null type, which accepts anything, is shown as an asterisk.
String* AvmCore::traitsToErrorString(Traits* traits)
{
    if (!traits)
        return m_strings.asterisk;
    StringBuilder builder(this);
    if (traits->base() && traits->base() == m_builtinTraits.classTraits) {
        builder.writeCString("class ");
        // From here on the instance type is described, as the class type serves just to detect the
        // case.
        traits = traits->instanceTraits();
        if (!traits) {
            builder.writeCString("(null)");
            return builder.toString();
        }
    }
    if (!traits->name() && !traits->qualifiedName.name.empty()) {
        // A type of a loaded block names itself by the block's text.
        const QualifiedName& name = traits->qualifiedName;
        if (!name.ns.uri.empty())
            builder.writeBytes(name.ns.uri.data(), name.ns.uri.size()).writeChar('.');
        builder.writeBytes(name.name.data(), name.name.size());
        return builder.toString();
    }
    Namespace* ns = traits->ns();
    if (ns && ns->uri() && !ns->uri()->isEmpty())
        builder.writeString(ns->uri()).writeChar('.');
    else if (!ns && !traits->qualifiedName.ns.uri.empty())
        builder.writeBytes(traits->qualifiedName.ns.uri.data(), traits->qualifiedName.ns.uri.size()).writeChar('.');
    if (traits->name())
        builder.writeString(traits->name());
    else
        builder.writeCString("(null)");
    return builder.toString();
}

} // namespace pondrak
