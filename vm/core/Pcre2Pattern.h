#pragma once

#ifndef PCRE2_CODE_UNIT_WIDTH
#define PCRE2_CODE_UNIT_WIDTH 8
#endif
#include <pcre2.h>

#include <cstddef>
#include <cstdint>

namespace pondrak {

// What one match leaves for its caller: the ovector's pair count, the match data (made on
// the first match and reused; free it with freeMatchData) and its ovector, pairs of start
// and end byte offsets, PCRE2_UNSET for a group that did not take part.
struct Pcre2MatchState {
    uint32_t pairCount { 0 };
    pcre2_match_data* matchData { nullptr };
    const PCRE2_SIZE* ovector { nullptr };
};

// Every regular expression of the VM is compiled and matched through this wrapper over
// PCRE2's 8-bit library: patterns and subjects are UTF-8 and every offset is a byte
// offset. Its memory comes from the system allocator. Compiles run under a recursion
// guard that stops the compiler when the stack of the core in the calling thread's
// toplevel slot runs low, and then raises the VM's stack-overflow error; matches run under match and depth limits, so a pattern that would
// backtrack or recurse without bound fails as no match.
class Pcre2Pattern {
public:
    // Options the wrapper adds to every compile: Unicode properties for \w and friends,
    // unset back references matching the empty string, \u escapes, and [] matching nothing.
    static constexpr uint32_t kAlwaysOptions
        = PCRE2_UCP | PCRE2_MATCH_UNSET_BACKREF | PCRE2_ALT_BSUX | PCRE2_ALLOW_EMPTY_CLASS;
    static constexpr uint32_t kMatchLimit = 10000000;
    static constexpr uint32_t kDepthLimit = 100000;
    // Kibibytes of backtracking memory one match may take.
    static constexpr uint32_t kHeapLimit = 65536;

    Pcre2Pattern();
    ~Pcre2Pattern();
    Pcre2Pattern(const Pcre2Pattern&) = delete;
    Pcre2Pattern& operator=(const Pcre2Pattern&) = delete;

    // A record in memory of the system allocator.
    static Pcre2Pattern* create();
    static void destroy(Pcre2Pattern* pattern);

    // Compiles with options | kAlwaysOptions; false leaves the pattern without code, and
    // every later match then fails. Raises the stack-overflow error (or delivers a pending
    // interrupt) when the recursion guard stopped the compiler.
    bool compile(const uint8_t* pattern, size_t length, uint32_t options);
    // The negative PCRE2 result (no match, a limit, no code), or the pair count.
    int match(const uint8_t* subject, size_t length, size_t start, uint32_t options, Pcre2MatchState& state) const;
    static void freeMatchData(Pcre2MatchState& state);

    pcre2_code* code() const { return m_code; }
    int patternInfo(uint32_t what, void* out) const;
    // Group n of the last match copied into a buffer of the system allocator (free with
    // grumel::systemFree) with a terminating NUL; the length, or -1 when either PCRE2 call
    // fails.
    int64_t copySubstring(const Pcre2MatchState& state, uint32_t group, uint8_t** out) const;
    // The compile's error code and the byte offset it names (0 after a good compile).
    int compileError() const { return m_compileError; }
    size_t compileErrorOffset() const { return m_compileErrorOffset; }

    // When set, the destructor frees nothing (the code belongs to someone else).
    void setBorrowed(bool borrowed) { m_borrowed = borrowed; }

private:
    uint32_t m_borrowed { 0 };
    pcre2_code* m_code { nullptr };
    pcre2_general_context* m_generalContext { nullptr };
    pcre2_compile_context* m_compileContext { nullptr };
    pcre2_match_context* m_matchContext { nullptr };
    int m_compileError { 0 };
    size_t m_compileErrorOffset { 0 };
};

} // namespace pondrak
