#include "player/DebuggerGlue.h"
#include "player/PlayerAvmCore.h"
#include "player/tests/ScriptPlayerTest.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

namespace player::testing {
namespace {

using pondrak::Atom;

class DebuggerGlueTest : public ScriptPlayerTest {
protected:
    void SetUp() override
    {
        ScriptPlayerTest::SetUp();
        if (HasFatalFailure())
            return;
        bytes = readFile(GLIMT_PLAYER_DEBUGGER_FILE);
        ASSERT_FALSE(bytes.empty());
        ASSERT_TRUE(core->loadBlock(bytes.data(), bytes.size(), block).completed());
        ASSERT_TRUE(core->runEntryScript(block).completed());
    }
    Atom global() { return core->blockGlobal(block)->toAtom(); }
    Atom callGlobal(const char* name)
    {
        Atom argv[] = { global() };
        pondrak::Toplevel* toplevel = core->toplevel();
        return toplevel->callFunction(toplevel->getPublicProperty(argv[0], core->internStringLatin1(name)), 0, argv);
    }

    std::vector<uint8_t> bytes;
    size_t block { 0 };
};

std::vector<uint8_t> text(const char* value)
{
    std::vector<uint8_t> out(value, value + std::strlen(value));
    out.push_back(0);
    return out;
}

std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Member records of plain values, against a byte table written by hand: parent id (64-bit),
// name, type (16-bit), flags (32-bit), then the value by type.
TEST_F(DebuggerGlueTest, MemberRecordsOfPlainValues)
{
    const std::vector<uint8_t> parentZero(8, 0);
    struct Case {
        const char* label;
        Atom value;
        std::vector<uint8_t> expected;
    };
    Atom number = pondrak::undefinedAtom;
    Atom hi = pondrak::undefinedAtom;
    pondrak::embed::Report made = core->runNative([&] {
        number = core->doubleToAtom(0.5);
        hi = core->internStringLatin1("hi")->toAtom();
    });
    const Case cases[] = {
        { "int", pondrak::AvmCore::intToAtom(42),
            concat({ parentZero, text("x"), { 0, 0 }, { 0, 0, 0, 0 }, text("42") }) },
        { "double", number, concat({ parentZero, text("x"), { 0, 0 }, { 0, 0, 0, 0 }, text("0.5") }) },
        { "true", pondrak::trueAtom, concat({ parentZero, text("x"), { 1, 0 }, { 0, 0, 0, 0 }, { 1 } }) },
        { "string", hi, concat({ parentZero, text("x"), { 2, 0 }, { 0, 0, 0, 0 }, text("hi") }) },
        { "null", pondrak::nullObjectAtom, concat({ parentZero, text("x"), { 5, 0 }, { 0, 0, 0, 0 } }) },
        { "null string", pondrak::nullStringAtom, concat({ parentZero, text("x"), { 5, 0 }, { 0, 0, 0, 0 } }) },
        { "undefined", pondrak::undefinedAtom, concat({ parentZero, text("x"), { 6, 0 }, { 0, 0, 0, 0 } }) },
    };
    ASSERT_TRUE(made.completed()) << made.message;
    for (const Case& c : cases) {
        MemberRecordWriter writer;
        writer.writeMember(*core, 0, "x", c.value, 0);
        EXPECT_EQ(writer.bytes(), c.expected) << c.label;
    }

    // An object: its id (the atom), 32-bit 0, the function flag, 16-bit 0 and its class name.
    MemberRecordWriter writer;
    Atom object = pondrak::undefinedAtom;
    ASSERT_TRUE(core->runNative([&] { object = callGlobal("makeObject"); }).completed());
    writer.writeMember(*core, 0, "o", object, memberflag::ReadOnly);
    std::string className(writer.bytes().begin() + 32, writer.bytes().end());
    std::vector<uint8_t> id(8);
    for (int i = 0; i < 8; ++i)
        id[i] = uint8_t(uint64_t(object) >> (8 * i));
    EXPECT_EQ(writer.bytes(),
        concat({ parentZero, text("o"), { 3, 0 }, { 4, 0, 0, 0 }, id, { 0, 0, 0, 0 }, { 0, 0 }, { 0, 0 },
            text("Object") }))
        << className;
}

// Private names carry their namespace's address and parse back to it; public names stay plain.
TEST(DebuggerNames, DisplayNamesRoundTrip)
{
    EXPECT_EQ(memberDisplayName("", true, 0, "count"), "count");
    std::string shown = memberDisplayName("glimt.tests", false, 0x7f00ab, "secret");
    EXPECT_EQ(shown, "glimt.tests@7f00ab::secret");
    std::optional<ParsedMemberName> parsed = parseMemberName(shown);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->localName, "secret");
    EXPECT_FALSE(parsed->isPublic);
    EXPECT_EQ(parsed->namespaceAddress, 0x7f00abu);
    parsed = parseMemberName("glimt.tests::value");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->namespaceURI, "glimt.tests");
    EXPECT_EQ(parsed->namespaceAddress, 0u);
    EXPECT_TRUE(parseMemberName("plain")->isPublic);
    EXPECT_TRUE(parseMemberName("ns@0x1F::v"));
    EXPECT_EQ(parseMemberName("ns@0x1F::v")->namespaceAddress, 0x1Fu);
    EXPECT_FALSE(parseMemberName("ns@zz::v"));
    EXPECT_FALSE(parseMemberName("ns@::v"));
    EXPECT_FALSE(parseMemberName("ns@" + std::string(70, '1') + "::v"));
    EXPECT_EQ(namespaceFlags(0, false), 0x2000000u);
    EXPECT_EQ(namespaceFlags(0, true), 0u);
    EXPECT_EQ(namespaceFlags(2, false), 0x1800000u);
    EXPECT_EQ(namespaceFlags(3, false), 0x800000u);
    EXPECT_EQ(namespaceFlags(5, false), 0x1000000u);
}

// A read that never ends is stopped by the getter time limit and written as the thrown text;
// the player's own limit comes back afterwards.
TEST_F(DebuggerGlueTest, AReadThatLoopsHitsTheGetterTimeout)
{
    DebuggerEvaluator evaluator(*core);
    EXPECT_EQ(evaluator.getterTimeout(), 1500u);
    EXPECT_EQ(evaluator.setterTimeout(), 5000u);
    EXPECT_TRUE(evaluator.setOption("getter_timeout", 100));
    EXPECT_FALSE(evaluator.setOption("other_timeout", 100));
    int32_t playerLimit = player->scriptTimeoutMillis();
    auto start = std::chrono::steady_clock::now();
    DebuggerEvaluator::Result spun
        = evaluator.evaluate(DebuggerEvaluator::Kind::Read, [&] { return callGlobal("spinForever"); });
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(spun.threw);
    EXPECT_NE(spun.thrownText.find("1502"), std::string::npos) << spun.thrownText;
    EXPECT_LT(elapsed, std::chrono::seconds(5));
    EXPECT_EQ(player->scriptTimeoutMillis(), playerLimit);

    MemberRecordWriter writer;
    evaluator.readMember(writer, global(), "answer");
    EXPECT_EQ(writer.bytes().size() >= 8 + 7 + 2 + 4 + 3, true);
    std::vector<uint8_t> tail(writer.bytes().end() - 3, writer.bytes().end());
    EXPECT_EQ(tail, text("42"));
    writer.clear();
    evaluator.readMember(writer, global(), "spinForever");
    EXPECT_EQ(writer.bytes()[8 + 12], 3) << "a function is an object record";
}

// A watch on a slot sees its value change until the next stop records it; methods cannot be
// watched, unknown names are no member, and a watch goes away when asked.
TEST_F(DebuggerGlueTest, WatchpointsFollowSlotsBetweenStops)
{
    using Result = DebuggerWatchList::WatchResult;
    DebuggerWatchList watches(*core);
    pondrak::ScriptObject* globalObject = core->blockGlobal(block);
    struct Case {
        pondrak::ScriptObject* object;
        const char* name;
        Result result;
    };
    const Case cases[] = {
        { globalObject, "answer", Result::Set },
        { globalObject, "spinForever", Result::NotASlot },
        { globalObject, "missing", Result::NoSuchMember },
    };
    for (const Case& c : cases)
        EXPECT_EQ(watches.setWatch(c.object, c.name, 0, 7), c.result) << c.name;
    EXPECT_EQ(watches.size(), 1u);
    EXPECT_FALSE(watches.anyChanged());
    auto setAnswer = [&](int32_t value) {
        ASSERT_TRUE(core->runNative([&] {
            core->toplevel()->setPublicProperty(
                globalObject->toAtom(), core->internStringLatin1("answer"), pondrak::AvmCore::intToAtom(value));
        }).completed());
    };
    setAnswer(43);
    EXPECT_TRUE(watches.anyChanged());
    watches.recordValues();
    EXPECT_FALSE(watches.anyChanged());
    setAnswer(43);
    EXPECT_FALSE(watches.anyChanged());
    EXPECT_EQ(watches.setWatch(globalObject, "answer", DebuggerWatchList::kRemove, 7), Result::Removed);
    EXPECT_EQ(watches.setWatch(globalObject, "answer", DebuggerWatchList::kRemove, 7), Result::NoSuchWatch);
    EXPECT_EQ(watches.size(), 0u);
}

} // namespace
} // namespace player::testing
