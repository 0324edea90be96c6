/*
 * Wraps the life of one PCRE2 pattern: the constructor makes the contexts, compile() fills m_code,
 * and match() runs it. Results go into a state owned by the caller, from which copySubstring()
 * later reads, so a successful match has to come first. PCRE2's memory requests pass through the
 * two callbacks below, while the recursion guard reports back to compile() through a flag.
 */
#include "vm/core/Pcre2Pattern.h"

#include "gc/GCHeap.h"
#include "gc/SystemAlloc.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"

#include <new>

namespace pondrak {

namespace {

void* pcreAlloc(size_t size, void*)
{
    // Sizes from 4 GiB upwards go to the abort routine instead of being reported to PCRE2 as a
    // failed allocation.
    if (size >= (size_t(1) << 32))
        grumel::GCHeap::abortObjectTooLarge();
    return grumel::systemAlloc(size, grumel::kSystemAllocZero);
}

void pcreFree(void* block, void*)
{
    grumel::systemFreeIfAny(block);
}

// Called by the compiler for each nested group: when the stack of the thread's core is
// nearly exhausted (or an interrupt is pending, which lowers the limit), the compile is
// stopped; the error is raised once PCRE2 has returned and freed its working memory.
int compileRecursionGuard(uint32_t, void* data)
{
    // Without a toplevel on this thread there is no stack limit to compare with, so the compile
    // goes on unguarded.
    Toplevel* toplevel = AvmCore::threadToplevel();
    if (!toplevel)
        return 0;
    AvmCore* core = toplevel->core();
    // The address of this local serves as the current stack position. The stack grows downwards,
    // so there is room while the limit is at or below it.
    volatile char probe = 0;
    if (core->stackLimit() <= reinterpret_cast<uintptr_t>(&probe) && core->interruptReason() == AvmCore::NotInterrupted)
        return 0;
    *static_cast<bool*>(data) = true;
    // A nonzero answer makes pcre2_compile fail; the flag set above lets compile() tell this from
    // a faulty pattern.
    return 1;
}

} // namespace

Pcre2Pattern::Pcre2Pattern()
{
    // The general context comes first because the other two take their allocator from it.
    m_generalContext = pcre2_general_context_create(pcreAlloc, pcreFree, nullptr);
    m_compileContext = pcre2_compile_context_create(m_generalContext);
    m_matchContext = pcre2_match_context_create(m_generalContext);
    pcre2_set_match_limit(m_matchContext, kMatchLimit);
    pcre2_set_depth_limit(m_matchContext, kDepthLimit);
    pcre2_set_heap_limit(m_matchContext, kHeapLimit);
}

Pcre2Pattern::~Pcre2Pattern()
{
    if (m_borrowed)
        return;
    pcre2_code_free(m_code);
    pcre2_compile_context_free(m_compileContext);
    pcre2_match_context_free(m_matchContext);
    pcre2_general_context_free(m_generalContext);
}

Pcre2Pattern* Pcre2Pattern::create()
{
    return new (grumel::systemAlloc(sizeof(Pcre2Pattern), grumel::kSystemAllocZero)) Pcre2Pattern();
}

void Pcre2Pattern::destroy(Pcre2Pattern* pattern)
{
    if (!pattern)
        return;
    // The object was built by placement new in system memory, so destruction and release are
    // separate steps and a plain delete would not fit.
    pattern->~Pcre2Pattern();
    grumel::systemFree(pattern);
}

bool Pcre2Pattern::compile(const uint8_t* pattern, size_t length, uint32_t options)
{
    bool stopped = false;
    pcre2_set_compile_recursion_guard(m_compileContext, compileRecursionGuard, &stopped);
    // The old code goes before the new compile; m_code is then overwritten even on failure, so it
    // never keeps the freed pointer. Freeing null is allowed on the first compile.
    pcre2_code_free(m_code);
    m_compileError = 0;
    m_compileErrorOffset = 0;
    m_code = pcre2_compile(
        pattern, length, options | kAlwaysOptions, &m_compileError, &m_compileErrorOffset, m_compileContext);
    // The guard's data points to a local of this call, so it must be detached before returning.
    pcre2_set_compile_recursion_guard(m_compileContext, nullptr, nullptr);
    // PCRE2 reports success with a nonzero code, so zero is restored here.
    if (m_code)
        m_compileError = 0;
    // The toplevel can't be null here: the guard sets the flag only after finding one on this same
    // thread.
    if (stopped) {
        Toplevel* toplevel = AvmCore::threadToplevel();
        toplevel->core()->handleStackOverflowOrInterrupt(toplevel);
    }
    return m_code != nullptr;
}

int Pcre2Pattern::match(
    const uint8_t* subject, size_t length, size_t start, uint32_t options, Pcre2MatchState& state) const
{
    if (!m_code)
        return PCRE2_ERROR_NOMATCH;
    // The match data is sized for this pattern's groups and then kept, so a state should not be
    // carried over to a pattern with other groups.
    if (!state.matchData)
        state.matchData = pcre2_match_data_create_from_pattern(m_code, m_generalContext);
    int result = pcre2_match(m_code, subject, length, start, options, state.matchData, m_matchContext);
    // On failure pairCount and ovector keep their earlier values; callers must test the result
    // first.
    if (result < 0)
        return result;
    state.ovector = pcre2_get_ovector_pointer(state.matchData);
    state.pairCount = pcre2_get_ovector_count(state.matchData);
    // Returns all pairs, not PCRE2's highest matched group plus one: (a)|(b) on "a" gives 3, with
    // the last pair unset.
    return int(state.pairCount);
}

void Pcre2Pattern::freeMatchData(Pcre2MatchState& state)
{
    pcre2_match_data_free(state.matchData);
    state.matchData = nullptr;
    state.ovector = nullptr;
}

int Pcre2Pattern::patternInfo(uint32_t what, void* out) const
{
    return pcre2_pattern_info(m_code, what, out);
}

int64_t Pcre2Pattern::copySubstring(const Pcre2MatchState& state, uint32_t group, uint8_t** out) const
{
    *out = nullptr;
    PCRE2_SIZE length = 0;
    // An unset group gives -1, whereas a group that matched nothing gives length 0 and a one-byte
    // buffer.
    if (!state.matchData || pcre2_substring_length_bynumber(state.matchData, group, &length) < 0)
        return -1;
    auto* buffer = static_cast<uint8_t*>(grumel::systemAlloc(length + 1, grumel::kSystemAllocZero));
    // Goes in as the capacity and comes out as the length without the NUL: for "abc", 4 becomes 3.
    // The bytes are read from the subject given to match(), which must still be alive.
    PCRE2_SIZE copied = length + 1;
    if (pcre2_substring_copy_bynumber(state.matchData, group, buffer, &copied) < 0) {
        grumel::systemFree(buffer);
        return -1;
    }
    *out = buffer;
    return int64_t(copied);
}

} // namespace pondrak
