#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pondrak {
class Pcre2Pattern;
}

namespace neturl {

// The result of a match: the captured groups of the last successful run (each with whether
// it took part) and their count plus one; 0 before a successful match.
struct PatternMatch {
    int groupCount { 0 };
    // The byte offset where the whole match starts.
    size_t start { 0 };
    std::vector<std::string> groups;
    std::vector<bool> present;
};

// Small regular-expression helpers over the VM's PCRE2 wrapper, for the URL layer's checks of
// request bodies and URLs. Patterns are compiled with the options of their flag letters: i
// caseless, m multiline, s dot matches every byte, x extended (spaces in the pattern are
// ignored); any other letter fails. Subjects are bytes: no UTF-8 check is made.

// Searches the subject from its start: -1 for a bad flag, a compile failure or a match error;
// 0 for no match or an empty subject; otherwise the number of groups plus one.
int patternMatch(const char* subject, size_t length, const std::string& pattern, const char* flags, PatternMatch& result);

// Group n of the last match: its length, or -1 when there is no match or the group is empty.
int64_t patternCapture(const PatternMatch& result, int group, std::string& out);

// The pieces between matches (before the first and after the last included), appended to the
// list: their number, -1 on failure (a pattern that matches the empty string fails). An empty
// subject gives one empty piece.
int patternSplit(const char* subject, size_t length, const std::string& pattern, const char* flags,
    std::vector<std::string>& pieces);

// Every match replaced by the replacement: the number of replacements, -1 on failure; an empty
// subject gives 0 and an empty output.
int patternReplaceAll(const char* subject, size_t length, const std::string& pattern, const char* flags,
    const std::string& replacement, std::string& out);

// A pattern that matches the bytes literally: letters, digits and "_" as they are, other
// printable ASCII behind a backslash, any other byte as "\x" and two upper-case hex digits.
void patternEscape(const char* bytes, size_t length, std::string& out);

// The pattern text with every "%s" replaced by the argument.
std::string formatPattern(const char* pattern, const std::string& argument);

} // namespace neturl
