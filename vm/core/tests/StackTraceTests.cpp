/*
 * Checks how call stack entries are linked and captured, and how a trace is turned into text.
 * Traces are either filled by hand with addElement or captured from CallStackNode objects living
 * in a nested scope. The fixture owns the method records and roots their strings, because traces
 * refer to both by plain pointer, so both must outlive the trace that is formatted.
 */
#include "tests/support/CoreFixture.h"
#include "tests/support/RootedValues.h"

#include "vm/core/CallStack.h"
#include "vm/core/MethodInfo.h"

#include <deque>

namespace pondrak::testing {
namespace {

class StackTraceTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        strings = std::make_unique<RootedValues<String*>>(gc.get());
    }
    void TearDown() override
    {
        // The rooted values were built on the fixture's gc, so they are released before the base
        // class takes its own parts down.
        strings.reset();
        CoreTest::TearDown();
    }
    MethodInfo* method(const char* name)
    {
        // A deque keeps its elements in place when it grows at the end, so the address returned
        // here stays valid while later calls add more methods. A vector could move them.
        methods.emplace_back(nullptr, name ? held(interned(name)) : nullptr, 0);
        return &methods.back();
    }
    // Keeps a method name or file name for the test's length, as a pool's constants do: a
    // method record and a trace hold their strings without a count.
    String* held(String* text)
    {
        strings->push_back(text);
        return text;
    }

    std::deque<MethodInfo> methods;
    std::unique_ptr<RootedValues<String*>> strings;
};

TEST_F(StackTraceTest, FormatsEachMethodWithItsSourcePosition)
{
    StackTrace trace;
    trace.addElement({ method("inner"), 12, nullptr, held(str("root\\src;com/x;A.as")) });
    trace.addElement({ nullptr, 0, held(interned("[render]")), nullptr });
    trace.addElement({ method(nullptr), 0, nullptr, nullptr });
    trace.addElement({ method("outer"), 3, nullptr, held(str("src;;B.as")) });
    // Four elements give three lines: the pseudo-frame [render] is left out of the text, and a
    // method without a name prints as a question mark. A position appears only where there is a
    // file, so the second line ends after the parentheses.
    EXPECT_EQ(utf8(trace.format(core)), "\tat inner()[root\\src\\com/x\\A.as:12]\n\tat ?()\n\tat outer()[src/B.as:3]");
    // The text is made once.
    EXPECT_EQ(trace.format(core), trace.format(core));
}

TEST_F(StackTraceTest, PrintsAtMostSixtyFourFrames)
{
    StackTrace trace;
    for (int i = 0; i < 100; ++i)
        trace.addElement({ method("f"), 0, nullptr, nullptr });
    std::string text = utf8(trace.format(core));
    // Newlines stand between frames and not after the last one, so 64 printed frames hold 63 of
    // them.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 63);
}

TEST_F(StackTraceTest, FileNamesTakeTheSeparatorOfTheirFolder)
{
    struct Case {
        const char* text;
        const char* rendered;
    };
    const Case cases[] = {
        { "root\\src;com/x;A.as", "root\\src\\com/x\\A.as" },
        { "src;;A.as", "src/A.as" },
        { "src/;pkg;A.as", "src/pkg/A.as" },
        { "A.as", "A.as" },
        { ";;", "/" },
    };
    std::vector<char> out;
    for (const Case& c : cases) {
        // The same vector serves all cases, so each call must replace what the previous one left.
        // An empty middle part adds no second separator, and a folder that already ends in one
        // gets no other: "src/;pkg;A.as" becomes "src/pkg/A.as".
        StackTrace::renderFileName(c.text, static_cast<int32_t>(strlen(c.text)), out);
        EXPECT_EQ(std::string(out.begin(), out.end()), c.rendered) << c.text;
    }
}

TEST_F(StackTraceTest, CallStackEntriesNestAndAreCaptured)
{
    MethodEnv outerEnv(method("outer"), nullptr, nullptr);
    MethodEnv innerEnv(method("inner"), nullptr, nullptr);
    {
        CallStackNode outer(core, &outerEnv);
        // A pseudo-frame whose name was never interned is not linked.
        CallStackNode unnamed(core, static_cast<String*>(nullptr));
        EXPECT_EQ(core->callStackTop(), &outer);
        EXPECT_FALSE(unnamed.exit());
        CallStackNode pseudo(core, held(interned("[newclass]")));
        CallStackNode inner(core, &innerEnv);
        inner.line = 7;
        // outer, pseudo and inner make three; the unlinked unnamed node does not count.
        EXPECT_EQ(inner.depth, 3);
        EXPECT_EQ(inner.next, &pseudo);
        StackTrace trace = StackTrace::capture(core);
        ASSERT_EQ(trace.elements().size(), 3u);
        // The pseudo-frame is captured as an element but not printed, hence three elements and two
        // lines.
        EXPECT_EQ(utf8(trace.format(core)), "\tat inner()\n\tat outer()");
    }
    // Leaving the block destroys the nodes in reverse order, which unlinks them down to an empty
    // stack.
    EXPECT_EQ(core->callStackTop(), nullptr);
}

} // namespace
} // namespace pondrak::testing
