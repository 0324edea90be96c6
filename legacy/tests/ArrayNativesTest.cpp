#include "LegacyTestPlayer.h"

#include "legacy/natives/ArrayNatives.h"

#include <gtest/gtest.h>

#include <cstdlib>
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

ScriptAtom decode(TestPlayer& player, const std::string& encoded)
{
    if (encoded.rfind("n:", 0) == 0)
        return player.number(std::strtod(encoded.c_str() + 2, nullptr));
    return player.string(encoded.c_str() + 2);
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
