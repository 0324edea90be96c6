#pragma once

// The core the library's tests run: it carries the core library and answers the host's
// questions with the latest API and by throwing on interruption.

#include "vm/core/ApiVersions.h"
#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/library/CoreLibrary.h"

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

} // namespace pondrak::test
