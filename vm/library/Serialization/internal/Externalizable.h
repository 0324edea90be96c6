#pragma once

// What the writer and the reader share: the externalizable test, and calls into script code
// under an exception frame, so that the serialiser can clear the stream objects it handed out
// before what the script raised continues to the caller.

#include "vm/core/AvmCore.h"
#include "vm/core/Exception.h"
#include "vm/core/Toplevel.h"

#include <csetjmp>

namespace pondrak {

class ScriptObject;
class Traits;

namespace serialization {

// Whether instances of the type implement glimt.utils.IExternalizable.
bool isExternalizable(Toplevel* toplevel, Traits* traits);

// Runs body; what it raised, or null. Nothing with a destructor may live in body.
template <typename Body> Exception* callGuarded(Toplevel* toplevel, Body body)
{
    AvmCore* core = toplevel->core();
    ExceptionFrame frame;
    frame.beginTry(core, ExceptionFrame::CatchAll);
    if (setjmp(frame.jumpBuffer) == 0) {
        body();
        frame.endTry();
        return nullptr;
    }
    frame.beginCatch();
    return core->pendingException();
}

// Calls the object's public method of that name (writeExternal, readExternal) with the stream
// object as its one argument; nothing when the name binds no method. What it raised, or null.
Exception* callExternal(Toplevel* toplevel, ScriptObject* object, const char* methodName, ScriptObject* stream);

} // namespace serialization
} // namespace pondrak
