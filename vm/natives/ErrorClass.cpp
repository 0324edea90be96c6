/*
 * Implements when an error object records the call stack, how it stores its message and name, and
 * how the trace is turned into text. The same capture test runs at construction and at reading, so
 * the two can disagree if the setting changes between them.
 */
#include "vm/natives/ErrorClass.h"

#include "vm/core/AtomWriteBarrier.h"
#include "vm/core/AvmCore.h"
#include "vm/core/CallStack.h"
#include "vm/core/String.h"
#include "vm/natives/NativeToplevel.h"

namespace pondrak {

bool isStackTraceCaptureOn(AvmCore* core)
{
    return (core->currentCompatibilityFlags() & CompatibilityFlags::kStackTracesWithoutDebugger) || core->debugger();
}

ErrorObject::ErrorObject(Traits* traits, AvmCore* core)
    : ScriptObject(traits)
    , m_core(core)
{
    if (isStackTraceCaptureOn(core))
        m_stackTrace = std::make_unique<StackTrace>(StackTrace::capture(core));
}

// Defined here because the header only forward-declares StackTrace, and unique_ptr needs the
// complete type to delete it.
ErrorObject::~ErrorObject() = default;

void ErrorObject::setMessage(Atom message)
{
    // Stored through the write barrier so the garbage collector learns of the reference.
    atomWriteBarrier(m_core->gc(), this, &m_message, message);
}

void ErrorObject::setName(Atom name)
{
    atomWriteBarrier(m_core->gc(), this, &m_name, name);
}

String* ErrorObject::getStackTrace()
{
    if (!isStackTraceCaptureOn(m_core))
        return nullptr;
    String* text = m_core->concatStrings(toString(), m_core->cachedChar('\n'));
    // Empty when capture was off at construction and came on later.
    if (!m_stackTrace)
        return text;
    String* trace = m_stackTrace->format(m_core);
    atomWriteBarrier(m_core->gc(), this, &m_traceText, trace->toAtom());
    return m_core->concatStrings(text, trace);
}

String* ErrorClass::getErrorMessage(int32_t id)
{
    return m_toplevel->core()->getErrorMessage(id);
}

} // namespace pondrak
