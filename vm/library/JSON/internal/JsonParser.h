#pragma once

// The JSON text parser, free of the script engine: it checks the syntax and hands each value
// to a builder, which makes the values of its own world (script objects in the natives, a
// text form in the tests).
//
// A builder provides: `using Value = ...;` `Value string(const std::u16string&)`,
// `Value number(double)`, `Value boolean(bool)`, `Value null()`, `Value newObject()`,
// `void setMember(Value& object, const std::u16string& key, Value value)`, `Value newArray()`,
// `void push(Value& array, Value value)`.

#include <cstddef>
#include <cstdint>
#include <string>

namespace pondrak::json {

enum class ParseFault : uint8_t { None, Syntax, TooDeep };

// Deeper nesting than this is refused before the machine stack runs out.
constexpr int kMaxDepth = 4096;

class Tokenizer {
public:
    enum Token : char {
        End = 0,
        BeginObject = '{',
        EndObject = '}',
        BeginArray = '[',
        EndArray = ']',
        Comma = ',',
        Colon = ':',
        StringToken = '"',
        NumberToken = '0',
        TrueToken = 't',
        FalseToken = 'f',
        NullToken = 'n',
        Bad = 1,
    };

    Tokenizer(const uint8_t* text, size_t length)
        : m_text(text)
        , m_length(length)
    {
    }
    // Reads the next token; string and number tokens leave their value in text() or number().
    Token next();
    const std::u16string& text() const { return m_string; }
    double number() const { return m_number; }

private:
    bool scanString();
    bool scanNumber();
    bool scanWord(const char* word);

    const uint8_t* m_text;
    size_t m_length;
    size_t m_position { 0 };
    std::u16string m_string;
    double m_number { 0 };
};

template <typename Builder> class Parser {
public:
    using Value = typename Builder::Value;

    Parser(const uint8_t* text, size_t length, Builder& builder)
        : m_tokens(text, length)
        , m_builder(builder)
    {
    }

    // One value, then the end of the text.
    ParseFault parse(Value& result)
    {
        m_token = m_tokens.next();
        if (!parseValue(result, 0))
            return m_fault;
        if (m_token != Tokenizer::End)
            return ParseFault::Syntax;
        return ParseFault::None;
    }

private:
    bool fail(ParseFault fault)
    {
        m_fault = fault;
        return false;
    }

    // Parses the value that starts at the current token and reads the token after it.
    bool parseValue(Value& value, int depth)
    {
        if (depth > kMaxDepth)
            return fail(ParseFault::TooDeep);
        switch (m_token) {
        case Tokenizer::StringToken:
            value = m_builder.string(m_tokens.text());
            break;
        case Tokenizer::NumberToken:
            value = m_builder.number(m_tokens.number());
            break;
        case Tokenizer::TrueToken:
            value = m_builder.boolean(true);
            break;
        case Tokenizer::FalseToken:
            value = m_builder.boolean(false);
            break;
        case Tokenizer::NullToken:
            value = m_builder.null();
            break;
        case Tokenizer::BeginObject:
            return parseObject(value, depth);
        case Tokenizer::BeginArray:
            return parseArray(value, depth);
        default:
            return fail(ParseFault::Syntax);
        }
        m_token = m_tokens.next();
        return true;
    }

    // The members or elements after an opening token, separated by commas (a trailing one
    // is a fault), up to the closing token; reads the token after it.
    template <typename Item> bool parseSequence(Tokenizer::Token close, Item item)
    {
        m_token = m_tokens.next();
        if (m_token != close) {
            for (;;) {
                if (!item())
                    return false;
                if (m_token == close)
                    break;
                if (m_token != Tokenizer::Comma)
                    return fail(ParseFault::Syntax);
                m_token = m_tokens.next();
            }
        }
        m_token = m_tokens.next();
        return true;
    }

    bool parseObject(Value& object, int depth)
    {
        object = m_builder.newObject();
        return parseSequence(Tokenizer::EndObject, [&] {
            if (m_token != Tokenizer::StringToken)
                return fail(ParseFault::Syntax);
            std::u16string key = m_tokens.text();
            if (m_tokens.next() != Tokenizer::Colon)
                return fail(ParseFault::Syntax);
            m_token = m_tokens.next();
            Value member {};
            if (!parseValue(member, depth + 1))
                return false;
            m_builder.setMember(object, key, member);
            return true;
        });
    }

    bool parseArray(Value& array, int depth)
    {
        array = m_builder.newArray();
        return parseSequence(Tokenizer::EndArray, [&] {
            Value element {};
            if (!parseValue(element, depth + 1))
                return false;
            m_builder.push(array, element);
            return true;
        });
    }

    Tokenizer m_tokens;
    Builder& m_builder;
    Tokenizer::Token m_token { Tokenizer::End };
    ParseFault m_fault { ParseFault::Syntax };
};

// Appends the JSON quoted form of UTF-8 text: the short escapes for backspace, tab, line
// feed, form feed, carriage return, quote and backslash, \u and four lowercase digits for
// the other control characters, every other byte as it is.
void appendQuoted(std::string& out, const uint8_t* text, size_t length);

} // namespace pondrak::json
