#pragma once

// The JSON text parser, free of the script engine: it checks the syntax and hands each value
// to a builder, which makes the values of its own world (script objects in the natives, a
// text form in the tests).
//
// A builder provides: `using Value = ...;` `Value string(const std::u16string&)`,
// `Value number(double)`, `Value boolean(bool)`, `Value null()`, `Value newObject()`,
// `void setMember(Value& object, const std::u16string& key, Value value)`, `Value newArray()`,
// `void push(Value& array, Value value)`, or in place of newArray `Value newArrayOf(const Value*
// values, uint32_t count)` for an array made with its first elements. It may also take strings
// without escapes straight
// from the text, which spares the copy into a UTF-16 buffer: `Value rawString(const Unit*,
// size_t)` and `void setMemberRaw(Value& object, const Unit* key, size_t length, Value value)`,
// where 8-bit units are Latin-1 characters and 16-bit units UTF-16. And it may hear where
// objects start and end: `Value newObjectAt(int depth)` in place of newObject, and
// `void endObject(Value& object, int depth, uint32_t members)`; and where a raw key stands:
// `void setMemberRaw(Value& object, const Unit* key, size_t length, Value value, int depth,
// uint32_t place)`, place counting the object's members from 0.

#include "foundation/text/TextUtils.h"

#include <cstddef>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <string>
#include <string_view>
#include <vector>

namespace pondrak::json {

enum class ParseFault : uint8_t { None, Syntax, TooDeep };

// Deeper nesting than this is refused before the machine stack runs out.
constexpr int kMaxDepth = 4096;

// How the parser reads its text's units: UTF-8 bytes (a malformed sequence gives U+FFFD for
// its first byte, as the lenient decoding of script strings does), Latin-1 bytes or UTF-16
// units. Script strings are read in their own storage, 8-bit ones as Latin-1, wide ones as
// UTF-16, so nothing is copied before parsing.
// A string's run without escapes is passed on raw (see above) when its units are characters
// of their own: always for Latin-1 and UTF-16 units, for UTF-8 bytes only below 0x80.
struct Utf8Text {
    using Unit = uint8_t;
    static constexpr bool kHighUnitsAreCharacters = false;
    // Appends the units of the character at text (unit >= 0x80); answers the units read.
    static size_t appendCharacter(std::u16string& out, const Unit* text, size_t left);
};
struct Latin1Text {
    using Unit = uint8_t;
    static constexpr bool kHighUnitsAreCharacters = true;
    static size_t appendCharacter(std::u16string& out, const Unit* text, size_t)
    {
        out.push_back(char16_t(*text));
        return 1;
    }
};
struct Utf16Text {
    using Unit = char16_t;
    static constexpr bool kHighUnitsAreCharacters = true;
    static size_t appendCharacter(std::u16string& out, const Unit* text, size_t)
    {
        out.push_back(*text);
        return 1;
    }
};

// The number whose JSON syntax the ASCII text was checked to have, read the same whatever the
// process's locale.
double numberOfCheckedText(const char* text, size_t length);

enum class Token : char {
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

template <typename Text = Utf8Text> class Tokenizer {
public:
    using Unit = typename Text::Unit;

    Tokenizer(const Unit* text, size_t length)
        : m_text(text)
        , m_length(length)
    {
    }

    // Reads the next token; string and number tokens leave their value in text() or number().
    Token next()
    {
        skipWhitespace();
        if (m_position >= m_length)
            return Token::End;
        Unit c = m_text[m_position];
        switch (c) {
        case '"':
            return scanString() ? Token::StringToken : Token::Bad;
        case ',':
        case ':':
        case '[':
        case ']':
        case '{':
        case '}':
            ++m_position;
            return Token(char(c));
        case 't':
            return scanWord("true") ? Token::TrueToken : Token::Bad;
        case 'f':
            return scanWord("false") ? Token::FalseToken : Token::Bad;
        case 'n':
            return scanWord("null") ? Token::NullToken : Token::Bad;
        default:
            if (c == '-' || c == '.' || isDigit(c))
                return scanNumber() ? Token::NumberToken : Token::Bad;
            return Token::Bad;
        }
    }
    // Reads a colon, the one token that may follow an object's key, without the dispatch of
    // next(); false for anything else.
    bool nextIsColon()
    {
        skipWhitespace();
        if (m_position >= m_length || m_text[m_position] != ':')
            return false;
        ++m_position;
        return true;
    }
    // A string token's characters; for a raw or narrow one they are copied out on demand.
    const std::u16string& text()
    {
        if (m_raw && !m_rawCopied) {
            m_string.assign(m_text + m_rawStart, m_text + m_rawStart + m_rawLength);
            m_rawCopied = true;
        }
        if (m_narrow && !m_rawCopied) {
            m_string.assign(m_narrowUnits.begin(), m_narrowUnits.end());
            m_rawCopied = true;
        }
        return m_string;
    }
    // Whether the last string token had no escapes (and, in UTF-8, only ASCII characters), so
    // that its characters are the units rawText() points at in the text itself.
    bool isRaw() const { return m_raw; }
    const Unit* rawText() const { return m_text + m_rawStart; }
    size_t rawLength() const { return m_rawLength; }
    // Whether the last string token of a Latin-1 text had escapes that all stand for Latin-1
    // characters, so that its characters are the units narrowText() points at, which the next
    // string token overwrites.
    bool isNarrow() const { return m_narrow; }
    const Unit* narrowText() const { return m_narrowUnits.data(); }
    size_t narrowLength() const { return m_narrowUnits.size(); }
    double number() const { return m_number; }

private:
    static bool isDigit(Unit c) { return c >= '0' && c <= '9'; }

    // Compact text has no whitespace between tokens: one test passes over none.
    void skipWhitespace()
    {
        if (m_position < m_length && m_text[m_position] > ' ') [[likely]]
            return;
        while (m_position < m_length) {
            Unit c = m_text[m_position];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                break;
            ++m_position;
        }
    }

    bool scanWord(const char* word)
    {
        size_t i = m_position;
        for (; *word; ++word, ++i) {
            if (i >= m_length || m_text[i] != Unit(*word))
                return false;
        }
        m_position = i;
        return true;
    }

    static bool standsForItself(Unit c)
    {
        if constexpr (Text::kHighUnitsAreCharacters)
            return c >= 0x20 && c != '"' && c != '\\';
        else
            return c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
    }

    // The position of the first unit at or after i that does not stand for itself, or the
    // length. Byte texts are looked at sixteen bytes at a time.
    size_t skipPlainUnits(size_t i) const
    {
#if defined(__SSE2__)
        if constexpr (sizeof(Unit) == 1) {
            const __m128i quote = _mm_set1_epi8('"');
            const __m128i backslash = _mm_set1_epi8('\\');
            const __m128i lastControl = _mm_set1_epi8(0x1F);
            while (i + 16 <= m_length) {
                __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_text + i));
                __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(units, lastControl), units);
                __m128i stops = _mm_or_si128(
                    _mm_or_si128(_mm_cmpeq_epi8(units, quote), _mm_cmpeq_epi8(units, backslash)), control);
                unsigned mask = unsigned(_mm_movemask_epi8(stops));
                if constexpr (!Text::kHighUnitsAreCharacters)
                    mask |= unsigned(_mm_movemask_epi8(units));
                if (mask)
                    return i + size_t(__builtin_ctz(mask));
                i += 16;
            }
        }
#endif
        while (i < m_length && standsForItself(m_text[i]))
            ++i;
        return i;
    }

    bool scanString()
    {
        m_raw = false;
        m_narrow = false;
        m_rawCopied = false;
        size_t first = m_position + 1;
        size_t end = skipPlainUnits(first);
        if (end < m_length && m_text[end] == '"') {
            // The common string: nothing to decode, the text itself holds its characters.
            m_raw = true;
            m_rawStart = first;
            m_rawLength = end - first;
            m_position = end + 1;
            return true;
        }
        if constexpr (kDecodesNarrow) {
            // Escapes in a Latin-1 text mostly stand for Latin-1 characters: decoded into
            // units of the text's own width, the string needs no wide copy.
            switch (decodeNarrow(first, end)) {
            case Decoded::Done:
                m_narrow = true;
                return true;
            case Decoded::Bad:
                return false;
            case Decoded::Wide:
                break;
            }
        }
        m_string.clear();
        size_t i = first;
        while (i < m_length) {
            // A run of characters that stand for themselves goes in whole.
            size_t run = i;
            i = skipPlainUnits(i);
            m_string.append(m_text + run, m_text + i);
            if (i >= m_length)
                return false;
            Unit c = m_text[i];
            if (c == '"') {
                m_position = i + 1;
                return true;
            }
            if (c < 0x20)
                return false;
            if (c >= 0x80) {
                // Only a UTF-8 text stops a run here.
                i += Text::appendCharacter(m_string, m_text + i, m_length - i);
                continue;
            }
            char16_t escaped;
            if (!decodeEscape(i, escaped))
                return false;
            m_string.push_back(escaped);
        }
        return false;
    }

    static constexpr bool kDecodesNarrow = sizeof(Unit) == 1 && Text::kHighUnitsAreCharacters;
    enum class Decoded : uint8_t { Done, Wide, Bad };

    // The string from first into m_narrowUnits, or Wide at the first escape of a character
    // past Latin-1 (the string is then decoded again into UTF-16 units). The first unit that
    // does not stand for itself is at firstStop, which the caller has found already.
    Decoded decodeNarrow(size_t first, size_t firstStop)
    {
        m_narrowUnits.clear();
        size_t i = first;
        while (i < m_length) {
            size_t run = i;
            i = run == first ? firstStop : skipPlainUnits(i);
            m_narrowUnits.insert(m_narrowUnits.end(), m_text + run, m_text + i);
            if (i >= m_length)
                return Decoded::Bad;
            Unit c = m_text[i];
            if (c == '"') {
                m_position = i + 1;
                return Decoded::Done;
            }
            if (c < 0x20)
                return Decoded::Bad;
            char16_t escaped;
            if (!decodeEscape(i, escaped))
                return Decoded::Bad;
            if (escaped > 0xFF)
                return Decoded::Wide;
            m_narrowUnits.push_back(Unit(escaped));
        }
        return Decoded::Bad;
    }

    // The unit of the escape whose backslash is at i, moving i past it; false for a fault.
    bool decodeEscape(size_t& i, char16_t& escaped) const
    {
        if (++i >= m_length)
            return false;
        switch (m_text[i]) {
        case '"':
            escaped = u'"';
            break;
        case '/':
            escaped = u'/';
            break;
        case '\\':
            escaped = u'\\';
            break;
        case 'b':
            escaped = u'\b';
            break;
        case 'f':
            escaped = u'\f';
            break;
        case 'n':
            escaped = u'\n';
            break;
        case 'r':
            escaped = u'\r';
            break;
        case 't':
            escaped = u'\t';
            break;
        case 'u': {
            if (m_length - i < 5)
                return false;
            uint32_t unit = 0;
            for (size_t k = 1; k <= 4; ++k) {
                int digit = foundation::hexDigitValue(int(m_text[i + k]));
                if (digit < 0)
                    return false;
                unit = unit << 4 | uint32_t(digit);
            }
            escaped = char16_t(unit);
            i += 4;
            break;
        }
        default:
            return false;
        }
        ++i;
        return true;
    }

    bool scanNumber()
    {
        size_t start = m_position;
        size_t i = m_position;
        // The digits are summed as they are checked: up to 19 of them fit the sum exactly,
        // and only such a sum is used.
        uint64_t mantissa = 0;
        auto digits = [&] {
            size_t first = i;
            for (; i < m_length && isDigit(m_text[i]); ++i)
                mantissa = mantissa * 10 + uint64_t(m_text[i] - '0');
            return i - first;
        };
        bool negative = m_text[i] == '-';
        if (negative)
            ++i;
        size_t integerDigits = digits();
        if (!integerDigits)
            return false;
        bool fraction = i < m_length && (m_text[i] == '.' || m_text[i] == 'e' || m_text[i] == 'E');
        if (!fraction && integerDigits <= 15) {
            // An integer of up to 15 digits is exact in a double.
            m_number = negative ? -double(mantissa) : double(mantissa);
            m_position = i;
            return true;
        }
        size_t fractionDigits = 0;
        if (i < m_length && m_text[i] == '.') {
            ++i;
            fractionDigits = digits();
            if (!fractionDigits)
                return false;
        }
        int64_t exponent = 0;
        if (i < m_length && (m_text[i] == 'e' || m_text[i] == 'E')) {
            ++i;
            bool negativeExponent = i < m_length && m_text[i] == '-';
            if (i < m_length && (m_text[i] == '+' || m_text[i] == '-'))
                ++i;
            size_t exponentStart = i;
            while (i < m_length && isDigit(m_text[i]))
                ++i;
            if (i == exponentStart)
                return false;
            // Held at a size far past any double's so that it cannot overflow.
            for (size_t k = exponentStart; k < i && exponent < 100000; ++k)
                exponent = exponent * 10 + int64_t(m_text[k] - '0');
            if (negativeExponent)
                exponent = -exponent;
        }
        if (integerDigits + fractionDigits <= 19
            && readExactDecimal(mantissa, exponent - int64_t(fractionDigits), negative)) {
            m_position = i;
            return true;
        }
        // The syntax was checked above, so every unit is an ASCII character.
        if constexpr (sizeof(Unit) == 1) {
            m_number = numberOfCheckedText(reinterpret_cast<const char*>(m_text + start), i - start);
        } else {
            m_numberText.clear();
            for (size_t k = start; k < i; ++k)
                m_numberText.push_back(char(m_text[k]));
            m_number = numberOfCheckedText(m_numberText.data(), m_numberText.size());
        }
        m_position = i;
        return true;
    }

    // The common decimal: digits whose value is exact in a double (at most 2^53) scaled by a
    // power of ten that is exact too (up to 10^22). One multiplication or division, which the
    // processor rounds correctly, then gives the nearest double, as the general reading would.
    bool readExactDecimal(uint64_t mantissa, int64_t scale, bool negative)
    {
        static constexpr double kPowersOfTen[] = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11,
            1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22 };
        if (mantissa > (uint64_t(1) << 53) || scale < -22 || scale > 22)
            return false;
        double value = double(mantissa);
        value = scale < 0 ? value / kPowersOfTen[-scale] : value * kPowersOfTen[scale];
        m_number = negative ? -value : value;
        return true;
    }

    const Unit* m_text;
    size_t m_length;
    size_t m_position { 0 };
    std::u16string m_string;
    std::vector<Unit> m_narrowUnits;
    bool m_raw { false };
    bool m_narrow { false };
    bool m_rawCopied { false };
    size_t m_rawStart { 0 };
    size_t m_rawLength { 0 };
    std::string m_numberText;
    double m_number { 0 };
};

template <typename Builder, typename Text = Utf8Text> class Parser {
public:
    using Value = typename Builder::Value;
    using Unit = typename Text::Unit;

    Parser(const typename Text::Unit* text, size_t length, Builder& builder)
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
        if (m_token != Token::End)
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
        case Token::StringToken:
            value = stringValue();
            break;
        case Token::NumberToken:
            value = m_builder.number(m_tokens.number());
            break;
        case Token::TrueToken:
            value = m_builder.boolean(true);
            break;
        case Token::FalseToken:
            value = m_builder.boolean(false);
            break;
        case Token::NullToken:
            value = m_builder.null();
            break;
        case Token::BeginObject:
            return parseObject(value, depth);
        case Token::BeginArray:
            return parseArray(value, depth);
        default:
            return fail(ParseFault::Syntax);
        }
        m_token = m_tokens.next();
        return true;
    }

    // The members or elements after an opening token, separated by commas (a trailing one
    // is a fault), up to the closing token; reads the token after it.
    template <typename Item> bool parseSequence(Token close, Item item)
    {
        m_token = m_tokens.next();
        if (m_token != close) {
            for (;;) {
                if (!item())
                    return false;
                if (m_token == close)
                    break;
                if (m_token != Token::Comma)
                    return fail(ParseFault::Syntax);
                m_token = m_tokens.next();
            }
        }
        m_token = m_tokens.next();
        return true;
    }

    static constexpr bool kTakesRawStrings
        = requires(Builder& builder, const Unit* units, size_t length) { builder.rawString(units, length); };
    static constexpr bool kTakesRawKeys = requires(Builder& builder, Value& object, const Unit* units,
        size_t length, Value value) { builder.setMemberRaw(object, units, length, value); };
    // A builder may also hear where a raw key stands: its object's depth and its place among
    // the object's members.
    static constexpr bool kTakesPlacedKeys = requires(Builder& builder, Value& object, const Unit* units,
        size_t length, Value value, int depth, uint32_t place) {
        builder.setMemberRaw(object, units, length, value, depth, place);
    };

    Value stringValue()
    {
        if constexpr (kTakesRawStrings) {
            if (m_tokens.isRaw())
                return m_builder.rawString(m_tokens.rawText(), m_tokens.rawLength());
            if (m_tokens.isNarrow())
                return m_builder.rawString(m_tokens.narrowText(), m_tokens.narrowLength());
        }
        return m_builder.string(m_tokens.text());
    }

    bool parseObject(Value& object, int depth)
    {
        if constexpr (requires(Builder& builder) { builder.newObjectAt(depth); })
            object = m_builder.newObjectAt(depth);
        else
            object = m_builder.newObject();
        uint32_t members = 0;
        bool parsed = parseSequence(Token::EndObject, [&] {
            ++members;
            if (m_token != Token::StringToken)
                return fail(ParseFault::Syntax);
            // A raw key stays in the text, which outlives the parse; any other is copied
            // before the member's value overwrites the tokenizer's buffer.
            bool rawKey = kTakesRawKeys && m_tokens.isRaw();
            const Unit* keyUnits = m_tokens.rawText();
            size_t keyLength = m_tokens.rawLength();
            std::u16string key;
            if (!rawKey)
                key = m_tokens.text();
            if (!m_tokens.nextIsColon())
                return fail(ParseFault::Syntax);
            m_token = m_tokens.next();
            Value member {};
            if (!parseValue(member, depth + 1))
                return false;
            if constexpr (kTakesPlacedKeys) {
                if (rawKey) {
                    m_builder.setMemberRaw(object, keyUnits, keyLength, member, depth, members - 1);
                    return true;
                }
            } else if constexpr (kTakesRawKeys) {
                if (rawKey) {
                    m_builder.setMemberRaw(object, keyUnits, keyLength, member);
                    return true;
                }
            }
            m_builder.setMember(object, key, member);
            return true;
        });
        if constexpr (requires(Builder& builder) { builder.endObject(object, depth, members); }) {
            if (parsed)
                m_builder.endObject(object, depth, members);
        }
        return parsed;
    }

    // A builder may make an array from its first elements in one step:
    // `Value newArrayOf(const Value* values, uint32_t count)`.
    static constexpr bool kMakesFilledArrays
        = requires(Builder& builder, const Value* values, uint32_t count) { builder.newArrayOf(values, count); };
    // The elements an array's first ones wait for on the stack before it is made.
    static constexpr uint32_t kHeldElements = 4;

    bool parseArray(Value& array, int depth)
    {
        if constexpr (kMakesFilledArrays) {
            // The first elements wait here, on the stack, where the builder's collector (if it
            // has one) sees them: most arrays of a text are short, and are made once with all
            // their elements. A longer one is made with the first ones and takes the rest.
            Value held[kHeldElements] {};
            uint32_t count = 0;
            bool made = false;
            bool parsed = parseSequence(Token::EndArray, [&] {
                Value element {};
                if (!parseValue(element, depth + 1))
                    return false;
                if (!made && count < kHeldElements) {
                    held[count++] = element;
                    return true;
                }
                if (!made) {
                    array = m_builder.newArrayOf(held, count);
                    made = true;
                }
                m_builder.push(array, element);
                return true;
            });
            if (parsed && !made)
                array = m_builder.newArrayOf(held, count);
            return parsed;
        }
        array = m_builder.newArray();
        return parseSequence(Token::EndArray, [&] {
            Value element {};
            if (!parseValue(element, depth + 1))
                return false;
            m_builder.push(array, element);
            return true;
        });
    }

    Tokenizer<Text> m_tokens;
    Builder& m_builder;
    Token m_token { Token::End };
    ParseFault m_fault { ParseFault::Syntax };
};

// Appends the JSON quoted form of UTF-8 text: the short escapes for backspace, tab, line
// feed, form feed, carriage return, quote and backslash, \u and four lowercase digits for
// the other control characters, every other byte as it is.
void appendQuoted(std::string& out, const uint8_t* text, size_t length);
// The escape appendQuoted writes for a control character, quote or backslash.
std::string_view quotedEscape(uint8_t c);

} // namespace pondrak::json
