#pragma once

// The JSON stringifier, free of the script engine: it walks values through an adapter and
// writes UTF-8 text with the gap's indentation, a property list, cycles detected by identity.
//
// An adapter provides: `using Value = ...;`
// - `bool transform(Value holder, const MemberKey& key, Value& value)`: applies toJSON and
//   the replacer function; false when one of them raised (the adapter keeps the exception);
// - `JsonKind kind(Value)`, `bool boolean(Value)`, `double number(Value)`,
//   `void appendNumber(std::string& out, double)` (the text of a finite value),
//   `void appendQuotedText(std::string& out, Value)` (a string value quoted, in UTF-8);
// - `uintptr_t identity(Value)` for arrays and objects;
// - `uint32_t length(Value)` and `Value element(Value, uint32_t)` for arrays;
// - `template <typename F> bool members(Value, F each)`: calls each(key, value) for every
//   member in order, the key a UTF-8 std::string_view, until it returns false; false when it
//   stopped early;
// - `Value member(Value, const std::string& key)` for the property list.
// The text is written once, into the caller's string: no value's text is built on its own
// first.

#include "vm/library/JSON/internal/JsonParser.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace pondrak::json {

enum class JsonKind : uint8_t { Skip, Null, Boolean, Number, String, Array, Object };

// The key a value is written under: an object member's name (UTF-8), or an array element's
// index, whose text is made only when a callback asks for it.
struct MemberKey {
    std::string_view text;
    uint32_t index { 0 };
    bool isIndex { false };

    std::string toString() const { return isIndex ? std::to_string(index) : std::string(text); }
};

// Written; nothing written (the value is skipped); a cycle; a callback raised; nesting deeper
// than the stringifier takes.
enum class WriteResult : uint8_t { Written, Skipped, Cycle, Raised, TooDeep };

// The gap of a space argument given as a number: that many spaces, at most ten.
std::string gapOfCount(double count);
// The gap of a space argument given as text: its first ten characters (UTF-16 units).
std::u16string gapOfText(const std::u16string& text);

template <typename Adapter> class Stringifier {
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
    WriteResult stringify(Value holder, Value value, std::string& out)
    {
        m_out = &out;
        return writeValue(holder, MemberKey {}, value, std::string_view(), false, 0);
    }

private:
    WriteResult writeValue(Value holder, const MemberKey& key, Value value, std::string_view separator,
        bool withKey, int depth)
    {
        if (depth > kMaxDepth)
            return WriteResult::TooDeep;
        if (!m_adapter.transform(holder, key, value))
            return WriteResult::Raised;
        JsonKind kind = m_adapter.kind(value);
        if (kind == JsonKind::Skip)
            return WriteResult::Skipped;
        *m_out += separator;
        if (withKey) {
            appendQuoted(*m_out, reinterpret_cast<const uint8_t*>(key.text.data()), key.text.size());
            *m_out += m_gap.empty() ? ":" : ": ";
        }
        switch (kind) {
        case JsonKind::Null:
            *m_out += "null";
            break;
        case JsonKind::Boolean:
            *m_out += m_adapter.boolean(value) ? "true" : "false";
            break;
        case JsonKind::Number: {
            double number = m_adapter.number(value);
            if (std::isfinite(number))
                m_adapter.appendNumber(*m_out, number);
            else
                *m_out += "null";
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
        uintptr_t identity = m_adapter.identity(value);
        if (!m_active.insert(identity).second)
            return WriteResult::Cycle;
        std::string outerIndent = m_indent;
        m_indent += m_gap;
        std::string first = m_gap.empty() ? std::string() : "\n" + m_indent;
        std::string later = m_gap.empty() ? std::string(",") : ",\n" + m_indent;
        *m_out += isArray ? "[" : "{";
        bool any = false;
        WriteResult result = WriteResult::Written;
        // Writes one member; false when the write must end.
        auto writeMember = [&](const MemberKey& key, Value member, bool withKey) {
            std::string_view separator = any ? later : first;
            WriteResult written = writeValue(value, key, member, separator, withKey, depth + 1);
            if (written == WriteResult::Skipped && isArray) {
                *m_out += separator;
                *m_out += "null";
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
        m_indent = outerIndent;
        m_active.erase(identity);
        if (result != WriteResult::Written)
            return result;
        if (any && !m_gap.empty())
            *m_out += "\n" + m_indent;
        *m_out += isArray ? "]" : "}";
        return WriteResult::Written;
    }

    Adapter& m_adapter;
    std::string m_gap;
    const std::vector<std::string>* m_propertyList;
    std::string m_indent;
    std::unordered_set<uintptr_t> m_active;
    std::string* m_out { nullptr };
};

} // namespace pondrak::json
