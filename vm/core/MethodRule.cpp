/*
 * Parses method filter rules and tests methods against them. MethodRule::parse picks the kind from
 * the first character: a dash or digit starts a range, a percent sign a regular expression, and
 * other text is an exact name. The two name rules compare the text from nameOf, while ranges
 * compare processingNumberOf.
 */
#include "vm/core/MethodRule.h"

#include "vm/core/MethodInfo.h"
#include "vm/core/Pcre2Pattern.h"
#include "vm/core/PrintWriter.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"

#include <cstdlib>
#include <cstring>

namespace pondrak {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

uint64_t readNumber(const char*& cursor)
{
    // strtoull gets no end pointer, so the loop below moves the cursor past the digits. At the end
    // of the text the result is 0, which makes "4-" a range without an upper bound.
    uint64_t value = std::strtoull(cursor, nullptr, 10);
    while (isDigit(*cursor))
        ++cursor;
    return value;
}

void writeNumber(PrintWriter& writer, uint64_t value)
{
    std::string text = std::to_string(value);
    writer.writeBytes(text.data(), text.size());
}

} // namespace

std::unique_ptr<MethodRule> MethodRule::parse(const char*& cursor, char separator)
{
    char c = *cursor;
    if (c == '-') {
        ++cursor;
        return std::make_unique<RangeRule>(0, readNumber(cursor));
    }
    if (isDigit(c)) {
        uint64_t lower = readNumber(cursor);
        if (!*cursor)
            return std::make_unique<RangeRule>(lower, 0);
        if (*cursor != '-')
            return std::make_unique<RangeRule>(lower, lower);
        ++cursor;
        return std::make_unique<RangeRule>(lower, readNumber(cursor));
    }
    if (c == '%') {
        // The separator isn't tested here, so a pattern may contain it. Without a closing percent
        // sign the pattern runs to the end of the text.
        const char* start = ++cursor;
        while (*cursor && *cursor != '%')
            ++cursor;
        return std::make_unique<RegexRule>(std::string(start, size_t(cursor - start)));
    }
    const char* start = cursor;
    while (*cursor && *cursor != separator)
        ++cursor;
    return std::make_unique<ExactNameRule>(start, size_t(cursor - start));
}

std::string MethodRule::nameOf(MethodInfo* method)
{
    if (String* name = method->getMethodName()) {
        StackUTF8String utf8(name);
        // The bytes are copied because the converted text belongs to a local object.
        return std::string(utf8.c_str(), size_t(utf8.length()));
    }
    return method->buildName();
}

uint64_t MethodRule::processingNumberOf(MethodInfo* method)
{
    // An index of -1 widens to the largest uint64_t, so a method without a block entry falls
    // within "4-" but outside "3-5".
    return uint64_t(int64_t(method->methodIndex()));
}

bool ExactNameRule::matches(MethodInfo* method)
{
    std::string name = nameOf(method);
    // m_text may be followed by a separator rather than a terminator, so the lengths are compared
    // first and memcmp stays within both.
    return name.size() == m_length && std::memcmp(name.data(), m_text, m_length) == 0;
}

void ExactNameRule::print(PrintWriter& writer) const
{
    writer.writeCString("methods with a name that exactly matches '").writeBytes(m_text, m_length).writeChar('\'');
}

RegexRule::RegexRule(const std::string& pattern)
    : m_text(pattern)
    , m_pattern(Pcre2Pattern::create())
{
    if (m_pattern->compile(reinterpret_cast<const uint8_t*>(pattern.data()), pattern.size(), PCRE2_UTF))
        return;
    // A rule that fails to compile stays usable: it matches no method, and print shows the error
    // text in place of the pattern.
    m_failed = true;
    PCRE2_UCHAR message[256] = {};
    int length = pcre2_get_error_message(m_pattern->compileError(), message, sizeof message);
    m_text = "*** REGULAR EXPRESSION PARSE ERROR *** : ";
    if (length > 0)
        m_text.append(reinterpret_cast<const char*>(message), size_t(length));
    m_text += " in : " + pattern;
}

RegexRule::~RegexRule()
{
    Pcre2Pattern::destroy(m_pattern);
}

bool RegexRule::matches(MethodInfo* method)
{
    if (m_failed)
        return false;
    std::string name = nameOf(method);
    Pcre2MatchState state;
    int result = m_pattern->match(reinterpret_cast<const uint8_t*>(name.data()), name.size(), 0, 0, state);
    Pcre2Pattern::freeMatchData(state);
    // PCRE2 reports no match and errors as negative results.
    return result >= 0;
}

void RegexRule::print(PrintWriter& writer) const
{
    writer.writeCString("methods with names matching '").writeBytes(m_text.data(), m_text.size()).writeChar('\'');
}

bool RangeRule::matches(MethodInfo* method)
{
    uint64_t number = processingNumberOf(method);
    // With bounds 0 and 2, from "-2", this takes numbers 0 to 2.
    if (m_lower == 0)
        return number <= m_upper;
    return number >= m_lower && (m_upper == 0 || number <= m_upper);
}

void RangeRule::print(PrintWriter& writer) const
{
    writer.writeCString("methods processed in the range ");
    // Zero bounds are left out, so 4 and 0 print as "4-", and 7 and 7 as "7-7".
    if (m_lower)
        writeNumber(writer, m_lower);
    writer.writeChar('-');
    if (m_upper)
        writeNumber(writer, m_upper);
}

} // namespace pondrak
