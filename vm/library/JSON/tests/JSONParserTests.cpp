// The JSON parser against Node.js's JSON.parse (JSONTables.inc, made by gen_json_tables.js),
// with the intended differences in their own table, and the quoting of the stringifier.

#include "vm/library/JSON/internal/JsonParser.h"
#include "vm/library/JSON/JSONNatives.h"
#include "vm/library/tests/NativesFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace pondrak::json {
namespace {

std::string fromHex(const char* hex)
{
    std::string out;
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2)
        out.push_back(char(std::stoi(std::string(hex + i, 2), nullptr, 16)));
    return out;
}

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

// Builds the canonical text form that the generator writes for Node.js's values.
class TextBuilder {
public:
    using Value = int;

    Value string(const std::u16string& text) { return leaf(quoted(text)); }
    Value number(double value)
    {
        uint64_t bits;
        std::memcpy(&bits, &value, 8);
        char text[20];
        std::snprintf(text, sizeof text, "#%016llx", static_cast<unsigned long long>(bits));
        return leaf(text);
    }
    Value boolean(bool value) { return leaf(value ? "true" : "false"); }
    Value null() { return leaf("null"); }
    Value newObject() { return make(Node::Object); }
    Value newArray() { return make(Node::Array); }
    // A repeated key keeps its place and takes the new value, as properties do.
    void setMember(Value& object, const std::u16string& key, Value value)
    {
        for (auto& member : m_nodes[object].members) {
            if (member.first == key) {
                member.second = value;
                return;
            }
        }
        m_nodes[object].members.emplace_back(key, value);
    }
    void push(Value& array, Value value) { m_nodes[array].items.push_back(value); }

    std::string render(Value value) const
    {
        const Node& node = m_nodes[value];
        std::string out;
        switch (node.kind) {
        case Node::Leaf:
            return node.text;
        case Node::Array:
            out = "[";
            for (size_t i = 0; i < node.items.size(); ++i)
                out += (i ? "," : "") + render(node.items[i]);
            return out + "]";
        case Node::Object:
            out = "{";
            for (size_t i = 0; i < node.members.size(); ++i)
                out += (i ? "," : "") + quoted(node.members[i].first) + ":" + render(node.members[i].second);
            return out + "}";
        }
        return out;
    }

private:
    struct Node {
        enum Kind { Leaf, Array, Object } kind;
        std::string text;
        std::vector<int> items;
        std::vector<std::pair<std::u16string, int>> members;
    };
    Value leaf(std::string text)
    {
        m_nodes.push_back({ Node::Leaf, std::move(text), {}, {} });
        return int(m_nodes.size() - 1);
    }
    Value make(Node::Kind kind)
    {
        m_nodes.push_back({ kind, {}, {}, {} });
        return int(m_nodes.size() - 1);
    }
    std::vector<Node> m_nodes;
};

// The canonical form of the text, or "" for a syntax fault.
std::string parsed(const std::string& text, ParseFault* fault = nullptr)
{
    TextBuilder builder;
    Parser<TextBuilder> parser(reinterpret_cast<const uint8_t*>(text.data()), text.size(), builder);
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
#include "JSONTables.inc"
#undef GLIMT_JSON_PARSE_ROW
};

TEST(JsonParser, AgreesWithNode)
{
    for (const ParseRow& row : kParseRows) {
        std::string text = fromHex(row.text);
        EXPECT_EQ(parsed(text), fromHex(row.form)) << text;
    }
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

class JSONNativesTest : public NativesTest { };

TEST_F(JSONNativesTest, ParseGivesPrimitivesAndRaisesSyntaxErrors)
{
    Atom result = undefinedAtom;
    ASSERT_FALSE(raised([&] { result = JSONClass::parse(toplevel.get(), str(" 2.5e3 ")); }).raised);
    EXPECT_EQ(core->atomToNumber(result), 2500);
    ASSERT_FALSE(raised([&] { result = JSONClass::parse(toplevel.get(), str("\"\\u0041\\u00e9\"")); }).raised);
    EXPECT_EQ(text(result), "A\xC3\xA9");
    ASSERT_FALSE(raised([&] { result = JSONClass::parse(toplevel.get(), str("null")); }).raised);
    EXPECT_EQ(result, nullObjectAtom);

    for (const char* bad : { "[1,]", "{\"a\":1,}", ".5", "01x", "\"open", "" }) {
        RaisedError error = raised([&] { JSONClass::parse(toplevel.get(), str(bad)); });
        EXPECT_TRUE(error.raised) << bad;
        EXPECT_EQ(error.classId, int32_t(BuiltinClassId::SyntaxError)) << bad;
        EXPECT_EQ(error.message, "Error #1132") << bad;
    }
    RaisedError null = raised([&] { JSONClass::parse(toplevel.get(), nullptr); });
    EXPECT_EQ(null.classId, int32_t(BuiltinClassId::SyntaxError));
    std::string deep(json::kMaxDepth + 10, '[');
    RaisedError tooDeep = raised([&] { JSONClass::parse(toplevel.get(), str(deep.c_str())); });
    EXPECT_EQ(tooDeep.message, "Error #1023");
}

} // namespace
} // namespace pondrak::testing
