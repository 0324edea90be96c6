#pragma once

// The library's test programs (the .gs files of the class folders' tests, assembled into one block)
// on an engine of the embedding interface: each test loads the block, runs its entry script
// and calls its functions of package glimt.tests.

#include "vm/embed/Embedding.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace pondrak::test {

// A new engine with the library's test programs loaded as `program` and their entry script
// run; null with the failing step's text in `failure`.
inline std::unique_ptr<embed::Engine> engineWithLibraryScripts(embed::ProgramId& program, std::string& failure)
{
    embed::Report made;
    embed::EngineOptions options;
    std::unique_ptr<embed::Engine> engine = embed::Engine::create(options, {}, made);
    if (!engine) {
        failure = "create: " + made.message;
        return nullptr;
    }
    std::ifstream file(GLIMT_VMLIBRARY_SCRIPTS, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.empty()) {
        failure = "no block at " GLIMT_VMLIBRARY_SCRIPTS;
        return nullptr;
    }
    embed::Report loaded = engine->load(bytes.data(), bytes.size(), program);
    if (!loaded.completed()) {
        failure = "load: " + loaded.message;
        return nullptr;
    }
    embed::Report ran = engine->runEntryScript(program);
    if (!ran.completed()) {
        failure = "entry script: " + ran.message;
        return nullptr;
    }
    return engine;
}

class ScriptEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string failure;
        engine = engineWithLibraryScripts(program, failure);
        ASSERT_NE(engine, nullptr) << failure;
    }

    embed::Report call(const char* function) { return engine->callFunction(program, "glimt.tests", function); }

    std::unique_ptr<embed::Engine> engine;
    embed::ProgramId program { 0 };
};

} // namespace pondrak::test
