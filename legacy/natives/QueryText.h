#pragma once

#include "legacy/core/CorePlayer.h"

#include <string>

namespace legacy {

class ScriptObject;

// "+" read as a space and each "%" with two hexadecimal digits as that byte; anything else as it is.
std::string unescapeText(const char* text);
// URL-encoded name=value pairs ("a=1&b=x%20y") set as string variables of the object: pieces split
// at every "&" (empty ones and those without a name skipped), each at its first "=" (a piece without
// one is a name with an empty value), names and values unescaped; from content version 6 with the
// player's code page the bytes are read in that code page.
void decodeQueryString(CorePlayer* player, ScriptObject* object, const char* text);
// Loads may not run script: whether a URL names a script function ("asfunction:" in any case, after
// any leading spaces when asked to skip them).
enum class LeadingSpaces { Count, Skip };
bool isScriptFunctionURL(const std::string& url, LeadingSpaces spaces);
// A value's text, as the player converts it.
std::string textOfValue(CorePlayer* player, const ScriptAtom& value);

} // namespace legacy
