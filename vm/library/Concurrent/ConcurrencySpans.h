#pragma once

// Telemetry spans around a worker's waits on a Mutex or a Condition (".player.mutex.lock",
// ".player.mutex.trylock", ".player.condition.wait"). The VM keeps no telemetry of its own:
// the host that does installs its two calls once for the process, and a span records only
// when the host says the core's session is recording as the span opens.

#include <cstdint>

namespace pondrak {

class AvmCore;

struct ConcurrencySpanHost {
    // Whether the core's session records now; if so, start gets the span's start time.
    bool (*open)(AvmCore* core, uint64_t& start);
    // Writes the span that open started.
    void (*close)(AvmCore* core, const char* name, uint64_t start);
};

// The host's calls, or null for none; kept for the life of the process.
void installConcurrencySpanHost(const ConcurrencySpanHost* host);

class ConcurrencySpan {
public:
    ConcurrencySpan(AvmCore* core, const char* name);
    ~ConcurrencySpan();
    ConcurrencySpan(const ConcurrencySpan&) = delete;
    ConcurrencySpan& operator=(const ConcurrencySpan&) = delete;

private:
    const ConcurrencySpanHost* m_host { nullptr };
    AvmCore* m_core;
    const char* m_name;
    uint64_t m_start { 0 };
};

} // namespace pondrak
