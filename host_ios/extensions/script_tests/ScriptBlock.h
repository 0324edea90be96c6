/*
 * Brings up a player, its script core and one block file in the constructor, then runs the block's
 * entry script, so a test finds its functions defined. Each step needs the one before, and ready()
 * turns true only when the load and the entry script both completed. Tests check it before calling
 * functions, because call() goes through core without testing it. Trace output gathers in
 * platform, where traced() picks it up.
 */
#pragma once

#include "player/PlayerAvmCore.h"
#include "player/tests/PlayerTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A player's script core running one interpreted test program: its functions called by name,
// the trace lines they write, and the errors they end in.
namespace player::testing {

class ScriptBlock {
public:
    ScriptBlock(const char* blockFile, const char* package)
        : m_package(package)
    {
        player = createCTPlayer(owner.globals, nullptr, nullptr, platform);
        if (!player)
            return;
        pondrak::embed::Report failure;
        core = PlayerAvmCore::create(*player, true, failure);
        EXPECT_NE(core, nullptr) << failure.message;
        std::vector<uint8_t> bytes = readFile(blockFile);
        // Leaving here keeps m_ready false; without a core there is nothing to load the block
        // into.
        if (!core || bytes.empty())
            return;
        pondrak::embed::Report loaded = core->loadBlock(bytes.data(), bytes.size(), m_block);
        EXPECT_TRUE(loaded.completed()) << loaded.message;
        pondrak::embed::Report ran = core->runEntryScript(m_block);
        m_ready = loaded.completed() && ran.completed();
        EXPECT_TRUE(ran.completed()) << ran.message;
    }
    // The destructor body runs before the members are destroyed, so the player goes while the
    // owner and platform it was created with still exist.
    ~ScriptBlock() { destroyCTPlayer(player); }
    ScriptBlock(const ScriptBlock&) = delete;
    ScriptBlock& operator=(const ScriptBlock&) = delete;

    bool ready() const { return m_ready; }
    pondrak::embed::Report call(const char* name) { return core->callFunction(m_block, m_package, name); }
    // Runs a function that must complete; answers the lines it traced.
    std::vector<std::string> traced(const char* name)
    {
        // Drops what the entry script or earlier calls traced, so the answer holds this call's
        // lines alone.
        platform.traceLines.clear();
        pondrak::embed::Report report = call(name);
        EXPECT_TRUE(report.completed()) << name << ": " << report.message;
        return platform.traceLines;
    }
    void expectError(const char* name, int32_t error, const char* errorClass)
    {
        pondrak::embed::Report report = call(name);
        EXPECT_EQ(report.status, pondrak::embed::Status::Uncaught) << name;
        EXPECT_EQ(report.errorNumber, error) << name << ": " << report.message;
        // The class name may stand anywhere in the message, as only its presence is tested.
        EXPECT_NE(report.message.find(errorClass), std::string::npos) << name << ": " << report.message;
    }

    GlobalsOwner owner;
    TestPlatform platform;
    CorePlayer* player { nullptr };
    PlayerAvmCore* core { nullptr };

private:
    const char* m_package;
    size_t m_block { 0 };
    bool m_ready { false };
};

} // namespace player::testing
