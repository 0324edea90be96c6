// The dialect's own behaviour (where it parts from Node.js on purpose), construction and
// flags, the errors RegExp raises, and patterns that must fail without harm.

#include "vm/library/RegExp/tests/RegExpFixture.h"

#include "gc/GC.h"
#include "gc/SystemAlloc.h"
#include "tests/support/StressInterval.h"
#include "vm/core/Pcre2Pattern.h"
#include "vm/library/Errors/ErrorScript.h"

#include <cstring>

namespace pondrak::test {
namespace {

using RegExpTest = RegExpFixture;

using pondrak::testing::StressInterval;

TEST_F(RegExpTest, DialectCasesWhereNodeDiffers)
{
    const RegExpCase cases[] = {
        // A global match that finds nothing gives an empty array, not null.
        { "match", "x", "g", "abc", "", "[]" },
        // A non-empty source whose match is empty ends the split: one piece.
        { "split", "x*", "", "abc", "", "[\"abc\"]" },
        // A global match stops at an empty match where the previous one ended.
        { "match", "x*", "g", "abc", "", "[]" },
        // $nn takes two digits only for a group number of 10 or more: $05 is group 5, then 5.
        { "replace", "(a)(b)(c)(d)(e)", "", "abcde!", "$05", "\"e5!\"" },
        // The extended flag ignores white space and comments in the pattern.
        { "replace", "a b c # letters", "x", "xabcx", "-", "\"x-x\"" },
        // Patterns read characters, not UTF-16 units: "." takes a whole supplementary
        // character; indexes still count its two units.
        { "exec", "(.)(a)", "", "x\360\237\230\200a", "", "[\"\\ud83d\\ude00a\",\"\\ud83d\\ude00\",\"a\"]@1 0" },
        // The dotall flag lets "." match a newline.
        { "search", "a.c", "s", "a\nc", "", "0" },
        { "search", "a.c", "", "a\nc", "", "-1" },
        // A source written /body/flags without separate flags takes its flags from the text.
        { "flags", "/a/gi", nullptr, "", "", "gi" },
        { "flags", "/a\\/", nullptr, "", "", "" },
        { "flags", "a+", "zxsmig", "", "", "gimsx" },
    };
    for (const RegExpCase& c : cases) {
        SCOPED_TRACE(std::string(c.operation) + " " + c.pattern);
        EXPECT_EQ(run(c), c.expected);
    }
}

TEST_F(RegExpTest, NamedGroupsBecomePropertiesOfTheExecResult)
{
    RegExpObject* re = regexp("(?P<year>\\d+)-(?P<month>\\d+)?(?P<day>x)?", nullptr);
    Atom result = re->exec(str("on 2024-05 at"));
    ASSERT_NE(result, nullObjectAtom);
    ScriptObject* array = atomToScriptObject(result);
    EXPECT_EQ(show(result), "[\"2024-05\",\"2024\",\"05\",undefined]@3");
    auto property = [&](const char* name) { return show(array->getAtomProperty(core->internStringLatin1(name)->toAtom())); };
    EXPECT_EQ(property("year"), "\"2024\"");
    EXPECT_EQ(property("month"), "\"05\"");
    // A named group that took no part is the empty string.
    EXPECT_EQ(property("day"), "\"\"");
    EXPECT_EQ(property("input"), "\"on 2024-05 at\"");
}

TEST_F(RegExpTest, ConstructionCopiesAndRefusesFlagsWithARegExp)
{
    RegExpObject* global = regexp("a", "g");
    Atom copyArgs[3] = { nullObjectAtom, global->toAtom(), undefinedAtom };
    auto* copy = static_cast<RegExpObject*>(atomToScriptObject(regexpClass->construct(1, copyArgs)));
    EXPECT_NE(copy, global);
    EXPECT_TRUE(copy->get_global());
    EXPECT_EQ(utf8(copy->get_source()), "a");
    // RegExp(r) as a function gives r itself.
    EXPECT_EQ(regexpClass->call(1, copyArgs), global->toAtom());

    Atom withFlags[3] = { nullObjectAtom, global->toAtom(), strAtom("i") };
    EXPECT_EQ(raisedError([&] { regexpClass->construct(2, withFlags); }), kRegExpFlagsWithRegExpError);
    EXPECT_EQ(raisedError([&] { regexpClass->call(2, withFlags); }), kRegExpFlagsWithRegExpError);

    // No pattern: the empty source, which matches the empty string at 0.
    Atom none[1] = { nullObjectAtom };
    auto* empty = static_cast<RegExpObject*>(atomToScriptObject(regexpClass->construct(0, none)));
    EXPECT_EQ(utf8(empty->get_source()), "");
    EXPECT_EQ(show(empty->exec(str("abc"))), "[\"\"]@0");
    // null becomes the text null.
    Atom nullPattern[2] = { nullObjectAtom, nullObjectAtom };
    auto* nullText = static_cast<RegExpObject*>(atomToScriptObject(regexpClass->construct(1, nullPattern)));
    EXPECT_EQ(utf8(nullText->get_source()), "null");
    // The prototype is a RegExp of (?:).
    auto* prototype = static_cast<RegExpObject*>(regexpClass->prototypePtr());
    EXPECT_EQ(utf8(prototype->get_source()), "(?:)");
    // The same source and flags strings compile once, through the core's cache.
    String* source = str("b+");
    String* flags = str("g");
    Atom twice[3] = { nullObjectAtom, source->toAtom(), flags->toAtom() };
    StressInterval noCollections(core->gc(), 0);
    auto* first = static_cast<RegExpObject*>(atomToScriptObject(regexpClass->construct(2, twice)));
    auto* second = static_cast<RegExpObject*>(atomToScriptObject(regexpClass->construct(2, twice)));
    EXPECT_EQ(first->pattern(), second->pattern());
    EXPECT_TRUE(second->get_global());
}

TEST_F(RegExpTest, CompiledHalfFormatsAndChecksItsReceiver)
{
    MethodEnv toStringEnv(pool->methods[corelib::methodIndex_RegExp_closure_toString].get(), toplevel, nullptr);
    EXPECT_EQ(utf8(corelib::RegExp_closure_toString(regexp("a+", "xig")->toAtom(), &toStringEnv)), "/a+/gix");
    EXPECT_EQ(utf8(corelib::RegExp_closure_toString(regexpClass->prototypePtr()->toAtom(), &toStringEnv)), "/(?:)/");
    EXPECT_EQ(raisedError([&] { corelib::RegExp_closure_toString(strAtom("x"), &toStringEnv); }),
        kCheckTypeFailedError);
    EXPECT_EQ(raisedError([&] { corelib::RegExp_closure_exec(AvmCore::intToAtom(1), undefinedAtom, &toStringEnv); }),
        kCheckTypeFailedError);

    // The prototype's exec converts undefined to its text; the native's null is "null".
    RegExpObject* a = regexp("n", nullptr);
    EXPECT_EQ(show(corelib::RegExp_closure_exec(a->toAtom(), undefinedAtom, &toStringEnv)), "[\"n\"]@1");
    EXPECT_EQ(show(a->exec(nullptr)), "[\"n\"]@0");
    // test goes through exec: a global expression advances lastIndex.
    RegExpObject* x = regexp("x", "g");
    EXPECT_TRUE(corelib::RegExp_GS3_test(x, str("xx"), &toStringEnv));
    EXPECT_TRUE(corelib::RegExp_GS3_test(x, str("xx"), &toStringEnv));
    EXPECT_EQ(x->get_lastIndex(), 2);
    EXPECT_FALSE(corelib::RegExp_GS3_test(x, str("xx"), &toStringEnv));
    EXPECT_EQ(x->get_lastIndex(), 0);
    // Calling a RegExp runs exec on its argument's string.
    Atom callArgs[2] = { undefinedAtom, AvmCore::intToAtom(1234) };
    EXPECT_EQ(show(regexp("3", nullptr)->call(1, callArgs)), "[\"3\"]@2");
}

TEST_F(RegExpTest, BadPatternsNeverMatchAndNeverCrash)
{
    // An unbalanced parenthesis constructs and matches nothing.
    RegExpObject* broken = regexp("(a", "g");
    EXPECT_EQ(broken->exec(str("aaa")), nullObjectAtom);
    EXPECT_EQ(stringClass->_search(str("aaa"), broken->toAtom()), -1);
    EXPECT_EQ(utf8(stringClass->_replace(str("aaa"), broken->toAtom(), strAtom("b"))), "aaa");
    EXPECT_EQ(show(reinterpret_cast<ScriptObject*>(stringClass->_split(str("a,a"), broken->toAtom(), ~0u))->toAtom()),
        "[\"a,a\"]");

    // Backtracking without bound stops at the match limit: no match, promptly.
    std::string many(30, 'a');
    EXPECT_EQ(regexp("(a+)+b", nullptr)->exec(str(many.c_str())), nullObjectAtom);
    // Recursion without bound stops at the depth limit.
    EXPECT_EQ(regexp("(?:a(?R)?)", nullptr)->exec(str(std::string(150000, 'a').c_str())), nullObjectAtom);

    // Groups nested past the compiler's limit leave a pattern that matches nothing.
    std::string deep = std::string(20000, '(') + "a" + std::string(20000, ')');
    EXPECT_EQ(regexp(deep.c_str(), nullptr)->exec(str("a")), nullObjectAtom);
    // Bytes that are no UTF-8 in the source and subject.
    EXPECT_EQ(show(regexp("\xC3", nullptr)->exec(str("\xC3\xA9\xC3"))), "[\"\\u00c3\"]@1");
}

TEST_F(RegExpTest, CompilingWithTheStackExhaustedRaisesTheStackOverflowError)
{
    uintptr_t saved = core->stackLimit();
    volatile char here = 0;
    // Every stack address below this frame now counts as exhausted.
    core->setStackLimit(reinterpret_cast<uintptr_t>(&here));
    // The test core throws undefined for a stack overflow.
    int32_t raised = raisedError([&] { regexp("(a(b(c)))", "g"); });
    core->setStackLimit(saved);
    EXPECT_EQ(raised, -1);
    // Afterwards the same pattern compiles and matches.
    EXPECT_EQ(show(regexp("(a(b(c)))", "g")->exec(str("abc"))), "[\"abc\",\"abc\",\"bc\",\"c\"]@0");
}

TEST_F(RegExpTest, ThrowErrorFillsPlaceholdersThroughRegExp)
{
    ClassClosure* rangeError = toplevel->builtinClass(BuiltinClassId::RangeError);
    Atom rest[2] = { AvmCore::intToAtom(7), AvmCore::intToAtom(3) };
    std::string message;
    {
        StressInterval noCollections(core->gc(), 0);
        EXPECT_EQ(raisedError([&] { throwErrorOfType(toplevel, rangeError, 1125, rest, 2); }, &message), 1125);
        EXPECT_EQ(message, "Error #1125: The index 7 is out of range 3.");
        // The message went through a global %[0-9] RegExp, compiled once into the core's cache.
        EXPECT_TRUE(core->regexCache().contains(
            core->internConstantStringLatin1("%[0-9]"), core->internConstantStringLatin1("g")));
    }
    EXPECT_EQ(raisedError([&] { throwErrorOfType(toplevel, rangeError, 1125, rest, 1); }, &message), 1125);
    EXPECT_EQ(message, "Error #1125: The index 7 is out of range .");
    // The matched placeholders handed to the replacer live until it has read them, with a
    // collection and a reap at every allocation.
    {
        StressInterval everyAllocation(core->gc(), 1);
        EXPECT_EQ(raisedError([&] { throwErrorOfType(toplevel, rangeError, 1125, rest, 2); }, &message), 1125);
    }
    EXPECT_EQ(message, "Error #1125: The index 7 is out of range 3.");
}

TEST(Pcre2Pattern, ReportsGroupsAndCopiesSubstrings)
{
    Pcre2Pattern* pattern = Pcre2Pattern::create();
    const char* source = "(\\w+)@(x)?(\\w+)";
    ASSERT_TRUE(pattern->compile(reinterpret_cast<const uint8_t*>(source), strlen(source), PCRE2_UTF));
    Pcre2MatchState state;
    const char* subject = "mail: me@host";
    EXPECT_EQ(pattern->match(reinterpret_cast<const uint8_t*>(subject), strlen(subject), 0, 0, state), 4);
    EXPECT_EQ(state.ovector[0], 6u);
    EXPECT_EQ(state.ovector[4], PCRE2_UNSET);
    uint8_t* copied = nullptr;
    EXPECT_EQ(pattern->copySubstring(state, 3, &copied), 4);
    EXPECT_STREQ(reinterpret_cast<char*>(copied), "host");
    grumel::systemFree(copied);
    EXPECT_EQ(pattern->copySubstring(state, 2, &copied), -1);
    EXPECT_EQ(copied, nullptr);
    Pcre2Pattern::freeMatchData(state);

    EXPECT_FALSE(pattern->compile(reinterpret_cast<const uint8_t*>("a)"), 2, PCRE2_UTF));
    EXPECT_NE(pattern->compileError(), 0);
    EXPECT_EQ(pattern->match(reinterpret_cast<const uint8_t*>("a"), 1, 0, 0, state), PCRE2_ERROR_NOMATCH);
    Pcre2Pattern::freeMatchData(state);
    Pcre2Pattern::destroy(pattern);
}

} // namespace
} // namespace pondrak::test
