/*
 * Loads a script program into a fresh player's core before each test and lets tests call its
 * functions. SetUp stores the loaded block's index, and the helpers reach the program's global
 * object through it, so they need a completed SetUp. callGlobal must already run inside runNative,
 * while runInspect makes that entry itself.
 */
#pragma once

#include "player/tests/ScriptPlayerTest.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/Toplevel.h"

#include <gtest/gtest.h>

namespace player::testing {

// A player whose script core has run the debugger's test program (DebuggerScripts.gs).
class DebuggerScriptsTest : public ScriptPlayerTest {
protected:
    void SetUp() override
    {
        // A fatal failure in the base setup only returns from that call, hence the check after it.
        ScriptPlayerTest::SetUp();
        if (HasFatalFailure())
            return;
        bytes = readFile(GLIMT_PLAYER_DEBUGGER_FILE);
        ASSERT_FALSE(bytes.empty());
        ASSERT_TRUE(core->loadBlock(bytes.data(), bytes.size(), block).completed());
        ASSERT_TRUE(core->runEntryScript(block).completed());
    }
    pondrak::Atom global() { return core->blockGlobal(block)->toAtom(); }
    // Inside a script entry: calls the program's function of the name.
    pondrak::Atom callGlobal(const char* name)
    {
        pondrak::Atom argv[] = { global() };
        pondrak::Toplevel* toplevel = core->toplevel();
        // The count leaves out the receiver in argv[0], so 0 means no arguments.
        return toplevel->callFunction(toplevel->getPublicProperty(argv[0], core->internStringLatin1(name)), 0, argv);
    }
    // Runs inspect(5); its result in result.
    pondrak::embed::Report runInspect(pondrak::Atom& result)
    {
        return core->runNative([&] {
            pondrak::Atom argv[] = { global(), pondrak::AvmCore::intToAtom(5) };
            pondrak::Toplevel* toplevel = core->toplevel();
            // inspect is looked up by its package namespace, not as a plain public name.
            pondrak::Namespace* package = core->internNamespace(
                core->newNamespaceFromURI(core->internStringLatin1("glimt.debugged"), pondrak::Namespace::Public));
            pondrak::Multiname name(package, core->internStringLatin1("inspect"));
            pondrak::Atom function = toplevel->getProperty(argv[0], name, toplevel->vtableOf(argv[0]));
            // Assigned only if the call returns; check the report before reading it.
            result = toplevel->callFunction(function, 1, argv);
        });
    }

    std::vector<uint8_t> bytes;
    size_t block { 0 };
};

} // namespace player::testing
