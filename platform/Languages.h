#pragma once

#include <string>
#include <vector>

// The user's preferred languages, in place of the system's user defaults: the list the configuration set,
// else the environment ("LANGUAGE", a colon-separated list, then "LANG"). Values "C" and "POSIX" name no
// language and are left out.
std::vector<std::string> platformPreferredLanguages();

// Sets the languages from the configuration; an empty list returns to the environment. Called at start-up,
// before any thread asks for the languages.
void platformSetPreferredLanguages(std::vector<std::string> languages);

// The canonical form of a locale identifier: "en_US.UTF-8" and "en-us" give "en_US", "zh-hans-cn" gives
// "zh-Hans_CN", "sr_RS@latin" gives "sr-Latn_RS"; retired language codes take their current ones ("iw" gives
// "he"). Text that is not an identifier is returned unchanged.
std::string platformCanonicalLocaleIdentifier(const std::string& identifier);
