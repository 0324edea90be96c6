#pragma once

// The core the library's tests run: it carries the core library and answers the host's
// questions with the latest API and by throwing on interruption.

#include "vm/core/ApiVersions.h"
#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/library/CoreLibrary.h"
#include "vm/library/Errors/ErrorNatives.h"

#include <csetjmp>
#include <string>

namespace pondrak::test {

class TestLibraryCore : public LibraryAvmCore {
public:
    using LibraryAvmCore::LibraryAvmCore;
    int32_t getDefaultAPI() override { return kLatestApiVersion; }
    void interrupt(Toplevel*, int32_t) override { throwAtom(undefinedAtom); }
    void stackOverflow(Toplevel*) override { throwAtom(undefinedAtom); }
};

// Messages carry their text only while a debugger is attached.
class SilentDebugger : public Debugger {
public:
    bool filterException(Exception*, bool) override { return false; }
};

inline std::string utf8(String* string)
{
    std::string out;
    for (int32_t i = 0; string && i < string->length(); ++i)
        out += char(string->charAt(i));
    return out;
}

// Runs the body under an exception frame: 0, or the number of the error it raised (-1 for a
// thrown value that is no error). Nothing with a destructor may live in the body.
template <typename Body> int32_t errorNumberOf(AvmCore* core, Body body)
{
    ExceptionFrame frame;
    frame.beginTry(core, ExceptionFrame::CatchAll);
    if (setjmp(frame.jumpBuffer) == 0) {
        body();
        frame.endTry();
        return 0;
    }
    frame.beginCatch();
    Atom thrown = core->pendingException()->atom;
    if (atomKind(thrown) == kObjectType && thrown >= 4) {
        if (auto* error = dynamic_cast<ErrorObject*>(static_cast<ScriptObject*>(atomPointer(thrown))))
            return error->errorId();
    }
    return -1;
}

} // namespace pondrak::test
