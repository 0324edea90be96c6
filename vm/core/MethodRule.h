#pragma once

#include "vm/core/AvmCore.h"

#include <cstdint>
#include <memory>
#include <string>

namespace pondrak {

class MethodInfo;
class Pcre2Pattern;
class PrintWriter;

// One rule of the text that narrows verbose output to some methods: an exact method name
// ("Shape/area"), a regular expression over the name between percent signs ("%^Shape/%"),
// or a range of method processing numbers ("7", "3-5", "-2", "4-"). Hosts hand
// AvmCore::parseMethodFilter to parse.
class MethodRule : public MethodFilter {
public:
    // Parses one rule at the cursor and leaves the cursor after it: on the separator after
    // a name, on the closing "%" of a pattern, after the last digit of a range.
    static std::unique_ptr<MethodRule> parse(const char*& cursor, char separator);
    virtual void print(PrintWriter& writer) const = 0;

    // The name a rule compares: the one the method was made with, else the printed one.
    static std::string nameOf(MethodInfo* method);
    // FIXME: the processing number is the pool's method-number base plus the method index once
    // the block parser counts the methods of every pool of a core; until then the index.
    static uint64_t processingNumberOf(MethodInfo* method);
};

class ExactNameRule : public MethodRule {
public:
    // The text stays where it is: it points into the rule text, which outlives the rule.
    ExactNameRule(const char* text, size_t length)
        : m_text(text)
        , m_length(length)
    {
    }
    bool matches(MethodInfo* method) override;
    void print(PrintWriter& writer) const override;

private:
    const char* m_text;
    size_t m_length;
};

class RegexRule : public MethodRule {
public:
    explicit RegexRule(const std::string& pattern);
    ~RegexRule() override;
    bool matches(MethodInfo* method) override;
    void print(PrintWriter& writer) const override;
    bool isFailed() const { return m_failed; }

private:
    // The pattern, or the error text when it does not compile.
    std::string m_text;
    Pcre2Pattern* m_pattern;
    bool m_failed { false };
};

class RangeRule : public MethodRule {
public:
    // A bound of 0 is no bound.
    RangeRule(uint64_t lower, uint64_t upper)
        : m_lower(lower)
        , m_upper(upper)
    {
    }
    bool matches(MethodInfo* method) override;
    void print(PrintWriter& writer) const override;

private:
    uint64_t m_lower;
    uint64_t m_upper;
};

} // namespace pondrak
