/*
 * Checks how query text is split into pairs, how escapes are decoded under the various options,
 * and how level targets such as _level10 are read. One recording object stands in for each
 * receiver parseQueryString can feed: the target for variables, the sink for parameters and the
 * listeners for click tags. Most cases go through a helper that returns just the variables; the
 * test of click tags and gone targets calls the parser directly to tell the receivers apart.
 */
#include "player/services/QueryString.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace player::services;

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// One object plays all three roles, so a single call can pass it in each place. The separate lists
// show by which route a value arrived.
class RecordingTarget : public QueryTarget, public ParameterSink, public ClickTagListener {
public:
    bool alive() const override { return isAlive; }
    void setStringVariable(const std::string& name, const std::string& value) override
    {
        variables.emplace_back(name, value);
    }
    void setParameter(const std::string& name, const std::string& value) override
    {
        parameters.emplace_back(name, value);
    }
    void onClickTag(const std::string& text) override { clickTags.push_back(text); }

    // Cleared to play a target that no longer exists while the object itself remains readable.
    bool isAlive { true };
    Pairs variables;
    Pairs parameters;
    std::vector<std::string> clickTags;
};

// Pairs come back in the order they were set, and a repeated name would show up twice, since
// nothing is merged into a map.
Pairs parse(const std::string& text, QueryOptions options = QueryOptions())
{
    RecordingTarget target;
    parseQueryString(&target, text, options, nullptr);
    return target.variables;
}

} // namespace

TEST(ServicesQueryString, PlainQueriesAgreeWithPython)
{
    struct Case {
        const char* query;
        Pairs expected;
    };
// The macro is variadic because braces don't shield commas from the preprocessor: a list of pairs
// arrives as several arguments, and __VA_ARGS__ puts it together again.
#define QUERY_CASE(query, ...) { query, Pairs __VA_ARGS__ },
    const Case cases[] = {
#include "data/QueryCases.inc"
    };
#undef QUERY_CASE
    for (const Case& c : cases)
        EXPECT_EQ(parse(c.query), c.expected) << c.query;
}

TEST(ServicesQueryString, EscapeRulesOfThePlayer)
{
    struct Case {
        const char* query;
        int version;
        bool escapesAsCodepage;
        bool stopAtHash;
        Pairs expected;
    };
    // A malformed escape is not kept as text: %zz leaves z and %4z leaves nothing. With
    // escapesAsCodepage the loss reaches further back: %41%zz gives only z, without the A that %41
    // stands for, while %41%42 gives AB.
    const Case cases[] = {
        { "x=%00y", 8, false, false, { { "x", "" } } }, // the decoded NUL ends the text
        { "x=%00y", 9, false, false, { { "x", "%00y" } } }, { "a=%zz", 10, false, false, { { "a", "z" } } },
        { "a=%4z", 10, false, false, { { "a", "" } } }, { "a=%z", 10, false, false, { { "a", "z" } } },
        { "a=b%", 10, false, false, { { "a", "b" } } }, { "n=%41%zz", 10, true, false, { { "n", "z" } } },
        { "n=%41%42", 10, true, false, { { "n", "AB" } } }, { "a=1#b=2", 10, false, true, { { "a", "1" } } },
        { "a=1#b=2", 10, false, false, { { "a", "1#b=2" } } }, // '#' counts only in a URL's query
    };
    for (const Case& c : cases) {
        QueryOptions options;
        options.version = c.version;
        options.escapesAsCodepage = c.escapesAsCodepage;
        options.stopAtHash = c.stopAtHash;
        EXPECT_EQ(parse(c.query, options), c.expected) << c.query << " v" << c.version;
    }
    // A code-page escape becomes one non-ASCII character in UTF-8.
    QueryOptions codePage;
    codePage.escapesAsCodepage = true;
    // 0xE9 lies above ASCII, so it needs two bytes in UTF-8, the first of the form 110xxxxx.
    // Masking with 0xE0 keeps those three top bits, which must equal 0xC0. The character itself is
    // not compared.
    Pairs accented = parse("n=%E9", codePage);
    ASSERT_EQ(accented.size(), 1u);
    EXPECT_EQ(accented[0].second.size(), 2u);
    EXPECT_EQ(static_cast<uint8_t>(accented[0].second[0]) & 0xE0, 0xC0);
}

TEST(ServicesQueryString, ClickTagsParametersAndGoneTargets)
{
    RecordingTarget target;
    // The listener receives the whole text, not the value of the tag, and the pairs still go to
    // both target and sink.
    parseQueryString(&target, "clickTAG=target&x=1", QueryOptions(), &target, { &target });
    EXPECT_EQ(target.clickTags, std::vector<std::string> { "clickTAG=target&x=1" });
    EXPECT_EQ(target.variables, (Pairs { { "clickTAG", "target" }, { "x", "1" } }));
    EXPECT_EQ(target.parameters, target.variables);

    RecordingTarget other;
    // The first clicktag sits inside the longer name xclicktag, so it doesn't count, and the real
    // one after the semicolon is never reached.
    parseQueryString(&other, "xclicktag=1&a;clicktag=2", QueryOptions(), nullptr, { &other });
    EXPECT_EQ(other.clickTags.size(), 0u); // only the first occurrence is looked at

    // A gone target gets no variables, yet the sink still gets its parameters. With a null target
    // the call only has to return.
    RecordingTarget gone;
    gone.isAlive = false;
    parseQueryString(&gone, "a=1", QueryOptions(), &gone);
    EXPECT_TRUE(gone.variables.empty());
    EXPECT_EQ(gone.parameters, (Pairs { { "a", "1" } }));
    parseQueryString(nullptr, "a=1", QueryOptions(), &gone);

    // The code page switch at the very end of a text (found by the fuzzer: it read past the end).
    EXPECT_EQ(parse("a=1&usecodepage"), (Pairs { { "a", "1" }, { "usecodepage", "" } }));
    EXPECT_EQ(parse("usecodepage=t"), (Pairs { { "usecodepage", "t" } }));
    // A long text of bad escapes and separators parses without trouble.
    std::string noise;
    // Each round adds 8 characters, 80000 in all. Rounds meet as %%, so one bad escape runs
    // straight into the next.
    for (int i = 0; i < 10000; ++i)
        noise += "%&=%4#+%";
    EXPECT_NO_FATAL_FAILURE(parse(noise));
}

TEST(ServicesQueryString, LevelTargets)
{
    struct Case {
        const char* text;
        bool numberOnly;
        int version;
        int level;
    };
    // -1 means refused, but _level-4 gives -4, so a negative result alone is no sign of refusal.
    // One fraction is dropped (1.5 gives 1) and a second dot refuses the text. A closing slash is
    // allowed, a path after it is not. With numberOnly the trailing letter of _level2a is ignored.
    // Capitals match in version 6 but not in 7, and a number too large for 32 bits is refused.
    const Case cases[] = {
        { "_level0", false, 10, 0 },
        { "_level10/", false, 10, 10 },
        { "_level1/a", false, 10, -1 },
        { "_level1.5", false, 10, 1 },
        { "_level1.5.5", false, 10, -1 },
        { "_glimt2", false, 10, 2 },
        { "_Level3", false, 6, 3 },
        { "_Level3", false, 7, -1 },
        { "_level-4", false, 10, -4 },
        { "_level2a", false, 10, -1 },
        { "_level2a", true, 10, 2 },
        { "_lev", false, 10, -1 },
        { "level0", false, 10, -1 },
        { "_level99999999999", false, 10, -1 },
        { "_level2147483000", false, 10, 2147483000 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseLevelTarget(c.text, c.numberOnly, c.version), c.level) << c.text << " v" << c.version;
}
