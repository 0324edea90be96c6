// JSON.parse on a toplevel of the core library: plain objects from Object's class, index
// keys stored as indexes, arrays from Array's class.

#include "vm/library/tests/LibraryTestCore.h"

#include "abc/corelib.h"
#include "tests/support/EnteredCore.h"
#include "tests/support/Hex.h"
#include "tests/support/StressInterval.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/Exception.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/PoolObject.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"
#include "vm/core/Traits.h"
#include "vm/core/VTable.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/CoreLibrary.h"
#include "vm/library/Errors/ErrorNatives.h"
#include "vm/library/JSON/JSONNatives.h"
#include "vm/library/JSON/internal/JsonParser.h"
#include "vm/library/Vector/VectorNatives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csetjmp>
#include <string>
#include <vector>

namespace pondrak::test {
namespace {

class JSONLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        core = world.core;
        ASSERT_FALSE(core->initBuiltinPool().has_value());
        toplevel = core->initToplevel(BuiltinInitialization::None);
        ASSERT_NE(toplevel, nullptr);
        core->setDebugger(&debugger);
    }
    void TearDown() override { core->setDebugger(nullptr); }

    // The value of the text, or the number of the error it raised in error.
    Atom parse(const char* text, int32_t& error, bool utf8Text = false)
    {
        error = 0;
        Atom result = undefinedAtom;
        String* source = utf8Text ? core->newStringUTF8(reinterpret_cast<const uint8_t*>(text)) : core->newStringLatin1(text);
        ExceptionFrame frame;
        frame.beginTry(core, ExceptionFrame::CatchAll);
        if (setjmp(frame.jumpBuffer) == 0) {
            result = JSONClass::parse(toplevel, source);
            frame.endTry();
            return result;
        }
        frame.beginCatch();
        Atom thrown = core->pendingException()->atom;
        if (auto* object = dynamic_cast<ErrorObject*>(static_cast<ScriptObject*>(atomPointer(thrown))))
            error = object->errorId();
        else
            error = -1;
        return undefinedAtom;
    }
    // JSON.stringify of the value with the gap: the text (null when nothing is written), or
    // null with the number of the error raised in error.
    String* stringify(Atom value, String* gap, int32_t& error)
    {
        error = 0;
        ExceptionFrame frame;
        frame.beginTry(core, ExceptionFrame::CatchAll);
        if (setjmp(frame.jumpBuffer) == 0) {
            String* text = JSONClass::stringify(toplevel, value, nullptr, nullptr, gap);
            frame.endTry();
            return text;
        }
        frame.beginCatch();
        auto* object
            = dynamic_cast<ErrorObject*>(static_cast<ScriptObject*>(atomPointer(core->pendingException()->atom)));
        error = object ? int32_t(object->errorId()) : -1;
        return nullptr;
    }
    Atom property(Atom object, const char* name)
    {
        return static_cast<ScriptObject*>(atomPointer(object))
            ->getAtomProperty(core->internStringLatin1(name)->toAtom());
    }

    EnteredCore<TestLibraryCore> world;
    TestLibraryCore* core { nullptr };
    LibraryToplevel* toplevel { nullptr };
    SilentDebugger debugger;
};

TEST_F(JSONLibraryTest, ObjectsAreBuiltFromObjectsClass)
{
    int32_t error;
    Atom value = parse("{\"a\": 1, \"b\": {\"c\": \"text\"}, \"1\": true, \"01\": null, \"a\": 2.5}", error);
    ASSERT_EQ(error, 0);
    ASSERT_EQ(atomKind(value), uintptr_t(kObjectType));
    EXPECT_EQ(core->atomToNumber(property(value, "a")), 2.5) << "a repeated key overwrites";
    EXPECT_EQ(utf8(core->atomToString(property(property(value, "b"), "c"))), "text");
    EXPECT_EQ(static_cast<ScriptObject*>(atomPointer(value))->getUintProperty(1), trueAtom);
    EXPECT_EQ(property(value, "01"), nullObjectAtom);

    // Keys and strings taken straight from the text, in 8-bit and in wide storage, are the
    // same names and texts as those made otherwise.
    for (const char* text : { "{\"caf\xC3\xA9\": \"cr\xC3\xA8me\", \"caf\\u00e9s\": 1}",
             "{\"caf\xC3\xA9\": \"cr\xC3\xA8me\", \"caf\\u00e9s\": 1, \"\xE2\x82\xAC\": \"\xE2\x82\xAC\"}" }) {
        Atom parsed = parse(text, error, true);
        ASSERT_EQ(error, 0) << text;
        auto* object = static_cast<ScriptObject*>(atomPointer(parsed));
        auto member = [&](const char* name) {
            return object->getAtomProperty(
                core->internStringUTF8(reinterpret_cast<const uint8_t*>(name), int32_t(strlen(name)))->toAtom());
        };
        EXPECT_EQ(utf8(core->atomToString(member("caf\xC3\xA9"))), "cr\xE8me") << text; // units as bytes
        EXPECT_EQ(core->atomToNumber(member("caf\xC3\xA9s")), 1) << text;
    }

    // A fault found after values were made raises all the same, nesting too deep as a stack
    // overflow.
    for (const char* bad : { "{\"a\":1,}", "[1,]", "[{\"a\":[1,2]},{\"b\":}]", "[[[1]]" }) {
        parse(bad, error);
        EXPECT_EQ(error, kJSONInvalidParseInputError) << bad;
    }
    std::string deep(json::kMaxDepth + 10, '[');
    parse(deep.c_str(), error);
    EXPECT_EQ(error, kStackOverflowError);
    deep = std::string(json::kMaxDepth, '[') + std::string(json::kMaxDepth, ']');
    parse(deep.c_str(), error);
    EXPECT_EQ(error, 0);
}

// Strings without escapes share the text's storage: they keep their characters once nothing
// else holds the text and the collector has run, at the text's start and end, empty and of
// one character, in 8-bit and in wide texts, beside strings that had to be decoded or
// narrowed.
TEST_F(JSONLibraryTest, StringsTakenFromTheTextOutliveIt)
{
    struct Case {
        const char* text;
        bool utf8Text;
        std::vector<std::u16string> expected;
    };
    const Case cases[] = {
        { "[\"first\",\"\",\"x\",\"a\\nb\",\"caf\xE9\",\"last\"]", false,
            { u"first", u"", u"x", u"a\nb", u"caf\u00e9", u"last" } },
        { "[\"\xE2\x82\xAC\",\"plain\",\"caf\xC3\xA9\",\"t\\u20acx\",\"\xE2\x82\xAC end\"]", true,
            { u"\u20ac", u"plain", u"caf\u00e9", u"t\u20acx", u"\u20ac end" } },
    };
    for (const Case& c : cases) {
        int32_t error;
        Atom value = parse(c.text, error, c.utf8Text);
        ASSERT_EQ(error, 0) << c.text;
        core->gc()->collect(true, true);
        auto* list = static_cast<ScriptObject*>(atomPointer(value));
        for (size_t i = 0; i < c.expected.size(); ++i) {
            Atom element = list->getUintProperty(uint32_t(i));
            ASSERT_EQ(atomKind(element), uintptr_t(kStringType)) << c.text << " " << i;
            auto* string = static_cast<String*>(atomPointer(element));
            EXPECT_TRUE(string->equalsUTF16(c.expected[i].data(), int32_t(c.expected[i].size()))) << c.text << " " << i;
        }
    }
}

// Each object's table is sized from the members the text gives it: objects of every size,
// nested in one another and after one another, keep all their members, a repeated key
// counts once, and members added afterwards still fit.
TEST_F(JSONLibraryTest, ObjectsOfEverySizeKeepEveryMember)
{
    for (int members : { 0, 1, 2, 3, 5, 8, 13, 40, 300 }) {
        std::string text = "[{";
        for (int i = 0; i < members; ++i)
            text += "\"k" + std::to_string(i) + "\":{\"v\":" + std::to_string(i) + ",\"w\":[" + std::to_string(i) + "]},";
        text += "\"k0\":{\"v\":0,\"v\":0,\"w\":[0]}},{\"after\":1,\"b\":2,\"c\":3}]";
        int32_t error;
        Atom array = parse(text.c_str(), error);
        ASSERT_EQ(error, 0) << text;
        auto* list = static_cast<ScriptObject*>(atomPointer(array));
        Atom object = list->getUintProperty(0);
        for (int i = 0; i < std::max(members, 1); ++i) {
            std::string key = "k" + std::to_string(i);
            Atom inner = property(object, key.c_str());
            ASSERT_EQ(atomKind(inner), uintptr_t(kObjectType)) << members << " " << key;
            EXPECT_EQ(core->atomToNumber(property(inner, "v")), i) << members << " " << key;
        }
        auto* target = static_cast<ScriptObject*>(atomPointer(object));
        for (int i = 0; i < 50; ++i)
            target->setAtomProperty(core->internStringLatin1(("added" + std::to_string(i)).c_str())->toAtom(),
                core->intToAtom(i));
        EXPECT_EQ(core->atomToNumber(property(object, "added49")), 49) << members;
        EXPECT_NE(property(object, "k0"), undefinedAtom) << members;
        EXPECT_EQ(core->atomToNumber(property(list->getUintProperty(1), "c")), 3) << members;
    }
}

// Records after the first have their table made at once for as many members as the one before
// had: each enumerates its members as an object made by script with a table of that size and
// given the same members in the same order does, and its members outlive full collections,
// before and after members added later grow the table.
TEST_F(JSONLibraryTest, RecordsSizedFromTheOneBeforeKeepAndEnumerateTheirMembers)
{
    for (int members : { 3, 5, 8, 13, 25, 40 }) {
        std::string text = "[";
        for (int record = 0; record < 4; ++record) {
            text += record ? ",{" : "{";
            for (int i = 0; i < members; ++i)
                text += std::string(i ? "," : "") + "\"m" + std::to_string(i * 7 % members) + "\":\"r"
                    + std::to_string(record) + "v" + std::to_string(i) + "\"";
            text += "}";
        }
        text += "]";
        int32_t error;
        Atom array = parse(text.c_str(), error);
        ASSERT_EQ(error, 0) << text;
        core->gc()->collect(true, true);
        auto* list = static_cast<ScriptObject*>(atomPointer(array));
        for (uint32_t record = 0; record < 4; ++record) {
            auto* object = static_cast<ScriptObject*>(atomPointer(list->getUintProperty(record)));
            // The same members in the same order, into an object whose table is made for as
            // many members as the record before had.
            ScriptObject* made = toplevel->builtinClass(BuiltinClassId::Object)->newInstance();
            if (record > 0)
                made->initDynamicTable((5 * members + 5) / 4 + 1);
            for (int i = 0; i < members; ++i) {
                std::string value = "r" + std::to_string(record) + "v" + std::to_string(i);
                made->setAtomProperty(core->internStringLatin1(("m" + std::to_string(i * 7 % members)).c_str())->toAtom(),
                    core->newStringLatin1(value.c_str())->toAtom());
            }
            std::string expected;
            std::string listed;
            for (int32_t index = made->nextNameIndex(0); index > 0; index = made->nextNameIndex(index))
                expected += utf8(core->atomToString(made->nextName(index))) + "="
                    + utf8(core->atomToString(made->nextValue(index))) + " ";
            for (int32_t index = object->nextNameIndex(0); index > 0; index = object->nextNameIndex(index))
                listed += utf8(core->atomToString(object->nextName(index))) + "="
                    + utf8(core->atomToString(object->nextValue(index))) + " ";
            EXPECT_EQ(listed, expected) << members << " members, record " << record;
            for (int i = 0; i < 40; ++i)
                object->setAtomProperty(core->internStringLatin1(("added" + std::to_string(i)).c_str())->toAtom(),
                    core->newStringLatin1(("a" + std::to_string(i)).c_str())->toAtom());
        }
        core->gc()->collect(true, true);
        for (uint32_t record = 0; record < 4; ++record) {
            Atom object = list->getUintProperty(record);
            for (int i = 0; i < members; ++i) {
                std::string key = "m" + std::to_string(i * 7 % members);
                EXPECT_EQ(utf8(core->atomToString(property(object, key.c_str()))),
                    "r" + std::to_string(record) + "v" + std::to_string(i))
                    << members << " members, record " << record << " " << key;
            }
            EXPECT_EQ(utf8(core->atomToString(property(object, "added39"))), "a39") << members;
        }
    }
}

TEST_F(JSONLibraryTest, StringifyWritesDynamicPropertiesAndCatchesCycles)
{
    int32_t error;
    Atom value = parse("{\"name\": \"caf\\u00e9\\u0001\", \"n\": 2.5, \"inner\": {\"ok\": true, \"none\": null}}", error);
    ASSERT_EQ(error, 0);
    String* text = nullptr;
    auto stringify = [&](Atom v, const char* gap) {
        text = nullptr;
        String* gapText = gap ? core->newStringLatin1(gap) : nullptr;
        ExceptionFrame frame;
        frame.beginTry(core, ExceptionFrame::CatchAll);
        if (setjmp(frame.jumpBuffer) == 0) {
            text = JSONClass::stringify(toplevel, v, nullptr, nullptr, gapText);
            frame.endTry();
            return 0;
        }
        frame.beginCatch();
        auto* object = dynamic_cast<ErrorObject*>(static_cast<ScriptObject*>(atomPointer(core->pendingException()->atom)));
        return object ? int(object->errorId()) : -1;
    };
    ASSERT_EQ(stringify(value, nullptr), 0);
    ASSERT_NE(text, nullptr);
    std::string compact = utf8(text);
    // Dynamic properties come in the object's own order; every member is there once.
    for (const char* part : { "\"name\":\"caf", "\\u0001\"", "\"n\":2.5", "\"inner\":{", "\"ok\":true", "\"none\":null" })
        EXPECT_NE(compact.find(part), std::string::npos) << compact << " lacks " << part;
    EXPECT_EQ(compact.front(), '{');
    EXPECT_EQ(compact.back(), '}');

    ASSERT_EQ(stringify(value, "  "), 0);
    EXPECT_NE(utf8(text).find("\n  \"n\": 2.5"), std::string::npos) << utf8(text);

    // undefined is skipped: null at the top, left out of an object.
    EXPECT_EQ(stringify(undefinedAtom, nullptr), 0);
    EXPECT_EQ(text, nullptr);
    auto* object = static_cast<ScriptObject*>(atomPointer(value));
    object->setAtomProperty(core->internStringLatin1("gone")->toAtom(), undefinedAtom);
    ASSERT_EQ(stringify(value, nullptr), 0);
    EXPECT_EQ(utf8(text).find("gone"), std::string::npos);

    // An object holding itself: TypeError 1129.
    object->setAtomProperty(core->internStringLatin1("self")->toAtom(), value);
    EXPECT_EQ(stringify(value, nullptr), kJSONCyclicStructureError);
}

// Strings are written from their own units: the text stays 8-bit while every character fits
// and widens at the first that does not, gaps and keys included. The expected texts are
// Node.js's JSON.stringify of the same values (UTF-8, in hexadecimal).
TEST_F(JSONLibraryTest, StringifyWritesLatin1AndWideTextsAsNodeDoes)
{
    struct Case {
        const char* source;
        const char* gap; // Latin-1, or null
        const char* out;
    };
    const char* mixed = "[\"caf\\u00e9\",\"\\u4e2d\\ud83d\\ude00\",\"\\u00ff\\u0001\\\"\\\\\",{\"caf\\u00e9\":[1,null]}]";
    const Case cases[] = {
        { "{\"a\":\"\\u00ff\"}", nullptr, "7b2261223a22c3bf227d" },
        { "[\"\\u00e9\"]", "\xE9", "5b0ac3a922c3a9220a5d" },
        { mixed, nullptr,
            "5b22636166c3a9222c22e4b8adf09f9880222c22c3bf5c75303030315c225c5c222c7b22636166c3a9223a5b312c6e756c6c5d7d5d" },
        { mixed, "\xE9\xE9",
            "5b0ac3a9c3a922636166c3a9222c0ac3a9c3a922e4b8adf09f9880222c0ac3a9c3a922c3bf5c75303030315c225c5c222c0ac3a9"
            "c3a97b0ac3a9c3a9c3a9c3a922636166c3a9223a205b0ac3a9c3a9c3a9c3a9c3a9c3a9312c0ac3a9c3a9c3a9c3a9c3a9c3a96e75"
            "6c6c0ac3a9c3a9c3a9c3a95d0ac3a9c3a97d0a5d" },
    };
    for (const Case& c : cases) {
        int32_t error;
        Atom value = parse(c.source, error);
        ASSERT_EQ(error, 0) << c.source;
        String* text = nullptr;
        ExceptionFrame frame;
        frame.beginTry(core, ExceptionFrame::CatchAll);
        if (setjmp(frame.jumpBuffer) == 0) {
            text = JSONClass::stringify(toplevel, value, nullptr, nullptr, c.gap ? core->newStringLatin1(c.gap) : nullptr);
            frame.endTry();
        } else {
            frame.beginCatch();
            FAIL() << "stringify raised for " << c.source;
        }
        ASSERT_NE(text, nullptr);
        std::string expected;
        for (size_t i = 0; c.out[i]; i += 2)
            expected.push_back(char(std::stoi(std::string(c.out + i, 2), nullptr, 16)));
        StackUTF8String written(text);
        EXPECT_EQ(std::string(written.c_str(), size_t(written.length())), expected) << c.source;
    }
}

TEST_F(JSONLibraryTest, StringifyTakesItsGapAndChecksItsReplacer)
{
    // JSON's class object over dispatch tables of its types, as its native class record makes it.
    Traits* classTraits = core->builtinPool()->classes[corelib::classIndex_JSON];
    Traits* instanceTraits = core->builtinPool()->instances[corelib::classIndex_JSON];
    ToplevelTables& tables = toplevel->tables();
    VTable instances(instanceTraits, tables.objectInstances.get(), toplevel);
    VTable classTable(classTraits, tables.classInstances.get(), toplevel);
    classTable.setInstanceTable(&instances);
    auto* json = static_cast<JSONClass*>(classTraits->createClassClosure(&classTable));
    ASSERT_NE(json, nullptr);
    MethodInfo* method = core->builtinPool()->methods[corelib::methodIndex_JSON_static_stringify].get();
    MethodEnv env(method, toplevel, nullptr);

    int32_t error;
    Atom value = parse("{\"a\": {\"b\": 1}}", error);
    ASSERT_EQ(error, 0);
    struct Case {
        Atom space;
        const char* text;
    };
    const Case cases[] = {
        { nullObjectAtom, "{\"a\":{\"b\":1}}" },
        { AvmCore::intToAtom(2), "{\n  \"a\": {\n    \"b\": 1\n  }\n}" },
        { AvmCore::intToAtom(0), "{\"a\":{\"b\":1}}" },
        { core->newStringLatin1("abcdefghijkl")->toAtom(), "{\nabcdefghij\"a\": {\nabcdefghijabcdefghij\"b\": 1\nabcdefghij}\n}" },
    };
    for (const Case& c : cases) {
        String* text = nullptr;
        ExceptionFrame frame;
        frame.beginTry(core, ExceptionFrame::CatchAll);
        if (setjmp(frame.jumpBuffer) == 0) {
            text = corelib::JSON_static_stringify(json, value, nullObjectAtom, c.space, &env);
            frame.endTry();
        } else {
            frame.beginCatch();
        }
        ASSERT_NE(text, nullptr) << c.text;
        EXPECT_EQ(utf8(text), c.text);
    }

    // A replacer that is neither a function nor an array: TypeError 1131.
    int32_t replacerError = 0;
    ExceptionFrame frame;
    frame.beginTry(core, ExceptionFrame::CatchAll);
    if (setjmp(frame.jumpBuffer) == 0) {
        corelib::JSON_static_stringify(json, value, AvmCore::intToAtom(3), nullObjectAtom, &env);
        frame.endTry();
    } else {
        frame.beginCatch();
        auto* thrown = dynamic_cast<ErrorObject*>(static_cast<ScriptObject*>(atomPointer(core->pendingException()->atom)));
        replacerError = thrown ? thrown->errorId() : -1;
    }
    EXPECT_EQ(replacerError, kJSONInvalidReplacerError);

    // A replacer array gives the property list: its strings and numbers as names, each once,
    // in order; other items are ignored.
    auto* arrays = static_cast<ArrayClass*>(toplevel->builtinClass(BuiltinClassId::Array));
    ArrayObject* replacer = arrays->newArray(0);
    Atom items[] = { core->newStringLatin1("a")->toAtom(), AvmCore::intToAtom(1), core->newStringLatin1("a")->toAtom(),
        parse("{}", error), nullObjectAtom };
    for (uint32_t i = 0; i < 5; ++i)
        replacer->setUintProperty(i, items[i]);
    Atom listed = parse("{\"1\": true, \"a\": 0, \"b\": 2}", error);
    String* text = nullptr;
    ExceptionFrame listFrame;
    listFrame.beginTry(core, ExceptionFrame::CatchAll);
    if (setjmp(listFrame.jumpBuffer) == 0) {
        text = corelib::JSON_static_stringify(json, listed, replacer->toAtom(), nullObjectAtom, &env);
        listFrame.endTry();
    } else {
        listFrame.beginCatch();
    }
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(utf8(text), "{\"a\":0,\"1\":true}");
}

TEST_F(JSONLibraryTest, VectorsAreWrittenAsArrays)
{
    auto* ints = static_cast<IntVectorClass*>(toplevel->builtinClass(BuiltinClassId::VectorInt));
    IntVectorObject* vector = ints->newVector(3, false);
    for (uint32_t i = 0; i < 3; ++i)
        vector->setUintProperty(i, AvmCore::intToAtom(int32_t(i) - 1));
    String* text = nullptr;
    ExceptionFrame frame;
    frame.beginTry(core, ExceptionFrame::CatchAll);
    if (setjmp(frame.jumpBuffer) == 0) {
        text = JSONClass::stringify(toplevel, vector->toAtom(), nullptr, nullptr, nullptr);
        frame.endTry();
    } else {
        frame.beginCatch();
    }
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(utf8(text), "[-1,0,1]");
}

TEST_F(JSONLibraryTest, ArraysKeepEveryElementInOrder)
{
    int32_t error;
    Atom value = parse("{\"list\": [1, \"two\", [3], null]}", error);
    ASSERT_EQ(error, 0);
    auto* list = static_cast<ScriptObject*>(atomPointer(property(value, "list")));
    ASSERT_NE(list->asArray(), nullptr);
    EXPECT_EQ(static_cast<ArrayObject*>(list->asArray())->get_length(), 4u);
    EXPECT_EQ(list->getUintProperty(0), AvmCore::intToAtom(1));
    EXPECT_EQ(utf8(core->atomToString(list->getUintProperty(1))), "two");
    EXPECT_NE(static_cast<ScriptObject*>(atomPointer(list->getUintProperty(2)))->asArray(), nullptr);
    EXPECT_EQ(list->getUintProperty(3), nullObjectAtom);
}

struct ValueStringifyRow {
    const char* text;
    double spaceCount; // -1 when the space is not a number
    const char* spaceText; // hexadecimal of UTF-8, or null
    const char* out;
};

const ValueStringifyRow kValueStringifyRows[] = {
#define GLIMT_JSON_PARSE_ROW(text, form)
#define GLIMT_JSON_STRINGIFY_ROW(text, list, count, space, out)
#define GLIMT_JSON_VALUE_STRINGIFY_ROW(text, count, space, out) { text, count, space, out },
#include "JSONTables.inc"
#undef GLIMT_JSON_PARSE_ROW
#undef GLIMT_JSON_STRINGIFY_ROW
#undef GLIMT_JSON_VALUE_STRINGIFY_ROW
};

// Script values (numbers, Latin-1 and wide strings and keys, gaps, long texts) written as
// Node.js writes the same values (JSONTables.inc, made by gen_json_tables.js).
// Arrays of every length, the short ones made at once from their elements: each keeps its
// elements in order and its length while the collector runs a full collection and a reap every
// few allocations of the parse (the elements wait for their array where the collector sees
// them), and takes elements after them.
TEST_F(JSONLibraryTest, ArraysOfEveryLengthKeepTheirElementsThroughCollections)
{
    for (uint32_t length : { 0u, 1u, 3u, 4u, 5u, 9u, 40u }) {
        std::string text = "[";
        for (uint32_t i = 0; i < length; ++i)
            text += std::string(i ? "," : "") + "[\"e\\n" + std::to_string(i) + "\",{\"v\":" + std::to_string(i) + "}]";
        text += "]";
        int32_t error;
        Atom value;
        {
            testing::StressInterval stress(core->gc(), 3);
            value = parse(text.c_str(), error);
        }
        ASSERT_EQ(error, 0) << text;
        core->gc()->collect(true, true);
        auto* array = static_cast<ArrayObject*>(static_cast<ScriptObject*>(atomPointer(value))->asArray());
        ASSERT_NE(array, nullptr) << length;
        ASSERT_EQ(array->get_length(), length);
        for (uint32_t i = 0; i < length; ++i) {
            auto* pair = static_cast<ArrayObject*>(
                static_cast<ScriptObject*>(atomPointer(array->getUintProperty(i)))->asArray());
            ASSERT_NE(pair, nullptr) << length << " " << i;
            EXPECT_EQ(pair->get_length(), 2u);
            EXPECT_EQ(utf8(core->atomToString(pair->getUintProperty(0))), "e\n" + std::to_string(i)) << length;
            EXPECT_EQ(core->atomToNumber(property(pair->getUintProperty(1), "v")), double(i)) << length;
            pair->setUintProperty(2, core->intToAtom(int32_t(i)));
            EXPECT_EQ(pair->get_length(), 3u);
        }
        array->setUintProperty(length, trueAtom);
        EXPECT_EQ(array->get_length(), length + 1);
        EXPECT_EQ(array->getUintProperty(length), trueAtom);
    }
}

TEST_F(JSONLibraryTest, StringifyWritesScriptValuesAsNodeDoes)
{
    for (const ValueStringifyRow& row : kValueStringifyRows) {
        std::string source = pondrak::testing::fromHex(row.text);
        SCOPED_TRACE(source.substr(0, 120));
        int32_t error;
        Atom value = parse(source.c_str(), error, true);
        ASSERT_EQ(error, 0);
        String* gap = nullptr;
        if (row.spaceText) {
            std::string space = pondrak::testing::fromHex(row.spaceText);
            gap = core->newStringUTF8(reinterpret_cast<const uint8_t*>(space.data()), int32_t(space.size()));
        } else if (row.spaceCount >= 0) {
            gap = core->newStringLatin1(std::string(size_t(row.spaceCount), ' ').c_str());
        }
        String* text = stringify(value, gap, error);
        ASSERT_EQ(error, 0);
        ASSERT_NE(text, nullptr);
        StackUTF8String written(text);
        std::string expected = pondrak::testing::fromHex(row.out);
        std::string actual(written.c_str(), size_t(written.length()));
        // Where they part, not the whole of a long text.
        auto parted = std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
        EXPECT_EQ(actual.size(), expected.size());
        EXPECT_TRUE(parted.first == expected.end()) << "from byte " << (parted.first - expected.begin()) << ": "
                                                    << std::string(parted.second, actual.end()).substr(0, 80);
    }
}

// A plain object's members come in the order a for-in loop lists them (index keys first),
// without those deleted or not enumerable, whatever the mix of keys.
TEST_F(JSONLibraryTest, StringifyListsMembersInTheObjectsEnumerationOrder)
{
    int32_t error;
    for (int count : { 1, 3, 7, 20, 90 }) {
        Atom value = parse("{}", error);
        auto* object = static_cast<ScriptObject*>(atomPointer(value));
        for (int i = 0; i < count; ++i) {
            std::string name = i % 3 == 0 ? std::to_string(i * 37 % 101) : "key" + std::to_string(i);
            object->setAtomProperty(core->internStringLatin1(name.c_str())->toAtom(), core->intToAtom(i));
        }
        object->deleteAtomProperty(core->internStringLatin1("key1")->toAtom());
        object->setAtomPropertyIsEnumerable(core->internStringLatin1("key2")->toAtom(), false);
        object->setAtomPropertyIsEnumerable(core->internStringLatin1("0")->toAtom(), false);
        std::string expected = "{";
        for (int32_t index = object->nextNameIndex(0); index > 0; index = object->nextNameIndex(index)) {
            Atom name = object->nextName(index);
            if (atomKind(name) == kStringType && !object->getAtomPropertyIsEnumerable(name))
                continue;
            expected += std::string(expected.size() > 1 ? "," : "") + "\"" + utf8(core->atomToString(name))
                + "\":" + utf8(core->atomToString(object->getAtomProperty(name)));
        }
        expected += "}";
        String* text = stringify(value, nullptr, error);
        ASSERT_EQ(error, 0);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(utf8(text), expected) << count;
        EXPECT_EQ(expected.find("\"key1\""), std::string::npos);
        EXPECT_EQ(expected.find("\"key2\""), std::string::npos);
    }
}

} // namespace
} // namespace pondrak::test
