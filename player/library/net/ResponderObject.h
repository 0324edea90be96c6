#pragma once

#include "gc/GC.h"
#include "vm/core/Atom.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/PlainObject.h"

#include <functional>

namespace pondrak {
class FunctionObject;
}

namespace player {

class PlayerAvmCore;

// Runs work on the player's thread inside an exception frame: what it throws is reported as an
// uncaught error and goes no further. Work keeps objects with destructors out of its frames.
void runReportingUncaught(PlayerAvmCore& core, const std::function<void()>& work);

class ResponderClass : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);
};

// The native half of Responder: the result and status functions an operation reports to.
class ResponderObject : public pondrak::PlainObject {
public:
    using pondrak::PlainObject::PlainObject;

    enum class Call { Result, Status };

    void ctor(pondrak::FunctionObject* result, pondrak::FunctionObject* status);
    // Calls the function with a null receiver and the value, inside an exception frame: what
    // it throws is reported as uncaught and goes no further. A null function does nothing.
    void respond(Call which, pondrak::Atom value);
    // Whether the object has the function a call of this kind goes to.
    bool responds(Call which) const { return which == Call::Result ? bool(m_result) : bool(m_status); }

    // The responder an argument names: null for null, undefined or anything that is not one.
    static ResponderObject* of(pondrak::Atom value);

private:
    grumel::GCMember<pondrak::FunctionObject> m_result;
    grumel::GCMember<pondrak::FunctionObject> m_status;
};

} // namespace player
