#include "net/url/Patterns.h"

#include "vm/core/Pcre2Pattern.h"

#include <memory>

namespace neturl {

namespace {

struct PatternDeleter {
    void operator()(pondrak::Pcre2Pattern* pattern) const { pondrak::Pcre2Pattern::destroy(pattern); }
};
using PatternHolder = std::unique_ptr<pondrak::Pcre2Pattern, PatternDeleter>;

struct MatchDataHolder {
    pondrak::Pcre2MatchState state;
    ~MatchDataHolder() { pondrak::Pcre2Pattern::freeMatchData(state); }
};

bool optionsOf(const char* flags, uint32_t& options)
{
    options = 0;
    for (const char* f = flags ? flags : ""; *f; ++f) {
        switch (*f) {
        case 'i':
            options |= PCRE2_CASELESS;
            break;
        case 'm':
            options |= PCRE2_MULTILINE | PCRE2_ALLOW_EMPTY_CLASS;
            break;
        case 's':
            options |= PCRE2_DOTALL;
            break;
        case 'x':
            options |= PCRE2_EXTENDED;
            break;
        default:
            return false;
        }
    }
    return true;
}

PatternHolder compilePattern(const std::string& pattern, const char* flags)
{
    uint32_t options;
    if (!optionsOf(flags, options))
        return nullptr;
    PatternHolder compiled(pondrak::Pcre2Pattern::create());
    if (!compiled->compile(reinterpret_cast<const uint8_t*>(pattern.data()), pattern.size(), options))
        return nullptr;
    return compiled;
}

// Calls each match's start and end in turn; false on a failure or an empty match.
template<typename Visit>
bool eachMatch(const char* subject, size_t length, const std::string& pattern, const char* flags, Visit visit)
{
    PatternHolder compiled = compilePattern(pattern, flags);
    if (!compiled)
        return false;
    MatchDataHolder data;
    size_t start = 0;
    while (start <= length) {
        int rc = compiled->match(reinterpret_cast<const uint8_t*>(subject), length, start, 0, data.state);
        if (rc == PCRE2_ERROR_NOMATCH)
            return true;
        if (rc < 0)
            return false;
        size_t matchStart = data.state.ovector[0];
        size_t matchEnd = data.state.ovector[1];
        if (matchEnd <= matchStart)
            return false;
        visit(matchStart, matchEnd);
        start = matchEnd;
    }
    return true;
}

} // namespace

int patternMatch(const char* subject, size_t length, const std::string& pattern, const char* flags, PatternMatch& result)
{
    result = PatternMatch {};
    if (!subject && length)
        return -1;
    PatternHolder compiled = compilePattern(pattern, flags);
    if (!compiled)
        return -1;
    if (length == 0)
        return 0;
    MatchDataHolder data;
    int rc = compiled->match(reinterpret_cast<const uint8_t*>(subject), length, 0, 0, data.state);
    if (rc == PCRE2_ERROR_NOMATCH)
        return 0;
    if (rc < 0)
        return -1;
    uint32_t captureCount = 0;
    compiled->patternInfo(PCRE2_INFO_CAPTURECOUNT, &captureCount);
    result.groupCount = int(captureCount) + 1;
    result.start = data.state.ovector[0];
    for (uint32_t group = 0; group <= captureCount; ++group) {
        bool taken = group < data.state.pairCount && data.state.ovector[2 * group] != PCRE2_UNSET;
        result.present.push_back(taken);
        result.groups.push_back(taken ? std::string(subject + data.state.ovector[2 * group],
                                            data.state.ovector[2 * group + 1] - data.state.ovector[2 * group])
                                      : std::string());
    }
    return result.groupCount;
}

int64_t patternCapture(const PatternMatch& result, int group, std::string& out)
{
    out.clear();
    if (result.groupCount <= 0 || group < 0 || group >= result.groupCount || !result.present[size_t(group)]
        || result.groups[size_t(group)].empty())
        return -1;
    out = result.groups[size_t(group)];
    return int64_t(out.size());
}

int patternSplit(const char* subject, size_t length, const std::string& pattern, const char* flags,
    std::vector<std::string>& pieces)
{
    if (!subject && length)
        return -1;
    std::vector<std::string> found;
    size_t pieceStart = 0;
    bool ok = eachMatch(subject, length, pattern, flags, [&](size_t matchStart, size_t matchEnd) {
        found.emplace_back(subject + pieceStart, matchStart - pieceStart);
        pieceStart = matchEnd;
    });
    if (!ok)
        return -1;
    found.emplace_back(length ? std::string(subject + pieceStart, length - pieceStart) : std::string());
    int count = int(found.size());
    for (std::string& piece : found)
        pieces.push_back(std::move(piece));
    return count;
}

int patternReplaceAll(const char* subject, size_t length, const std::string& pattern, const char* flags,
    const std::string& replacement, std::string& out)
{
    out.clear();
    if (length == 0)
        return 0;
    std::vector<std::string> pieces;
    int count = patternSplit(subject, length, pattern, flags, pieces);
    if (count < 0)
        return -1;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i)
            out += replacement;
        out += pieces[i];
    }
    return count - 1;
}

void patternEscape(const char* bytes, size_t length, std::string& out)
{
    static const char hex[] = "0123456789ABCDEF";
    out.clear();
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') {
            out += char(c);
        } else if (c >= 32 && c <= 126) {
            out += '\\';
            out += char(c);
        } else {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
}

std::string formatPattern(const char* pattern, const std::string& argument)
{
    std::string out;
    for (const char* p = pattern; *p; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            out += argument;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

} // namespace neturl
