#include "gc/GC.h"
#include "player/script/DebuggerGlue.h"
#include "player/script/PlayerDebuggerGlue.h"
#include "player/script/PlayerAvmCore.h"
#include "player/tests/DebuggerScriptsTest.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/core/Traits.h"
#include "vm/exec/debugger/DebugFrameView.h"
#include "vm/exec/debugger/DebugSources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace player::testing {
namespace {

using pondrak::Atom;

class DebuggerGlueTest : public DebuggerScriptsTest {
protected:
    // The debugger, with a breakpoint at line 3 of glimt.debugged's inspect; null if the line is
    // not found.
    PlayerDebuggerGlue* debuggerStoppingInInspect()
    {
        PlayerDebuggerGlue* glue = core->createDebugger();
        if (!glue)
            return nullptr;
        // The block's tables are made when its first method runs under the debugger.
        if (!core->runNative([&] { callGlobal("makeObject"); }).completed())
            return nullptr;
        for (int32_t f = 0; f < glue->fileCount(); ++f) {
            for (int32_t i = 0; i < glue->fileAt(f)->sourceCount(); ++i) {
                pondrak::DebugSourceRecord* source = glue->fileAt(f)->sourceAt(i);
                if (source->key().find("Inspect.gs") != std::string::npos)
                    return glue->setBreakpoint(source, 3) ? glue : nullptr;
            }
        }
        return nullptr;
    }
};

// Wipes the stack below the caller: no stale copy of a pointer there keeps an object alive.
__attribute__((noinline)) void clearStack()
{
    volatile char buffer[32 * 1024];
    std::memset(const_cast<char*>(buffer), 0, sizeof(buffer));
    asm volatile("" : : "r"(buffer) : "memory");
}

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
    // The object is counted while the test reads it: nothing else holds it once the entry ends.
    ASSERT_TRUE(core->runNative([&] {
        object = callGlobal("makeObject");
        grumel::GC::incrementRef(reinterpret_cast<uintptr_t>(pondrak::atomPointer(object)));
    }).completed());
    writer.writeMember(*core, 0, "o", object, memberflag::ReadOnly);
    // A plain object carries Object's instance traits.
    auto* plain = static_cast<pondrak::ScriptObject*>(pondrak::atomPointer(object));
    ASSERT_NE(plain->traits(), nullptr);
    EXPECT_EQ(plain->traits(), core->loader().objectType);
    std::string className(writer.bytes().begin() + 32, writer.bytes().end());
    std::vector<uint8_t> id(8);
    for (int i = 0; i < 8; ++i)
        id[i] = uint8_t(uint64_t(object) >> (8 * i));
    EXPECT_EQ(writer.bytes(),
        concat({ parentZero, text("o"), { 3, 0 }, { 4, 0, 0, 0 }, id, { 0, 0, 0, 0 }, { 0, 0 }, { 0, 0 },
            text("Object") }))
        << className;
    grumel::GC::decrementRef(reinterpret_cast<uintptr_t>(plain));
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
    EXPECT_EQ(watches.count(), 1u);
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
    EXPECT_EQ(watches.count(), 0u);
}

// A member record read back: numbers and strings as their text, booleans as true or false, an
// object as "{" its class name "}", null and undefined by name.
struct ReadRecord {
    uint64_t parent { 0 };
    std::string name;
    uint16_t type { 0 };
    uint32_t flags { 0 };
    std::string value;
    uint64_t id { 0 };
};

class RecordReader {
public:
    explicit RecordReader(const std::vector<uint8_t>& bytes)
        : m_bytes(bytes)
    {
    }
    bool atEnd() const { return m_at >= m_bytes.size(); }
    uint64_t take(int width)
    {
        uint64_t value = 0;
        for (int i = 0; i < width && m_at < m_bytes.size(); ++i)
            value |= uint64_t(m_bytes[m_at++]) << (8 * i);
        return value;
    }
    std::string text()
    {
        std::string out;
        while (m_at < m_bytes.size() && m_bytes[m_at])
            out += char(m_bytes[m_at++]);
        ++m_at;
        return out;
    }
    ReadRecord record()
    {
        ReadRecord r;
        r.parent = take(8);
        r.name = text();
        r.type = uint16_t(take(2));
        r.flags = uint32_t(take(4));
        switch (DebugValueType(r.type)) {
        case DebugValueType::Number:
        case DebugValueType::String:
            r.value = text();
            break;
        case DebugValueType::Boolean:
            r.value = take(1) ? "true" : "false";
            break;
        case DebugValueType::Object:
        case DebugValueType::Namespace:
            r.id = take(8);
            take(4);
            take(2);
            take(2);
            r.value = "{" + text() + "}";
            break;
        case DebugValueType::Null:
            r.value = "null";
            break;
        default:
            r.value = "undefined";
            break;
        }
        return r;
    }
    // Every record left, as "name=value" joined by ", ".
    std::string rest(std::vector<ReadRecord>* records = nullptr)
    {
        std::string out;
        while (!atEnd()) {
            ReadRecord r = record();
            out += (out.empty() ? "" : ", ") + r.name + "=" + r.value;
            if (records)
                records->push_back(r);
        }
        return out;
    }

private:
    const std::vector<uint8_t>& m_bytes;
    size_t m_at { 0 };
};

// The text with each "@" and hexadecimal address before "::" as "@?".
std::string withoutAddresses(std::string text)
{
    for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + 1)) {
        size_t end = text.find("::", at);
        if (end != std::string::npos)
            text.replace(at + 1, end - at - 1, "?");
    }
    return text;
}

// A script that asks for the debugger stops where it asked, as at a breakpoint, when a debugger
// is attached and serving; otherwise it runs on.
TEST_F(DebuggerGlueTest, EnterDebuggerStopsTheScriptWhereItAsks)
{
    pondrak::Atom result = pondrak::undefinedAtom;
    auto pause = [&] {
        pondrak::Namespace* package = core->internNamespace(
            core->newNamespaceFromURI(core->internStringLatin1("glimt.debugged"), pondrak::Namespace::Public));
        pondrak::Atom argv[] = { global() };
        pondrak::Toplevel* toplevel = core->toplevel();
        pondrak::Atom function = toplevel->getProperty(argv[0], pondrak::Multiname(package, core->internStringLatin1("pause")),
            toplevel->vtableOf(argv[0]));
        result = toplevel->callFunction(function, 0, argv);
    };
    ASSERT_TRUE(core->runNative(pause).completed());
    EXPECT_EQ(result, pondrak::AvmCore::intToAtom(1));
    PlayerDebuggerGlue* glue = core->createDebugger();
    ASSERT_NE(glue, nullptr);
    std::vector<std::string> stops;
    glue->setStopHandler([&](PlayerDebuggerGlue& stopped) {
        // The top frame is the native's own; the script's is below it.
        std::string where;
        for (int32_t i = 0; i < std::min(stopped.frameCount(), 2); ++i) {
            std::unique_ptr<pondrak::DebugFrameView> frame = stopped.frameAt(i);
            pondrak::DebugSourceRecord* source = nullptr;
            int32_t line = 0;
            std::string name;
            if (frame)
                frame->methodName(name);
            where += name + (frame && frame->sourceLocation(source, line) ? " " + source->key() + ":" + std::to_string(line) : "") + "; ";
        }
        stops.push_back(where + (stopped.stopRequestedByScript() ? " asked" : ""));
    });
    glue->setActive(false);
    ASSERT_TRUE(core->runNative(pause).completed());
    EXPECT_TRUE(stops.empty());
    glue->setActive(true);
    result = pondrak::undefinedAtom;
    ASSERT_TRUE(core->runNative(pause).completed());
    EXPECT_EQ(result, pondrak::AvmCore::intToAtom(1));
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0], "global/glimt.debugger::enterDebugger; global/glimt.debugged::pause src;glimt/debugged;Pause.gs:2;  asked");
    EXPECT_FALSE(glue->stopRequestedByScript());
    glue->setStopHandler(nullptr);
}

// A stop at a breakpoint inside a script function: the frames list the receiver, the named
// locals and arguments and the scope objects; an object's members come with their flags
// (variables, constants, a private variable by its namespaced name, getters, a getter that
// throws); names are searched in the frame and the global object; a local written while
// stopped is what the function goes on with.
TEST_F(DebuggerGlueTest, AStopListsFramesAndMembers)
{
    PlayerDebuggerGlue* glue = debuggerStoppingInInspect();
    ASSERT_NE(glue, nullptr);
    EXPECT_EQ(core->createDebugger(), glue);

    struct Seen {
        int stops { 0 };
        std::string frame0;
        std::string missingFrame;
        std::string box;
        std::vector<ReadRecord> boxRecords;
        std::string secret;
        std::string searched;
        std::string operators;
        std::string calls;
        std::vector<ReadRecord> callRecords;
        std::string constructed;
        bool wroteCount { false };
    } seen;
    glue->setStopHandler([&](PlayerDebuggerGlue& stopped) {
        ++seen.stops;
        EXPECT_TRUE(stopped.inStop());
        MemberRecordWriter writer;
        stopped.describeFrame(0, writer);
        RecordReader frame(writer.bytes());
        EXPECT_EQ(frame.take(4), 0u);
        EXPECT_EQ(frame.take(4), 0u);
        seen.frame0 = frame.rest();

        writer.clear();
        stopped.describeFrame(stopped.frameCount(), writer);
        RecordReader missing(writer.bytes());
        int32_t missingIndex = int32_t(missing.take(4));
        uint64_t missingZero = missing.take(4);
        seen.missingFrame = std::to_string(missingIndex) + "," + std::to_string(missingZero)
            + (missing.atEnd() ? "" : " and more");

        writer.clear();
        stopped.getMember(0, "box", memberrequest::WithMembers, writer);
        RecordReader box(writer.bytes());
        seen.box = box.rest(&seen.boxRecords);

        // The private member's shown name reads it back.
        pondrak::Atom boxAtom = Atom(seen.boxRecords.empty() ? 0 : seen.boxRecords[0].id);
        for (const ReadRecord& r : seen.boxRecords) {
            if (r.name.find("::secret") == std::string::npos)
                continue;
            writer.clear();
            stopped.getMember(boxAtom, r.name, memberrequest::FindByEnumeration, writer);
            RecordReader secret(writer.bytes());
            seen.secret = secret.rest();
        }

        writer.clear();
        for (const char* name : { "count", "this", "answer", "nothing" })
            stopped.getMember(0, name, 0, writer);
        RecordReader searched(writer.bytes());
        seen.searched = searched.rest();

        writer.clear();
        pondrak::Atom width = pondrak::undefinedAtom;
        ASSERT_TRUE(core->runNative([&] { width = core->internStringLatin1("width")->toAtom(); }).completed());
        stopped.evaluateOperator(uint32_t(DebugOperator::In), width, boxAtom, writer);
        stopped.evaluateOperator(uint32_t(DebugOperator::As), boxAtom, pondrak::AvmCore::intToAtom(1), writer);
        stopped.evaluateOperator(9, boxAtom, boxAtom, writer);
        RecordReader operators(writer.bytes());
        seen.operators = operators.rest();

        // Calls: a method of the frame's receiver, a method of an object, a function found in
        // the frame, an unknown object id as an argument, a method that throws, a name that is
        // no function, and a construction.
        writer.clear();
        Atom receiver = global();
        Atom two = pondrak::AvmCore::intToAtom(2);
        stopped.callFunction(receiver, "twice", { pondrak::AvmCore::intToAtom(4) }, 0, writer);
        stopped.callFunction(boxAtom, "scale", { two }, 0, writer);
        stopped.callFunction(0, "twice", { pondrak::AvmCore::intToAtom(21) }, 0, writer);
        stopped.callFunction(0, "twice", { core->blockGlobal(block)->getDelegate()->toAtom() }, 0, writer);
        stopped.callFunction(boxAtom, "fail", {}, 0, writer);
        stopped.callFunction(0, "answer", {}, 0, writer);
        stopped.callFunction(0, "Shape", {}, 1, writer);
        RecordReader calls(writer.bytes());
        seen.calls = calls.rest(&seen.callRecords);
        if (!seen.callRecords.empty() && seen.callRecords.back().id) {
            writer.clear();
            stopped.getMember(Atom(seen.callRecords.back().id), "width", memberrequest::FindByEnumeration, writer);
            RecordReader constructed(writer.bytes());
            seen.constructed = constructed.rest();
        }

        seen.wroteCount = stopped.setMember(0, "count", pondrak::AvmCore::intToAtom(10));
    });

    // Without a connection nothing stops.
    Atom result = pondrak::undefinedAtom;
    auto inspect = [&] { return runInspect(result); };
    pondrak::embed::Report ran = inspect();
    ASSERT_TRUE(ran.completed()) << ran.message;
    EXPECT_EQ(seen.stops, 0);
    EXPECT_EQ(result, pondrak::AvmCore::intToAtom(6));

    glue->setActive(true);
    ran = inspect();
    ASSERT_TRUE(ran.completed()) << ran.message;
    EXPECT_EQ(seen.stops, 1);
    EXPECT_FALSE(glue->inStop());
    EXPECT_EQ(glue->objectTable().count(), 0u) << "the stop's objects are let go";
    EXPECT_EQ(seen.frame0,
        "frame=0, this={global}, box={Box}, total=undefined, $arguments=1, count=5, $scopechain=0, 0={global}");
    EXPECT_EQ(seen.missingFrame, "-1,0");
    // The private namespace's address differs from run to run.
    EXPECT_EQ(withoutAddresses(seen.box),
        "box={Box}, width=3, label=box, DebuggerScripts@?::secret=7, area=12, broken=Error: no area");
    std::vector<uint32_t> flags;
    for (const ReadRecord& r : seen.boxRecords)
        flags.push_back(r.flags);
    using namespace memberflag;
    EXPECT_EQ(flags,
        (std::vector<uint32_t> { 0, 0, Constant | ReadOnly, 0x800000, HasGetter | ReadOnly,
            HasGetter | ReadOnly | ThrownWhileReading }));
    EXPECT_EQ(withoutAddresses(seen.secret), "DebuggerScripts@?::secret=7");
    EXPECT_EQ(seen.searched, "count=5, this={global}, answer=42, nothing=undefined");
    // "as" with a value that is no class throws, and the thrown text is the result.
    EXPECT_EQ(seen.operators, "=true, =TypeError: Error #1041: The right-hand side of operator must be a class., =undefined");
    // An object the stop never sent passes as null.
    EXPECT_EQ(seen.calls,
        "twice=8, scale=6, twice=42, twice=0, fail=Error: no call, answer=TypeError: Error #1006: value is not a "
        "function., Shape={Box}");
    ASSERT_EQ(seen.callRecords.size(), 7u);
    for (size_t i : { size_t(4), size_t(5) })
        EXPECT_EQ(seen.callRecords[i].flags, ThrownWhileReading) << seen.callRecords[i].name;
    EXPECT_EQ(seen.callRecords[0].flags, 0u);
    EXPECT_EQ(seen.constructed, "width=3");
    EXPECT_TRUE(seen.wroteCount);
    EXPECT_EQ(result, pondrak::AvmCore::intToAtom(11)) << "the count written while stopped";
}

// A call's arguments come in a vector, which the collector does not see: a string made for the
// call (its only other holder a frame that has returned) lives until the function gets it, even
// with a collection and a reap at every allocation while the function is looked up.
TEST_F(DebuggerGlueTest, ACallKeepsItsArgumentsWhileTheFunctionIsLookedUp)
{
    PlayerDebuggerGlue* glue = debuggerStoppingInInspect();
    ASSERT_NE(glue, nullptr);
    std::string called;
    glue->setStopHandler([&](PlayerDebuggerGlue& stopped) {
        std::vector<Atom> arguments;
        ASSERT_TRUE(core->runNative([&] {
            pondrak::String* ab = core->newStringLatin1("ab");
            arguments.push_back(core->concatStrings(ab, ab)->toAtom());
        }).completed());
        clearStack();
        MemberRecordWriter writer;
        uint32_t interval = core->gc()->stressInterval();
        core->gc()->setStressInterval(1);
        stopped.callFunction(0, "twice", arguments, 0, writer);
        core->gc()->setStressInterval(interval);
        RecordReader calls(writer.bytes());
        called = calls.rest();
    });
    glue->setActive(true);
    Atom result = pondrak::undefinedAtom;
    pondrak::embed::Report ran = runInspect(result);
    ASSERT_TRUE(ran.completed()) << ran.message;
    EXPECT_EQ(called, "twice=abababab");
}

} // namespace
} // namespace player::testing
