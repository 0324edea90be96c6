/*
 * Ties script timeouts and stack exhaustion to the VM's error throwing. The stack limit normally
 * lies a full reserve above the stack's end; an overflow lowers it so that the error can be built,
 * and the catch hook raises it again. The first timeout gives an error that scripts may catch,
 * while later ones end the script. Both ways of throwing leave by an exception, so no code after
 * them runs.
 */
#include "vm/embed/internal/EmbeddingCore.h"

#include "gc/GC.h"
#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/core/ThreadStack.h"


#include <algorithm>
#include <new>

namespace pondrak::embed {

// --- The watchdog

UnwindingWatchdog::UnwindingWatchdog(AvmCore* core, uint32_t limitMillis)
    : ScriptWatchdog(core, [limitMillis] { return limitMillis; })
{
}

void UnwindingWatchdog::abortUnwind()
{
    // The frame drops its pointer to this object first, so the frame's list keeps no entry for a
    // detached watchdog.
    if (grumel::EnterFrame* frame = enterFrame())
        frame->removeAbortUnwindObject(this);
    detach();
}

// --- The core

EmbeddingCore::EmbeddingCore(grumel::GC* gc, uintptr_t stackEnd)
    : LibraryAvmCore(gc, 0)
    , m_stackEnd(stackEnd)
{
}

uintptr_t EmbeddingCore::threadStackEnd()
{
    uintptr_t low = 0;
    size_t size = 0;
    // A stack too small for the reserve is not checked at all rather than always overflowing.
    if (!threadStackBounds(low, size) || size <= 2 * kReserve)
        return 0;
    return low;
}

void EmbeddingCore::setStackLimitFromHost()
{
    // While an overflow is being thrown this does nothing, otherwise a refresh would close the
    // reserve under the error's construction.
    if (m_stackEnd && !m_overflowing)
        setStackLimit(m_stackEnd + kReserve);
}

void EmbeddingCore::catchHook(int32_t)
{
    // The thrown error has landed: the reserve closes again.
    m_overflowing = false;
    // Works only because the flag was cleared just before.
    setStackLimitFromHost();
}

void EmbeddingCore::interrupt(Toplevel* toplevel, int32_t reason)
{
    if (reason == ScriptTimeout && m_watchdog && !m_watchdog->expire())
        raise(toplevel, kScriptTimeoutError);
    // A second timeout, or a request to terminate: the script ends whatever it catches.
    raiseUncatchable(toplevel, kScriptTerminatedError);
}

void EmbeddingCore::stackOverflow(Toplevel* toplevel)
{
    m_overflowing = true;
    // With a reserve of 1 MiB the limit drops to 256 KiB above the end, which frees 768 KiB for
    // making the error.
    setStackLimit(m_stackEnd + kReserve / 4);
    raise(toplevel, kStackOverflowError);
}

void EmbeddingCore::raise(Toplevel* toplevel, int32_t errorId)
{
    if (toplevel)
        toplevel->throwError(errorId);
    // Without a toplevel there is no error class to construct, so the message string itself is
    // thrown.
    throwAtom(getErrorMessage(errorId)->toAtom());
}

void EmbeddingCore::raiseUncatchable(Toplevel* toplevel, int32_t errorId)
{
    Atom thrown = getErrorMessage(errorId)->toAtom();
    if (ClassClosure* errorClass = toplevel ? toplevel->builtinClass(BuiltinClassId::Error) : nullptr) {
        Atom argv[3];
        makeErrorArguments(argv, errorId);
        thrown = errorClass->construct(2, argv);
    }
    void* memory = gc()->alloc(sizeof(Exception), grumel::AllocZeroed | grumel::AllocPointers);
    auto* exception = new (memory) Exception();
    exception->atom = thrown;
    exception->flags = Exception::Uncatchable;
    throwException(exception);
}

} // namespace pondrak::embed
