#pragma once

#include "player/script/PlayerAvmCore.h"
#include "player/tests/PlayerTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A player's script core running one interpreted test program: its functions called by name,
// the trace lines they write, and the errors they end in.
namespace player::testing {

class ScriptBlock {
public:
    enum class Runs { OnMainPlayer, OnWorker };

    // On a worker, the program runs on a player whose parent is a main player made for it.
    ScriptBlock(const char* blockFile, const char* package, Runs runs = Runs::OnMainPlayer)
        : m_package(package)
    {
        if (runs == Runs::OnWorker) {
            m_main = createCTPlayer(owner.globals, nullptr, nullptr, platform);
            if (!m_main)
                return;
        }
        player = createCTPlayer(owner.globals, nullptr, m_main, platform);
        if (!player)
            return;
        pondrak::embed::Report failure;
        core = PlayerAvmCore::create(*player, true, failure);
        EXPECT_NE(core, nullptr) << failure.message;
        std::vector<uint8_t> bytes = readFile(blockFile);
        if (!core || bytes.empty())
            return;
        pondrak::embed::Report loaded = core->loadBlock(bytes.data(), bytes.size(), m_block);
        EXPECT_TRUE(loaded.completed()) << loaded.message;
        pondrak::embed::Report ran = core->runEntryScript(m_block);
        m_ready = loaded.completed() && ran.completed();
        EXPECT_TRUE(ran.completed()) << ran.message;
    }
    ~ScriptBlock()
    {
        destroyCTPlayer(player);
        if (m_main)
            destroyCTPlayer(m_main);
    }
    ScriptBlock(const ScriptBlock&) = delete;
    ScriptBlock& operator=(const ScriptBlock&) = delete;

    bool ready() const { return m_ready; }
    pondrak::embed::Report call(const char* name) { return core->callFunction(m_block, m_package, name); }
    // Runs a function that must complete; answers the lines it traced.
    std::vector<std::string> traced(const char* name)
    {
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
        EXPECT_NE(report.message.find(errorClass), std::string::npos) << name << ": " << report.message;
    }

    GlobalsOwner owner;
    TestPlatform platform;
    CorePlayer* player { nullptr };
    PlayerAvmCore* core { nullptr };

private:
    CorePlayer* m_main { nullptr };
    const char* m_package;
    size_t m_block { 0 };
    bool m_ready { false };
};

} // namespace player::testing
