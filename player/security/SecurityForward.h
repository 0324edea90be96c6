#pragma once

// The player names the URL layer's security types as its own; this is their forward
// declaration for headers that only point to them.
namespace neturl {
class SecurityContext;
class SecurityDomain;
}

namespace player {
using SecurityContext = neturl::SecurityContext;
using SecurityDomain = neturl::SecurityDomain;
}
