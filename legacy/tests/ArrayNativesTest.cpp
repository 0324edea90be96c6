#include "LegacyTestPlayer.h"

#include "legacy/natives/ArrayNatives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace legacytest;

namespace {

struct SortCase {
    const char* method;
    const char* elements;
    std::vector<uint32_t> options;
    std::vector<int> order;
};

const SortCase kSortCases[] = {
#include "data/SortCases.inc"
};

struct ArrayCase {
    int64_t method;
    const char* elements;
    const char* args;
    const char* result;
    const char* after;
};

const ArrayCase kArrayCases[] = {
#include "data/ArrayCases.inc"
};

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, separator))
        parts.push_back(part);
    if (!text.empty() && text.back() == separator)
        parts.emplace_back();
    return parts;
}

ScriptObject* arrayOf(TestPlayer& player, const std::vector<ScriptAtom>& values);

// A value of the generated tables: "n:1" a number, "s:x" a string, "u" undefined, "A:n:1;s:x" an array.
ScriptAtom decode(TestPlayer& player, const std::string& encoded)
{
    if (encoded == "u")
        return ScriptAtom();
    if (encoded.rfind("n:", 0) == 0)
        return player.number(std::strtod(encoded.c_str() + 2, nullptr));
    if (encoded.rfind("A:", 0) == 0) {
        std::vector<ScriptAtom> elements;
        for (const std::string& element : split(encoded.substr(2), ';'))
            elements.push_back(decode(player, element));
        return player.object(arrayOf(player, elements));
    }
    return player.string(encoded.c_str() + 2);
}

std::vector<ScriptAtom> decodeList(TestPlayer& player, const std::string& encoded)
{
    std::vector<ScriptAtom> values;
    for (const std::string& value : split(encoded, '|'))
        values.push_back(decode(player, value));
    return values;
}

std::string encodeList(TestPlayer& player, ScriptObject* array, char separator);

std::string encode(TestPlayer& player, const ScriptAtom& value)
{
    if (value.getType() == kTypeUndefined)
        return "u";
    if (value.isNumber())
        return "n:" + player.text(value);
    ScriptObject* object = value.getObject();
    if (object && object->kind == kKindArray)
        return "A:" + encodeList(player, object, ';');
    return "s:" + player.text(value);
}

std::string encodeList(TestPlayer& player, ScriptObject* array, char separator)
{
    std::string text;
    for (int32_t i = 0; i < array->getLength(); ++i) {
        ScriptAtom element;
        array->getElement(i, &element);
        text += (i ? std::string(1, separator) : std::string()) + encode(player, element);
    }
    return text;
}

ScriptAtom record(TestPlayer& player, const std::string& encoded)
{
    ScriptObject* object = player.newScriptObject(0);
    for (const std::string& field : split(encoded, ';')) {
        size_t equals = field.find('=');
        object->setVariableByName(field.substr(0, equals).c_str(), decode(player, field.substr(equals + 1)), 0);
    }
    return player.object(object);
}

ScriptObject* arrayOf(TestPlayer& player, const std::vector<ScriptAtom>& values)
{
    ScriptObject* array = player.newScriptArray(0);
    for (const ScriptAtom& value : values)
        array->pushElement(value, 0);
    return array;
}

ScriptAtom callArray(TestPlayer& player, ScriptObject* array, int64_t method, std::vector<ScriptAtom> args)
{
    NativeCallInfo call { &player, nullptr, static_cast<int32_t>(args.size()), args.data(), false, ScriptAtom(),
        player.object(array), method, 0, nullptr };
    arrayNative(call);
    return call.result;
}

int compareDescending(NativeCallInfo& call)
{
    return static_cast<int>(call.player->toNumber(call.args[1]) - call.player->toNumber(call.args[0]));
}

void descendingCompare(NativeCallInfo& call)
{
    call.result.initInt(compareDescending(call), call.player);
}

} // namespace

TEST(LegacyArrayNatives, SortAndSortOnMatchPythonSorted)
{
    for (const SortCase& c : kSortCases) {
        TestPlayer player(8);
        bool sortOn = std::string(c.method) == "sortOn";
        std::vector<ScriptAtom> originals;
        for (const std::string& encoded : split(c.elements, '|'))
            originals.push_back(sortOn ? record(player, encoded) : decode(player, encoded));
        ScriptObject* array = arrayOf(player, originals);
        std::vector<ScriptAtom> args;
        if (sortOn) {
            args.push_back(player.object(arrayOf(player, { player.string("a"), player.string("b") })));
            std::vector<ScriptAtom> perField;
            for (uint32_t option : c.options)
                perField.push_back(player.number(option));
            args.push_back(player.object(arrayOf(player, perField)));
        } else {
            args.push_back(player.number(c.options[0]));
        }
        callArray(player, array, sortOn ? kArraySortOn : kArraySort, args);
        ASSERT_EQ(array->getLength(), static_cast<int32_t>(c.order.size())) << c.elements;
        for (size_t k = 0; k < c.order.size(); ++k) {
            ScriptAtom value;
            array->getElement(static_cast<int32_t>(k), &value);
            EXPECT_TRUE(player.valuesEqual(value, originals[static_cast<size_t>(c.order[k])]))
                << c.method << " " << c.elements << " position " << k;
        }
    }
}

TEST(LegacyArrayNatives, UniqueAndIndexOptions)
{
    TestPlayer player;
    ScriptObject* array = arrayOf(player, { player.number(3), player.number(1), player.number(3) });
    ScriptAtom result = callArray(player, array, kArraySort, { player.number(kSortNumeric | kSortUnique) });
    EXPECT_EQ(result.getType(), kTypeInteger);
    EXPECT_EQ(result.getNumber(), 0);
    ScriptAtom first;
    array->getElement(0, &first);
    EXPECT_EQ(first.getNumber(), 3); // refused: left unchanged

    ScriptObject* other = arrayOf(player, { player.number(30), player.number(10), player.number(20) });
    result = callArray(player, other, kArraySort, { player.number(kSortNumeric | kSortReturnIndexes) });
    ScriptObject* indexes = result.getObject();
    ASSERT_NE(indexes, nullptr);
    std::vector<double> got;
    for (int i = 0; i < indexes->getLength(); ++i) {
        ScriptAtom value;
        indexes->getElement(i, &value);
        got.push_back(value.getNumber());
    }
    EXPECT_EQ(got, (std::vector<double> { 1, 2, 0 }));
    other->getElement(0, &first);
    EXPECT_EQ(first.getNumber(), 30);
}

TEST(LegacyArrayNatives, CompareFunctionAndBadArguments)
{
    TestPlayer player;
    ScriptObject* array = arrayOf(player, { player.number(1), player.number(3), player.number(2) });
    callArray(player, array, kArraySort, { player.object(player.newNativeFunction(descendingCompare, 0)) });
    ScriptAtom value;
    array->getElement(0, &value);
    EXPECT_EQ(value.getNumber(), 3);
    EXPECT_EQ(player.operandStack().depth(), 0u);
    // A string first argument makes sort do nothing; a non-object this does nothing.
    EXPECT_EQ(callArray(player, array, kArraySort, { player.string("x") }).getType(), kTypeUndefined);
    NativeCallInfo call { &player, nullptr, 0, nullptr, false, ScriptAtom(), player.number(1), kArraySort, 0, nullptr };
    arrayNative(call);
    EXPECT_EQ(call.result.getType(), kTypeUndefined);
}

TEST(LegacyArrayNatives, LargeSortedInputKeepsTheStackShallow)
{
    TestPlayer player;
    ScriptObject* array = player.newScriptArray(0);
    for (int i = 0; i < 3000; ++i)
        array->pushElement(player.number(i), 0);
    callArray(player, array, kArraySort, { player.number(kSortNumeric | kSortDescending) });
    ScriptAtom value;
    array->getElement(0, &value);
    EXPECT_EQ(value.getNumber(), 2999);
    callArray(player, array, kArrayReverse, {});
    array->getElement(0, &value);
    EXPECT_EQ(value.getNumber(), 0);
}

// Runs one row on a new array of its elements: the method's result and the elements after it.
void expectArrayCase(TestPlayer& player, const ArrayCase& c)
{
    ScriptObject* array = arrayOf(player, decodeList(player, c.elements));
    ScriptAtom result = callArray(player, array, c.method, decodeList(player, c.args));
    std::string label = "v" + std::to_string(player.calcContentVersion()) + " method " + std::to_string(c.method) + " ["
        + c.elements + "] (" + c.args + ")";
    EXPECT_EQ(encode(player, result), c.result) << label;
    EXPECT_EQ(encodeList(player, array, '|'), c.after) << label;
}

TEST(LegacyArrayNatives, MethodsMatchNode)
{
    TestPlayer player;
    player.installPrimitiveClasses();
    for (const ArrayCase& c : kArrayCases)
        expectArrayCase(player, c);
}

// Where the legacy rules part from ECMAScript: the text of undefined follows the content version, and
// splice refuses an undefined start or count and a negative count.
TEST(LegacyArrayNatives, LegacyRulesOfJoinAndSplice)
{
    struct Case {
        int version;
        ArrayCase row;
    };
    const Case cases[] = {
        { 6, { kArrayJoin, "n:1|u|n:3", "", "s:1,,3", "n:1|u|n:3" } },
        { 7, { kArrayJoin, "n:1|u|n:3", "", "s:1,undefined,3", "n:1|u|n:3" } },
        { 7, { kArrayToString, "n:1|u", "", "s:1,undefined", "n:1|u" } },
        { 6, { kArrayJoin, "n:1|n:2", "u", "s:12", "n:1|n:2" } },
        { 7, { kArrayJoin, "n:1|n:2", "u", "s:1undefined2", "n:1|n:2" } },
        { 7, { kArraySplice, "n:1|n:2|n:3", "", "u", "n:1|n:2|n:3" } },
        { 7, { kArraySplice, "n:1|n:2|n:3", "u|n:1", "u", "n:1|n:2|n:3" } },
        { 7, { kArraySplice, "n:1|n:2|n:3", "n:1|u", "u", "n:1|n:2|n:3" } },
        { 7, { kArraySplice, "n:1|n:2|n:3", "n:1|n:-1|s:x", "u", "n:1|n:2|n:3" } },
        { 7, { kArraySlice, "n:1|n:2|n:3", "n:1.9|n:2.9", "A:n:2", "n:1|n:2|n:3" } },
    };
    for (const Case& c : cases) {
        TestPlayer player(c.version);
        player.installPrimitiveClasses();
        expectArrayCase(player, c.row);
    }
}

TEST(LegacyArrayNatives, ConstructorSetsLengthOrElements)
{
    struct Case {
        const char* args;
        int32_t length;
        const char* elements;
    };
    const Case cases[] = {
        { "", 0, "" },
        { "n:3", 3, "u|u|u" },
        { "n:2.7", 2, "u|u" },
        { "n:-1", -1, "" },
        { "s:3", 1, "s:3" },
        { "n:1|n:2", 2, "n:1|n:2" },
        { "u", 1, "u" },
    };
    for (const Case& c : cases) {
        TestPlayer player;
        player.installPrimitiveClasses();
        for (bool construct : { false, true }) {
            ScriptObject* self = player.newScriptObject(0);
            ScriptAtom result = player.invoke(arrayNative, kArrayConstructor, player.object(self), decodeList(player, c.args),
                construct);
            ScriptObject* array = result.getObject();
            ASSERT_NE(array, nullptr) << c.args;
            // Constructing makes this the array; a plain call answers a new one.
            EXPECT_EQ(array == self, construct) << c.args;
            EXPECT_EQ(array->kind, kKindArray);
            EXPECT_EQ(array->getLength(), c.length) << c.args;
            EXPECT_EQ(encodeList(player, array, '|'), c.elements) << c.args;
        }
    }
}

// Content reaches the class as content does: new Array through the installed constructor, methods
// found on its prototype, and nested arrays joined through their own toString.
TEST(LegacyArrayNatives, ArraysMadeThroughTheGlobalClassCarryItsMethods)
{
    TestPlayer player;
    player.installPrimitiveClasses();
    ScriptObject* global = player.global();
    ScriptAtom made = player.callMember(global, "Array", { player.number(1), player.string("b") }, true);
    ScriptObject* array = made.getObject();
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(player.text(player.callMember(array, "push", { player.number(3) })), "3");
    ScriptAtom piece = player.callMember(array, "slice", { player.number(1) });
    ASSERT_NE(piece.getObject(), nullptr);
    // The slice is an Array of the global class too: its methods answer.
    EXPECT_EQ(player.text(player.callMember(piece.getObject(), "join", { player.string("+") })), "b+3");
    player.callMember(array, "push", { piece });
    EXPECT_EQ(player.text(player.callMember(array, "toString", {})), "1,b,3,b,3");
    EXPECT_EQ(player.operandStack().depth(), 0u);
}

// A length set far beyond the elements does not make sort, apply or broadcastMessage walk or copy that
// many: they visit the elements present.
TEST(LegacyArrayNatives, ScriptSetLengthDoesNotBoundTheWalk)
{
    TestPlayer player;
    player.installPrimitiveClasses();
    ScriptObject* array = arrayOf(player, { player.number(3), player.number(1), player.number(2) });
    array->setVariableByName("length", player.number(2000000000), 0);
    callArray(player, array, kArraySort, { player.number(kSortNumeric) });
    EXPECT_EQ(array->getLength(), 2000000000);
    EXPECT_EQ(encode(player, player.member(array, "0")) + encode(player, player.member(array, "2")), "n:1n:3");
}

// join and reverse read the elements present, not a length a script set far beyond them: the holes past
// the last element give join their texts without a walk, and reverse leaves a pair of such holes alone.
// A huge length would otherwise walk (and intern the names of) two billion indexes.
TEST(LegacyArrayNatives, JoinAndReverseVisitOnlyTheElementsPresent)
{
    struct JoinCase {
        int version;
        int32_t elements;
        int32_t length;
        const char* separator;
        const char* text;
    };
    const JoinCase joins[] = {
        { 6, 3, 2000000000, "", "123" },
        { 6, 3, 6, ",", "1,2,3,,," },
        { 7, 3, 6, ",", "1,2,3,undefined,undefined,undefined" },
        { 7, 3, 4, "+", "1+2+3+undefined" },
        { 7, 0, 3, "-", "undefined-undefined-undefined" },
        { 6, 0, 1, "-", "" },
        { 6, 0, 2000000000, "", "" },
        { 7, 2, 2, ",", "1,2" },
        { 7, 3, 1, ",", "1" },
    };
    for (const JoinCase& c : joins) {
        TestPlayer player(c.version);
        player.installPrimitiveClasses();
        ScriptObject* array = player.newScriptArray(0);
        for (int32_t i = 1; i <= c.elements; ++i)
            array->pushElement(player.number(i), 0);
        array->setVariableByName("length", player.number(c.length), 0);
        ScriptAtom text = callArray(player, array, kArrayJoin, { player.string(c.separator) });
        EXPECT_EQ(player.text(text), c.text) << c.version << " " << c.length << " " << c.separator;
    }
    // A long run of holes is the repeated block, as the element-by-element text would be, and no index
    // name is interned for it.
    TestPlayer player(7);
    player.installPrimitiveClasses();
    ScriptObject* array = arrayOf(player, { player.number(1) });
    array->setVariableByName("length", player.number(100001), 0);
    std::string expected = "1";
    for (int i = 0; i < 100000; ++i)
        expected += ";undefined";
    ScriptAtom separator = player.string(";");
    uint32_t namesBefore = player.internLive();
    EXPECT_EQ(player.text(callArray(player, array, kArrayJoin, { separator })), expected);
    EXPECT_LT(player.internLive() - namesBefore, 4u);

    struct ReverseCase {
        const char* elements;
        int32_t length;
        const char* after;
    };
    const ReverseCase reverses[] = {
        // Indexes 1999999997 to 1999999999 take the elements; 0 to 2 become undefined elements.
        { "n:1|n:2|n:3", 2000000000, "0=u 1=u 2=u 3=h 1999999996=h 1999999997=n:3 1999999998=n:2 1999999999=n:1" },
        // 2 and 3 are a pair of holes past the last element: they stay holes.
        { "n:1|n:2", 6, "0=u 1=u 2=h 3=h 4=n:2 5=n:1" },
        // A hole inside the elements swaps as before: its partner becomes an undefined element.
        { "n:1|h|n:3|n:4", 4, "0=n:4 1=n:3 2=u 3=n:1" },
        { "n:1|n:2|n:3", 3, "0=n:3 1=n:2 2=n:1" },
    };
    for (const ReverseCase& c : reverses) {
        TestPlayer reversing;
        reversing.installPrimitiveClasses();
        ScriptObject* reversed = reversing.newScriptArray(0);
        std::vector<std::string> values = split(c.elements, '|');
        for (size_t i = 0; i < values.size(); ++i) {
            reversed->pushElement(values[i] == "h" ? ScriptAtom() : decode(reversing, values[i]), 0);
            if (values[i] == "h")
                reversed->deleteVariable(reversing.intToName(int32_t(i)).getStringRep());
        }
        reversed->setVariableByName("length", reversing.number(c.length), 0);
        EXPECT_EQ(callArray(reversing, reversed, kArrayReverse, {}).getObject(), reversed);
        EXPECT_EQ(reversed->getLength(), c.length) << c.elements;
        std::string after;
        for (const std::string& probe : split(c.after, ' ')) {
            std::string index = probe.substr(0, probe.find('='));
            ScriptVariable* entry = reversed->lookupVariable(reversing.rep(index.c_str()));
            after += (after.empty() ? "" : " ") + index + "=" + (entry ? encode(reversing, entry->value) : std::string("h"));
        }
        EXPECT_EQ(after, c.after) << c.elements << " length " << c.length;
    }
}

namespace {

struct LayoutCase {
    const char* setup;
    int64_t method;
    const char* args;
    const char* result;
    const char* after;
    int32_t length;
    const char* order;
};

const LayoutCase kLayoutCases[] = {
#include "data/ArrayLayoutCases.inc"
};

// An array of the table's setup: elements ("h" a hole), then the extras after ";": "name=value" stores a
// variable, "!name" hides it from enumeration, "~name" makes it undeletable.
ScriptObject* arrayFromSetup(TestPlayer& player, const std::string& setup)
{
    size_t semicolon = setup.find(';');
    ScriptObject* array = player.newScriptArray(0);
    for (const std::string& value : split(setup.substr(0, semicolon), '|')) {
        int32_t index = array->getLength();
        array->pushElement(value == "h" ? ScriptAtom() : decode(player, value), 0);
        if (value == "h")
            array->deleteVariable(player.intToName(index).getStringRep());
    }
    if (semicolon == std::string::npos)
        return array;
    for (const std::string& extra : split(setup.substr(semicolon + 1), ',')) {
        if (extra[0] == '!' || extra[0] == '~') {
            ScriptVariable* entry = array->lookupVariable(player.rep(extra.c_str() + 1));
            entry->addFlags(extra[0] == '!' ? kVarDontEnum : kVarDontDelete);
            continue;
        }
        size_t equals = extra.find('=');
        array->setVariableByName(extra.substr(0, equals).c_str(), decode(player, extra.substr(equals + 1)), 0);
    }
    return array;
}

// The live variables in table order (the order enumeration walks), without length and the class's own.
std::string tableOrder(TestPlayer& player, ScriptObject* array)
{
    std::string order;
    ScriptVariableIterator walk(array, ScriptVariableIterator::Direction::Forward);
    while (ScriptVariable* entry = walk.next()) {
        ScriptAtom name;
        name.initName(entry->getName());
        std::string text = player.text(name);
        if (text == "length" || text == "__proto__" || text == "__constructor__" || text == "constructor")
            continue;
        uint32_t flags = entry->getFlags();
        order += (order.empty() ? "" : "|") + std::string(flags & kVarDontEnum ? "!" : "")
            + std::string(flags & kVarDontDelete ? "~" : "") + text;
    }
    return order;
}

void ignoreWatch(NativeCallInfo& call)
{
    call.result = call.args[1];
}

} // namespace

// Moving elements keeps the table the element walk leaves: moved elements become plain entries appended
// in the walk's order, holes that move become undefined elements, an undeletable element keeps its entry.
// Each row runs on arrays whose stores run no script, and again on arrays that carry a watch on another
// name, which makes the natives walk the elements one by one: both must leave the same table.
TEST(LegacyArrayNatives, MovedElementsKeepTheTableOrderOfTheElementWalk)
{
    for (int version : { 6, 10 }) {
        TestPlayer player(version);
        player.installPrimitiveClasses();
        ScriptObject* watcher = player.newNativeFunction(ignoreWatch, 0);
        for (const LayoutCase& c : kLayoutCases) {
            for (bool walked : { false, true }) {
                ScriptObject* array = arrayFromSetup(player, c.setup);
                if (walked)
                    array->watch(player.rep("zz"), player.object(watcher), ScriptAtom(), CaseRule::Sensitive);
                ScriptAtom result = callArray(player, array, c.method, decodeList(player, c.args));
                std::string label = "v" + std::to_string(version) + (walked ? " walked" : "") + " method "
                    + std::to_string(c.method) + " [" + c.setup + "] (" + c.args + ")";
                EXPECT_EQ(encode(player, result), c.result) << label;
                EXPECT_EQ(array->getLength(), c.length) << label;
                EXPECT_EQ(encodeList(player, array, '|'), c.after) << label;
                EXPECT_EQ(tableOrder(player, array), c.order) << label;
            }
        }
    }
}

namespace {

std::vector<std::string> g_seen;

void recordStore(NativeCallInfo& call)
{
    if (call.argc > 0)
        g_seen.push_back(static_cast<TestPlayer*>(call.player)->text(call.args[0]));
}

void recordWatch(NativeCallInfo& call)
{
    g_seen.push_back(static_cast<TestPlayer*>(call.player)->text(call.args[2]));
    call.result = call.args[2];
}

} // namespace

// Script code that watches a store still runs for every store of the walk: a setter an Array prototype
// defines for an index takes the moved value instead of an own element, and a watch on length sees each
// length the walk sets.
TEST(LegacyArrayNatives, MovesStillRunSettersAndWatches)
{
    TestPlayer player;
    player.installPrimitiveClasses();
    ScriptObject* prototype = player.member(player.member(player.global(), "Array").getObject(), "prototype").getObject();
    ASSERT_NE(prototype, nullptr);
    ScriptObject* array = arrayOf(player, { player.number(1), player.number(2), player.number(3), player.number(4) });
    ScriptObject* setter = player.newNativeFunction(recordStore, 0);
    ASSERT_TRUE(prototype->addProperty(player.rep("2"), player.object(player.newNativeFunction(recordStore, 1)),
        player.object(setter), 0));
    g_seen.clear();
    EXPECT_EQ(encode(player, callArray(player, array, kArrayShift, {})), "n:1");
    // Index 2 was deleted and stored again: the inherited setter took the value 4, no own entry holds it.
    EXPECT_EQ(g_seen, (std::vector<std::string> { "4" }));
    EXPECT_EQ(array->lookupVariable(player.rep("2")), nullptr);
    EXPECT_EQ(array->getLength(), 3);

    TestPlayer plain;
    plain.installPrimitiveClasses();
    ScriptObject* watched = arrayOf(plain, { plain.number(1), plain.number(2), plain.number(3) });
    watched->watch(plain.rep("length"), plain.object(plain.newNativeFunction(recordWatch, 0)), ScriptAtom(),
        CaseRule::Sensitive);
    g_seen.clear();
    EXPECT_EQ(encode(plain, callArray(plain, watched, kArrayUnshift, { plain.string("p") })), "n:4");
    // The first move raises the length to 4, the shift stores it again.
    EXPECT_EQ(g_seen, (std::vector<std::string> { "4", "4" }));
    g_seen.clear();
    callArray(plain, watched, kArraySplice, { plain.number(1), plain.number(2) });
    EXPECT_EQ(g_seen, (std::vector<std::string> { "2" }));
    EXPECT_EQ(encodeList(plain, watched, '|'), "s:p|n:3");
}

namespace {

// An Array whose elements the variable table keeps, as every Array did before the element vector: made
// as CorePlayer::newScriptArray makes one, without the vector.
ScriptObject* tableArray(TestPlayer& player)
{
    ScriptObject* array = player.newScriptObject(3);
    array->kind = kKindArray;
    array->setLength(0, true);
    player.applyGlobalClassByName(array, "Array", false);
    return array;
}

// What a script can see of an array: its length, the elements up to two past the last one present
// (a hole marked "h"), and every variable in enumeration order with its value and attributes.
std::string visibleState(TestPlayer& player, ScriptObject* array)
{
    std::string state = "length " + std::to_string(array->getLength()) + " elements";
    int32_t shown = std::min(array->getLength(), array->presentLength() + 2);
    for (int32_t i = 0; i < shown; ++i) {
        ScriptVariable* entry = array->lookupVariable(player.intToName(i).getStringRep());
        state += " " + (entry ? encode(player, entry->value) : std::string("h"));
    }
    state += " order";
    ScriptVariableIterator walk(array, ScriptVariableIterator::Direction::Forward);
    while (ScriptVariable* entry = walk.next()) {
        ScriptAtom name;
        name.initName(entry->getName());
        std::string text = player.text(name);
        if (text == "__proto__" || text == "__constructor__" || text == "constructor")
            continue;
        state += " " + text + "=" + (text == "length" ? player.text(entry->value) : encode(player, entry->value)) + "/"
            + std::to_string(entry->getFlags());
    }
    return state;
}

class ArrayOperations {
public:
    ArrayOperations(TestPlayer& player, uint32_t seed)
        : m_player(player)
        , m_random(seed)
    {
    }

    int below(int n) { return static_cast<int>(m_random() % static_cast<uint32_t>(n)); }

    ScriptAtom value()
    {
        int kind = below(6);
        if (kind == 0)
            return ScriptAtom();
        if (kind == 1)
            return m_player.string(("s" + std::to_string(below(20))).c_str());
        return m_player.number(below(50));
    }

    std::vector<ScriptAtom> values(int most)
    {
        std::vector<ScriptAtom> list;
        for (int i = below(most + 1); i > 0; --i)
            list.push_back(value());
        return list;
    }

    // One step drawn at random; applies it to every array through apply(array, step).
    struct Step {
        int operation;
        std::vector<ScriptAtom> args;
        int32_t index;
        uint32_t flag;
    };

    Step draw(int32_t length)
    {
        Step step { below(18), {}, 0, 0 };
        // The elements leave the vector for good at the far index: that step comes rarely, so that most
        // sequences compare the vector.
        if (step.operation == 15 && below(8))
            step.operation = 9;
        switch (step.operation) {
        case 0:
        case 3:
            step.args = values(3);
            break;
        case 4:
            step.args.push_back(m_player.number(below(length + 8) - 5));
            if (below(4))
                step.args.push_back(m_player.number(below(length + 4) - 1));
            for (const ScriptAtom& item : values(3))
                step.args.push_back(item);
            break;
        case 5:
            step.args = { m_player.number(below(length + 6) - 3), m_player.number(below(length + 6) - 3) };
            break;
        case 9:
        case 10:
            step.index = below(length + 6);
            step.args = { value() };
            break;
        case 11:
            step.index = below(length + 6);
            break;
        case 12:
        case 13:
            step.index = below(4);
            step.args = { value() };
            break;
        case 14:
            step.index = below(length + 1);
            step.flag = below(2) ? kVarDontEnum : kVarDontDelete;
            break;
        case 15:
            step.index = length + 5000 + below(10000);
            step.args = { value() };
            break;
        case 17:
            step.index = below(3);
            step.args = { value() };
            break;
        default:
            break;
        }
        return step;
    }

    std::string apply(ScriptObject* array, const Step& step)
    {
        static const int64_t kMethods[] = { kArrayPush, kArrayPop, kArrayShift, kArrayUnshift, kArraySplice, kArraySlice,
            kArrayConcat, kArrayReverse, kArraySort };
        if (step.operation <= 8) {
            std::vector<ScriptAtom> args = step.args;
            if (step.operation == 6)
                args = { m_player.object(arrayOf(m_player, { m_player.number(1), ScriptAtom() })), m_player.string("c") };
            return encode(m_player, callArray(m_player, array, kMethods[step.operation], args));
        }
        foundation::StringRep16* index = m_player.intToName(step.index).getStringRep();
        switch (step.operation) {
        case 9:
            array->setVariable(index, step.args[0], 0);
            break;
        case 10:
            return array->deleteVariable(index) ? "deleted" : "kept";
        case 11:
            array->setVariableByName("length", m_player.number(step.index), 0);
            break;
        case 12:
            array->setVariableByName(("n" + std::to_string(step.index)).c_str(), step.args[0], 0);
            break;
        case 13:
            return array->deleteVariable(m_player.rep(("n" + std::to_string(step.index)).c_str())) ? "deleted" : "kept";
        case 14:
            if (ScriptVariable* entry = array->lookupVariable(index))
                entry->addFlags(step.flag);
            break;
        case 15:
            // An index far past the elements, deleted again: the elements then live in the table.
            array->setVariable(index, step.args[0], 0);
            array->deleteVariable(index);
            array->setVariableByName("length", m_player.number(array->presentLength()), 0);
            break;
        case 16:
            return encode(m_player, callArray(m_player, array, kArrayJoin, { m_player.string("+") }));
        case 17: {
            // Names that carry an integer without being an element's: the table keeps them.
            static const char* const kNames[] = { "07", "5abc", "+2" };
            array->setVariableByName(kNames[step.index], step.args[0], 0);
            break;
        }
        default:
            break;
        }
        return "";
    }

private:
    TestPlayer& m_player;
    std::mt19937 m_random;
};

} // namespace

namespace {

// Runs random steps on the reference, an array whose table keeps its elements, and on the others: each must
// answer every step as the reference does and show the same state after it. Answers the steps taken while
// the first of the others kept the element vector.
int matchTableStepByStep(TestPlayer& player, uint32_t seed, ScriptObject* reference, const std::vector<ScriptObject*>& others,
    const std::string& name)
{
    int vectorSteps = 0;
    ArrayOperations operations(player, seed);
    for (int stepNumber = 0; stepNumber < 120; ++stepNumber) {
        vectorSteps += others[0]->usesElementVector() ? 1 : 0;
        ArrayOperations::Step step = operations.draw(std::max(others[0]->getLength(), 0));
        std::string expected = operations.apply(reference, step);
        std::string expectedState = visibleState(player, reference);
        for (size_t i = 0; i < others.size(); ++i) {
            std::string label = name + " seed " + std::to_string(seed) + " step " + std::to_string(stepNumber)
                + " operation " + std::to_string(step.operation) + " array " + std::to_string(i);
            EXPECT_EQ(operations.apply(others[i], step), expected) << label;
            EXPECT_EQ(visibleState(player, others[i]), expectedState) << label;
            if (::testing::Test::HasFailure())
                return vectorSteps;
        }
    }
    return vectorSteps;
}

} // namespace

// Random sequences of element stores, deletes, length changes, attributes and natives give the same
// results, elements, lengths, attributes and enumeration order on an array with the element vector as
// on one whose table keeps the elements, each taken once the natives' one-pass way and once the
// element-by-element way (a watch on another name forces it).
TEST(LegacyArrayNatives, ElementVectorMatchesTheTableStepByStep)
{
    int vectorSteps = 0;
    for (int version : { 6, 10 }) {
        for (uint32_t seed = 1; seed <= 12; ++seed) {
            TestPlayer player(version);
            player.installPrimitiveClasses();
            ScriptObject* watcher = player.newNativeFunction(ignoreWatch, 0);
            std::vector<ScriptObject*> arrays { player.newScriptArray(0), player.newScriptArray(0), tableArray(player),
                tableArray(player) };
            ASSERT_TRUE(arrays[0]->usesElementVector());
            ASSERT_FALSE(arrays[2]->usesElementVector());
            for (ScriptObject* walked : { arrays[1], arrays[3] })
                walked->watch(player.rep("zz"), player.object(watcher), ScriptAtom(), CaseRule::Sensitive);
            vectorSteps += matchTableStepByStep(player, seed, arrays[2], { arrays[0], arrays[1], arrays[3] },
                "v" + std::to_string(version));
            ASSERT_FALSE(::testing::Test::HasFailure());
        }
    }
    EXPECT_GT(vectorSteps, 2 * 12 * 120 / 2);
}

// The Array that concat makes from arrays of plain elements takes their slots with the names and
// sequences of their old indexes, as a splice leaves them: whatever comes next (stores, natives, walks,
// a splice over the copied slots, a far index) must still see the elements the table would hold. One
// result is of a single source, whose indexes stay, one of three, whose later ones move up; a third is
// made by pushing onto an array already made by concat.
TEST(LegacyArrayNatives, ArraysMadeByConcatMatchTheTableStepByStep)
{
    for (int version : { 6, 10 }) {
        for (uint32_t seed = 1; seed <= 8; ++seed) {
            TestPlayer player(version);
            player.installPrimitiveClasses();
            std::mt19937 random(seed);
            auto values = [&](int count) {
                std::vector<ScriptAtom> list;
                for (int i = 0; i < count; ++i) {
                    uint32_t kind = random() % 4;
                    list.push_back(kind == 0 ? ScriptAtom()
                            : kind == 1      ? player.string(("c" + std::to_string(random() % 9)).c_str())
                                             : player.number(static_cast<int>(random() % 40)));
                }
                return list;
            };
            std::vector<std::vector<ScriptAtom>> parts { values(1 + int(random() % 6)), values(int(random() % 5)),
                values(1 + int(random() % 4)) };
            std::vector<ScriptObject*> sources;
            for (const std::vector<ScriptAtom>& part : parts)
                sources.push_back(arrayOf(player, part));
            std::vector<ScriptAtom> all;
            for (const std::vector<ScriptAtom>& part : parts)
                all.insert(all.end(), part.begin(), part.end());
            auto tableOf = [&](const std::vector<ScriptAtom>& elements) {
                ScriptObject* array = tableArray(player);
                for (const ScriptAtom& element : elements)
                    array->pushElement(element, 0);
                return array;
            };
            ScriptObject* single = callArray(player, sources[0], kArrayConcat, {}).getObject();
            ScriptObject* joined = callArray(player, sources[0], kArrayConcat,
                { player.object(sources[1]), player.object(sources[2]) })
                                       .getObject();
            ScriptObject* twice = callArray(player, single, kArrayConcat, { player.object(sources[1]) }).getObject();
            callArray(player, twice, kArrayPush, parts[2]);
            ASSERT_NE(single, nullptr);
            ASSERT_NE(joined, nullptr);
            ASSERT_NE(twice, nullptr);
            std::string label = "v" + std::to_string(version);
            matchTableStepByStep(player, seed, tableOf(parts[0]), { single }, label + " one source");
            ASSERT_FALSE(::testing::Test::HasFailure());
            matchTableStepByStep(player, seed, tableOf(all), { joined, twice }, label + " three sources");
            ASSERT_FALSE(::testing::Test::HasFailure());
        }
    }
}

// A one-pass move finds an array free of undeletable elements and remembers it; an element made
// undeletable afterwards, or given a watch, must still stop the next move from taking the one-pass way.
// Each row's steps run on the element vector and on the table, which must agree.
TEST(LegacyArrayNatives, FlagsStoredAfterAMoveStillStopTheNextOne)
{
    struct Case {
        const char* index;
        uint32_t flag;
        bool watched;
    };
    const Case cases[] = {
        { "2", kVarDontDelete, false },
        { "0", kVarDontDelete, false },
        { "3", 0, true },
    };
    for (const Case& c : cases) {
        TestPlayer player;
        player.installPrimitiveClasses();
        ScriptObject* watcher = player.newNativeFunction(ignoreWatch, 0);
        std::vector<std::string> states;
        for (ScriptObject* array : { player.newScriptArray(0), tableArray(player) }) {
            for (int i = 1; i <= 6; ++i)
                array->pushElement(player.number(i), 0);
            callArray(player, array, kArraySplice, { player.number(1), player.number(1) });
            if (c.flag)
                array->lookupVariable(player.rep(c.index))->addFlags(c.flag);
            if (c.watched)
                array->watch(player.rep(c.index), player.object(watcher), ScriptAtom(), CaseRule::Sensitive);
            callArray(player, array, kArraySplice, { player.number(0), player.number(1) });
            callArray(player, array, kArrayUnshift, { player.string("a"), player.string("b") });
            states.push_back(visibleState(player, array));
        }
        EXPECT_EQ(states[0], states[1]) << c.index;
    }
}

// A length a script set far beyond the elements does not make splice, shift or unshift walk to it: they
// move the elements that exist, and the holes past the last one stay holes.
TEST(LegacyArrayNatives, HugeScriptSetLengthBoundsTheMoves)
{
    struct Case {
        int64_t method;
        std::vector<double> args;
        const char* result;
        int32_t length;
        const char* elements;
    };
    const Case cases[] = {
        { kArraySplice, { 1, 1 }, "A:n:2", 1999999999, "n:1 n:3 h h" },
        { kArraySplice, { 1, 0, 9 }, "A:", 2000000001, "n:1 n:9 n:2 n:3 h h" },
        { kArraySplice, { 2 }, "", 2, "n:1 n:2 h h" },
        { kArrayShift, {}, "n:1", 1999999999, "n:2 n:3 h h" },
        { kArrayUnshift, { 7 }, "n:2000000001", 2000000001, "n:7 n:1 n:2 n:3 h h" },
    };
    for (int mode = 0; mode < 3; ++mode) {
        for (const Case& c : cases) {
            TestPlayer player;
            player.installPrimitiveClasses();
            // The vector, the table, and the table walked element by element.
            ScriptObject* array = mode ? tableArray(player) : player.newScriptArray(0);
            if (mode == 2)
                array->watch(player.rep("zz"), player.object(player.newNativeFunction(ignoreWatch, 0)), ScriptAtom(),
                    CaseRule::Sensitive);
            for (int i = 1; i <= 3; ++i)
                array->pushElement(player.number(i), 0);
            array->setVariableByName("length", player.number(2000000000), 0);
            std::vector<ScriptAtom> args;
            for (double arg : c.args)
                args.push_back(player.number(arg));
            ScriptAtom result = callArray(player, array, c.method, args);
            std::string label = "mode " + std::to_string(mode) + " method " + std::to_string(c.method);
            if (c.method == kArraySplice && c.args.size() == 1) {
                // The removed range runs to the length: its holes stay holes of the result.
                ScriptObject* removed = result.getObject();
                ASSERT_NE(removed, nullptr) << label;
                EXPECT_EQ(removed->getLength(), 2000000000 - 2) << label;
                EXPECT_EQ(removed->presentLength(), 1) << label;
            } else {
                EXPECT_EQ(encode(player, result), c.result) << label;
            }
            EXPECT_EQ(array->getLength(), c.length) << label;
            std::string elements;
            for (int32_t i = 0; i < array->presentLength() + 2; ++i) {
                ScriptVariable* entry = array->lookupVariable(player.intToName(i).getStringRep());
                elements += (i ? " " : "") + (entry ? encode(player, entry->value) : std::string("h"));
            }
            EXPECT_EQ(elements, c.elements) << label;
        }
    }
}

namespace {

// Runs one step of a script on an array: "splice:4,2,s:a" (numbers, or values as the tables encode them),
// "shift", "unshift:s:a,s:b", "push:n:1", "pop", "slice:2,5", "concat:n:1", "delete:4", "set:4=s:a",
// "hide:4" (not enumerable), "begin" (a walk that takes four entries) and "finish" (the rest of that walk).
// Answers what the step shows, the table order read before any lookup.
std::string runStep(TestPlayer& player, ScriptObject* array, const std::string& step,
    std::unique_ptr<ScriptVariableIterator>& walk)
{
    size_t colon = step.find(':');
    std::string verb = step.substr(0, colon);
    std::string operands = colon == std::string::npos ? "" : step.substr(colon + 1);
    auto names = [&](size_t count) {
        std::string seen;
        for (size_t i = 0; i < count; ++i) {
            ScriptVariable* entry = walk->next();
            if (!entry)
                break;
            ScriptAtom name;
            name.initName(entry->getName());
            seen += player.text(name) + "=" + encode(player, entry->value) + " ";
        }
        return seen;
    };
    std::string shown;
    if (verb == "begin") {
        walk = std::make_unique<ScriptVariableIterator>(array, ScriptVariableIterator::Direction::Forward);
        return names(4);
    }
    if (verb == "finish")
        return names(SIZE_MAX);
    if (verb == "delete" || verb == "hide") {
        foundation::StringRep16* name = player.rep(operands.c_str());
        if (verb == "delete")
            array->deleteVariable(name);
        else if (ScriptVariable* entry = array->lookupVariable(name))
            entry->addFlags(kVarDontEnum);
    } else if (verb == "set") {
        size_t equals = operands.find('=');
        array->setVariableByName(operands.substr(0, equals).c_str(), decode(player, operands.substr(equals + 1)), 0);
    } else {
        const std::pair<const char*, int64_t> methods[] = { { "splice", kArraySplice }, { "shift", kArrayShift },
            { "unshift", kArrayUnshift }, { "push", kArrayPush }, { "pop", kArrayPop }, { "slice", kArraySlice },
            { "concat", kArrayConcat } };
        // Plain numbers are numbers, the rest decoded as the tables' values.
        std::vector<ScriptAtom> args;
        for (const std::string& operand : split(operands, ','))
            args.push_back(operand.find(':') == std::string::npos ? player.number(std::stod(operand)) : decode(player, operand));
        for (const auto& method : methods) {
            if (verb == method.first)
                shown = encode(player, callArray(player, array, method.second, args));
        }
    }
    std::string order = tableOrder(player, array);
    return shown + " [" + order + "] " + encodeList(player, array, '|') + " length " + std::to_string(array->getLength());
}

} // namespace

// Splices that leave the elements after them in place (repeated at one index, shifts and unshifts, growth
// past the slots, many places in turn, holes and attributes among the moved elements, a walk across them,
// copies made by slice and concat) leave the names, values, lengths and enumeration order that the table
// and the element-by-element walk give. The order is read before any lookup, so that a moved element's
// name is first asked for by the walk.
TEST(LegacyArrayNatives, SplicesThatMoveNothingKeepTheElementWalksTable)
{
    const char* scripts[] = {
        "splice:4,2 splice:4,0,s:a,s:b splice:4,2 splice:4,0,s:c,s:d splice:4,2 splice:4,0,n:1,n:2",
        "splice:2,1 push:n:9 splice:5,0,s:x pop shift unshift:s:y,s:z",
        "splice:3,1 set:3=s:q hide:5 splice:3,0,s:r splice:1,1",
        "splice:1,1 delete:2 splice:4,0,s:s delete:9 splice:2,3",
        "shift shift shift unshift:s:a splice:0,2,s:b shift",
        "splice:6,4 splice:2,0,s:a splice:6,0,s:b,s:c,s:d splice:1,3 splice:5,0",
        "splice:3,0,s:a,s:b,s:c,s:d,s:e,s:f,s:g,s:h,s:i,s:j,s:k,s:l,s:m,s:n,s:o,s:p,s:q,s:r push:s:t",
        "splice:5,0,s:v splice:5,1 splice:5,1,s:w splice:5,1,s:x,s:y",
        "splice:1,0,s:a splice:3,0,s:b splice:5,0,s:c splice:7,0,s:d splice:9,0,s:e splice:2,1 splice:4,0,s:f "
        "splice:11,2 splice:0,1",
        "begin splice:2,1 splice:6,0,s:a finish",
        "splice:4,1 begin splice:4,0,s:a splice:1,1 finish delete:3 push:n:5",
        "splice:10,2 splice:10,0,s:a splice:12,0,s:b pop pop pop",
        // Copies read the elements on both sides of the gap, and the holes among them.
        "splice:4,2 splice:4,0,s:a slice:2,9 concat:n:7 delete:6 slice:0 concat:A:n:1;u splice:1,1 slice:3,20",
        "set:length=n:15 splice:4,1 slice:0 concat:s:z",
    };
    for (int version : { 6, 10 }) {
        TestPlayer player(version);
        player.installPrimitiveClasses();
        ScriptObject* watcher = player.newNativeFunction(ignoreWatch, 0);
        for (const char* script : scripts) {
            std::vector<std::string> transcripts;
            for (int mode = 0; mode < 3; ++mode) {
                // The vector, the table, and the vector walked element by element.
                ScriptObject* array = mode == 1 ? tableArray(player) : player.newScriptArray(0);
                if (mode == 2)
                    array->watch(player.rep("zz"), player.object(watcher), ScriptAtom(), CaseRule::Sensitive);
                for (int i = 0; i < 12; ++i)
                    array->pushElement(player.number(i), 0);
                std::unique_ptr<ScriptVariableIterator> walk;
                std::string transcript;
                for (const std::string& step : split(script, ' '))
                    transcript += step + " -> " + runStep(player, array, step, walk) + "\n";
                transcripts.push_back(transcript);
            }
            // A splice that rebuilds the table ends a walk over it; over the vector the walk goes on, passing
            // over the moved elements: a walk is compared between the two vector ways.
            if (std::string(script).find("begin") == std::string::npos)
                EXPECT_EQ(transcripts[0], transcripts[1]) << "v" << version << " " << script;
            EXPECT_EQ(transcripts[0], transcripts[2]) << "v" << version << " " << script;
        }
    }
}
