// The AMF 3 reader on any bytes, through a byte array's storage as ByteArray.readObject reads
// them. A malformed stream must raise its script error, never crash or read out of bounds; a
// stream that reads is written again, and what is written must read back.

#include "vm/library/tests/LibraryTestCore.h"

#include "tests/support/EnteredCore.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/Exception.h"
#include "vm/library/CoreLibrary.h"
#include "vm/library/Serialization/DataStream.h"
#include "vm/library/Serialization/ObjectSerializer.h"

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using namespace pondrak;

struct World {
    test::EnteredCore<test::TestLibraryCore> entered;
    test::SilentDebugger debugger;
    LibraryToplevel* toplevel { nullptr };

    bool init()
    {
        test::TestLibraryCore* core = entered.core;
        if (core->initBuiltinPool().has_value())
            return false;
        toplevel = core->initToplevel(BuiltinInitialization::None);
        if (!toplevel)
            return false;
        core->setDebugger(&debugger);
        AvmCore::setThreadToplevel(toplevel);
        // The errors of glimt.errors are raised as Errors: their class objects come with the
        // builtin initializers, which this toplevel does not run.
        ClassClosure* error = toplevel->builtinClass(BuiltinClassId::Error);
        for (BuiltinClassId id : { BuiltinClassId::IOError, BuiltinClassId::MemoryError,
                 BuiltinClassId::IllegalOperationError, BuiltinClassId::EOFError })
            toplevel->builtinClasses()->setClassIfEmpty(id, error);
        return true;
    }
};

// Made once before the first input, so that libFuzzer's leak check of each run does not
// count it.
World* s_world = nullptr;

// Whether the bytes read as a value; the value in value.
bool readValue(const uint8_t* data, size_t size, Atom& value)
{
    AvmCore* core = s_world->entered.core;
    bytes::ByteStore store;
    if (store.write(data, uint32_t(size)) != bytes::ByteFault::None)
        return false;
    store.setPosition(0);
    serialization::ByteStoreInput input(store);
    ExceptionFrame frame;
    frame.beginTry(core, ExceptionFrame::CatchAll);
    if (setjmp(frame.jumpBuffer) == 0) {
        value = serialization::readObject(s_world->toplevel, 3, input);
        frame.endTry();
        return true;
    }
    frame.beginCatch();
    return false;
}

bool writeValue(Atom value, bytes::ByteStore& store)
{
    AvmCore* core = s_world->entered.core;
    serialization::ByteStoreOutput output(store);
    ExceptionFrame frame;
    frame.beginTry(core, ExceptionFrame::CatchAll);
    if (setjmp(frame.jumpBuffer) == 0) {
        serialization::writeObject(s_world->toplevel, 3, output, value);
        frame.endTry();
        return true;
    }
    frame.beginCatch();
    return false;
}

} // namespace

// The leak checker does not scan the collector's heap, from which the core's tables are held;
// the core lives for the whole run, so the check is off and the address checks stay on.
extern "C" int __lsan_is_turned_off()
{
    return 1;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    s_world = new World();
    if (!s_world->init())
        abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Atom value = undefinedAtom;
    if (!readValue(data, size, value))
        return 0;
    bytes::ByteStore written;
    if (!writeValue(value, written))
        abort();
    Atom again = undefinedAtom;
    if (!readValue(written.data(), written.length(), again))
        abort();
    return 0;
}
