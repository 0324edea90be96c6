#pragma once

#include <cstdint>
#include <optional>

namespace player {

// The sandbox a movie runs in, by its origin. The numbers are the ones scripts and the
// security checks compare; the application host's sandbox checker speaks of the same ones.
enum class SandboxType : int32_t {
    Remote = 0,
    LocalWithFile = 1,
    LocalWithNetwork = 2,
    LocalTrusted = 3,
    Runtime = 4,
    Application = 5,
};

// "remote", "localWithFile", "localWithNetwork", "localTrusted", "runtime", "application".
const char* sandboxTypeName(SandboxType type);
// The sandbox of one of those names; none for any other text or null.
std::optional<SandboxType> sandboxTypeOfName(const char* name);

} // namespace player
