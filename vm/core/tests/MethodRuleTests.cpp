/*
 * Checks how method rules are parsed, matched against methods and printed, and then how a core
 * uses them to limit verbose output. The helper functions parse a rule text by moving a cursor
 * along it, and compare either the processing numbers that matched or the text written to a
 * console stream. The last test replaces the fixture's core with one that parses its verbose
 * filter as method rules.
 */
#include "tests/support/CoreFixture.h"

#include "gc/GCHeap.h"

#include "vm/core/MethodInfo.h"
#include "vm/core/MethodRule.h"
#include "vm/core/PoolObject.h"

#include <string>
#include <vector>

namespace pondrak::testing {
namespace {

class RuleTextStream : public OutputStream {
public:
    void write(const char* text) override { output += text; }
    void writeN(const char* bytes, size_t count) override { output.append(bytes, count); }
    std::string output;
};

// A core whose verbose rules are method rules, separated by commas.
class RuleCore : public TestAvmCore {
public:
    using TestAvmCore::TestAvmCore;
    // Ownership of the parsed rule passes to the caller through release(), and the cursor is moved
    // on by the parse.
    MethodFilter* parseMethodFilter(const char*& cursor, char terminator) override
    {
        return MethodRule::parse(cursor, terminator).release();
    }
};

class MethodRuleTest : public CoreTest {
protected:
    // The processing numbers of numbered, unnamed methods that the rules select.
    std::vector<int32_t> selected(const char* rules)
    {
        std::vector<int32_t> numbers;
        std::vector<std::unique_ptr<MethodRule>> parsed;
        // The parse stops on the comma, so it is skipped here, while at the end of the text the
        // cursor must stay on the terminator. This stepping suits numbers and names; after a
        // pattern the cursor would be on its closing "%" instead.
        for (const char* cursor = rules; *cursor;) {
            parsed.push_back(MethodRule::parse(cursor, ','));
            if (*cursor)
                ++cursor;
        }
        for (int32_t n = 0; n < 12; ++n) {
            MethodInfo method(n, &pool, 0, 0, nullptr);
            for (const auto& rule : parsed) {
                if (rule->matches(&method)) {
                    numbers.push_back(n);
                    // One matching rule is enough, and stopping here keeps a number from being
                    // listed twice when ranges overlap.
                    break;
                }
            }
        }
        return numbers;
    }
    std::string printed(const char* text)
    {
        RuleTextStream stream;
        core->setConsoleStream(&stream);
        const char* cursor = text;
        MethodRule::parse(cursor, ',')->print(core->console());
        // The stream is a local, so the core has to let go of it before this function returns.
        core->setConsoleStream(nullptr);
        return stream.output;
    }
    PoolObject pool { false, 0 };
};

TEST_F(MethodRuleTest, RangesSelectByProcessingNumber)
{
    using Numbers = std::vector<int32_t>;
    // A bare number that ends the text is open upwards, but one followed by a comma selects just
    // itself: "7,9" leaves out 8 and then runs from 9 to 11, the last number tried.
    EXPECT_EQ(selected("7"), (Numbers { 7, 8, 9, 10, 11 }));
    EXPECT_EQ(selected("7,9"), (Numbers { 7, 9, 10, 11 }));
    EXPECT_EQ(selected("3-5"), (Numbers { 3, 4, 5 }));
    EXPECT_EQ(selected("-2"), (Numbers { 0, 1, 2 }));
    EXPECT_EQ(selected("-0"), (Numbers { 0 }));
    EXPECT_EQ(selected("10-"), (Numbers { 10, 11 }));
    EXPECT_EQ(printed("3-5"), "methods processed in the range 3-5");
    EXPECT_EQ(printed("-2"), "methods processed in the range -2");
    EXPECT_EQ(printed("4-"), "methods processed in the range 4-");
}

TEST_F(MethodRuleTest, NamesMatchExactlyOrByPattern)
{
    MethodInfo area(&pool, str("Foo/area"), 0);
    MethodInfo getter(&pool, str("Foo/get bar"), 0);
    MethodInfo bar(&pool, str("Foo/bar"), 0);
    MethodInfo other(&pool, str("Baz/bar"), 0);
    struct Case {
        const char* rule;
        bool area, getter, bar, other;
        const char* printed;
    };
    // A malformed pattern still gives a rule: it matches none of the four methods and prints the
    // parser's error in place of the pattern.
    const Case cases[] = {
        { "Foo/bar", false, false, true, false, "methods with a name that exactly matches 'Foo/bar'" },
        { "%^Foo/%", true, true, true, false, "methods with names matching '^Foo/'" },
        { "%bar$%", false, true, true, true, "methods with names matching 'bar$'" },
        { "%(%", false, false, false, false,
            "methods with names matching '*** REGULAR EXPRESSION PARSE ERROR *** : missing closing parenthesis in : ('" },
    };
    for (const Case& c : cases) {
        const char* cursor = c.rule;
        std::unique_ptr<MethodRule> rule = MethodRule::parse(cursor, ',');
        EXPECT_EQ(rule->matches(&area), c.area) << c.rule;
        EXPECT_EQ(rule->matches(&getter), c.getter) << c.rule;
        EXPECT_EQ(rule->matches(&bar), c.bar) << c.rule;
        EXPECT_EQ(rule->matches(&other), c.other) << c.rule;
        EXPECT_EQ(printed(c.rule), c.printed);
    }
    // The cursor stops on the separator after a name and on the closing "%" of a pattern.
    const char* text = "Foo/bar,%x%,3";
    const char* cursor = text;
    MethodRule::parse(cursor, ',');
    EXPECT_EQ(cursor - text, 7);
    ++cursor;
    MethodRule::parse(cursor, ',');
    EXPECT_EQ(*cursor, '%');
}

TEST_F(MethodRuleTest, VerboseOutputFollowsTheRules)
{
    // The parse hook is virtual, so the core itself must be a RuleCore. The collector comes first,
    // then its scope, then the core allocated with it; the test framework runs TearDown once more
    // on these objects afterwards.
    TearDown();
    gc = std::make_unique<grumel::GC>(grumel::GCHeap::instance());
    scope = std::make_unique<grumel::GCEnterScope>(gc.get());
    core = new RuleCore(gc.get(), 0);
    RuleTextStream console;
    core->setConsoleStream(&console);
    MethodInfo shape(&pool, core->newStringLatin1("Shape/area"), 0);
    MethodInfo other(&pool, core->newStringLatin1("Other/area"), 0);
    core->setVerboseFlags(AvmCore::VerboseInterp);
    // The console must already be set, because this call reports the rules there.
    core->setVerboseOnlyRules("%^Shape%");
    EXPECT_TRUE(core->isVerbose(AvmCore::VerboseInterp, &shape));
    EXPECT_FALSE(core->isVerbose(AvmCore::VerboseInterp, &other));
    EXPECT_EQ(console.output, "verbose only for %^Shape%\n");
    core->setConsoleStream(nullptr);
}

} // namespace
} // namespace pondrak::testing
