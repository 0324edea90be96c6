// Script classes that extend native classes of the core library, run through the embedding
// interface: their instances are made by the native class's instance creator, the methods
// they inherit run in their own scope, and the type tests answer for both classes.

#include "abc/runnerlib.h"
#include "abc/vmexec_nativebases.h"
#include "vm/embed/Embedding.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace pondrak;

namespace {

class NativeBases : public ::testing::Test {
protected:
    void SetUp() override
    {
        embed::Report report;
        embed::EngineOptions options;
        options.scriptTimeLimitMillis = 0;
        engine = embed::Engine::create(options, { GLIMT_LIBRARY_BLOCK(runnerlib) }, report);
        ASSERT_TRUE(engine) << report.message;
        const CompiledAbcDescriptor& block = vmexec_nativebases::descriptor;
        report = engine->load(block.abcData, block.abcLength, program);
        ASSERT_TRUE(report.completed()) << report.message;
        report = engine->runEntryScript(program);
        ASSERT_TRUE(report.completed()) << report.message << report.stackTrace;
    }

    std::string call(const char* function)
    {
        embed::Report report = engine->callFunction(program, "glimt.programs", function);
        EXPECT_TRUE(report.completed()) << function << ": " << report.message << "\n" << report.stackTrace;
        return report.result;
    }

    std::unique_ptr<embed::Engine> engine;
    embed::ProgramId program { 0 };
};

TEST_F(NativeBases, AnErrorSubclassMakesErrorObjects)
{
    // message, errorID, is Error, instanceof Error, is AppError, the inherited toString, and
    // the subclass's own method.
    EXPECT_EQ(call("errorFacts"), "boom,4242,true,true,true,Error: boom,boom!");
    EXPECT_EQ(call("throwAndCatch"), "caught 4242 thrown");
    // The error captured the stack where it was made.
    std::string trace = call("errorTrace");
    EXPECT_NE(trace.find("Error: traced"), std::string::npos) << trace;
    EXPECT_NE(trace.find("errorTrace"), std::string::npos) << trace;
}

TEST_F(NativeBases, ALibraryErrorClassMadeByItsScriptInitializerMakesErrorObjects)
{
    std::string facts = call("libraryErrorFacts");
    EXPECT_EQ(facts.substr(0, facts.find('\n')), "lib,77,true,true,Error: lib,Error: lib") << facts;
    EXPECT_NE(facts.find("libraryErrorFacts"), std::string::npos) << facts;
}

TEST_F(NativeBases, AnArraySubclassMakesArrays)
{
    // length, the subclass's own method, is Array, instanceof Array, is Stack, the inherited join.
    EXPECT_EQ(call("stackFacts"), "2,9,true,true,true,7-9");
}

} // namespace
