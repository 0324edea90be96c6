#pragma once

// Conservative scans read whole stack frames, sanitizer red zones included; the
// functions that do so are left uninstrumented.
#if defined(__SANITIZE_ADDRESS__) || defined(GLIMT_SANITIZE)
#define GC_NO_SANITIZE __attribute__((no_sanitize_address))
#define GC_SANITIZED 1
#else
#define GC_NO_SANITIZE
#endif
