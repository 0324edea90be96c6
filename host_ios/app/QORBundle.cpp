/*
 * Finds the runtime's resource files on disk and answers localized strings from them. Lookups by
 * name go through pathForLocalizedResource, which tries the resource folder, the preferred
 * languages and then English. localizedStringForKey takes a table's path from there, decodes the
 * bytes with utf8FromUTF16Bytes, parses them with parseStringsFile and keeps the result in
 * m_resourceDictionary, so later requests for the same table are answered from memory. A failure
 * on the way ends in the caller's value or the key, not in an error.
 */
#include "host_ios/app/QORBundle.h"

#include "platform/CodePages.h"
#include "platform/Languages.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace hostios {

namespace {

bool fileExists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// Avoids a doubled separator: "a/" and "a" joined with "b" both give "a/b". An empty folder leaves
// the name relative, where a plain concatenation with '/' would make it absolute.
std::string joined(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// A preferred language as a folder name: its parts joined by '_' ("de_AT", "zh_Hans_CN"); empty
// when it is not a locale identifier.
std::string languageFolderName(const std::string& entry)
{
    std::string locale = platformCanonicalLocaleIdentifier(entry);
    if (locale.empty() || !std::isalpha(static_cast<unsigned char>(locale.front())))
        return std::string();
    // One character outside letters, digits, '-' and '_' rejects the whole entry, so no '/' or '.'
    // from a preference can get into the path that pathForLocalizedResource builds.
    for (char& c : locale) {
        if (c == '-')
            c = '_';
        else if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            return std::string();
    }
    return locale;
}

} // namespace

std::string QORBundle::defaultBundlePath()
{
    // A variable that is set but empty counts as not set.
    if (const char* configured = std::getenv("GLIMT_RUNTIME_BUNDLE"); configured && *configured)
        return joined(configured, "Versions/1.0");
    char program[PATH_MAX];
    // readlink writes no terminating zero, so the string is built from the returned length. A
    // failed call returns -1, and the current folder "." is used instead.
    ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
    std::string folder = length > 0 ? std::filesystem::path(std::string(program, size_t(length))).parent_path().string() : ".";
    return joined(joined(folder, "QOR.framework"), "Versions/1.0");
}

QORBundle QORBundle::qorbundle()
{
    return QORBundle(joined(defaultBundlePath(), "Resources"));
}

QORBundle::QORBundle(std::string resourcePath)
    : m_resourcePath(std::move(resourcePath))
{
}

std::string QORBundle::pathForLocalizedResource(const std::string& fileName) const
{
    // A file placed directly in the resource folder hides its versions in the language folders.
    std::string direct = joined(m_resourcePath, fileName);
    if (fileExists(direct))
        return direct;
    // The list order is the priority. An entry "de-AT" is looked up in "de_AT.lproj" alone; it is
    // not shortened to "de" here, so "de.lproj" is tried only when the list yields "de" as an
    // entry of its own.
    for (const std::string& entry : platformPreferredLanguages()) {
        std::string folder = languageFolderName(entry);
        // Without this skip an unusable entry would be looked up in a folder called just ".lproj".
        if (folder.empty())
            continue;
        std::string localized = joined(joined(m_resourcePath, folder + ".lproj"), fileName);
        if (fileExists(localized))
            return localized;
    }
    std::string english = joined(joined(m_resourcePath, "en.lproj"), fileName);
    return fileExists(english) ? english : std::string();
}

std::string QORBundle::pathForResource(const std::string& name, const std::string& type) const
{
    // An empty type adds no dot, so a name that already has its extension can be passed as it is.
    return pathForLocalizedResource(type.empty() ? name : name + "." + type);
}

bool QORBundle::loadNibNamed(const std::string& name, void*) const
{
    (void)pathForResource(name, "nib");
    return false;
}

std::string QORBundle::localizedStringForKey(const std::string& key, const std::string& value, const std::string& table)
{
    std::string fileName = (table.empty() ? std::string("Localizable") : table) + ".strings";
    // The cache key is the file name and not the path found, so the language chosen at the first
    // read stays in force for this object even if the preferences change later.
    auto cached = m_resourceDictionary.find(fileName);
    if (cached == m_resourceDictionary.end()) {
        // A table that cannot be read or parsed is kept empty: it is not read again either.
        std::map<std::string, std::string> entries;
        std::string path = pathForLocalizedResource(fileName);
        if (!path.empty()) {
            std::ifstream in(path, std::ios::binary);
            std::string bytes { std::istreambuf_iterator<char>(in), {} };
            // A table without a byte order mark is read as big-endian.
            std::optional<std::string> text = utf8FromUTF16Bytes(bytes, true);
            std::optional<std::map<std::string, std::string>> parsed
                = text ? parseStringsFile(*text) : std::nullopt;
            if (parsed)
                entries = std::move(*parsed);
        }
        cached = m_resourceDictionary.emplace(fileName, std::move(entries)).first;
    }
    // An entry whose text is empty still counts as found and is returned; the fallback is for
    // absent keys only.
    auto found = cached->second.find(key);
    if (found != cached->second.end())
        return found->second;
    return value.empty() ? key : value;
}

std::optional<std::string> utf8FromUTF16Bytes(std::string_view bytes, bool bigEndianWithoutMark)
{
    if (bytes.size() % 2)
        return std::nullopt;
    // The mark, when there is one, overrides the argument: FF FE 41 00 is little-endian and gives
    // the single unit 0x0041, "A". Without a mark, 00 41 gives the same unit when the argument
    // says big-endian.
    bool bigEndian = bigEndianWithoutMark;
    if (bytes.size() >= 2) {
        unsigned char first = bytes[0], second = bytes[1];
        if ((first == 0xFE && second == 0xFF) || (first == 0xFF && second == 0xFE)) {
            bigEndian = first == 0xFE;
            bytes.remove_prefix(2);
        }
    }
    std::vector<uint16_t> units(bytes.size() / 2);
    for (size_t i = 0; i < units.size(); ++i) {
        auto high = static_cast<unsigned char>(bytes[2 * i + (bigEndian ? 0 : 1)]);
        auto low = static_cast<unsigned char>(bytes[2 * i + (bigEndian ? 1 : 0)]);
        units[i] = uint16_t(high << 8 | low);
    }
    std::string text;
    // Empty input, or a mark with nothing after it, skips the conversion and gives an empty text,
    // which callers can tell apart from a failure.
    if (!units.empty() && !platformCodePageFromUTF16(units.data(), units.size(), 65001, text))
        return std::nullopt;
    return text;
}

namespace {

// The reader of string tables: quoted or bare words, "=", ";", and comments between them.
class StringsReader {
public:
    explicit StringsReader(std::string_view text)
        : m_text(text)
    {
    }

    bool atEnd()
    {
        skipSpace();
        return m_at >= m_text.size();
    }
    // On a mismatch only the blanks and comments before the character are consumed, so the caller
    // can test for another one at the same place, as parseStringsFile does with ';' and then '='.
    bool take(char c)
    {
        skipSpace();
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }
    std::optional<std::string> word()
    {
        skipSpace();
        if (m_at >= m_text.size())
            return std::nullopt;
        if (m_text[m_at] == '"')
            return quoted();
        size_t start = m_at;
        while (m_at < m_text.size() && isBareCharacter(m_text[m_at]))
            ++m_at;
        if (m_at == start)
            return std::nullopt;
        return std::string(m_text.substr(start, m_at - start));
    }

private:
    static bool isBareCharacter(char c)
    {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '.' || c == ':' || c == '/'
            || c == '-';
    }
    void skipSpace()
    {
        while (m_at < m_text.size()) {
            if (std::isspace(static_cast<unsigned char>(m_text[m_at]))) {
                ++m_at;
            } else if (m_text.substr(m_at, 2) == "//") {
                size_t end = m_text.find('\n', m_at);
                m_at = end == std::string_view::npos ? m_text.size() : end + 1;
            } else if (m_text.substr(m_at, 2) == "/*") {
                size_t end = m_text.find("*/", m_at + 2);
                m_at = end == std::string_view::npos ? m_text.size() : end + 2;
            } else {
                return;
            }
        }
    }
    // The code comes from at most four hex digits, so three bytes are the longest form needed.
    // 0xE9 takes the middle branch and becomes C3 A9.
    static void appendUTF8(std::string& out, uint32_t code)
    {
        if (code < 0x80) {
            out += char(code);
        } else if (code < 0x800) {
            out += char(0xC0 | code >> 6);
            out += char(0x80 | (code & 0x3F));
        } else {
            out += char(0xE0 | code >> 12);
            out += char(0x80 | (code >> 6 & 0x3F));
            out += char(0x80 | (code & 0x3F));
        }
    }
    std::optional<std::string> quoted()
    {
        std::string out;
        // Starts by stepping over the opening quote. Each pass must leave m_at on the last
        // character it used, since the loop itself moves on; only the closing quote is stepped
        // over by hand before returning.
        for (++m_at; m_at < m_text.size(); ++m_at) {
            char c = m_text[m_at];
            if (c == '"') {
                ++m_at;
                return out;
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            if (++m_at >= m_text.size())
                return std::nullopt;
            char escaped = m_text[m_at];
            switch (escaped) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case 'a': out += '\a'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'v': out += '\v'; break;
            case 'U':
            case 'u': {
                uint32_t code = 0;
                int digits = 0;
                // Takes one to four digits, looking one character ahead so that m_at ends on the
                // last digit. A shorter run stops at the first other character: "\U41;" gives 0x41
                // and leaves the ';' as text.
                while (digits < 4 && m_at + 1 < m_text.size() && std::isxdigit(static_cast<unsigned char>(m_text[m_at + 1]))) {
                    char digit = m_text[++m_at];
                    code = code * 16 + uint32_t(std::isdigit(static_cast<unsigned char>(digit)) ? digit - '0' : (digit | 0x20) - 'a' + 10);
                    ++digits;
                }
                if (!digits)
                    return std::nullopt;
                appendUTF8(out, code);
                break;
            }
            default:
                out += escaped; // \" \\ and any other character stand for themselves
                break;
            }
        }
        // The text ended before the closing quote, so the partial word is dropped.
        return std::nullopt;
    }

    std::string_view m_text;
    size_t m_at { 0 };
};

} // namespace

// All or nothing: one malformed entry discards those read before it, while text with only blanks
// and comments gives an empty map. Each entry needs its ';', the last one too, and a repeated key
// keeps its last value.
std::optional<std::map<std::string, std::string>> parseStringsFile(std::string_view text)
{
    StringsReader reader(text);
    std::map<std::string, std::string> entries;
    while (!reader.atEnd()) {
        std::optional<std::string> key = reader.word();
        if (!key)
            return std::nullopt;
        if (reader.take(';')) {
            entries[*key] = *key;
            continue;
        }
        if (!reader.take('='))
            return std::nullopt;
        std::optional<std::string> value = reader.word();
        if (!value || !reader.take(';'))
            return std::nullopt;
        entries[*key] = std::move(*value);
    }
    return entries;
}

} // namespace hostios
