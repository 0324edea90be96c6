/*
 * Maps sandbox values to names and back; the reverse lookup compares against the forward one, so
 * each spelling is kept in a single place.
 */
#include "player/security/SandboxType.h"

#include <cstring>

namespace player {

const char* sandboxTypeName(SandboxType type)
{
    switch (type) {
    case SandboxType::Remote:
        return "remote";
    case SandboxType::LocalWithFile:
        return "localWithFile";
    case SandboxType::LocalWithNetwork:
        return "localWithNetwork";
    case SandboxType::LocalTrusted:
        return "localTrusted";
    case SandboxType::Runtime:
        return "runtime";
    case SandboxType::Application:
        return "application";
    }
    // Reached by a value outside the enumeration, such as one cast from a stray integer.
    return "remote";
}

std::optional<SandboxType> sandboxTypeOfName(const char* name)
{
    // A new enumerator must be listed here too, or its name finds nothing.
    for (SandboxType type : { SandboxType::Remote, SandboxType::LocalWithFile, SandboxType::LocalWithNetwork,
             SandboxType::LocalTrusted, SandboxType::Runtime, SandboxType::Application }) {
        if (name && std::strcmp(name, sandboxTypeName(type)) == 0)
            return type;
    }
    return std::nullopt;
}

} // namespace player
