/*
 * Finds the languages the user prefers and brings locale identifiers into one spelling. A
 * configured list, held in file-level state, wins over the environment, which is read again on
 * each call that finds no such list. The two jobs are independent: preferred languages are
 * returned as written, so a LANG of "en_US.UTF-8" keeps its encoding until a caller passes it to
 * platformCanonicalLocaleIdentifier.
 */
#include "platform/Languages.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

std::vector<std::string> s_configuredLanguages;

bool namesNoLanguage(const std::string& value)
{
    return value.empty() || value == "C" || value == "POSIX";
}

// The terminator closes the last piece just as a separator does, so "de::C:en" gives "de" and
// "en", the empty piece being skipped.
void appendSplit(const char* text, char separator, std::vector<std::string>& out)
{
    std::string current;
    for (const char* p = text;; ++p) {
        if (*p == separator || !*p) {
            if (!namesNoLanguage(current))
                out.push_back(current);
            current.clear();
            if (!*p)
                return;
        } else
            current.push_back(*p);
    }
}

std::string lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string title(std::string s)
{
    s = lower(s);
    if (!s.empty())
        s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    return s;
}

bool isAlphanumeric(const std::string& s)
{
    for (char c : s) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return false;
    }
    return !s.empty();
}

struct Alias {
    const char* from;
    const char* to;
};

const Alias s_languageAliases[] = { { "iw", "he" }, { "in", "id" }, { "ji", "yi" }, { "jw", "jv" }, { "mo", "ro" } };
const Alias s_modifierScripts[] = { { "latin", "Latn" }, { "cyrillic", "Cyrl" }, { "devanagari", "Deva" } };

template <size_t N> const char* find(const Alias (&table)[N], const std::string& key)
{
    for (const Alias& alias : table) {
        if (key == alias.from)
            return alias.to;
    }
    return nullptr;
}

} // namespace

std::vector<std::string> platformPreferredLanguages()
{
    if (!s_configuredLanguages.empty())
        return s_configuredLanguages;
    std::vector<std::string> languages;
    if (const char* list = std::getenv("LANGUAGE"))
        appendSplit(list, ':', languages);
    // LANG is consulted also when LANGUAGE is set but names no language, as with "C". The '\0'
    // separator makes its value one single piece.
    if (languages.empty()) {
        if (const char* lang = std::getenv("LANG"))
            appendSplit(lang, '\0', languages);
    }
    return languages;
}

void platformSetPreferredLanguages(std::vector<std::string> languages)
{
    s_configuredLanguages = std::move(languages);
}

std::string platformCanonicalLocaleIdentifier(const std::string& identifier)
{
    std::string text = identifier;
    std::string modifier;
    // The modifier is cut off before the encoding: in "sr_RS.UTF-8@latin", erasing from the dot
    // first would lose "latin".
    size_t at = text.find('@');
    if (at != std::string::npos) {
        modifier = lower(text.substr(at + 1));
        text.erase(at);
    }
    size_t dot = text.find('.');
    if (dot != std::string::npos)
        text.erase(dot);

    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '-' || text[i] == '_') {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    // Empty text still yields one empty part, so parts[0] exists below. An empty part, there or in
    // "en__US", fails the test and the input comes back untouched.
    for (const std::string& part : parts) {
        if (!isAlphanumeric(part))
            return identifier;
    }
    std::string language = lower(parts[0]);
    if (const char* current = find(s_languageAliases, language))
        language = current;
    std::string script;
    std::string region;
    // A four-character part counts as the script only while no region is found. The first other
    // part becomes the region and later ones are dropped, so "en-US-posix" gives "en_US".
    for (size_t i = 1; i < parts.size(); ++i) {
        if (parts[i].size() == 4 && script.empty() && region.empty())
            script = title(parts[i]);
        else if (region.empty())
            region = upper(parts[i]);
    }
    // A script written in the identifier wins over the modifier, and an unlisted modifier such as
    // "euro" is dropped.
    if (script.empty()) {
        if (const char* fromModifier = find(s_modifierScripts, modifier))
            script = fromModifier;
    }
    std::string canonical = language;
    if (!script.empty())
        canonical += "-" + script;
    if (!region.empty())
        canonical += "_" + region;
    return canonical;
}
