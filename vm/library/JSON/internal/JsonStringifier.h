#pragma once

// The JSON stringifier, free of the script engine: it walks values through an adapter and
// writes text with the gap's indentation, a property list, cycles detected by identity. The
// text goes into a UTF-8 std::string or into a TextOutput, which holds script string units.
//
// An adapter provides: `using Value = ...;`
// - `bool transform(Value holder, const MemberKey& key, Value& value)`: applies toJSON and
//   the replacer function; false when one of them raised (the adapter keeps the exception);
// - `JsonKind kind(Value)`, `bool boolean(Value)`, `double number(Value)`,
//   `void appendNumber(Out& out, double)` (the text of a finite value),
//   `void appendQuotedText(Out& out, Value)` (a string value quoted);
// - `uintptr_t identity(Value)` for arrays and objects;
// - `uint32_t length(Value)` and `Value element(Value, uint32_t)` for arrays;
// - `template <typename F> bool members(Value, F each)`: calls each(key, value) for every
//   member in order, the key a UTF-8 std::string_view, until it returns false; false when it
//   stopped early;
// - `Value member(Value, const std::string& key)` for the property list.
// The text is written once, into the caller's string: no value's text is built on its own
// first.

#include "vm/library/JSON/internal/JsonParser.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pondrak::json {

// Text written in the units of a script string: Latin-1 bytes while every character fits,
// UTF-16 units from the first one that does not. The result becomes a string with one copy.
class TextOutput {
public:
    void append(std::string_view ascii)
    {
        if (m_wide)
            m_units.append(ascii.begin(), ascii.end());
        else
            m_bytes.append(ascii);
    }
    void append(char ascii)
    {
        if (m_wide)
            m_units.push_back(char16_t(ascii));
        else
            m_bytes.push_back(ascii);
    }
    // Latin-1 or UTF-16 units, quoted as appendQuoted quotes UTF-8 text.
    void appendQuoted(const uint8_t* units, size_t length) { appendQuotedUnits(units, length); }
    void appendQuoted(const char16_t* units, size_t length)
    {
        if (!m_wide) {
            for (size_t i = 0; i < length; ++i) {
                if (units[i] > 0xFF) {
                    widen();
                    break;
                }
            }
        }
        appendQuotedUnits(units, length);
    }
    // UTF-8 text (a gap's indentation), as it is.
    void appendUtf8(std::string_view utf8);
    // UTF-8 text (a key or a name from the property list), quoted.
    void appendQuotedUtf8(std::string_view utf8);

    bool wide() const { return m_wide; }
    const std::string& latin1() const { return m_bytes; }
    const std::u16string& utf16() const { return m_units; }

private:
    void widen()
    {
        // Each byte is a Latin-1 character: widened unsigned.
        m_units.resize(m_bytes.size());
        std::copy(reinterpret_cast<const uint8_t*>(m_bytes.data()),
            reinterpret_cast<const uint8_t*>(m_bytes.data()) + m_bytes.size(), m_units.begin());
        m_bytes = std::string();
        m_wide = true;
    }

    template <typename Unit> void appendQuotedUnits(const Unit* units, size_t length)
    {
        append('"');
        // Runs of characters that stand as they are go out whole.
        size_t runStart = 0;
        for (size_t i = 0; i < length; ++i) {
            Unit c = units[i];
            if (c >= 0x20 && c != '"' && c != '\\')
                continue;
            appendRun(units + runStart, i - runStart);
            runStart = i + 1;
            append(quotedEscape(uint8_t(c)));
        }
        appendRun(units + runStart, length - runStart);
        append('"');
    }
    template <typename Unit> void appendRun(const Unit* units, size_t length)
    {
        if (m_wide)
            m_units.append(units, units + length);
        else
            m_bytes.append(units, units + length);
    }
    std::string m_bytes;
    std::u16string m_units;
    bool m_wide { false };
};

// The Stringifier's writes into either kind of output.
inline void appendAscii(std::string& out, std::string_view ascii)
{
    out += ascii;
}
inline void appendAscii(TextOutput& out, std::string_view ascii)
{
    out.append(ascii);
}
inline void appendText(std::string& out, std::string_view utf8)
{
    out += utf8;
}
inline void appendText(TextOutput& out, std::string_view utf8)
{
    out.appendUtf8(utf8);
}
inline void appendQuotedKey(std::string& out, std::string_view utf8)
{
    appendQuoted(out, reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size());
}
inline void appendQuotedKey(TextOutput& out, std::string_view utf8)
{
    out.appendQuotedUtf8(utf8);
}

enum class JsonKind : uint8_t { Skip, Null, Boolean, Number, String, Array, Object };

// The key a value is written under: an object member's name (UTF-8), or an array element's
// index, whose text is made only when a callback asks for it.
struct MemberKey {
    std::string_view text;
    uint32_t index { 0 };
    bool isIndex { false };

    std::string toString() const { return isIndex ? std::to_string(index) : std::string(text); }
};

// The deepest nesting the stringifier writes: a count of levels, the same in every build, well
// inside what the machine stack holds of the writer's recursion even in the sanitizer build,
// whose frames are several times larger (the stack check stays behind it for callbacks).
constexpr int kMaxWriteDepth = 1024;

// Written; nothing written (the value is skipped); a cycle; a callback raised; nesting deeper
// than the stringifier takes.
enum class WriteResult : uint8_t { Written, Skipped, Cycle, Raised, TooDeep };

// The gap of a space argument given as a number: that many spaces, at most ten.
std::string gapOfCount(double count);
// The gap of a space argument given as text: its first ten characters (UTF-16 units).
std::u16string gapOfText(const std::u16string& text);

template <typename Adapter, typename Out = std::string> class Stringifier {
public:
    using Value = typename Adapter::Value;

    // A null property list writes every member.
    Stringifier(Adapter& adapter, std::string gap, const std::vector<std::string>* propertyList)
        : m_adapter(adapter)
        , m_gap(std::move(gap))
        , m_propertyList(propertyList)
    {
    }

    // The value held under the empty key of holder, as the top of the text.
    WriteResult stringify(Value holder, Value value, Out& out)
    {
        m_out = &out;
        return writeValue(holder, MemberKey {}, value, std::string_view(), false, 0);
    }

private:
    WriteResult writeValue(Value holder, const MemberKey& key, Value value, std::string_view separator,
        bool withKey, int depth)
    {
        if (depth > kMaxWriteDepth)
            return WriteResult::TooDeep;
        if (!m_adapter.transform(holder, key, value))
            return WriteResult::Raised;
        JsonKind kind = m_adapter.kind(value);
        if (kind == JsonKind::Skip)
            return WriteResult::Skipped;
        appendText(*m_out, separator);
        if (withKey) {
            appendQuotedKey(*m_out, key.text);
            appendAscii(*m_out, m_gap.empty() ? ":" : ": ");
        }
        switch (kind) {
        case JsonKind::Null:
            appendAscii(*m_out, "null");
            break;
        case JsonKind::Boolean:
            appendAscii(*m_out, m_adapter.boolean(value) ? "true" : "false");
            break;
        case JsonKind::Number: {
            double number = m_adapter.number(value);
            if (std::isfinite(number))
                m_adapter.appendNumber(*m_out, number);
            else
                appendAscii(*m_out, "null");
            break;
        }
        case JsonKind::String:
            m_adapter.appendQuotedText(*m_out, value);
            break;
        case JsonKind::Array:
        case JsonKind::Object:
            return writeComposite(value, kind == JsonKind::Array, depth);
        case JsonKind::Skip:
            break;
        }
        return WriteResult::Written;
    }

    WriteResult writeComposite(Value value, bool isArray, int depth)
    {
        // The values being written, outermost first: nesting is shallow in practice, so a
        // look along the stack is cheaper than a hashed set.
        uintptr_t identity = m_adapter.identity(value);
        if (std::find(m_active.begin(), m_active.end(), identity) != m_active.end())
            return WriteResult::Cycle;
        m_active.push_back(identity);
        size_t outerIndent = m_indent.size();
        m_indent += m_gap;
        std::string first = m_gap.empty() ? std::string() : "\n" + m_indent;
        std::string later = m_gap.empty() ? std::string(",") : ",\n" + m_indent;
        appendAscii(*m_out, isArray ? "[" : "{");
        bool any = false;
        WriteResult result = WriteResult::Written;
        // Writes one member; false when the write must end.
        auto writeMember = [&](const MemberKey& key, Value member, bool withKey) {
            std::string_view separator = any ? later : first;
            WriteResult written = writeValue(value, key, member, separator, withKey, depth + 1);
            if (written == WriteResult::Skipped && isArray) {
                appendText(*m_out, separator);
                appendAscii(*m_out, "null");
                written = WriteResult::Written;
            }
            if (written != WriteResult::Written && written != WriteResult::Skipped) {
                result = written;
                return false;
            }
            any = any || written == WriteResult::Written;
            return true;
        };
        if (isArray) {
            uint32_t length = m_adapter.length(value);
            for (uint32_t i = 0; i < length; ++i) {
                if (!writeMember(MemberKey { {}, i, true }, m_adapter.element(value, i), false))
                    break;
            }
        } else if (m_propertyList) {
            for (const std::string& key : *m_propertyList) {
                if (!writeMember(MemberKey { key }, m_adapter.member(value, key), true))
                    break;
            }
        } else {
            m_adapter.members(
                value, [&](std::string_view key, Value member) { return writeMember(MemberKey { key }, member, true); });
        }
        m_indent.resize(outerIndent);
        m_active.pop_back();
        if (result != WriteResult::Written)
            return result;
        if (any && !m_gap.empty()) {
            appendAscii(*m_out, "\n");
            appendText(*m_out, m_indent);
        }
        appendAscii(*m_out, isArray ? "]" : "}");
        return WriteResult::Written;
    }

    Adapter& m_adapter;
    std::string m_gap;
    const std::vector<std::string>* m_propertyList;
    std::string m_indent;
    std::vector<uintptr_t> m_active;
    Out* m_out { nullptr };
};

} // namespace pondrak::json
