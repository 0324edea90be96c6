#pragma once

#include "vm/core/AvmCore.h"
#include "vm/core/Exception.h"

#include <csetjmp>

namespace pondrak::test {

// Runs body inside an exception frame of the core. An exception lands here: its atom comes
// back in thrown and the result is undefined; without one thrown is 0.
template <typename Body> Atom runGuarded(AvmCore* core, Atom& thrown, Body&& body)
{
    thrown = 0;
    ExceptionFrame frame;
    frame.beginTry(core, ExceptionFrame::CatchAll);
    if (setjmp(frame.jumpBuffer)) {
        frame.beginCatch();
        thrown = core->pendingException()->atom;
        return undefinedAtom;
    }
    Atom result = body();
    frame.endTry();
    return result;
}

} // namespace pondrak::test
