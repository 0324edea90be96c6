#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace player::services {

// Where the pairs of a query go: a legacy clip's string variables (the target may have gone away) and
// the movie's parameters object.
class QueryTarget {
public:
    virtual ~QueryTarget() = default;
    virtual bool alive() const { return true; }
    virtual void setStringVariable(const std::string& name, const std::string& value) = 0;
};

class ParameterSink {
public:
    virtual ~ParameterSink() = default;
    virtual void setParameter(const std::string& name, const std::string& value) = 0;
};

// Told when a query carries a click tag, before any pair is stored.
class ClickTagListener {
public:
    virtual ~ClickTagListener() = default;
    virtual void onClickTag(const std::string& wholeText) = 0;
};

struct QueryOptions {
    bool useCodepage { false };
    int version { 10 };
    // The platform answer: the code page switch is looked for only in texts with escapes (iOS: false).
    bool codepageOnlyWithEscapes { false };
    // Runs of escapes decode as bytes of the platform's 8-bit code page.
    bool escapesAsCodepage { false };
    // A URL's query ends at '#'.
    bool stopAtHash { false };
};

// The system code page's bytes as UTF-8, and back; text the code page cannot hold stays UTF-8.
std::string systemBytesToUTF8(const std::string& bytes);
std::string utf8ToSystemBytes(const std::string& text);

// Decodes one character (or one escape, or one run of escapes) of text at position into out and
// answers the position after what it consumed. keepNul and keepReserved keep those escapes as they
// stand.
size_t unescapeUrlChar(const std::string& text, size_t position, std::string& out, int version, bool useCodepage,
    bool keepNul, bool keepReserved, bool escapesAsCodepage);

// Decodes URL-encoded name=value pairs and stores each as a string variable of the target and, when
// given, a parameter. Empty names are skipped; bad escapes are dropped, never fatal.
void parseQueryString(QueryTarget* target, const std::string& text, const QueryOptions& options,
    ParameterSink* parameters, const std::vector<ClickTagListener*>& clickTagListeners = {});

// The level of a "_level<n>" or "_glimt<n>" target: the prefix compares case-sensitively from
// content version 7. numberOnly reads the rest as a number at once; otherwise the rest is an
// optional '-', digits with at most one '.', and nothing but an optional final '/'. -1 when it is not
// a level target.
int parseLevelTarget(const std::string& text, bool numberOnly, int currentMovieVersion);

} // namespace player::services
