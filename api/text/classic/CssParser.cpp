/*
 * Turns CSS text into a table of selectors and declarations, a font-family list into text-field
 * font names, and a colour into a number. parseCSS walks the text once with a Reader: it gathers a
 * comma-separated selector list, gives each selector an empty entry in the table, then writes
 * every declaration of the block into all of those entries. The font and colour functions scan
 * their own strings and share only small character helpers with it. Nothing is kept between calls.
 */
#include "api/text/classic/CssParser.h"

#include <cctype>

namespace apitext {

namespace {

// Limits one comma-separated list, not the sheet: a 17th selector before the same brace makes
// parseCSS answer no table.
constexpr size_t kMaxSelectors = 16;

bool isWhite(char c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

std::string lowerAscii(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    }
    return text;
}

// Only a is lowered, so b must be given in lower case.
bool equalsNoCase(const std::string& a, const char* b)
{
    return lowerAscii(a) == b;
}

// The property name of the script: every "-" removed and an ASCII lower-case letter after it
// raised; a "-" at the very end stays.
std::string scriptPropertyName(const std::string& css)
{
    std::string out;
    for (size_t i = 0; i < css.size(); ++i) {
        if (css[i] == '-' && i + 1 < css.size()) {
            char next = css[i + 1];
            if (next >= 'a' && next <= 'z') {
                out += static_cast<char>(next - 32);
                ++i;
            }
            continue;
        }
        out += css[i];
    }
    return out;
}

// A cursor over text it does not own, so the string must outlive it. Callers test atEnd before
// peek and advance; a position past the size would make the compare in skip throw, while one equal
// to the size is fine.
class Reader {
public:
    explicit Reader(const std::string& text)
        : m_text(text)
    {
    }
    bool atEnd() const { return m_pos >= m_text.size(); }
    char peek() const { return m_text[m_pos]; }
    size_t pos() const { return m_pos; }
    void advance() { ++m_pos; }
    // Passes white space and comments; after a comment skipping goes on only when white space
    // follows, so a comment written right after another is not passed.
    void skip()
    {
        for (;;) {
            while (!atEnd() && isWhite(peek()))
                ++m_pos;
            if (m_text.compare(m_pos, 2, "/*") != 0)
                return;
            // The search starts after the two opening characters, so the opening star cannot also
            // close the comment. An unclosed comment swallows the rest of the text.
            size_t close = m_text.find("*/", m_pos + 2);
            m_pos = close == std::string::npos ? m_text.size() : close + 2;
            if (atEnd() || !isWhite(peek()))
                return;
        }
    }
    std::string slice(size_t from) const { return m_text.substr(from, m_pos - from); }

private:
    const std::string& m_text;
    size_t m_pos { 0 };
};

// Starts the named entry afresh: a selector met again keeps its place but loses its earlier
// declarations, so "a{x:1}a{y:2}" leaves a with only y. The reference holds only until the next
// push_back, which may move the entries.
CssDeclarations& selector(CssTable& table, const std::string& name)
{
    for (auto& entry : table) {
        if (entry.first == name) {
            entry.second.clear();
            return entry.second;
        }
    }
    table.push_back({ name, {} });
    return table.back().second;
}

// A repeated property takes the later value but keeps its first position.
void setDeclaration(CssDeclarations& declarations, const std::string& name, const std::string& value)
{
    for (auto& entry : declarations) {
        if (entry.first == name) {
            entry.second = value;
            return;
        }
    }
    declarations.push_back({ name, value });
}

} // namespace

std::optional<CssTable> parseCSS(const std::string& text)
{
    CssTable table;
    Reader in(text);
    for (;;) {
        std::vector<std::string> selectors;
        for (;;) {
            in.skip();
            // Running out of text where a selector would begin is a normal finish, so an empty
            // sheet gives an empty table.
            if (in.atEnd())
                return table;
            size_t start = in.pos();
            while (!in.atEnd() && !isWhite(in.peek()) && in.peek() != ',' && in.peek() != '{')
                in.advance();
            if (in.atEnd())
                return std::nullopt;
            if (selectors.size() == kMaxSelectors)
                return std::nullopt;
            std::string name = lowerAscii(in.slice(start));
            selector(table, name);
            selectors.push_back(name);
            in.skip();
            if (in.atEnd())
                return std::nullopt;
            if (in.peek() == ',') {
                in.advance();
                if (in.atEnd())
                    return table;
                continue;
            }
            // A selector is a single word: in "a b{" the b stands where a comma or brace is
            // required.
            if (in.peek() != '{')
                return std::nullopt;
            in.advance();
            break;
        }
        for (;;) {
            bool white = false;
            while (!in.atEnd() && isWhite(in.peek())) {
                in.advance();
                white = true;
            }
            if (in.atEnd())
                return table;
            // The brace closes the block only when this pass skipped no white space before it.
            // "a{}" closes here, while in "a{ }" the brace is read as the start of a property
            // name. After a value the skip below has already taken the white space, so "a{x:1; }"
            // closes normally.
            if (in.peek() == '}' && !white) {
                in.advance();
                break;
            }
            size_t nameStart = in.pos();
            while (!in.atEnd() && !isWhite(in.peek()) && in.peek() != ':')
                in.advance();
            in.skip();
            if (in.atEnd() || in.peek() != ':')
                return std::nullopt;
            std::string name = scriptPropertyName(in.slice(nameStart));
            in.advance();
            in.skip();
            if (in.atEnd())
                return std::nullopt;
            size_t valueStart = in.pos();
            // A line break ends a value just as a semicolon does, so declarations on separate
            // lines need none. Spaces before the end stay in the value.
            while (!in.atEnd() && in.peek() != ';' && in.peek() != '\n' && in.peek() != '\r' && in.peek() != '}')
                in.advance();
            if (in.atEnd())
                return std::nullopt;
            std::string value = in.slice(valueStart);
            // The entries are found again by name because adding selectors may have moved them in
            // the vector.
            for (const std::string& s : selectors) {
                for (auto& entry : table) {
                    if (entry.first == s) {
                        setDeclaration(entry.second, name, value);
                        break;
                    }
                }
            }
            // A closing brace is left in place for the next pass to see.
            if (in.peek() == ';')
                in.advance();
            in.skip();
        }
    }
}

// Names are joined in order, so a quoted Times New Roman followed by serif gives "Times New
// Roman,_serif". Empty names are dropped.
std::optional<std::string> parseCSSFontFamily(const std::string& text)
{
    std::string out;
    size_t pos = 0;
    auto append = [&](const std::string& name) {
        if (name.empty())
            return;
        if (!out.empty())
            out += ',';
        if (equalsNoCase(name, "sans-serif"))
            out += "_sans";
        else if (equalsNoCase(name, "serif"))
            out += "_serif";
        else if (equalsNoCase(name, "mono"))
            out += "_typewriter";
        else
            out += name;
    };
    for (;;) {
        while (pos < text.size() && isWhite(text[pos]))
            ++pos;
        if (pos >= text.size())
            break;
        if (text[pos] == '"') {
            size_t close = text.find('"', pos + 1);
            // Commas inside the quotes belong to the name, and a missing closing quote takes the
            // rest of the text.
            std::string name = text.substr(pos + 1, close == std::string::npos ? std::string::npos : close - pos - 1);
            pos = close == std::string::npos ? text.size() : close + 1;
            while (pos < text.size() && isWhite(text[pos]))
                ++pos;
            // Anything but a comma after the closing quote ends the list, and this quoted name is
            // left out; names added earlier are kept.
            if (pos < text.size() && text[pos] != ',')
                break;
            append(name);
            if (pos < text.size())
                ++pos;
            continue;
        }
        size_t comma = text.find(',', pos);
        // An unquoted name keeps white space before the comma, so "serif ," is not recognised as
        // the generic name.
        append(text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
        if (comma == std::string::npos)
            break;
        pos = comma + 1;
    }
    if (out.empty())
        return std::nullopt;
    return out;
}

uint32_t parseCSSColor(const std::string& text)
{
    if (text.empty() || text[0] != '#')
        return 0;
    uint32_t value = 0;
    size_t pos = 1;
    // Digits shift in from the right and short forms are not widened: "#abc" gives 0xABC. The
    // unsigned cast matters because isxdigit is undefined for negative char values.
    for (int digits = 0; digits < 6 && pos < text.size() && std::isxdigit(static_cast<unsigned char>(text[pos])); ++digits, ++pos) {
        char c = text[pos];
        uint32_t digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        value = value << 4 | digit;
    }
    // A seventh digit is caught here, as it is not white space, and makes the result 0.
    for (; pos < text.size(); ++pos) {
        if (!isWhite(text[pos]))
            return 0;
    }
    return value;
}

} // namespace apitext
