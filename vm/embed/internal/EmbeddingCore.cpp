#include "vm/embed/internal/EmbeddingCore.h"

#include "gc/GC.h"
#include "vm/core/Exception.h"
#include "vm/core/String.h"

#include <pthread.h>

#include <algorithm>
#include <new>

namespace pondrak::embed {

// --- The watchdog

ScriptWatchdog::ScriptWatchdog(AvmCore* core, uint32_t limitMillis)
    : m_core(core)
    , m_limit(limitMillis)
    , m_period(std::clamp<uint32_t>(limitMillis / 4, 1, 1000))
{
    m_thread = std::thread([this] { watch(); });
    pthread_setname_np(m_thread.native_handle(), "ScriptTimeout");
}

ScriptWatchdog::~ScriptWatchdog()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

bool ScriptWatchdog::arm()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_armed)
        return false;
    m_deadline = Clock::now() + m_limit;
    m_armed = true;
    return true;
}

void ScriptWatchdog::disarm()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_armed = false;
    if (m_core && m_core->interruptReason() == AvmCore::ScriptTimeout)
        m_core->clearInterrupt();
}

void ScriptWatchdog::abortUnwind()
{
    if (grumel::EnterFrame* frame = enterFrame())
        frame->removeAbortUnwindObject(this);
    std::lock_guard<std::mutex> guard(m_lock);
    m_armed = false;
    m_core = nullptr;
}

bool ScriptWatchdog::expire()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_armed = false;
    if (m_secondChance)
        return true;
    m_secondChance = true;
    m_deadline = Clock::now() + m_limit;
    m_armed = true;
    return false;
}

void ScriptWatchdog::watch()
{
    std::unique_lock<std::mutex> guard(m_lock);
    while (!m_stopping) {
        if (m_armed && m_core && Clock::now() > m_deadline)
            m_core->setInterrupt(AvmCore::ScriptTimeout);
        m_wake.wait_for(guard, m_period);
    }
}

// --- The core

EmbeddingCore::EmbeddingCore(grumel::GC* gc, uintptr_t stackEnd)
    : LibraryAvmCore(gc, 0)
    , m_stackEnd(stackEnd)
{
}

uintptr_t EmbeddingCore::threadStackEnd()
{
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0)
        return 0;
    void* low = nullptr;
    size_t size = 0;
    int result = pthread_attr_getstack(&attributes, &low, &size);
    pthread_attr_destroy(&attributes);
    // A stack too small for the reserve is not checked at all rather than always overflowing.
    if (result != 0 || size <= 2 * kReserve)
        return 0;
    return reinterpret_cast<uintptr_t>(low);
}

void EmbeddingCore::setStackLimitFromHost()
{
    if (m_stackEnd && !m_overflowing)
        setStackLimit(m_stackEnd + kReserve);
}

void EmbeddingCore::catchHook(int32_t)
{
    // The thrown error has landed: the reserve closes again.
    m_overflowing = false;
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
    setStackLimit(m_stackEnd + kReserve / 4);
    raise(toplevel, kStackOverflowError);
}

void EmbeddingCore::raise(Toplevel* toplevel, int32_t errorId)
{
    if (toplevel)
        toplevel->throwError(errorId);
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
