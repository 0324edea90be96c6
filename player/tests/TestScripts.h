#pragma once

#include "api/display/EventSystem.h"
#include "player/script/PlayerAvmCore.h"
#include "player/tests/PlayerTestSupport.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/Toplevel.h"

#include <gtest/gtest.h>

namespace player::testing {

// The package glimt.tests of the player's test scripts (PlayerScripts.gs), loaded into a core
// on first use: its functions become listeners and its variables are set from the tests.
class PlayerTestScripts {
public:
    // Adds the package function as a listener of the dispatcher. The function is found and
    // added in one script entry: objects made in an entry live only within it.
    void listen(PlayerAvmCore* core, pondrak::ScriptObject* dispatcher, const char* type, const char* function)
    {
        load(core);
        pondrak::embed::Report report = core->runNative([&] {
            core->events().addListener(dispatcher, core->internStringLatin1(type), this->function(core, function), false, 0, false);
        });
        EXPECT_TRUE(report.completed()) << function << ": " << report.message;
    }
    // Loads the scripts into the core (outside a script entry).
    void load(PlayerAvmCore* core)
    {
        if (m_loaded)
            return;
        std::vector<uint8_t> bytes = readFile(GLIMT_PLAYER_SCRIPTS_FILE);
        ASSERT_TRUE(core->loadBlock(bytes.data(), bytes.size(), m_block).completed());
        ASSERT_TRUE(core->runEntryScript(m_block).completed());
        m_loaded = true;
    }
    // A package function, within a script entry, once loaded.
    pondrak::ScriptObject* function(PlayerAvmCore* core, const char* name)
    {
        return api::display::objectOfAtom(get(core, name));
    }
    // Sets a package variable.
    void set(PlayerAvmCore* core, const char* name, pondrak::Atom value)
    {
        load(core);
        pondrak::embed::Report report = core->runNative([&] { assign(core, name, value); });
        EXPECT_TRUE(report.completed()) << name << ": " << report.message;
    }
    // Sets a package variable within a script entry, once loaded.
    void assign(PlayerAvmCore* core, const char* name, pondrak::Atom value)
    {
        pondrak::Atom global = core->blockGlobal(m_block)->toAtom();
        pondrak::Toplevel* toplevel = core->toplevel();
        pondrak::Multiname multiname = nameOf(core, name);
        toplevel->setProperty(global, multiname, value, toplevel->vtableOf(global));
    }
    // A package variable, within a script entry, once loaded.
    pondrak::Atom value(PlayerAvmCore* core, const char* name) { return get(core, name); }
    // Empties the log the onLoggedEvent listeners push their events to (a new Array), within a
    // script entry.
    void clearEventLog(PlayerAvmCore* core)
    {
        pondrak::Atom argv[] = { pondrak::nullObjectAtom };
        assign(core, "eventLog", core->toplevel()->builtinClass(pondrak::BuiltinClassId::Array)->construct(0, argv));
    }

    // A package variable's text.
    std::string text(PlayerAvmCore* core, const char* name)
    {
        load(core);
        std::string value;
        pondrak::embed::Report report
            = core->runNative([&] { value = PlayerAvmCore::utf8(core->atomToString(get(core, name))); });
        EXPECT_TRUE(report.completed()) << name << ": " << report.message;
        return value;
    }

private:
    static pondrak::Multiname nameOf(PlayerAvmCore* core, const char* name)
    {
        pondrak::Namespace* package = core->internNamespace(
            core->newNamespaceFromURI(core->internStringLatin1("glimt.tests"), pondrak::Namespace::Public));
        return pondrak::Multiname(package, core->internStringLatin1(name), true);
    }
    pondrak::Atom get(PlayerAvmCore* core, const char* name)
    {
        pondrak::Atom global = core->blockGlobal(m_block)->toAtom();
        pondrak::Toplevel* toplevel = core->toplevel();
        return toplevel->getProperty(global, nameOf(core, name), toplevel->vtableOf(global));
    }

    size_t m_block { 0 };
    bool m_loaded { false };
};

} // namespace player::testing
