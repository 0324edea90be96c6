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
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace pondrak::json {

// Memory that outlives one TextOutput: the next output writes into pages the earlier ones
// already touched. A large text written into fresh memory pays a page fault for every page
// at its first store, which costs more than writing the text itself.
class TextBuffer {
public:
    TextBuffer() = default;
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;
    ~TextBuffer() { std::free(m_data); }

    // Hands the memory over (null and 0 when another output holds it).
    void* take(size_t& bytes)
    {
        bytes = m_bytes;
        m_bytes = 0;
        return std::exchange(m_data, nullptr);
    }
    // Takes memory back from an output; the larger of two blocks is kept, and none larger
    // than kKeptAtMost, so that one huge text does not hold its memory for good.
    void giveBack(void* data, size_t bytes);

    static constexpr size_t kKeptAtMost = size_t(64) << 20;

private:
    void* m_data { nullptr };
    size_t m_bytes { 0 };
};

// Text written in the units of a script string: Latin-1 bytes while every character fits,
// UTF-16 units from the first one that does not. The result becomes a string with one copy.
// Text that would pass the limit (in bytes of its units), or find no memory, is not
// written: full() tells the writer to stop. With a TextBuffer, the output starts in its
// memory and gives its own back to it at the end.
class TextOutput {
public:
    explicit TextOutput(size_t limitBytes = SIZE_MAX, TextBuffer* reused = nullptr)
        : m_limitBytes(limitBytes)
        , m_reused(reused)
    {
        if (!reused)
            return;
        m_data = reused->take(m_bytes);
        m_capacity = std::min(m_bytes, limitBytes);
    }
    TextOutput(const TextOutput&) = delete;
    TextOutput& operator=(const TextOutput&) = delete;
    ~TextOutput()
    {
        if (m_reused)
            m_reused->giveBack(m_data, m_bytes);
        else
            std::free(m_data);
    }

    void append(std::string_view ascii) { appendRun(reinterpret_cast<const uint8_t*>(ascii.data()), ascii.size()); }
    void append(char ascii)
    {
        if (!room(1))
            return;
        if (m_wide)
            units16()[m_size++] = char16_t(uint8_t(ascii));
        else
            units8()[m_size++] = uint8_t(ascii);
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

    bool full() const { return m_full; }
    bool wide() const { return m_wide; }
    size_t size() const { return m_size; }
    const char* latin1() const { return reinterpret_cast<const char*>(m_data); }
    const char16_t* utf16() const { return reinterpret_cast<const char16_t*>(m_data); }

private:
    uint8_t* units8() { return static_cast<uint8_t*>(m_data); }
    char16_t* units16() { return static_cast<char16_t*>(m_data); }

    // Whether count more units fit; grows the buffer when they do not yet.
    bool room(size_t count)
    {
        if (m_capacity - m_size >= count) [[likely]]
            return true;
        return grow(count);
    }
    bool grow(size_t count);
    void widen();
    void markFull();

    template <typename Unit> void appendQuotedUnits(const Unit* units, size_t length)
    {
        // Room for the text without escapes; each escape asks for its own.
        if (length > SIZE_MAX - 2 || !room(length + 2))
            return;
        size_t plain = plainUnits(units, length);
        if constexpr (sizeof(Unit) == 1) {
            // The common string, 8-bit and without escapes, into 8-bit text: written in one go
            // into the room just made.
            if (plain == length && !m_wide) {
                uint8_t* out = units8() + m_size;
                out[0] = '"';
                copyBytes(out + 1, units, length);
                out[length + 1] = '"';
                m_size += length + 2;
                return;
            }
        }
        append('"');
        // Runs of characters that stand as they are go out whole.
        size_t runStart = 0;
        for (size_t i = plain; i < length; i += plainUnits(units + i, length - i)) {
            appendRun(units + runStart, i - runStart);
            append(quotedEscape(uint8_t(units[i])));
            runStart = ++i;
        }
        appendRun(units + runStart, length - runStart);
        append('"');
    }
    // Copies bytes; the short runs of separators, keys and small values by two overlapping
    // words, without a call.
    static void copyBytes(uint8_t* out, const uint8_t* in, size_t length)
    {
        if (length >= 16) {
            std::memcpy(out, in, length);
        } else if (length >= 8) {
            uint64_t head;
            uint64_t tail;
            std::memcpy(&head, in, 8);
            std::memcpy(&tail, in + length - 8, 8);
            std::memcpy(out, &head, 8);
            std::memcpy(out + length - 8, &tail, 8);
        } else if (length >= 4) {
            uint32_t head;
            uint32_t tail;
            std::memcpy(&head, in, 4);
            std::memcpy(&tail, in + length - 4, 4);
            std::memcpy(out, &head, 4);
            std::memcpy(out + length - 4, &tail, 4);
        } else {
            for (size_t i = 0; i < length; ++i)
                out[i] = in[i];
        }
    }
    // How many units from the first stand as they are in a quoted string.
    template <typename Unit> static size_t plainUnits(const Unit* units, size_t length)
    {
        size_t i = 0;
        if constexpr (sizeof(Unit) == 1) {
            // Eight at a time while none is a control character, a quote or a backslash: a
            // byte below 0x20, or equal to one of them, leaves its high bit in the mask
            // (bytes from 0x80 never do).
            constexpr uint64_t kOnes = 0x0101010101010101ull;
            constexpr uint64_t kHighBits = 0x8080808080808080ull;
            for (; i + 8 <= length; i += 8) {
                uint64_t word;
                std::memcpy(&word, units + i, 8);
                uint64_t quote = word ^ (kOnes * '"');
                uint64_t backslash = word ^ (kOnes * '\\');
                if (((word - kOnes * 0x20) | (quote - kOnes) | (backslash - kOnes)) & ~word & kHighBits)
                    break;
            }
        }
        for (; i < length; ++i) {
            Unit c = units[i];
            if (c < 0x20 || c == '"' || c == '\\')
                return i;
        }
        return length;
    }
    // Units that all fit the output's width.
    template <typename Unit> void appendRun(const Unit* units, size_t length)
    {
        if (length == 0 || !room(length))
            return;
        if (m_wide) {
            char16_t* out = units16() + m_size;
            if constexpr (sizeof(Unit) == 2)
                std::memcpy(out, units, length * 2);
            else
                std::copy(units, units + length, out);
        } else {
            uint8_t* out = units8() + m_size;
            if constexpr (sizeof(Unit) == 1)
                copyBytes(out, units, length);
            else
                std::copy(units, units + length, out);
        }
        m_size += length;
    }

    void* m_data { nullptr };
    size_t m_size { 0 };
    size_t m_capacity { 0 };
    size_t m_bytes { 0 }; // of the memory at m_data, which the capacity may understate
    size_t m_limitBytes;
    TextBuffer* m_reused;
    bool m_wide { false };
    bool m_full { false };
};

// The key a value is written under: an object member's name, or an array element's index,
// whose text is made only when a callback asks for it. A name is UTF-8, or Latin-1 where
// the adapter has it so (a script string's 8-bit units), to be quoted without a conversion.
struct MemberKey {
    std::string_view text;
    uint32_t index { 0 };
    bool isIndex { false };
    bool isLatin1 { false };

    // The name or the index's digits, in UTF-8.
    std::string toString() const;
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
inline void appendQuotedKey(std::string& out, const MemberKey& key)
{
    std::string utf8 = key.isLatin1 ? key.toString() : std::string();
    std::string_view text = key.isLatin1 ? std::string_view(utf8) : key.text;
    appendQuoted(out, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}
inline void appendQuotedKey(TextOutput& out, const MemberKey& key)
{
    if (key.isLatin1)
        out.appendQuoted(reinterpret_cast<const uint8_t*>(key.text.data()), key.text.size());
    else
        out.appendQuotedUtf8(key.text);
}
inline bool isFull(const std::string&)
{
    return false;
}
inline bool isFull(const TextOutput& out)
{
    return out.full();
}

enum class JsonKind : uint8_t { Skip, Null, Boolean, Number, String, Array, Object };

// The deepest nesting the stringifier writes: a count of levels, the same in every build, well
// inside what the machine stack holds of the writer's recursion even in the sanitizer build,
// whose frames are several times larger (the stack check stays behind it for callbacks).
constexpr int kMaxWriteDepth = 1024;

// Written; nothing written (the value is skipped); a cycle; a callback raised; nesting deeper
// than the stringifier takes; text longer than the output takes.
enum class WriteResult : uint8_t { Written, Skipped, Cycle, Raised, TooDeep, TooLong };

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
        , m_asciiGap(std::all_of(m_gap.begin(), m_gap.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        , m_propertyList(propertyList)
    {
    }

    // The value held under the empty key of holder, as the top of the text.
    WriteResult stringify(Value holder, Value value, Out& out)
    {
        m_out = &out;
        WriteResult result = writeValue(holder, MemberKey {}, value, std::string_view(), false, 0);
        return isFull(out) && result == WriteResult::Written ? WriteResult::TooLong : result;
    }

private:
    WriteResult writeValue(Value holder, const MemberKey& key, Value value, std::string_view separator,
        bool withKey, int depth)
    {
        if (depth > kMaxWriteDepth)
            return WriteResult::TooDeep;
        if (isFull(*m_out))
            return WriteResult::TooLong;
        if (!m_adapter.transform(holder, key, value))
            return WriteResult::Raised;
        JsonKind kind = m_adapter.kind(value);
        if (kind == JsonKind::Skip)
            return WriteResult::Skipped;
        appendSeparator(separator);
        if (withKey) {
            appendQuotedKey(*m_out, key);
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

    // Separators are made of the gap, ASCII in the common case, which goes out without a look
    // for characters to convert.
    void appendSeparator(std::string_view separator)
    {
        if (m_asciiGap)
            appendAscii(*m_out, separator);
        else
            appendText(*m_out, separator);
    }

    // What stands before each member after the first of a composite whose members are at
    // level (the top value's members at 1): "," alone without a gap, else ",", a line feed
    // and level gaps; the first member's is the same without the comma.
    std::string_view laterSeparator(size_t level)
    {
        while (m_separators.size() <= level) {
            std::string separator = m_gap.empty() ? std::string(",") : std::string(",\n");
            for (size_t i = 0; !m_gap.empty() && i < m_separators.size(); ++i)
                separator += m_gap;
            m_separators.push_back(std::move(separator));
        }
        return m_separators[level];
    }

    WriteResult writeComposite(Value value, bool isArray, int depth)
    {
        // The values being written, outermost first: nesting is shallow in practice, so a
        // look along the stack is cheaper than a hashed set.
        uintptr_t identity = m_adapter.identity(value);
        if (std::find(m_active.begin(), m_active.end(), identity) != m_active.end())
            return WriteResult::Cycle;
        m_active.push_back(identity);
        size_t level = m_active.size();
        std::string_view later = laterSeparator(level);
        std::string_view first = m_gap.empty() ? std::string_view() : later.substr(1);
        appendAscii(*m_out, isArray ? "[" : "{");
        bool any = false;
        WriteResult result = WriteResult::Written;
        // Writes one member; false when the write must end.
        auto writeMember = [&](const MemberKey& key, Value member, bool withKey) {
            std::string_view separator = any ? later : first;
            WriteResult written = writeValue(value, key, member, separator, withKey, depth + 1);
            if (written == WriteResult::Skipped && isArray) {
                appendSeparator(separator);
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
            // Adapters give a member's name as a MemberKey or as UTF-8 text.
            m_adapter.members(value, [&](const auto& key, Value member) {
                if constexpr (std::is_convertible_v<decltype(key), std::string_view>)
                    return writeMember(MemberKey { key }, member, true);
                else
                    return writeMember(key, member, true);
            });
        }
        m_active.pop_back();
        if (result != WriteResult::Written)
            return result;
        if (any && !m_gap.empty())
            appendSeparator(laterSeparator(level - 1).substr(1));
        appendAscii(*m_out, isArray ? "]" : "}");
        return WriteResult::Written;
    }

    Adapter& m_adapter;
    std::string m_gap;
    bool m_asciiGap;
    const std::vector<std::string>* m_propertyList;
    // By level; a deque, so that the views of outer levels stay valid as it grows.
    std::deque<std::string> m_separators;
    std::vector<uintptr_t> m_active;
    Out* m_out { nullptr };
};

} // namespace pondrak::json
