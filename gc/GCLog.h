#pragma once

namespace grumel {

// The heap's printf-style log: one formatted text of at most 1023 characters
// (longer output is cut), handed to the VM platform's log output.
void gcLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace grumel
