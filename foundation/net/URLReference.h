#pragma once

#include <string>

namespace foundation {

// True when the text has no scheme of its own ("child.zkt", "/a/b", "?q", "//host/x"): a
// reference that is read against a base URL.
bool isRelativeURLReference(const std::string& reference);

// The URL a reference names when read against a base URL, by the rules of RFC 3986 section 5.2
// (dot segments removed from the merged path). A reference with a scheme of its own is
// returned unchanged; so is any reference when the base has no scheme.
std::string resolveURLReference(const std::string& base, const std::string& reference);

} // namespace foundation
