/*
 * Turns delimited text into records of string cells and back, and reads single cells as numbers or
 * text. Decoding cuts the text into lines, rejoins lines that a quoted field spans, splits the
 * result into fields and then settles which row is the header. The separator, delimiter, enclosure
 * and header settings are members shared by both directions, so they must be in place before
 * decode or encode runs. Cells keep their enclosure marks, which lets encode write them back as
 * stored.
 */
#include "app/CoreScript/model/CsvTable.h"

#include <algorithm>
#include <charconv>
#include <deque>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace lab {

namespace {

// The result serves as a set of characters, not a list of words: tokens "ab" and "c" give "ab,c",
// so a, b, c and the comma are each stripped. Two or more tokens thus bring the comma into the
// set, while an empty list trims nothing.
std::string joinedTokens(const std::vector<std::string>* tokens)
{
    if (!tokens)
        return " ,\t,\n,\r";
    std::string joined;
    for (size_t i = 0; i < tokens->size(); ++i) {
        if (i)
            joined += ',';
        joined += (*tokens)[i];
    }
    return joined;
}

// The characters the default token list trims: blank, TAB, LF, CR and the comma.
bool isDefaultTrimmed(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',';
}

// Copies nothing: the result points into the caller's text and is valid only as long as that text
// is.
std::string_view trimDefault(std::string_view text)
{
    while (!text.empty() && isDefaultTrimmed(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isDefaultTrimmed(text.back()))
        text.remove_suffix(1);
    return text;
}

// Unlike the default trim set, this takes in VT and FF but not the comma, so "5," stays as it is
// and later reads as NaN.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The blanks of a script number's text, ASCII and the no-break space in UTF-8.
std::string_view trimNumberText(std::string_view text)
{
    // The no-break space is two bytes, so both must match before either is removed. The casts
    // matter where char is signed, since 0xC2 would otherwise be compared with a negative value.
    for (;;) {
        if (!text.empty() && isBlank(text.front()))
            text.remove_prefix(1);
        else if (text.size() >= 2 && uint8_t(text[0]) == 0xC2 && uint8_t(text[1]) == 0xA0)
            text.remove_prefix(2);
        else
            break;
    }
    for (;;) {
        if (!text.empty() && isBlank(text.back()))
            text.remove_suffix(1);
        else if (text.size() >= 2 && uint8_t(text[text.size() - 2]) == 0xC2 && uint8_t(text.back()) == 0xA0)
            text.remove_suffix(2);
        else
            break;
    }
    return text;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The decimal numeral grammar of script numbers: a sign, digits with an optional point and
// fraction (or a point and digits), an optional exponent; or a signed "Infinity".
bool isDecimalNumeral(std::string_view text)
{
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    if (text.substr(i) == "Infinity")
        return true;
    size_t digits = 0;
    while (i < text.size() && isDigit(text[i]))
        ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i]))
            ++i, ++digits;
    }
    // Digits on both sides of the point share one total, so "5." and ".5" pass while "." and a
    // lone sign fail.
    if (!digits)
        return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        size_t exponent = 0;
        while (i < text.size() && isDigit(text[i]))
            ++i, ++exponent;
        if (!exponent)
            return false;
    }
    return i == text.size();
}

} // namespace

std::string CsvTable::trimLeft(std::string_view text, const std::vector<std::string>* tokens)
{
    std::string set = joinedTokens(tokens);
    size_t start = 0;
    while (start < text.size() && set.find(text[start]) != std::string::npos)
        ++start;
    return std::string(text.substr(start));
}

std::string CsvTable::trimRight(std::string_view text, const std::vector<std::string>* tokens)
{
    std::string set = joinedTokens(tokens);
    size_t end = text.size();
    while (end > 0 && set.find(text[end - 1]) != std::string::npos)
        --end;
    return std::string(text.substr(0, end));
}

std::string CsvTable::trim(std::string_view text, const std::vector<std::string>* tokens)
{
    return trimRight(trimLeft(text, tokens), tokens);
}

// An end of 0 means the end of the text. Matches do not overlap, so "aaa" holds "aa" once. An
// empty token has to return early because find would match it without ever moving forward.
size_t CsvTable::count(std::string_view text, std::string_view token, size_t start, size_t end)
{
    if (token.empty())
        return 0;
    if (token.size() == 1 && start == 0 && (end == 0 || end >= text.size()))
        return size_t(std::count(text.begin(), text.end(), token[0]));
    if (end == 0 || end > text.size())
        end = text.size();
    // Also keeps substr from throwing when start lies beyond the text.
    if (start >= end)
        return 0;
    std::string_view rest = text.substr(start, end - start);
    size_t found = 0;
    for (size_t at = rest.find(token); at != std::string_view::npos; at = rest.find(token)) {
        ++found;
        rest.remove_prefix(at + token.size());
    }
    return found;
}

// The new header is taken when overwriting is on, or when the data carries no header row and none
// has been set yet; otherwise the call changes nothing.
void CsvTable::setHeader(CsvRecord header)
{
    if ((!m_embeddedHeader && !headerHasValues()) || m_headerOverwrite)
        m_header = std::move(header);
}

std::vector<std::string_view> CsvTable::splitLines(std::string_view text) const
{
    std::vector<std::string_view> lines;
    if (m_recordDelimiter != "\r") {
        if (m_recordDelimiter.empty())
            return { text };
        size_t start = 0;
        for (size_t at = text.find(m_recordDelimiter); at != std::string_view::npos;
             at = text.find(m_recordDelimiter, start)) {
            lines.push_back(text.substr(start, at - start));
            start = at + m_recordDelimiter.size();
        }
        // The piece after the last delimiter is kept even when empty; decode drops blank lines
        // later.
        lines.push_back(text.substr(start));
        return lines;
    }
    // The default delimiter: CR, LF and CR LF all end a record.
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        lines.push_back(text.substr(start, i - start));
        // Steps over the LF of a CR LF pair, so that one break does not also yield an empty line.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    lines.push_back(text.substr(start));
    return lines;
}

// An odd count of enclosure marks so far means a quoted field is still open, so the next part is
// glued back with its separator. With comma and double quote, the record "a, b",c first gives the
// part "a (one mark), then b" joins it, and c starts a second field. Only the part that opens a
// field is trimmed.
CsvRecord CsvTable::splitFields(std::string_view record) const
{
    CsvRecord fields;
    fields.reserve(count(record, m_fieldSeparator) + 1);
    size_t quotes = 0;
    auto take = [&](std::string_view part) {
        if (quotes % 2 == 1 && !fields.empty()) {
            fields.back() += m_fieldSeparator;
            fields.back() += part;
        } else {
            fields.emplace_back(trimDefault(part));
        }
        quotes += count(part, m_enclosure);
    };
    if (m_fieldSeparator.empty()) {
        for (const std::string& part : splitText(record, m_fieldSeparator))
            take(part);
        return fields;
    }
    size_t start = 0;
    for (size_t at = record.find(m_fieldSeparator); at != std::string_view::npos;
         at = record.find(m_fieldSeparator, start)) {
        take(record.substr(start, at - start));
        start = at + m_fieldSeparator.size();
    }
    take(record.substr(start));
    return fields;
}

void CsvTable::decode(std::string_view text)
{
    // Lines stay views into the text unless a quoted field joins them.
    std::vector<std::string_view> joined;
    // A deque keeps earlier strings in place as it grows. In a vector, reallocation could move
    // short strings and leave the views in joined dangling.
    std::deque<std::string> joinedText;
    size_t quotes = 0;
    for (std::string_view line : splitLines(text)) {
        // The count runs over the whole text, so an odd total means this line continues the
        // previous one. The delimiter between them is not put back. A doubled mark adds two and
        // leaves the parity alone.
        if (quotes % 2 == 1 && !joined.empty()) {
            joinedText.emplace_back(joined.back());
            joinedText.back() += line;
            joined.back() = joinedText.back();
        } else {
            joined.push_back(line);
        }
        quotes += count(line, m_enclosure);
    }
    std::vector<CsvRecord> records;
    records.reserve(joined.size());
    for (std::string_view record : joined) {
        // The trim set includes the comma, so a line such as ",,," is dropped along with blank
        // ones. This happens before the header is chosen, so leading blank lines cannot become the
        // header.
        if (!trimDefault(record).empty())
            records.push_back(splitFields(record));
    }
    // The first row is removed from the data in either case, but becomes the header only if none
    // was set and overwriting is off.
    if (m_embeddedHeader && !records.empty()) {
        if (!m_headerOverwrite && !headerHasValues())
            m_header = std::move(records.front());
        records.erase(records.begin());
    }
    m_records = std::move(records);
}

// The pointer refers into the table and must not be kept across calls that add, delete, sort or
// decode records.
const CsvRecord* CsvTable::recordSet(size_t index) const
{
    return index < m_records.size() ? &m_records[index] : nullptr;
}

void CsvTable::addRecordSet(CsvRecord record, const size_t* position)
{
    // A position past the end is clamped, so position 10 in a table of three appends.
    if (position)
        m_records.insert(m_records.begin() + std::min(*position, m_records.size()), std::move(record));
    else
        m_records.push_back(std::move(record));
}

bool CsvTable::deleteRecordSet(size_t position, long count)
{
    if (!dataHasValues() || position >= m_records.size() || count <= 0)
        return false;
    // The range is cut at the last record: with five records, position 3 and count 10 remove
    // records 3 and 4.
    size_t end = std::min(m_records.size(), position + size_t(count));
    m_records.erase(m_records.begin() + position, m_records.begin() + end);
    return true;
}

std::vector<size_t> CsvTable::search(const std::vector<std::string>& needles, bool removeDuplicates) const
{
    // Needles are compared with whole cells, and an index is added once per needle found, so a
    // record holding two of them is entered twice in a row.
    std::vector<size_t> found;
    for (size_t r = 0; r < m_records.size(); ++r) {
        for (const std::string& needle : needles) {
            if (std::find(m_records[r].begin(), m_records[r].end(), needle) != m_records[r].end())
                found.push_back(r);
        }
    }
    if (removeDuplicates && found.size() >= 3) {
        std::vector<size_t> unique;
        for (size_t r : found) {
            if (std::find(unique.begin(), unique.end(), r) == unique.end())
                unique.push_back(r);
        }
        found = std::move(unique);
    }
    return found;
}

void CsvTable::sort(std::string_view column, bool ascending)
{
    auto named = std::find(m_header.begin(), m_header.end(), column);
    if (named != m_header.end())
        return sort(size_t(named - m_header.begin()), ascending);
    // A column that matches no header name is tried as an index, so "2" means column 2. Text that
    // is no number becomes an index beyond any record, which makes the values compare equal and
    // leaves the order unchanged.
    double index = cellNumber(column);
    sort(std::isfinite(index) && index >= 0 ? size_t(index) : std::numeric_limits<size_t>::max(), ascending);
}

void CsvTable::sort(size_t column, bool ascending)
{
    m_sortField = column;
    m_sortAscending = ascending;
    // A record without the column sorts as the empty text.
    auto value = [column](const CsvRecord& record) -> std::string_view {
        return column < record.size() ? std::string_view(record[column]) : std::string_view();
    };
    // Values compare as text, so "10" comes before "9". Descending order swaps the operands
    // instead of negating the result, which keeps the comparison strict as the sort requires and
    // leaves ties in their existing order.
    std::stable_sort(m_records.begin(), m_records.end(), [&](const CsvRecord& a, const CsvRecord& b) {
        return ascending ? value(a) < value(b) : value(b) < value(a);
    });
}

std::string CsvTable::encode()
{
    std::string text;
    // Cells go out without added quoting or escaping, and the last record is also followed by the
    // delimiter.
    auto write = [&](const CsvRecord& record) {
        for (size_t i = 0; i < record.size(); ++i) {
            if (i)
                text += m_fieldSeparator;
            text += record[i];
        }
        text += m_recordDelimiter;
    };
    if (headerHasValues()) {
        // Written text now starts with a header row, so the flag is set for a later decode to
        // treat it as one. It also makes setHeader ignore new headers unless overwriting is on.
        m_embeddedHeader = true;
        write(m_header);
    }
    for (const CsvRecord& record : m_records)
        write(record);
    return text;
}

std::string CsvTable::dump() const
{
    std::string text = "data:Array -> [\r";
    for (size_t i = 0; i < m_records.size(); ++i) {
        text += "\t[" + std::to_string(i) + "]:Array -> [\r";
        for (size_t j = 0; j < m_records[i].size(); ++j)
            text += "\t\t[" + std::to_string(j) + "]:String -> " + m_records[i][j] + "\r";
        text += "\t]\r";
    }
    return text + "]\r";
}

double cellNumber(std::string_view cell)
{
    std::string_view text = trimNumberText(cell);
    // An empty or blank cell counts as 0, not as NaN.
    if (text.empty())
        return 0;
    // Hexadecimal takes no sign, and a bare "0x" falls through to the decimal check and gives NaN.
    // "0x1F" becomes 1 * 16 + 15 = 31.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        double value = 0;
        for (char c : text.substr(2)) {
            int digit = isDigit(c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
            if (digit < 0)
                return std::numeric_limits<double>::quiet_NaN();
            value = value * 16 + digit;
        }
        return value;
    }
    if (!isDecimalNumeral(text))
        return std::numeric_limits<double>::quiet_NaN();
    bool negative = text.front() == '-';
    // from_chars does not accept a leading plus, so the sign is removed here and a minus is
    // applied to the result.
    if (text.front() == '+' || text.front() == '-')
        text.remove_prefix(1);
    if (text == "Infinity")
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return negative ? -value : value;
}

// A column the record lacks gives NaN, whereas one that is present but empty gives 0.
double cellNumber(const CsvRecord& record, size_t column)
{
    return column < record.size() ? cellNumber(record[column]) : std::numeric_limits<double>::quiet_NaN();
}

// Null means the record is too short; an empty cell still gives a pointer, valid while the record
// is unchanged.
const std::string* cellText(const CsvRecord& record, size_t column)
{
    return column < record.size() ? &record[column] : nullptr;
}

// Quotes are not considered and nothing is trimmed. "a,,b" split at the comma gives "a", an empty
// piece and "b", and empty text gives one empty piece. With an empty separator the text falls into
// single bytes, and empty text gives no pieces.
std::vector<std::string> splitText(std::string_view text, std::string_view separator)
{
    std::vector<std::string> pieces;
    if (separator.empty()) {
        for (char c : text)
            pieces.emplace_back(1, c);
        return pieces;
    }
    size_t start = 0;
    for (size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator, start)) {
        pieces.emplace_back(text.substr(start, at - start));
        start = at + separator.size();
    }
    pieces.emplace_back(text.substr(start));
    return pieces;
}

} // namespace lab
