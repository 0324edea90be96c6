// The JSON parser against Node.js's JSON.parse (JSONTables.inc, made by gen_json_tables.js),
// with the intended differences in their own table, and the quoting of the stringifier.

#include "vm/library/JSON/internal/JsonParser.h"
#include "vm/library/JSON/internal/JsonStringifier.h"
#include "vm/library/JSON/JSONNatives.h"
#include "vm/library/tests/NativesFixture.h"

#include "tests/support/Hex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <pthread.h>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace pondrak::json {
namespace {

using pondrak::testing::fromHex;

void appendUtf8(std::string& out, uint32_t code)
{
    if (code < 0x80) {
        out.push_back(char(code));
    } else if (code < 0x800) {
        out.push_back(char(0xC0 | code >> 6));
        out.push_back(char(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(char(0xE0 | code >> 12));
        out.push_back(char(0x80 | (code >> 6 & 0x3F)));
        out.push_back(char(0x80 | (code & 0x3F)));
    } else {
        out.push_back(char(0xF0 | code >> 18));
        out.push_back(char(0x80 | (code >> 12 & 0x3F)));
        out.push_back(char(0x80 | (code >> 6 & 0x3F)));
        out.push_back(char(0x80 | (code & 0x3F)));
    }
}

// A string quoted as Node.js's JSON.stringify quotes it: lone surrogates as \u escapes.
std::string quoted(const std::u16string& units)
{
    std::string out = "\"";
    static const char kHex[] = "0123456789abcdef";
    for (size_t i = 0; i < units.size(); ++i) {
        char16_t unit = units[i];
        bool high = unit >= 0xD800 && unit < 0xDC00;
        bool low = unit >= 0xDC00 && unit < 0xE000;
        if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
            appendUtf8(out, 0x10000 + ((uint32_t(unit) - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (high || low) {
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4)
                out.push_back(kHex[unit >> shift & 15]);
        } else if (unit < 0x80) {
            std::string ascii;
            uint8_t byte = uint8_t(unit);
            appendQuoted(ascii, &byte, 1);
            out += ascii.substr(1, ascii.size() - 2);
        } else {
            appendUtf8(out, unit);
        }
    }
    return out + "\"";
}

// Builds a tree of the values, which renders as the canonical text form the generator writes
// for Node.js's values and which the stringifier walks.
class TreeBuilder {
public:
    using Value = int;

    struct Node {
        JsonKind kind;
        bool boolean { false };
        double number { 0 };
        std::u16string text;
        std::vector<int> items;
        std::vector<std::pair<std::u16string, int>> members;
    };

    Value string(const std::u16string& text) { return add({ JsonKind::String, false, 0, text, {}, {} }); }
    Value number(double value) { return add({ JsonKind::Number, false, value, {}, {}, {} }); }
    Value boolean(bool value) { return add({ JsonKind::Boolean, value, 0, {}, {}, {} }); }
    Value null() { return add({ JsonKind::Null, false, 0, {}, {}, {} }); }
    Value newObject() { return add({ JsonKind::Object, false, 0, {}, {}, {} }); }
    Value newArray() { return add({ JsonKind::Array, false, 0, {}, {}, {} }); }
    // A repeated key keeps its place and takes the new value, as properties do.
    void setMember(Value& object, const std::u16string& key, Value value)
    {
        for (auto& member : nodes[object].members) {
            if (member.first == key) {
                member.second = value;
                return;
            }
        }
        nodes[object].members.emplace_back(key, value);
    }
    void push(Value& array, Value value) { nodes[array].items.push_back(value); }

    std::string render(Value value) const
    {
        const Node& node = nodes[value];
        std::string out;
        switch (node.kind) {
        case JsonKind::String:
            return quoted(node.text);
        case JsonKind::Number: {
            uint64_t bits;
            std::memcpy(&bits, &node.number, 8);
            char text[20];
            std::snprintf(text, sizeof text, "#%016llx", static_cast<unsigned long long>(bits));
            return text;
        }
        case JsonKind::Boolean:
            return node.boolean ? "true" : "false";
        case JsonKind::Array:
            out = "[";
            for (size_t i = 0; i < node.items.size(); ++i)
                out += (i ? "," : "") + render(node.items[i]);
            return out + "]";
        case JsonKind::Object:
            out = "{";
            for (size_t i = 0; i < node.members.size(); ++i)
                out += (i ? "," : "") + quoted(node.members[i].first) + ":" + render(node.members[i].second);
            return out + "}";
        default:
            return "null";
        }
    }

    Value add(Node node)
    {
        nodes.push_back(std::move(node));
        return int(nodes.size() - 1);
    }
    std::vector<Node> nodes;
};

// The same tree, taking strings and keys without escapes straight from the text as the
// script-value builder does: 8-bit units as Latin-1, 16-bit ones as UTF-16.
class RawTreeBuilder : public TreeBuilder {
public:
    template <typename Unit> Value rawString(const Unit* units, size_t length)
    {
        return string(std::u16string(units, units + length));
    }
    template <typename Unit> void setMemberRaw(Value& object, const Unit* key, size_t length, Value value)
    {
        setMember(object, std::u16string(key, key + length), value);
    }
};

// The canonical form of the text, or "" for a syntax fault, read as the units of Text.
template <typename Text = Utf8Text, typename Builder = TreeBuilder>
std::string parsed(const std::basic_string<typename Text::Unit>& text, ParseFault* fault = nullptr)
{
    Builder builder;
    Parser<Builder, Text> parser(text.data(), text.size(), builder);
    int value = -1;
    ParseFault result = parser.parse(value);
    if (fault)
        *fault = result;
    return result == ParseFault::None ? builder.render(value) : "";
}

struct ParseRow {
    const char* text;
    const char* form;
};

const ParseRow kParseRows[] = {
#define GLIMT_JSON_PARSE_ROW(text, form) { text, form },
#define GLIMT_JSON_STRINGIFY_ROW(text, list, count, space, out)
#define GLIMT_JSON_VALUE_STRINGIFY_ROW(text, count, space, out)
#include "JSONTables.inc"
#undef GLIMT_JSON_PARSE_ROW
#undef GLIMT_JSON_STRINGIFY_ROW
#undef GLIMT_JSON_VALUE_STRINGIFY_ROW
};

std::string parsed(const std::string& text, ParseFault* fault = nullptr)
{
    return parsed<Utf8Text>(std::basic_string<uint8_t>(text.begin(), text.end()), fault);
}

TEST(JsonParser, AgreesWithNode)
{
    for (const ParseRow& row : kParseRows) {
        std::string text = fromHex(row.text);
        EXPECT_EQ(parsed(text), fromHex(row.form)) << text;
        EXPECT_EQ((parsed<Utf8Text, RawTreeBuilder>(std::basic_string<uint8_t>(text.begin(), text.end()))),
            fromHex(row.form))
            << text;
    }
}

// Script strings are parsed in their own storage: wide ones as UTF-16 units, 8-bit ones as
// Latin-1. Each table text, so stored, gives Node's value too.
TEST(JsonParser, ReadsWideAndLatin1StringsInPlace)
{
    for (const ParseRow& row : kParseRows) {
        std::string text = fromHex(row.text);
        std::u16string units;
        const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
        for (size_t i = 0; i < text.size();) {
            if (bytes[i] < 0x80)
                units.push_back(char16_t(bytes[i++]));
            else
                i += Utf8Text::appendCharacter(units, bytes + i, text.size() - i);
        }
        std::string form = fromHex(row.form);
        EXPECT_EQ(parsed<Utf16Text>(units), form) << text;
        EXPECT_EQ((parsed<Utf16Text, RawTreeBuilder>(units)), form) << text;
        if (std::all_of(units.begin(), units.end(), [](char16_t unit) { return unit < 0x100; })) {
            std::basic_string<uint8_t> latin1(units.begin(), units.end());
            EXPECT_EQ(parsed<Latin1Text>(latin1), form) << text;
            EXPECT_EQ((parsed<Latin1Text, RawTreeBuilder>(latin1)), form) << text;
        }
    }
    // Units a UTF-8 text cannot hold are taken as they are: a lone surrogate and U+00FF.
    EXPECT_EQ(parsed<Utf16Text>(std::u16string { u'"', char16_t(0xD800), u'"' }), "\"\\ud800\"");
    EXPECT_EQ(parsed<Latin1Text>(std::basic_string<uint8_t> { '"', 0xFF, '"' }), "\"\xC3\xBF\"");
}

TEST(JsonParser, IntendedDifferencesFromNode)
{
    struct Case {
        const char* text;
        const char* form; // "" for a syntax fault
    };
    const Case cases[] = {
        // Leading zeros are accepted (Node.js refuses them).
        { "007", "#401c000000000000" },
        { "[-01.5]", "[#bff8000000000000]" },
        // Malformed UTF-8 in the text is decoded leniently, one U+FFFD per bad byte.
        { "\"\xFF\"", "\"\xEF\xBF\xBD\"" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(parsed(c.text), c.form) << c.text;
}

TEST(JsonParser, DeepNestingIsRefusedNotOverflowed)
{
    ParseFault fault;
    std::string deep(kMaxDepth + 10, '[');
    EXPECT_EQ(parsed(deep, &fault), "");
    EXPECT_EQ(fault, ParseFault::TooDeep);
    std::string fine = std::string(100, '[') + std::string(100, ']');
    EXPECT_NE(parsed(fine, &fault), "");
    EXPECT_EQ(fault, ParseFault::None);
    // A text cut anywhere fails as syntax and reads nothing past its end.
    std::string whole = "{\"a\":[1,2.5e3,\"x\\u0041\",true,null]}";
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        std::string piece = whole.substr(0, cut);
        EXPECT_EQ(parsed(piece, &fault), "") << piece;
        EXPECT_EQ(fault, ParseFault::Syntax) << piece;
    }
}

TEST(JsonQuoting, EscapesAsTheStringifierWrites)
{
    struct Case {
        std::string text;
        const char* quoted;
    };
    const Case cases[] = {
        { "a/b", "\"a/b\"" },
        { "\x01", "\"\\u0001\"" },
        { "\x1F\x7F", "\"\\u001f\x7F\"" },
        { "\"\\\b\f\n\r\t", "\"\\\"\\\\\\b\\f\\n\\r\\t\"" },
        { "caf\xC3\xA9", "\"caf\xC3\xA9\"" },
    };
    for (const Case& c : cases) {
        std::string out;
        appendQuoted(out, reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size());
        EXPECT_EQ(out, c.quoted);
    }
}

} // namespace
} // namespace pondrak::json

namespace pondrak::testing {
namespace {

constexpr double kJsonNaN = std::numeric_limits<double>::quiet_NaN();

class JSONNativesTest : public NativesTest { };

using json::JsonKind;
using json::WriteResult;
using Tree = json::TreeBuilder;

// Walks a tree of values; the values listed in raising make transform raise.
class TreeAdapter {
public:
    using Value = int;

    TreeAdapter(Tree& tree, AvmCore* core)
        : m_tree(tree)
        , m_core(core)
        , m_missing(tree.add({ JsonKind::Skip, false, 0, {}, {}, {} }))
    {
    }
    bool transform(Value, const json::MemberKey&, Value& value) { return value != raising; }
    JsonKind kind(Value value) { return m_tree.nodes[value].kind; }
    bool boolean(Value value) { return m_tree.nodes[value].boolean; }
    double number(Value value) { return m_tree.nodes[value].number; }
    template <typename Out> void appendNumber(Out& out, double value)
    {
        json::appendAscii(out, CoreTest::utf8(m_core->doubleToString(value)));
    }
    template <typename Out> void appendQuotedText(Out& out, Value value)
    {
        std::string text = utf8Of(m_tree.nodes[value].text);
        json::appendQuotedKey(out, json::MemberKey { text });
    }
    uintptr_t identity(Value value) { return uintptr_t(value); }
    uint32_t length(Value value) { return uint32_t(m_tree.nodes[value].items.size()); }
    Value element(Value value, uint32_t index) { return m_tree.nodes[value].items[index]; }
    template <typename F> bool members(Value value, F each)
    {
        for (const auto& [key, member] : m_tree.nodes[value].members) {
            if (!each(utf8Of(key), member))
                return false;
        }
        return true;
    }
    Value member(Value value, const std::string& key)
    {
        for (const auto& [name, member] : m_tree.nodes[value].members) {
            if (utf8Of(name) == key)
                return member;
        }
        return m_missing;
    }

    Value raising { -1 };

private:
    std::string utf8Of(const std::u16string& units)
    {
        return CoreTest::utf8(String::createUTF16(m_core, units.data(), int32_t(units.size())));
    }

    Tree& m_tree;
    AvmCore* m_core;
    Value m_missing;
};

struct StringifyRow {
    const char* text;
    const char* propertyList; // hexadecimal of the names joined by line feeds, or null
    double spaceCount; // -1 when the space is not a number
    const char* spaceText; // hexadecimal, or null
    const char* out;
};

const StringifyRow kStringifyRows[] = {
#define GLIMT_JSON_PARSE_ROW(text, form)
#define GLIMT_JSON_STRINGIFY_ROW(text, list, count, space, out) { text, list, count, space, out },
#define GLIMT_JSON_VALUE_STRINGIFY_ROW(text, count, space, out)
#include "JSONTables.inc"
#undef GLIMT_JSON_PARSE_ROW
#undef GLIMT_JSON_STRINGIFY_ROW
#undef GLIMT_JSON_VALUE_STRINGIFY_ROW
};

// The text of the value the tree holds at value, or the result when it is not written.
template<typename Body>
void onLargeStack(Body body)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 256u << 20);
    pthread_t thread;
    auto start = [](void* argument) -> void* {
        (*static_cast<Body*>(argument))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, start, &body), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

std::string stringified(TreeAdapter& adapter, Tree& tree, int value, const std::string& gap,
    const std::vector<std::string>* list, WriteResult* result = nullptr)
{
    int holder = tree.newObject();
    json::Stringifier<TreeAdapter> stringifier(adapter, gap, list);
    std::string out;
    WriteResult written = stringifier.stringify(holder, value, out);
    if (result)
        *result = written;
    return out;
}

TEST_F(JSONNativesTest, StringifyAgreesWithNode)
{
    for (const StringifyRow& row : kStringifyRows) {
        std::string text = json::fromHex(row.text);
        SCOPED_TRACE(text + " space " + std::to_string(row.spaceCount) + " " + (row.spaceText ? row.spaceText : ""));
        Tree tree;
        int value = -1;
        ASSERT_EQ(json::Parser<Tree>(reinterpret_cast<const uint8_t*>(text.data()), text.size(), tree).parse(value),
            json::ParseFault::None);
        std::string gap;
        if (row.spaceCount >= 0)
            gap = json::gapOfCount(row.spaceCount);
        if (row.spaceText) {
            std::string space = json::fromHex(row.spaceText);
            std::u16string units(space.begin(), space.end());
            std::u16string cut = json::gapOfText(units);
            gap = std::string(cut.begin(), cut.end());
        }
        std::vector<std::string> list;
        if (row.propertyList) {
            std::string names = json::fromHex(row.propertyList);
            for (size_t start = 0, end; start <= names.size(); start = end + 1) {
                end = names.find('\n', start);
                if (end == std::string::npos)
                    end = names.size();
                std::string name = names.substr(start, end - start);
                // The script half drops names seen before.
                if (std::find(list.begin(), list.end(), name) == list.end())
                    list.push_back(name);
            }
        }
        TreeAdapter adapter(tree, core);
        EXPECT_EQ(stringified(adapter, tree, value, gap, row.propertyList ? &list : nullptr), json::fromHex(row.out));
    }
}

TEST_F(JSONNativesTest, StringifyIntendedDifferencesFromNode)
{
    Tree tree;
    TreeAdapter adapter(tree, core);
    int object = tree.newObject();
    tree.setMember(object, u"a", tree.number(5e-324));
    // A space below 1 is no gap: the text stays on one line (Node.js breaks lines).
    EXPECT_EQ(stringified(adapter, tree, object, json::gapOfCount(0.5), nullptr), "{\"a\":4.9406564584124654e-324}");
    EXPECT_EQ(json::gapOfCount(kJsonNaN), "");
    EXPECT_EQ(json::gapOfCount(3.9), "   ");
    EXPECT_EQ(json::gapOfCount(1e9), std::string(10, ' '));
}

TEST_F(JSONNativesTest, StringifySkipsDetectsCyclesAndStopsOnRaise)
{
    Tree tree;
    TreeAdapter adapter(tree, core);
    int skipped = tree.add({ JsonKind::Skip, false, 0, {}, {}, {} });
    int array = tree.newArray();
    tree.push(array, skipped);
    tree.push(array, tree.boolean(true));
    EXPECT_EQ(stringified(adapter, tree, array, "", nullptr), "[null,true]");
    int object = tree.newObject();
    tree.setMember(object, u"gone", skipped);
    tree.setMember(object, u"kept", tree.null());
    tree.setMember(object, u"also gone", skipped);
    EXPECT_EQ(stringified(adapter, tree, object, "  ", nullptr), "{\n  \"kept\": null\n}");

    WriteResult result;
    stringified(adapter, tree, skipped, "", nullptr, &result);
    EXPECT_EQ(result, WriteResult::Skipped);

    int cycle = tree.newObject();
    int inner = tree.newArray();
    tree.setMember(cycle, u"inner", inner);
    tree.push(inner, cycle);
    stringified(adapter, tree, cycle, "", nullptr, &result);
    EXPECT_EQ(result, WriteResult::Cycle);
    // The same object twice, side by side, is no cycle.
    int twice = tree.newArray();
    tree.push(twice, array);
    tree.push(twice, array);
    EXPECT_EQ(stringified(adapter, tree, twice, "", nullptr), "[[null,true],[null,true]]");

    adapter.raising = array;
    stringified(adapter, tree, twice, "", nullptr, &result);
    EXPECT_EQ(result, WriteResult::Raised);

    int deep = tree.newArray();
    for (int i = 0; i < json::kMaxWriteDepth + 5; ++i) {
        int outer = tree.newArray();
        tree.push(outer, deep);
        deep = outer;
    }
    adapter.raising = -1;
    // The depth limit is set for the library's own optimised frames; this file's instantiation
    // of the writer may be built unoptimised, with frames several times larger, so the deep
    // walk runs on a stack with room for those.
    onLargeStack([&] { stringified(adapter, tree, deep, "", nullptr, &result); });
    EXPECT_EQ(result, WriteResult::TooDeep);
}

// Text that would pass the output's limit ends the walk: a value that holds the same array
// twice at each of 60 levels would otherwise be written 2^60 times over.
TEST_F(JSONNativesTest, StringifyStopsAtTheOutputsLimit)
{
    Tree tree;
    TreeAdapter adapter(tree, core);
    int doubled = tree.newArray();
    tree.push(doubled, tree.string(u"caf\u00e9"));
    for (int i = 0; i < 60; ++i) {
        int outer = tree.newArray();
        tree.push(outer, doubled);
        tree.push(outer, doubled);
        doubled = outer;
    }
    for (size_t limit : { size_t(0), size_t(1), size_t(64), size_t(100000) }) {
        json::TextOutput out(limit);
        json::Stringifier<TreeAdapter, json::TextOutput> stringifier(adapter, "", nullptr);
        EXPECT_EQ(stringifier.stringify(tree.newObject(), doubled, out), WriteResult::TooLong) << limit;
        EXPECT_LE(out.size(), limit);
    }
    // A value that fits is written whole.
    json::TextOutput out(16);
    json::Stringifier<TreeAdapter, json::TextOutput> stringifier(adapter, "", nullptr);
    int small = tree.newArray();
    tree.push(small, tree.string(u"caf\u00e9"));
    ASSERT_EQ(stringifier.stringify(tree.newObject(), small, out), WriteResult::Written);
    EXPECT_EQ(std::string(out.latin1(), out.size()), "[\"caf\xE9\"]");
}

// The limit counts bytes: a text that widens to UTF-16 takes two for each unit.
TEST(JsonTextOutput, KeepsItsLimitInBytesAcrossWidening)
{
    json::TextOutput out(10);
    out.append("abcd");
    EXPECT_FALSE(out.full());
    const char16_t wide[] = { u'\u4e2d' };
    out.appendQuoted(wide, 1);
    // Four units widened take 8 bytes; the quoted character needs 6 more.
    EXPECT_TRUE(out.full());
    EXPECT_TRUE(out.wide());
    EXPECT_EQ(std::u16string(out.utf16(), out.size()), u"abcd");
    out.append('x');
    EXPECT_EQ(out.size(), 4u);

    json::TextOutput roomy(1000);
    roomy.append("ab");
    roomy.appendQuoted(wide, 1);
    roomy.append('!');
    EXPECT_FALSE(roomy.full());
    EXPECT_EQ(std::u16string(roomy.utf16(), roomy.size()), u"ab\"\u4e2d\"!");
}

// The output quotes 8-bit text in words, overlapping at the tail: a character to escape at
// any place of a string of any length up to a few words is found, as the byte-wise quoting of
// UTF-8 text finds it.
TEST(JsonTextOutput, QuotesEveryPlaceOfShortAndLongStrings)
{
    for (char special : { '"', '\\', '\n', '\x01', '\x1f' }) {
        for (size_t length = 0; length <= 27; ++length) {
            for (size_t at = 0; at <= length; ++at) {
                std::string text(length, 'a');
                for (size_t i = 0; i < length; ++i)
                    text[i] = char('a' + i % 26);
                if (at < length)
                    text[at] = special;
                std::string expected;
                json::appendQuoted(expected, reinterpret_cast<const uint8_t*>(text.data()), text.size());
                json::TextOutput out;
                out.append("x");
                out.appendQuoted(reinterpret_cast<const uint8_t*>(text.data()), text.size());
                EXPECT_EQ(std::string(out.latin1(), out.size()), "x" + expected)
                    << int(special) << " at " << at << " of " << length;
            }
        }
    }
}

// Outputs that share a buffer one after another each start empty, keep their own limit
// whatever the size of the memory they were handed, and write wide and narrow text alike; an
// output that finds the buffer taken (a stringify run from a toJSON of another) makes its own,
// and the buffer keeps the larger of the two blocks given back.
TEST(JsonTextOutput, SharesAReusedBufferOneOutputAtATime)
{
    json::TextBuffer buffer;
    const char16_t wide[] = { u'\u4e2d' };
    {
        json::TextOutput first(100000, &buffer);
        for (int i = 0; i < 1000; ++i)
            first.append("abcdefgh");
        first.appendQuoted(wide, 1);
        ASSERT_TRUE(first.wide());
        EXPECT_EQ(first.size(), 8003u);
    }
    {
        json::TextOutput limited(6, &buffer);
        limited.append("abcd");
        limited.append("efgh");
        EXPECT_TRUE(limited.full());
        EXPECT_EQ(std::string(limited.latin1(), limited.size()), "abcd");
    }
    {
        json::TextOutput outer(1000, &buffer);
        outer.append("outer");
        {
            json::TextOutput inner(1000, &buffer);
            inner.appendQuoted(wide, 1);
            EXPECT_EQ(std::u16string(inner.utf16(), inner.size()), u"\"\u4e2d\"");
        }
        outer.append('!');
        EXPECT_FALSE(outer.wide());
        EXPECT_EQ(std::string(outer.latin1(), outer.size()), "outer!");
    }
    size_t bytes = 0;
    void* kept = buffer.take(bytes);
    // The first output's wide block, the largest handed back.
    EXPECT_GE(bytes, 2 * 8003u);
    buffer.giveBack(kept, bytes);
}

TEST_F(JSONNativesTest, ParseGivesPrimitivesAndRaisesSyntaxErrors)
{
    Atom result = undefinedAtom;
    ASSERT_FALSE(raised([&] { result = JSONClass::parse(toplevel.get(), str(" 2.5e3 ")); }).raised);
    EXPECT_EQ(core->atomToNumber(result), 2500);
    ASSERT_FALSE(raised([&] { result = JSONClass::parse(toplevel.get(), str("\"\\u0041\\u00e9\"")); }).raised);
    EXPECT_EQ(text(result), "A\xC3\xA9");
    ASSERT_FALSE(raised([&] { result = JSONClass::parse(toplevel.get(), str("null")); }).raised);
    EXPECT_EQ(result, nullObjectAtom);

    // Texts with objects or arrays, which are made while they are read, are in JSONLibraryTests:
    // this toplevel has error classes only.
    for (const char* bad : { ".5", "01x", "\"open", "", "tru" }) {
        RaisedError error = raised([&] { JSONClass::parse(toplevel.get(), str(bad)); });
        EXPECT_TRUE(error.raised) << bad;
        EXPECT_EQ(error.classId, int32_t(BuiltinClassId::SyntaxError)) << bad;
        EXPECT_EQ(error.message, "Error #1132") << bad;
    }
    RaisedError null = raised([&] { JSONClass::parse(toplevel.get(), nullptr); });
    EXPECT_EQ(null.classId, int32_t(BuiltinClassId::SyntaxError));
}

} // namespace
} // namespace pondrak::testing
