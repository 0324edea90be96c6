// The debugger core, the sampler and the instruction printer on real blocks: programs made
// by the block toolchain, run through the embedding interface with the tools attached by the
// host's core hook.

#include "abc/vmexec_debugged.h"
#include "abc/vmexec_hot.h"
#include "vm/core/AvmCore.h"
#include "vm/core/CallStack.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/PoolObject.h"
#include "vm/core/String.h"
#include "vm/embed/Embedding.h"
#include "vm/exec/debugger/DebugFrameView.h"
#include "vm/exec/debugger/ExecutionHooks.h"
#include "vm/exec/debugger/Sampler.h"
#include "vm/exec/debugger/ScriptDebugger.h"
#include "vm/exec/execution/ExecutionManager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace pondrak;

namespace {

// Runs compiled blocks through the embedding engine and checks what a debugger, a sampler and the
// execution hooks recorded about the run. ToolsTest installs a core hook that forwards to
// s_attach, so each fixture's tool is attached while Engine::create makes the core. Tests fill in
// breakpoints, commands or the buffer size first, then call runMain, which creates the engine,
// loads the block, runs its entry script and calls main. FrontEnd turns each stop into text while
// the program is suspended, and the tests compare those texts afterwards. The engine stays alive
// until TearDown, so its core, methods and samples can be inspected after the run.
std::string atomText(AvmCore* core, Atom atom)
{
    return utf8Text(core->atomToString(atom));
}

// The method's name without its declarer ("square" of "global/glimt.programs::square").
std::string shortName(const MethodInfo* method)
{
    std::string name = method->buildName();
    size_t colons = name.rfind("::");
    // The npos case needs its own branch: npos + 2 wraps round to 1, and substr(1) would cut the
    // first letter off a name that has no "::".
    return colons == std::string::npos ? name : name.substr(colons + 2);
}

// Source keys are parts joined by semicolons and the file name comes last: "a;b;Shapes.gs" gives
// "Shapes.gs". A key with no semicolon comes back whole.
std::string lastPart(const std::string& path)
{
    size_t semicolon = path.rfind(';');
    return semicolon == std::string::npos ? path : path.substr(semicolon + 1);
}

// A debugger front end driven by a list of commands: each stop is written down as
// "file:line@depth" and the frames with their named values, then the next command runs.
class FrontEnd : public ScriptDebugger {
public:
    using Command = std::function<void(FrontEnd&)>;

    using ScriptDebugger::ScriptDebugger;

    // The stop is written down before the command runs, because a command may change arguments or
    // ask for a step. Once the commands are used up, suspend() simply returns and the program runs
    // on to the next breakpoint, if there is one.
    void suspend() override
    {
        stops.push_back(describeStop());
        frames.push_back(describeFrames());
        if (next < commands.size())
            commands[next++](*this);
    }

    // The base class goes first, since it makes the record that fileOf() then looks up. Pending
    // breakpoints are set here because a source can take one only once its pool is registered.
    void registerBytecode(PoolObject* pool) override
    {
        ScriptDebugger::registerBytecode(pool);
        DebugAbcRecord* file = fileOf(pool);
        for (int32_t i = 0; file && i < file->sourceCount(); ++i) {
            DebugSourceRecord* source = file->sourceAt(i);
            if (source->key().find("glimt/programs") != std::string::npos)
                programFile = file;
            // The answers follow the order of the sources, then that of the pending list within a
            // source. A name that matches no source adds no answer, so the length of
            // breakpointAnswers also tells how many were tried.
            for (auto& [name, line] : pendingBreakpoints) {
                if (lastPart(source->key()) == name)
                    breakpointAnswers.push_back(setBreakpoint(source, line));
            }
        }
    }

    std::string describeStop()
    {
        // With no frame on the call stack the text is "?:0@0". The depth counts from 1 at main, so
        // square called by sumOfSquares called by main stops at "@3".
        CallStackNode* top = core()->callStackTop();
        std::string file = top && top->sourceFile ? lastPart(utf8Text(top->sourceFile)) : "?";
        return file + ":" + std::to_string(top ? top->line : 0) + "@" + std::to_string(top ? top->depth : 0);
    }

    // "name(arg=value,...) local=value,..." per frame, innermost first, " | " between.
    std::string describeFrames()
    {
        std::string text;
        for (int32_t n = 0; n < frameCount(); ++n) {
            std::unique_ptr<DebugFrameView> frame = frameAt(n);
            std::string name;
            frame->methodName(name);
            name = name.substr(name.rfind("::") == std::string::npos ? 0 : name.rfind("::") + 2);
            std::vector<Atom> values;
            // The same vector serves the arguments and then the locals. The expected texts rely on
            // each call replacing its contents: "square(n=3) product=9" does not show n again
            // among the locals.
            frame->arguments(values);
            text += (n ? " | " : "") + name + "(";
            for (size_t i = 0; i < values.size(); ++i) {
                std::string argument = "?";
                frame->argumentName(int32_t(i), argument);
                text += (i ? "," : "") + argument + "=" + atomText(core(), values[i]);
            }
            text += ")";
            frame->locals(values);
            for (size_t i = 0; i < values.size(); ++i) {
                std::string local = "?";
                frame->localName(int32_t(i), local);
                // The blank before the first local is written here and not after the ")", so a
                // frame without locals ends right at its parenthesis.
                text += (i ? "," : " ") + local + "=" + atomText(core(), values[i]);
            }
        }
        return text;
    }

    // File name (the last part of the source key) and line. The list must be filled before the
    // debugger is attached, as it is read while pools register.
    std::vector<std::pair<std::string, int32_t>> pendingBreakpoints;
    std::vector<bool> breakpointAnswers;
    std::vector<Command> commands;
    // Index of the command for the next stop; it moves on before the command is called.
    size_t next { 0 };
    std::vector<std::string> stops;
    std::vector<std::string> frames;
    DebugAbcRecord* programFile { nullptr };
};

// What the core hook makes for the next engine; one test at a time.
std::function<void(AvmCore*)> s_attach;

// The hook stays the same for the whole test, while s_attach is read only when a core is made. A
// test may therefore set or replace s_attach at any time before it creates its engine. The check
// matters because calling an empty std::function throws.
void attachTools(AvmCore* core)
{
    if (s_attach)
        s_attach(core);
}

class ToolsTest : public ::testing::Test {
protected:
    void SetUp() override { ExecutionManager::setCoreHook(&attachTools); }
    void TearDown() override
    {
        // The engine goes first, while the tool attached to its core still exists. After that
        // s_attach is emptied, since its lambda captures the fixture or a test's locals, which do
        // not outlive the test.
        engine.reset();
        s_attach = nullptr;
        ExecutionManager::setCoreHook(nullptr);
    }

    // Runs main of the block; its result's string.
    std::string runMain(const CompiledAbcDescriptor& block)
    {
        // The checks here are EXPECT and not ASSERT, because gtest's fatal assertions return
        // without a value and cannot stand in a function that returns a string. When no engine is
        // made the result is empty, which fails the caller's comparison.
        embed::Report report;
        embed::EngineOptions options;
        options.scriptTimeLimitMillis = 0;
        engine = embed::Engine::create(options, {}, report);
        EXPECT_TRUE(engine) << report.message;
        if (!report.completed())
            std::fprintf(stderr, "%s\n", report.message.c_str());
        if (!engine)
            return {};
        embed::ProgramId program = 0;
        report = engine->load(block.abcData, block.abcLength, program);
        EXPECT_TRUE(report.completed()) << report.message;
        report = engine->runEntryScript(program);
        EXPECT_TRUE(report.completed()) << report.message;
        report = engine->callFunction(program, "glimt.programs", "main");
        EXPECT_TRUE(report.completed()) << report.message << report.stackTrace;
        return report.result;
    }

    // Kept after runMain returns: the core, methods and source records that the tests look at are
    // reached through it.
    std::unique_ptr<embed::Engine> engine;
};

class Debugging : public ToolsTest {
protected:
    void SetUp() override
    {
        ToolsTest::SetUp();
        // Runs inside Engine::create, and copies breakpoints and commands at that moment. Changes
        // a test makes to these two members after runMain has begun do not reach the debugger.
        s_attach = [this](AvmCore* core) {
            debugger = std::make_unique<FrontEnd>(core);
            debugger->pendingBreakpoints = breakpoints;
            debugger->commands = commands;
            debugger->attach();
        };
    }
    void TearDown() override
    {
        // The base TearDown destroys the engine, and only then does the debugger go, so the core
        // has a live debugger for as long as it exists.
        ToolsTest::TearDown();
        debugger.reset();
    }

    std::vector<std::pair<std::string, int32_t>> breakpoints;
    std::vector<FrontEnd::Command> commands;
    std::unique_ptr<FrontEnd> debugger;
};

TEST_F(Debugging, SourceTablesComeFromTheDebugInstructions)
{
    // main adds the squares of 3 and 4: 9 + 16 = 25.
    ASSERT_EQ(runMain(vmexec_debugged::descriptor), "25");
    DebugAbcRecord* file = debugger->programFile;
    ASSERT_TRUE(file);
    ASSERT_EQ(file->sourceCount(), 2);
    DebugSourceRecord* shapes = file->sourceAt(0);
    DebugSourceRecord* mainSource = file->sourceAt(1);
    EXPECT_EQ(lastPart(shapes->key()), "Shapes.gs");
    EXPECT_EQ(lastPart(mainSource->key()), "Main.gs");
    EXPECT_EQ(file->sourceNamed(shapes->key()), shapes);
    EXPECT_EQ(file->sourceNamed(std::string_view("Nowhere.gs")), nullptr);

    for (int32_t line = 0; line < 14; ++line) {
        bool code = line == 3 || line == 4 || line == 10 || line == 11 || line == 12;
        EXPECT_EQ(shapes->hasCode(line), code) << line;
    }
    EXPECT_TRUE(mainSource->hasCode(2));
    EXPECT_TRUE(mainSource->hasCode(3));
    ASSERT_EQ(shapes->functionCount(), 2);
    MethodInfo* square = shapes->functionAt(0);
    MethodInfo* sum = shapes->functionAt(1);
    EXPECT_EQ(shortName(square), "square");
    EXPECT_EQ(shortName(sum), "sumOfSquares");
    MethodDebugInfo* info = debugger->debugInfoOf(sum);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->file, file);
    EXPECT_EQ(info->firstLine, 10);
    EXPECT_EQ(info->lastLine, 12);
    EXPECT_GT(info->firstOffset, 0);

    // Breakpoints go only on lines with code.
    EXPECT_FALSE(debugger->setBreakpoint(shapes, 5));
    EXPECT_FALSE(shapes->hasBreakpoint(5));
    EXPECT_FALSE(debugger->clearBreakpoint(shapes, 3));
    EXPECT_TRUE(debugger->setBreakpoint(shapes, 3));
    EXPECT_TRUE(debugger->clearBreakpoint(shapes, 3));
    // The limit is itself out of range, so a breakpoint on that line is refused.
    EXPECT_FALSE(shapes->setBreakpoint(int32_t(LineSet::kLineLimit)));
    // Each method of the program counted its calls.
    ExecutionHooks& hooks = ExecutionManager::of(debugger->core())->hooks();
    EXPECT_EQ(hooks.invocationCount(square), 2u);
    EXPECT_EQ(hooks.invocationCount(sum), 1u);
}

TEST_F(Debugging, BreakpointsStopWithFramesAndLocals)
{
    breakpoints = { { "Shapes.gs", 11 }, { "Shapes.gs", 4 } };
    ASSERT_EQ(runMain(vmexec_debugged::descriptor), "25");
    EXPECT_EQ(debugger->breakpointAnswers, (std::vector<bool> { true, true }));
    EXPECT_EQ(debugger->stops, (std::vector<std::string> { "Shapes.gs:4@3", "Shapes.gs:11@2", "Shapes.gs:4@3" }));
    EXPECT_EQ(debugger->frames[0],
        "square(n=3) product=9 | sumOfSquares(a=3,b=4) first=undefined,both=undefined | main() total=undefined");
    EXPECT_EQ(debugger->frames[1], "sumOfSquares(a=3,b=4) first=9,both=undefined | main() total=undefined");
}

TEST_F(Debugging, SteppingInOverAndOut)
{
    breakpoints = { { "Main.gs", 2 } };
    auto into = [](FrontEnd& d) { d.stepInto(); };
    auto over = [](FrontEnd& d) { d.stepOver(); };
    auto out = [](FrontEnd& d) { d.stepOut(); };
    // Six commands answer the first six stops. The seventh stop finds none left, so the program
    // runs to its end.
    commands = { into, into, out, over, over, out };
    ASSERT_EQ(runMain(vmexec_debugged::descriptor), "25");
    // Into sumOfSquares and square; out of square back onto its calling line; over the
    // second call to square; out to main, which stops on its calling line.
    EXPECT_EQ(debugger->stops,
        (std::vector<std::string> {
            "Main.gs:2@1", "Shapes.gs:10@2", "Shapes.gs:3@3", "Shapes.gs:10@2", "Shapes.gs:11@2", "Shapes.gs:12@2",
            "Main.gs:2@1" }));
}

TEST_F(Debugging, ValuesChangedWhileStoppedAreSeenByTheProgram)
{
    breakpoints = { { "Shapes.gs", 3 } };
    commands = { [](FrontEnd& d) {
        std::unique_ptr<DebugFrameView> frame = d.frameAt(0);
        EXPECT_TRUE(frame->setArgument(0, AvmCore::intToAtom(10)));
        EXPECT_FALSE(frame->setArgument(1, AvmCore::intToAtom(10)));
        EXPECT_FALSE(frame->setLocal(1, AvmCore::intToAtom(10)));
        DebugSourceRecord* source = nullptr;
        int32_t line = 0;
        EXPECT_TRUE(frame->sourceLocation(source, line));
        EXPECT_EQ(line, 3);
        // Frames are numbered from 0 to frameCount() - 1; an index just outside either end gives
        // null.
        EXPECT_EQ(d.frameAt(d.frameCount()), nullptr);
        EXPECT_EQ(d.frameAt(-1), nullptr);
        // The breakpoint goes: the second call runs through.
        d.clearBreakpoint(source, 3);
    } };
    // 10 * 10 + 4 * 4.
    EXPECT_EQ(runMain(vmexec_debugged::descriptor), "116");
    // A breakpoint that was still set would stop the second call to square too and make this 2.
    EXPECT_EQ(debugger->stops.size(), 1u);
}

TEST_F(ToolsTest, NoDebuggerUnlessTheHostAttachesOne)
{
    AvmCore* seen = nullptr;
    // Only notes the core and attaches nothing. It runs during Engine::create, so seen is set by
    // the time it is checked.
    s_attach = [&](AvmCore* core) { seen = core; };
    embed::Report report;
    embed::EngineOptions options;
    options.debugging = false;
    engine = embed::Engine::create(options, {}, report);
    ASSERT_TRUE(engine);
    ASSERT_TRUE(seen);
    embed::ProgramId program = 0;
    ASSERT_TRUE(engine->load(vmexec_debugged::descriptor.abcData, vmexec_debugged::descriptor.abcLength, program)
                    .completed());
    ASSERT_TRUE(engine->runEntryScript(program).completed());
    embed::Report report2 = engine->callFunction(program, "glimt.programs", "main");
    EXPECT_EQ(report2.result, "25") << int(report2.status) << report2.message;
    // The script ran with its debug instructions; nothing attached a debugger or the hooks.
    EXPECT_EQ(seen->debugger(), nullptr);
    EXPECT_EQ(ExecutionManager::activeHooks(seen), nullptr);
}

class Sampling : public ToolsTest {
protected:
    void SetUp() override
    {
        ToolsTest::SetUp();
        s_attach = [this](AvmCore* core) {
            sampler = std::make_unique<Sampler>(core);
            // bufferSize is read when the core is made, so a test that wants another size sets it
            // before runMain. The size and the allocation flag are in place before sampling
            // starts.
            sampler->setBufferSize(bufferSize);
            sampler->setSampleAllocations(true);
            sampler->startSampling();
            this->core = core;
        };
    }
    void TearDown() override
    {
        ToolsTest::TearDown();
        sampler.reset();
    }

    size_t bufferSize { size_t(16) << 20 };
    std::unique_ptr<Sampler> sampler;
    AvmCore* core { nullptr };
};

TEST_F(Sampling, StacksNameTheHotFunctionAndFreesFollowAllocations)
{
    ASSERT_EQ(runMain(vmexec_hot::descriptor), "1");
    int32_t count = 0;
    // Gives the first record and sets count. The records differ in length, so the only way through
    // them is readSample, which moves the cursor on to the next one.
    const uint8_t* cursor = sampler->getSamples(count);
    ASSERT_TRUE(cursor);
    std::map<std::string, int32_t> stacksThrough;
    int32_t stackSamples = 0;
    std::map<uint64_t, uint64_t> allocated;
    std::vector<uint64_t> freed;
    int32_t typed = 0;
    uint64_t lastTime = 0;
    for (int32_t i = 0; i < count; ++i) {
        Sampler::Sample sample;
        sampler->readSample(cursor, sample);
        if (sample.kind == Sampler::kStackSample) {
            EXPECT_GE(sample.time, lastTime);
            lastTime = sample.time;
            ++stackSamples;
            ASSERT_GT(sample.depth, 0u);
            for (uint32_t f = 0; f < sample.depth; ++f) {
                Sampler::Frame frame = sample.frame(f);
                // A frame's method can be 0 or 1, which are not addresses of a MethodInfo, so
                // shortName must not be called on them. Each named frame counts: a stack of spin
                // called from hot adds one to both.
                if (frame.method && uintptr_t(frame.method) != 1)
                    ++stacksThrough[shortName(frame.method)];
            }
        } else if (sample.kind == Sampler::kNewObject || sample.kind == Sampler::kNewObjectWithType) {
            // The objects' constructors name their types; memory that is no object has none.
            EXPECT_EQ(sample.typeWord == Sampler::kUnknownType, sample.kind == Sampler::kNewObject);
            typed += sample.kind == Sampler::kNewObjectWithType;
            allocated[sample.id] = sample.size;
        } else if (sample.kind == Sampler::kDeallocation) {
            freed.push_back(sample.id);
            if (allocated.count(sample.id)) {
                EXPECT_EQ(allocated[sample.id], sample.size);
            }
        } else {
            ADD_FAILURE() << std::hex << sample.kind;
        }
    }
    // Ending exactly on the buffer's end shows that readSample took the right length for the
    // records it passed.
    EXPECT_EQ(cursor, sampler->bufferEnd());
    // hot runs spin 50 times longer than cold does. The timer's samples also land in the set-up
    // around the calls, the more so on a loaded machine, so the shares are checked loosely.
    ASSERT_GT(stackSamples, 10);
    EXPECT_GT(stacksThrough["spin"], stackSamples / 2);
    EXPECT_GT(stacksThrough["hot"], stackSamples / 2);
    EXPECT_GT(stacksThrough["hot"], 4 * stacksThrough["cold"]);
    EXPECT_GE(allocated.size(), 20u);
    EXPECT_GE(typed, 20);
    for (uint64_t id : freed)
        EXPECT_TRUE(allocated.count(id)) << id;
}

TEST_F(Sampling, FullBufferStopsSamplingAndDropsTheSamples)
{
    // Far too small for this run. The program must still finish with "1", because a full buffer
    // ends the sampling and not the script.
    bufferSize = 4096;
    ASSERT_EQ(runMain(vmexec_hot::descriptor), "1");
    // Starts at -1 so that the 0 checked below must have been written by getSamples.
    int32_t count = -1;
    EXPECT_EQ(sampler->getSamples(count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(sampler->isSampling());
    // The generation has gone up from its start, which is how a reader can tell that samples were
    // dropped.
    EXPECT_GE(sampler->generation(), 1u);
}

} // namespace
