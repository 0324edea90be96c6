#pragma once

// The library's test programs (the .gs files of the class folders' tests, assembled into one block)
// on an engine of the embedding interface: each test loads the block, runs its entry script
// and calls its functions of package glimt.tests.

#include "vm/embed/Embedding.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace pondrak::test {

class ScriptEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        embed::Report failure;
        embed::EngineOptions options;
        engine = embed::Engine::create(options, {}, failure);
        ASSERT_NE(engine, nullptr) << failure.message;
        std::ifstream file(GLIMT_VMLIBRARY_SCRIPTS, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(bytes.empty());
        embed::Report loaded = engine->load(bytes.data(), bytes.size(), program);
        ASSERT_TRUE(loaded.completed()) << loaded.message;
        embed::Report ran = engine->runEntryScript(program);
        ASSERT_TRUE(ran.completed()) << ran.message;
    }

    embed::Report call(const char* function) { return engine->callFunction(program, "glimt.tests", function); }

    std::unique_ptr<embed::Engine> engine;
    embed::ProgramId program { 0 };
};

} // namespace pondrak::test
